#include "wizard/frm_wizard.h"

#include "notify/effects.h"
#include "notify/look.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "web/downloads.h"
#include "web/web_requests.h"
#include "wizard/wizard_layout.h"
#include "wizard/wizard_widgets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>

namespace postern {

namespace {

// The header strip "Pic": white, with a rule under the links and the error label.
class HeaderStrip final : public QWidget {
public:
    explicit HeaderStrip(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), VbColor(ColorWhite));
        painter.setPen(QPen(QColor(0, 0, 0), 1));
        painter.drawLine(Px(45), Px(885), Px(7095), Px(885));
    }
};

} // namespace

Frm_wizard::Frm_wizard(const WizardServices& services, const QString& language, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_services(services), m_addresses(services.settings, services.clock), m_language(language) {
    setObjectName(QStringLiteral("Frm_wizard"));
    m_requests.setObjectName(QStringLiteral("requestControls"));
    m_requests.Timer1.setObjectName(QStringLiteral("Timer1"));
    m_timerBanner.setObjectName(QStringLiteral("TimerBanner"));
    m_timerCircles.setObjectName(QStringLiteral("Timer_circles"));

    buildFrame();
    buildQuestionPage();
    buildAccountPages();
    buildSetupPages();
    // The header lies over the pages' top edge and the banner over their bottom edge.
    m_header->raise();
    m_banner->raise();

    // Load steps.
    ScatterCircles(m_banner, layout::BannerWidthTw, layout::BannerHeightTw, m_services.random);
    setWindowTitle(msg(Msg::msgWizardTitle));
    m_services.web.state().reset();
    placeWindow();
    m_labPic->setCaption(msg(Msg::msgFaqHelp));
    m_labOpc->setCaption(msg(Msg::msgOptions));
    for (QWidget* page : m_pages)
        PaintProgramGradient(page);
    for (WizardLabel* take : m_labTake)
        take->setCaption(msg(Msg::msgTakeControl));
    m_header->show();
    RefreshPic(0);
    Objects(true);
    update();

    m_services.web.setWizardView(this);
    connect(&m_requests.Timer1, &PollTimer::timeout, this,
            [this] { m_services.web.PollRequest(m_requests, Caller::Wizard, m_language); });

    m_timerBanner.setSingleShot(true);
    m_timerBanner.setInterval(3000);
    connect(&m_timerBanner, &QTimer::timeout, this, [this] {
        Objects(true);
        update();
    });
    m_timerBanner.start();

    m_timerCircles.setInterval(50);
    connect(&m_timerCircles, &QTimer::timeout, this,
            [this] { MoveCircles(m_banner, layout::BannerWidthTw, layout::BannerHeightTw, m_services.random); });
    m_timerCircles.start();
}

Frm_wizard::~Frm_wizard() {
    if (!m_closed)
        m_services.web.setWizardView(nullptr);
}

void Frm_wizard::buildFrame() {
    setFixedSize(Px(layout::ClientWidthTw), Px(layout::ClientHeightTw));
    setFont(DesignFont(QStringLiteral("MS Sans Serif"), 8.25));

    for (int i = 0; i < PageCount; ++i) {
        auto* page = new QWidget(this);
        page->setObjectName(QStringLiteral("Pic_step(%1)").arg(i));
        page->setGeometry(PxRect(layout::PageLeftTw, layout::PageTopTw, layout::PageWidthTw, layout::PageHeightTw));
        page->setFocusPolicy(Qt::NoFocus);
        page->hide();
        m_pages[static_cast<size_t>(i)] = page;
    }
    for (int i = 0; i <= 4; ++i)
        m_tabControls.append(m_pages[static_cast<size_t>(i)]);

    m_header = new HeaderStrip(this);
    m_header->setObjectName(QStringLiteral("Pic"));
    m_header->setGeometry(PxRect(0, 0, 7260, 930));
    m_header->hide();

    m_labPic = addLabel(m_header, QStringLiteral("Lab_Pic"), 105, 75, 0, 0);
    QFont link = DesignFont(QStringLiteral("Arial"), 8.25, true);
    link.setUnderline(true);
    m_labPic->setDesignFont(link);
    m_labPic->setCursor(Qt::PointingHandCursor);
    connect(m_labPic, &WizardLabel::pressed, this, [this](Qt::MouseButton button) {
        if (button == Qt::LeftButton)
            OpenServicePage(QStringLiteral("/faq.php"));
    });

    m_labOpc = new WizardLabel(m_header, WizardLabel::Sizing::ShrinkToFit);
    m_labOpc->setObjectName(QStringLiteral("Lab_OPC"));
    m_labOpc->setGeometry(PxRect(5220, 660, 1125, 210));
    m_labOpc->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont options = DesignFont(QStringLiteral("Arial"), 8.25);
    options.setUnderline(true);
    m_labOpc->setDesignFont(options);
    m_labOpc->setTextColor(VbColor(ColorLabelBlue));
    m_labOpc->setCursor(Qt::PointingHandCursor);
    connect(m_labOpc, &WizardLabel::clicked, this, &Frm_wizard::optionsRequested);

    // Error texts run to three lines in some languages: the label reaches to the Options link and shrinks its
    // font rather than cut them.
    m_labErr = new WizardLabel(m_header, WizardLabel::Sizing::ShrinkToFit);
    m_labErr->setObjectName(QStringLiteral("Lab_Err"));
    m_labErr->setGeometry(PxRect(75, 495, 5100, 375));
    m_labErr->setWordWrap(true);
    m_labErr->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_labErr->setDesignFont(DesignFont(QStringLiteral("Arial"), 8.25));
    m_labErr->setTextColor(VbColor(ColorErrorRed));

    auto* logo = new QLabel(m_header);
    logo->setObjectName(QStringLiteral("Image1"));
    logo->setGeometry(PxRect(6345, -15, 525, 930));
    logo->setPixmap(Picture(QStringLiteral("logo-narrow.png")));
    logo->setScaledContents(true);

    auto* banner = new QLabel(this);
    banner->setObjectName(QStringLiteral("Picture1"));
    banner->setGeometry(PxRect(0, layout::BannerTopTw, layout::BannerWidthTw, layout::BannerHeightTw));
    banner->setPixmap(Picture(QStringLiteral("banner.png")));
    m_banner = banner;
    // Black under white, one pixel apart: a shadowed slogan.
    const QFont slogan = DesignFont(QStringLiteral("MS Sans Serif"), 9.75, true);
    m_labTake[0] = addLabel(banner, QStringLiteral("Lab_take(0)"), 2670, 780, 4275, 300);
    m_labTake[1] = addLabel(banner, QStringLiteral("Lab_take(1)"), 2655, 780, 4275, 300);
    for (size_t i = 0; i < 2; ++i) {
        m_labTake[i]->setDesignFont(slogan);
        m_labTake[i]->setTextColor(i == 0 ? QColor(0, 0, 0) : QColor(255, 255, 255));
    }
    CreateFirstCircle(banner, QColor(255, 255, 255));
}

void Frm_wizard::buildQuestionPage() {
    QWidget* page = m_pages[0];
    const QFont heading = DesignFont(QStringLiteral("Arial"), 9, true);
    const QFont choice = DesignFont(QStringLiteral("Arial"), 9);

    m_labStep1[0] = addLabel(page, QStringLiteral("Lab_Step1(0)"), 75, layout::HeadingTopTw, 6960, 285);
    m_labStep1[0]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_labStep1[0]->setDesignFont(heading);

    m_opcStep1[0] = addOption(page, QStringLiteral("Opc_Step1(0)"), 765, 1170);
    m_opcStep1[1] = addOption(page, QStringLiteral("Opc_Step1(1)"), 765, 1545);
    m_opcStep1[1]->setChecked(true);
    m_labStep1[1] = addLabel(page, QStringLiteral("Lab_Step1(1)"), 1050, 1155, 5700, 285);
    m_labStep1[2] = addLabel(page, QStringLiteral("Lab_Step1(2)"), 1050, 1530, 5700, 285);
    for (size_t i = 1; i <= 2; ++i) {
        m_labStep1[i]->setDesignFont(choice);
        m_labStep1[i]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        QRadioButton* option = m_opcStep1[i - 1];
        connect(m_labStep1[i], &WizardLabel::clicked, option, [option] { option->setChecked(true); });
    }

    m_next[0] = addButton(page, QStringLiteral("cmd_Step1"));
    connect(m_next[0], &QPushButton::clicked, this, &Frm_wizard::onQuestionNext);

    // Hidden in the design; Objects(true) shows them.
    for (QWidget* w :
         {static_cast<QWidget*>(m_labStep1[0]), static_cast<QWidget*>(m_labStep1[1]),
          static_cast<QWidget*>(m_opcStep1[0]), static_cast<QWidget*>(m_opcStep1[1]), static_cast<QWidget*>(m_next[0])})
        w->hide();
    m_tabControls.append(m_opcStep1[0]);
    m_tabControls.append(m_next[0]);
}

void Frm_wizard::placeWindow() {
    QScreen* s = screen();
    if (!s)
        s = QApplication::primaryScreen();
    if (!s)
        return;
    const QRect screenRect = s->geometry();
    const QRect frame = frameGeometry();
    move(screenRect.x() + screenRect.width() - frame.width(),
         screenRect.y() + screenRect.height() - frame.height() - Px(400));
}

void Frm_wizard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window manager's frame is known only now; keep the frame's corner where the design puts it.
    if (!m_placed) {
        m_placed = true;
        placeWindow();
    }
}

WizardLabel* Frm_wizard::addLabel(QWidget* parent, const QString& name, int leftTw, int topTw, int widthTw,
                                  int heightTw) {
    const bool autoSize = widthTw == 0 && heightTw == 0;
    auto* label = new WizardLabel(parent, autoSize ? WizardLabel::Sizing::AutoSize : WizardLabel::Sizing::Fixed);
    label->setObjectName(name);
    label->setTextColor(VbColor(ColorLabelBlue));
    label->setDesignFont(DesignFont(QStringLiteral("Arial"), 8.25));
    if (autoSize)
        label->move(Px(leftTw), Px(topTw));
    else
        label->setGeometry(PxRect(leftTw, topTw, widthTw, heightTw));
    return label;
}

QLineEdit* Frm_wizard::addTextBox(QWidget* parent, const QString& name, int leftTw, int topTw, int widthTw,
                                  bool password) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setGeometry(PxRect(leftTw, topTw, widthTw, layout::TextBoxHeightTw));
    box->setFont(DesignFont(QStringLiteral("MS Sans Serif"), 8.25));
    box->setTextMargins(1, 0, 1, 0);
    if (password) {
        box->setEchoMode(QLineEdit::Password);
        // One "*" for each character, whatever the style's own mask character is.
        box->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    }
    box->installEventFilter(this);
    m_textBoxes.append(box);
    return box;
}

QPushButton* Frm_wizard::addButton(QWidget* parent, const QString& name) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    button->setFont(font());
    const bool isBack = name.startsWith(u"cmd2_", Qt::CaseInsensitive);
    // Every Next at the place of cmd_Step1, every Back directly left of its Next.
    const int left = isBack ? layout::NextLeftTw - layout::NextWidthTw : layout::NextLeftTw;
    button->setGeometry(PxRect(left, layout::NextTopTw, layout::NextWidthTw, layout::NextHeightTw));
    return button;
}

QRadioButton* Frm_wizard::addOption(QWidget* parent, const QString& name, int leftTw, int topTw) {
    auto* option = new QRadioButton(parent);
    option->setObjectName(name);
    option->setGeometry(PxRect(leftTw, topTw, layout::OptionSizeTw, layout::OptionSizeTw));
    return option;
}

WizardLabel* Frm_wizard::addAsterisk(QWidget* parent, const QString& name, int leftTw, int topTw) {
    WizardLabel* star = addLabel(parent, name, leftTw, topTw, 0, 0);
    star->setDesignFont(DesignFont(QStringLiteral("MS Sans Serif"), 9.75));
    star->setTextColor(VbColor(ColorErrorRed));
    star->setCaption(QStringLiteral("*"));
    return star;
}

void Frm_wizard::setCaption(QPushButton* button, const QString& text) {
    button->setText(text);
    FitButtonCaption(button, font());
}

void Frm_wizard::setCurrentLanguage(const QString& code) {
    m_language = code;
}

int Frm_wizard::currentPage() const {
    for (int i = 0; i < PageCount; ++i) {
        if (!m_pages[static_cast<size_t>(i)]->isHidden())
            return i;
    }
    return -1;
}

void Frm_wizard::RefreshPic(int page) {
    if (page < 0 || page >= PageCount)
        return;
    for (QWidget* p : m_pages)
        p->hide();
    QWidget* shown = m_pages[static_cast<size_t>(page)];
    shown->show();
    Tabs(page);
    RefreshLenguaje(page);
    // Focus follows the page, so the keyboard never stays on a control that is no longer shown.
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !shown->isAncestorOf(focus)) {
        QWidget* first = nullptr;
        for (QWidget* w : shown->findChildren<QWidget*>()) {
            if (w->isVisibleTo(shown) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                first = w;
                break;
            }
        }
        if (first)
            first->setFocus(Qt::OtherFocusReason);
    }
}

QList<QWidget*> Frm_wizard::tabStops(int page) const {
    switch (page) {
    case 0:
        return {m_next[0]};
    case 1:
        return {m_userSpam, m_fullName, m_phone, m_passSpam, m_passSpamT, m_back[1], m_next[1]};
    case 2:
        return {m_email, m_pop3User, m_pop3Pass, m_pop3Server, m_back[2], m_next[2]};
    case 3:
        return {m_back[3], m_next[3]};
    case 4:
        return {m_next[4]};
    default:
        return {};
    }
}

void Frm_wizard::Tabs(int page) {
    // Pages 5 to 7 keep the tab stops of the design.
    if (page < 0 || page > 4)
        return;
    for (QWidget* w : std::as_const(m_tabControls))
        w->setFocusPolicy(Qt::NoFocus);
    for (QWidget* w : tabStops(page))
        w->setFocusPolicy(Qt::StrongFocus);
}

void Frm_wizard::Objects(bool show) {
    for (QWidget* w :
         {static_cast<QWidget*>(m_labStep1[0]), static_cast<QWidget*>(m_labStep1[1]), static_cast<QWidget*>(m_next[0]),
          static_cast<QWidget*>(m_next[1]), static_cast<QWidget*>(m_opcStep1[0]), static_cast<QWidget*>(m_opcStep1[1])})
        w->setVisible(show);
}

void Frm_wizard::RefreshLenguaje(int step) {
    m_labPic->setCaption(msg(Msg::msgFaqHelp));
    m_labOpc->setCaption(msg(Msg::msgOptions));
    for (WizardLabel* take : m_labTake)
        take->setCaption(msg(Msg::msgTakeControl));
    if (step == AllPages)
        m_services.web.InterpretReply(m_language);
    for (int page = 0; page < PageCount; ++page) {
        if (step == AllPages || step == page)
            applyPageTexts(page);
    }
}

void Frm_wizard::applyPageTexts(int page) {
    const auto set = [](WizardLabel* label, const QString& text) { label->setCaption(text); };
    switch (page) {
    case 0:
        set(m_labStep1[0], msg(Msg::msgHaveAccountQuestion));
        set(m_labStep1[1], msg(Msg::msgYes));
        set(m_labStep1[2], msg(Msg::msgNoCreateAccountNow));
        setCaption(m_next[0], msg(Msg::msgNext));
        break;
    case 1:
        set(m_labStep2[0], msg(Msg::msgIdentifyYou));
        set(m_labStep2[1], msg(Msg::msgDesiredUsername));
        set(m_labStep2[2], msg(Msg::msgFullName));
        set(m_labStep2[3], msg(Msg::msgPhoneNumber));
        set(m_labStep2[4], msg(Msg::msgChoosePasswordQuestion));
        set(m_labStep2[5], msg(Msg::msgAccountPassword));
        set(m_labStep2[6], msg(Msg::msgAccountPasswordVerify));
        setCaption(m_next[1], msg(Msg::msgNext));
        setCaption(m_back[1], msg(Msg::msgBack));
        break;
    case 2:
        set(m_labStep3[0], msg(Msg::msgCurrentPop3AccountData));
        set(m_labStep3[1], msg(Msg::msgYourEmailAddress));
        set(m_labStep3[2], msg(Msg::msgPop3Username));
        set(m_labStep3[3], msg(Msg::msgPop3Password));
        set(m_labStep3[5], msg(Msg::msgPop3IncomingServer));
        setCaption(m_next[2], msg(Msg::msgNext));
        setCaption(m_back[2], msg(Msg::msgBack));
        break;
    case 3:
        set(m_labStep4[0], msg(Msg::msgRegistrationConsent));
        set(m_labStep4[1], msg(Msg::msgTermsOfService));
        set(m_labStep4[2], msg(Msg::msgPrivacyPolicy));
        setCaption(m_next[3], msg(Msg::msgNext));
        setCaption(m_back[3], msg(Msg::msgBack));
        break;
    case 4:
        setCaption(m_next[4], msg(Msg::msgNext));
        setCaption(m_back[4], msg(Msg::msgBack));
        break;
    case 5:
        setCaption(m_next[5], msg(Msg::msgNext));
        setCaption(m_back[5], msg(Msg::msgBack));
        set(m_labStep6[0], msg(Msg::msgClientConfiguredQuestion));
        set(m_labStep6[1], msg(Msg::msgYes));
        set(m_labStep6[2], msg(Msg::msgNo));
        break;
    case 6:
        setCaption(m_next[6], msg(Msg::msgNext));
        setCaption(m_back[6], msg(Msg::msgBack));
        set(m_labStep7I, msg(Msg::msgYourClientIs));
        set(m_labStp7[10], msg(Msg::msgOtherNotListed));
        break;
    case 7:
        setCaption(m_back[7], msg(Msg::msgBack));
        setCaption(m_next[7], msg(Msg::msgFinished));
        break;
    default:
        break;
    }
}

void Frm_wizard::OpenServicePage(const QString& path) {
    m_services.browser.open(m_addresses.servicePage(m_language, path));
}

void Frm_wizard::onQuestionNext() {
    WizardState& state = m_services.state;
    state.LastPage = 0;
    state.SetupBackPage = 0;
    if (m_opcStep1[0]->isChecked()) {
        RefreshPic(5);
        Objects(true);
    } else if (m_opcStep1[1]->isChecked()) {
        if (m_services.online.isOnline()) {
            RefreshPic(3);
        } else {
            m_labStep8->setCaption(msg(Msg::msgNoInternet));
            m_labStep8->show();
            RefreshPic(7);
        }
        Objects(true);
    }
}

bool Frm_wizard::eventFilter(QObject* watched, QEvent* event) {
    // Enter in a text box moves on to the next tab stop instead of pressing a button.
    if (event->type() == QEvent::KeyPress && m_textBoxes.contains(watched)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Frm_wizard::closeEvent(QCloseEvent* event) {
    event->accept();
    if (m_closed)
        return;
    m_closed = true;
    m_timerBanner.stop();
    m_timerCircles.stop();
    // A request of this window that is still out ends with the window: no worker writes a reply after the close,
    // and no outcome reaches a closed wizard.
    if (m_requests.Timer1.isEnabled()) {
        m_requests.Timer1.setEnabled(false);
        m_services.web.discardWorkers();
    }
    m_services.web.setWizardView(nullptr);
    DeleteFileQuietly(m_services.web.state().ReplyFile);
    const bool completed = m_services.state.LastPage == 6 || m_finished;
    if (m_services.state.LastPage == 6)
        m_services.settings.setFlag(Setting::WizardDone, true);
    // The passwords typed here never outlive the window's use.
    m_createdPassword.clear();
    m_sent = {};
    emit wizardClosed(completed);
}

} // namespace postern
