/*
 * Serves the in-memory mailbox to the mail program. Entries are appended with an id, and POP3
 * listing answers are built from their sizes and ids. Message lines come from the entry itself or,
 * for a stored entry with empty lines, from the MessageStore, stuffed again before they go out. At
 * the end of a session, purgeItems hands the DELE marks to the delete pass, and storeHeld moves
 * held messages into the store before clear() drops everything.
 */
#include "pop3_upstream/mailbox.h"

#include "platform/clscmd5.h"
#include "pop3_upstream/check_keeping.h"
#include "pop3_upstream/message_store.h"
#include "pop3_upstream/upstream_reply.h"

namespace postern {

namespace {

const QByteArray EndLine = QByteArrayLiteral(".\r\n");

QByteArray listingHeader(int count, qint64 total) {
    return "+OK " + QByteArray::number(count) + " messages (" + QByteArray::number(total) + " Octets)\r\n";
}

} // namespace

void Mailbox::clear() {
    // Squeezing gives back the lists' memory, not just their contents. The store pointer is only
    // forgotten; the store object is left to whoever set it.
    m_entries.clear();
    m_entries.squeeze();
    m_uniqueIds.clear();
    m_uniqueIds.squeeze();
    m_seenIds.clear();
    m_store = nullptr;
}

int Mailbox::storeHeld(qint64 maxBytes) {
    if (!m_store)
        return 0;
    // The count returned is keepHeld's. keepWithin is given the host ids in mailbox order (entries
    // without one left out) to trim by.
    const int kept = CheckKeeping::keepHeld(*m_store, m_entries);
    QList<QByteArray> order;
    for (const MailboxEntry& e : std::as_const(m_entries)) {
        if (!e.upstreamUid.isEmpty())
            order.append(e.upstreamUid);
    }
    CheckKeeping::keepWithin(*m_store, maxBytes, order, m_entries);
    return kept;
}

QString Mailbox::contentId(const MailboxEntry& entry) {
    // The host's own id stays the same when the host rewrites the message between sessions (a new MIME boundary,
    // status headers added); its MD5 gives every id one shape.
    if (!entry.upstreamUid.isEmpty())
        return postern::uniqueId(entry.upstreamUid);
    return postern::uniqueId(messageOf(entry));
}

bool Mailbox::append(MailboxEntry entry, QString contentId) {
    if (isFull())
        return false;
    // The id is worked out while the pass waits for the host anyway, so UIDL costs nothing later.
    QString id = contentId.isEmpty() ? Mailbox::contentId(entry) : std::move(contentId);
    m_entries.append(std::move(entry));
    // count() already includes the new entry, so the suffix is its own number. For example, a
    // third message whose id was seen before becomes "<id>-3". Only bare ids are remembered, so
    // every later copy is suffixed too.
    if (m_seenIds.contains(id))
        id += u'-' + QString::number(count());
    else
        m_seenIds.insert(id);
    m_uniqueIds.append(id);
    return true;
}

qint64 Mailbox::MailboxTotalSize() const {
    qint64 total = 0;
    for (const MailboxEntry& e : m_entries)
        total += e.size;
    return total;
}

QString Mailbox::uniqueId(int n) const {
    return m_uniqueIds.at(n - 1);
}

QByteArray Mailbox::AnswerList() const {
    QByteArray out = listingHeader(count(), MailboxTotalSize());
    // Roughly 14 bytes per line plus the 3-byte end line. It is only a hint, and the appends grow
    // past it when lines are longer.
    out.reserve(out.size() + count() * 14 + 3);
    for (int i = 1; i <= count(); ++i)
        out += QByteArray::number(i) + ' ' + QByteArray::number(MessageSize(i)) + "\r\n";
    out += EndLine;
    return out;
}

QByteArray Mailbox::AnswerUidl() const {
    QByteArray out = listingHeader(count(), MailboxTotalSize());
    // 42 bytes per line allows a 32-character hex MD5 with number, space and CR LF. A suffixed id
    // may run past it.
    out.reserve(out.size() + count() * 42 + 3);
    for (int i = 1; i <= count(); ++i)
        out += QByteArray::number(i) + ' ' + uniqueId(i).toLatin1() + "\r\n";
    out += EndLine;
    return out;
}

QByteArray Mailbox::listLine(int n) const {
    return "+OK " + QByteArray::number(n) + ' ' + QByteArray::number(MessageSize(n)) + "\r\n";
}

QByteArray Mailbox::uidlLine(int n) const {
    return "+OK " + QByteArray::number(n) + ' ' + uniqueId(n).toLatin1() + "\r\n";
}

QByteArray Mailbox::statLine() const {
    return "+OK " + QByteArray::number(count()) + ' ' + QByteArray::number(MailboxTotalSize()) + "\r\n";
}

std::optional<QByteArray> Mailbox::linesOf(int n) const {
    const MailboxEntry& e = entry(n);
    // An entry that is not stored, or is stored but still holds its lines, is served from lines as
    // they are. Only a stored entry with empty lines goes to the store.
    if (!e.stored || !e.lines.isEmpty())
        return e.lines;
    // Without a store set, the result is the same as a damaged copy. The stored bytes are stuffed
    // here so they match the dot-stuffed lines kept in memory.
    std::optional<QByteArray> message = m_store ? m_store->read(e.upstreamUid) : std::nullopt;
    if (!message)
        return std::nullopt;
    return stuff(*message);
}

QByteArrayList Mailbox::retrAnswer(int n) const {
    const std::optional<QByteArray> lines = linesOf(n);
    if (!lines)
        return {};
    // The octet count is the message size without stuffing dots, while the lines sent still carry
    // them.
    return {"+OK " + QByteArray::number(entry(n).size) + " octets\r\n", *lines, EndLine};
}

QByteArrayList Mailbox::topAnswer(int n, qint64 bodyLines) const {
    const std::optional<QByteArray> lines = linesOf(n);
    if (!lines)
        return {};
    const qsizetype length = topLength(*lines, bodyLines);
    // The whole message (fetchmail asks for 99999999 lines) is shared, not copied.
    const QByteArray part = length == lines->size() ? *lines : lines->first(length);
    return {"+OK " + QByteArray::number(entry(n).size) + " octets\r\n", part, EndLine};
}

void Mailbox::unmarkAll() {
    for (MailboxEntry& e : m_entries)
        e.markedForDelete = false;
}

QList<PurgeItem> Mailbox::purgeItems() const {
    QList<PurgeItem> items;
    for (const MailboxEntry& e : m_entries) {
        if (e.markedForDelete)
            items.append({e.upstreamNumber, e.listedSize, e.upstreamUid});
    }
    // Entries are kept in fetch order, which need not be upstream order, so the items are sorted
    // by number.
    std::sort(items.begin(), items.end(),
              [](const PurgeItem& a, const PurgeItem& b) { return a.upstreamNumber < b.upstreamNumber; });
    return items;
}

qsizetype topLength(QByteArrayView lines, qint64 bodyLines) {
    qsizetype pos = 0;
    bool inBody = false;
    qint64 taken = 0;
    // Lines up to the first empty one (LF alone or CR LF) are header, and each line after it
    // counts toward bodyLines. For example, 2 header lines, an empty line and 3 body lines with
    // bodyLines 1 stop at the start of the second body line. With bodyLines 0, it stops right
    // after the empty line.
    while (pos < lines.size()) {
        if (inBody && taken >= bodyLines)
            return pos;
        const qsizetype lf = lines.indexOf('\n', pos);
        // A last line without LF is sent whole.
        if (lf < 0)
            return lines.size();
        const qsizetype length = lf + 1 - pos;
        const bool empty = length == 1 || (length == 2 && lines[pos] == '\r');
        if (inBody)
            ++taken;
        else if (empty)
            inBody = true;
        pos = lf + 1;
    }
    return lines.size();
}

QByteArray stuff(const QByteArray& message) {
    // Most messages have no line that starts with "."; they go out as they are, without a copy.
    qsizetype dots = message.startsWith('.') ? 1 : 0;
    for (qsizetype at = findCrlf(message); at >= 0; at = findCrlf(message, at + 2)) {
        // A CR LF at the very end starts no further line.
        if (at + 2 < message.size() && message[at + 2] == '.')
            ++dots;
    }
    if (dots == 0)
        return message;
    QByteArray out;
    out.reserve(message.size() + dots);
    qsizetype lineStart = 0;
    while (lineStart < message.size()) {
        const qsizetype crlf = findCrlf(message, lineStart);
        // The last line may lack CR LF and then runs to the end of the message.
        const qsizetype lineEnd = crlf < 0 ? message.size() : crlf + 2;
        if (message[lineStart] == '.')
            out.append('.');
        out.append(message.sliced(lineStart, lineEnd - lineStart));
        lineStart = lineEnd;
    }
    return out;
}

QByteArray messageOf(const MailboxEntry& entry) {
    // Most messages have no stuffed line; their lines are the message as it is.
    return entry.stuffedLines == 0 ? entry.lines : unstuff(entry.lines);
}

QString uniqueId(QByteArrayView content) {
    return CLSCMD5().MD5(content);
}

} // namespace postern
