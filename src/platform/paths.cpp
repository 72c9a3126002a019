#include "platform/paths.h"

#include "platform/logging.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

int openPrivateSubdir(int parentFd, const QString& name) {
    const QByteArray native = QFile::encodeName(name);
    if (native.isEmpty() || native.contains('/') || native == "." || native == "..")
        return -1;
    if (::mkdirat(parentFd, native.constData(), 0700) != 0 && errno != EEXIST)
        return -1;
    // Never through a link: the folder's mode is changed, and files made in it, only where it is a folder of ours.
    const int fd = ::openat(parentFd, native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        struct stat st {};
        if (::fstatat(parentFd, native.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            qCWarning(lcPlatform) << "refusing the symbolic link where a folder of the program's belongs:" << name;
        return -1;
    }
    struct stat st {};
    const bool ok =
        ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ((st.st_mode & 07777) == 0700 || ::fchmod(fd, 0700) == 0);
    if (!ok) {
        qCWarning(lcPlatform) << "refusing the folder" << name << "(not this user's, or its mode cannot be set)";
        ::close(fd);
        return -1;
    }
    return fd;
}

// The user's base folder (an XDG one, or home) that dir lies below: what is below it is the program's own.
QString userBaseOf(const QString& dir) {
    const QString bases[] = {configHome(), xdgDir("XDG_CACHE_HOME", QStringLiteral(".cache")),
                             xdgDir("XDG_STATE_HOME", QStringLiteral(".local/state")),
                             xdgDir("XDG_DATA_HOME", QStringLiteral(".local/share")), QDir::homePath()};
    for (const QString& base : bases) {
        if (dir.startsWith(base + u'/'))
            return base;
    }
    // Elsewhere (a folder given on the command line): its parent is taken as it is.
    return dir.first(qMax<qsizetype>(1, dir.lastIndexOf(u'/')));
}

int openPrivateDir(const QString& dir) {
    const QString clean = QDir::cleanPath(dir);
    if (clean.isEmpty() || !clean.startsWith(u'/') || clean == u"/")
        return -1;
    const QString base = userBaseOf(clean);
    if (!ensureDir(base))
        return -1;
    int fd = ::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Below the user's folder, each level is made and opened without following a link.
    const QStringList levels = clean.sliced(base.size()).split(u'/', Qt::SkipEmptyParts);
    for (const QString& level : levels) {
        if (fd < 0)
            break;
        const int next = openPrivateSubdir(fd, level);
        ::close(fd);
        fd = next;
    }
    if (fd < 0)
        qCWarning(lcPlatform) << "cannot use the private folder" << clean;
    return fd;
}

bool ensurePrivateDir(const QString& dir) {
    const int fd = openPrivateDir(dir);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace postern::paths
