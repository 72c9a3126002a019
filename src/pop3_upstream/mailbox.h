#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace postern {

class MessageStore;

// One message of the last retrieval pass.
struct MailboxEntry {
    QByteArray lines;             // the message lines exactly as the host sent them: still dot-stuffed, no
                                  // status line, no end line; may be empty when the message is in the store
    qint64 size = 0;              // octets of the message itself (stuffing dots not counted)
    qsizetype stuffedLines = 0;   // lines of `lines` that carry a stuffing dot
    int upstreamNumber = 0;       // the host's number for it in the pass that fetched it
    qint64 listedSize = -1;       // what the host's "list" answer gave as its size; -1 when unknown
    QByteArray upstreamUid;       // the host's unique-id for it (UIDL); empty when the host gave none
    bool markedForDelete = false; // DELE from the mail program, not taken back with RSET
    bool stored = false;          // the message is in the mailbox's MessageStore under upstreamUid; served
                                  // from there when lines is empty
    bool storePending = false;    // held in lines only, for the store to keep once the mail program is done
                                  // (Mailbox::storeHeld)
};

// A message the delete pass may remove upstream. Found by its unique-id where the host gave one; else by
// its number, with the size the host listed for it when it was fetched, so that a message that has since
// moved to that number is left alone. deletion_plan.h has the rules.
struct PurgeItem {
    int upstreamNumber = 0;
    qint64 listedSize = -1;
    QByteArray uid = {};
    // A delete pass sent its DELE and QUIT, but no "+OK" to QUIT came: the host may have deleted it already,
    // so another message may now have its number.
    bool mayBeCommitted = false;

    friend bool operator==(const PurgeItem&, const PurgeItem&) = default;
};

// The in-memory mailbox: messages numbered from 1, at most MaxMessages. Answers are built whole as
// byte chunks so each goes out in one write; message lines are shared with the answer, not copied.
class Mailbox {
public:
    static constexpr int MaxMessages = 10000;

    void clear(); // the store too; what storeHeld() would keep is dropped
    // Puts the messages held in memory for the store (storePending) into it, but not those the mail program
    // deleted: a message it leaves on the server is served from the store at the next check, one it deleted is
    // normally gone upstream by then. Then keeps the store within maxBytes (0: no bound), dropping what this
    // mailbox does not hold first and then its oldest. Called when the mail program is done with the mailbox,
    // before clear(). Returns how many messages went into the store.
    int storeHeld(qint64 maxBytes);
    // Where the entries marked stored are read from; it must outlive the mailbox's use of it.
    void setStore(MessageStore* store) { m_store = store; }
    MessageStore* store() const { return m_store; }
    int count() const { return int(m_entries.size()); }
    bool isFull() const { return count() >= MaxMessages; }
    // False (and nothing stored) when the mailbox is full. contentId: contentId(entry) when already worked
    // out, else empty.
    bool append(MailboxEntry entry, QString contentId = {});
    // The start of an entry's unique-id: the MD5 of the host's unique-id where the host gave one, else the MD5 of
    // the message.
    static QString contentId(const MailboxEntry& entry);

    // n from 1 to count().
    bool isMessage(qint64 n) const { return n >= 1 && n <= count(); }
    const MailboxEntry& entry(int n) const { return m_entries.at(n - 1); }
    qint64 MessageSize(int n) const { return entry(n).size; }
    qint64 MailboxTotalSize() const;

    // Unique within the listing and the same in every session for the same message: contentId(), with "-" and
    // the number appended to the second and later of identical ones.
    QString uniqueId(int n) const;

    QByteArray AnswerList() const;    // "+OK n messages (s Octets)", a line per message, "."
    QByteArray AnswerUidl() const;    // the same header, "i unique-id" per message, "."
    QByteArray listLine(int n) const; // "+OK n size"
    QByteArray uidlLine(int n) const; // "+OK n unique-id"
    QByteArray statLine() const;      // "+OK count total"
    // Empty when message n is in the store and its copy there is damaged or gone: the store has then dropped
    // it, and the next check fetches it again. Wrong bytes are never served.
    QByteArrayList retrAnswer(int n) const;
    QByteArrayList topAnswer(int n, qint64 bodyLines) const;

    void markForDelete(int n) { m_entries[n - 1].markedForDelete = true; }
    void unmarkAll(); // RSET: every DELE mark of the session taken back
    // The messages marked with DELE, in ascending upstream order. Retrieving a message (RETR, TOP) never
    // puts it here: a mail program that leaves mail on the server finds it there at the next check.
    QList<PurgeItem> purgeItems() const;

private:
    // The message lines of entry n as the host sent them (dot-stuffed); nothing when a stored copy is damaged.
    std::optional<QByteArray> linesOf(int n) const;

    QList<MailboxEntry> m_entries;
    MessageStore* m_store = nullptr;
    QStringList m_uniqueIds; // entry n's id at n - 1
    QSet<QString> m_seenIds;
};

// Bytes of `lines` (dot-stuffed message lines) that TOP with k body lines sends: the header block, the
// empty line that ends it and the first k body lines; all of it when the body has no more lines.
qsizetype topLength(QByteArrayView lines, qint64 bodyLines);

// The message lines for a message: a stuffing dot before each line (ended by CR LF, as unstuff() reads them)
// that starts with "."; unstuff() takes them off again.
QByteArray stuff(const QByteArray& message); // shares message when no line needs a dot

// The message of an entry that holds its lines: the lines without their stuffing dots (shared when none has one).
QByteArray messageOf(const MailboxEntry& entry);

// Hex MD5 of the message content.
QString uniqueId(QByteArrayView content);

} // namespace postern
