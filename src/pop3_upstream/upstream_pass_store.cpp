// The retrieval pass's use of the message store: what it takes from it, and what it leaves in it.
#include "pop3_upstream/check_keeping.h"
#include "pop3_upstream/message_store.h"
#include "pop3_upstream/upstream_logging.h"
#include "pop3_upstream/upstream_pass.h"

#include <QSet>

namespace postern {

qint64 UpstreamPass::storedSizeOf(int number) const {
    if (!m_run.store || !m_run.census.uidsListed())
        return -1;
    const QByteArray uid = m_run.census.uidOf(number);
    if (uid.isEmpty())
        return -1;
    const std::optional<StoredMessage> kept = m_run.store->entry(uid);
    return kept ? kept->size : -1;
}

// The store's copy serves the message: nothing is fetched, and nothing of it is held in memory.
void UpstreamPass::takeFromStore(int number) {
    const QByteArray uid = m_run.census.uidOf(number);
    const std::optional<StoredMessage> kept = m_run.store->entry(uid);
    MailboxEntry entry;
    entry.size = kept->size;
    entry.upstreamNumber = number;
    entry.listedSize = m_run.census.sizeOf(number);
    entry.upstreamUid = uid;
    entry.stored = true;
    m_run.contentIds.append(QString::fromLatin1(kept->localUid));
    m_run.entries.append(std::move(entry));
}

// Ids the host no longer lists go (their messages are gone upstream); then the oldest until the store is within
// the mailbox's byte bound. The messages this mailbox serves go last, and they fit the bound together.
void UpstreamPass::keepInStore() {
    MessageStore* store = m_run.store;
    if (!store)
        return;
    // What the disk refused stays an entry for this check, served from the pack's descriptor (the store says so
    // once); the next check fetches it again.
    const int staged = store->stagedCount();
    const int kept = store->commit();
    if (!m_run.census.uidsListed())
        return;
    const QList<QByteArray> hostOrder = m_run.census.uidsInOrder();
    const int gone = store->retainOnly(QSet<QByteArray>(hostOrder.cbegin(), hostOrder.cend()));
    const int capped = CheckKeeping::keepWithin(*store, m_run.account.maxMailboxBytes, hostOrder, m_run.entries);
    qCDebug(lcUpstream) << "store:" << store->count() << "messages," << m_run.retrieval.fromStore() << "taken from it,"
                        << kept << "of" << staged << "kept on the disk," << gone << "gone upstream," << capped
                        << "over the bound";
}

} // namespace postern
