#include "wizard/frm_wizard.h"

#include "notify/access.h"
#include "notify/effects.h"
#include "notify/look.h"
#include "platform/language_setting.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "web/downloads.h"
#include "web/web_requests.h"
#include "wizard/wizard_layout.h"
#include "wizard/wizard_pages.h"
#include "wizard/wizard_widgets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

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

QFont windowFont() {
    return DesignFont(QStringLiteral("MS Sans Serif"), 8.25);
}

} // namespace

Frm_wizard::Frm_wizard(const WizardServices& services, const LanguageSetting& language, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_services(services), m_addresses(services.settings, services.clock), m_language(language),
      m_controls(this, windowFont()) {
    setObjectName(QStringLiteral("Frm_wizard"));
    m_requests.setObjectName(QStringLiteral("requestControls"));
    m_requests.Timer1.setObjectName(QStringLiteral("Timer1"));
    m_timerBanner.setObjectName(QStringLiteral("TimerBanner"));
    m_timerCircles.setObjectName(QStringLiteral("Timer_circles"));

    buildPages(buildFrame());
    connectQuestionPage();
    connectAccountPages();
    connectSetupPages();
    // The header lies over the pages' top edge and the banner over their bottom edge.
    m_header->raise();
    m_banner->raise();

    // Load steps.
    ScatterCircles(m_banner, layout::BannerWidthTw, layout::BannerHeightTw, m_services.random);
    setWindowTitle(msg(Msg::msgWizardTitle));
    // A version check that is out keeps its state; it ends by itself and the wizard's requests wait for it.
    if (!m_services.web.RequestOut())
        m_services.web.state().reset();
    placeWindow();
    m_labPic->setCaption(msg(Msg::msgFaqHelp));
    m_labOpc->setCaption(msg(Msg::msgOptions));
    for (WizardPageBase* page : m_pages)
        PaintProgramGradient(page->widget());
    for (WizardLabel* take : m_labTake)
        take->setCaption(msg(Msg::msgTakeControl));
    m_header->show();
    RefreshPic(WizardPage::AccountQuestion);
    Objects(true);
    update();

    m_services.web.setWizardView(this);
    connect(&m_requests.Timer1, &PollTimer::timeout, this,
            [this] { m_services.web.PollRequest(m_requests, Caller::Wizard, currentLanguage()); });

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
    // As in the options window: the banner's circles rest once the wizard has been left alone for a while.
    RunWhileSeen(this, &m_timerCircles, 20000);

    connect(&m_language, &LanguageSetting::changed, this, [this] { RefreshLenguaje(AllPages); });
}

Frm_wizard::~Frm_wizard() {
    if (!m_closed) {
        m_services.web.CancelRequest(m_requests);
        m_services.web.setWizardView(nullptr);
    }
}

std::array<QWidget*, WizardPageCount> Frm_wizard::buildFrame() {
    setFixedSize(Px(layout::ClientWidthTw), Px(layout::ClientHeightTw));
    setFont(windowFont());

    std::array<QWidget*, WizardPageCount> pages{};
    for (WizardPage id : WizardPages) {
        auto* page = new QWidget(this);
        page->setObjectName(QStringLiteral("Pic_step(%1)").arg(pageIndex(id)));
        page->setGeometry(PxRect(layout::PageLeftTw, layout::PageTopTw, layout::PageWidthTw, layout::PageHeightTw));
        page->setFocusPolicy(Qt::NoFocus);
        page->hide();
        pages[pageIndex(id)] = page;
    }

    m_header = new HeaderStrip(this);
    m_header->setObjectName(QStringLiteral("Pic"));
    m_header->setGeometry(PxRect(0, 0, 7260, 930));
    m_header->hide();

    m_labPic = m_controls.label(m_header, QStringLiteral("Lab_Pic"), 105, 75, 0, 0);
    QFont link = DesignFont(QStringLiteral("Arial"), 8.25, true);
    link.setUnderline(true);
    m_labPic->setDesignFont(link);
    m_labPic->setCursor(Qt::PointingHandCursor);
    MarkAsLink(m_labPic);
    connect(m_labPic, &WizardLabel::pressed, this, [this](Qt::MouseButton button) {
        if (button == Qt::LeftButton)
            OpenServicePage(QStringLiteral("/faq.php"));
    });

    QFont options = DesignFont(QStringLiteral("Arial"), 8.25);
    options.setUnderline(true);
    m_labOpc = m_controls.fittedLabel(m_header, QStringLiteral("Lab_OPC"), 5220, 660, 1125, 210,
                                      Qt::AlignRight | Qt::AlignVCenter, options);
    m_labOpc->setCursor(Qt::PointingHandCursor);
    MarkAsLink(m_labOpc);
    connect(m_labOpc, &WizardLabel::clicked, this, &Frm_wizard::optionsRequested);

    // Error texts run to three lines in some languages: the label reaches to the Options link and shrinks its
    // font rather than cut them.
    const QFont error = DesignFont(QStringLiteral("Arial"), 8.25);
    m_labErr = m_controls.fittedLabel(m_header, QStringLiteral("Lab_Err"), 75, 495, 5100, 375,
                                      Qt::AlignLeft | Qt::AlignVCenter, error, true);
    m_labErr->setTextColor(VbColor(ColorErrorText));

    auto* logo = new QLabel(m_header);
    logo->setObjectName(QStringLiteral("Image1"));
    logo->setGeometry(PxRect(6345, -15, 525, 930));
    logo->setPixmap(Picture(QStringLiteral("logo-narrow.png")));
    logo->setScaledContents(true);
    HideFromAssistiveTech(logo);

    auto* banner = new QLabel(this);
    banner->setObjectName(QStringLiteral("Picture1"));
    banner->setGeometry(PxRect(0, layout::BannerTopTw, layout::BannerWidthTw, layout::BannerHeightTw));
    banner->setPixmap(Picture(QStringLiteral("banner.png")));
    m_banner = banner;
    // Black under white, one pixel apart: a shadowed slogan.
    const QFont slogan = DesignFont(QStringLiteral("MS Sans Serif"), 9.75, true);
    m_labTake[0] = m_controls.label(banner, QStringLiteral("Lab_take(0)"), 2670, 780, 4275, 300);
    m_labTake[1] = m_controls.label(banner, QStringLiteral("Lab_take(1)"), 2655, 780, 4275, 300);
    for (size_t i = 0; i < 2; ++i) {
        m_labTake[i]->setDesignFont(slogan);
        m_labTake[i]->setTextColor(i == 0 ? QColor(0, 0, 0) : QColor(255, 255, 255));
    }
    // The shadow says the slogan a second time.
    HideFromAssistiveTech(m_labTake[0]);
    CreateFirstCircle(banner, QColor(255, 255, 255));
    return pages;
}

void Frm_wizard::buildPages(const std::array<QWidget*, WizardPageCount>& widgets) {
    const auto widget = [&widgets](WizardPage id) { return widgets[pageIndex(id)]; };
    m_question = std::make_unique<AccountQuestionPage>(widget(WizardPage::AccountQuestion), m_controls);
    m_identity = std::make_unique<IdentityPage>(widget(WizardPage::Identity), m_controls);
    m_mailAccount = std::make_unique<MailAccountPage>(widget(WizardPage::MailAccount), m_controls);
    m_terms = std::make_unique<TermsPage>(widget(WizardPage::Terms), m_controls);
    m_result = std::make_unique<ResultPage>(widget(WizardPage::Result), m_controls);
    m_setupQuestion = std::make_unique<SetupQuestionPage>(widget(WizardPage::SetupQuestion), m_controls);
    m_mailProgram = std::make_unique<MailProgramPage>(widget(WizardPage::MailProgram), m_controls);
    // The user most likely sets up the mail program this machine has.
    if (m_services.installedMailProgram)
        m_mailProgram->preselect(m_services.installedMailProgram());
    m_final = std::make_unique<FinalPage>(widget(WizardPage::Final), m_controls);
    for (WizardPageBase* page : std::initializer_list<WizardPageBase*>{
             m_question.get(), m_identity.get(), m_mailAccount.get(), m_terms.get(), m_result.get(),
             m_setupQuestion.get(), m_mailProgram.get(), m_final.get()})
        m_pages[pageIndex(page->id())] = page;
}

void Frm_wizard::connectQuestionPage() {
    connect(m_question->next(), &QPushButton::clicked, this, &Frm_wizard::onQuestionNext);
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
        focusPage(); // the page's control, not the header's links, has the focus at first
    }
}

QString Frm_wizard::currentLanguage() const {
    return m_language.code();
}

void Frm_wizard::RefreshPic(WizardPage page) {
    for (WizardPageBase* p : m_pages)
        p->widget()->hide();
    pageOf(page).widget()->show();
    m_current = page;
    Tabs(page);
    RefreshLenguaje(page);
    focusPage();
}

void Frm_wizard::focusPage() {
    QWidget* shown = pageOf(m_current).widget();
    // Focus follows the page, so the keyboard never stays on a control that is no longer shown.
    // It goes to the option already chosen, else the first box to fill in, else Next (Enter goes on from there).
    QWidget* focus = QApplication::focusWidget();
    if (focus && shown->isAncestorOf(focus))
        return;
    QWidget* first = nullptr;
    QWidget* box = nullptr;
    for (QWidget* w : shown->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(shown) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        if (auto* option = qobject_cast<QRadioButton*>(w); option && option->isChecked()) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
        if (!box && qobject_cast<QLineEdit*>(w))
            box = w;
        if (!first)
            first = w;
    }
    QPushButton* next = pageOf(m_current).next();
    if (!box && next && next->isVisibleTo(shown) && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus))
        box = next;
    if (QWidget* chosen = box ? box : first)
        chosen->setFocus(Qt::OtherFocusReason);
}

void Frm_wizard::Tabs(WizardPage page) {
    const QList<QWidget*> stops = pageOf(page).tabStops();
    // The setup pages keep the tab stops of the design.
    if (stops.isEmpty())
        return;
    for (const WizardPageBase* p : m_pages) {
        for (QWidget* w : p->tabControls())
            w->setFocusPolicy(Qt::NoFocus);
    }
    for (QWidget* w : stops)
        w->setFocusPolicy(Qt::StrongFocus);
}

void Frm_wizard::Objects(bool show) {
    for (QWidget* w : {static_cast<QWidget*>(m_question->labels[0]), static_cast<QWidget*>(m_question->labels[1]),
                       static_cast<QWidget*>(m_question->next()), static_cast<QWidget*>(m_identity->next()),
                       static_cast<QWidget*>(m_question->options[0]), static_cast<QWidget*>(m_question->options[1])})
        w->setVisible(show);
}

void Frm_wizard::RefreshLenguaje(std::optional<WizardPage> step) {
    m_labPic->setCaption(msg(Msg::msgFaqHelp));
    m_labOpc->setCaption(msg(Msg::msgOptions));
    for (WizardLabel* take : m_labTake)
        take->setCaption(msg(Msg::msgTakeControl));
    if (step == AllPages)
        m_services.web.InterpretReply(currentLanguage());
    for (WizardPageBase* p : m_pages) {
        if (step == AllPages || step == p->id())
            p->applyTexts(currentLanguage());
    }
}

void Frm_wizard::OpenServicePage(const QString& path) {
    m_services.browser.open(m_addresses.servicePage(currentLanguage(), path));
}

void Frm_wizard::onQuestionNext() {
    WizardState& state = m_services.state;
    state.LastPage = WizardPage::AccountQuestion;
    state.SetupBackPage = WizardPage::AccountQuestion;
    if (m_question->options[0]->isChecked()) {
        RefreshPic(WizardPage::SetupQuestion);
        Objects(true);
    } else if (m_question->options[1]->isChecked()) {
        if (m_services.online.isOnline()) {
            RefreshPic(WizardPage::Terms);
        } else {
            m_final->showText(msg(Msg::msgNoInternet));
            RefreshPic(WizardPage::Final);
        }
        Objects(true);
    }
}

bool Frm_wizard::eventFilter(QObject* watched, QEvent* event) {
    // Enter in a text box moves on to the next box; in a page's last box it moves on to Next (never to Back).
    if (event->type() == QEvent::KeyPress && qobject_cast<QLineEdit*>(watched)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const QList<QWidget*> stops = pageOf(m_current).tabStops();
            const qsizetype at = stops.indexOf(static_cast<QWidget*>(watched));
            QPushButton* next = pageOf(m_current).next();
            if (at >= 0 && at + 1 < stops.size() && qobject_cast<QLineEdit*>(stops[at + 1]))
                stops[at + 1]->setFocus(Qt::TabFocusReason);
            else if (next && next->isEnabled())
                next->setFocus(Qt::TabFocusReason);
            else
                focusNextChild();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Frm_wizard::keyPressEvent(QKeyEvent* event) {
    // Keys no control took: Enter is the page's Next (its default button), Escape offers to leave the wizard.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QPushButton* next = pageOf(m_current).next();
        if (next && next->isVisible() && next->isEnabled())
            next->click();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        askToLeave();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Frm_wizard::askToLeave() {
    if (m_leaveQuestion)
        return;
    // Not modal to the program: the wizard's requests and timers go on while the user answers.
    auto* box =
        new QMessageBox(QMessageBox::Question, windowTitle(), msg(Msg::msgLeaveWizard), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("leaveQuestion"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The answers' texts end with a full stop, which a button does without.
    const auto answer = [this](Msg key) {
        QString text = msg(key);
        return text.endsWith(u'.') ? text.chopped(1) : text;
    };
    Mnemonics mnemonics;
    QPushButton* yes = box->addButton(mnemonics.add(answer(Msg::msgYes)), QMessageBox::YesRole);
    QPushButton* no = box->addButton(mnemonics.add(answer(Msg::msgNo)), QMessageBox::NoRole);
    box->setDefaultButton(no);
    box->setEscapeButton(no);
    connect(box, &QMessageBox::finished, this, [this, box, yes] {
        if (box->clickedButton() == yes)
            close();
    });
    m_leaveQuestion = box;
    box->open();
}

void Frm_wizard::closeEvent(QCloseEvent* event) {
    event->accept();
    if (m_closed)
        return;
    m_closed = true;
    m_timerBanner.stop();
    m_timerCircles.stop();
    // A request of this window that is out or waiting ends with the window: no worker writes a reply after the
    // close, and no outcome reaches a closed wizard. Another window's request that is out keeps its reply file.
    m_services.web.CancelRequest(m_requests);
    m_services.web.setWizardView(nullptr);
    if (!m_services.web.RequestOut())
        DeleteFileQuietly(m_services.web.state().ReplyFile);
    const bool completed = m_services.state.LastPage == WizardPage::MailProgram || m_finished;
    if (m_services.state.LastPage == WizardPage::MailProgram)
        m_services.settings.setFlag(Setting::WizardDone, true);
    // The passwords typed here never outlive the window's use.
    m_createdPassword.clear();
    m_sent = {};
    emit wizardClosed(completed);
}

} // namespace postern
