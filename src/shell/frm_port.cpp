/*
 * Shows two notices in one small window. The first is the fallback-port warning, which has a
 * show-again box. The second is the no-Internet notice, which has none. Each notice has its own
 * once-a-run flag, set only when that notice actually appears. The box and Setting::ShowPortNotice
 * mirror each other: the setting fills the box before each fallback warning, and every toggle of
 * the box writes back to the setting through check1Changed.
 */
#include "shell/frm_port.h"

#include "catalogue/catalogue.h"
#include "notify/access.h"
#include "notify/look.h"
#include "platform/settings.h"

#include <QCheckBox>
#include <QLabel>

namespace postern {

Frm_Port::Frm_Port(SettingsStore& settings, RandomSource& random, QWidget* parent)
    : NoticeWindow(QStringLiteral("Frm_Port"), random, parent), m_settings(settings) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    const QFont font = DesignFont(QStringLiteral("MS Sans Serif"), 8.25);

    m_lab = new QLabel(this);
    m_lab->setObjectName(QStringLiteral("Lab"));
    m_lab->setGeometry(PxRect(105, 60, 3750, 735));
    m_lab->setFont(font);
    m_lab->setWordWrap(true);
    m_lab->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_check1 = new QCheckBox(this);
    m_check1->setObjectName(QStringLiteral("Check1"));
    m_check1->setGeometry(PxRect(105, 840, 240, 240));
    // Ticked only until portFallback loads the setting into it.
    m_check1->setChecked(true);
    UseLightControlColours(m_check1);

    m_labErr = new QLabel(QStringLiteral("Mostrar Este mensaje la proxima vez"), this);
    m_labErr->setObjectName(QStringLiteral("Lab_Err"));
    m_labErr->setGeometry(PxRect(390, 855, 3465, 210));
    m_labErr->setFont(font);
    m_labErr->setBuddy(m_check1);

    connect(m_check1, &QCheckBox::toggled, this, &Frm_Port::check1Changed);
}

void Frm_Port::portFallback(const QString& language, quint16 failedPort, quint16 usedPort) {
    // Read before anything else. When the setting is off, the function returns before the shown
    // flag is set, so a later fallback checks the setting again.
    const bool showAgain = m_settings.flag(Setting::ShowPortNotice);
    // Every connection of a mail program tries the port again and falls back again: once told is enough.
    if (m_portNoticeShown)
        return;
    // Loading the box emits toggled whenever its state changes, which writes the same value back
    // through check1Changed.
    m_check1->setChecked(showAgain);
    if (!showAgain)
        return;
    m_portNoticeShown = true;
    m_check1->setVisible(true);
    m_labErr->setVisible(true);
    m_lab->setText(Lookup(Msg::msgPortFallback, language).arg(failedPort).arg(usedPort));
    Mnemonics mnemonics;
    m_labErr->setText(mnemonics.add(Lookup(Msg::msgShowMessageNextTime, language)));
    setLanguage(language);
    showNotice();
}

void Frm_Port::showNoInternetNotice(const QString& text) {
    // The check from the menu tries again every few seconds until it is online; one notice says it.
    if (m_noInternetShown)
        return;
    m_noInternetShown = true;
    m_lab->setText(text);
    m_labErr->setVisible(false);
    m_check1->setVisible(false);
    showNotice();
}

void Frm_Port::check1Changed(bool ticked) {
    m_settings.setFlag(Setting::ShowPortNotice, ticked);
}

} // namespace postern
