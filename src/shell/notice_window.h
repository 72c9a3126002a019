#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;

namespace postern {

class RandomSource;

// The frame that Frm_Port and Frm_update share: a small fixed tool window, centred on the screen, kept out of
// the task bar, with the program's gradient, its logo at the right, a small picture and drifting circles. It
// has no button; the user closes it with its close button, which only hides it.
class NoticeWindow : public QWidget {
    Q_OBJECT

public:
    // The designed client size in twips.
    static constexpr int WidthTw = 5460;
    static constexpr int HeightTw = 1140;

    // Shows the window centred in the screen's free area and raised; a window already on screen is raised where it
    // stands. It takes the focus unless Qt::WA_ShowWithoutActivating is set.
    void showNotice();

protected:
    NoticeWindow(const QString& name, RandomSource& random, QWidget* parent);

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void centre();
    void moveCircles();

    RandomSource& m_random;
    QTimer m_timer1; // 50 ms, the circles; runs only while the window is on screen
};

} // namespace postern
