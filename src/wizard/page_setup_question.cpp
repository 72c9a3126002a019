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
    options[0] = controls.option(widget, QStringLiteral("Opt_step6(0)"), 765, 1170);
    options[1] = controls.option(widget, QStringLiteral("Opt_step6(1)"), 765, 1545);
    options[1]->setChecked(true);
    labels[1] = controls.label(widget, QStringLiteral("Lab_step6(1)"), 1065, 1170, 5700, 255);
    labels[2] = controls.label(widget, QStringLiteral("Lab_step6(2)"), 1065, 1530, 5700, 285);
    for (size_t i = 1; i <= 2; ++i) {
        labels[i]->setDesignFont(WizardControls::choiceFont());
        labels[i]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        QRadioButton* option = options[i - 1];
        QObject::connect(labels[i], &WizardLabel::clicked, option, [option] { option->setChecked(true); });
    }
    addBackAndNext(QStringLiteral("cmd2_step6"), QStringLiteral("cmd_step6"));
}

void SetupQuestionPage::applyTexts(const QString& language) {
    captionButtons(language);
    labels[0]->setCaption(Lookup(Msg::msgClientConfiguredQuestion, language));
    labels[1]->setCaption(Lookup(Msg::msgYes, language));
    labels[2]->setCaption(Lookup(Msg::msgNo, language));
}

} // namespace postern
