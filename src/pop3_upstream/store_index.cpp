/*
 * Keeps the entry totals and each pack's live counts in step. add() first releases any earlier
 * entry for the uid, so a replacement subtracts the old record before adding the new one.
 * movePack() is built on release() and add(), and uidsIn() lists a pack's entries by offset.
 */
#include "pop3_upstream/store_index.h"

#include <algorithm>
#include <utility>

namespace postern::store {

std::optional<IndexEntry> StoreIndex::add(const QByteArray& uid, const IndexEntry& entry) {
    std::optional<IndexEntry> replaced = release(uid);
    m_entries.insert(uid, entry);
    m_totalBytes += entry.size;
    // A pack not registered by addPack() gets a zeroed PackUse here, with length 0.
    PackUse& use = m_packs[entry.pack];
    use.liveBytes += entry.recordBytes();
    ++use.liveCount;
    return replaced;
}

std::optional<IndexEntry> StoreIndex::release(const QByteArray& uid) {
    const auto it = m_entries.find(uid);
    if (it == m_entries.end())
        return std::nullopt;
    IndexEntry gone = std::move(*it);
    m_entries.erase(it);
    m_totalBytes -= gone.size;
    // A pack removed earlier is simply not counted down.
    if (const auto use = m_packs.find(gone.pack); use != m_packs.end()) {
        use->liveBytes -= gone.recordBytes();
        --use->liveCount;
    }
    return gone;
}

void StoreIndex::movePack(int from, int to, const QHash<QByteArray, qint64>& newOffsets) {
    for (auto it = newOffsets.cbegin(); it != newOffsets.cend(); ++it) {
        const IndexEntry* found = find(it.key());
        // Uids no longer indexed, or already in another pack, are skipped.
        if (!found || found->pack != from)
            continue;
        // The copy is taken first because release() erases the entry that found points to.
        IndexEntry moved = *found;
        release(it.key());
        moved.pack = to;
        moved.offset = it.value();
        add(it.key(), moved);
    }
}

const IndexEntry* StoreIndex::find(const QByteArray& uid) const {
    const auto it = m_entries.constFind(uid);
    return it == m_entries.cend() ? nullptr : &*it;
}

QList<QByteArray> StoreIndex::uidsIn(int pack) const {
    QList<std::pair<qint64, QByteArray>> found;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it->pack == pack)
            found.append({it->offset, it.key()});
    }
    // Pairs sort by offset first, so the uids come out in record order.
    std::sort(found.begin(), found.end());
    QList<QByteArray> uids;
    uids.reserve(found.size());
    for (const auto& [offset, uid] : std::as_const(found))
        uids.append(uid);
    return uids;
}

} // namespace postern::store
