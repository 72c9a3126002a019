#include "notify/ven.h"

#include "catalogue/catalogue.h"
#include "notify/access.h"
#include "notify/effects.h"
#include "notify/look.h"
#include "notify/notify_logging.h"
#include "notify/placement.h"
#include "platform/services.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <qdrawutil.h>

#include <algorithm>

namespace postern {

namespace {

// The popup has a fixed dialog frame: its controls are placed inside it, as in the window's client area.
constexpr int FramePx = 3;

constexpr int OpenedWidthTw = 2890;
constexpr int OpenedHeightTw = 1800;
constexpr int PanelHeightTw = 1720; // Ven2: the opening stops once the window is this high
constexpr int BottomGapTw = 340;    // the popup's bottom edge stands this far above the screen's
constexpr int ShrinkMinHeightTw = 405;
constexpr int ShrinkMinWidthTw = 1680;

QLabel* makeLabel(QWidget* parent, const QString& name, const QRect& rect, Qt::Alignment align, bool bold) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(rect);
    label->setAlignment(align);
    label->setFont(DesignFont(QStringLiteral("MS Sans Serif"), 8.25, bold));
    label->setMargin(0);
    label->setIndent(0);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(pal);
    return label;
}

QRect clientRect(int leftTw, int topTw, int widthTw, int heightTw) {
    return PxRect(leftTw, topTw, widthTw, heightTw);
}

} // namespace

Ven::Ven(std::shared_ptr<PopupShared> shared, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), m_shared(std::move(shared)) {
    setObjectName(QStringLiteral("Ven"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMouseTracking(true);
    installEventFilter(this);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xd4, 0xd0, 0xc8));
    setPalette(pal);
    setAutoFillBackground(true);

    // The client area inside the frame: it clips the panel while the window is lower than the panel.
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    m_ven2 = new QWidget(m_client);
    m_ven2->setObjectName(QStringLiteral("Ven2"));
    m_ven2->setMouseTracking(true);
    m_ven2->installEventFilter(this);
    m_ven2->setGeometry(PxRect(5, 5, 4455, 2145));

    m_venB = new QLabel(m_ven2);
    m_venB->setObjectName(QStringLiteral("VenB"));
    m_venB->setGeometry(clientRect(2490, 45, 195, 195));
    m_venB->setPixmap(Picture(QStringLiteral("close.png")));
    m_venB->setCursor(Qt::PointingHandCursor);
    m_venB->installEventFilter(this);
    HideFromAssistiveTech(m_venB); // the cross beside LCerrar, which says "Close"

    m_close = makeLabel(m_ven2, QStringLiteral("LCerrar"), clientRect(1530, 45, 900, 210),
                        Qt::AlignRight | Qt::AlignTop, false);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setMouseTracking(true);
    m_close->installEventFilter(this);

    m_title =
        makeLabel(m_ven2, QStringLiteral("LVen(0)"), clientRect(45, 45, 900, 195), Qt::AlignLeft | Qt::AlignTop, true);
    m_head = makeLabel(m_ven2, QStringLiteral("LVen(2)"), clientRect(60, 480, 2535, 195),
                       Qt::AlignHCenter | Qt::AlignTop, true);
    m_text = makeLabel(m_ven2, QStringLiteral("LVen(1)"), clientRect(90, 705, 2535, 780),
                       Qt::AlignHCenter | Qt::AlignTop, false);
    m_text->setWordWrap(true);
    m_countdown = makeLabel(m_ven2, QStringLiteral("LcontS"), clientRect(2490, 1485, 210, 210),
                            Qt::AlignLeft | Qt::AlignTop, false);
    m_count =
        makeLabel(m_ven2, QStringLiteral("Lcont"), clientRect(60, 1470, 255, 240), Qt::AlignLeft | Qt::AlignTop, false);
    m_count->hide();

    CreateFirstCircle(m_ven2);

    m_timer1 = NamedTimer(this, "Timer1", 50);
    m_timerOpen = NamedTimer(this, "Timer_open", 10);
    m_timerCount = NamedTimer(this, "Timer_Count", 1000);
    m_timerClose = NamedTimer(this, "Timer_Close", 5000);
    // The shrinking animations: one step per turn of the event loop, more or less.
    m_timerShrink = NamedTimer(this, "Timer_Shrink", 10);
    connect(m_timer1, &QTimer::timeout, this, &Ven::circleTick);
    connect(m_timerOpen, &QTimer::timeout, this, &Ven::openTick);
    connect(m_timerCount, &QTimer::timeout, this, &Ven::countTick);
    connect(m_timerClose, &QTimer::timeout, this, &Ven::closeTick);
    connect(m_timerShrink, &QTimer::timeout, this, &Ven::shrinkTick);

    // Loading: the circles are scattered over the designed size and drift from now on.
    if (m_shared && m_shared->random)
        ScatterCircles(m_ven2, 4575, 2265, *m_shared->random);
    // They drift while the popup is on screen; a popup waiting for its turn or sunk away in repeat mode costs
    // nothing.
    RunWhileSeen(this, m_timer1);
}

Ven::~Ven() = default;

QRect Ven::screenRect() const {
    // Above a bottom panel, so that the countdown stays in sight.
    QRect area = AvailableArea();
    // Above a window standing in the corner (the options window), so that its buttons stay usable, as long as
    // the popup fits there.
    const QRect column(area.right() + 1 - Px(OpenedWidthTw), area.top(), Px(OpenedWidthTw), area.height());
    if (m_keepClear.intersects(column) && m_keepClear.top() - area.top() >= Px(OpenedHeightTw + BottomGapTw))
        area.setBottom(m_keepClear.top() - 1);
    return area;
}

void Ven::applyGeometry() {
    const QRect screen = screenRect();
    // A window cannot be less than a pixel high; the twips model may be.
    setGeometry(screen.x() + Px(m_leftTw), screen.y() + Px(m_topTw), std::max(1, Px(m_widthTw)),
                std::max(1, Px(m_heightTw)));
}

void Ven::resizeEvent(QResizeEvent*) {
    m_client->setGeometry(rect().adjusted(FramePx, FramePx, -FramePx, -FramePx));
}

void Ven::load(const QString& Text1, const QString& Text2, const QString& Text3, int Opcion, int Duracion, int Sound) {
    if (m_phase == Phase::Unloaded)
        return;
    PopupShared& shared = *m_shared;
    shared.PopupCount = static_cast<qint16>(shared.PopupCount + 1);

    m_keepClear = shared.keepClear ? shared.keepClear() : QRect();
    const QRect screen = screenRect();
    const int screenWidthTw = screen.width() * TwipsPerPixel;
    const int screenHeightTw = screen.height() * TwipsPerPixel;
    m_widthTw = OpenedWidthTw;
    m_heightTw = OpenedHeightTw;
    m_leftTw = screenWidthTw - m_widthTw;

    // The display time is kept to what the timer's 16-bit millisecond interval could hold.
    const int seconds = std::clamp(Duracion, 1, 32);
    if (seconds != Duracion)
        qCWarning(lcNotify) << "popup display time" << Duracion << "s taken as" << seconds << "s";
    m_venReload = static_cast<qint16>(Opcion);
    shared.PopupSound = static_cast<qint16>(Sound);
    m_timeCloseT = static_cast<qint16>(seconds);
    m_timeClose = seconds;
    m_timerClose->setInterval(seconds * 1000);

    m_ven2->setGeometry(PxRect(5, 5, 2805, PanelHeightTw));

    m_title->setText(Text1);
    m_title->adjustSize();
    m_text->setText(Text2);
    m_head->setText(Text3);
    m_count->setText(QString::number(shared.PopupCount));
    m_countdown->setText(QString::number(m_timeClose) + QLatin1Char('s'));
    m_close->setText(Lookup(Msg::msgClose, shared.language ? shared.language->code() : QString()));
    setCloseHover(false);

    PaintProgramGradient(m_ven2);

    // Risen from nothing: no height, its bottom edge standing above the bottom of the screen.
    m_heightTw = 0;
    m_topTw = screenHeightTw - m_heightTw - BottomGapTw;
    applyGeometry();

    if (m_predecessor && m_predecessor->isLoaded()) {
        m_phase = Phase::Waiting;
        connect(m_predecessor, &Ven::unloaded, this, &Ven::startShowing);
        connect(m_predecessor, &QObject::destroyed, this, &Ven::startShowing);
        return;
    }
    startShowing();
}

void Ven::setPredecessor(Ven* previous) {
    m_predecessor = previous;
}

void Ven::startShowing() {
    if (m_phase != Phase::Loaded && m_phase != Phase::Waiting)
        return;
    if (m_predecessor)
        disconnect(m_predecessor, nullptr, this, nullptr);
    m_phase = Phase::Opening;
    show();
    m_timerOpen->start();
}

void Ven::openTick() {
    if (m_phase != Phase::Opening)
        return;
    const int h = m_heightTw;
    for (int i = 0; i < 10; ++i) {
        if (h >= PanelHeightTw) {
            // Opened: an ordinary window from now on, which others may cover.
            m_timerOpen->stop();
            m_phase = Phase::OnDisplay;
            m_timerCount->start();
            m_timerClose->start();
            break;
        }
        const int a = std::min(h + 30, PanelHeightTw);
        m_heightTw += a - h;
        m_topTw -= a - h;
    }
    applyGeometry();
}

void Ven::countTick() {
    --m_timeClose;
    m_countdown->setText(QString::number(m_timeClose) + QLatin1Char('s'));
}

void Ven::closeTick() {
    switch (m_phase) {
    case Phase::OnDisplay:
        if (m_venReload == 0) {
            CloseFrm(50);
        } else {
            m_timerCount->stop();
            CloseFrm2(20);
        }
        break;
    case Phase::Hidden: {
        // Repeat mode: back at the place it had before it sank, with the countdown from the start.
        m_timeClose = m_timeCloseT;
        if (m_shared->PopupSound == -1 && m_shared->sound)
            m_shared->sound->play(m_shared->alertSound);
        m_heightTw = m_shownHeightTw;
        m_topTw = m_shownTopTw;
        applyGeometry();
        m_phase = Phase::OnDisplay;
        show();
        m_countdown->setText(QString::number(m_timeClose) + QLatin1Char('s'));
        m_timerCount->start();
        raise();
        break;
    }
    default:
        break;
    }
}

void Ven::circleTick() {
    if (m_shared && m_shared->random)
        MoveCircles(m_ven2, m_widthTw, m_heightTw, *m_shared->random);
}

void Ven::CloseFrm(int speed) {
    if (m_phase == Phase::Unloaded || (m_phase == Phase::Shrinking && m_afterShrink == AfterShrink::Unload))
        return;
    m_timerOpen->stop();
    m_timerClose->stop();
    m_afterShrink = AfterShrink::Unload;
    m_shrinkSpeed = speed;
    // A popup that never showed has nothing to shrink.
    if (speed == 0 || !isVisible()) {
        unload();
        return;
    }
    m_phase = Phase::Shrinking;
    m_timerShrink->start();
}

void Ven::CloseFrm2(int speed) {
    if (m_phase != Phase::OnDisplay)
        return;
    m_afterShrink = AfterShrink::Hide;
    m_shrinkSpeed = speed;
    m_shownTopTw = m_topTw;
    m_shownHeightTw = m_heightTw;
    m_phase = Phase::Sinking;
    if (speed == 0) {
        shrinkTick();
        return;
    }
    m_timerShrink->start();
}

void Ven::shrinkTick() {
    const int speed = m_shrinkSpeed;
    if (m_phase == Phase::Shrinking) {
        // First the height towards the middle, then the width. A size is never set below zero.
        if (speed != 0 && m_heightTw > ShrinkMinHeightTw) {
            m_heightTw = std::max(0, m_heightTw - speed * 10);
            m_topTw += speed * 5;
        } else if (speed != 0 && m_widthTw > ShrinkMinWidthTw) {
            m_widthTw = std::max(0, m_widthTw - speed * 10);
            m_leftTw += speed * 5;
        }
        applyGeometry();
        if (speed == 0 || (m_heightTw <= ShrinkMinHeightTw && m_widthTw <= ShrinkMinWidthTw)) {
            m_timerShrink->stop();
            unload();
        }
        return;
    }
    if (m_phase == Phase::Sinking) {
        if (speed != 0 && m_heightTw > ShrinkMinHeightTw) {
            const int drop = std::min(m_heightTw, speed * 20);
            m_heightTw -= drop;
            m_topTw += drop;
        }
        applyGeometry();
        if (speed == 0 || m_heightTw <= ShrinkMinHeightTw) {
            m_timerShrink->stop();
            hide();
            m_phase = Phase::Hidden;
        }
        return;
    }
    m_timerShrink->stop();
}

void Ven::closeByUser() {
    if (m_phase == Phase::Unloaded)
        return;
    m_venReload = 0;
    m_timerShrink->stop();
    if (m_phase == Phase::Sinking || m_phase == Phase::Hidden)
        m_phase = Phase::OnDisplay;
    CloseFrm(50);
}

void Ven::unload() {
    if (m_phase == Phase::Unloaded)
        return;
    m_phase = Phase::Unloaded;
    for (QTimer* timer : {m_timer1, m_timerOpen, m_timerCount, m_timerClose, m_timerShrink})
        timer->stop();
    if (!m_countReleased)
        m_shared->PopupCount = static_cast<qint16>(m_shared->PopupCount - 1);
    m_count->clear();
    hide();
    emit unloaded();
    deleteLater();
}

QString Ven::LcontText() const {
    return m_phase == Phase::Unloaded ? QString() : m_count->text();
}

void Ven::setCloseHover(bool hover) {
    QFont font = m_close->font();
    font.setUnderline(hover);
    m_close->setFont(font);
    QPalette pal = m_close->palette();
    pal.setColor(QPalette::WindowText, hover ? VbColor(0x00FF0000) : QColor(Qt::black));
    m_close->setPalette(pal);
}

bool Ven::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove:
        setCloseHover(watched == m_close);
        // Taken here, or the label would pass it on to the panel, which turns the link black again.
        if (watched == m_close)
            return true;
        break;
    case QEvent::Leave:
        if (watched == m_close)
            setCloseHover(false);
        break;
    case QEvent::MouseButtonRelease:
        if (watched == m_close || watched == m_venB) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            auto* widget = static_cast<QWidget*>(watched);
            if (mouse->button() == Qt::LeftButton && widget->rect().contains(mouse->position().toPoint())) {
                closeByUser();
                return true;
            }
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void Ven::paintEvent(QPaintEvent*) {
    // The fixed dialog frame: a raised edge around the panel.
    QPainter painter(this);
    QPalette frame = palette();
    frame.setColor(QPalette::Light, Qt::white);
    frame.setColor(QPalette::Midlight, QColor(0xd4, 0xd0, 0xc8));
    frame.setColor(QPalette::Mid, QColor(0x80, 0x80, 0x80));
    frame.setColor(QPalette::Dark, QColor(0x80, 0x80, 0x80));
    frame.setColor(QPalette::Shadow, QColor(0x40, 0x40, 0x40));
    qDrawWinPanel(&painter, rect(), frame, false);
}

void Ven::closeEvent(QCloseEvent* event) {
    // The popup has no control box; a close request from elsewhere closes it as "Close" does.
    event->ignore();
    closeByUser();
}

} // namespace postern
