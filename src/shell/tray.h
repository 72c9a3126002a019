#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace postern {

class Frm_progress;
class LanguageSetting;
class PopupManager;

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

// The program's place in the notification area: the icon, its menu mnu_1 (Options, Upgrade, Exit) and the
// popup with the current step of a retrieval pass when the pointer rests on the icon. What the entries and
// clicks ask for is left to the application. The menu speaks CurrentLanguage, English while none is chosen.
class Tray final : public QObject {
    Q_OBJECT

public:
    // popups, progress and language must outlive the tray.
    Tray(PopupManager& popups, const Frm_progress& progress, const LanguageSetting& language, const QIcon& icon,
         int hoverDelayMs, QObject* parent = nullptr);
    ~Tray() override;

    // Adds the icon; a desktop without a tray host simply has none.
    void show();
    // The program ends: the icon goes and no hover popup follows.
    void end();
    // Whether the icon is on screen: shown, not ended, and a tray host there to take it.
    bool present() const;
    // How the tray host is found; QSystemTrayIcon::isSystemTrayAvailable unless set (a platform without any
    // tray, such as the offscreen one, stands in for a desktop with one this way).
    void setHostCheck(std::function<bool()> check) { m_hostCheck = std::move(check); }
    // The menu's texts in code (English for an empty code).
    void retranslate(const QString& code);
    void setUpgradeEnabled(bool enabled);

    // As the tray host reports them.
    void activate(int reason); // a QSystemTrayIcon::ActivationReason
    void pointerRests();

    TrayIcon* icon() const { return m_icon; }
    QMenu* menu() const { return m_menu.get(); }

signals:
    void optionsRequested(); // a click, a double click (which closes the popup first), or the Options entry
    void upgradeRequested(); // the Upgrade entry
    void exitRequested();    // the Exit entry

private:
    void hoverTick();

    PopupManager& m_popups;
    const Frm_progress& m_progress;
    std::unique_ptr<QMenu> m_menu; // never shown in a menu bar: opened only from the icon
    QAction* m_mnuOpc = nullptr;
    QAction* m_mnuUpg = nullptr;
    QAction* m_mnuExit = nullptr;
    TrayIcon* m_icon = nullptr;
    std::function<bool()> m_hostCheck = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    QTimer m_timerPopNow; // TimerPOPNow: the pointer rests on the icon this long
};

} // namespace postern
