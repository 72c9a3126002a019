/*
 * Picks the stored entries to drop: those the host no longer lists, and, oldest first, those to
 * shed until the store fits a byte bound. servedLast reorders the host's list so that served
 * messages are shed last.
 */
#include "pop3_upstream/store_retention.h"

#include <QHash>

#include <algorithm>

namespace postern::store {

QList<QByteArray> notListed(const StoreIndex& index, const QSet<QByteArray>& hostUids) {
    QList<QByteArray> gone;
    for (auto it = index.entries().cbegin(); it != index.entries().cend(); ++it) {
        if (!hostUids.contains(it.key()))
            gone.append(it.key());
    }
    return gone;
}

QList<QByteArray> overCap(const StoreIndex& index, qint64 maxBytes, const QList<QByteArray>& hostOrder) {
    qint64 total = index.totalBytes();
    if (total <= maxBytes)
        return {};
    QHash<QByteArray, qsizetype> position;
    for (qsizetype i = 0; i < hostOrder.size(); ++i)
        position.insert(hostOrder[i], i);
    struct Candidate {
        qsizetype position; // -1: not listed by the host
        quint64 sequence;
        qint64 size;
        QByteArray uid;
    };
    QList<Candidate> order;
    order.reserve(index.count());
    for (auto it = index.entries().cbegin(); it != index.entries().cend(); ++it)
        order.append(Candidate{position.value(it.key(), -1), it->sequence, it->size, it.key()});
    std::sort(order.begin(), order.end(), [](const Candidate& a, const Candidate& b) {
        return a.position != b.position ? a.position < b.position : a.sequence < b.sequence;
    });
    QList<QByteArray> gone;
    for (const Candidate& c : std::as_const(order)) {
        // With a bound of 100 and a total of 250, dropping an unlisted A of 80 leaves 170.
        // Dropping a listed B of 100 then leaves 70, and the loop stops.
        if (total <= maxBytes)
            break;
        gone.append(c.uid);
        total -= c.size;
    }
    return gone;
}

QList<QByteArray> servedLast(const QList<QByteArray>& hostOrder, const QSet<QByteArray>& served) {
    QList<QByteArray> order;
    QList<QByteArray> last;
    for (const QByteArray& uid : hostOrder)
        (served.contains(uid) ? last : order).append(uid);
    order.append(last);
    return order;
}

} // namespace postern::store
