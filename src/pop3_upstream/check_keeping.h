#pragma once

#include "pop3_upstream/mailbox.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace postern {

class MessageStore;

// What a check holds in memory and what it writes to the store, in one place for the pass and the mailbox.
//
// A message that came whole is held in memory (MailboxEntry::storePending) while it is small (up to
// MaxHeldMessageBytes) and the check's allowance has room: the mail program is served from there and it goes into
// the store only once the mail program is done and left it on the server (keepHeld). Any other message goes into the
// store as it comes and is served from there (MailboxEntry::stored); where the store cannot take it, it stays in
// memory for its check.
class CheckKeeping {
public:
    static constexpr qsizetype MaxHeldMessageBytes = 256 * 1024;

    CheckKeeping() = default;
    CheckKeeping(MessageStore* store, qint64 heldAllowance) : m_store(store), m_allowance(heldAllowance) {}

    // Decides for entry (its lines as the host sent them, localUid the id the mail program is given). Returns the
    // buffer of lines the entry no longer holds (the store has them), for the reader to use again; else null.
    QByteArray take(MailboxEntry& entry, const QString& localUid);

    // Writes the messages held in memory for the store (storePending), except those the mail program deleted, and
    // commits them with anything staged. Returns how many are kept on the disk.
    static int keepHeld(MessageStore& store, QList<MailboxEntry>& entries);
    // Keeps the store within maxBytes (0: no bound): entries not in hostOrder (message 1 first) go first, then the
    // host's oldest, the messages this check serves (served: those stored or held for the store) last. Returns how
    // many went.
    static int keepWithin(MessageStore& store, qint64 maxBytes, const QList<QByteArray>& hostOrder,
                          const QList<MailboxEntry>& served);

private:
    MessageStore* m_store = nullptr;
    qint64 m_allowance = 0;
    qint64 m_held = 0;
};

} // namespace postern
