/*
 * Sorts each message a check fetches between memory and the message store, then writes the held
 * ones and trims the store. take runs per message as it arrives and counts held bytes against the
 * allowance; keepHeld commits afterwards; keepWithin then bounds the store's size.
 */
#include "pop3_upstream/check_keeping.h"

#include "pop3_upstream/message_store.h"
#include "pop3_upstream/store_retention.h"

#include <QSet>

#include <utility>

namespace postern {

QByteArray CheckKeeping::take(MailboxEntry& entry, const QString& localUid) {
    if (!m_store || entry.upstreamUid.isEmpty())
        return {};
    const qsizetype size = entry.lines.size();
    // Both limits must hold: with 900 KB held of a 1 MB allowance, a 200 KB message goes to the
    // store.
    if (size <= MaxHeldMessageBytes && m_held + size <= m_allowance) {
        m_held += size;
        entry.storePending = true;
        return {};
    }
    // When staging fails, the entry keeps its lines and is served from memory.
    if (!m_store->stage(entry.upstreamUid, localUid.toLatin1(), messageOf(entry)))
        return {};
    entry.stored = true;
    return std::exchange(entry.lines, QByteArray());
}

int CheckKeeping::keepHeld(MessageStore& store, QList<MailboxEntry>& entries) {
    for (MailboxEntry& e : entries) {
        if (!e.storePending || e.markedForDelete || e.upstreamUid.isEmpty())
            continue;
        // Still held in lines: a store that cannot take it leaves it served from memory.
        e.storePending = false;
        e.stored = store.stage(e.upstreamUid, Mailbox::contentId(e).toLatin1(), messageOf(e));
    }
    return store.commit();
}

int CheckKeeping::keepWithin(MessageStore& store, qint64 maxBytes, const QList<QByteArray>& hostOrder,
                             const QList<MailboxEntry>& served) {
    // A bound of 0, or a store already within it, removes nothing.
    if (maxBytes <= 0 || store.totalBytes() <= maxBytes)
        return 0;
    QSet<QByteArray> kept;
    for (const MailboxEntry& e : served) {
        if (e.stored || e.storePending)
            kept.insert(e.upstreamUid);
    }
    return store.enforceCap(maxBytes, store::servedLast(hostOrder, kept));
}

} // namespace postern
