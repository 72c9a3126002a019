#pragma once

#include "pop3_upstream/mailbox.h"

#include <QByteArray>
#include <QHash>
#include <QList>

namespace postern {

// The rules of the delete pass, as pure functions: which of the deletions asked for go out now and under
// which number, which wait for a later pass, and what a pass that ended early leaves undone. Nothing here
// deletes a message whose identity is in doubt: at worst a message stays upstream and is delivered twice,
// never is one deleted that the mail program did not delete.
//
// - An item that carries a unique-id is matched by that id alone, on every pass: deleted when the host
//   still lists the id, dropped when it no longer does, and kept for later when the host lists no ids now.
// - An item without an id is matched by number and the size the host listed when it was fetched, and only
//   when no QUIT may have committed it already (mayBeCommitted): after such a QUIT another message may
//   have moved into its number. A doubtful one is dropped: the message then stays upstream.

// What the delete pass learnt of the mailbox before deleting.
struct HostListing {
    int count = 0;
    QList<qint64> sizes;            // index n-1: the size the host lists for message n; -1 when unknown
    bool uidsListed = false;        // the host answered "uidl"
    QHash<QByteArray, int> numbers; // by unique-id: the message's number now (only ids the host gave once)

    qint64 sizeOf(int number) const { return number >= 1 && number <= sizes.size() ? sizes.at(number - 1) : -1; }
};

struct DeletionPlan {
    QList<PurgeItem> deletions; // to delete in this pass
    QList<int> numbers;         // the host's current number of each of deletions
    QList<PurgeItem> later;     // not matched safely now (ids, but the host listed none): for a later pass
    int dropped = 0;            // gone upstream, changed, or in doubt: left alone for good
};

DeletionPlan planDeletions(const QList<PurgeItem>& items, const HostListing& host);

// How a delete pass's QUIT went.
enum class QuitOutcome {
    NotSent,  // the pass ended before QUIT: the host committed nothing
    Ok,       // "+OK": every DELE answered "+OK" is committed
    Doubtful, // sent, and "-ERR" or no answer: the host may have committed some, all or none
};

// What is left to do once the pass ended, for a later pass.
QList<PurgeItem> undoneAfter(const DeletionPlan& plan, QuitOutcome quit);

// Whether two deletions name the same message: by unique-id where there is one, else by number and size.
bool sameMessage(const PurgeItem& a, const PurgeItem& b);
// items with those of more that name no message already in items appended; a doubtful copy wins, so a
// deletion that may have been committed is never replayed by number.
QList<PurgeItem> mergeDeletions(QList<PurgeItem> items, const QList<PurgeItem>& more);

} // namespace postern
