#include "pop3_upstream/mailbox_census.h"

#include "pop3_upstream/mailbox.h"
#include "pop3_upstream/upstream_reply.h"

#include <algorithm>

namespace postern {

bool MailboxCensus::takeSizes(QByteArrayView listing) {
    QList<qint64> sizes;
    bool usable = true;
    forEachLine(listing, [&](QByteArrayView line) {
        if (!usable || sizes.size() >= Mailbox::MaxMessages)
            return;
        const QByteArray status = "+OK " + line.toByteArray();
        const qint64 size = listedSize(status, int(sizes.size()) + 1);
        if (size < 0)
            usable = false;
        else
            sizes.append(size);
    });
    if (!usable)
        return false;
    m_sizes = sizes;
    m_count = int(sizes.size());
    return true;
}

void MailboxCensus::takeUniqueIds(QByteArrayView listing) {
    m_uids.clear();
    m_uidsListed = true;
    m_uidlHighest = 0;
    m_uidlLines = 0;
    // Each id with the number it was first given; -1 once it came again. A listing of a million lines costs a
    // million look-ups, however many of them repeat an id.
    QHash<QByteArray, int> firstNumber;
    forEachLine(listing, [this, &firstNumber](QByteArrayView line) {
        int number = 0;
        QByteArray uid;
        if (!parseUidlLine(line, number, uid))
            return;
        m_uidlHighest = qMax(m_uidlHighest, number);
        ++m_uidlLines;
        const auto known = firstNumber.find(uid);
        if (known != firstNumber.end()) {
            // Unless a later line gave its number to another id.
            if (*known > 0 && m_uids.value(*known) == uid)
                m_uids.remove(*known);
            *known = -1;
            return;
        }
        firstNumber.insert(uid, number);
        m_uids.insert(number, uid);
    });
}

void MailboxCensus::noUniqueIds() {
    m_uids.clear();
    m_uidsListed = false;
}

void MailboxCensus::countGiven(int count, bool backed) {
    m_countHint = count;
    m_hintBacked = backed;
    m_awaitingHint = false;
}

int MailboxCensus::countFromUniqueIds() const {
    return m_uidsListed ? qMin(qMin(m_uidlHighest, m_uidlLines), Mailbox::MaxMessages) : -1;
}

// The probe loop starts again at 1, so "list 1" goes out twice.
void MailboxCensus::restartProbes() {
    m_count = 0;
    m_sizes.clear();
}

QList<int> MailboxCensus::probesToSend() {
    QList<int> numbers;
    if (m_awaitingHint)
        return numbers;
    // Up to one past the host's count at once; should it have more, or without its count, a few at a time.
    const bool counted = m_countHint >= 0 && m_count <= m_countHint;
    const int ahead = m_hintBacked ? CountedProbeWindow : qBound(UnbackedProbeWindow, m_count, CountedProbeWindow);
    while (!m_closed && m_probeNext <= Mailbox::MaxMessages) {
        if (!m_pipelining ? m_probeNext - 1 - m_count >= 1
            : counted     ? m_probeNext > qMin(m_countHint + 1, m_count + ahead)
                          : m_probeNext - 1 - m_count >= BlindProbeWindow)
            break;
        numbers.append(m_probeNext++);
    }
    return numbers;
}

MailboxCensus::Probe MailboxCensus::probeAnswered(int number, bool ok, qint64 size) {
    if (m_closed)
        return Probe::Ignored;
    if (!ok) {
        m_count = number - 1;
        return Probe::Done;
    }
    m_count = number;
    m_sizes.append(size);
    // At the most the mailbox holds, the rest waits upstream for a later check.
    return number >= Mailbox::MaxMessages ? Probe::Done : Probe::More;
}

qint64 MailboxCensus::sizeOf(int number) const {
    return number >= 1 && number <= m_sizes.size() ? m_sizes.at(number - 1) : -1;
}

// By the numbers the host listed, not up to the highest of them: "2147483647 x" is one line, not two billion steps.
QList<QByteArray> MailboxCensus::uidsInOrder() const {
    QList<int> numbers = m_uids.keys();
    std::sort(numbers.begin(), numbers.end());
    QList<QByteArray> order;
    order.reserve(numbers.size());
    for (const int n : std::as_const(numbers))
        order.append(m_uids.value(n));
    return order;
}

HostListing MailboxCensus::listing() const {
    HostListing listing;
    listing.count = m_count;
    listing.sizes = m_sizes;
    listing.uidsListed = m_uidsListed;
    for (auto it = m_uids.cbegin(); it != m_uids.cend(); ++it)
        listing.numbers.insert(it.value(), it.key());
    return listing;
}

} // namespace postern
