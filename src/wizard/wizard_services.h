#pragma once

#include "wizard/installed_mail_program.h"
#include "wizard/wizard_page.h"

#include <QtGlobal>

#include <functional>

namespace postern {

class BrowserOpener;
class Clock;
class OnlineCheck;
class RandomSource;
class SettingsStore;
class WebRequests;

// The wizard's program-wide state: it outlives any one wizard window and is not reset when the wizard opens again.
struct WizardState {
    // The page the final page's Back returns to; MailProgram when the window closes marks the wizard completed.
    WizardPage LastPage = WizardPage::AccountQuestion;
    // The page the setup question page's Back returns to.
    WizardPage SetupBackPage = WizardPage::AccountQuestion;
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
    // The port the local POP3 service takes mail programs on, for the set-up instructions; unset: not shown.
    std::function<quint16()> localPort;
    // The mail program found on this machine, preselected on the mail-program page; unset: Thunderbird.
    std::function<LinuxMailProgram()> installedMailProgram;
};

} // namespace postern
