/*
 * The store's low-level file work: a move-only owner of a descriptor, positioned two-part reads
 * and writes that carry on after partial transfers and EINTR, a rename that never replaces, and
 * dropping ranges from the page cache. PackFile keeps an open descriptor with the device, inode
 * and length it had, so isStillNamed can tell whether the name still leads to the same file.
 * Record reads, removal marks and the scan for the next header all go through that descriptor, so
 * they still work after the name is gone.
 */
#include "pop3_upstream/pack_file.h"

#include "pop3_upstream/store_record.h"

#include <QtGlobal>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <utility>

namespace postern::store {

// The descriptor held now is closed before the other is taken, so a move-assign does not leak it;
// the self check stops it closing the descriptor it would then keep.
FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.release();
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (m_fd >= 0)
        ::close(m_fd);
}

int FileDescriptor::release() {
    return std::exchange(m_fd, -1);
}

bool writeBoth(int fd, qint64 offset, QByteArrayView first, QByteArrayView second) {
    while (!first.isEmpty() || !second.isEmpty()) {
        std::array<iovec, 2> parts{};
        int count = 0;
        for (const QByteArrayView part : {first, second}) {
            if (!part.isEmpty())
                parts.at(count++) = iovec{const_cast<char*>(part.data()), size_t(part.size())};
        }
        const ssize_t n = ::pwritev(fd, parts.data(), count, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of zero octets would loop for ever; it fails with EIO, so errno gives the
            // caller a reason.
            if (n == 0)
                errno = EIO;
            return false;
        }
        // After a partial write the n octets come off first, then off second: first 10 and second
        // 100 with n = 25 leave first empty and the last 85 of second.
        offset += n;
        const qsizetype fromFirst = qMin<qsizetype>(n, first.size());
        first = first.sliced(fromFirst);
        second = second.sliced(qMin<qsizetype>(n - fromFirst, second.size()));
    }
    return true;
}

bool readBoth(int fd, qint64 offset, char* first, qint64 firstSize, char* second, qint64 secondSize) {
    const qint64 total = firstSize + secondSize;
    qint64 done = 0;
    while (done < total) {
        std::array<iovec, 2> parts{};
        int count = 0;
        if (done < firstSize)
            parts.at(count++) = iovec{first + done, size_t(firstSize - done)};
        // How much of second is read: with firstSize 10 and done 25 it is 15.
        const qint64 inSecond = qMax<qint64>(done - firstSize, 0);
        if (inSecond < secondSize)
            parts.at(count++) = iovec{second + inSecond, size_t(secondSize - inSecond)};
        const ssize_t n = ::preadv(fd, parts.data(), count, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file ended before total octets, as when a record is shorter than its
        // header says; errno is left as it is.
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Where the file system cannot rename that way (some network file systems), a rename after looking: one store
// object works in a folder at a time.
bool renameNoReplace(int dirFd, const QByteArray& from, const QByteArray& to) {
    if (::renameat2(dirFd, from.constData(), dirFd, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Only flags the file system does not support lead to the fallback; any other error, EEXIST
    // included, fails here.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    struct stat st {};
    if (::fstatat(dirFd, to.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    // The fallback renames only when the stat found no file; any other stat error fails.
    return errno == ENOENT && ::renameat(dirFd, from.constData(), dirFd, to.constData()) == 0;
}

void dropCached(int fd, qint64 offset, qint64 length, bool written) {
    if (fd < 0 || length <= 0)
        return;
    // Written pages are first waited onto the disk, since the advice to drop them passes over
    // dirty pages.
    if (written)
        ::sync_file_range(fd, offset, length,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    ::posix_fadvise(fd, offset, length, POSIX_FADV_DONTNEED);
}

PackFile PackFile::open(int dirFd, const QByteArray& name) {
    // O_NOFOLLOW refuses a link under the pack's name, and O_NONBLOCK keeps the open from waiting
    // on a FIFO; the S_ISREG check then turns both away.
    FileDescriptor fd(::openat(dirFd, name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!fd.isOpen() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return adopt(std::move(fd), name, qint64(st.st_size));
}

PackFile PackFile::adopt(FileDescriptor fd, QByteArray name, qint64 length) {
    PackFile pack;
    struct stat st {};
    // Device and inode come from the descriptor, but the length is the caller's, and isStillNamed
    // compares against it.
    if (::fstat(fd.get(), &st) != 0)
        return pack;
    pack.m_fd = std::move(fd);
    pack.m_name = std::move(name);
    pack.m_length = length;
    pack.m_device = st.st_dev;
    pack.m_inode = st.st_ino;
    return pack;
}

bool PackFile::isStillNamed(int dirFd) const {
    struct stat st {};
    return hasName() && ::fstatat(dirFd, m_name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
           st.st_dev == m_device && st.st_ino == m_inode && qint64(st.st_size) == m_length;
}

bool PackFile::readRecord(qint64 offset, qsizetype headerLength, qint64 size, QByteArray& header,
                          QByteArray& bytes) const {
    header.resize(headerLength);
    bytes.resize(qsizetype(size));
    return isOpen() && readBoth(fd(), offset, header.data(), headerLength, bytes.data(), size);
}

bool PackFile::readAt(char* data, qsizetype size, qint64 offset) const {
    return isOpen() && readBoth(fd(), offset, data, size, nullptr, 0);
}

bool PackFile::markRemoved(qint64 offset) const {
    // Never past the end of a file someone cut short: the mark would only make it longer.
    struct stat st {};
    // The bound is the file's size now, from fstat, not m_length.
    return isOpen() && ::fstat(fd(), &st) == 0 && offset + RemovedMark.size() <= qint64(st.st_size) &&
           ::pwrite(fd(), RemovedMark.data(), size_t(RemovedMark.size()), off_t(offset)) == ssize_t(RemovedMark.size());
}

qint64 PackFile::nextRecordAfter(qint64 pos) const {
    constexpr qsizetype Chunk = 1 << 20;
    QByteArray buffer;
    // Each chunk starts MaxHeaderBytes before the end of the one before, so a header that crosses
    // a boundary is read whole in the next chunk. Starting at pos + 1 passes over a header at pos.
    for (qint64 at = pos + 1; at < m_length; at += Chunk - MaxHeaderBytes) {
        buffer.resize(qsizetype(qMin<qint64>(Chunk, m_length - at)));
        if (!readAt(buffer.data(), buffer.size(), at))
            break;
        for (qsizetype i = buffer.indexOf("\npostern-"); i >= 0; i = buffer.indexOf("\npostern-", i + 1)) {
            // A match within MaxHeaderBytes of the chunk's end lies in the overlap, so the next
            // chunk sees it whole; the last chunk tries it as it stands.
            if (i + 1 + MaxHeaderBytes > buffer.size() && at + buffer.size() < m_length)
                break; // read again with the next chunk, whole
            // parseHeader must accept the header, checksum included, so message text that contains
            // the marker is not taken for a record.
            if (parseHeader(QByteArrayView(buffer).sliced(i + 1)))
                return at + i + 1;
        }
        if (at + buffer.size() >= m_length)
            break;
    }
    // Reached too when a read fails.
    return m_length;
}

void PackFile::unlinkFrom(int dirFd) {
    if (hasName())
        ::unlinkat(dirFd, m_name.constData(), 0);
    m_name.clear();
}

} // namespace postern::store
