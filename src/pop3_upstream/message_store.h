#pragma once

#include "pop3_upstream/pack_file.h"
#include "pop3_upstream/staging_pack.h"
#include "pop3_upstream/store_index.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <map>
#include <memory>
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
// Layout: <cacheRoot>/messages/<account>/pack-<n>.msg (store_folder.h names the folders; 0700, files 0600). A pack
// holds the messages one commit() made entries, one record after another (n: the sequence of the first); the
// record format is in store_record.h. A file of the earlier layout (<32 hex digits>.msg, one record) is a pack of
// one. There is no separate index: it is read from the records' headers when the store is opened, the later
// sequence winning where two records hold one id. Every pack is written under a temporary name, flushed and
// renamed, so no crash leaves part of a record under a real name; temporaries a crash left go on opening.
//
// The cache may be cleaned at any time. beginCheck() makes sure what the store promises is there: each pack the
// index names is still the same file, as long as it was, and is held open from then on, so that a removal during
// the check takes nothing it serves; a pack gone or changed drops its entries, and a folder gone is made again.
// A commit the disk refuses still serves its messages for the check, from the staged pack's descriptor.
//
// The parts: the record codec (store_record.h), a pack and its descriptor (pack_file.h), the pack a commit makes
// (staging_pack.h), the index and its counts (store_index.h), what goes (store_retention.h), the folders
// (store_folder.h). One object per account at a time, and not for use from two threads.
class MessageStore {
public:
    // Opens (creating when needed) the account's folder under cacheRoot (paths::cacheDir() in the program) and
    // counts it as used now. isUsable() tells whether that worked; an unusable store holds nothing and keeps
    // nothing.
    MessageStore(const QString& cacheRoot, const QString& host, quint16 port, const QString& user);
    ~MessageStore();
    MessageStore(const MessageStore&) = delete;
    MessageStore& operator=(const MessageStore&) = delete;

    bool isUsable() const { return m_dir.isOpen(); }
    // The account's folder.
    QString folder() const { return m_folder; }
    // The folder's name for an account: the same for the same host (letter case aside), port and user only.
    static QString accountFolderName(const QString& host, quint16 port, const QString& user);
    // <cacheRoot>/messages: the folder that holds one folder per account.
    static QString storeRoot(const QString& cacheRoot);

    // At the start of a check: drops what is no longer on the disk as it was written (its messages are fetched
    // again), opens the folder anew where it went or changed, and holds the packs open for the check. False when
    // the folder cannot be used: the check runs without a store.
    bool beginCheck();

    bool contains(QByteArrayView uid) const { return m_index.find(uid.toByteArray()) != nullptr; }
    // Every entry, oldest stored first.
    QList<StoredMessage> entries() const;
    std::optional<StoredMessage> entry(QByteArrayView uid) const;
    int count() const { return int(m_index.count()); }
    // Octets of all stored messages (headers not counted).
    qint64 totalBytes() const { return m_index.totalBytes(); }

    // Writing, in two steps so that a pass of many messages waits for the disk once: stage() appends each message
    // to the check's staging pack, commit() flushes it and names it. A staged message is no entry until then.
    //
    // Stages bytes (the message as the host sent it, without stuffing dots) for uid, to replace what uid holds;
    // the entry will count as the newest. The caller may drop its copy afterwards. False (nothing staged for uid)
    // when it cannot be written, when the file system would be left with less than its margin free
    // (store_folder.h), or when uid is empty or either id longer than MaxUniqueIdLength. A store that cannot write
    // says so once a check.
    bool stage(QByteArrayView uid, QByteArrayView localUid, QByteArrayView bytes);
    // Makes every staged message an entry. Returns how many are kept on the disk; where the disk refused the pack,
    // its messages are entries served from its descriptor until the next beginCheck() (0 is returned then).
    int commit();
    // Removes the staged messages without making them entries.
    void discardStaged();
    int stagedCount() const { return int(m_staged.size()); }
    // stage() and commit() at once (committing whatever else is staged too). True when uid is now kept on the
    // disk with these bytes.
    bool put(QByteArrayView uid, QByteArrayView localUid, QByteArrayView bytes);

    // The bytes stored under uid once they match their checksum. An entry that does not (damaged, truncated) is
    // removed and nothing is returned: wrong bytes are never served, and the next check fetches the message.
    std::optional<QByteArray> read(QByteArrayView uid);

    // Removes uid's entry, and anything staged for it; true when there was an entry.
    bool remove(QByteArrayView uid);
    // Removes every entry whose uid is not in hostUids (the ids the host lists now). Returns how many went.
    int retainOnly(const QSet<QByteArray>& hostUids);
    // Removes the oldest entries (store_retention.h, overCap) until totalBytes() <= maxBytes; how many went.
    int enforceCap(qint64 maxBytes, const QList<QByteArray>& hostOrder = {});

    // Counts the account as used now (its folder's modification time), opening the folder anew where it is not
    // usable (gone, or refused) and can be now; opening the store does this too.
    void touch();
    QDateTime lastUsed() const;

    // Removes the folders of accounts unused (lastUsed()) for maxAgeDays or more before now, under
    // storeRoot(cacheRoot). Only folders named as accountFolderName() names them are considered. Returns how many
    // went.
    static int sweep(const QString& cacheRoot, int maxAgeDays = 30,
                     const QDateTime& now = QDateTime::currentDateTimeUtc());

    // The records' checksum: XXH64 of data with the given seed.
    static quint64 checksum(QByteArrayView data, quint64 seed = 0);

private:
    void open();
    void close();
    void load();
    void scanPack(store::PackFile file);
    // Takes an entry's record away: marked removed, and its pack deleted or written anew when little is left.
    void releaseRecord(const store::IndexEntry& gone);
    void dropPack(int key);
    // Writes the live records of the packs anew into one, and drops them.
    void compact(const QList<int>& keys);
    void mergeSmallPacks();
    bool stagingPackOpen(quint64 sequence);
    void warnWrite(const char* what, int error);

    QString m_cacheRoot;
    QString m_folder;
    store::FileDescriptor m_dir;
    store::StoreIndex m_index;
    std::map<int, store::PackFile> m_packs;
    int m_nextPackKey = 0;
    quint64 m_nextSequence = 1;
    std::unique_ptr<store::StagingPack> m_staging;
    QHash<QByteArray, store::IndexEntry> m_staged; // in m_staging, not yet entries
    bool m_writeWarned = false;                    // this check has said that the store cannot write
};

} // namespace postern
