/*
 * Builds the page that asks whether the mail program is already set up. It has a fitted,
 * right-aligned heading, two answers made by WizardControls::answers with the second checked at
 * first, and the shared Back and Next buttons; applyTexts captions them for a language.
 */
#include "wizard/wizard_controls.h"
#include "wizard/wizard_layout.h"
#include "wizard/wizard_pages.h"
#include "wizard/wizard_widgets.h"

#include <QPushButton>
#include <QRadioButton>

namespace postern {

SetupQuestionPage::SetupQuestionPage(QWidget* widget, const WizardControls& controls)
    : WizardPageBase(WizardPage::SetupQuestion, widget, controls) {
    labels[0] = controls.fittedLabel(widget, QStringLiteral("Lab_step6(0)"), 810, layout::HeadingTopTw, 6240, 465,
                                     Qt::AlignRight | Qt::AlignTop, WizardControls::headingFont(), true);
    // Option names take 0 and 1 while label names take 1 and 2, so labels[1] captions options[0]
    // and labels[0] stays the heading.
    controls.answers(widget, QStringLiteral("Opt_step6(%1)"), QStringLiteral("Lab_step6(%1)"), 1065,
                     {{{1170, 255}, {1530, 285}}}, options, labels);
    addBackAndNext(QStringLiteral("cmd2_step6"), QStringLiteral("cmd_step6"));
}

void SetupQuestionPage::applyTexts(const QString& language) {
    captionButtons(language);
    labels[0]->setCaption(Lookup(Msg::msgClientConfiguredQuestion, language));
    labels[1]->setCaption(Lookup(Msg::msgYes, language));
    labels[2]->setCaption(Lookup(Msg::msgNo, language));
}

} // namespace postern
