#pragma once

#include "catalogue/catalogue.h"
#include "wizard/installed_mail_program.h"
#include "wizard/wizard_page.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QToolButton;
class QWidget;

namespace postern {

class WizardControls;
class WizardLabel;

// One page of the wizard: the controls on its Pic_step widget, their texts in each language and its tab order.
// A page builds its controls when it is made and exposes them, as a form's generated UI class does; what the
// buttons do is the wizard's business. The controls belong to the page widget.
class WizardPageBase {
public:
    virtual ~WizardPageBase() = default;
    WizardPageBase(const WizardPageBase&) = delete;
    WizardPageBase& operator=(const WizardPageBase&) = delete;

    WizardPage id() const { return m_id; }
    QWidget* widget() const { return m_widget; }
    QPushButton* next() const { return m_next; }
    // None on the account question page.
    QPushButton* back() const { return m_back; }

    // Puts the texts of language on the page's labels and buttons.
    virtual void applyTexts(const QString& language) = 0;
    // The controls that are tab stops while the page is shown, in tab order. Empty on the pages that keep the
    // tab stops they were built with: showing one of those changes no control's focus policy.
    virtual QList<QWidget*> tabStops() const { return {}; }
    // Every control that is a tab stop only while this page is shown: the page itself and its tab stops.
    virtual QList<QWidget*> tabControls() const;

protected:
    WizardPageBase(WizardPage id, QWidget* widget, const WizardControls& controls);

    // Adds Back, then Next, at the places every page shares.
    void addBackAndNext(const QString& backName, const QString& nextName);
    // Captions Next with nextText and Back with the word for back.
    void captionButtons(const QString& language, Msg nextText = Msg::msgNext) const;
    // Chains the tab stops in their order.
    void chainTabStops() const;

    const WizardControls& m_controls;
    QPushButton* m_next = nullptr;
    QPushButton* m_back = nullptr;

private:
    WizardPage m_id;
    QWidget* m_widget;
};

// Has the user an account? Yes (Opc_Step1(0)) leads to the setup pages, no to a new account.
class AccountQuestionPage final : public WizardPageBase {
public:
    AccountQuestionPage(QWidget* widget, const WizardControls& controls);
    void applyTexts(const QString& language) override;
    QList<QWidget*> tabStops() const override;

    // The question, then the labels of the two options.
    std::array<WizardLabel*, 3> labels{};
    std::array<QRadioButton*, 2> options{};
};

// The new account's service user name, full name, phone and password.
class IdentityPage final : public WizardPageBase {
public:
    IdentityPage(QWidget* widget, const WizardControls& controls);
    void applyTexts(const QString& language) override;
    QList<QWidget*> tabStops() const override;

    // Lab_step2(0..6): the heading, the fields' labels and the password heading.
    std::array<WizardLabel*, 7> labels{};
    // Lab_step2err(0..2): the required fields' marks.
    std::array<WizardLabel*, 3> asterisks{};
    QLineEdit* userSpam = nullptr;
    QLineEdit* fullName = nullptr;
    QLineEdit* phone = nullptr;
    QLineEdit* passSpam = nullptr;
    QLineEdit* passSpamT = nullptr;
};

// The mail account the new account protects.
class MailAccountPage final : public WizardPageBase {
public:
    MailAccountPage(QWidget* widget, const WizardControls& controls);
    void applyTexts(const QString& language) override;
    QList<QWidget*> tabStops() const override;

    // Lab_step3(0..5) and Lab_step3err(1..5); index 4 is unused and 0 has no mark.
    std::array<WizardLabel*, 6> labels{};
    std::array<WizardLabel*, 6> asterisks{};
    QLineEdit* email = nullptr;
    QLineEdit* pop3User = nullptr;
    QLineEdit* pop3Pass = nullptr;
    QLineEdit* pop3Server = nullptr;
};

// The consent text and the links to the terms and the privacy policy; pressing Next stands for agreement.
class TermsPage final : public WizardPageBase {
public:
    TermsPage(QWidget* widget, const WizardControls& controls);
    void applyTexts(const QString& language) override;
    QList<QWidget*> tabStops() const override;

    // The consent text, the terms link and the privacy link.
    std::array<WizardLabel*, 3> labels{};
};

// The account just created; hidden until there is one. Its texts are set when the account is created.
class ResultPage final : public WizardPageBase {
public:
    ResultPage(QWidget* widget, const WizardControls& controls);
    void applyTexts(const QString& language) override;
    QList<QWidget*> tabStops() const override;

    // The full name, the protected address, the user name and the password line.
    std::array<WizardLabel*, 4> labels{};
    // Shows the masked password while it is down.
    QToolButton* revealPass = nullptr;
};

// Is the mail program already set up for the local server? Yes (Opt_step6(0)) ends with thanks.
class SetupQuestionPage final : public WizardPageBase {
public:
    SetupQuestionPage(QWidget* widget, const WizardControls& controls);
    void applyTexts(const QString& language) override;

    // The question, then the labels of the two options.
    std::array<WizardLabel*, 3> labels{};
    std::array<QRadioButton*, 2> options{};
};

// The mail programs there are set-up instructions for, and "other": Opt_step7(0..10) as designed, then the Linux
// programs Opt_step7(11..14) (Thunderbird, Evolution, KMail, Claws Mail), which the page shows first.
class MailProgramPage final : public WizardPageBase {
public:
    static constexpr std::size_t ProgramCount = 15;

    MailProgramPage(QWidget* widget, const WizardControls& controls);
    void applyTexts(const QString& language) override;
    // Chooses the Linux program found on this machine.
    void preselect(LinuxMailProgram program);
    // The set-up instructions of the chosen program.
    std::optional<Msg> chosenInstructions() const;

    WizardLabel* heading = nullptr;
    std::array<WizardLabel*, ProgramCount> labels{};
    std::array<QRadioButton*, ProgramCount> options{};
};

// The last page: set-up instructions, thanks, or the message that there is no internet. The text scrolls rather
// than be cut.
class FinalPage final : public WizardPageBase {
public:
    FinalPage(QWidget* widget, const WizardControls& controls);
    void applyTexts(const QString& language) override;
    // Shows `shown` from its top and, when `line` is not empty, that line of its own under it.
    void showText(const QString& shown, const QString& line = {});

    QScrollArea* textArea = nullptr;
    WizardLabel* text = nullptr;
    // The server and port the mail program is to use, under the set-up instructions; hidden with other texts.
    WizardLabel* serverLine = nullptr;
};

} // namespace postern
