/*
 * Works out window positions as plain arithmetic on a QRect area; ShowInFront calls the given
 * place callback around show(), then raises the window.
 */
#include "notify/placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace postern {

QRect AvailableArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QPoint BottomRightCorner(const QRect& area, const QSize& frameSize, int bottomGap) {
    // x() plus width() is one past the right pixel, so the right edges meet: area (0,0,1920,1040),
    // frame 200x120 and gap 23 give (1720,897).
    return {area.x() + area.width() - frameSize.width(), area.y() + area.height() - frameSize.height() - bottomGap};
}

QPoint Centred(const QRect& area, const QSize& frameSize) {
    QRect frame(QPoint(), frameSize);
    frame.moveCenter(area.center());
    return frame.topLeft();
}

void ShowInFront(QWidget& window, bool placeFirst, const std::function<void()>& place) {
    if (placeFirst)
        place();
    window.show();
    if (placeFirst)
        place();
    window.raise();
    if (!window.testAttribute(Qt::WA_ShowWithoutActivating))
        window.activateWindow();
}

} // namespace postern
