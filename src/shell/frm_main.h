#pragma once

#include "catalogue/catalogue.h"
#include "web/request_controls.h"
#include "web/request_views.h"
#include "web/service_addresses.h"
#include "web/web_requests.h"
#include "wizard/wizard_services.h"

#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QMenu;
class QPushButton;

namespace postern {

class BrowserOpener;
class Clock;
class ClickLabel;
class Frm_Port;
class Frm_progress;
class Frm_update;
class Frm_wizard;
class OnlineCheck;
class Pop3Service;
class PopupManager;
class RandomSource;
class SettingsStore;
class SoundPlayer;
class TrayIcon;

// What the composition root hands to the main window. Every object must outlive the window.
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
};

// The program's waits. The defaults are the program's own; tests shorten them.
struct ShellTimings {
    int updateDelayMs = 8000;         // Timer_upd and Timer_upg2: a version check starts this long after
    int hoverDelayMs = 1500;          // TimerPOPNow: the pointer rests on the tray icon this long
    int pollIntervalMs = 1000;        // Timer1 of every web request
    int progressCloseDelayMs = 40000; // TimerDelay: the progress window closes this long after a pass
    int replyTimeoutMs = 10000;       // tim_timeout: the upstream host may stay silent this long
};

// The tray icon. Besides Qt's clicks it reports the pointer resting on the icon, which the XEmbed tray hosts of
// X11 deliver as a tool-tip request; StatusNotifierItem hosts do not report it.
class TrayIcon final : public QSystemTrayIcon {
    Q_OBJECT

public:
    using QSystemTrayIcon::QSystemTrayIcon;

signals:
    void pointerRests();

protected:
    bool event(QEvent* event) override;
};

// The main window: the options window in the bottom-right corner, and the hub of the running program. It owns
// the tray icon and its menu, the local POP3 service, the progress window and popups, the notice windows, the
// wizard while it is open, the program's web requests and the version check with its timers.
class Frm_main final : public QWidget, public UpdateRequestView {
    Q_OBJECT

public:
    explicit Frm_main(const ShellServices& services, const ShellTimings& timings = {}, QWidget* parent = nullptr);
    ~Frm_main() override;

    // Start-up: places the window, adds the tray icon and takes one of three roads: the first start shows the
    // options window, a start without a completed wizard shows the wizard, any other start shows the welcome
    // popup and starts the local POP3 service.
    void startUp();

    // The texts of code on the window, the tray menu and the wizard.
    void RefreshControl(const QString& code);
    // Refills the language list for code, selects it, and loads both boxes from the settings.
    void RefreshCombo(const QString& code);
    // (Re)starts the local POP3 service; "110" means the configured port (ListenPort, 110 by default). With
    // Check1 ticked a version check follows.
    void reloadALL(const QString& port);

    // Restores the options window: normal state, in the bottom-right corner, in front.
    void showOptions();
    // Shows the wizard (a new one when none is open) and hides this window.
    void showWizard();
    // Ends the program: the tray icon goes, every window hides, the service stops listening, ended() follows.
    void endProgram();

    QString CurrentLanguage() const { return m_currentLanguage; }

    // Tray actions, as the tray host reports them.
    void trayActivated(int reason); // a QSystemTrayIcon::ActivationReason
    void trayPointerRests();
    // The tray menu's Upgrade entry.
    void mnu_upg_Click();

    // UpdateRequestView: outcomes of a version check.
    bool automaticUpdatesTicked() const override;
    void showUpdateWindow(const QString& message, const QString& linkText) override;
    void showNoInternetNotice(const QString& text) override;
    void enableUpdateMenu() override;

    // The parts the window owns.
    TrayIcon* tray() const { return m_tray; }
    QMenu* mnu_1() const { return m_mnu1.get(); }
    Pop3Service* pop3() const { return m_pop3; }
    PopupManager* popups() const { return m_popups; }
    Frm_progress* progress() const { return m_progress.get(); }
    Frm_wizard* wizard() const;
    Frm_Port* portWindow();
    Frm_update* updateWindow();
    WebRequests& web() { return m_web; }
    RequestControls& requestControls() { return m_requests; }
    const WizardState& wizardState() const { return m_wizardState; }

signals:
    // The program has ended: the composition root leaves the event loop.
    void ended();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildTray();
    void placeInCorner();
    void setCurrentLanguage(const QString& code);
    QString msg(Msg key, const QString& code) const { return Lookup(key, code); }

    // Control handlers.
    void comboSelectionChanged(int position);
    void comboKeyReleased();
    void timerComboTick();
    void command1Click();
    void checkLoadChanged(bool ticked);
    void check1Changed(bool ticked);
    void toggle(QCheckBox* box);

    // Service and update check.
    void serviceReloaded();
    void portFellBack();
    void startUpdateCheck(bool automatic);
    void hoverTick();
    void applyServiceConfig();

    ShellServices m_services;
    ShellTimings m_timings;
    QString m_currentLanguage;
    bool m_ended = false;

    // Shared with the wizard; declared before anything that may hold a request.
    WebRequests m_web;
    ServiceAddresses m_addresses;
    WizardState m_wizardState;
    RequestControls m_requests; // listURL, listSave, txtSavePath and Timer1 of the version check

    // Controls.
    ClickLabel* m_labStep1_0 = nullptr;
    ClickLabel* m_labStep1_1 = nullptr;
    QComboBox* m_combo1 = nullptr;
    QPushButton* m_command1 = nullptr;
    QCheckBox* m_checkLoad = nullptr;
    ClickLabel* m_labInicio = nullptr;
    QCheckBox* m_check1 = nullptr;
    ClickLabel* m_labUpdate = nullptr;

    // Tray.
    TrayIcon* m_tray = nullptr;
    std::unique_ptr<QMenu> m_mnu1;
    QAction* m_mnuOpc = nullptr;
    QAction* m_mnuUpg = nullptr;
    QAction* m_mnuExit = nullptr;

    // Timers.
    QTimer m_timerCircles; // Timer_circles, 50 ms, while the window is on screen
    QTimer m_timerUpd;     // Timer_upd
    QTimer m_timerUpg2;    // Timer_upg2
    QTimer m_timerCombo;   // Timer_Combo, 1 ms
    QTimer m_timerPopNow;  // TimerPOPNow

    // Windows and service.
    PopupManager* m_popups = nullptr;
    std::unique_ptr<Frm_progress> m_progress;
    Pop3Service* m_pop3 = nullptr;
    std::unique_ptr<Frm_Port> m_port;
    std::unique_ptr<Frm_update> m_update;
    QPointer<Frm_wizard> m_wizard;
};

} // namespace postern
