#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <sys/types.h>

namespace postern::store {

// A descriptor that is closed with its owner.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();
    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    int release();

private:
    int m_fd = -1;
};

// Writes all of both parts at offset, as one call where the system takes it whole.
bool writeBoth(int fd, qint64 offset, QByteArrayView first, QByteArrayView second);
// Reads exactly both parts at offset; false at the end of the file or on an error. The second may be empty.
bool readBoth(int fd, qint64 offset, char* first, qint64 firstSize, char* second, qint64 secondSize);
// Renames from to to in the folder dirFd, never over a file that is there.
bool renameNoReplace(int dirFd, const QByteArray& from, const QByteArray& to);
// Takes a range of a file out of the page cache once it is on the disk (waiting for that when written is true).
// Stored messages are written once and read once soon after: holding them in the cache would only push out what
// the desktop's programs use.
void dropCached(int fd, qint64 offset, qint64 length, bool written);

// One pack of the store: its name in the account's folder and the descriptor it is read and marked through, held
// open while the pack is in use, so that a cache cleaned under the running program takes nothing the check has
// promised. A pack whose name could not be given (a failed commit) has no name: it serves its check from the
// descriptor alone, and goes with it.
class PackFile {
public:
    PackFile() = default;
    // The file name in dirFd, opened without following a link; not open when it is no regular file.
    static PackFile open(int dirFd, const QByteArray& name);
    // A file already open (a staged pack); its identity is taken from the descriptor.
    static PackFile adopt(FileDescriptor fd, QByteArray name, qint64 length);

    bool isOpen() const { return m_fd.isOpen(); }
    int fd() const { return m_fd.get(); }
    const QByteArray& name() const { return m_name; }
    bool hasName() const { return !m_name.isEmpty(); }
    qint64 length() const { return m_length; }
    void setLength(qint64 length) { m_length = length; }

    // The file under its name is still this one, as long as it was: nobody removed, replaced or cut it.
    bool isStillNamed(int dirFd) const;
    // Reads a record's header (headerLength octets) and message (size octets) at offset.
    bool readRecord(qint64 offset, qsizetype headerLength, qint64 size, QByteArray& header, QByteArray& bytes) const;
    bool readAt(char* data, qsizetype size, qint64 offset) const;
    // Marks the record at offset as removed.
    bool markRemoved(qint64 offset) const;
    // Where the first record header after pos starts (length() when there is none): a header line at the start of
    // a line whose own checksum holds. Where a damaged header hides the record's length, the next is found so.
    qint64 nextRecordAfter(qint64 pos) const;
    // Removes the name (the descriptor stays open until the pack goes).
    void unlinkFrom(int dirFd);

private:
    FileDescriptor m_fd;
    QByteArray m_name;
    qint64 m_length = 0;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

} // namespace postern::store
