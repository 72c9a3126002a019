#include "notify/look.h"

#include <QFile>
#include <QStringList>

// rcc names the initialiser after the .qrc file; it must be called outside any namespace.
static void initPosternResources() {
    Q_INIT_RESOURCE(postern);
}

namespace postern {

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
    return QFile::exists(path) ? QPixmap(path) : QPixmap();
}

} // namespace postern
