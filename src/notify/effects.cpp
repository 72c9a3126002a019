/*
 * Draws the decoration shared by the windows and drives its motion. Shape widgets keep place and
 * size in twips and convert to pixels with Px only when placed. A gradient image is computed once
 * per PaintGradient and drawn by an event filter just before the target paints itself. Circles are
 * found by their names Obj(0) to Obj(7): CreateFirstCircle must make Obj(0) before ScatterCircles
 * can copy it, and MoveCircles steps whichever exist. RunWhileSeen attaches a watcher that starts
 * and stops a timer from the window's show, hide, state and activation events.
 */
#include "notify/effects.h"

#include "notify/access.h"

#include "notify/look.h"
#include "platform/services.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>

namespace postern {

namespace {

// Circle finds circles only by this name, so ScatterCircles and MoveCircles rely on every circle
// being named through it.
QString circleName(int index) {
    return QStringLiteral("Obj(%1)").arg(index);
}

// Whole part of size * r + 1: a random coordinate from 1 to size.
int randomCoordinate(int size, RandomSource& random) {
    // With size 690: r = 0.5 gives floor(345 + 1) = 346, and r = 0.999 gives floor(689.31 + 1) =
    // 690.
    return static_cast<int>(std::floor(size * random.next() + 1.0));
}

// Holds the gradient picture of one target and draws it before the target paints itself.
class GradientBackground final : public QObject {
public:
    // As a child of the target it is deleted with it; its object name is how PaintGradient finds
    // it again, so a target keeps a single filter however often it is repainted.
    explicit GradientBackground(QWidget* target) : QObject(target) {
        setObjectName(QStringLiteral("gradientBackground"));
        target->installEventFilter(this);
    }

    void setImage(QImage image) { m_image = std::move(image); }

    // Paint events reach this filter before the target's paintEvent, so the image lies under
    // everything the target draws; clipping to the event's region redraws only the damaged part.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_image.isNull()) {
            auto* target = static_cast<QWidget*>(watched);
            QPainter painter(target);
            painter.setClipRegion(static_cast<QPaintEvent*>(event)->region());
            painter.drawImage(0, 0, m_image);
        }
        // Returning false lets the paint event go on to the target; consuming it would leave only
        // the gradient.
        return false;
    }

private:
    QImage m_image;
};

} // namespace

// The default border is black and the fill invalid, so a new shape is an outline only.
Shape::Shape(Kind kind, QWidget* parent) : QWidget(parent), m_kind(kind) {
    // Circles, frames and bars are drawn decoration: a screen reader has nothing to say about them.
    HideFromAssistiveTech(this);
    // Clicks fall through to whatever lies under the shape, and with no system background the
    // pixels outside a circle keep the parent's painting.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void Shape::setBorderColor(const QColor& color) {
    m_border = color;
    update();
}

void Shape::setFillColor(const QColor& color) {
    m_fill = color;
    update();
}

// Every setter stores twips and then calls place, so the widget geometry always follows the stored
// values; setPlace keeps the size.
void Shape::setPlace(double leftTw, double topTw) {
    m_leftTw = leftTw;
    m_topTw = topTw;
    place();
}

void Shape::setSizeTw(double widthTw, double heightTw) {
    m_widthTw = widthTw;
    m_heightTw = heightTw;
    place();
}

void Shape::setGeometryTw(double leftTw, double topTw, double widthTw, double heightTw) {
    m_leftTw = leftTw;
    m_topTw = topTw;
    m_widthTw = widthTw;
    m_heightTw = heightTw;
    place();
}

void Shape::place() {
    // Widget sizes are bounded; a shape set far larger than any screen is drawn at the bound.
    const auto bounded = [](double tw) { return std::clamp(tw, -1.0e8, 1.0e8); };
    // A negative width or height ends as a widget of zero pixels, which paintEvent then skips.
    setGeometry(Px(bounded(m_leftTw)), Px(bounded(m_topTw)), std::max(0, Px(bounded(m_widthTw))),
                std::max(0, Px(bounded(m_heightTw))));
}

void Shape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = width();
    const int h = height();
    // A zero-width shape, such as an empty progress bar, draws nothing.
    if (w <= 0 || h <= 0)
        return;
    if (m_kind == Kind::Rectangle) {
        if (m_fill.isValid())
            painter.fillRect(rect(), m_fill);
        painter.setPen(m_border);
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen on a rectangle of w - 1 by h - 1 covers exactly the w by h pixels of the
        // widget.
        painter.drawRect(0, 0, w - 1, h - 1);
        return;
    }
    // A circle as wide as the box's smaller side, centred in the box.
    painter.setRenderHint(QPainter::Antialiasing);
    const double d = std::min(w, h);
    // For an 11 x 8 box: d = 8 and the circle is (2.0, 0.5, 7, 7); the half-pixel offset puts the
    // 1-pixel pen on pixel centres so the antialiased outline stays inside the widget.
    const QRectF circle((w - d) / 2.0 + 0.5, (h - d) / 2.0 + 0.5, d - 1.0, d - 1.0);
    painter.setPen(QPen(m_border, 1.0));
    painter.setBrush(m_fill.isValid() ? QBrush(m_fill) : QBrush(Qt::NoBrush));
    painter.drawEllipse(circle);
}

Shape* CreateFirstCircle(QWidget* container, const QColor& border) {
    auto* circle = new Shape(Shape::Kind::Circle, container);
    circle->setObjectName(circleName(0));
    circle->setBorderColor(border);
    circle->setGeometryTw(0, 0, 165, 120);
    // Lowered to the bottom of its siblings, so labels and bars of the container are drawn over
    // the circles.
    circle->lower();
    circle->show();
    return circle;
}

QImage GradientImage(QSize pixels, const QColor& topLeft, const QColor& topRight, const QColor& bottomRight,
                     const QColor& bottomLeft) {
    if (pixels.isEmpty())
        return {};
    QImage image(pixels, QImage::Format_RGB32);
    const double w = pixels.width();
    // The lower corners are placed at three times the height, so v runs only from 0 up to just
    // under 1/3.
    const double h3 = 3.0 * pixels.height();
    struct Rgb {
        double r, g, b;
    };
    const auto rgb = [](const QColor& c) { return Rgb{double(c.red()), double(c.green()), double(c.blue())}; };
    const Rgb c0 = rgb(topLeft), c1 = rgb(topRight), c2 = rgb(bottomRight), c3 = rgb(bottomLeft);
    // Channels are interpolated at 16 bits and cut to 8, so the fraction is dropped, not rounded.
    const auto channel = [](double v) { return std::clamp(static_cast<int>(std::floor(v + 1e-9)), 0, 255); };

    for (int y = 0; y < pixels.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const double v = y / h3;
        for (int x = 0; x < pixels.width(); ++x) {
            const double u = x / w;
            // Above the diagonal from the top-left to the far bottom-right corner: triangle (0, 1, 2);
            // below it: triangle (0, 2, 3). Each is a plain barycentric blend of its three corners.
            double a, b, c, d;
            // At u = 0.5, v = 0.2 the weights are a = 0.5, b = 0.3, c = 0.2, d = 0; in the other
            // branch u = 0.1, v = 0.3 gives a = 0.7, c = 0.1, d = 0.2. Both sets sum to 1, so
            // every channel stays within the corner colours.
            if (v <= u) {
                a = 1.0 - u;
                b = u - v;
                c = v;
                d = 0.0;
            } else {
                a = 1.0 - v;
                b = 0.0;
                c = u;
                d = v - u;
            }
            // Format_RGB32 takes qRgb values whose alpha is always opaque.
            line[x] = qRgb(channel(a * c0.r + b * c1.r + c * c2.r + d * c3.r),
                           channel(a * c0.g + b * c1.g + c * c2.g + d * c3.g),
                           channel(a * c0.b + b * c1.b + c * c2.b + d * c3.b));
        }
    }
    return image;
}

void PaintGradient(QWidget* target, const QColor& topLeft, const QColor& topRight, const QColor& bottomRight,
                   const QColor& bottomLeft) {
    if (!target)
        return;
    // Reusing a background found among direct children keeps repeated calls from stacking filters
    // on one target.
    auto* background =
        target->findChild<GradientBackground*>(QStringLiteral("gradientBackground"), Qt::FindDirectChildrenOnly);
    if (!background)
        background = new GradientBackground(target);
    // Clear the old picture first: a target of zero size is left without one.
    background->setImage(GradientImage(target->size(), topLeft, topRight, bottomRight, bottomLeft));
    // The new image shows on the next paint, which this schedules.
    target->update();
}

// With equal top corners and equal bottom corners both triangles reduce to white * (1 - v) + sky *
// v, so the fade runs only downwards, whatever the column.
void PaintProgramGradient(QWidget* target) {
    const QColor white = VbColor(ColorWhite);
    const QColor sky = VbColor(ColorSkyBlue);
    PaintGradient(target, white, white, sky, sky);
}

// Only direct children are searched; a null container gives null.
Shape* Circle(QWidget* container, int index) {
    return container ? container->findChild<Shape*>(circleName(index), Qt::FindDirectChildrenOnly) : nullptr;
}

void ScatterCircles(QWidget* container, int widthTw, int heightTw, RandomSource& random) {
    Shape* first = Circle(container, 0);
    // Without Obj(0) there is nothing to copy, so no circle is made or moved.
    if (!first)
        return;
    for (int i = 1; i <= 7; ++i) {
        Shape* circle = Circle(container, i);
        // Circles that already exist are only moved, so loading a window again does not pile up
        // copies; new ones take kind, colours and size from Obj(0).
        if (!circle) {
            circle = new Shape(first->kind(), container);
            circle->setObjectName(circleName(i));
            circle->setBorderColor(first->borderColor());
            circle->setFillColor(first->fillColor());
            circle->setSizeTw(first->widthTw(), first->heightTw());
            // Stacked under Obj(0), which sits at the bottom, so every copy stays under the
            // container's other children.
            circle->stackUnder(first);
        }
        // Left is drawn before top, each with its own number from the source.
        const int left = randomCoordinate(widthTw, random);
        const int top = randomCoordinate(heightTw, random);
        circle->setPlace(left, top);
        circle->show();
    }
}

void MoveCircles(QWidget* container, int widthTw, int heightTw, RandomSource& random) {
    if (!container)
        return;
    // Direction of each circle, and the edge it leaves through: the bottom, the top, the right or the left.
    enum class Exit { Bottom, Top, Right, Left };
    struct Drift {
        int dx, dy;
        Exit exit;
    };
    static constexpr std::array<Drift, 8> drifts = {{{+1, +1, Exit::Bottom},
                                                     {-1, -1, Exit::Top},
                                                     {-1, +1, Exit::Bottom},
                                                     {+1, -1, Exit::Top},
                                                     {+1, 0, Exit::Right},
                                                     {-1, 0, Exit::Left},
                                                     {0, +1, Exit::Bottom},
                                                     {0, -1, Exit::Top}}};

    // r * 2 + 1 lies in [1, 3): r = 0.3 gives 1.6, cut to 1, and a step of 100; r = 0.7 gives 2.4,
    // cut to 2, and a step of 50. One draw sets the step of every circle in this tick.
    const int step = static_cast<int>(random.next() * 2 + 1) == 1 ? 100 : 50;
    for (int i = 0; i < 8; ++i) {
        Shape* circle = Circle(container, i);
        if (!circle)
            continue;
        // Circle i always takes drift i, so Obj(0) runs down-right, Obj(4) right and Obj(7) up;
        // only the edge named in its drift is checked.
        const Drift& drift = drifts[static_cast<size_t>(i)];
        double left = circle->leftTw() + drift.dx * step;
        double top = circle->topTw() + drift.dy * step;
        switch (drift.exit) {
        case Exit::Bottom:
            // With heightTw 690, a circle at top 650 moving down by 100 reaches 750 > 690, so it
            // starts again at top 0 with a new random left from 1 to widthTw.
            if (top > heightTw) {
                top = 0;
                left = randomCoordinate(widthTw, random);
            }
            break;
        case Exit::Top:
            if (top < 0) {
                top = heightTw;
                left = randomCoordinate(widthTw, random);
            }
            break;
        case Exit::Right:
            if (left > widthTw) {
                left = 0;
                top = randomCoordinate(heightTw, random);
            }
            break;
        case Exit::Left:
            if (left < 0) {
                left = widthTw;
                top = randomCoordinate(heightTw, random);
            }
            break;
        }
        circle->setPlace(left, top);
    }
}

namespace {

// Starts and stops a timer as its window shows, hides, minimises and comes back; with a rest time, also as the
// user comes to the window and leaves it alone.
class SeenWatch final : public QObject {
public:
    // Owned by the timer, so it is deleted with it; the window is held through QPointer, so once
    // the window is gone follow does nothing.
    SeenWatch(QWidget* window, QTimer* timer, int restAfterMs)
        : QObject(timer), m_window(window), m_timer(timer), m_rest(new QTimer(this)) {
        m_rest->setObjectName(timer->objectName() + QStringLiteral("_rest"));
        m_rest->setSingleShot(true);
        m_rest->setInterval(restAfterMs);
        // The rest timer fires once after restAfterMs of sight; the animation then stays stopped
        // until wake clears m_resting.
        connect(m_rest, &QTimer::timeout, this, [this] {
            m_resting = true;
            m_timer->stop();
        });
        window->installEventFilter(this);
        // Waking at once starts the timer straight away when the window is already on screen.
        wake();
    }

protected:
    // Only the watched window's events count; Hide just rechecks, which stops the timer, while the
    // other kinds also end a rest.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window) {
            switch (event->type()) {
            case QEvent::Hide:
                follow();
                break;
            case QEvent::Show:
            case QEvent::WindowStateChange:
            case QEvent::WindowActivate:
            case QEvent::Enter:
                wake();
                break;
            default:
                break;
            }
        }
        // The event is never consumed, so the window still handles it.
        return QObject::eventFilter(watched, event);
    }

private:
    // The window has come into sight or the user to it: the timer runs (again), for the rest time from now.
    void wake() {
        m_resting = false;
        follow();
    }

    void follow() {
        if (!m_window)
            return;
        const bool seen = m_window->isVisible() && !m_window->isMinimized();
        // The isActive check matters because starting a running QTimer restarts its interval and
        // would delay its next tick; the rest timer, by contrast, is restarted on purpose so the
        // rest counts from now, and an interval of 0 means no rest.
        if (seen && !m_resting) {
            if (!m_timer->isActive())
                m_timer->start();
            if (m_rest->interval() > 0)
                m_rest->start();
        } else {
            m_timer->stop();
            if (!seen)
                m_rest->stop();
        }
    }

    QPointer<QWidget> m_window;
    QTimer* m_timer;
    QTimer* m_rest;
    bool m_resting = false;
};

} // namespace

// The watch owns itself through the timer, so nothing is returned; a null window or timer attaches
// nothing.
void RunWhileSeen(QWidget* window, QTimer* timer, int restAfterMs) {
    if (window && timer)
        new SeenWatch(window, timer, restAfterMs);
}

// A new QTimer does not run until started; the name must be Latin-1 text.
QTimer* NamedTimer(QObject* owner, const char* name, int intervalMs) {
    auto* timer = new QTimer(owner);
    timer->setObjectName(QLatin1StringView(name));
    timer->setInterval(intervalMs);
    return timer;
}

} // namespace postern
