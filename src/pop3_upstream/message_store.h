#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace postern {

// One message the store holds, as its index knows it (without reading the message).
struct StoredMessage {
    QByteArray uid;       // the host's unique-id (its UIDL answer)
    QByteArray localUid;  // the unique-id the mail program is given for it
    qint64 size = 0;      // octets of the message as the host sent it, unstuffed
    quint64 sequence = 0; // order of storing: a larger number was stored later

    friend bool operator==(const StoredMessage&, const StoredMessage&) = default;
};

// The messages kept on disk for one account (host, port, user) between checks, keyed by the host's unique-id.
//
// Layout: <cacheRoot>/messages/<account>/pack-<n>.msg, where <account> is the hex SHA-256 of host, port and user
// (never the password). Folders are 0700, files 0600. A pack holds the messages one commit() made entries, one
// record after another (n: the sequence of the first); a record is one header line and then the message bytes:
//   "postern-message 1 <checksum> <sequence> <size> <uid hex> <local uid hex>\n"
// The checksum is XXH64 of the message bytes seeded with XXH64 of the header after the checksum field, so a
// damaged header (a wrong local unique-id, say) is caught as surely as damaged bytes. A removed record has
// "postern-removed" in place of "postern-message" (one write of the line's first 18 bytes, in place); a pack whose
// records are all removed is deleted, and one with more than half of its bytes removed is written anew with the
// rest.
// A file of the earlier layout (<32 hex digits>.msg, one record) is a pack of one.
//
// There is no separate index: the index is read from the records' header lines when the store is opened, the
// later sequence winning where two records hold one id. Every pack is written under a temporary name, flushed
// and renamed, so no crash can leave part of a record under a real name or an index that disagrees with the
// files. Temporaries left by a crash are removed on opening.
//
// Each call does its file work at once; only commit() waits for the disk. One object per account at a time (opening
// removes temporary files, another object's staged ones too), and not for use from two threads.
class MessageStore {
public:
    // Opens (creating when needed) the account's folder under cacheRoot (paths::cacheDir() in the program) and
    // counts it as used now. isUsable() tells whether that worked; an unusable store holds nothing and keeps
    // nothing.
    MessageStore(const QString& cacheRoot, const QString& host, quint16 port, const QString& user);
    ~MessageStore();
    MessageStore(const MessageStore&) = delete;
    MessageStore& operator=(const MessageStore&) = delete;

    bool isUsable() const { return m_usable; }
    // The account's folder.
    QString folder() const { return m_folder; }
    // The folder's name for an account: the same for the same host (letter case aside), port and user only.
    static QString accountFolderName(const QString& host, quint16 port, const QString& user);
    // <cacheRoot>/messages: the folder that holds one folder per account.
    static QString storeRoot(const QString& cacheRoot);

    bool contains(QByteArrayView uid) const;
    // Every entry, oldest stored first.
    QList<StoredMessage> entries() const;
    std::optional<StoredMessage> entry(QByteArrayView uid) const;
    int count() const { return int(m_entries.size()); }
    // Octets of all stored messages (headers of the entry files not counted).
    qint64 totalBytes() const { return m_totalBytes; }

    // Writing, in two steps so that a pass of many messages waits for the disk once, not once per message:
    // stage() writes each message to a temporary file, commit() flushes them all to disk and renames each to its
    // entry's name. A staged message is no entry (contains() is false) until then, and a crash before or during
    // commit() leaves no part of it under an entry's name. Staged messages not committed are removed with the
    // store object, and temporary files a crash left are removed when the store is opened.
    //
    // Stages bytes (the message as the host sent it, without stuffing dots) for uid, to replace what uid holds;
    // the entry will count as the newest. The caller may drop its copy of the bytes afterwards. False (nothing
    // staged for uid) when it cannot be written, or when uid is empty or either id longer than 255 bytes.
    bool stage(QByteArrayView uid, QByteArrayView localUid, QByteArrayView bytes);
    // Makes every staged message an entry. Returns how many became entries (fewer when the disk failed them).
    int commit();
    // Removes the staged messages without making them entries.
    void discardStaged();
    int stagedCount() const { return int(m_staged.size()); }
    // stage() and commit() at once (committing whatever else is staged too). True when uid is now an entry with
    // these bytes.
    bool put(QByteArrayView uid, QByteArrayView localUid, QByteArrayView bytes);

    // The bytes stored under uid, read from its file now, once they match their checksum. An entry that does not
    // (a damaged or truncated file) is removed and nothing is returned: the caller never gets wrong bytes, and the
    // message is fetched again at the next check. Memory: the one message.
    std::optional<QByteArray> read(QByteArrayView uid);

    // Removes uid's entry, and anything staged for it; true when there was an entry (also when its file had
    // already gone).
    bool remove(QByteArrayView uid);
    // Removes every entry whose uid is not in hostUids (the ids the host lists now). Returns how many went.
    int retainOnly(const QSet<QByteArray>& hostUids);
    // Removes the oldest entries until totalBytes() <= maxBytes. Returns how many went.
    //
    // Oldest: with hostOrder empty, the order of storing. A retrieval pass that fetches newest first stores the
    // newest message first, so a caller that has the host's listing passes it (the host's unique-ids as it lists
    // them, message 1 first): entries then go in that order, entries the host does not list before all others,
    // and the order of storing only breaks ties.
    int enforceCap(qint64 maxBytes, const QList<QByteArray>& hostOrder = {});

    // Counts the account as used now (its folder's modification time); opening the store does this too.
    void touch();
    QDateTime lastUsed() const;

    // Removes the folders of accounts unused (lastUsed()) for maxAgeDays or more before now, under
    // storeRoot(cacheRoot). Only folders named as accountFolderName() names them are considered. Returns how many
    // went.
    static int sweep(const QString& cacheRoot, int maxAgeDays = 30,
                     const QDateTime& now = QDateTime::currentDateTimeUtc());

    // XXH64 of data with the given seed: the entries' checksum. Fast (several GB/s), 64 bits, and well mixed:
    // enough to catch a damaged file; it is no defence against someone who may write the file, nor meant to be.
    static quint64 checksum(QByteArrayView data, quint64 seed = 0);

private:
    struct Entry {
        QByteArray localUid;
        qint64 size = 0;
        quint64 sequence = 0;
        int pack = -1;     // the key of its pack in m_packs; for a staged message, StagingPack
        qint64 offset = 0; // of its header line in the pack
        qsizetype headerLength = 0;
    };
    struct Pack {
        QByteArray name;   // of its file in the folder
        qint64 length = 0; // of the file
        qint64 liveBytes = 0;
        int liveCount = 0;
    };
    static constexpr int StagingPack = -2;

    void load();
    void scanPack(const QByteArray& name);
    void dropEntry(QByteArrayView uid, const char* why);
    // Marks the record at offset of a file as removed.
    bool markRemoved(int fd, qint64 offset);
    // Takes an entry out of its pack's count, and the pack away (deleted, or written anew with what is left) once
    // most of it is removed records.
    void releaseRecord(const Entry& entry);
    void compact(int packKey);
    // Appends a record to the temporary pack (created when needed). The entry gets its place.
    bool appendStaged(QByteArrayView uid, QByteArrayView localUid, QByteArrayView bytes, Entry& entry);
    // Flushes the temporary pack and gives it its name; the key of the new pack, or -1.
    int publishStaged();
    void closeStaging(bool unlinkFile);
    int packFd(int packKey);

    QString m_folder;
    int m_dirFd = -1; // the folder, open while the store is
    bool m_usable = false;
    QHash<QByteArray, Entry> m_entries;
    QHash<QByteArray, Entry> m_staged; // written to the temporary pack, not yet entries
    QHash<int, Pack> m_packs;
    int m_nextPackKey = 0;
    // The temporary pack being written: its descriptor, names and length.
    int m_stagingFd = -1;
    QByteArray m_stagingTemp;
    QByteArray m_stagingName;
    qint64 m_stagingLength = 0;
    qint64 m_stagingWrittenOut = 0; // how much of it the disk has been asked to write out
    qint64 m_stagingDropped = 0;    // how much of it has left the page cache
    // The pack last read from, kept open: a mailbox is served mostly in order.
    int m_readKey = -1;
    int m_readFd = -1;
    qint64 m_totalBytes = 0;
    quint64 m_nextSequence = 1;
};

} // namespace postern
