#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;
class QToolButton;

namespace postern {

class RandomSource;

// The frame that Frm_Port and Frm_update share: a small fixed tool window, centred on the screen, kept out of
// the task bar, with the program's gradient, its logo at the right, a small picture and drifting circles. Its
// close button (and Escape or Enter) hides it, so that it can be closed without a window manager too.
class NoticeWindow : public QWidget {
    Q_OBJECT

public:
    // The designed client size in twips.
    static constexpr int WidthTw = 5460;
    static constexpr int HeightTw = 1140;

    // Shows the window centred in the screen's free area and raised; a window already on screen is raised where it
    // stands. It takes the focus unless Qt::WA_ShowWithoutActivating is set.
    void showNotice();
    // The close button's name and tip in language.
    void setLanguage(const QString& language);
    QToolButton* closeButton() const { return m_close; }

protected:
    NoticeWindow(const QString& name, RandomSource& random, QWidget* parent);

    void keyPressEvent(QKeyEvent* event) override;

private:
    void centre();
    void moveCircles();

    RandomSource& m_random;
    QToolButton* m_close = nullptr;
    QTimer m_timer1; // 50 ms, the circles; runs for a while after the window shows or the user comes to it
};

} // namespace postern
