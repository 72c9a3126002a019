// The pages of the new-account path: terms (3), identity (1), mail account (2) and result (4), with the
// account-test and account-create requests and what their outcomes do.

#include "wizard/frm_wizard.h"

#include "notify/look.h"
#include "web/web_requests.h"
#include "wizard/wizard_layout.h"
#include "wizard/wizard_widgets.h"

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>

namespace postern {

namespace {

// Left edge and width of the field labels: they end just left of the text boxes at x 3555.
constexpr int FieldLabelLeftTw = 75;
constexpr int FieldLabelWidthTw = 3420;
// A field label is centred on its box and may take two lines.
constexpr int FieldLabelHeightTw = 405;

int fieldLabelTop(int boxTopTw) {
    return boxTopTw + layout::TextBoxHeightTw / 2 - FieldLabelHeightTw / 2;
}

// An eye, drawn for the button that shows the masked password.
QIcon revealIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor blue = VbColor(ColorLabelBlue);
    painter.setPen(QPen(blue, 1.2));
    QPainterPath lid;
    lid.moveTo(1.5, 8);
    lid.quadTo(8, 1.5, 14.5, 8);
    lid.quadTo(8, 14.5, 1.5, 8);
    painter.drawPath(lid);
    painter.setBrush(blue);
    painter.drawEllipse(QPointF(8, 8), 2.5, 2.5);
    return QIcon(pixmap);
}

} // namespace

void Frm_wizard::buildAccountPages() {
    const QFont heading = DesignFont(QStringLiteral("Arial"), 9, true);
    const auto fieldLabel = [this](QWidget* page, const QString& name, int boxTopTw) {
        WizardLabel* label = new WizardLabel(page, WizardLabel::Sizing::ShrinkToFit);
        label->setObjectName(name);
        label->setGeometry(PxRect(FieldLabelLeftTw, fieldLabelTop(boxTopTw), FieldLabelWidthTw, FieldLabelHeightTw));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setTextColor(VbColor(ColorLabelBlue));
        label->setDesignFont(DesignFont(QStringLiteral("Arial"), 8.25));
        return label;
    };
    const auto headingLabel = [this, &heading](QWidget* page, const QString& name, int topTw) {
        WizardLabel* label = new WizardLabel(page, WizardLabel::Sizing::ShrinkToFit);
        label->setObjectName(name);
        label->setGeometry(PxRect(75, topTw, 6960, 285));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setTextColor(VbColor(ColorLabelBlue));
        label->setDesignFont(heading);
        return label;
    };
    const auto backAndNext = [this](int page, const QString& backName, const QString& nextName) {
        m_back[static_cast<size_t>(page)] = addButton(m_pages[static_cast<size_t>(page)], backName);
        m_next[static_cast<size_t>(page)] = addButton(m_pages[static_cast<size_t>(page)], nextName);
    };

    // Identity page (1). Text boxes first, in tab order.
    QWidget* identity = m_pages[1];
    m_labStep2[0] = headingLabel(identity, QStringLiteral("Lab_step2(0)"), layout::HeadingTopTw);
    m_userSpam = addTextBox(identity, QStringLiteral("UserSPAM"), 3555, 465, 2430, false);
    m_fullName = addTextBox(identity, QStringLiteral("FullName"), 3555, 870, 3045, false);
    m_phone = addTextBox(identity, QStringLiteral("Phonenumber"), 3555, 1290, 1665, false);
    m_passSpam = addTextBox(identity, QStringLiteral("PassSPAM"), 3555, 2115, 1740, true);
    m_passSpamT = addTextBox(identity, QStringLiteral("PassSPAMT"), 3555, 2520, 1740, true);
    m_labStep2[1] = fieldLabel(identity, QStringLiteral("Lab_step2(1)"), 465);
    m_labStep2[2] = fieldLabel(identity, QStringLiteral("Lab_step2(2)"), 870);
    m_labStep2[3] = fieldLabel(identity, QStringLiteral("Lab_step2(3)"), 1290);
    m_labStep2[4] = headingLabel(identity, QStringLiteral("Lab_step2(4)"), 1650);
    m_labStep2[5] = fieldLabel(identity, QStringLiteral("Lab_step2(5)"), 2115);
    m_labStep2[6] = fieldLabel(identity, QStringLiteral("Lab_step2(6)"), 2520);
    for (size_t i : {size_t(2), size_t(3)}) {
        QFont italic = DesignFont(QStringLiteral("Arial"), 8.25);
        italic.setItalic(true);
        m_labStep2[i]->setDesignFont(italic);
    }
    m_labStep2err[1] = addAsterisk(identity, QStringLiteral("Lab_step2err(1)"), 6015, 345);
    m_labStep2err[2] = addAsterisk(identity, QStringLiteral("Lab_step2err(2)"), 6630, 780);
    m_labStep2err[0] = addAsterisk(identity, QStringLiteral("Lab_step2err(0)"), 5325, 2085);
    backAndNext(1, QStringLiteral("cmd2_step2"), QStringLiteral("cmd_Step2"));
    connect(m_next[1], &QPushButton::clicked, this, &Frm_wizard::onIdentityNext);
    connect(m_back[1], &QPushButton::clicked, this, &Frm_wizard::onIdentityBack);

    // Mail account page (2).
    QWidget* mail = m_pages[2];
    m_labStep3[0] = headingLabel(mail, QStringLiteral("Lab_step3(0)"), layout::HeadingTopTw);
    struct Field {
        size_t index;
        QLineEdit** box;
        const char16_t* name;
        int top;
        int width;
        bool password;
    };
    const Field fields[] = {{1, &m_email, u"Email", 525, 3045, false},
                            {2, &m_pop3User, u"Pop3User", 945, 2430, false},
                            {3, &m_pop3Pass, u"Pop3Pass", 1380, 1740, true},
                            {5, &m_pop3Server, u"Pop3Server", 1830, 3045, false}};
    for (const Field& f : fields) {
        *f.box = addTextBox(mail, QString::fromUtf16(f.name), 3555, f.top, f.width, f.password);
        m_labStep3[f.index] = fieldLabel(mail, QStringLiteral("Lab_step3(%1)").arg(f.index), f.top);
        m_labStep3err[f.index] =
            addAsterisk(mail, QStringLiteral("Lab_step3err(%1)").arg(f.index), 3555 + f.width + 30, f.top - 120);
    }
    backAndNext(2, QStringLiteral("cmd2_step3"), QStringLiteral("cmd_step3"));
    connect(m_next[2], &QPushButton::clicked, this, &Frm_wizard::onMailAccountNext);
    connect(m_back[2], &QPushButton::clicked, this, &Frm_wizard::onMailAccountBack);

    // Terms page (3): pressing Next stands for agreement.
    QWidget* terms = m_pages[3];
    m_labStep4[0] = new WizardLabel(terms, WizardLabel::Sizing::ShrinkToFit);
    m_labStep4[0]->setObjectName(QStringLiteral("Lab_Step4(0)"));
    m_labStep4[0]->setGeometry(PxRect(135, 375, 6870, 1590));
    m_labStep4[0]->setWordWrap(true);
    m_labStep4[0]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_labStep4[0]->setTextColor(VbColor(ColorLabelBlue));
    m_labStep4[0]->setDesignFont(DesignFont(QStringLiteral("Arial"), 9));
    QFont link = DesignFont(QStringLiteral("Arial"), 9);
    link.setItalic(true);
    link.setUnderline(true);
    m_labStep4[1] = addLabel(terms, QStringLiteral("Lab_Step4(1)"), 1005, 1980, 0, 0);
    m_labStep4[2] = addLabel(terms, QStringLiteral("Lab_Step4(2)"), 4875, 1995, 0, 0);
    const QString pages[] = {QStringLiteral("/legal.php"), QStringLiteral("/privacy.php")};
    for (size_t i = 1; i <= 2; ++i) {
        m_labStep4[i]->setDesignFont(link);
        m_labStep4[i]->setCursor(Qt::PointingHandCursor);
        const QString path = pages[i - 1];
        connect(m_labStep4[i], &WizardLabel::pressed, this, [this, path](Qt::MouseButton button) {
            if (button == Qt::LeftButton)
                OpenServicePage(path);
        });
    }
    backAndNext(3, QStringLiteral("cmd2_step4"), QStringLiteral("cmd_step4"));
    connect(m_next[3], &QPushButton::clicked, this, [this] {
        Objects(true);
        m_services.state.LastPage = 3;
        RefreshPic(1);
    });
    connect(m_back[3], &QPushButton::clicked, this, [this] {
        Objects(true);
        RefreshPic(0);
    });

    // Result page (4): hidden until an account has been created.
    QWidget* result = m_pages[4];
    m_labStep5[0] = new WizardLabel(result, WizardLabel::Sizing::ShrinkToFit);
    m_labStep5[0]->setObjectName(QStringLiteral("Lab_step5(0)"));
    m_labStep5[0]->setGeometry(PxRect(45, layout::HeadingTopTw, 6930, 420));
    m_labStep5[0]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_labStep5[0]->setTextColor(VbColor(ColorLabelBlue));
    QFont big = DesignFont(QStringLiteral("Arial"), 18, true);
    big.setItalic(true);
    m_labStep5[0]->setDesignFont(big);
    m_labStep5[1] = new WizardLabel(result, WizardLabel::Sizing::ShrinkToFit);
    m_labStep5[1]->setObjectName(QStringLiteral("Lab_step5(1)"));
    m_labStep5[1]->setGeometry(PxRect(150, 675, 6630, 960));
    m_labStep5[1]->setWordWrap(true);
    m_labStep5[1]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_labStep5[1]->setTextColor(VbColor(ColorLabelBlue));
    m_labStep5[1]->setDesignFont(DesignFont(QStringLiteral("Arial"), 9.75));
    m_labStep5[2] = addLabel(result, QStringLiteral("Lab_step5(2)"), 135, 1650, 0, 0);
    m_labStep5[3] = addLabel(result, QStringLiteral("Lab_step5(3)"), 135, 1965, 0, 0);
    for (size_t i : {size_t(2), size_t(3)})
        m_labStep5[i]->setDesignFont(DesignFont(QStringLiteral("Arial"), 9.75));
    for (WizardLabel* label : m_labStep5)
        label->hide();
    m_revealPass = new QToolButton(result);
    m_revealPass->setObjectName(QStringLiteral("cmd_showPass"));
    m_revealPass->setCheckable(true);
    m_revealPass->setAutoRaise(true);
    m_revealPass->setIcon(revealIcon());
    m_revealPass->setFocusPolicy(Qt::StrongFocus);
    m_revealPass->hide();
    connect(m_revealPass, &QToolButton::toggled, this, &Frm_wizard::updatePasswordLine);
    backAndNext(4, QStringLiteral("cmd2_step5"), QStringLiteral("cmd_step5"));
    connect(m_next[4], &QPushButton::clicked, this, [this] {
        Objects(true);
        m_services.state.LastPage = 4;
        RefreshPic(5);
    });
    connect(m_back[4], &QPushButton::clicked, this, [this] { RefreshPic(2); });

    // Tab order of pages 1 and 2: fields, then Back, then Next, so Enter in the last field lands on Back.
    for (int page : {1, 2}) {
        const QList<QWidget*> stops = tabStops(page);
        for (qsizetype i = 1; i < stops.size(); ++i)
            setTabOrder(stops[i - 1], stops[i]);
    }
    setTabOrder(m_back[3], m_next[3]);
    for (int page : {1, 2, 3, 4})
        m_tabControls.append(tabStops(page));
}

void Frm_wizard::onIdentityNext() {
    m_services.web.state().PollTicks = 0;
    m_labStep2err[1]->show();
    m_labStep2err[2]->show();
    for (size_t i : {size_t(1), size_t(2), size_t(5)})
        m_labStep2[i]->setTextColor(VbColor(ColorLabelBlue));
    m_labErr->setCaption(QString());

    if (m_userSpam->text().isEmpty()) {
        m_labStep2[1]->setTextColor(VbColor(ColorErrorRed));
        m_labErr->setCaption(msg(Msg::msgInvalidUser));
        return;
    }
    if (m_passSpam->text().isEmpty() || m_passSpamT->text().isEmpty() || m_passSpam->text() != m_passSpamT->text()) {
        m_labErr->setCaption(msg(Msg::msgPasswordError));
        m_labStep2[5]->setTextColor(VbColor(ColorErrorRed));
        return;
    }
    if (m_fullName->text().isEmpty()) {
        m_labStep2[2]->setTextColor(VbColor(ColorErrorRed));
        return;
    }
    const QString address = m_addresses.accountTest(m_userSpam->text());
    m_next[1]->setEnabled(false);
    m_back[1]->setEnabled(false);
    m_services.web.StartRequest(m_requests, RequestKind::AccountTest, address);
}

void Frm_wizard::onIdentityBack() {
    m_labStep2[1]->setTextColor(VbColor(ColorLabelBlue));
    m_labStep2[2]->setTextColor(VbColor(ColorLabelBlue));
    m_labErr->setCaption(QString());
    Objects(true);
    RefreshPic(3);
}

void Frm_wizard::onMailAccountNext() {
    m_services.web.state().PollTicks = 0;
    for (size_t i : {size_t(1), size_t(2), size_t(3), size_t(5)})
        m_labStep3[i]->setTextColor(VbColor(ColorLabelBlue));
    const std::pair<QLineEdit*, size_t> required[] = {
        {m_email, 1}, {m_pop3User, 2}, {m_pop3Pass, 3}, {m_pop3Server, 5}};
    for (const auto& [box, index] : required) {
        if (box->text().isEmpty()) {
            m_labStep3[index]->setTextColor(VbColor(ColorErrorRed));
            return;
        }
    }
    // What is sent is what the result page shows, even if the boxes change while the request is out.
    m_sent = AccountCreateFields{m_userSpam->text(), m_passSpam->text(), m_email->text(),
                                 m_pop3User->text(), m_pop3Pass->text(), m_pop3Server->text(),
                                 m_fullName->text(), m_phone->text(),    m_language};
    const QString address = m_addresses.accountCreate(m_sent);
    m_next[2]->setEnabled(false);
    m_back[2]->setEnabled(false);
    m_services.web.StartRequest(m_requests, RequestKind::AccountCreate, address);
}

void Frm_wizard::onMailAccountBack() {
    for (size_t i : {size_t(1), size_t(2), size_t(3), size_t(5)})
        m_labStep3[i]->setTextColor(VbColor(ColorLabelBlue));
    m_labErr->setCaption(QString());
    Objects(true);
    RefreshPic(1);
}

void Frm_wizard::showRequestError(const QString& text) {
    m_labErr->setCaption(text);
    m_labErr->show();
}

void Frm_wizard::hideRequestError() {
    m_labErr->hide();
}

void Frm_wizard::enableIdentityButtons() {
    m_next[1]->setEnabled(true);
    m_back[1]->setEnabled(true);
}

void Frm_wizard::accountTestSucceeded() {
    RefreshPic(2);
    m_services.state.LastPage = 1;
    Objects(true);
}

void Frm_wizard::enableMailAccountButtons() {
    m_next[2]->setEnabled(true);
    m_back[2]->setEnabled(true);
}

void Frm_wizard::accountCreated() {
    m_services.state.LastPage = 2;
    // The texts keep the language of this moment; a later language change leaves them alone.
    m_labStep5[0]->setCaption(m_sent.FullName);
    m_labStep5[1]->setCaption(msg(Msg::msgYourEmailAddressPrefix) + m_sent.Email + msg(Msg::msgIsNowProtected));
    m_labStep5[2]->setCaption(msg(Msg::msgYourServiceUsername) + m_sent.UserSPAM);
    m_passwordPrefix = msg(Msg::msgYourServicePassword);
    m_createdPassword = m_sent.PassSPAM;
    m_revealPass->setChecked(false);
    updatePasswordLine();
    for (WizardLabel* label : m_labStep5)
        label->show();
    m_revealPass->show();
    RefreshPic(4);
    Objects(true);
}

// The new password is masked, one "*" a character, until the user asks to see it.
void Frm_wizard::updatePasswordLine() {
    const QString shown = m_revealPass->isChecked() ? m_createdPassword : QString(m_createdPassword.size(), u'*');
    m_labStep5[3]->setCaption(m_passwordPrefix + shown);
    const QRect line = m_labStep5[3]->geometry();
    m_revealPass->setGeometry(line.right() + 6, line.center().y() - 10, 22, 20);
}

void Frm_wizard::requestTimedOut(const QString& noInternetText) {
    m_labStep8->setCaption(noInternetText);
    m_labStep8->show();
    Objects(true);
    m_services.state.LastPage = 1;
    RefreshPic(7);
    enableMailAccountButtons();
    enableIdentityButtons();
}

} // namespace postern
