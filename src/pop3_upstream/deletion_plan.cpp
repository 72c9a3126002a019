/*
 * Turns the list of deletions asked for into one delete pass, and folds what a pass leaves back
 * into that list. planDeletions finds each item's current host number or sets the item aside.
 * undoneAfter uses the QUIT outcome to work out what remains. mergeDeletions joins that remainder
 * with newer deletions through sameMessage, so no message appears twice.
 */
#include "pop3_upstream/deletion_plan.h"

#include "pop3_upstream/upstream_logging.h"

#include <QSet>

#include <algorithm>

namespace postern {

DeletionPlan planDeletions(const QList<PurgeItem>& items, const HostListing& host) {
    DeletionPlan plan;
    // Numbers already planned. The first item to claim a number keeps it, so no number gets two
    // DELE commands.
    QSet<int> taken;
    for (const PurgeItem& item : items) {
        int number = 0;
        if (!item.uid.isEmpty()) {
            if (!host.uidsListed) {
                qCInfo(lcUpstream) << "the host lists no unique-ids now: a deletion waits for a later check";
                plan.later.append(item);
                continue;
            }
            // The id names the message wherever it is now; gone when the host no longer lists it.
            number = host.numbers.value(item.uid, 0);
            if (number < 1 || number > host.count) {
                qCDebug(lcUpstream) << "message" << item.upstreamNumber << "is gone upstream";
                ++plan.dropped;
                continue;
            }
        } else if (item.mayBeCommitted) {
            qCInfo(lcUpstream) << "message" << item.upstreamNumber
                               << "may already be deleted and has no unique-id: left upstream";
            ++plan.dropped;
            continue;
        } else {
            // Only up to what the host still lists, and only where the host gives the size it gave when the
            // message was fetched.
            const qint64 now = host.sizeOf(item.upstreamNumber);
            // For example, an item fetched as number 3 with size 1200 that the host now lists at
            // 1500 is kept upstream. A size of -1 on either side skips the comparison, and only
            // the range check applies.
            if (item.upstreamNumber < 1 || item.upstreamNumber > host.count ||
                (item.listedSize >= 0 && now >= 0 && item.listedSize != now)) {
                qCDebug(lcUpstream) << "message" << item.upstreamNumber << "is not where it was; kept upstream";
                ++plan.dropped;
                continue;
            }
            number = item.upstreamNumber;
        }
        // A later item resolving to a number already taken is skipped silently. It is neither
        // counted in dropped nor kept for later.
        if (taken.contains(number))
            continue;
        taken.insert(number);
        plan.deletions.append(item);
        plan.numbers.append(number);
    }
    return plan;
}

QList<PurgeItem> undoneAfter(const DeletionPlan& plan, QuitOutcome quit) {
    QList<PurgeItem> undone;
    // After "+OK" to QUIT every planned deletion is done. Otherwise all of them come back, and
    // after a doubtful QUIT they are marked so that a later planDeletions matches them only by id.
    // Items waiting for ids come back whatever QUIT did.
    if (quit != QuitOutcome::Ok) {
        undone = plan.deletions;
        if (quit == QuitOutcome::Doubtful) {
            for (PurgeItem& item : undone)
                item.mayBeCommitted = true;
        }
    }
    undone.append(plan.later);
    return undone;
}

bool sameMessage(const PurgeItem& a, const PurgeItem& b) {
    // An item without an id never equals one with an id, even at the same number and size.
    return a.uid.isEmpty() ? b.uid.isEmpty() && a.upstreamNumber == b.upstreamNumber && a.listedSize == b.listedSize
                           : a.uid == b.uid;
}

QList<PurgeItem> mergeDeletions(QList<PurgeItem> items, const QList<PurgeItem>& more) {
    for (const PurgeItem& item : more) {
        const auto known = std::find_if(items.begin(), items.end(),
                                        [&item](const PurgeItem& other) { return sameMessage(item, other); });
        // A message not yet known is appended. A known one keeps its place and only gains the
        // doubtful mark; the mark is never cleared here.
        if (known == items.end())
            items.append(item);
        else if (item.mayBeCommitted)
            known->mayBeCommitted = true;
    }
    return items;
}

} // namespace postern
