#pragma once

#include "notify/frm_progress.h"
#include "notify/popup_manager.h"
#include "platform/language_setting.h"
#include "pop3_local/pop3_service.h"
#include "shell/frm_main.h"
#include "shell/service_settings.h"
#include "shell/tray.h"
#include "shell/update_schedule.h"
#include "web/web_requests.h"
#include "wizard/wizard_services.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QMessageBox;

namespace postern {

class BrowserOpener;
class Clock;
class Frm_Port;
class Frm_wizard;
class OnlineCheck;
class RandomSource;
class SettingsStore;
class SoundPlayer;

// What the composition root hands to the application. Every object must outlive it.
struct ShellServices {
    SettingsStore& settings;
    OnlineCheck& online;
    BrowserOpener& browser;
    RandomSource& random;
    SoundPlayer& sound;
    const Clock& clock;
    // The folder of the installed program: the autostart entry starts programDir + "/postern".
    QString programDir;
    // Where web replies are written; empty means the cache folder.
    QString saveFolder;
    // Where deletions not yet done upstream outlive the program; empty: they are kept in memory only.
    QString stateFolder = {};
    // The cache folder the message store lives under; empty: no message is kept between checks.
    QString cacheFolder = {};
};

// The program's waits. The defaults are the program's own; tests shorten them.
struct ShellTimings {
    int updateDelayMs = 8000;         // Timer_upd and Timer_upg2: a version check starts this long after
    int hoverDelayMs = 1500;          // TimerPOPNow: the pointer rests on the tray icon this long
    int pollIntervalMs = 1000;        // Timer1 of every web request
    int progressCloseDelayMs = 40000; // TimerDelay: the progress window closes this long after a pass
    int replyTimeoutMs = 10000;       // tim_timeout: the upstream host may stay silent this long
    int deletionGraceMs = 4000;       // at the end, a delete pass under way may take this long to finish
};

// The running program: builds the windows and the local POP3 service, wires them together, and takes the
// program from start-up to its end. Its parts are members, built in the order below and torn down in the
// reverse order, so nothing outlives what it uses.
class Application final : public QObject {
    Q_OBJECT

public:
    explicit Application(const ShellServices& services, const ShellTimings& timings = {}, QObject* parent = nullptr);
    ~Application() override;

    // Start-up: adds the tray icon, loads the options window hidden and takes one of three roads: the first start
    // shows the options window, a start without a completed wizard shows the wizard, any other start shows the
    // welcome popup and starts the local POP3 service (and, without a tray icon, shows the options window).
    void startUp();
    // (Re)starts the local POP3 service; "110" means the configured port (ListenPort, 110 by default). With
    // the update box ticked a version check follows.
    void reloadALL(const QString& port);
    // Restores the options window, unless the program has ended.
    void showOptions();
    // Another start of the program asked for this one: the open wizard comes to the front, or else the options
    // window is shown.
    void activate();
    // Shows the wizard (a new one when none is open) and hides the options window. Once the wizard closes
    // completed, the local POP3 service starts, so the server and port its last page names answer at once.
    void showWizard();
    // Ends the program: the tray icon goes, every window hides, the service stops listening, ended() follows.
    void endProgram();

    QString CurrentLanguage() const { return m_language.code(); }

    Frm_main& options() { return m_options; }
    Tray& tray() { return m_tray; }
    UpdateSchedule& updates() { return m_updates; }
    Pop3Service* pop3() { return &m_pop3; }
    PopupManager* popups() { return &m_popups; }
    Frm_progress* progress() { return &m_progress; }
    Frm_wizard* wizard() const;
    Frm_Port* portWindow();
    Frm_update* updateWindow() { return m_updates.updateWindow(); }
    WebRequests& web() { return m_web; }
    const WizardState& wizardState() const { return m_wizardState; }

signals:
    // The program has ended: the composition root leaves the event loop.
    void ended();

private:
    // The wizard deletes itself once closed; one still open when the program goes is deleted with it.
    struct OpenWizard {
        QPointer<Frm_wizard> window;
        OpenWizard() = default;
        OpenWizard(const OpenWizard&) = delete;
        OpenWizard& operator=(const OpenWizard&) = delete;
        ~OpenWizard();
    };

    void applyServiceConfig();
    void showPortNotice(quint16 failedPort);
    // No port at all: the window that says why stays until closed, and the log says it too.
    void showNoPort();
    // The port mail programs are to use: the one the local POP3 service listens on.
    quint16 mailProgramPort() const;
    // After OK without a tray icon a window must stay within reach: the options window stands minimised.
    void keepReachable();
    // Without a tray icon there is nothing else to find the program by: the options window is shown.
    void showWithoutTray();
    // The wizard has closed; a completed one starts the local POP3 service, as OK does.
    void wizardClosed(bool completed);

    ShellServices m_services;
    SettingsTlsMemory m_tlsMemory{m_services.settings};
    ShellTimings m_timings;
    bool m_ended = false;
    quint16 m_listenPort = 0; // the port the last reloadALL asked for
    bool m_fellBack = false;  // the reload under way could not use that port

    // Shared by the wizard and the version check: before anything that may hold a request.
    WebRequests m_web;
    WizardState m_wizardState;
    // CurrentLanguage, chosen on the options window and read by every part below as long as it exists.
    LanguageSetting m_language;
    Frm_main m_options;
    Frm_progress m_progress;
    PopupManager m_popups;
    Pop3Service m_pop3;
    std::unique_ptr<Frm_Port> m_port;
    QPointer<QMessageBox> m_noPort;
    UpdateSchedule m_updates;
    Tray m_tray;
    OpenWizard m_wizard;
};

} // namespace postern
