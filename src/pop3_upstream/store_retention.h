#pragma once

#include "pop3_upstream/store_index.h"

#include <QByteArray>
#include <QList>
#include <QSet>

namespace postern::store {

// The entries whose host no longer lists them: their messages are gone upstream.
QList<QByteArray> notListed(const StoreIndex& index, const QSet<QByteArray>& hostUids);

// The entries to remove, in order, until the store holds at most maxBytes. Oldest first: with hostOrder empty, the
// order of storing; else the host's order (its unique-ids as it lists them, message 1 first), entries the host does
// not list before all others, the order of storing breaking ties.
QList<QByteArray> overCap(const StoreIndex& index, qint64 maxBytes, const QList<QByteArray>& hostOrder);

// The host's order for overCap() with the messages a check serves moved last (in the host's order still), so they
// go only when they alone are over the bound.
QList<QByteArray> servedLast(const QList<QByteArray>& hostOrder, const QSet<QByteArray>& served);

} // namespace postern::store
