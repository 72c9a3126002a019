#include "platform/atomicfile.h"

#include "platform/logging.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace postern {

namespace {

void syncFolder(const QByteArray& file) {
    const QByteArray dir = QFile::encodeName(QFileInfo(QFile::decodeName(file)).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

QString atomicTempPath(const QString& path) {
    return path + u".tmp";
}

bool writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool writeFileAtomically(const QString& path, QByteArrayView data, unsigned mode, const QString& keepOldAs) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temp = QFile::encodeName(atomicTempPath(path));

    // A leftover of an interrupted write goes; anything that is not a plain file (a folder, say) stays and makes
    // the exclusive create below fail.
    ::unlink(temp.constData());
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode_t(mode));
    if (fd < 0) {
        const int error = errno;
        qCWarning(lcSettings) << "cannot create" << QFile::decodeName(temp) << std::strerror(error);
        return false;
    }
    bool ok = ::fchmod(fd, mode_t(mode)) == 0; // the umask may have narrowed it
    ok = ok && writeAll(fd, data.data(), data.size());
    ok = ok && ::fsync(fd) == 0;
    int savedErrno = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        qCWarning(lcSettings) << "cannot write" << QFile::decodeName(temp) << std::strerror(savedErrno);
        ::unlink(temp.constData());
        return false;
    }

    if (!keepOldAs.isEmpty()) {
        const QByteArray keep = QFile::encodeName(keepOldAs);
        ::unlink(keep.constData());
        // Where hard links are not to be had, a copy; without either the old file is not given up.
        if (::link(target.constData(), keep.constData()) != 0 && !QFile::copy(path, keepOldAs)) {
            qCWarning(lcSettings) << "cannot keep the old file as" << keepOldAs;
            ::unlink(temp.constData());
            return false;
        }
    }

    if (::rename(temp.constData(), target.constData()) != 0) {
        const int error = errno;
        qCWarning(lcSettings) << "cannot rename onto" << path << std::strerror(error);
        ::unlink(temp.constData());
        return false;
    }
    syncFolder(target);
    return true;
}

} // namespace postern
