#pragma once

#include <QPalette>
#include <QString>

class QPixmap;
class QWidget;

// What the render programs (postern_render_*) share: each takes the folder for its pictures as its first argument,
// writes PNG files there and reports every file on standard output as "wrote <path>" or "FAILED <path>".
namespace postern::test {

// A palette as dark desktop themes give: light text on dark grey.
QPalette DarkPalette();

// The folder named by the first argument ("pictures" without one), created when missing. With
// POSTERN_RENDER_PALETTE=dark in the environment the windows are drawn in DarkPalette().
QString renderFolder(int argc, char** argv);

// Writes what the widget shows, once pending layout requests have run.
bool savePicture(QWidget* widget, const QString& path);
bool savePicture(const QPixmap& picture, const QString& path);

// Waits until the window is visible and exposed, as it must be before it is grabbed.
bool waitShown(QWidget* window);

} // namespace postern::test
