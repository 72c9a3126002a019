/*
 * Helpers shared by the render programs: picking the output folder and the palette, waiting until
 * a window can be grabbed, and writing grabs as picture files with one report line each.
 */
#include "widgets/render.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <utility>

namespace postern::test {

// Starts from the default palette and overrides only the listed roles, so every other role keeps
// its default colour.
QPalette DarkPalette() {
    QPalette p;
    const QColor window(53, 53, 53);
    const QColor white(Qt::white);
    const std::pair<QPalette::ColorRole, QColor> roles[] = {
        {QPalette::Window, window},
        {QPalette::WindowText, white},
        {QPalette::Base, QColor(42, 42, 42)},
        {QPalette::AlternateBase, window},
        {QPalette::Text, white},
        {QPalette::Button, window},
        {QPalette::ButtonText, white},
        {QPalette::BrightText, QColor(Qt::red)},
        {QPalette::Light, QColor(80, 80, 80)},
        {QPalette::Midlight, QColor(66, 66, 66)},
        {QPalette::Mid, QColor(40, 40, 40)},
        {QPalette::Dark, QColor(30, 30, 30)},
        {QPalette::Shadow, QColor(10, 10, 10)},
        {QPalette::Highlight, QColor(42, 130, 218)},
        {QPalette::HighlightedText, QColor(Qt::black)},
        {QPalette::ToolTipBase, window},
        {QPalette::ToolTipText, white},
        {QPalette::PlaceholderText, QColor(160, 160, 160)},
        {QPalette::Link, QColor(100, 170, 255)},
    };
    for (const auto& [role, colour] : roles)
        p.setColor(role, colour);
    return p;
}

// The palette is set before the folder is chosen, so it is in place before any window is drawn;
// the result of mkpath is not checked, and the folder name is returned either way.
QString renderFolder(int argc, char** argv) {
    if (qgetenv("POSTERN_RENDER_PALETTE") == "dark")
        QApplication::setPalette(DarkPalette());
    // argv[1] is decoded with the local 8-bit encoding.
    QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("pictures");
    QDir().mkpath(folder);
    return folder;
}

bool savePicture(QWidget* widget, const QString& path) {
    // Runs pending events so queued layout and paint requests take effect before the grab.
    QApplication::processEvents();
    return savePicture(widget->grab(), path);
}

bool savePicture(const QPixmap& picture, const QString& path) {
    const bool ok = picture.save(path);
    // This line is the report each render program prints for every file.
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

bool waitShown(QWidget* window) {
    // Up to 2000 ms for the window to become visible, and only then the wait for it to be exposed.
    return QTest::qWaitFor([&] { return window->isVisible(); }, 2000) && QTest::qWaitForWindowExposed(window);
}

} // namespace postern::test
