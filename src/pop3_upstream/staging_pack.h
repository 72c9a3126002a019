#pragma once

#include "pop3_upstream/pack_file.h"

#include <QByteArray>
#include <QByteArrayView>

namespace postern::store {

// The pack one commit makes, written under a temporary name as the messages come: made fresh for each commit and
// gone with it. Publishing flushes it and gives it its name; where that fails, the pack still serves the check
// from its descriptor, so a message that came whole is never lost to the disk within its check.
class StagingPack {
public:
    // pack-<firstSequence>.tmp in dirFd, created anew (a temporary a crash left under that name is replaced).
    StagingPack(int dirFd, quint64 firstSequence);
    StagingPack(const StagingPack&) = delete;
    StagingPack& operator=(const StagingPack&) = delete;
    ~StagingPack(); // the temporary name goes unless published

    bool isOpen() const { return m_fd.isOpen(); }
    qint64 length() const { return m_length; }
    const QByteArray& temporaryName() const { return m_temp; }
    // Appends a record; its offset, or -1 (errno set) when it could not be written whole: the records before it
    // stay as they were.
    qint64 append(QByteArrayView header, QByteArrayView bytes);
    bool markRemoved(qint64 offset) const;
    // Reads a record back before publishing (a replaced record is checked against its header when read).
    bool readRecord(qint64 offset, qsizetype headerLength, qint64 size, QByteArray& header, QByteArray& bytes) const;

    // Flushes the pack and renames it to pack-<firstSequence>.msg. The pack either way; hasName() tells whether it
    // is on the disk (errno is set when not). The staging pack is closed afterwards.
    PackFile publish();

private:
    int m_dirFd;
    FileDescriptor m_fd;
    QByteArray m_temp;
    QByteArray m_name;
    qint64 m_length = 0;
    qint64 m_writtenOut = 0; // how much the disk has been asked to write out
    qint64 m_dropped = 0;    // how much has left the page cache
};

} // namespace postern::store
