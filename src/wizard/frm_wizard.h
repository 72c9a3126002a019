#pragma once

#include "catalogue/catalogue.h"
#include "web/request_controls.h"
#include "web/request_views.h"
#include "web/service_addresses.h"
#include "wizard/wizard_services.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QToolButton;

namespace postern {

class WizardLabel;

// The account wizard: eight pages in one place, of which one is shown. Pages are known by their index in
// Pic_step (0 to 7); a new user meets them in the order 0, 3, 1, 2, 4, 5, 6, 7. Every control carries its
// design name as objectName ("Lab_Step1(0)", "Pic_step(3)", "cmd2_step2", "Opt_step7(10)").
//
// Constructing the window is its load: it is placed in the bottom-right corner, page 0 is shown and the request
// state is reset, but it is not shown. The owner shows it, and deletes it after wizardClosed(); opening the
// wizard again means a new window (page 0, empty boxes), while WizardState carries over.
class Frm_wizard final : public QWidget, public WizardRequestView {
    Q_OBJECT

public:
    // Every page at once, for RefreshLenguaje.
    static constexpr int AllPages = -1;
    static constexpr int PageCount = 8;

    Frm_wizard(const WizardServices& services, const QString& language, QWidget* parent = nullptr);
    ~Frm_wizard() override;

    // The language that RefreshLenguaje and the requests use from now on (CurrentLanguage).
    void setCurrentLanguage(const QString& code);
    QString currentLanguage() const { return m_language; }

    // Shows page (0 to 7) and hides the others, then sets its tab stops and texts.
    void RefreshPic(int page);
    // Makes the shown page's fields and buttons the only tab stops among pages 0 to 4.
    void Tabs(int page);
    // Puts the texts of the current language on the header, the banner and one page (or AllPages). With
    // AllPages an error already shown in Lab_Err is re-read from the reply, in the new language.
    void RefreshLenguaje(int step = AllPages);
    // Shows the controls of page 0 that the design hides, and Next of page 1.
    void Objects(bool show);
    // Opens "/" + LanguageFolder + path on the service's web site in the browser.
    void OpenServicePage(const QString& path);

    // The page shown, or -1.
    int currentPage() const;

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

private:
    // Load, split by area.
    void buildFrame();
    void buildQuestionPage(); // page 0
    void buildAccountPages(); // pages 1 to 4
    void buildSetupPages();   // pages 5 to 7
    void placeWindow();
    void applyPageTexts(int page);
    QList<QWidget*> tabStops(int page) const;

    // Builders in twips of the parent.
    WizardLabel* addLabel(QWidget* parent, const QString& name, int leftTw, int topTw, int widthTw, int heightTw);
    QLineEdit* addTextBox(QWidget* parent, const QString& name, int leftTw, int topTw, int widthTw, bool password);
    QPushButton* addButton(QWidget* parent, const QString& name);
    QRadioButton* addOption(QWidget* parent, const QString& name, int leftTw, int topTw);
    WizardLabel* addAsterisk(QWidget* parent, const QString& name, int leftTw, int topTw);
    void setCaption(QPushButton* button, const QString& text);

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

    QString msg(Msg key) const { return Lookup(key, m_language); }

    WizardServices m_services;
    ServiceAddresses m_addresses;
    QString m_language;

    std::array<QWidget*, PageCount> m_pages{};
    std::array<QPushButton*, PageCount> m_next{};
    std::array<QPushButton*, PageCount> m_back{}; // none on page 0

    // Header and banner.
    QWidget* m_header = nullptr;
    WizardLabel* m_labPic = nullptr;
    WizardLabel* m_labOpc = nullptr;
    WizardLabel* m_labErr = nullptr;
    QWidget* m_banner = nullptr;
    std::array<WizardLabel*, 2> m_labTake{};

    // Page 0.
    std::array<WizardLabel*, 3> m_labStep1{};
    std::array<QRadioButton*, 2> m_opcStep1{};

    // Page 1: the labels Lab_step2(0..6), the asterisks Lab_step2err(0..2) and the boxes.
    std::array<WizardLabel*, 7> m_labStep2{};
    std::array<WizardLabel*, 3> m_labStep2err{};
    QLineEdit* m_userSpam = nullptr;
    QLineEdit* m_fullName = nullptr;
    QLineEdit* m_phone = nullptr;
    QLineEdit* m_passSpam = nullptr;
    QLineEdit* m_passSpamT = nullptr;

    // Page 2: Lab_step3(0..5) and Lab_step3err(1..5); index 4 is unused.
    std::array<WizardLabel*, 6> m_labStep3{};
    std::array<WizardLabel*, 6> m_labStep3err{};
    QLineEdit* m_email = nullptr;
    QLineEdit* m_pop3User = nullptr;
    QLineEdit* m_pop3Pass = nullptr;
    QLineEdit* m_pop3Server = nullptr;

    // Page 3.
    std::array<WizardLabel*, 3> m_labStep4{};

    // Page 4: the result, with the service password masked until the user reveals it.
    std::array<WizardLabel*, 4> m_labStep5{};
    QToolButton* m_revealPass = nullptr;
    QString m_passwordPrefix;
    QString m_createdPassword;

    // Pages 5 to 7.
    std::array<WizardLabel*, 3> m_labStep6{};
    std::array<QRadioButton*, 2> m_optStep6{};
    WizardLabel* m_labStep7I = nullptr;
    std::array<WizardLabel*, 11> m_labStp7{};
    std::array<QRadioButton*, 11> m_optStep7{};
    QScrollArea* m_step8Area = nullptr;
    WizardLabel* m_labStep8 = nullptr;

    // The values the account-create request was sent with; the result page shows these.
    AccountCreateFields m_sent;

    QList<QLineEdit*> m_textBoxes;
    QList<QWidget*> m_tabControls; // every control that Tabs takes out of the tab order
    RequestControls m_requests;
    QTimer m_timerBanner;
    QTimer m_timerCircles;
    bool m_placed = false;
    bool m_closed = false;
    bool m_finished = false;
};

} // namespace postern
