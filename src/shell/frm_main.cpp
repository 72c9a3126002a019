#include "shell/frm_main.h"

#include "notify/effects.h"
#include "notify/frm_progress.h"
#include "notify/look.h"
#include "notify/popup_manager.h"
#include "platform/hostport.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "pop3_local/pop3_service.h"
#include "shell/frm_port.h"
#include "shell/frm_update.h"
#include "shell/link_label.h"
#include "shell/shell_logging.h"
#include "wizard/frm_wizard.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>

namespace postern {

namespace {

constexpr int WidthTw = 5085;
constexpr int ShownHeightTw = 2010;
constexpr int BottomGapTw = 400; // the window stands this far above the bottom of the screen

const QString Caption = QStringLiteral("KorvaMAIL POP3Retriever ");
const QString ProgramName = QStringLiteral("KorvaMAIL");

// Positions of the language list stand for these codes, whatever language the entries are shown in.
const QString CodeAt[] = {QStringLiteral("en"), QStringLiteral("es"), QStringLiteral("de")};

int positionOf(const QString& code) {
    for (int i = 0; i < 3; ++i) {
        if (CodeAt[i] == code)
            return i;
    }
    return -1;
}

QIcon programIcon() {
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(Picture(QStringLiteral("icon-%1.png").arg(size)));
    return icon;
}

} // namespace

bool TrayIcon::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip)
        emit pointerRests();
    return QSystemTrayIcon::event(event);
}

Frm_main::Frm_main(const ShellServices& services, const ShellTimings& timings, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_services(services), m_timings(timings), m_web(services.saveFolder),
      m_addresses(services.settings, services.clock) {
    // The program lives in the tray: closing its last window must not end it; only close and Exit do.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    setObjectName(QStringLiteral("Frm_main"));
    setWindowTitle(Caption);
    setWindowIcon(programIcon());
    setFixedSize(Px(WidthTw), Px(ShownHeightTw));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, VbColor(ColorSkyBlue));
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(DesignFont(QStringLiteral("MS Sans Serif"), 8.25));

    m_web.setPollInterval(m_timings.pollIntervalMs);
    m_web.setCaFileSource([this] { return m_services.settings.caFile(); });
    m_web.setUpdateView(this);
    connect(&m_requests.Timer1, &PollTimer::timeout, this,
            [this] { m_web.PollRequest(m_requests, Caller::Main, m_currentLanguage); });

    buildControls();
    buildTray();

    const auto timer = [this](QTimer& t, const char* name, int interval) {
        t.setObjectName(QLatin1StringView(name));
        t.setInterval(interval);
        t.setParent(this); // so that they can be found by name; members, so never deleted by the parent
    };
    timer(m_timerCircles, "Timer_circles", 50);
    timer(m_timerUpd, "Timer_upd", m_timings.updateDelayMs);
    timer(m_timerUpg2, "Timer_upg2", m_timings.updateDelayMs);
    timer(m_timerCombo, "Timer_Combo", 1);
    timer(m_timerPopNow, "TimerPOPNow", m_timings.hoverDelayMs);
    connect(&m_timerCircles, &QTimer::timeout, this,
            [this] { MoveCircles(this, WidthTw, ShownHeightTw, m_services.random); });
    connect(&m_timerUpd, &QTimer::timeout, this, [this] { startUpdateCheck(true); });
    connect(&m_timerUpg2, &QTimer::timeout, this, [this] { startUpdateCheck(false); });
    connect(&m_timerCombo, &QTimer::timeout, this, &Frm_main::timerComboTick);
    connect(&m_timerPopNow, &QTimer::timeout, this, &Frm_main::hoverTick);

    m_popups = new PopupManager(
        m_services.random, m_services.sound, [this] { return m_currentLanguage; }, this);
    m_progress = std::make_unique<Frm_progress>(
        m_services.online, m_services.random, formatWebOrigin(m_services.settings.webHost()),
        [this] { return m_currentLanguage; }, [this] { return m_pop3 && m_pop3->upstreamPassRunning(); });

    Pop3ServiceConfig config;
    config.replyTimeoutMs = m_timings.replyTimeoutMs;
    config.progressCloseDelayMs = m_timings.progressCloseDelayMs;
    m_pop3 = new Pop3Service(config, m_progress.get(), m_popups, &m_services.online, this);
    applyServiceConfig();
    connect(m_pop3, &Pop3Service::reloaded, this, &Frm_main::serviceReloaded);
    connect(m_pop3, &Pop3Service::portFallback, this, &Frm_main::portFellBack);
    connect(m_pop3, &Pop3Service::listenFailed, this, [this] {
        qCWarning(lcShell) << "the local POP3 service cannot listen on port" << m_services.settings.listenPort() << "nor on"
                           << m_pop3->config().fallbackPort << "- mail programs cannot connect until OK is pressed";
    });
}

Frm_main::~Frm_main() {
    m_web.setUpdateView(nullptr);
    // The service and the wizard use the windows and the request state below them: they go first.
    delete m_pop3;
    m_pop3 = nullptr;
    delete m_wizard.data();
    m_web.discardWorkers();
    m_update.reset();
    m_port.reset();
    // The newest popup goes before the one it waits for, so that the older one's end starts nothing.
    delete m_popups->CurrentPopup();
    delete m_popups;
    m_popups = nullptr;
    m_progress.reset();
    if (m_tray)
        m_tray->hide();
}

void Frm_main::buildControls() {
    const QColor labelBlue = VbColor(ColorLabelBlue);
    const auto colour = [](QWidget* w, const QColor& c) {
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, c);
        w->setPalette(p);
    };

    m_labStep1_0 = new ClickLabel(this);
    m_labStep1_0->setObjectName(QStringLiteral("Lab_Step1(0)"));
    m_labStep1_0->move(Px(165), Px(105));
    m_labStep1_0->setFont(DesignFont(QStringLiteral("Arial"), 9, true));
    colour(m_labStep1_0, labelBlue);
    connect(m_labStep1_0, &ClickLabel::clicked, this, &Frm_main::showWizard);

    m_combo1 = new QComboBox(this);
    m_combo1->setObjectName(QStringLiteral("Combo1"));
    m_combo1->setGeometry(PxRect(135, 420, 1935, 315));
    m_combo1->setEditable(false);
    m_combo1->installEventFilter(this);
    connect(m_combo1, &QComboBox::currentIndexChanged, this, &Frm_main::comboSelectionChanged);

    m_command1 = new QPushButton(QStringLiteral("OK"), this);
    m_command1->setObjectName(QStringLiteral("Command1"));
    m_command1->setGeometry(PxRect(2055, 420, 405, 300));
    connect(m_command1, &QPushButton::clicked, this, &Frm_main::command1Click);

    m_labStep1_1 = new ClickLabel(this);
    m_labStep1_1->setObjectName(QStringLiteral("Lab_Step1(1)"));
    m_labStep1_1->setGeometry(PxRect(2655, 435, 1335, 465));
    QFont linkFont = DesignFont(QStringLiteral("Arial"), 9);
    linkFont.setUnderline(true);
    m_labStep1_1->setFont(linkFont);
    m_labStep1_1->setWordWrap(true);
    m_labStep1_1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_labStep1_1->setCursor(Qt::PointingHandCursor);
    colour(m_labStep1_1, Qt::black);
    connect(m_labStep1_1, &ClickLabel::clicked, this, &Frm_main::showWizard);

    auto* image1 = new QLabel(this);
    image1->setObjectName(QStringLiteral("Image1"));
    image1->setGeometry(PxRect(3885, -15, 1170, 930));
    image1->setPixmap(Picture(QStringLiteral("logo.png")));
    image1->setAlignment(Qt::AlignCenter);

    auto* line2 = new QFrame(this);
    line2->setObjectName(QStringLiteral("Line2"));
    line2->setFrameShape(QFrame::HLine);
    line2->setFrameShadow(QFrame::Plain);
    colour(line2, Qt::black);
    line2->setGeometry(Px(-15), Px(900), Px(5100) - Px(-15), 1);

    m_checkLoad = new QCheckBox(this);
    m_checkLoad->setObjectName(QStringLiteral("Check_LOAD"));
    m_checkLoad->setGeometry(PxRect(105, 1005, 195, 195));
    connect(m_checkLoad, &QCheckBox::toggled, this, &Frm_main::checkLoadChanged);

    m_labInicio = new ClickLabel(this);
    m_labInicio->setObjectName(QStringLiteral("Lab_inicio"));
    m_labInicio->move(Px(360), Px(1005));
    connect(m_labInicio, &ClickLabel::clicked, this, [this] { toggle(m_checkLoad); });

    m_check1 = new QCheckBox(this);
    m_check1->setObjectName(QStringLiteral("Check1"));
    m_check1->setGeometry(PxRect(105, 1275, 195, 195));
    connect(m_check1, &QCheckBox::toggled, this, &Frm_main::check1Changed);

    m_labUpdate = new ClickLabel(this);
    m_labUpdate->setObjectName(QStringLiteral("Lab_Update"));
    m_labUpdate->setGeometry(PxRect(360, 1260, 3600, 180));
    connect(m_labUpdate, &ClickLabel::clicked, this, [this] { toggle(m_check1); });

    auto* label1 = new QLabel(QStringLiteral("v 1.02"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setGeometry(PxRect(4515, 1260, 585, 180));
    colour(label1, labelBlue);

    CreateFirstCircle(this)->setPlace(2655, 75);
}

void Frm_main::buildTray() {
    // Never shown in a menu bar: opened only from the tray icon.
    m_mnu1 = std::make_unique<QMenu>();
    m_mnu1->setObjectName(QStringLiteral("mnu_1"));
    m_mnuOpc = m_mnu1->addAction(QStringLiteral("Options"));
    m_mnuOpc->setObjectName(QStringLiteral("mnu_opc"));
    QAction* separator = m_mnu1->addSeparator();
    separator->setObjectName(QStringLiteral("mnu_sp2"));
    m_mnuUpg = m_mnu1->addAction(QStringLiteral("Actualizacion"));
    m_mnuUpg->setObjectName(QStringLiteral("mnu_upg"));
    m_mnuExit = m_mnu1->addAction(QStringLiteral("Exit"));
    m_mnuExit->setObjectName(QStringLiteral("mnu_exit"));
    connect(m_mnuOpc, &QAction::triggered, this, &Frm_main::showOptions);
    connect(m_mnuUpg, &QAction::triggered, this, &Frm_main::mnu_upg_Click);
    connect(m_mnuExit, &QAction::triggered, this, &Frm_main::endProgram);

    m_tray = new TrayIcon(windowIcon(), this);
    m_tray->setObjectName(QStringLiteral("TrayIcon"));
    m_tray->setToolTip(QStringLiteral("KorvaMAIL POP3Retriever"));
    m_tray->setContextMenu(m_mnu1.get());
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { trayActivated(static_cast<int>(reason)); });
    connect(m_tray, &TrayIcon::pointerRests, this, &Frm_main::trayPointerRests);
}

void Frm_main::startUp() {
    placeInCorner();
    // An icon that the desktop cannot take is simply not there; the program runs on without it.
    m_tray->show();
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        qCInfo(lcShell) << "no tray host on this desktop: running without the tray icon";
    hide();
    PaintProgramGradient(this);
    ScatterCircles(this, WidthTw, ShownHeightTw, m_services.random);

    setCurrentLanguage(m_services.settings.text(Setting::Language));
    RefreshControl(m_currentLanguage);
    RefreshCombo(m_currentLanguage);

    if (!m_currentLanguage.isEmpty()) {
        hide();
        if (!m_services.settings.flag(Setting::WizardDone)) {
            showWizard();
            return;
        }
        m_popups->ClosePopup();
        m_popups->load(ProgramName, QStringLiteral("KorvaMAIL POP3Retriever"), msg(Msg::msgWelcome, m_currentLanguage),
                       0, 5, 0);
        reloadALL(QStringLiteral("110"));
        return;
    }

    // The first start: defaults, English on screen (which stores "en" and ticks both boxes), the user chooses.
    m_services.settings.setFlag(Setting::LoadAtStartup, true);
    m_services.settings.setFlag(Setting::ShowPortNotice, true);
    m_services.settings.setFlag(Setting::AutoUpdate, true);
    RefreshControl(QStringLiteral("en"));
    RefreshCombo(QStringLiteral("en"));
    m_labStep1_1->hide();
    showOptions();
}

void Frm_main::RefreshControl(const QString& code) {
    m_labStep1_0->setText(msg(Msg::msgSelectLanguage, code));
    m_labStep1_0->adjustSize();
    m_labStep1_1->setText(msg(Msg::msgCreateNewAccount, code));
    m_mnuOpc->setText(msg(Msg::msgOptions, code));
    m_mnuExit->setText(msg(Msg::msgExit, code));
    m_mnuUpg->setText(msg(Msg::msgUpgrade, code));
    m_labInicio->setText(msg(Msg::msgLoadAtStartup, code));
    m_labInicio->adjustSize();
    m_labUpdate->setText(msg(Msg::msgAutoDownloadUpdates, code));
    // The wizard follows CurrentLanguage; a wizard that is not open takes it when it next opens.
    if (m_wizard) {
        m_wizard->setCurrentLanguage(m_currentLanguage);
        m_wizard->RefreshLenguaje(Frm_wizard::AllPages);
    }
}

void Frm_main::RefreshCombo(const QString& code) {
    {
        // Filling the list is not a choice: only the selection below runs the selection handling.
        const QSignalBlocker blocker(m_combo1);
        m_combo1->clear();
        if (code == u"es") {
            m_combo1->addItems({QStringLiteral("Ingles"), QStringLiteral("Español"), QStringLiteral("Aleman")});
        } else if (code == u"en" || code == u"de") {
            m_combo1->addItems({QStringLiteral("English"), QStringLiteral("Spanish"), QStringLiteral("Deutsch")});
        }
        m_combo1->setCurrentIndex(-1);
    }
    const int position = positionOf(code);
    if (position >= 0 && position < m_combo1->count())
        m_combo1->setCurrentIndex(position);

    // Nothing stored leaves a box as it is.
    if (const std::optional<bool> load = m_services.settings.storedFlag(Setting::LoadAtStartup))
        m_checkLoad->setChecked(*load);
    if (const std::optional<bool> update = m_services.settings.storedFlag(Setting::AutoUpdate))
        m_check1->setChecked(*update);
    m_timerCombo.stop();
}

void Frm_main::comboSelectionChanged(int position) {
    if (position < 0 || position > 2)
        return;
    m_services.settings.set(Setting::Language, CodeAt[position]);
    m_timerCombo.start();
}

void Frm_main::timerComboTick() {
    setCurrentLanguage(m_services.settings.text(Setting::Language));
    RefreshControl(m_currentLanguage);
    RefreshCombo(m_currentLanguage);
}

void Frm_main::comboKeyReleased() {
    const int position = m_combo1->currentIndex();
    if (position >= 0 && position <= 2)
        m_services.settings.set(Setting::Language, CodeAt[position]);
    timerComboTick();
}

bool Frm_main::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_combo1 && event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
        // Refreshing refills the list, so it runs after the list has finished with this key.
        QMetaObject::invokeMethod(this, &Frm_main::comboKeyReleased, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void Frm_main::command1Click() {
    hide();
    const int position = m_combo1->currentIndex();
    if (position >= 0 && position <= 2)
        m_services.settings.set(Setting::Language, CodeAt[position]);
    setCurrentLanguage(m_services.settings.text(Setting::Language));
    RefreshControl(m_currentLanguage);
    RefreshCombo(m_currentLanguage);
    if (m_currentLanguage.isEmpty()) {
        showOptions();
        return;
    }
    if (m_services.settings.flag(Setting::WizardDone))
        reloadALL(QStringLiteral("110"));
    else
        showWizard();
}

void Frm_main::checkLoadChanged(bool ticked) {
    m_services.settings.setFlag(Setting::LoadAtStartup, ticked);
    if (ticked)
        m_services.settings.setRunEntry(m_services.programDir + QStringLiteral("/postern"));
    else
        m_services.settings.deleteRunEntry();
}

void Frm_main::check1Changed(bool ticked) {
    m_services.settings.setFlag(Setting::AutoUpdate, ticked);
}

void Frm_main::toggle(QCheckBox* box) {
    if (box->checkState() != Qt::PartiallyChecked)
        box->toggle();
}

void Frm_main::showOptions() {
    if (m_ended)
        return;
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    const bool fromHidden = !isVisible();
    if (fromHidden)
        placeInCorner();
    show();
    // The frame's size is known once the window is shown: the corner is measured again with it.
    if (fromHidden)
        placeInCorner();
    raise();
    activateWindow();
}

void Frm_main::showWizard() {
    hide();
    if (!m_wizard) {
        m_wizard = new Frm_wizard(WizardServices{m_services.settings, m_web, m_services.clock, m_services.online,
                                                 m_services.browser, m_services.random, m_wizardState},
                                  m_currentLanguage);
        connect(m_wizard, &Frm_wizard::optionsRequested, this, &Frm_main::showOptions);
        Frm_wizard* wizard = m_wizard;
        connect(wizard, &Frm_wizard::wizardClosed, wizard, &QObject::deleteLater);
    }
    m_wizard->show();
    m_wizard->raise();
    m_wizard->activateWindow();
}

void Frm_main::placeInCorner() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const QRect frame = frameGeometry();
    move(area.right() + 1 - frame.width(), area.bottom() + 1 - frame.height() - Px(BottomGapTw));
}

void Frm_main::setCurrentLanguage(const QString& code) {
    m_currentLanguage = code;
    if (m_pop3)
        m_pop3->setLanguage(code);
}

void Frm_main::applyServiceConfig() {
    Pop3ServiceConfig config = m_pop3->config();
    const HostPort host = m_services.settings.popHost();
    config.upstreamHost = host.host;
    config.upstreamPort = host.port;
    config.commandPacingMs = m_services.settings.commandPacingMs();
    m_pop3->setConfig(config);
    m_pop3->setLanguage(m_currentLanguage);
}

void Frm_main::reloadALL(const QString& port) {
    if (m_ended)
        return;
    applyServiceConfig();
    bool ok = false;
    quint16 number = port.toUShort(&ok);
    if (port == u"110" || !ok)
        number = m_services.settings.listenPort();
    m_pop3->reloadALL(number);
}

void Frm_main::serviceReloaded() {
    if (!m_check1->isChecked())
        return;
    // An automatic check already waiting is not pushed back by a further reload.
    if (!m_timerUpd.isActive())
        m_timerUpd.start();
    m_mnuUpg->setEnabled(false);
}

void Frm_main::portFellBack() {
    portWindow()->portFallback(m_currentLanguage);
}

void Frm_main::mnu_upg_Click() {
    m_popups->ClosePopup();
    m_popups->load(ProgramName, msg(Msg::msgCheckingForUpdate, m_currentLanguage), QString(), 0, 5, 0);
    if (!m_timerUpg2.isActive())
        m_timerUpg2.start();
    m_mnuUpg->setEnabled(false);
}

void Frm_main::startUpdateCheck(bool automatic) {
    QTimer& timer = automatic ? m_timerUpd : m_timerUpg2;
    m_web.state().PollTicks = 0;
    if (!m_services.online.isOnline()) {
        // The timer stays on: the check is tried again at its next tick.
        if (!automatic) {
            showNoInternetNotice(msg(Msg::msgNoInternet, m_currentLanguage));
            m_mnuUpg->setEnabled(false);
        }
        return;
    }
    m_web.StartRequest(m_requests, automatic ? RequestKind::AutoUpdate : RequestKind::ManualUpdate,
                       m_addresses.versionCheck());
    timer.stop();
}

bool Frm_main::automaticUpdatesTicked() const {
    return m_check1->isChecked();
}

void Frm_main::showUpdateWindow(const QString& message, const QString& linkText) {
    updateWindow()->showOutcome(message, linkText);
}

void Frm_main::showNoInternetNotice(const QString& text) {
    portWindow()->showNoInternetNotice(text);
}

void Frm_main::enableUpdateMenu() {
    m_mnuUpg->setEnabled(true);
}

Frm_wizard* Frm_main::wizard() const {
    return m_wizard.data();
}

Frm_Port* Frm_main::portWindow() {
    if (!m_port)
        m_port = std::make_unique<Frm_Port>(m_services.settings, m_services.random);
    return m_port.get();
}

Frm_update* Frm_main::updateWindow() {
    if (!m_update) {
        m_update = std::make_unique<Frm_update>(m_services.random);
        connect(m_update.get(), &Frm_update::Lab1Clicked, this,
                [this] { m_services.browser.open(m_addresses.servicePage(m_currentLanguage, u"/")); });
    }
    return m_update.get();
}

void Frm_main::trayActivated(int reason) {
    switch (static_cast<QSystemTrayIcon::ActivationReason>(reason)) {
    case QSystemTrayIcon::Trigger:
        showOptions();
        break;
    case QSystemTrayIcon::DoubleClick:
        m_popups->ClosePopup();
        showOptions();
        break;
    case QSystemTrayIcon::Context: // the menu opens by itself
    case QSystemTrayIcon::MiddleClick:
    case QSystemTrayIcon::Unknown:
        break;
    }
}

void Frm_main::trayPointerRests() {
    if (!m_timerPopNow.isActive() && m_popups->Lcont().isEmpty())
        m_timerPopNow.start();
}

void Frm_main::hoverTick() {
    m_timerPopNow.stop();
    if (!m_progress->passShowing())
        return;
    const QString step = m_progress->stepLabel();
    if (step.isEmpty())
        return;
    m_popups->ClosePopup();
    m_popups->load(ProgramName, step, QString(), 0, 5, 0);
}

void Frm_main::endProgram() {
    if (m_ended)
        return;
    m_ended = true;
    m_tray->hide();
    for (QTimer* t : {&m_timerCircles, &m_timerUpd, &m_timerUpg2, &m_timerCombo, &m_timerPopNow})
        t->stop();
    m_requests.Timer1.setEnabled(false);
    m_web.discardWorkers();
    m_pop3->close();
    if (m_wizard)
        m_wizard->hide();
    if (m_port)
        m_port->hide();
    if (m_update)
        m_update->hide();
    m_progress->hide();
    hide();
    qCInfo(lcShell) << "the program ends";
    emit ended();
}

void Frm_main::closeEvent(QCloseEvent* event) {
    event->accept();
    endProgram();
}

void Frm_main::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        // The window lives on in the tray; it is hidden once the state change has been handled.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (isMinimized())
                    hide();
            },
            Qt::QueuedConnection);
    }
}

void Frm_main::showEvent(QShowEvent* event) {
    m_timerCircles.start();
    QWidget::showEvent(event);
}

void Frm_main::hideEvent(QHideEvent* event) {
    m_timerCircles.stop();
    QWidget::hideEvent(event);
}

} // namespace postern
