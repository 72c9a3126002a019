#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>

#include <optional>

namespace postern::store {

// Where one message is: its pack (a key of the store's packs) and its record there.
struct IndexEntry {
    QByteArray localUid;
    qint64 size = 0;      // of the message
    quint64 sequence = 0; // order of storing
    int pack = -1;
    qint64 offset = 0; // of the header line in the pack
    qsizetype headerLength = 0;

    qint64 recordBytes() const { return headerLength + size; }
};

// The entries by the host's unique-id, and for each pack what of it is in use. add() and release() are the only
// ways in and out, so the counts of messages, bytes and packs move together.
class StoreIndex {
public:
    struct PackUse {
        qint64 length = 0; // of the file
        qint64 liveBytes = 0;
        int liveCount = 0;
        bool isUnused() const { return liveCount == 0; }
        // More than half of it is removed records: worth writing anew with the rest.
        bool isSparse() const { return liveCount > 0 && liveBytes * 2 < length; }
    };

    void addPack(int key, qint64 length) { m_packs.insert(key, PackUse{length, 0, 0}); }
    // The pack's use; the pack must be known.
    const PackUse& pack(int key) const { return m_packs.find(key).value(); }
    bool hasPack(int key) const { return m_packs.contains(key); }
    void removePack(int key) { m_packs.remove(key); }
    QList<int> packKeys() const { return m_packs.keys(); }

    // Makes entry uid's; the entry it replaces, if any, is released and returned.
    std::optional<IndexEntry> add(const QByteArray& uid, const IndexEntry& entry);
    // Takes uid's entry out; what it was, if there was one.
    std::optional<IndexEntry> release(const QByteArray& uid);
    // Moves the entries of one pack to another, at new offsets (the pack written anew).
    void movePack(int from, int to, const QHash<QByteArray, qint64>& newOffsets);

    const IndexEntry* find(const QByteArray& uid) const;
    const QHash<QByteArray, IndexEntry>& entries() const { return m_entries; }
    // uid of each entry in the pack, by offset.
    QList<QByteArray> uidsIn(int pack) const;
    qsizetype count() const { return m_entries.size(); }
    qint64 totalBytes() const { return m_totalBytes; }

private:
    QHash<QByteArray, IndexEntry> m_entries;
    QHash<int, PackUse> m_packs;
    qint64 m_totalBytes = 0;
};

} // namespace postern::store
