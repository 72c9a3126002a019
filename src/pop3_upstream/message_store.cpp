/*
 * Keeps fetched messages on disk, one folder per account, as pack files of records. Each record is
 * a header naming id, local id and sequence, followed by the message bytes, and an in-memory index
 * maps each id to its pack and offset. Opening scans every pack, keeps the highest-sequence record
 * of each id, marks the rest removed, and drops or rewrites packs that are empty, sparse or too
 * many. A check stages new records into one temporary pack, and commit() publishes it and indexes
 * them. Removing or replacing a record marks it removed, which may drop or compact its pack, and
 * reads that fail their checks drop the entry.
 */
#include "pop3_upstream/message_store.h"

#include "pop3_upstream/store_folder.h"
#include "pop3_upstream/store_record.h"
#include "pop3_upstream/store_retention.h"
#include "pop3_upstream/upstream_logging.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace postern {

using store::IndexEntry;
using store::PackFile;

quint64 MessageStore::checksum(QByteArrayView data, quint64 seed) {
    return store::checksum(data, seed);
}

QString MessageStore::storeRoot(const QString& cacheRoot) {
    return store::storeRoot(cacheRoot);
}

QString MessageStore::accountFolderName(const QString& host, quint16 port, const QString& user) {
    return store::accountFolderName(host, port, user);
}

int MessageStore::sweep(const QString& cacheRoot, int maxAgeDays, const QDateTime& now) {
    return store::sweep(cacheRoot, maxAgeDays, now);
}

MessageStore::MessageStore(const QString& cacheRoot, const QString& host, quint16 port, const QString& user)
    : m_cacheRoot(cacheRoot), m_folder(storeRoot(cacheRoot) + u'/' + accountFolderName(host, port, user)) {
    open();
    touch();
}

MessageStore::~MessageStore() {
    // Records staged but not committed are lost with their temporary pack; only commit() keeps
    // them.
    discardStaged();
}

void MessageStore::open() {
    // Closing first means a reopen starts with no index, no packs and nothing staged.
    close();
    m_dir = store::openAccountFolder(m_cacheRoot, QFileInfo(m_folder).fileName());
    if (!m_dir.isOpen()) {
        qCWarning(lcUpstream) << "cannot use the message store folder" << m_folder;
        return;
    }
    load();
}

void MessageStore::close() {
    discardStaged();
    m_packs.clear();
    m_index = store::StoreIndex();
    m_dir = store::FileDescriptor();
}

void MessageStore::load() {
    for (const QByteArray& name : store::entryNames(m_dir.get())) {
        if (name.endsWith(".tmp")) {
            // What a write left when it was cut short: never a message.
            ::unlinkat(m_dir.get(), name.constData(), 0);
            continue;
        }
        if (!name.endsWith(".msg"))
            continue;
        // A later pack is never named as an earlier one was, even when every record of that one is gone.
        if (name.startsWith("pack-")) {
            bool ok = false;
            // For "pack-17.msg", slicing after "pack-" and before ".msg" gives 17, so new
            // sequences start at 18 or higher. A name that is not a number just skips this step
            // and is still scanned.
            const quint64 first = name.sliced(5, name.size() - 9).toULongLong(&ok);
            if (ok)
                m_nextSequence = std::max(m_nextSequence, first + 1);
        }
        PackFile pack = PackFile::open(m_dir.get(), name);
        if (pack.isOpen())
            scanPack(std::move(pack));
        else
            qCWarning(lcUpstream) << "message store: cannot read" << name << "in" << m_folder;
    }
    // Packs without a record in use go; those mostly of removed records (a crash came between writing one anew
    // and deleting the old) are written anew.
    for (const int key : m_index.packKeys()) {
        if (m_index.pack(key).isUnused())
            dropPack(key);
        else if (m_index.pack(key).isSparse())
            compact({key});
    }
    mergeSmallPacks();
}

void MessageStore::scanPack(PackFile file) {
    // Pack keys are in-process counters, independent of file names, and are never reused while the
    // store lives.
    const int key = m_nextPackKey++;
    const qint64 length = file.length();
    m_index.addPack(key, length);
    const PackFile& pack = m_packs.insert_or_assign(key, std::move(file)).first->second;
    QByteArray start(store::MaxHeaderBytes, Qt::Uninitialized);
    for (qint64 pos = 0; pos < length;) {
        // At most MaxHeaderBytes are read ahead; near the end of the file only what remains.
        const qsizetype n = qsizetype(qMin<qint64>(store::MaxHeaderBytes, length - pos));
        const std::optional<store::RecordHeader> h =
            pack.readAt(start.data(), n, pos) ? store::parseHeader(QByteArrayView(start).first(n)) : std::nullopt;
        // A record whose claimed length runs past the end of the file is handled like a header
        // that fails its checks.
        if (!h || pos + h->length + h->size > length) {
            // A header that fails its checksum cannot be trusted with the record's length: the record goes (its
            // message is fetched again), and the next record is looked for after it.
            const qint64 next = pack.nextRecordAfter(pos);
            qCWarning(lcUpstream) << "message store:" << pack.name() << "is unreadable from octet" << pos << "to"
                                  << next;
            pos = next;
            continue;
        }
        // The sequence advances even past removed records, so a new record never reuses a number
        // still on disk.
        m_nextSequence = std::max(m_nextSequence, h->sequence + 1);
        if (!h->removed) {
            // The same id twice: the later stored wins (the same sequence twice: a pack written anew, and the first
            // found stays).
            const IndexEntry* old = m_index.find(h->uid);
            if (old && old->sequence >= h->sequence)
                pack.markRemoved(pos);
            else if (const auto replaced =
                         m_index.add(h->uid, {h->localUid, h->size, h->sequence, key, pos, h->length}))
                m_packs[replaced->pack].markRemoved(replaced->offset);
        }
        // Removed records are stepped over by their length, like live ones.
        pos += h->length + h->size;
    }
}

bool MessageStore::beginCheck() {
    // Each check may warn about writing once again.
    m_writeWarned = false;
    discardStaged();
    // If the folder was deleted or replaced, everything is reloaded and the check goes on only if
    // the reopened store is usable.
    if (!m_dir.isOpen() || !store::isStillAt(m_dir.get(), m_folder)) {
        if (m_dir.isOpen())
            qCInfo(lcUpstream) << "message store: the folder" << m_folder << "went or changed; opening it anew";
        open();
        return isUsable();
    }
    // A pack renamed or deleted behind the store is forgotten: its ids leave the index and the
    // file is not touched.
    for (const int key : m_index.packKeys()) {
        const PackFile& pack = m_packs[key];
        if (pack.isStillNamed(m_dir.get()))
            continue;
        if (pack.hasName())
            qCInfo(lcUpstream) << "message store:" << pack.name() << "went or changed; its messages are fetched again";
        // Not ours any more: nothing is marked in it, nor removed.
        for (const QByteArray& uid : m_index.uidsIn(key))
            m_index.release(uid);
        m_index.removePack(key);
        m_packs.erase(key);
    }
    return true;
}

QList<StoredMessage> MessageStore::entries() const {
    QList<StoredMessage> list;
    list.reserve(m_index.count());
    for (auto it = m_index.entries().cbegin(); it != m_index.entries().cend(); ++it)
        list.append(StoredMessage{it.key(), it->localUid, it->size, it->sequence});
    // Oldest first, by sequence, since the index itself has no order.
    std::sort(list.begin(), list.end(),
              [](const StoredMessage& a, const StoredMessage& b) { return a.sequence < b.sequence; });
    return list;
}

std::optional<StoredMessage> MessageStore::entry(QByteArrayView uid) const {
    const QByteArray key = uid.toByteArray();
    const IndexEntry* e = m_index.find(key);
    if (!e)
        return std::nullopt;
    return StoredMessage{key, e->localUid, e->size, e->sequence};
}

void MessageStore::warnWrite(const char* what, int error) {
    // Only the first write problem of a check is logged; beginCheck resets the flag.
    if (std::exchange(m_writeWarned, true))
        return;
    qCWarning(lcUpstream).nospace() << "message store: " << what << " in " << m_folder << ": "
                                    << (error ? std::strerror(error) : "")
                                    << " (the check goes on without keeping what it cannot write)";
}

bool MessageStore::stage(QByteArrayView uid, QByteArrayView localUid, QByteArrayView bytes) {
    // An empty id, or an id or local id longer than MaxIdBytes, is refused before anything is
    // written.
    if (!isUsable() || uid.isEmpty() || uid.size() > store::MaxIdBytes || localUid.size() > store::MaxIdBytes)
        return false;
    const QByteArray key = uid.toByteArray();
    // Staged before: that record is removed, and this one takes its place.
    if (const auto before = m_staged.constFind(key); before != m_staged.cend()) {
        m_staging->markRemoved(before->offset);
        m_staged.erase(before);
    }
    // The sequence is taken even when the write below fails, so numbers may skip. Opening compares
    // sequences, so only their order matters.
    const quint64 sequence = m_nextSequence++;
    const QByteArray header = store::encodeHeader(sequence, uid, localUid, bytes);
    // The space check comes before the staging pack is created, so a full disk creates no file.
    if (!store::leavesMargin(m_dir.get(), header.size() + bytes.size())) {
        warnWrite("stops writing, the file system's free space is down to its margin", 0);
        return false;
    }
    // The staging pack is created at the first stage of a check and named from that sequence.
    if (!m_staging) {
        m_staging = std::make_unique<store::StagingPack>(m_dir.get(), sequence);
        if (!m_staging->isOpen()) {
            warnWrite("cannot create a pack", errno);
            m_staging.reset();
            return false;
        }
    }
    const qint64 offset = m_staging->append(header, bytes);
    if (offset < 0) {
        warnWrite("cannot write", errno);
        return false;
    }
    // The pack key stays -1 until commit() assigns the published pack's key.
    m_staged.insert(key, IndexEntry{localUid.toByteArray(), bytes.size(), sequence, -1, offset, header.size()});
    return true;
}

int MessageStore::commit() {
    if (m_staged.isEmpty()) {
        // With nothing staged, any temporary pack is discarded without being published.
        m_staging.reset();
        return 0;
    }
    PackFile pack = m_staging->publish();
    // errno is saved at once, before later calls can overwrite it, for the warnings below.
    const int error = errno;
    m_staging.reset();
    // The staged records are copied out and cleared first, so nothing stays staged whichever way
    // the commit ends.
    QList<std::pair<QByteArray, IndexEntry>> staged;
    for (auto it = m_staged.cbegin(); it != m_staged.cend(); ++it)
        staged.append({it.key(), it.value()});
    m_staged.clear();
    if (!pack.isOpen()) {
        warnWrite("lost a pack", error);
        return 0;
    }
    // A pack published without a name still serves its records for this check, but counts as
    // nothing kept.
    const bool kept = pack.hasName();
    if (!kept)
        warnWrite("cannot keep this check's pack; its messages are served from it for this check only", error);
    // QHash iterates in no set order; sorting indexes the records in the order they were staged.
    std::sort(staged.begin(), staged.end(),
              [](const auto& a, const auto& b) { return a.second.sequence < b.second.sequence; });
    const int key = m_nextPackKey++;
    m_index.addPack(key, pack.length());
    m_packs.insert_or_assign(key, std::move(pack));
    for (auto& [uid, entry] : staged) {
        entry.pack = key;
        // An older record for the same id is marked removed, and its pack may be dropped or
        // compacted.
        if (const auto replaced = m_index.add(uid, entry))
            releaseRecord(*replaced);
    }
    mergeSmallPacks();
    return kept ? int(staged.size()) : 0;
}

void MessageStore::discardStaged() {
    m_staged.clear();
    m_staging.reset(); // its temporary goes with it
}

bool MessageStore::put(QByteArrayView uid, QByteArrayView localUid, QByteArrayView bytes) {
    if (!stage(uid, localUid, bytes))
        return false;
    // Read before commit(), which clears the staged table.
    const quint64 sequence = m_staged.value(uid.toByteArray()).sequence;
    const int kept = commit();
    const IndexEntry* e = m_index.find(uid.toByteArray());
    // True only when the pack was kept and the index still holds this very record.
    return kept > 0 && e && e->sequence == sequence;
}

std::optional<QByteArray> MessageStore::read(QByteArrayView uid) {
    const QByteArray key = uid.toByteArray();
    const IndexEntry* e = m_index.find(key);
    if (!e)
        return std::nullopt;
    // Header and message in one read; then the header must be the entry's, and the bytes its checksum's.
    const auto pack = m_packs.find(e->pack);
    QByteArray header;
    QByteArray bytes;
    const char* damage = nullptr;
    // A pack forgotten by beginCheck, or a short read, counts as damage.
    if (pack == m_packs.end() || !pack->second.readRecord(e->offset, e->headerLength, e->size, header, bytes)) {
        damage = "unreadable or cut short";
    } else {
        store::dropCached(pack->second.fd(), e->offset, e->recordBytes(), false);
        const std::optional<store::RecordHeader> h = store::parseHeader(header);
        // The header must be live, its claimed length must match what was read, and its id and
        // local id must be the index's.
        if (!h || h->removed || h->length != header.size() || h->uid != key || h->localUid != e->localUid)
            damage = "unreadable or changed";
        else if (!store::matches(*h, bytes))
            damage = "checksum mismatch";
    }
    if (!damage)
        return bytes;
    qCWarning(lcUpstream) << "message store: dropping a damaged entry," << damage << "in" << m_folder;
    // Removing the entry means the next check fetches the message again instead of serving wrong
    // bytes.
    remove(uid);
    return std::nullopt;
}

bool MessageStore::remove(QByteArrayView uid) {
    const QByteArray key = uid.toByteArray();
    // A record staged in this check is marked removed in the temporary pack too, so commit() does
    // not index it.
    if (const auto staged = m_staged.constFind(key); staged != m_staged.cend()) {
        m_staging->markRemoved(staged->offset);
        m_staged.erase(staged);
    }
    const std::optional<IndexEntry> gone = m_index.release(key);
    if (gone)
        releaseRecord(*gone);
    return gone.has_value();
}

void MessageStore::releaseRecord(const IndexEntry& gone) {
    const auto pack = m_packs.find(gone.pack);
    if (pack == m_packs.end())
        return;
    // A failed mark is only logged. The index has already let go of the record, and opening
    // settles any duplicate by sequence.
    if (!pack->second.markRemoved(gone.offset))
        qCDebug(lcUpstream) << "message store: cannot mark a record removed in" << pack->second.name()
                            << std::strerror(errno);
    // A pack with no live record is deleted. A sparse one is rewritten only if it has a name,
    // since an unnamed pack serves this check only.
    const store::StoreIndex::PackUse& use = m_index.pack(gone.pack);
    if (use.isUnused())
        dropPack(gone.pack);
    else if (use.isSparse() && pack->second.hasName())
        compact({gone.pack});
}

void MessageStore::dropPack(int key) {
    m_packs[key].unlinkFrom(m_dir.get());
    m_packs.erase(key);
    m_index.removePack(key);
}

// Writes the pack's live records to a new pack as they are (a damaged one stays damaged and is caught when read),
// flushes it, names it, and then deletes the old one. A crash in between leaves the records twice with the same
// sequence, which opening tells apart.
void MessageStore::compact(const QList<int>& keys) {
    // The rewritten pack takes a fresh sequence for its name, so it never collides with an
    // existing pack.
    store::StagingPack to(m_dir.get(), m_nextSequence++);
    QHash<QByteArray, qint64> offsets;
    QByteArray header;
    QByteArray bytes;
    bool ok = to.isOpen();
    for (const int key : keys) {
        const PackFile& from = m_packs[key];
        for (const QByteArray& uid : m_index.uidsIn(key)) {
            const IndexEntry& e = *m_index.find(uid);
            // Once one read or write fails, the rest are skipped and the whole rewrite is
            // abandoned.
            ok = ok && from.readRecord(e.offset, e.headerLength, e.size, header, bytes);
            const qint64 offset = ok ? to.append(header, bytes) : -1;
            ok = offset >= 0;
            offsets.insert(uid, offset);
        }
    }
    PackFile fresh = ok ? to.publish() : PackFile();
    // On failure nothing in the index changes and the old packs stay in use.
    if (!fresh.hasName()) {
        warnWrite("cannot write a pack anew", errno);
        return;
    }
    const int freshKey = m_nextPackKey++;
    m_index.addPack(freshKey, fresh.length());
    m_packs.insert_or_assign(freshKey, std::move(fresh));
    for (const int key : keys) {
        // Entries move to the new pack with their new offsets before the old file is deleted, so a
        // record is never left with no file holding it.
        m_index.movePack(key, freshKey, offsets);
        dropPack(key);
    }
}

// Each pack is held open while it is in use: where a mailbox left on the server has gathered many (a check's new
// mail each), the smaller half is written together into one.
void MessageStore::mergeSmallPacks() {
    constexpr std::size_t MaxPacks = 64;
    // For example, with 70 packs, the named ones sorted by live bytes give all but the largest 32
    // to one compaction.
    if (m_packs.size() <= MaxPacks)
        return;
    QList<std::pair<qint64, int>> bySize;
    for (const auto& [key, pack] : m_packs) {
        // Unnamed packs, kept for this check only, are never merged.
        if (pack.hasName())
            bySize.append({m_index.pack(key).liveBytes, key});
    }
    std::sort(bySize.begin(), bySize.end());
    QList<int> keys;
    for (qsizetype i = 0; i < bySize.size() - qsizetype(MaxPacks / 2); ++i)
        keys.append(bySize.at(i).second);
    // One pack alone would only be rewritten, not merged.
    if (keys.size() > 1)
        compact(keys);
}

int MessageStore::retainOnly(const QSet<QByteArray>& hostUids) {
    // Every indexed id the host no longer lists is removed, and the count of them is returned.
    const QList<QByteArray> gone = store::notListed(m_index, hostUids);
    for (const QByteArray& uid : gone)
        remove(uid);
    return int(gone.size());
}

int MessageStore::enforceCap(qint64 maxBytes, const QList<QByteArray>& hostOrder) {
    // overCap chooses which ids go so the store fits within maxBytes, given the host's order; each
    // is removed like any other.
    const QList<QByteArray> gone = store::overCap(m_index, maxBytes, hostOrder);
    for (const QByteArray& uid : gone)
        remove(uid);
    return int(gone.size());
}

void MessageStore::touch() {
    // An unusable store gets one more attempt to open before it is marked.
    if (!isUsable())
        open();
    // futimens with a null time list sets the folder's times to now. lastUsed() reads them back,
    // for sweep's age check.
    if (isUsable() && ::futimens(m_dir.get(), nullptr) != 0)
        qCWarning(lcUpstream) << "message store: cannot mark" << m_folder << "as used" << std::strerror(errno);
}

QDateTime MessageStore::lastUsed() const {
    return store::lastUsed(m_folder);
}

} // namespace postern
