#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>

class QWidget;

namespace postern {

// Where the program's windows stand. Every place is measured in the screen's available area, the part that
// panels, docks and top bars leave free, so that none of them covers a window's edge.

// The available area of the primary screen; 1024 x 768 at the origin when there is no screen at all.
QRect AvailableArea();
// The top-left point of a frame of frameSize standing in area's bottom-right corner, bottomGap pixels above the
// area's bottom edge.
QPoint BottomRightCorner(const QRect& area, const QSize& frameSize, int bottomGap);
// The top-left point of a frame of frameSize centred in area.
QPoint Centred(const QRect& area, const QSize& frameSize);

// Shows window in front. When placeFirst, place() puts it in its place both before it shows, so that it does not
// appear anywhere else, and after, once its frame's size is known. It takes the keyboard unless
// Qt::WA_ShowWithoutActivating is set on it.
void ShowInFront(QWidget& window, bool placeFirst, const std::function<void()>& place);

} // namespace postern
