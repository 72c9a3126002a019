#include "pop3_upstream/upstream_pass.h"

#include "pop3_upstream/message_store.h"
#include "pop3_upstream/upstream_logging.h"

#include <QSet>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>

namespace postern {

Q_LOGGING_CATEGORY(lcUpstream, "postern.upstream", QtInfoMsg)

namespace {

qint64 steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The response codes a refused login passes on to the mail program: they say the refusal is not about
// the password, so it must not ask for a new one.
bool passedOn(const QByteArray& code) {
    for (const char* known : {"SYS/TEMP", "SYS/PERM", "IN-USE", "LOGIN-DELAY", "AUTH"}) {
        if (code == known || code.startsWith(QByteArray(known).append('/')))
            return true;
    }
    return false;
}

// The lines of a multi-line answer body, line ends taken off.
template <typename F> void forEachLine(QByteArrayView body, F f) {
    qsizetype start = 0;
    while (start < body.size()) {
        qsizetype end = body.indexOf('\n', start);
        end = end < 0 ? body.size() : end + 1;
        QByteArrayView line = body.sliced(start, end - start);
        while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r'))
            line.chop(1);
        f(line);
        start = end;
    }
}

} // namespace

UpstreamPass::UpstreamPass(UpstreamTransport& transport) : m_transport(transport), m_now(&steadyMs) {}

void UpstreamPass::DownloadMailbox(const UpstreamAccount& account, Mailbox* box, MessageStore* store) {
    if (isRunning() || !box)
        return;
    m_run = PassState();
    m_run.box = box;
    m_run.store = store && store->isUsable() ? store : nullptr;
    box->clear();
    start(PassKind::Retrieve, account);
}

void UpstreamPass::PurgeMailbox(const UpstreamAccount& account, QList<PurgeItem> items) {
    if (isRunning())
        return;
    m_run = PassState();
    m_run.items = std::move(items);
    start(PassKind::Purge, account);
}

// The pass's state is new (PassState()); what it needs of the caller is in it.
void UpstreamPass::start(PassKind kind, const UpstreamAccount& account) {
    m_run.kind = kind;
    m_run.account = account;
    m_phase = Phase::Connecting;
    m_run.startedAt = m_now ? m_now() : 0;
    m_run.implicitTls =
        account.security == PopSecurity::Tls || (account.security == PopSecurity::Auto && account.port == 995);
    PassEvent connecting;
    connecting.type = PassEvent::Type::Connecting;
    connecting.host = account.host;
    report(std::move(connecting));
    qCDebug(lcUpstream) << "connecting to" << account.host << account.port << (m_run.implicitTls ? "with TLS" : "");
    m_transport.armReplyTimer();
    if (kind == PassKind::Retrieve && account.passBudgetSeconds > 0)
        m_transport.armDeadline(qint64(account.passBudgetSeconds) * 1000);
    // Last: a transport may report a failed connection before it returns.
    m_transport.openConnection(account.host, account.port, m_run.implicitTls);
}

qsizetype UpstreamPass::readRoom() const {
    return m_phase == Phase::Dialogue && m_run.body == Body::Retr
               ? qMax(qsizetype(0), m_run.readTarget - m_run.buffer.size())
               : 0;
}

void UpstreamPass::connected() {
    if (m_phase != Phase::Connecting)
        return;
    m_phase = Phase::Dialogue;
    m_run.tlsActive = m_run.implicitTls;
    m_run.sent.push_back({Step::Greeting});
    m_transport.armReplyTimer();
}

void UpstreamPass::encrypted() {
    if (m_phase != Phase::Handshake)
        return;
    qCDebug(lcUpstream) << "STLS: encrypted";
    m_phase = Phase::Dialogue;
    m_run.tlsActive = true;
    m_run.buffer.clear();
    m_run.lineSearch = 0;
    // The capabilities may change once the line is encrypted (RFC 2595): ask again.
    send("CAPA", Step::Capa);
}

void UpstreamPass::tlsFailed(TlsFailure reason) {
    if (m_phase == Phase::Idle)
        return;
    qCDebug(lcUpstream) << "TLS failed" << int(reason);
    failTls(reason);
}

void UpstreamPass::dataArrived() {
    if (m_phase != Phase::Dialogue) {
        // Nothing is read before the greeting, nor in the clear once STLS has been accepted.
        m_run.buffer.clear();
        m_run.lineSearch = 0;
        return;
    }
    m_transport.armReplyTimer(); // silence is counted from the last byte, so long messages may take their time
    for (;;) {
        if (m_run.sent.empty()) {
            // Nothing was asked: whatever came is not an answer.
            m_run.buffer.clear();
            m_run.lineSearch = 0;
            return;
        }
        if (m_run.body != Body::None) {
            if (!readBody())
                return;
        } else {
            const void* hit = m_run.lineSearch < m_run.buffer.size()
                                  ? std::memchr(m_run.buffer.constData() + m_run.lineSearch, '\n',
                                                size_t(m_run.buffer.size() - m_run.lineSearch))
                                  : nullptr;
            if (!hit) {
                m_run.lineSearch = m_run.buffer.size();
                if (m_run.buffer.size() > MaxStatusLine) {
                    qCDebug(lcUpstream) << "status line without end";
                    broken();
                }
                return;
            }
            const qsizetype length = static_cast<const char*>(hit) - m_run.buffer.constData() + 1;
            const QByteArray line = m_run.buffer.first(length);
            m_run.buffer.remove(0, length);
            m_run.lineSearch = 0;
            qCDebug(lcUpstream) << "S:" << m_run.mask.answer(line.trimmed().left(200));
            handleLine(line);
        }
        if (m_phase != Phase::Dialogue) {
            m_run.buffer.clear();
            m_run.lineSearch = 0;
            return;
        }
    }
}

void UpstreamPass::handleLine(const QByteArray& line) {
    const Sent head = m_run.sent.front();
    const ReplyStatus status = classifyStatusLine(line);
    if (status == ReplyStatus::Malformed && head.step != Step::Quit) {
        broken();
        return;
    }
    const bool ok = status == ReplyStatus::Ok;
    if (ok &&
        (head.step == Step::Capa || head.step == Step::ListAll || head.step == Step::Uidl || head.step == Step::Retr)) {
        // A multi-line answer follows; its command stays at the head until the answer's end.
        m_run.scan = MultilineScan();
        m_run.readTarget = 0;
        if (head.step == Step::Capa) {
            m_run.body = Body::Capa;
            return;
        }
        if (head.step == Step::Uidl) {
            m_run.body = Body::Uidl;
            return;
        }
        if (head.step == Step::ListAll) {
            m_run.body = Body::List;
            return;
        }
        m_run.body = Body::Retr;
        report(PassEvent::Type::Downloading, ++m_run.fetchedOrdinal, m_run.count);
        qint64 hint = octetsHint(line);
        if (hint < 0)
            hint = listedSizeOf(head.number);
        if (hint > 0) {
            // Room for the message as stuffed, and its end line: it is then read without reallocation.
            m_run.readTarget = qMax(m_run.buffer.size(), qsizetype(qMin(hint + hint / 32 + 1024, MaxReserve)));
            m_run.buffer.reserve(m_run.readTarget);
        }
        return;
    }
    m_run.sent.pop_front();
    switch (head.step) {
    case Step::Greeting:
        if (!ok)
            return fail(PassOutcome::Unreachable);
        send("CAPA", Step::Capa);
        return;
    case Step::Capa:
        // "-ERR": a host without capabilities.
        m_run.capsListed = m_run.pipelining = m_run.uidlOffered = m_run.stlsOffered = false;
        return afterCapabilities();
    case Step::Stls:
        if (!ok)
            return failTls(TlsFailure::Refused);
        // Whatever the host sent after its "+OK" came in the clear: it is dropped with the buffer.
        m_phase = Phase::Handshake;
        m_transport.armReplyTimer();
        m_transport.startTls();
        return;
    case Step::User:
        if (!ok)
            return refused(line);
        report(PassEvent::Type::AuthenticatingPassword);
        send("pass " + m_run.account.password, Step::Pass);
        return;
    case Step::Pass:
        if (!ok)
            return refused(line);
        m_run.loggedIn = true;
        report(PassEvent::Type::CheckingForMessages);
        return startProbes();
    case Step::ListAll:
        // "-ERR": counted one message at a time instead.
        return probeOneByOne();
    case Step::FirstProbe:
        if (!ok) {
            // No message 1: the mailbox is empty, nothing is left to delete. No QUIT, as nothing was asked of
            // the host.
            m_run.planned = true;
            m_run.plan = DeletionPlan();
            m_transport.closeConnection();
            return finish(PassOutcome::LoggedIn);
        }
        return topUpProbes();
    case Step::Stat:
        // "+OK <count> <size>": the first number is the count.
        return countHinted(ok ? int(qMin<qint64>(octetsHint(line), Mailbox::MaxMessages)) : -1);
    case Step::Probe:
        return probeAnswered(head.number, ok, line);
    case Step::Uidl:
        m_run.uids.clear();
        m_run.uidsListed = false;
        return afterUidl();
    case Step::Retr:
        // The host refused this one: it stays upstream, the others come.
        --m_run.retrsOut;
        m_run.retrBytesOut -= qMax<qint64>(0, listedSizeOf(head.number));
        report(PassEvent::Type::Downloading, ++m_run.fetchedOrdinal, m_run.count);
        return requestRetrs();
    case Step::Dele:
        --m_run.deletesOut;
        if (ok)
            ++m_run.deleteOk;
        return sendDeletes();
    case Step::Quit:
        // "-ERR" to QUIT: some deletions may have been committed, others not.
        m_run.quitOutcome = ok ? QuitOutcome::Ok : QuitOutcome::Doubtful;
        if (!ok)
            m_run.deleteOk = 0;
        m_transport.closeConnection();
        return finish(PassOutcome::LoggedIn);
    }
}

bool UpstreamPass::readBody() {
    if (!scanMultiline(m_run.buffer, m_run.scan)) {
        if (m_run.body == Body::Retr && overByteBound())
            return false;
        if (m_run.body != Body::Retr && m_run.buffer.size() > MaxListing) {
            qCDebug(lcUpstream) << "listing without end";
            broken();
        }
        return false;
    }
    const Body body = m_run.body;
    if (body == Body::Retr && overByteBound())
        return false;
    m_run.body = Body::None;
    if (body == Body::Retr) {
        storeMessage();
        return true;
    }
    const qsizetype length = m_run.scan.terminatorStart;
    const QByteArray listing = m_run.buffer.first(length);
    m_run.buffer.remove(0, length + m_run.scan.terminatorLength);
    m_run.lineSearch = 0;
    m_run.sent.pop_front();
    if (body == Body::Capa) {
        takeCapabilities(listing);
        afterCapabilities();
    } else if (body == Body::List) {
        if (!takeSizes(listing)) {
            probeOneByOne();
            return true;
        }
        if (m_run.count == 0) {
            // The mailbox is empty: nothing to fetch, nothing left to delete, no QUIT.
            m_run.planned = true;
            m_run.plan = DeletionPlan();
            m_transport.closeConnection();
            finish(PassOutcome::LoggedIn);
            return true;
        }
        endProbe();
    } else {
        takeUniqueIds(listing);
        afterUidl();
    }
    return true;
}

void UpstreamPass::storeMessage() {
    const Sent head = m_run.sent.front();
    m_run.sent.pop_front();
    MailboxEntry entry;
    const qsizetype length = m_run.scan.terminatorStart;
    const qsizetype next = length + m_run.scan.terminatorLength;
    const qsizetype following = m_run.buffer.size() - next; // the start of the next pipelined answer
    if (following > 0 && length <= following) {
        // A small message ahead of much more: copy the message out, keep the buffer.
        entry.lines = m_run.buffer.first(length);
        m_run.buffer.remove(0, next);
    } else {
        // The receive buffer becomes the entry, so a large message is not copied; what follows it is.
        QByteArray rest = m_run.buffer.sliced(next);
        m_run.buffer.truncate(length);
        if (m_run.buffer.capacity() - m_run.buffer.size() > m_run.buffer.size() / 4 + 65536)
            m_run.buffer.squeeze();
        entry.lines = std::move(m_run.buffer);
        m_run.buffer = std::move(rest);
    }
    m_run.lineSearch = 0;
    m_run.readTarget = 0;
    entry.stuffedLines = m_run.scan.stuffedLines;
    entry.size = entry.lines.size() - m_run.scan.stuffedLines;
    entry.upstreamNumber = head.number;
    entry.listedSize = listedSizeOf(head.number);
    entry.upstreamUid = m_run.uids.value(head.number);
    // Hosts differ here for good reasons (one that re-wraps a message for each session sends other bytes than
    // it listed): the message is kept as it came, and the log says so.
    if (entry.listedSize >= 0 && entry.listedSize != entry.size)
        qCInfo(lcUpstream) << "message" << head.number << "listed as" << entry.listedSize << "octets came with"
                           << entry.size;
    m_run.scan = MultilineScan();
    --m_run.retrsOut;
    m_run.retrBytesOut -= qMax<qint64>(0, entry.listedSize);
    m_run.storedBytes += entry.lines.size();
    // Worked out now, while the host sends the next one (cheap where the host gave its own id).
    QString contentId = Mailbox::contentId(entry);
    if (m_run.store && !entry.upstreamUid.isEmpty()) {
        // Onto the disk as the host sent it, and out of memory: the mailbox serves it from the store.
        const QByteArray message = entry.stuffedLines == 0 ? entry.lines : unstuff(entry.lines);
        if (m_run.store->stage(entry.upstreamUid, contentId.toLatin1(), message)) {
            entry.lines = QByteArray();
            entry.stored = true;
        }
    }
    m_run.contentIds.append(std::move(contentId));
    m_run.entries.append(std::move(entry));
    requestRetrs();
}

bool UpstreamPass::overByteBound() {
    const qint64 limit = m_run.account.maxMailboxBytes;
    // The buffer holds the message being read from its start, and perhaps the start of the next answer.
    const qint64 message = m_run.scan.terminatorStart >= 0 ? m_run.scan.terminatorStart : m_run.buffer.size();
    if (limit <= 0 || m_run.storedBytes + message <= limit)
        return false;
    const int number = m_run.sent.front().number;
    qCInfo(lcUpstream) << "message" << number << "takes the mailbox past" << limit << "bytes: left upstream";
    if (message > limit) {
        ++m_run.tooLarge;
        report(PassEvent::Type::TooLarge, number,
               int(qMin<qint64>(limit / (1024 * 1024), std::numeric_limits<int>::max())));
    }
    endRetrievalEarly();
    return true;
}

void UpstreamPass::takeCapabilities(QByteArrayView listing) {
    m_run.capsListed = true;
    m_run.pipelining = m_run.uidlOffered = m_run.stlsOffered = false;
    forEachLine(listing, [this](QByteArrayView line) {
        const QByteArray name = capabilityName(line);
        if (name == "PIPELINING")
            m_run.pipelining = true;
        else if (name == "UIDL")
            m_run.uidlOffered = true;
        else if (name == "STLS")
            m_run.stlsOffered = true;
    });
    qCDebug(lcUpstream) << "capabilities: pipelining" << m_run.pipelining << "uidl" << m_run.uidlOffered << "stls"
                        << m_run.stlsOffered;
}

void UpstreamPass::takeUniqueIds(QByteArrayView listing) {
    m_run.uids.clear();
    m_run.uidsListed = true;
    m_run.uidlHighest = 0;
    QSet<QByteArray> seen;
    forEachLine(listing, [this, &seen](QByteArrayView line) {
        int number = 0;
        QByteArray uid;
        if (!parseUidlLine(line, number, uid))
            return;
        m_run.uidlHighest = qMax(m_run.uidlHighest, number);
        // An id the host gives twice names no one message: neither may be deleted by it.
        if (seen.contains(uid)) {
            for (auto it = m_run.uids.begin(); it != m_run.uids.end();) {
                if (it.value() == uid)
                    it = m_run.uids.erase(it);
                else
                    ++it;
            }
            return;
        }
        seen.insert(uid);
        m_run.uids.insert(number, uid);
    });
}

void UpstreamPass::afterCapabilities() {
    if (!m_run.tlsActive) {
        const PopSecurity security = m_run.account.security;
        if (security == PopSecurity::StartTls && !m_run.stlsOffered)
            return failTls(TlsFailure::NotOffered);
        if (security == PopSecurity::StartTls || (security == PopSecurity::Auto && m_run.stlsOffered)) {
            send("STLS", Step::Stls);
            return;
        }
        if (security == PopSecurity::Auto && m_run.account.tlsSeen) {
            qCWarning(lcUpstream) << "the host offered encryption before and now does not: no login in the clear";
            return failTls(TlsFailure::Downgraded);
        }
        qCInfo(lcUpstream) << "the connection stays unencrypted";
        report(PassEvent::Type::PlainLogin);
    }
    login();
}

void UpstreamPass::login() {
    report(PassEvent::Type::AuthenticatingUser);
    send("user " + m_run.account.user, Step::User);
}

// Without PIPELINING each probe costs a round trip: one multi-line LIST gives the count and every size at once.
// With it, the probes go out together, and the first of them tells at once whether there is any mail.
void UpstreamPass::startProbes() {
    if (!m_run.pipelining) {
        send("LIST", Step::ListAll);
        return;
    }
    send("list 1", Step::FirstProbe);
    // The host's count tells how far the probes may go ahead; the ids, where wanted, give it too.
    m_run.awaitingHint = true;
    if (wantUidlNow()) {
        m_run.uidlAsked = true;
        send("uidl", Step::Uidl);
    } else {
        send("STAT", Step::Stat);
    }
}

void UpstreamPass::probeOneByOne() {
    m_run.count = 0;
    m_run.listedSizes.clear();
    send("list 1", Step::FirstProbe);
}

// "n size" lines for 1, 2, 3, ... in order; anything else is a listing the pass cannot rely on.
bool UpstreamPass::takeSizes(QByteArrayView listing) {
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
    if (!usable) {
        qCInfo(lcUpstream) << "the host's LIST answer is not usable: counting one message at a time";
        return false;
    }
    m_run.listedSizes = sizes;
    m_run.count = int(sizes.size());
    for (int n = 1; n <= m_run.count; ++n)
        report(PassEvent::Type::Counted, n);
    return true;
}

void UpstreamPass::countHinted(int count) {
    m_run.countHint = count;
    m_run.awaitingHint = false;
    topUpProbes();
}

// The probe loop starts again at 1, so "list 1" goes out twice.
void UpstreamPass::topUpProbes() {
    if (m_run.awaitingHint)
        return;
    // Up to one past the host's count at once; should it have more, or without its count, a few at a time.
    const bool counted = m_run.countHint >= 0 && m_run.count <= m_run.countHint;
    while (!m_run.probeDone && m_run.probeNext <= Mailbox::MaxMessages) {
        if (!m_run.pipelining ? m_run.probeNext - 1 - m_run.count >= 1
            : counted         ? m_run.probeNext > m_run.countHint + 1
                              : m_run.probeNext - 1 - m_run.count >= BlindProbeWindow)
            break;
        send("list " + QByteArray::number(m_run.probeNext), Step::Probe, m_run.probeNext);
        ++m_run.probeNext;
    }
}

void UpstreamPass::probeAnswered(int number, bool ok, const QByteArray& line) {
    if (m_run.probeDone)
        return; // sent ahead past the end of the mailbox: not part of the count
    if (!ok) {
        m_run.count = number - 1;
        return endProbe();
    }
    m_run.count = number;
    m_run.listedSizes.append(listedSize(line, number));
    report(PassEvent::Type::Counted, number);
    if (number >= Mailbox::MaxMessages)
        return endProbe(); // the rest waits upstream for a later check
    topUpProbes();
}

void UpstreamPass::endProbe() {
    m_run.probeDone = true;
    report(PassEvent::Type::Found, 0, m_run.count);
    if (m_run.kind == PassKind::Retrieve) {
        if (m_run.count <= 0)
            return quit();
        // Newest first: with mail left on the server, what came last is fetched before the old.
        m_run.nextRetr = m_run.count;
        if (wantUidlNow()) {
            m_run.uidlAsked = true;
            send("uidl", Step::Uidl);
            if (!m_run.pipelining)
                return; // the messages are asked for once the ids are in
        }
        return requestRetrs();
    }
    if (wantUidlNow()) {
        m_run.uidlAsked = true;
        send("uidl", Step::Uidl);
        return;
    }
    confirmDeletes();
}

// A host that lists its capabilities says whether it has UIDL; one that does not is asked.
bool UpstreamPass::wantUidl() const {
    return m_run.uidlOffered || !m_run.capsListed;
}

// Once per pass: the retrieval pass records the ids; the delete pass needs them for the ids it was given.
bool UpstreamPass::wantUidlNow() const {
    if (m_run.uidlAsked || !wantUidl())
        return false;
    return m_run.kind == PassKind::Retrieve ||
           std::any_of(m_run.items.cbegin(), m_run.items.cend(), [](const PurgeItem& i) { return !i.uid.isEmpty(); });
}

void UpstreamPass::afterUidl() {
    if (!m_run.probeDone) {
        // Asked for with the first probe: its count sizes the probes.
        return countHinted(m_run.uidsListed ? qMin(m_run.uidlHighest, Mailbox::MaxMessages) : -1);
    }
    if (m_run.kind == PassKind::Purge)
        return confirmDeletes();
    if (!m_run.pipelining)
        requestRetrs();
}

bool UpstreamPass::boundReached(qint64 nextSize) const {
    const int budget = m_run.account.passBudgetSeconds;
    if (budget > 0 && m_now && m_now() - m_run.startedAt >= qint64(budget) * 1000)
        return true;
    const qint64 limit = m_run.account.maxMailboxBytes;
    return limit > 0 && m_run.storedBytes + m_run.retrBytesOut + nextSize > limit;
}

void UpstreamPass::requestRetrs() {
    if (!m_run.quitSent) {
        const int window = m_run.pipelining ? RetrWindow : 1;
        while (m_run.nextRetr >= 1 && m_run.retrsOut < window &&
               (m_run.retrsOut == 0 || m_run.retrBytesOut < RetrWindowBytes)) {
            if (takeFromStore(m_run.nextRetr)) {
                --m_run.nextRetr;
                continue;
            }
            if (m_run.nextRetr < 1)
                break;
            const qint64 size = qMax<qint64>(0, listedSizeOf(m_run.nextRetr));
            const qint64 limit = m_run.account.maxMailboxBytes;
            if (limit > 0 && size > limit) {
                // It alone would pass the bound: it stays upstream, and the others still come.
                qCInfo(lcUpstream) << "message" << m_run.nextRetr << "is listed larger than" << limit
                                   << "bytes: left upstream";
                ++m_run.tooLarge;
                report(PassEvent::Type::TooLarge, m_run.nextRetr,
                       int(qMin<qint64>(limit / (1024 * 1024), std::numeric_limits<int>::max())));
                --m_run.nextRetr;
                continue;
            }
            // At least one message comes, whatever the bounds.
            if (m_run.entries.size() + m_run.retrsOut > 0 && boundReached(size)) {
                qCDebug(lcUpstream) << "bound reached before message" << m_run.nextRetr;
                m_run.bounded = true;
                m_run.nextRetr = 0;
                break;
            }
            send("retr " + QByteArray::number(m_run.nextRetr), Step::Retr, m_run.nextRetr);
            ++m_run.retrsOut;
            m_run.retrBytesOut += size;
            --m_run.nextRetr;
        }
    }
    if (m_run.nextRetr >= 1 || m_run.quitSent)
        return;
    // Nothing more to ask for: QUIT, right behind the last "retr" where the host pipelines.
    if (m_run.retrsOut == 0 || m_run.pipelining)
        quit();
}

// A message the store holds costs no time: only the byte bound, which the mailbox's served bytes share with
// the fetched ones, stops it.
bool UpstreamPass::takeFromStore(int number) {
    if (!m_run.store || !m_run.uidsListed)
        return false;
    const QByteArray uid = m_run.uids.value(number);
    if (uid.isEmpty())
        return false;
    const std::optional<StoredMessage> kept = m_run.store->entry(uid);
    if (!kept)
        return false;
    const qint64 limit = m_run.account.maxMailboxBytes;
    if (limit > 0 && m_run.storedBytes + m_run.retrBytesOut + kept->size > limit &&
        m_run.entries.size() + m_run.retrsOut > 0) {
        qCDebug(lcUpstream) << "bound reached before the stored message" << number;
        m_run.bounded = true;
        m_run.nextRetr = 0;
        return false;
    }
    MailboxEntry entry;
    entry.size = kept->size;
    entry.upstreamNumber = number;
    entry.listedSize = listedSizeOf(number);
    entry.upstreamUid = uid;
    entry.stored = true;
    m_run.storedBytes += kept->size;
    ++m_run.fromStore;
    m_run.contentIds.append(QString::fromLatin1(kept->localUid));
    m_run.entries.append(std::move(entry));
    return true;
}

// Ids the host no longer lists go (their messages are gone upstream); then the oldest until the store is within
// the mailbox's byte bound. The messages this mailbox serves go last, and they fit the bound together.
void UpstreamPass::keepInStore() {
    MessageStore* store = m_run.store;
    if (!store)
        return;
    store->commit();
    if (!m_run.uidsListed)
        return;
    QSet<QByteArray> listed;
    listed.reserve(m_run.uids.size());
    for (auto it = m_run.uids.cbegin(); it != m_run.uids.cend(); ++it)
        listed.insert(it.value());
    const int gone = store->retainOnly(listed);
    const qint64 limit = m_run.account.maxMailboxBytes;
    int capped = 0;
    if (limit > 0 && store->totalBytes() > limit) {
        QSet<QByteArray> served;
        for (const MailboxEntry& entry : std::as_const(m_run.entries)) {
            if (entry.stored)
                served.insert(entry.upstreamUid);
        }
        QList<QByteArray> order;
        QList<QByteArray> last;
        for (int n = 1; n <= m_run.uidlHighest; ++n) {
            const QByteArray uid = m_run.uids.value(n);
            if (!uid.isEmpty())
                (served.contains(uid) ? last : order).append(uid);
        }
        order.append(last);
        capped = store->enforceCap(limit, order);
    }
    qCDebug(lcUpstream) << "store:" << store->count() << "messages," << m_run.fromStore << "taken from it," << gone
                        << "gone upstream," << capped << "over the bound";
}

void UpstreamPass::confirmDeletes() {
    HostListing listing;
    listing.count = m_run.count;
    listing.sizes = m_run.listedSizes;
    listing.uidsListed = m_run.uidsListed;
    for (auto it = m_run.uids.cbegin(); it != m_run.uids.cend(); ++it)
        listing.numbers.insert(it.value(), it.key());
    m_run.plan = planDeletions(m_run.items, listing);
    m_run.planned = true;
    m_run.deleteIndex = 0;
    sendDeletes();
}

void UpstreamPass::sendDeletes() {
    const int window = m_run.pipelining ? DeleWindow : 1;
    while (!m_run.quitSent && m_run.deleteIndex < m_run.plan.numbers.size() && m_run.deletesOut < window) {
        const int number = m_run.plan.numbers.at(m_run.deleteIndex++);
        send("DELE " + QByteArray::number(number), Step::Dele, number);
        ++m_run.deletesOut;
        report(PassEvent::Type::Deleting, number, m_run.count);
    }
    if (m_run.deleteIndex < m_run.plan.numbers.size())
        return;
    if (m_run.deletesOut == 0)
        reportDeletionsEnded();
    // QUIT right behind the last DELE where the host pipelines; else after its answer.
    if (!m_run.quitSent && (m_run.deletesOut == 0 || m_run.pipelining))
        quit();
}

void UpstreamPass::reportDeletionsEnded() {
    if (m_run.deletionsReported)
        return;
    m_run.deletionsReported = true;
    report(PassEvent::Type::DeletionsEnded);
}

void UpstreamPass::quit() {
    send("QUIT", Step::Quit);
    m_run.quitSent = true;
}

void UpstreamPass::connectionLost() {
    if (m_phase == Phase::Idle)
        return;
    qCDebug(lcUpstream) << "connection lost";
    broken();
}

void UpstreamPass::replyTimedOut() {
    if (m_phase == Phase::Idle)
        return;
    qCDebug(lcUpstream) << "no reply in time";
    broken();
}

// However slowly the host sends, the retrieval pass ends here: the mail program waits for its PASS answer.
void UpstreamPass::deadlineReached() {
    if (m_phase == Phase::Idle || m_run.kind != PassKind::Retrieve)
        return;
    qCInfo(lcUpstream) << "the retrieval pass's time is up";
    if (m_phase != Phase::Dialogue || !m_run.loggedIn) {
        m_transport.closeConnection();
        return fail(PassOutcome::Unreachable);
    }
    endRetrievalEarly();
}

void UpstreamPass::endRetrievalEarly() {
    m_transport.closeConnection();
    m_run.bounded = true;
    m_run.nextRetr = 0;
    finish(PassOutcome::LoggedIn);
}

// The line is gone or cannot be trusted: no further command can be sent on it.
void UpstreamPass::broken() {
    m_transport.closeConnection();
    if (m_phase == Phase::Idle)
        return;
    if (m_phase != Phase::Dialogue || !m_run.probeDone)
        return fail(PassOutcome::Unreachable);
    const bool quitting = !m_run.sent.empty() && m_run.sent.front().step == Step::Quit;
    if (m_run.kind == PassKind::Retrieve) {
        // Completed messages stay in the mailbox; the incomplete one and the rest stay upstream.
        if (quitting || !m_run.entries.isEmpty())
            return finish(PassOutcome::LoggedIn);
        return fail(PassOutcome::Unreachable);
    }
    // Without QUIT the host commits no deletion; once QUIT went out it may have committed them all, and no
    // answer will say.
    m_run.quitOutcome = m_run.quitSent ? QuitOutcome::Doubtful : QuitOutcome::NotSent;
    m_run.deleteOk = 0;
    reportDeletionsEnded();
    finish(PassOutcome::LoggedIn);
}

void UpstreamPass::refused(const QByteArray& line) {
    const QByteArray code = responseCode(line);
    if (passedOn(code))
        m_run.responseCode = code;
    fail(PassOutcome::Refused);
}

void UpstreamPass::failTls(TlsFailure reason) {
    m_run.tlsFailure = reason;
    fail(PassOutcome::TlsFailed);
}

void UpstreamPass::fail(PassOutcome outcome) {
    m_transport.closeConnection();
    if (m_run.kind == PassKind::Retrieve) {
        m_failed = true;
        // Messages that came whole are kept: the next check need not fetch them again.
        if (m_run.store)
            m_run.store->commit();
        m_run.entries.clear();
        m_run.contentIds.clear();
        if (m_run.box)
            m_run.box->clear();
    }
    PassEvent failed;
    failed.type = PassEvent::Type::Failed;
    failed.reason = outcome;
    failed.tlsFailure = m_run.tlsFailure;
    report(std::move(failed));
    finish(outcome);
}

void UpstreamPass::finish(PassOutcome outcome) {
    m_transport.stopReplyTimer();
    m_transport.stopDeadline();
    PassResult result;
    result.kind = m_run.kind;
    result.outcome = outcome;
    result.encrypted = m_run.tlsActive && m_run.loggedIn;
    result.responseCode = m_run.responseCode;
    result.tlsFailure = m_run.tlsFailure;
    if (m_run.kind == PassKind::Retrieve) {
        if (outcome == PassOutcome::LoggedIn) {
            m_failed = false;
            keepInStore();
            m_run.box->setStore(m_run.store);
            // Fetched newest first; the mailbox lists them in the host's order.
            QList<qsizetype> order(m_run.entries.size());
            for (qsizetype i = 0; i < order.size(); ++i)
                order[i] = i;
            std::sort(order.begin(), order.end(), [this](qsizetype a, qsizetype b) {
                return m_run.entries.at(a).upstreamNumber < m_run.entries.at(b).upstreamNumber;
            });
            for (const qsizetype i : std::as_const(order))
                m_run.box->append(std::move(m_run.entries[i]), m_run.contentIds.at(i));
            if (m_run.bounded) {
                result.waiting = qMax(0, qMax(m_run.count, m_run.countHint) - m_run.box->count() - m_run.tooLarge);
                if (result.waiting > 0)
                    report(PassEvent::Type::LeftUpstream, 0, result.waiting);
            }
        }
        result.messages = m_run.box ? m_run.box->count() : 0;
    } else {
        result.messages = m_run.count;
        result.deleted = m_run.deleteOk;
        result.undone = m_run.planned ? undoneAfter(m_run.plan, m_run.quitOutcome) : m_run.items;
    }
    m_phase = Phase::Idle;
    m_run = PassState(); // the buffers and the messages not handed over go with it
    qCDebug(lcUpstream) << "pass ended" << int(result.kind) << int(result.outcome) << result.messages << result.deleted
                        << result.undone.size();
    if (m_finished)
        m_finished(result);
}

qint64 UpstreamPass::listedSizeOf(int number) const {
    return number >= 1 && number <= m_run.listedSizes.size() ? m_run.listedSizes.at(number - 1) : -1;
}

void UpstreamPass::send(const QByteArray& line, Step step, int number) {
    const QByteArray logged = m_run.mask.command(line);
    qCDebug(lcUpstream) << "C:" << logged;
    m_run.sent.push_back({step, number});
    m_transport.sendLine(line);
    m_transport.armReplyTimer();
}

void UpstreamPass::report(PassEvent::Type type, int number, int total) {
    PassEvent event;
    event.type = type;
    event.number = number;
    event.total = total;
    report(std::move(event));
}

void UpstreamPass::report(PassEvent event) {
    event.kind = m_run.kind;
    if (m_events)
        m_events(event);
}

} // namespace postern
