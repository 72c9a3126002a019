#include "shell/frm_main.h"

#include "notify/access.h"
#include "notify/effects.h"
#include "notify/look.h"
#include "notify/placement.h"
#include "platform/language_setting.h"
#include "platform/log_file.h"
#include "platform/settings.h"
#include "shell/diagnostics.h"
#include "shell/link_label.h"
#include "shell/startup.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace postern {

namespace {

constexpr int WidthTw = 5085;
constexpr int ShownHeightTw = 2010;
constexpr int BottomGapTw = 400;          // the window stands this far above the bottom of the screen
constexpr int CirclesRestAfterMs = 20000; // the circles drift this long after the window shows or the user comes

const QString Caption = QStringLiteral("KorvaMAIL POP3Retriever");

// Positions of the language list stand for these codes, whatever language the entries are shown in.
const QString CodeAt[] = {QStringLiteral("en"), QStringLiteral("es"), QStringLiteral("de")};

int positionOf(const QString& code) {
    for (int i = 0; i < 3; ++i) {
        if (CodeAt[i] == code)
            return i;
    }
    return -1;
}

} // namespace

Frm_main::Frm_main(SettingsStore& settings, LanguageSetting& language, RandomSource& random, QString programDir,
                   QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_settings(settings), m_language(language), m_random(random), m_programDir(std::move(programDir)) {
    setObjectName(QStringLiteral("Frm_main"));
    setWindowTitle(Caption);
    setWindowIcon(ProgramIcon());
    setFixedSize(Px(WidthTw), Px(ShownHeightTw));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, VbColor(ColorSkyBlue));
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(DesignFont(QStringLiteral("MS Sans Serif"), 8.25));

    buildControls();

    const auto timer = [this](QTimer& t, const char* name, int interval) {
        t.setObjectName(QLatin1StringView(name));
        t.setInterval(interval);
        t.setParent(this); // so that they can be found by name; members, so never deleted by the parent
    };
    timer(m_timerCircles, "Timer_circles", 50);
    timer(m_timerCombo, "Timer_Combo", 1);
    connect(&m_timerCircles, &QTimer::timeout, this, [this] { MoveCircles(this, WidthTw, ShownHeightTw, m_random); });
    // A window left standing (without a tray it stays shown) comes to rest: no wake-ups while nobody is using it.
    RunWhileSeen(this, &m_timerCircles, CirclesRestAfterMs);
    connect(&m_timerCombo, &QTimer::timeout, this, &Frm_main::timerComboTick);
}

Frm_main::~Frm_main() = default;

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
    connect(m_labStep1_0, &ClickLabel::clicked, this, &Frm_main::linkClick);

    m_combo1 = new QComboBox(this);
    m_combo1->setObjectName(QStringLiteral("Combo1"));
    m_combo1->setGeometry(PxRect(135, 420, 1935, 315));
    m_combo1->setEditable(false);
    UseLightControlColours(m_combo1);
    m_combo1->installEventFilter(this);
    m_labStep1_0->setBuddy(m_combo1);
    connect(m_combo1, &QComboBox::currentIndexChanged, this, &Frm_main::comboSelectionChanged);

    m_command1 = new QPushButton(QStringLiteral("OK"), this);
    m_command1->setObjectName(QStringLiteral("Command1"));
    m_command1->setGeometry(PxRect(2055, 420, 405, 300));
    m_command1->setAutoDefault(true); // Enter on it presses it; Enter elsewhere presses it too (keyPressEvent)
    UseLightControlColours(m_command1);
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
    MarkAsLink(m_labStep1_1);
    connect(m_labStep1_1, &ClickLabel::clicked, this, &Frm_main::linkClick);

    auto* image1 = new QLabel(this);
    image1->setObjectName(QStringLiteral("Image1"));
    image1->setGeometry(PxRect(3885, -15, 1170, 930));
    image1->setPixmap(Picture(QStringLiteral("logo.png")));
    image1->setAlignment(Qt::AlignCenter);
    HideFromAssistiveTech(image1);

    auto* line2 = new QFrame(this);
    line2->setObjectName(QStringLiteral("Line2"));
    line2->setFrameShape(QFrame::HLine);
    line2->setFrameShadow(QFrame::Plain);
    colour(line2, Qt::black);
    line2->setGeometry(Px(-15), Px(900), Px(5100) - Px(-15), 1);
    HideFromAssistiveTech(line2);

    m_checkLoad = new QCheckBox(this);
    m_checkLoad->setObjectName(QStringLiteral("Check_LOAD"));
    m_checkLoad->setGeometry(PxRect(105, 1005, 195, 195));
    UseLightControlColours(m_checkLoad);
    // The style's square is a little larger than the design's box: the box grows so that none of it is cut.
    m_checkLoad->resize(m_checkLoad->sizeHint().expandedTo(m_checkLoad->size()));
    connect(m_checkLoad, &QCheckBox::toggled, this, &Frm_main::checkLoadChanged);

    m_labInicio = new ClickLabel(this);
    m_labInicio->setObjectName(QStringLiteral("Lab_inicio"));
    m_labInicio->move(Px(360), Px(1005));
    m_labInicio->setBuddy(m_checkLoad);
    // On the window's own light gradient, whatever the desktop's colours.
    colour(m_labInicio, Qt::black);
    connect(m_labInicio, &ClickLabel::clicked, this, [this] { toggle(m_checkLoad); });

    m_check1 = new QCheckBox(this);
    m_check1->setObjectName(QStringLiteral("Check1"));
    m_check1->setGeometry(PxRect(105, 1275, 195, 195));
    UseLightControlColours(m_check1);
    m_check1->resize(m_check1->sizeHint().expandedTo(m_check1->size()));
    connect(m_check1, &QCheckBox::toggled, this, &Frm_main::check1Changed);

    m_labUpdate = new ClickLabel(this);
    m_labUpdate->setObjectName(QStringLiteral("Lab_Update"));
    m_labUpdate->setGeometry(PxRect(360, 1260, 3600, 180));
    m_labUpdate->setBuddy(m_check1);
    colour(m_labUpdate, Qt::black);
    connect(m_labUpdate, &ClickLabel::clicked, this, [this] { toggle(m_check1); });

    // Without a tray icon there is no menu to end the program from: the window offers Exit itself.
    m_cmdExit = new QPushButton(this);
    m_cmdExit->setObjectName(QStringLiteral("Cmd_exit"));
    m_cmdExit->setGeometry(PxRect(3960, 1560, 1020, 315));
    m_cmdExit->setAutoDefault(true);
    UseLightControlColours(m_cmdExit);
    m_cmdExit->hide();
    connect(m_cmdExit, &QPushButton::clicked, this, &Frm_main::exitRequested);

    auto* label1 = new QLabel(QStringLiteral("v 1.02"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setGeometry(PxRect(4515, 1260, 585, 180));
    colour(label1, labelBlue);

    buildDiagnostics();
    CreateFirstCircle(this)->setPlace(2655, 75);
}

// Where support help starts: the log's folder, or a summary of version, platform, settings and the log's end on
// the clipboard.
void Frm_main::buildDiagnostics() {
    m_cmdDiagnostics = new QPushButton(this);
    m_cmdDiagnostics->setObjectName(QStringLiteral("Cmd_diagnostics"));
    m_cmdDiagnostics->setGeometry(PxRect(105, 1560, 1800, 315));
    UseLightControlColours(m_cmdDiagnostics); // it stands on the window's own light gradient
    auto* menu = new QMenu(m_cmdDiagnostics);
    QAction* folder = menu->addAction(QString());
    folder->setObjectName(QStringLiteral("mnu_logfolder"));
    connect(folder, &QAction::triggered, this, &Frm_main::logFolderRequested);
    QAction* copy = menu->addAction(QString());
    copy->setObjectName(QStringLiteral("mnu_copydiagnostics"));
    connect(copy, &QAction::triggered, this, &Frm_main::copyDiagnostics);
    m_cmdDiagnostics->setMenu(menu);
}

void Frm_main::copyDiagnostics() {
    QGuiApplication::clipboard()->setText(
        DiagnosticSummary(m_settings, QGuiApplication::platformName(), LogFile::path(), LogFile::lastLines(40)));
}

void Frm_main::load() {
    placeInCorner();
    hide();
    PaintProgramGradient(this);
    ScatterCircles(this, WidthTw, ShownHeightTw, m_random);
    RefreshControl(CurrentLanguage());
    RefreshCombo(CurrentLanguage());
}

void Frm_main::showFirstStart() {
    // English on screen, which stores "en" and ticks both boxes; CurrentLanguage stays empty until the user
    // chooses a language in the list, presses OK or follows a link.
    RefreshControl(QStringLiteral("en"));
    RefreshCombo(QStringLiteral("en"));
    m_language.store(QStringLiteral("en"));
    m_labStep1_1->hide();
    showOptions();
}

void Frm_main::RefreshControl(const QString& code) {
    m_labStep1_0->setText(msg(Msg::msgSelectLanguage, code));
    m_labStep1_0->adjustSize();
    m_labStep1_1->setText(msg(Msg::msgCreateNewAccount, code));
    // Alt and a letter: OK, either box (through its label) and Exit, each its own letter in every language.
    Mnemonics mnemonics;
    m_command1->setText(mnemonics.add(QStringLiteral("OK")));
    m_labInicio->setText(mnemonics.add(msg(Msg::msgLoadAtStartup, code)));
    m_labInicio->adjustSize();
    m_labUpdate->setText(mnemonics.add(msg(Msg::msgAutoDownloadUpdates, code)));
    m_cmdExit->setText(mnemonics.add(msg(Msg::msgExit, code.isEmpty() ? QStringLiteral("en") : code)));
    const QString shown = code.isEmpty() ? QStringLiteral("en") : code;
    const QString diagnostics = WithoutMnemonic(msg(Msg::msgDiagnostics, shown));
    m_cmdDiagnostics->setText(mnemonics.add(diagnostics));
    m_cmdDiagnostics->setAccessibleName(diagnostics);
    const QList<QAction*> entries = m_cmdDiagnostics->menu()->actions();
    entries.at(0)->setText(msg(Msg::msgOpenLogFolder, shown));
    entries.at(1)->setText(msg(Msg::msgCopyDiagnostics, shown));
}

void Frm_main::RefreshCombo(const QString& code) {
    {
        // Filling the list and selecting code in it are not a choice of the user's.
        const QSignalBlocker blocker(m_combo1);
        m_combo1->clear();
        if (code == u"es" || code == u"en" || code == u"de") {
            m_combo1->addItems({msg(Msg::msgLanguageEnglish, code), msg(Msg::msgLanguageSpanish, code),
                                msg(Msg::msgLanguageGerman, code)});
        }
        m_combo1->setCurrentIndex(-1);
        const int position = positionOf(code);
        if (position >= 0 && position < m_combo1->count())
            m_combo1->setCurrentIndex(position);
    }

    // Nothing stored leaves a box as it is.
    if (const std::optional<bool> load = m_settings.storedFlag(Setting::LoadAtStartup))
        m_checkLoad->setChecked(*load);
    if (const std::optional<bool> update = m_settings.storedFlag(Setting::AutoUpdate))
        m_check1->setChecked(*update);
    m_timerCombo.stop();
}

void Frm_main::linkClick() {
    // At the first start no language is confirmed yet: the wizard speaks the one the list shows.
    const int position = m_combo1->currentIndex();
    if (CurrentLanguage().isEmpty() && position >= 0 && position <= 2) {
        m_language.choose(CodeAt[position]);
        RefreshControl(CurrentLanguage());
    }
    emit wizardRequested();
}

void Frm_main::comboSelectionChanged(int position) {
    if (position < 0 || position > 2)
        return;
    // Stored at once; the list is refilled in the new language, so the choice takes effect once the list is done.
    m_language.store(CodeAt[position]);
    m_timerCombo.start();
}

void Frm_main::timerComboTick() {
    // The list is done with the user's choice: it becomes CurrentLanguage, and the list is refilled in it.
    const int position = m_combo1->currentIndex();
    if (position >= 0 && position <= 2)
        m_language.choose(CodeAt[position]);
    RefreshControl(CurrentLanguage());
    RefreshCombo(CurrentLanguage());
}

void Frm_main::comboKeyReleased() {
    timerComboTick();
}

bool Frm_main::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_combo1 && event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
        // Refreshing refills the list, so it runs after the list has finished with this key.
        QMetaObject::invokeMethod(this, &Frm_main::comboKeyReleased, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void Frm_main::keyPressEvent(QKeyEvent* event) {
    // Keys no control took: Enter is OK, the window's default button; Escape puts the window away, as closing does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        m_command1->click();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Frm_main::command1Click() {
    hide();
    const int position = m_combo1->currentIndex();
    if (position >= 0 && position <= 2)
        m_language.choose(CodeAt[position]);
    RefreshControl(CurrentLanguage());
    RefreshCombo(CurrentLanguage());
    if (CurrentLanguage().isEmpty()) {
        showOptions();
        return;
    }
    if (m_settings.flag(Setting::WizardDone))
        emit reloadRequested();
    else
        emit wizardRequested();
}

void Frm_main::checkLoadChanged(bool ticked) {
    m_settings.setFlag(Setting::LoadAtStartup, ticked);
    if (ticked)
        m_settings.setRunEntry(m_programDir + QStringLiteral("/postern"));
    else
        m_settings.deleteRunEntry();
}

void Frm_main::check1Changed(bool ticked) {
    m_settings.setFlag(Setting::AutoUpdate, ticked);
}

void Frm_main::toggle(QCheckBox* box) {
    if (box->checkState() != Qt::PartiallyChecked)
        box->toggle();
}

void Frm_main::showOptions() {
    // Hidden or minimised: it comes back in its corner.
    const bool fromAway = !isVisible() || isMinimized();
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    ShowInFront(*this, fromAway, [this] { placeInCorner(); });
}

void Frm_main::putAway() {
    if (m_trayPresent())
        hide();
    else
        showMinimized();
}

void Frm_main::placeInCorner() {
    // A panel along the bottom does not cover the lower edge: the corner is that of the free area.
    m_placedFrame = frameGeometry().size();
    move(BottomRightCorner(AvailableArea(), m_placedFrame, Px(BottomGapTw)));
}

QString Frm_main::CurrentLanguage() const {
    return m_language.code();
}

bool Frm_main::automaticUpdatesTicked() const {
    return m_check1->isChecked();
}

void Frm_main::stopTimers() {
    m_timerCircles.stop();
    m_timerCombo.stop();
}

void Frm_main::closeEvent(QCloseEvent* event) {
    // The program runs on (the tray menu's Exit ends it): closing puts the window away, as minimising does.
    if (m_trayPresent()) {
        event->accept();
        return;
    }
    event->ignore();
    showMinimized();
}

void Frm_main::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_trayPresent()) {
        // The window lives on in the tray; it is hidden once the state change has been handled.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (isMinimized() && m_trayPresent())
                    hide();
            },
            Qt::QueuedConnection);
    }
}

void Frm_main::showEvent(QShowEvent* event) {
    // A tray host may come or go while the program runs: Exit is offered whenever the menu's is not.
    m_cmdExit->setVisible(!m_trayPresent());
    QWidget::showEvent(event);
}

void Frm_main::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // The window manager has framed the window since it was placed (its first showing): the corner is measured
    // again with the frame, so the gap above the bottom is the same at every showing. A window the user has
    // dragged keeps its frame size and stays where it was put.
    if (isVisible() && !isMinimized() && !m_placedFrame.isEmpty() && frameGeometry().size() != m_placedFrame)
        placeInCorner();
}

} // namespace postern
