#pragma once

#include "web/request_controls.h"
#include "web/request_views.h"
#include "web/service_addresses.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace postern {

class BrowserOpener;
class Clock;
class Frm_update;
class LanguageSetting;
class OnlineCheck;
class PopupManager;
class RandomSource;
class SettingsStore;
class WebRequests;

// When the program asks the web site for a newer version, and what it shows of the answer. An automatic check
// (Timer_upd) follows every restart of the local service while automatic updates are ticked; the tray menu's
// Upgrade entry starts one of its own (Timer_upg2). Offline, a check is tried again at every tick of its timer.
// The outcome comes back from the web requests through UpdateRequestView.
class UpdateSchedule final : public QObject, public UpdateRequestView {
    Q_OBJECT

public:
    struct Services {
        WebRequests& web;
        const SettingsStore& settings;
        const Clock& clock;
        OnlineCheck& online;
        BrowserOpener& browser;
        RandomSource& random;
        PopupManager& popups;
    };

    // delayMs: how long after its cause a check starts. language is CurrentLanguage; automaticTicked tells
    // whether the options window's update box is ticked. Every service and language must outlive this.
    UpdateSchedule(const Services& services, int delayMs, const LanguageSetting& language,
                   std::function<bool()> automaticTicked, QObject* parent = nullptr);
    ~UpdateSchedule() override;

    // After every (re)start of the local service: an automatic check is scheduled, unless one is already waiting.
    void serviceReloaded();
    // The tray menu's Upgrade entry: a popup says a check begins, and one starts shortly.
    void mnu_upg_Click();
    // The program ends: no check starts, none is polled any more, and the update window goes.
    void stop();

    // UpdateRequestView: outcomes of a version check.
    bool automaticUpdatesTicked() const override;
    void showUpdateWindow(const QString& message, const QString& linkText) override;
    void showNoInternetNotice(const QString& text) override;
    void enableUpdateMenu() override;

    Frm_update* updateWindow();
    RequestControls& requestControls() { return m_requests; }

signals:
    void upgradeEntryEnabled(bool enabled); // the tray menu's Upgrade entry
    void noInternetNotice(const QString& text);

private:
    void startUpdateCheck(bool automatic);

    Services m_services;
    const LanguageSetting& m_language;
    std::function<bool()> m_automaticTicked;
    ServiceAddresses m_addresses;
    RequestControls m_requests; // listURL, listSave, txtSavePath and Timer1 of the version check
    QTimer m_timerUpd;          // Timer_upd: the automatic check
    QTimer m_timerUpg2;         // Timer_upg2: the check from the menu
    std::unique_ptr<Frm_update> m_update;
};

} // namespace postern
