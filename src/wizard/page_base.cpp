/*
 * Behaviour shared by the wizard pages. Each page supplies its own tab stops; the base chains
 * them, lists them after the page widget, and captions Back and Next from the message table.
 */
#include "notify/access.h"
#include "wizard/wizard_controls.h"
#include "wizard/wizard_pages.h"

#include <QPushButton>
#include <QWidget>

namespace postern {

WizardPageBase::WizardPageBase(WizardPage id, QWidget* widget, const WizardControls& controls)
    : m_controls(controls), m_id(id), m_widget(widget) {}

QList<QWidget*> WizardPageBase::tabControls() const {
    const QList<QWidget*> stops = tabStops();
    // A page with no tab stops gives an empty list, not even its own widget.
    if (stops.isEmpty())
        return {};
    return QList<QWidget*>{m_widget} + stops;
}

void WizardPageBase::addBackAndNext(const QString& backName, const QString& nextName) {
    m_back = m_controls.button(m_widget, backName);
    m_next = m_controls.button(m_widget, nextName);
}

void WizardPageBase::captionButtons(const QString& language, Msg nextText) const {
    // One Mnemonics serves both buttons, with Next added first, so Back's caption is added after
    // Next's.
    Mnemonics mnemonics;
    m_controls.setCaption(m_next, mnemonics.add(Lookup(nextText, language)));
    if (m_back)
        m_controls.setCaption(m_back, mnemonics.add(Lookup(Msg::msgBack, language)));
}

void WizardPageBase::chainTabStops() const {
    const QList<QWidget*> stops = tabStops();
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

} // namespace postern
