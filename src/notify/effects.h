#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QWidget>

class QTimer;

// The look every window shares: a gradient background and eight small circles drifting across it.
namespace postern {

class RandomSource;

// A designed shape (rectangle or circle outline, optionally filled) whose place and size are kept in twips of
// its container, so that small moves accumulate exactly and only the drawing is rounded to pixels.
class Shape final : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Rectangle, Circle };

    Shape(Kind kind, QWidget* parent);

    Kind kind() const { return m_kind; }
    void setBorderColor(const QColor& color);
    QColor borderColor() const { return m_border; }
    // An invalid colour leaves the inside transparent.
    void setFillColor(const QColor& color);
    QColor fillColor() const { return m_fill; }

    void setPlace(double leftTw, double topTw);
    void setSizeTw(double widthTw, double heightTw);
    void setGeometryTw(double leftTw, double topTw, double widthTw, double heightTw);
    double leftTw() const { return m_leftTw; }
    double topTw() const { return m_topTw; }
    double widthTw() const { return m_widthTw; }
    double heightTw() const { return m_heightTw; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    Kind m_kind;
    QColor m_border = Qt::black;
    QColor m_fill;
    double m_leftTw = 0;
    double m_topTw = 0;
    double m_widthTw = 0;
    double m_heightTw = 0;
};

// The first circle of a window, "Obj(0)": 165 x 120 twips at (0, 0), outline only. ScatterCircles copies it.
Shape* CreateFirstCircle(QWidget* container, const QColor& border = Qt::black);

// The gradient of a target of size pixels: two triangles, (top-left, top-right, bottom-right) and (top-left,
// bottom-right, bottom-left), whose lower corners lie at three times the height, so only the upper third of the
// fade shows. Colours are interpolated linearly inside each triangle; pixel (x, y) takes the colour at that point.
QImage GradientImage(QSize pixels, const QColor& topLeft, const QColor& topRight, const QColor& bottomRight,
                     const QColor& bottomLeft);

// Paints GradientImage for the target's current size as its background. The picture is kept and drawn under
// the target's own painting until the next PaintGradient, whatever the target's palette or children do.
// A target of zero size paints nothing.
void PaintGradient(QWidget* target, const QColor& topLeft, const QColor& topRight, const QColor& bottomRight,
                   const QColor& bottomLeft);
// The program's gradient: white at the top towards sky blue at three times the height.
void PaintProgramGradient(QWidget* target);

// Makes Obj(1) to Obj(7) copies of the container's Obj(0) (reusing any that exist), shown, each at left
// int(width * r + 1) and top int(height * r + 1) twips with a fresh r per coordinate.
void ScatterCircles(QWidget* container, int widthTw, int heightTw, RandomSource& random);

// One step of the drift: every circle moves 100 or 50 twips (one draw for all) in its own direction; one that
// crosses the edge it moves towards comes back at the opposite edge at a random place along it.
void MoveCircles(QWidget* container, int widthTw, int heightTw, RandomSource& random);

// The container's circle Obj(index), or null.
Shape* Circle(QWidget* container, int index);

// A stopped timer of owner's, found by its objectName (tests look the windows' timers up by name).
QTimer* NamedTimer(QObject* owner, const char* name, int intervalMs);

// From now on timer runs only while window is on screen: shown and not minimised. An animation nobody can see
// costs no wake-ups. With restAfterMs, it also rests once the window has stood that long since it came into sight
// or the user last came to it (the pointer entered it, it was activated), so that a window left standing costs
// nothing either; the rest is a single-shot timer named after timer with "_rest", a child of timer. window must be a
// top-level window; the watch ends with the timer or the window.
void RunWhileSeen(QWidget* window, QTimer* timer, int restAfterMs = 0);

} // namespace postern
