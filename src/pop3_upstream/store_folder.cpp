/*
 * Places each account's message store under the cache folder. It names the folder by a hash, opens
 * it without following links and checks later that the path still leads to it. It lists a folder's
 * files, removes account folders by the age of their modification time, and tells whether a write
 * still leaves a free-space margin.
 */
#include "pop3_upstream/store_folder.h"

#include "platform/paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace postern::store {

namespace {

bool isLowerHex(QStringView name) {
    return std::all_of(name.begin(), name.end(),
                       [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

} // namespace

QList<QByteArray> entryNames(int dirFd) {
    QList<QByteArray> names;
    // The listing works on a duplicate because closedir() closes the descriptor it was given, so
    // dirFd stays open for the caller.
    DIR* dir = ::fdopendir(::dup(dirFd));
    if (!dir)
        return names;
    ::rewinddir(dir);
    while (const dirent* e = ::readdir(dir)) {
        // DT_UNKNOWN is kept for file systems that do not fill d_type; such a name may not be a
        // regular file.
        if (e->d_type == DT_REG || e->d_type == DT_UNKNOWN)
            names.append(QByteArray(e->d_name));
    }
    ::closedir(dir);
    // Sorting bytewise makes the order independent of readdir().
    std::sort(names.begin(), names.end());
    return names;
}

QString storeRoot(const QString& cacheRoot) {
    return QDir::cleanPath(cacheRoot + u"/messages");
}

QString accountFolderName(const QString& host, quint16 port, const QString& user) {
    // Host and port hold no NUL, so the fields cannot run into each other; the user name comes last.
    QByteArray key("postern message store");
    key += '\0';
    // Lower-casing the host maps letter-case variants to one folder.
    key += host.toLower().toUtf8();
    key += '\0';
    key += QByteArray::number(port);
    key += '\0';
    key += user.toUtf8();
    // The 32-byte digest becomes 64 lowercase hex characters, which is the form sweep() requires
    // of a folder name.
    return QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex());
}

FileDescriptor openAccountFolder(const QString& cacheRoot, const QString& name) {
    const FileDescriptor cache(paths::openPrivateDir(cacheRoot));
    if (!cache.isOpen())
        return {};
    const FileDescriptor root(paths::openPrivateSubdir(cache.get(), QStringLiteral("messages")));
    if (!root.isOpen())
        return {};
    return FileDescriptor(paths::openPrivateSubdir(root.get(), name));
}

bool isStillAt(int dirFd, const QString& path) {
    struct stat opened {};
    struct stat named {};
    // st_nlink is 0 once the folder is removed. Because lstat() does not follow links, a link at
    // the path fails S_ISDIR. Device and inode expose a replacement.
    return ::fstat(dirFd, &opened) == 0 && opened.st_nlink > 0 &&
           ::lstat(QFile::encodeName(path).constData(), &named) == 0 && S_ISDIR(named.st_mode) &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino &&
           ::faccessat(dirFd, ".", R_OK | W_OK | X_OK, AT_EACCESS) == 0;
}

QDateTime lastUsed(const QString& folder) {
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    // Seconds and nanoseconds become milliseconds; for example, 5 s and 250000000 ns give 5250.
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000, Qt::UTC);
}

int sweep(const QString& cacheRoot, int maxAgeDays, const QDateTime& now) {
    const QDir dir(storeRoot(cacheRoot));
    struct stat st {};
    // A link where the store's folder belongs is not the store's: nothing behind it is removed.
    if (::lstat(QFile::encodeName(dir.path()).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return 0;
    int removed = 0;
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : names) {
        // Only names of accountFolderName()'s form are touched.
        if (name.size() != 64 || !isLowerHex(name))
            continue;
        const QString path = dir.filePath(name);
        const QDateTime used = lastUsed(path);
        // A folder exactly maxAgeDays old is removed. One whose time can't be read is kept.
        if (!used.isValid() || used.addDays(maxAgeDays) > now)
            continue;
        if (QDir(path).removeRecursively())
            ++removed;
    }
    return removed;
}

qint64 freeSpaceMargin(qint64 fileSystemBytes) {
    // On a 1 GiB file system the margin is about 51 MiB. On 100 GiB it is capped at 200 MiB.
    return std::min<qint64>(fileSystemBytes / 20, qint64(200) * 1024 * 1024);
}

bool leavesMargin(int dirFd, qint64 bytes) {
    struct statvfs fs {};
    if (::fstatvfs(dirFd, &fs) != 0)
        return true; // the write itself tells
    const qint64 size = qint64(fs.f_blocks) * qint64(fs.f_frsize);
    const qint64 free = qint64(fs.f_bavail) * qint64(fs.f_frsize);
    // When bytes exceed the free space the difference is negative, so false.
    return free - bytes >= freeSpaceMargin(size);
}

} // namespace postern::store
