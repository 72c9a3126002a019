#pragma once

#include <QLabel>

namespace postern {

// A label that acts on a left click (press and release over it), as the options window's labels do.
class ClickLabel final : public QLabel {
    Q_OBJECT

public:
    explicit ClickLabel(QWidget* parent = nullptr) : QLabel(parent) {}

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // A label that takes the focus (a link, MarkAsLink) is clicked by Enter, Return or Space.
    void keyPressEvent(QKeyEvent* event) override;
    // As WizardLabel: painted as any label, with a focus frame (PaintLink), and none of QLabel's focus handling.
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_pressed = false;
};

} // namespace postern
