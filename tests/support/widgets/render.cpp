#include "widgets/render.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include <cstdio>

namespace postern::test {

QString renderFolder(int argc, char** argv) {
    QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("pictures");
    QDir().mkpath(folder);
    return folder;
}

bool savePicture(QWidget* widget, const QString& path) {
    QApplication::processEvents();
    return savePicture(widget->grab(), path);
}

bool savePicture(const QPixmap& picture, const QString& path) {
    const bool ok = picture.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

bool waitShown(QWidget* window) {
    return QTest::qWaitFor([&] { return window->isVisible(); }, 2000) && QTest::qWaitForWindowExposed(window);
}

} // namespace postern::test
