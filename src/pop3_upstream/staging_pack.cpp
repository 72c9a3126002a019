#include "pop3_upstream/staging_pack.h"

#include <QStringBuilder>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace postern::store {

namespace {

// How much a temporary pack grows before its write-out to disk is started.
constexpr qint64 WriteOutBytes = 1 << 20;

} // namespace

StagingPack::StagingPack(int dirFd, quint64 firstSequence) : m_dirFd(dirFd) {
    const QByteArray base = QByteArrayLiteral("pack-") + QByteArray::number(firstSequence);
    m_temp = base + QByteArrayLiteral(".tmp");
    m_name = base + QByteArrayLiteral(".msg");
    // The mode the file is created with, narrowed by the umask at most: never wider than 0600.
    constexpr int Flags = O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    m_fd = FileDescriptor(::openat(dirFd, m_temp.constData(), Flags, 0600));
    if (!m_fd.isOpen() && errno == EEXIST && ::unlinkat(dirFd, m_temp.constData(), 0) == 0)
        m_fd = FileDescriptor(::openat(dirFd, m_temp.constData(), Flags, 0600));
}

StagingPack::~StagingPack() {
    if (m_fd.isOpen())
        ::unlinkat(m_dirFd, m_temp.constData(), 0);
}

qint64 StagingPack::append(QByteArrayView header, QByteArrayView bytes) {
    if (!m_fd.isOpen()) {
        errno = EBADF;
        return -1;
    }
    if (!writeBoth(m_fd.get(), m_length, header, bytes)) {
        const int error = errno;
        // What this record left is cut off where the system lets it; else the next record is written over it.
        (void)::ftruncate(m_fd.get(), off_t(m_length));
        errno = error;
        return -1;
    }
    const qint64 offset = m_length;
    m_length += header.size() + bytes.size();
    // The disk starts writing while the pass goes on fetching, so the flush at the commit waits only for the rest.
    // What was sent a step earlier has normally reached it by now: its pages leave the cache, and the next records
    // are written into them rather than into memory the system has not used for a while.
    if (m_length - m_writtenOut >= WriteOutBytes) {
        const qint64 before = m_writtenOut;
        ::sync_file_range(m_fd.get(), before, m_length - before, SYNC_FILE_RANGE_WRITE);
        m_writtenOut = m_length;
        dropCached(m_fd.get(), m_dropped, before - m_dropped, true);
        m_dropped = before;
    }
    return offset;
}

bool StagingPack::markRemoved(qint64 offset) const {
    return m_fd.isOpen() && ::pwrite(m_fd.get(), "postern-removed", 15, off_t(offset)) == 15;
}

bool StagingPack::readRecord(qint64 offset, qsizetype headerLength, qint64 size, QByteArray& header,
                             QByteArray& bytes) const {
    header.resize(headerLength);
    bytes.resize(qsizetype(size));
    return m_fd.isOpen() && readBoth(m_fd.get(), offset, header.data(), headerLength, bytes.data(), size);
}

PackFile StagingPack::publish() {
    if (!m_fd.isOpen())
        return {};
    // Anything a failed write left past the last record goes before the pack gets its name.
    (void)::ftruncate(m_fd.get(), off_t(m_length));
    // The pack must be on disk before its name makes it one; the rename needs no sync of its own: a crash that
    // loses it loses entries, and their messages are fetched again.
    const bool kept = ::fdatasync(m_fd.get()) == 0 && renameNoReplace(m_dirFd, m_temp, m_name);
    const int error = errno;
    if (kept)
        dropCached(m_fd.get(), m_dropped, m_length - m_dropped, false);
    else
        ::unlinkat(m_dirFd, m_temp.constData(), 0); // the descriptor keeps the bytes for this check
    PackFile pack = PackFile::adopt(std::move(m_fd), kept ? m_name : QByteArray(), m_length);
    errno = error;
    return pack;
}

} // namespace postern::store
