// The new-account path: what the buttons and links of the terms, identity, mail account and result pages do, and
// what the outcomes of the account-test and account-create requests do.

#include "wizard/frm_wizard.h"

#include "notify/look.h"
#include "web/web_requests.h"
#include "wizard/wizard_pages.h"
#include "wizard/wizard_widgets.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace postern {

// Identity and mail-account Next/Back go to named slots because they check fields or start
// requests; the terms and result buttons only switch pages, and only their Next steps record
// LastPage.
void Frm_wizard::connectAccountPages() {
    connect(m_identity->next(), &QPushButton::clicked, this, &Frm_wizard::onIdentityNext);
    connect(m_identity->back(), &QPushButton::clicked, this, &Frm_wizard::onIdentityBack);

    connect(m_mailAccount->next(), &QPushButton::clicked, this, &Frm_wizard::onMailAccountNext);
    connect(m_mailAccount->back(), &QPushButton::clicked, this, &Frm_wizard::onMailAccountBack);

    // The terms page's second and third labels act as links; a left press opens the service page
    // for that path in the current language, and other buttons do nothing.
    const std::pair<WizardLabel*, QString> links[] = {{m_terms->labels[1], QStringLiteral("/legal.php")},
                                                      {m_terms->labels[2], QStringLiteral("/privacy.php")}};
    for (const auto& link : links) {
        connect(link.first, &WizardLabel::pressed, this, [this, path = link.second](Qt::MouseButton button) {
            if (button == Qt::LeftButton)
                OpenServicePage(path);
        });
    }
    // LastPage is set before the switch, so the identity page can later come back here; Back
    // leaves LastPage as it was.
    connect(m_terms->next(), &QPushButton::clicked, this, [this] {
        Objects(true);
        m_services.state.LastPage = WizardPage::Terms;
        RefreshPic(WizardPage::Identity);
    });
    connect(m_terms->back(), &QPushButton::clicked, this, [this] {
        Objects(true);
        RefreshPic(WizardPage::AccountQuestion);
    });

    // Each toggle of the reveal button redraws the password line, masked or plain.
    connect(m_result->revealPass, &QToolButton::toggled, this, &Frm_wizard::updatePasswordLine);
    connect(m_result->next(), &QPushButton::clicked, this, [this] {
        Objects(true);
        m_services.state.LastPage = WizardPage::Result;
        RefreshPic(WizardPage::SetupQuestion);
    });
    connect(m_result->back(), &QPushButton::clicked, this, [this] { RefreshPic(WizardPage::MailAccount); });
}

// Checks run in a fixed order (user name, password pair, full name) and the first failure colours
// its label and returns, so no request starts; an empty full name sets no error text.
void Frm_wizard::onIdentityNext() {
    IdentityPage& page = *m_identity;
    page.asterisks[1]->show();
    page.asterisks[2]->show();
    // Labels 1, 2 and 5 and the error caption are reset first, so a failure from an earlier press
    // does not linger.
    for (size_t i : {size_t(1), size_t(2), size_t(5)})
        page.labels[i]->setTextColor(VbColor(ColorLabelBlue));
    m_labErr->setCaption(QString());

    if (page.userSpam->text().isEmpty()) {
        page.labels[1]->setTextColor(VbColor(ColorErrorText));
        m_labErr->setCaption(msg(Msg::msgInvalidUser));
        return;
    }
    // Both boxes must be filled and equal: "ab" against "abc" shows msgPasswordError and turns
    // label 5 red.
    if (page.passSpam->text().isEmpty() || page.passSpamT->text().isEmpty() ||
        page.passSpam->text() != page.passSpamT->text()) {
        m_labErr->setCaption(msg(Msg::msgPasswordError));
        page.labels[5]->setTextColor(VbColor(ColorErrorText));
        return;
    }
    if (page.fullName->text().isEmpty()) {
        page.labels[2]->setTextColor(VbColor(ColorErrorText));
        return;
    }
    // The test address is built from the user name alone; the page's buttons stay off until an
    // outcome calls enableIdentityButtons or requestTimedOut.
    const QString address = m_addresses.accountTest(page.userSpam->text());
    page.next()->setEnabled(false);
    page.back()->setEnabled(false);
    m_services.web.StartRequest(m_requests, RequestKind::AccountTest, address);
}

void Frm_wizard::onIdentityBack() {
    m_identity->labels[1]->setTextColor(VbColor(ColorLabelBlue));
    m_identity->labels[2]->setTextColor(VbColor(ColorLabelBlue));
    m_labErr->setCaption(QString());
    Objects(true);
    RefreshPic(WizardPage::Terms);
}

// The required boxes are checked in order email, user, password, server; the first empty one turns
// its label (1, 2, 3 or 5) red, with no error caption, and no request starts. With email filled
// and pop3User empty, label 2 turns red.
void Frm_wizard::onMailAccountNext() {
    MailAccountPage& page = *m_mailAccount;
    for (size_t i : {size_t(1), size_t(2), size_t(3), size_t(5)})
        page.labels[i]->setTextColor(VbColor(ColorLabelBlue));
    const std::pair<QLineEdit*, size_t> required[] = {
        {page.email, 1}, {page.pop3User, 2}, {page.pop3Pass, 3}, {page.pop3Server, 5}};
    for (const auto& [box, index] : required) {
        if (box->text().isEmpty()) {
            page.labels[index]->setTextColor(VbColor(ColorErrorText));
            return;
        }
    }
    // What is sent is what the result page shows, even if the boxes change while the request is out.
    const IdentityPage& identity = *m_identity;
    // m_sent also keeps both passwords until closeEvent clears it.
    m_sent = AccountCreateFields{identity.userSpam->text(), identity.passSpam->text(), page.email->text(),
                                 page.pop3User->text(),     page.pop3Pass->text(),     page.pop3Server->text(),
                                 identity.fullName->text(), identity.phone->text(),    currentLanguage()};
    const QString address = m_addresses.accountCreate(m_sent);
    page.next()->setEnabled(false);
    page.back()->setEnabled(false);
    m_services.web.StartRequest(m_requests, RequestKind::AccountCreate, address);
}

void Frm_wizard::onMailAccountBack() {
    for (size_t i : {size_t(1), size_t(2), size_t(3), size_t(5)})
        m_mailAccount->labels[i]->setTextColor(VbColor(ColorLabelBlue));
    m_labErr->setCaption(QString());
    Objects(true);
    RefreshPic(WizardPage::Identity);
}

void Frm_wizard::showRequestError(const QString& text) {
    m_labErr->setCaption(text);
    m_labErr->show();
}

void Frm_wizard::hideRequestError() {
    m_labErr->hide();
}

void Frm_wizard::enableIdentityButtons() {
    m_identity->next()->setEnabled(true);
    m_identity->back()->setEnabled(true);
}

// Moves on to the mail-account page and records Identity as the page to come back to; the identity
// buttons are not re-enabled here.
void Frm_wizard::accountTestSucceeded() {
    RefreshPic(WizardPage::MailAccount);
    m_services.state.LastPage = WizardPage::Identity;
    Objects(true);
}

void Frm_wizard::enableMailAccountButtons() {
    m_mailAccount->next()->setEnabled(true);
    m_mailAccount->back()->setEnabled(true);
}

// Fills the result page from m_sent, the values the request carried, not the boxes' current text.
void Frm_wizard::accountCreated() {
    m_services.state.LastPage = WizardPage::MailAccount;
    // The texts keep the language of this moment; a later language change leaves them alone.
    std::array<WizardLabel*, 4>& labels = m_result->labels;
    labels[0]->setCaption(m_sent.FullName);
    labels[1]->setCaption(msg(Msg::msgYourEmailAddressPrefix) + m_sent.Email + msg(Msg::msgIsNowProtected));
    labels[2]->setCaption(msg(Msg::msgYourServiceUsername) + m_sent.UserSPAM);
    // Prefix and password are kept apart so updatePasswordLine can redraw just this line, masked
    // or plain.
    m_passwordPrefix = msg(Msg::msgYourServicePassword);
    m_createdPassword = m_sent.PassSPAM;
    // setChecked emits toggled only when the state changes, so the explicit call below is still
    // needed when the button was already unchecked.
    m_result->revealPass->setChecked(false);
    updatePasswordLine();
    for (WizardLabel* label : labels)
        label->show();
    m_result->revealPass->show();
    RefreshPic(WizardPage::Result);
    Objects(true);
}

// The new password is masked, one "*" a character, until the user asks to see it.
void Frm_wizard::updatePasswordLine() {
    QToolButton* reveal = m_result->revealPass;
    WizardLabel* line = m_result->labels[3];
    // A password "abc" shows as "***" until revealed.
    const QString shown = reveal->isChecked() ? m_createdPassword : QString(m_createdPassword.size(), u'*');
    line->setCaption(m_passwordPrefix + shown);
    const QRect place = line->geometry();
    // The button sits 6 px right of the text's right edge and is centred on the line (20 px high,
    // so 10 px above centre). It moves with each redraw because the caption's width changes.
    reveal->setGeometry(place.right() + 6, place.center().y() - 10, 22, 20);
}

// Either request may be the one that timed out, so the buttons of both pages are re-enabled;
// LastPage becomes Identity.
void Frm_wizard::requestTimedOut(const QString& noInternetText) {
    m_final->showText(noInternetText);
    Objects(true);
    m_services.state.LastPage = WizardPage::Identity;
    RefreshPic(WizardPage::Final);
    enableMailAccountButtons();
    enableIdentityButtons();
}

} // namespace postern
