// The mail-program path: what the buttons of the setup question, the mail programs and the final page do.

#include "wizard/frm_wizard.h"

#include "platform/settings.h"
#include "wizard/wizard_pages.h"
#include "wizard/wizard_widgets.h"

#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>

namespace postern {

void Frm_wizard::connectSetupPages() {
    connect(m_setupQuestion->next(), &QPushButton::clicked, this, &Frm_wizard::onSetupQuestionNext);
    connect(m_setupQuestion->back(), &QPushButton::clicked, this,
            [this] { RefreshPic(m_services.state.SetupBackPage); });

    connect(m_mailProgram->next(), &QPushButton::clicked, this, &Frm_wizard::onClientNext);
    connect(m_mailProgram->back(), &QPushButton::clicked, this, [this] { RefreshPic(WizardPage::SetupQuestion); });

    connect(m_final->next(), &QPushButton::clicked, this, &Frm_wizard::onFinish);
    connect(m_final->back(), &QPushButton::clicked, this, [this] { RefreshPic(m_services.state.LastPage); });
}

void Frm_wizard::onSetupQuestionNext() {
    WizardState& state = m_services.state;
    state.SetupBackPage = state.LastPage;
    if (m_setupQuestion->options[1]->isChecked()) {
        m_final->text->show();
        RefreshPic(WizardPage::MailProgram);
    } else if (m_setupQuestion->options[0]->isChecked()) {
        m_final->text->show();
        m_final->text->setCaption(msg(Msg::msgThankYou));
        RefreshPic(WizardPage::Final);
    }
    state.LastPage = WizardPage::SetupQuestion;
}

void Frm_wizard::onClientNext() {
    RefreshPic(WizardPage::Final);
    m_services.state.LastPage = WizardPage::MailProgram;
    if (const std::optional<Msg> instructions = m_mailProgram->chosenInstructions())
        m_final->text->setCaption(msg(*instructions));
    m_final->textArea->verticalScrollBar()->setValue(0);
}

void Frm_wizard::onFinish() {
    m_services.settings.setFlag(Setting::WizardDone, true);
    m_finished = true;
    close();
}

} // namespace postern
