#include "platform/paths.h"

#include "platform/logging.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace postern::paths {

namespace {

// An XDG variable counts only when it holds an absolute path; otherwise the default under the home folder.
QString xdgDir(const char* variable, const QString& fallbackUnderHome) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + u'/' + fallbackUnderHome);
}

} // namespace

QString configHome() {
    return xdgDir("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QString configDir() {
    return configHome() + u"/KorvaMAIL";
}

QString settingsFile() {
    return configDir() + u"/settings.reg";
}

QString autostartFile() {
    return configHome() + u"/autostart/KorvaMAIL.desktop";
}

QString cacheDir() {
    QString dir = xdgDir("XDG_CACHE_HOME", QStringLiteral(".cache")) + u"/KorvaMAIL";
    if (!ensurePrivateDir(dir))
        qCWarning(lcPlatform) << "cannot create the private folder" << dir;
    return dir;
}

QString runtimeDir() {
    const QString value = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!value.isEmpty() && QDir::isAbsolutePath(value) && QFileInfo(value).isDir())
        return QDir::cleanPath(value);
    return cacheDir();
}

bool ensureDir(const QString& dir) {
    const QString clean = QDir::cleanPath(dir);
    if (clean.isEmpty())
        return false;
    if (QFileInfo(clean).isDir())
        return true;
    // Walk down from the root, creating each missing level with 0700 so that nothing is ever wider.
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    QString path;
    const QStringList parts = clean.split(u'/');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            path += u'/';
        path += parts[i];
        if (parts[i].isEmpty() || QFileInfo(path).isDir())
            continue;
        if (!QDir().mkdir(path, owner) && !QFileInfo(path).isDir())
            return false;
    }
    return QFileInfo(clean).isDir();
}

bool ensurePrivateDir(const QString& dir) {
    if (!ensureDir(dir))
        return false;
    const QByteArray native = QFile::encodeName(QDir::cleanPath(dir));
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return false;
    if ((st.st_mode & 07777) == 0700)
        return true;
    return ::chmod(native.constData(), 0700) == 0;
}

} // namespace postern::paths
