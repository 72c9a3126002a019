#pragma once

#include "catalogue/catalogue.h"
#include "web/request_controls.h"
#include "web/request_views.h"
#include "web/service_addresses.h"
#include "wizard/wizard_controls.h"
#include "wizard/wizard_page.h"
#include "wizard/wizard_services.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

namespace postern {

class AccountQuestionPage;
class FinalPage;
class IdentityPage;
class LanguageSetting;
class MailAccountPage;
class MailProgramPage;
class ResultPage;
class SetupQuestionPage;
class TermsPage;
class WizardLabel;
class WizardPageBase;

// The account wizard: eight pages in one place, of which one is shown. Each page (wizard_pages.h) builds its own
// controls, texts and tab order; the window holds the header and the banner, moves between the pages and sends
// the account requests. Every control carries its design name as objectName ("Lab_Step1(0)", "Pic_step(3)",
// "cmd2_step2", "Opt_step7(10)").
//
// Constructing the window is its load: it is placed in the bottom-right corner, the account question is shown and
// the request state is reset, but it is not shown. The owner shows it, and deletes it after wizardClosed(); opening the
// wizard again means a new window (the account question, empty boxes), while WizardState carries over.
class Frm_wizard final : public QWidget, public WizardRequestView {
    Q_OBJECT

public:
    // Every page at once, for RefreshLenguaje.
    static constexpr std::optional<WizardPage> AllPages{};
    static constexpr int PageCount = int(WizardPageCount);

    // The wizard speaks language (CurrentLanguage, which must outlive it) and follows its changes, except in its
    // caption.
    Frm_wizard(const WizardServices& services, const LanguageSetting& language, QWidget* parent = nullptr);
    ~Frm_wizard() override;

    // The language of RefreshLenguaje and the requests: CurrentLanguage.
    QString currentLanguage() const;

    // Shows page and hides the others, then sets its tab stops and texts.
    void RefreshPic(WizardPage page);
    // Makes the page's fields and buttons the only tab stops of the pages that set them (the account question
    // and the new-account pages); the setup pages leave the tab stops as they are.
    void Tabs(WizardPage page);
    // Puts the texts of the current language on the header, the banner and one page (or AllPages). With
    // AllPages an error already shown in Lab_Err is re-read from the reply, in the new language.
    void RefreshLenguaje(std::optional<WizardPage> step = AllPages);
    // Shows the controls of the account question that the design hides, and Next of the identity page.
    void Objects(bool show);
    // Opens "/" + LanguageFolder + path on the service's web site in the browser.
    void OpenServicePage(const QString& path);

    // The page shown.
    WizardPage currentPage() const { return m_current; }

    // WizardRequestView: the outcomes of the account test and account creation.
    void showRequestError(const QString& text) override;
    void hideRequestError() override;
    void enableIdentityButtons() override;
    void accountTestSucceeded() override;
    void enableMailAccountButtons() override;
    void accountCreated() override;
    void requestTimedOut(const QString& noInternetText) override;

    // The hidden request controls (listURL, listSave, txtSavePath, Timer1) of the wizard's requests.
    RequestControls& requestControls() { return m_requests; }

signals:
    // The header's Options link: bring up the options window; the wizard stays open.
    void optionsRequested();
    // The window has closed (Finish or the close box). completed: setting "2" has been written.
    void wizardClosed(bool completed);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Load: the header, the banner and the empty pages, then each page's controls, then what the pages' buttons
    // and links do.
    std::array<QWidget*, WizardPageCount> buildFrame();
    void buildPages(const std::array<QWidget*, WizardPageCount>& widgets);
    void connectQuestionPage();
    void connectAccountPages();
    void connectSetupPages();
    void placeWindow();
    WizardPageBase& pageOf(WizardPage page) const { return *m_pages[pageIndex(page)]; }

    // Page handlers.
    void onQuestionNext();      // cmd_Step1
    void onIdentityNext();      // cmd_Step2
    void onIdentityBack();      // cmd2_step2
    void onMailAccountNext();   // cmd_step3
    void onMailAccountBack();   // cmd2_step3
    void onSetupQuestionNext(); // cmd_step6
    void onClientNext();        // cmd_step7
    void onFinish();            // cmd_step8
    void updatePasswordLine();
    // Escape: a question whether to leave the wizard; Yes closes it.
    void askToLeave();
    // Focus follows the page shown: its chosen option, else its first tab stop.
    void focusPage();

    QString msg(Msg key) const { return Lookup(key, currentLanguage()); }

    WizardServices m_services;
    ServiceAddresses m_addresses;
    const LanguageSetting& m_language;

    WizardControls m_controls;

    // Header and banner.
    QWidget* m_header = nullptr;
    WizardLabel* m_labPic = nullptr;
    WizardLabel* m_labOpc = nullptr;
    WizardLabel* m_labErr = nullptr;
    QWidget* m_banner = nullptr;
    std::array<WizardLabel*, 2> m_labTake{};

    // The pages, and the same in index order.
    std::unique_ptr<AccountQuestionPage> m_question;
    std::unique_ptr<IdentityPage> m_identity;
    std::unique_ptr<MailAccountPage> m_mailAccount;
    std::unique_ptr<TermsPage> m_terms;
    std::unique_ptr<ResultPage> m_result;
    std::unique_ptr<SetupQuestionPage> m_setupQuestion;
    std::unique_ptr<MailProgramPage> m_mailProgram;
    std::unique_ptr<FinalPage> m_final;
    std::array<WizardPageBase*, WizardPageCount> m_pages{};
    WizardPage m_current = WizardPage::AccountQuestion;

    // The result page's password, masked until the user reveals it.
    QString m_passwordPrefix;
    QString m_createdPassword;

    // The values the account-create request was sent with; the result page shows these.
    AccountCreateFields m_sent;

    RequestControls m_requests;
    QTimer m_timerBanner;
    QTimer m_timerCircles;
    QPointer<QWidget> m_leaveQuestion;
    bool m_placed = false;
    bool m_closed = false;
    bool m_finished = false;
};

} // namespace postern
