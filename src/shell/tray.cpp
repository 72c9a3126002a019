/*
 * Builds the tray menu, wires its entries to the signals optionsRequested, upgradeRequested and
 * exitRequested, and keeps their texts in step with the language setting. Clicks on the icon reach
 * activate(), and tool-tip events reach pointerRests(). A rest starts TimerPOPNow, whose tick in
 * hoverTick() shows the current step of a running pass as a popup. The icon and the timer are
 * children of the Tray, while the menu is owned through a unique_ptr because a QMenu cannot take a
 * QObject parent.
 */
#include "shell/tray.h"

#include "catalogue/catalogue.h"
#include "notify/frm_progress.h"
#include "notify/popup_manager.h"
#include "platform/language_setting.h"
#include "shell/shell_logging.h"

#include <QAction>
#include <QEvent>
#include <QMenu>

namespace postern {

// A tool-tip request is how an XEmbed host reports the pointer resting on the icon. The event
// still goes on to QSystemTrayIcon, so the host's own tool tip is shown as well.
bool TrayIcon::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip)
        emit pointerRests();
    return QSystemTrayIcon::event(event);
}

Tray::Tray(PopupManager& popups, const Frm_progress& progress, const LanguageSetting& language, const QIcon& icon,
           int hoverDelayMs, QObject* parent)
    : QObject(parent), m_popups(popups), m_progress(progress), m_menu(std::make_unique<QMenu>()) {
    m_menu->setObjectName(QStringLiteral("mnu_1"));
    m_mnuOpc = m_menu->addAction(QStringLiteral("Options"));
    m_mnuOpc->setObjectName(QStringLiteral("mnu_opc"));
    QAction* separator = m_menu->addSeparator();
    separator->setObjectName(QStringLiteral("mnu_sp2"));
    m_mnuUpg = m_menu->addAction(QStringLiteral("Actualizacion"));
    m_mnuUpg->setObjectName(QStringLiteral("mnu_upg"));
    m_mnuExit = m_menu->addAction(QStringLiteral("Exit"));
    m_mnuExit->setObjectName(QStringLiteral("mnu_exit"));
    connect(m_mnuOpc, &QAction::triggered, this, &Tray::optionsRequested);
    connect(m_mnuUpg, &QAction::triggered, this, &Tray::upgradeRequested);
    connect(m_mnuExit, &QAction::triggered, this, &Tray::exitRequested);
    // Sets the texts once at construction, so the menu speaks the current language before the
    // first change arrives; the connection below keeps them current after that.
    retranslate(language.code());
    connect(&language, &LanguageSetting::changed, this, &Tray::retranslate);

    m_icon = new TrayIcon(icon, this);
    m_icon->setObjectName(QStringLiteral("TrayIcon"));
    m_icon->setToolTip(QStringLiteral("KorvaMAIL POP3Retriever"));
    m_icon->setContextMenu(m_menu.get());
    // activate() takes an int, so the enum is cast on the way in and cast back inside.
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { activate(static_cast<int>(reason)); });
    connect(m_icon, &TrayIcon::pointerRests, this, &Tray::pointerRests);

    m_timerPopNow.setObjectName(QStringLiteral("TimerPOPNow"));
    m_timerPopNow.setInterval(hoverDelayMs);
    m_timerPopNow.setParent(this); // so that it can be found by name; a member, so never deleted by the parent
    connect(&m_timerPopNow, &QTimer::timeout, this, &Tray::hoverTick);
}

Tray::~Tray() {
    m_icon->hide();
}

void Tray::show() {
    // An icon that the desktop cannot take is simply not there; the program runs on without it.
    m_icon->show();
    // The icon is shown before the check, and even with no host, so present() turns true as soon
    // as a host is there.
    if (!m_hostCheck())
        qCInfo(lcShell) << "no tray host on this desktop: running without the tray icon; the options window stays "
                           "on screen (minimised, not hidden, when put away) with an Exit button, and starting the "
                           "program again shows it";
}

void Tray::end() {
    m_icon->hide();
    m_timerPopNow.stop();
}

bool Tray::present() const {
    // Both parts are needed: after end() the icon is hidden even though a host is there, and with
    // no host isVisible() can still be true.
    return m_icon->isVisible() && m_hostCheck();
}

void Tray::retranslate(const QString& code) {
    // Until a language is chosen the options window is shown in English, and the menu with it.
    const QString shown = code.isEmpty() ? QStringLiteral("en") : code;
    m_mnuOpc->setText(Lookup(Msg::msgOptions, shown));
    m_mnuExit->setText(Lookup(Msg::msgExit, shown));
    m_mnuUpg->setText(Lookup(Msg::msgUpgrade, shown));
}

void Tray::setUpgradeEnabled(bool enabled) {
    m_mnuUpg->setEnabled(enabled);
}

void Tray::activate(int reason) {
    switch (static_cast<QSystemTrayIcon::ActivationReason>(reason)) {
    case QSystemTrayIcon::Trigger:
        emit optionsRequested();
        break;
    case QSystemTrayIcon::DoubleClick:
        // A double click also delivers a Trigger first on some hosts. The popup is closed here so
        // that it does not cover the options window.
        m_popups.ClosePopup();
        emit optionsRequested();
        break;
    case QSystemTrayIcon::Context: // the menu opens by itself
    case QSystemTrayIcon::MiddleClick:
    case QSystemTrayIcon::Unknown:
        break;
    }
}

void Tray::pointerRests() {
    // A rest while the timer already runs does not push the popup back. While the popup manager's
    // Lcont list is not empty, no timer starts at all.
    if (!m_timerPopNow.isActive() && m_popups.Lcont().isEmpty())
        m_timerPopNow.start();
}

void Tray::hoverTick() {
    // TimerPOPNow is not single-shot, so it is stopped at once; each rest then gives at most one
    // popup.
    m_timerPopNow.stop();
    if (!m_progress.passShowing())
        return;
    const QString step = m_progress.stepLabel();
    // A pass that is showing but has no step label yet gives no popup.
    if (step.isEmpty())
        return;
    m_popups.ClosePopup();
    m_popups.load(QStringLiteral("KorvaMAIL"), step, QString(), 0, 5, 0);
}

} // namespace postern
