#include "notify/look.h"

#include <QFile>
#include <QGuiApplication>
#include <QStringList>
#include <QStyle>
#include <QWidget>

// rcc names the initialiser after the .qrc file; it must be called outside any namespace.
static void initPosternResources() {
    Q_INIT_RESOURCE(postern);
}

namespace postern {

void UseLightControlColours(QWidget* control) {
    control->setPalette(control->style()->standardPalette());
}

QFont DesignFont(const QString& family, double points, bool bold) {
    QFont font;
    static const QStringList sansNames = {QStringLiteral("MS Sans Serif"), QStringLiteral("Arial"),
                                          QStringLiteral("Tahoma"), QStringLiteral("Verdana")};
    if (sansNames.contains(family, Qt::CaseInsensitive))
        font.setFamilies({family, QStringLiteral("Liberation Sans")});
    else
        font.setFamily(family);
    font.setPixelSize(qRound(points * 96.0 / 72.0));
    font.setBold(bold);
    return font;
}

void InitPictures() {
    static const bool once = (initPosternResources(), true);
    Q_UNUSED(once);
}

QString PicturePath(const QString& name) {
    InitPictures();
    return QStringLiteral(":/postern/") + name;
}

QPixmap Picture(const QString& name) {
    const QString path = PicturePath(name);
    if (!QFile::exists(path))
        return {};
    // On a denser screen the picture drawn at twice the size (name@2x.png) stands in, at the same size on screen.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    if (ratio > 1.0 && name.endsWith(u".png")) {
        const QString twice = PicturePath(name.chopped(4) + QStringLiteral("@2x.png"));
        if (QFile::exists(twice)) {
            QPixmap sharp(twice);
            sharp.setDevicePixelRatio(2.0);
            return sharp;
        }
    }
    return QPixmap(path);
}

} // namespace postern
