/*
 * Builds the account question page: a right-aligned heading, two answers with their labels, and
 * Next. All of them start hidden until the wizard shows them. applyTexts captions them from the
 * message table in the given language, and the tab order runs from both answers to Next.
 */
#include "wizard/wizard_controls.h"
#include "wizard/wizard_layout.h"
#include "wizard/wizard_pages.h"
#include "wizard/wizard_widgets.h"

#include <QPushButton>
#include <QRadioButton>

namespace postern {

AccountQuestionPage::AccountQuestionPage(QWidget* widget, const WizardControls& controls)
    : WizardPageBase(WizardPage::AccountQuestion, widget, controls) {
    labels[0] = controls.label(widget, QStringLiteral("Lab_Step1(0)"), 75, layout::HeadingTopTw, 6960, 285);
    labels[0]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labels[0]->setDesignFont(WizardControls::headingFont());

    // answers makes each option and its label from the name patterns, at the given tops.
    // applyTexts later captions labels[1] and labels[2] as the two answers, Yes and No.
    controls.answers(widget, QStringLiteral("Opc_Step1(%1)"), QStringLiteral("Lab_Step1(%1)"), 1050,
                     {{{1155, 285}, {1530, 285}}}, options, labels);

    m_next = controls.button(widget, QStringLiteral("cmd_Step1"));
    // This comes after m_next is set, because tabStops lists m_next and the chain would otherwise
    // end at a null widget.
    chainTabStops();

    // Hidden in the design; the wizard's Objects(true) shows them.
    for (QWidget* w :
         {static_cast<QWidget*>(labels[0]), static_cast<QWidget*>(labels[1]), static_cast<QWidget*>(options[0]),
          static_cast<QWidget*>(options[1]), static_cast<QWidget*>(m_next)})
        w->hide();
}

void AccountQuestionPage::applyTexts(const QString& language) {
    labels[0]->setCaption(Lookup(Msg::msgHaveAccountQuestion, language));
    labels[1]->setCaption(Lookup(Msg::msgYes, language));
    labels[2]->setCaption(Lookup(Msg::msgNoCreateAccountNow, language));
    captionButtons(language);
}

// Both answers, so that the keyboard can choose either, then Next.
QList<QWidget*> AccountQuestionPage::tabStops() const {
    return {options[0], options[1], m_next};
}

} // namespace postern
