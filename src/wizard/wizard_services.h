#pragma once

#include <QtGlobal>

namespace postern {

class BrowserOpener;
class Clock;
class OnlineCheck;
class RandomSource;
class SettingsStore;
class WebRequests;

// The wizard's program-wide state: it outlives any one wizard window and is not reset when the wizard opens again.
struct WizardState {
    // The page the final page's Back returns to; 6 when the window closes marks the wizard completed.
    qint16 LastPage = 0;
    // The page the setup question page's Back returns to.
    qint16 SetupBackPage = 0;
};

// What the composition root hands to each wizard window. Every object must outlive the window.
struct WizardServices {
    SettingsStore& settings;
    WebRequests& web;    // the program's one request state and download workers
    const Clock& clock;  // date of the request token
    OnlineCheck& online; // asked once, by Next on the account question page
    BrowserOpener& browser;
    RandomSource& random; // the banner's circles
    WizardState& state;
};

} // namespace postern
