/*
 * Makes a QLabel clickable. A left press and release inside it emits clicked. So does a key that
 * LinkKey accepts, when the label takes the focus.
 */
#include "shell/link_label.h"

#include "notify/access.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace postern {

void ClickLabel::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void ClickLabel::keyPressEvent(QKeyEvent* event) {
    // Auto-repeat is ignored, so holding the key down clicks only once.
    if ((focusPolicy() & Qt::TabFocus) && LinkKey(event->key()) && !event->isAutoRepeat()) {
        event->accept();
        emit clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

void ClickLabel::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event); // NOLINT(bugprone-parent-virtual-call): QLabel's would add a text control
}

void ClickLabel::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event); // NOLINT(bugprone-parent-virtual-call)
}

void ClickLabel::paintEvent(QPaintEvent* event) {
    if (focusPolicy() == Qt::NoFocus || !pixmap().isNull())
        QLabel::paintEvent(event);
    else
        PaintLink(this);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A press that started elsewhere, or a release outside the label, is no click. m_pressed is
    // cleared either way.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        emit clicked();
}

} // namespace postern
