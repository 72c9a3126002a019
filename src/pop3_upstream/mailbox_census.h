#pragma once

#include "pop3_upstream/deletion_plan.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>

namespace postern {

// What a pass learns of the mailbox upstream before it fetches or deletes: how many messages there are, the size
// the host lists for each, and their unique-ids. Pure: it is told the host's answers and says which "list n"
// probes may go out next; it sends nothing itself.
//
// The count comes from one multi-line LIST where the host has it, else from probes ("list 1", "list 2", ...) until
// one is refused. Hosts count refused commands and hang up after a run of them (dovecot after twenty), so probes
// sent ahead must not run far past the last message: with a count from the host ("uidl" or "STAT") the probes go
// out up to one past it at once; without one, a few at a time. The count is still the one the probes find.
//
// A count costs the host nothing to say, so what it buys is bounded by what backs it: the count a "uidl" answer
// gives is at most the number of its lines, and a bare number ("STAT") sends probes at most UnbackedProbeWindow
// ahead at first, twice as far with each message counted, up to CountedProbeWindow.
class MailboxCensus {
public:
    // Probes ahead of their answers where the host gave no count, or more messages than it said.
    static constexpr int BlindProbeWindow = 8;
    // Probes ahead of the count made so far, even where the host's count allows more: a count of 99999 from the
    // host sends no burst of ten thousand commands.
    static constexpr int CountedProbeWindow = 1024;
    // Probes ahead of the count made so far on a bare count ("STAT"), before the host has shown any message.
    static constexpr int UnbackedProbeWindow = 64;

    explicit MailboxCensus(bool pipelining = false) : m_pipelining(pipelining) {}

    // The answer to a multi-line LIST: "n size" for 1, 2, 3, ... in order. False when it is anything else: the
    // count is then made with probes.
    bool takeSizes(QByteArrayView listing);
    // The answer to "uidl" ("-ERR": noUniqueIds()). An id the host gives twice names no one message: both go.
    void takeUniqueIds(QByteArrayView listing);
    void noUniqueIds();

    // The probes wait for the host's count before they go out.
    void awaitCount() { m_awaitingHint = true; }
    // The host's count (-1: it gave none): the probes may go out. backed: the count comes with a line for each
    // message (countFromUniqueIds()); else a bare number.
    void countGiven(int count, bool backed = false);
    // The count as the "uidl" answer gives it (its highest number, at most the number of its lines), or -1.
    int countFromUniqueIds() const;
    // The probes from the start again, as when the LIST answer was unusable.
    void restartProbes();
    // The numbers to probe now, in order.
    QList<int> probesToSend();
    enum class Probe {
        Ignored, // sent ahead past the end of the mailbox, or after the count was made
        More,    // counted; the count goes on
        Done,    // the count is made
    };
    Probe probeAnswered(int number, bool ok, qint64 size);

    // The count is final: later probe answers are not counted.
    void close() { m_closed = true; }
    bool closed() const { return m_closed; }

    int count() const { return m_count; }
    int countHint() const { return m_countHint; }
    qint64 sizeOf(int number) const;
    bool uidsListed() const { return m_uidsListed; }
    QByteArray uidOf(int number) const { return m_uids.value(number); }
    // The ids in the host's order, message 1 first (numbers without an id left out).
    QList<QByteArray> uidsInOrder() const;
    // What the deletion plan needs.
    HostListing listing() const;

private:
    bool m_pipelining = false;
    int m_count = 0;             // messages counted so far
    int m_probeNext = 1;         // next "list n" to send
    int m_countHint = -1;        // the host's own count, -1 when it gave none
    bool m_hintBacked = false;   // that count came with a line for each message
    bool m_awaitingHint = false; // the probes wait for that count
    bool m_closed = false;
    QList<qint64> m_sizes;         // index n-1: the size the host lists for message n
    QHash<int, QByteArray> m_uids; // the host's unique-ids by number
    bool m_uidsListed = false;
    int m_uidlHighest = 0; // the highest number the UIDL answer listed
    int m_uidlLines = 0;   // usable lines of the UIDL answer
};

} // namespace postern
