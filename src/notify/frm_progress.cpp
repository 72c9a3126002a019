/*
 * Runs the progress window. The constructor builds every child once at designed twip positions,
 * and loadWindow and unloadWindow move the window between loaded but hidden and not loaded without
 * destroying anything. Writing a step or beginning a pass loads the window first, so the first one
 * paints the gradient, scatters the circles and places the window. beginPass shows it and starts
 * Timer1, whose ticks keep it on top and start Timer2, which refreshes the banner while online;
 * Timer3 drifts the circles only while the window is seen. Every close goes through unloadWindow,
 * which only hides while passRunning reports a pass.
 */
#include "notify/frm_progress.h"

#include "catalogue/catalogue.h"
#include "notify/access.h"
#include "notify/banner.h"
#include "notify/effects.h"
#include "notify/look.h"
#include "notify/placement.h"
#include "platform/hostport.h"
#include "platform/language_setting.h"
#include "platform/services.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

#include <cmath>

namespace postern {

namespace {

constexpr int DesignWidthTw = 6360;
constexpr int DesignHeightTw = 3060;
constexpr int LoadedHeightTw = 2040;
constexpr int RightGapTw = 1300; // the window stands this far in from the right edge of the screen
constexpr int Picture1WidthTw = 6255;
constexpr int Picture1HeightTw = 690;
constexpr int TrackWidthTw = 5655;
// The label's text until a step is written; unloadWindow puts it back.
const QString DesignStepText = QStringLiteral("<step>");

// Topmost on or off without recreating the window (which would hide it for a moment).
void setStaysOnTop(QWidget* window, bool onTop) {
    // windowFlags returns a copy, so setFlag changes only the local value, compared next with the
    // window's own.
    const Qt::WindowFlags flags = window->windowFlags().setFlag(Qt::WindowStaysOnTopHint, onTop);
    if (flags != window->windowFlags()) {
        // With a native window, overrideWindowFlags updates the stored flags and the handle
        // applies them in place; before one exists setWindowFlags has no native window to
        // recreate.
        if (QWindow* handle = window->windowHandle()) {
            window->overrideWindowFlags(flags);
            handle->setFlags(flags);
        } else {
            window->setWindowFlags(flags);
        }
    }
}

} // namespace

QString BannerLanguageFolder(const QString& language) {
    // "es" gives "esp", "fr" stays "fr".
    return language == QLatin1String("es") ? QStringLiteral("esp") : language;
}

// The folder comes from BannerLanguageFolder, so "es" yields an address ending in
// "/esp/images/takecontrol.swf".
QString BannerAddress(const QString& webHost, const QString& language) {
    return formatWebOrigin(parseWebOrigin(webHost)) + QLatin1Char('/') + BannerLanguageFolder(language) +
           QStringLiteral("/images/takecontrol.swf");
}

Frm_progress::Frm_progress(const OnlineCheck& online, RandomSource& random, QString webHost,
                           const LanguageSetting& language, std::function<bool()> passRunning, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), m_online(online),
      m_random(random), m_webHost(std::move(webHost)), m_language(language), m_passRunning(std::move(passRunning)) {
    setObjectName(QStringLiteral("Frm_progress"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(Px(DesignWidthTw), Px(DesignHeightTw));

    m_banner = new BannerView(this);
    m_banner->setObjectName(QStringLiteral("Banner"));
    m_banner->setGeometry(PxRect(60, 75, 6240, 1245));
    HideFromAssistiveTech(m_banner); // drawn advertising: nothing to read

    m_picture1 = new QWidget(this);
    m_picture1->setObjectName(QStringLiteral("Picture1"));
    m_picture1->setGeometry(PxRect(60, 1320, Picture1WidthTw, Picture1HeightTw));
    QPalette pal = m_picture1->palette();
    pal.setColor(QPalette::Window, Qt::white);
    m_picture1->setPalette(pal);
    m_picture1->setAutoFillBackground(true);

    // Obj(0) is made here once; ScatterCircles copies it at each load.
    CreateFirstCircle(m_picture1);

    m_shape1 = new Shape(Shape::Kind::Rectangle, m_picture1);
    m_shape1->setObjectName(QStringLiteral("Shape1"));
    m_shape1->setGeometryTw(0, 75, Picture1WidthTw, 540);

    m_icon = new QLabel(m_picture1);
    m_icon->setObjectName(QStringLiteral("img_progress"));
    m_icon->setGeometry(PxRect(30, 105, 480, 480));
    m_icon->setPixmap(Picture(QStringLiteral("progress.png")));
    HideFromAssistiveTech(m_icon);

    m_step = new QLabel(DesignStepText, m_picture1);
    m_step->setObjectName(QStringLiteral("lbl_step"));
    m_step->setGeometry(PxRect(570, 210, 5655, 225));
    m_step->setFont(DesignFont(QStringLiteral("MS Sans Serif"), 8.25));
    m_step->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_step->setMargin(0);
    QPalette stepPal = m_step->palette();
    stepPal.setColor(QPalette::WindowText, Qt::black);
    m_step->setPalette(stepPal);

    m_track = new Shape(Shape::Kind::Rectangle, m_picture1);
    m_track->setObjectName(QStringLiteral("progressbar(1)"));
    m_track->setFillColor(VbColor(ColorWhite));
    m_track->setBorderColor(Qt::black);
    // The track lies at 480 and the bar at 465, both 90 twips high, so the bar stands 15 twips
    // above the track and starts with no width.
    m_track->setGeometryTw(555, 480, TrackWidthTw, 90);

    m_bar = new Shape(Shape::Kind::Rectangle, m_picture1);
    m_bar->setObjectName(QStringLiteral("progressbar(0)"));
    m_bar->setFillColor(VbColor(0x00C00000));
    m_bar->setBorderColor(Qt::white);
    m_bar->setGeometryTw(555, 465, 0, 90);

    // Created stopped; the names let each timer be found by objectName.
    m_timer1 = NamedTimer(this, "Timer1", 2000);
    m_timer2 = NamedTimer(this, "Timer2", 10000);
    m_timer3 = NamedTimer(this, "Timer3", 50);
    connect(m_timer1, &QTimer::timeout, this, &Frm_progress::timer1Tick);
    connect(m_timer2, &QTimer::timeout, this, &Frm_progress::timer2Tick);
    connect(m_timer3, &QTimer::timeout, this, &Frm_progress::timer3Tick);
    // The circles drift only where they can be seen: a window loaded and left hidden (a connection refused while
    // offline writes its step and shows nothing) or minimised costs no timer ticks.
    RunWhileSeen(this, m_timer3);
}

Frm_progress::~Frm_progress() = default;

void Frm_progress::loadWindow() {
    if (m_loaded)
        return;
    m_loaded = true;
    // The banner is told its address only if online at load; otherwise it stays blank until a
    // Timer2 tick finds the program online.
    if (m_online.isOnline())
        navigateBanner();
    // Painted at the designed height, then cut to the loaded height: the lower part of the fade is not seen.
    resize(Px(DesignWidthTw), Px(DesignHeightTw));
    PaintProgramGradient(this);
    ScatterCircles(m_picture1, Picture1WidthTw, Picture1HeightTw, m_random);

    // Under a top bar rather than behind it.
    const QRect area = AvailableArea();
    // The left edge stands RightGapTw in from the right of the available area: with 15 twips per
    // pixel and an area 1920 pixels wide, 28800 - 6360 - 1300 = 21140 twips.
    const int leftTw = area.width() * TwipsPerPixel - DesignWidthTw - RightGapTw;
    setGeometry(area.x() + Px(leftTw), area.y() + Px(1), Px(DesignWidthTw), Px(LoadedHeightTw));
    // Loading never shows the window; only beginPass does.
    hide();
}

void Frm_progress::unloadWindow() {
    if (!m_loaded)
        return;
    // An empty passRunning counts as no pass running.
    if (m_passRunning && m_passRunning()) {
        // A pass is still writing its steps here: keep everything, just out of sight.
        hide();
        return;
    }
    m_timer1->stop();
    m_timer2->stop();
    m_timer3->stop();
    hide();
    // Back off the top so a later load is not topmost until Timer1 ticks again.
    setStaysOnTop(this, false);
    m_loaded = false;
    // Step text, bar and banner go back to their designed state, so the next load starts as the
    // first one did.
    m_step->setText(DesignStepText);
    m_barWidthTw = 0;
    m_bar->setSizeTw(0, 90);
    m_bar->show();
    m_banner->clear();
}

void Frm_progress::ShowProgressStep(const QString& step, double done, double total) {
    loadWindow();
    // A total of 0 or NaN hides the bar and zeroes its width, but the step text is still written.
    if (total == 0 || std::isnan(total)) {
        m_bar->hide();
        m_step->setText(step);
        m_barWidthTw = 0;
    } else {
        m_bar->show();
        m_step->setText(step);
        // done 3 of total 4 gives 3 * 5655 / 4 = 4241.25 twips.
        const double width = done * m_track->widthTw() / total;
        // A width that cannot be (negative, not a number) is left at nothing rather than refused.
        m_barWidthTw = std::isfinite(width) && width > 0 ? width : 0;
    }
    m_bar->setSizeTw(m_barWidthTw, 90);
}

void Frm_progress::setStepLabel(const QString& text) {
    loadWindow();
    m_step->setText(text);
}

QString Frm_progress::stepLabel() const {
    return m_step->text();
}

void Frm_progress::beginPass(const QString& title) {
    loadWindow();
    setWindowTitle(title);
    show();
    // The check keeps a repeated beginPass from restarting the 2-second interval.
    if (!m_timer1->isActive())
        m_timer1->start();
}

bool Frm_progress::passShowing() const {
    // Timer1 doubles as the pass flag: active from beginPass until closeWindow or a full unload
    // stops it.
    return m_timer1->isActive();
}

void Frm_progress::closeWindow() {
    // Timer1 and Timer2 stop even when a pass is still running, where unloadWindow then only
    // hides.
    m_timer1->stop();
    m_timer2->stop();
    unloadWindow();
}

QString Frm_progress::bannerAddress() const {
    return m_banner->address();
}

void Frm_progress::navigateBanner() {
    const QString language = m_language.code();
    // The slogan is looked up in the same language code as the address.
    m_banner->navigate(BannerAddress(m_webHost, language), Lookup(Msg::msgTakeControl, language));
}

void Frm_progress::timer1Tick() {
    // Timer2 is started on the first tick only, so banner refreshes begin 10 s after it, 12 s
    // after beginPass.
    if (!m_timer2->isActive())
        m_timer2->start();
    setStaysOnTop(this, true);
    if (isVisible())
        raise();
}

void Frm_progress::timer2Tick() {
    if (m_online.isOnline())
        navigateBanner();
}

void Frm_progress::timer3Tick() {
    MoveCircles(m_picture1, Picture1WidthTw, Picture1HeightTw, m_random);
}

void Frm_progress::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window alive; unloadWindow decides between hiding and
    // resetting.
    event->ignore();
    unloadWindow();
}

void Frm_progress::mousePressEvent(QMouseEvent* event) {
    // The window cannot be dragged or clicked through to anything.
    event->accept();
}

} // namespace postern
