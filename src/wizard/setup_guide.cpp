// The mail-program path: what the buttons of the setup question, the mail programs and the final page do.

#include "wizard/frm_wizard.h"

#include "platform/settings.h"
#include "wizard/wizard_pages.h"
#include "wizard/wizard_widgets.h"

#include <QPushButton>
#include <QRadioButton>

namespace postern {

void Frm_wizard::connectSetupPages() {
    connect(m_setupQuestion->next(), &QPushButton::clicked, this, &Frm_wizard::onSetupQuestionNext);
    // Back returns to SetupBackPage, which onSetupQuestionNext takes from LastPage when the user
    // moves on.
    connect(m_setupQuestion->back(), &QPushButton::clicked, this,
            [this] { RefreshPic(m_services.state.SetupBackPage); });

    connect(m_mailProgram->next(), &QPushButton::clicked, this, &Frm_wizard::onClientNext);
    connect(m_mailProgram->back(), &QPushButton::clicked, this, [this] { RefreshPic(WizardPage::SetupQuestion); });

    connect(m_final->next(), &QPushButton::clicked, this, &Frm_wizard::onFinish);
    connect(m_final->back(), &QPushButton::clicked, this, [this] { RefreshPic(m_services.state.LastPage); });
}

void Frm_wizard::onSetupQuestionNext() {
    WizardState& state = m_services.state;
    // Saved before LastPage is overwritten below; in the other order Back would return to this
    // page itself.
    state.SetupBackPage = state.LastPage;
    // options[1], the No answer that is checked at first, leads to the mail-program page;
    // options[0] goes straight to the final page with thanks.
    if (m_setupQuestion->options[1]->isChecked()) {
        m_final->text->show();
        RefreshPic(WizardPage::MailProgram);
    } else if (m_setupQuestion->options[0]->isChecked()) {
        m_final->showText(msg(Msg::msgThankYou));
        RefreshPic(WizardPage::Final);
    }
    state.LastPage = WizardPage::SetupQuestion;
}

void Frm_wizard::onClientNext() {
    RefreshPic(WizardPage::Final);
    m_services.state.LastPage = WizardPage::MailProgram;
    // With no instructions for the chosen entry, the final page keeps the text it already had.
    if (const std::optional<Msg> instructions = m_mailProgram->chosenInstructions()) {
        // The instructions point to this line for the server and port to type in.
        const QString serverLine =
            m_services.localPort ? msg(Msg::msgLocalServerLine).arg(m_services.localPort()) : QString();
        m_final->showText(msg(*instructions), serverLine);
    }
}

void Frm_wizard::onFinish() {
    // The flag and m_finished are both set before close(), so they are in place when the close is
    // handled.
    m_services.settings.setFlag(Setting::WizardDone, true);
    m_finished = true;
    close();
}

} // namespace postern
