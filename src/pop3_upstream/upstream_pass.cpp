#include "pop3_upstream/upstream_pass.h"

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

void UpstreamPass::DownloadMailbox(const UpstreamAccount& account, Mailbox* box) {
    if (isRunning() || !box)
        return;
    m_box = box;
    m_items.clear();
    start(PassKind::Retrieve, account);
}

void UpstreamPass::PurgeMailbox(const UpstreamAccount& account, QList<PurgeItem> items) {
    if (isRunning())
        return;
    m_box = nullptr;
    m_items = std::move(items);
    start(PassKind::Purge, account);
}

void UpstreamPass::start(PassKind kind, const UpstreamAccount& account) {
    m_kind = kind;
    m_account = account;
    m_phase = Phase::Connecting;
    m_startedAt = m_now ? m_now() : 0;
    m_buffer.clear();
    m_lineSearch = 0;
    m_sent.clear();
    m_body = Body::None;
    m_readTarget = 0;
    m_capsListed = m_pipelining = m_uidlOffered = m_stlsOffered = false;
    m_implicitTls =
        account.security == PopSecurity::Tls || (account.security == PopSecurity::Auto && account.port == 995);
    m_tlsActive = false;
    m_responseCode.clear();
    m_tlsFailure = TlsFailure::Handshake;
    m_count = 0;
    m_probeNext = 1;
    m_countHint = -1;
    m_awaitingHint = false;
    m_probeDone = false;
    m_listedSizes.clear();
    m_uids.clear();
    m_uidlAsked = false;
    m_uidsListed = false;
    m_uidlHighest = 0;
    m_quitSent = false;
    m_loggedIn = false;
    m_entries.clear();
    m_contentIds.clear();
    m_nextRetr = 0;
    m_retrsOut = 0;
    m_retrBytesOut = 0;
    m_storedBytes = 0;
    m_fetchedOrdinal = 0;
    m_bounded = false;
    m_tooLarge = 0;
    m_planned = false;
    m_plan = DeletionPlan();
    m_quitOutcome = QuitOutcome::NotSent;
    m_deleteIndex = 0;
    m_deletesOut = 0;
    m_deleteOk = 0;
    m_deletionsReported = false;
    m_mask = CredentialMask();
    if (m_box)
        m_box->clear();
    PassEvent connecting;
    connecting.type = PassEvent::Type::Connecting;
    connecting.host = account.host;
    report(std::move(connecting));
    qCDebug(lcUpstream) << "connecting to" << account.host << account.port << (m_implicitTls ? "with TLS" : "");
    m_transport.armReplyTimer();
    if (kind == PassKind::Retrieve && account.passBudgetSeconds > 0)
        m_transport.armDeadline(qint64(account.passBudgetSeconds) * 1000);
    // Last: a transport may report a failed connection before it returns.
    m_transport.openConnection(account.host, account.port, m_implicitTls);
}

qsizetype UpstreamPass::readRoom() const {
    return m_phase == Phase::Dialogue && m_body == Body::Retr ? qMax(qsizetype(0), m_readTarget - m_buffer.size()) : 0;
}

void UpstreamPass::connected() {
    if (m_phase != Phase::Connecting)
        return;
    m_phase = Phase::Dialogue;
    m_tlsActive = m_implicitTls;
    m_sent.push_back({Step::Greeting});
    m_transport.armReplyTimer();
}

void UpstreamPass::encrypted() {
    if (m_phase != Phase::Handshake)
        return;
    qCDebug(lcUpstream) << "STLS: encrypted";
    m_phase = Phase::Dialogue;
    m_tlsActive = true;
    m_buffer.clear();
    m_lineSearch = 0;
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
        m_buffer.clear();
        m_lineSearch = 0;
        return;
    }
    m_transport.armReplyTimer(); // silence is counted from the last byte, so long messages may take their time
    for (;;) {
        if (m_sent.empty()) {
            // Nothing was asked: whatever came is not an answer.
            m_buffer.clear();
            m_lineSearch = 0;
            return;
        }
        if (m_body != Body::None) {
            if (!readBody())
                return;
        } else {
            const void* hit = m_lineSearch < m_buffer.size() ? std::memchr(m_buffer.constData() + m_lineSearch, '\n',
                                                                           size_t(m_buffer.size() - m_lineSearch))
                                                             : nullptr;
            if (!hit) {
                m_lineSearch = m_buffer.size();
                if (m_buffer.size() > MaxStatusLine) {
                    qCDebug(lcUpstream) << "status line without end";
                    broken();
                }
                return;
            }
            const qsizetype length = static_cast<const char*>(hit) - m_buffer.constData() + 1;
            const QByteArray line = m_buffer.first(length);
            m_buffer.remove(0, length);
            m_lineSearch = 0;
            qCDebug(lcUpstream) << "S:" << m_mask.answer(line.trimmed().left(200));
            handleLine(line);
        }
        if (m_phase != Phase::Dialogue) {
            m_buffer.clear();
            m_lineSearch = 0;
            return;
        }
    }
}

void UpstreamPass::handleLine(const QByteArray& line) {
    const Sent head = m_sent.front();
    const ReplyStatus status = classifyStatusLine(line);
    if (status == ReplyStatus::Malformed && head.step != Step::Quit) {
        broken();
        return;
    }
    const bool ok = status == ReplyStatus::Ok;
    if (ok && (head.step == Step::Capa || head.step == Step::ListAll || head.step == Step::Uidl ||
               head.step == Step::Retr)) {
        // A multi-line answer follows; its command stays at the head until the answer's end.
        m_scan = MultilineScan();
        m_readTarget = 0;
        if (head.step == Step::Capa) {
            m_body = Body::Capa;
            return;
        }
        if (head.step == Step::Uidl) {
            m_body = Body::Uidl;
            return;
        }
        if (head.step == Step::ListAll) {
            m_body = Body::List;
            return;
        }
        m_body = Body::Retr;
        report(PassEvent::Type::Downloading, ++m_fetchedOrdinal, m_count);
        qint64 hint = octetsHint(line);
        if (hint < 0)
            hint = listedSizeOf(head.number);
        if (hint > 0) {
            // Room for the message as stuffed, and its end line: it is then read without reallocation.
            m_readTarget = qMax(m_buffer.size(), qsizetype(qMin(hint + hint / 32 + 1024, MaxReserve)));
            m_buffer.reserve(m_readTarget);
        }
        return;
    }
    m_sent.pop_front();
    switch (head.step) {
    case Step::Greeting:
        if (!ok)
            return fail(PassOutcome::Unreachable);
        send("CAPA", Step::Capa);
        return;
    case Step::Capa:
        // "-ERR": a host without capabilities.
        m_capsListed = m_pipelining = m_uidlOffered = m_stlsOffered = false;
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
        send("pass " + m_account.password, Step::Pass);
        return;
    case Step::Pass:
        if (!ok)
            return refused(line);
        m_loggedIn = true;
        report(PassEvent::Type::CheckingForMessages);
        return startProbes();
    case Step::ListAll:
        // "-ERR": counted one message at a time instead.
        return probeOneByOne();
    case Step::FirstProbe:
        if (!ok) {
            // No message 1: the mailbox is empty, nothing is left to delete. No QUIT, as nothing was asked of
            // the host.
            m_planned = true;
            m_plan = DeletionPlan();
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
        m_uids.clear();
        m_uidsListed = false;
        return afterUidl();
    case Step::Retr:
        // The host refused this one: it stays upstream, the others come.
        --m_retrsOut;
        m_retrBytesOut -= qMax<qint64>(0, listedSizeOf(head.number));
        report(PassEvent::Type::Downloading, ++m_fetchedOrdinal, m_count);
        return requestRetrs();
    case Step::Dele:
        --m_deletesOut;
        if (ok)
            ++m_deleteOk;
        return sendDeletes();
    case Step::Quit:
        // "-ERR" to QUIT: some deletions may have been committed, others not.
        m_quitOutcome = ok ? QuitOutcome::Ok : QuitOutcome::Doubtful;
        if (!ok)
            m_deleteOk = 0;
        m_transport.closeConnection();
        return finish(PassOutcome::LoggedIn);
    }
}

bool UpstreamPass::readBody() {
    if (!scanMultiline(m_buffer, m_scan)) {
        if (m_body == Body::Retr && overByteBound())
            return false;
        if (m_body != Body::Retr && m_buffer.size() > MaxListing) {
            qCDebug(lcUpstream) << "listing without end";
            broken();
        }
        return false;
    }
    const Body body = m_body;
    if (body == Body::Retr && overByteBound())
        return false;
    m_body = Body::None;
    if (body == Body::Retr) {
        storeMessage();
        return true;
    }
    const qsizetype length = m_scan.terminatorStart;
    const QByteArray listing = m_buffer.first(length);
    m_buffer.remove(0, length + m_scan.terminatorLength);
    m_lineSearch = 0;
    m_sent.pop_front();
    if (body == Body::Capa) {
        takeCapabilities(listing);
        afterCapabilities();
    } else if (body == Body::List) {
        if (!takeSizes(listing)) {
            probeOneByOne();
            return true;
        }
        if (m_count == 0) {
            // The mailbox is empty: nothing to fetch, nothing left to delete, no QUIT.
            m_planned = true;
            m_plan = DeletionPlan();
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
    const Sent head = m_sent.front();
    m_sent.pop_front();
    MailboxEntry entry;
    const qsizetype length = m_scan.terminatorStart;
    const qsizetype next = length + m_scan.terminatorLength;
    const qsizetype following = m_buffer.size() - next; // the start of the next pipelined answer
    if (following > 0 && length <= following) {
        // A small message ahead of much more: copy the message out, keep the buffer.
        entry.lines = m_buffer.first(length);
        m_buffer.remove(0, next);
    } else {
        // The receive buffer becomes the entry, so a large message is not copied; what follows it is.
        QByteArray rest = m_buffer.sliced(next);
        m_buffer.truncate(length);
        if (m_buffer.capacity() - m_buffer.size() > m_buffer.size() / 4 + 65536)
            m_buffer.squeeze();
        entry.lines = std::move(m_buffer);
        m_buffer = std::move(rest);
    }
    m_lineSearch = 0;
    m_readTarget = 0;
    entry.stuffedLines = m_scan.stuffedLines;
    entry.size = entry.lines.size() - m_scan.stuffedLines;
    entry.upstreamNumber = head.number;
    entry.listedSize = listedSizeOf(head.number);
    entry.upstreamUid = m_uids.value(head.number);
    m_scan = MultilineScan();
    --m_retrsOut;
    m_retrBytesOut -= qMax<qint64>(0, entry.listedSize);
    m_storedBytes += entry.lines.size();
    // Worked out now, while the host sends the next one (cheap where the host gave its own id).
    m_contentIds.append(Mailbox::contentId(entry));
    m_entries.append(std::move(entry));
    requestRetrs();
}

bool UpstreamPass::overByteBound() {
    const qint64 limit = m_account.maxMailboxBytes;
    // The buffer holds the message being read from its start, and perhaps the start of the next answer.
    const qint64 message = m_scan.terminatorStart >= 0 ? m_scan.terminatorStart : m_buffer.size();
    if (limit <= 0 || m_storedBytes + message <= limit)
        return false;
    const int number = m_sent.front().number;
    qCInfo(lcUpstream) << "message" << number << "takes the mailbox past" << limit << "bytes: left upstream";
    if (message > limit) {
        ++m_tooLarge;
        report(PassEvent::Type::TooLarge, number,
               int(qMin<qint64>(limit / (1024 * 1024), std::numeric_limits<int>::max())));
    }
    endRetrievalEarly();
    return true;
}

void UpstreamPass::takeCapabilities(QByteArrayView listing) {
    m_capsListed = true;
    m_pipelining = m_uidlOffered = m_stlsOffered = false;
    forEachLine(listing, [this](QByteArrayView line) {
        const QByteArray name = capabilityName(line);
        if (name == "PIPELINING")
            m_pipelining = true;
        else if (name == "UIDL")
            m_uidlOffered = true;
        else if (name == "STLS")
            m_stlsOffered = true;
    });
    qCDebug(lcUpstream) << "capabilities: pipelining" << m_pipelining << "uidl" << m_uidlOffered << "stls"
                        << m_stlsOffered;
}

void UpstreamPass::takeUniqueIds(QByteArrayView listing) {
    m_uids.clear();
    m_uidsListed = true;
    m_uidlHighest = 0;
    QSet<QByteArray> seen;
    forEachLine(listing, [this, &seen](QByteArrayView line) {
        int number = 0;
        QByteArray uid;
        if (!parseUidlLine(line, number, uid))
            return;
        m_uidlHighest = qMax(m_uidlHighest, number);
        // An id the host gives twice names no one message: neither may be deleted by it.
        if (seen.contains(uid)) {
            for (auto it = m_uids.begin(); it != m_uids.end();) {
                if (it.value() == uid)
                    it = m_uids.erase(it);
                else
                    ++it;
            }
            return;
        }
        seen.insert(uid);
        m_uids.insert(number, uid);
    });
}

void UpstreamPass::afterCapabilities() {
    if (!m_tlsActive) {
        const PopSecurity security = m_account.security;
        if (security == PopSecurity::StartTls && !m_stlsOffered)
            return failTls(TlsFailure::NotOffered);
        if (security == PopSecurity::StartTls || (security == PopSecurity::Auto && m_stlsOffered)) {
            send("STLS", Step::Stls);
            return;
        }
        if (security == PopSecurity::Auto && m_account.tlsSeen) {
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
    send("user " + m_account.user, Step::User);
}

// Without PIPELINING each probe costs a round trip: one multi-line LIST gives the count and every size at once.
// With it, the probes go out together, and the first of them tells at once whether there is any mail.
void UpstreamPass::startProbes() {
    if (!m_pipelining) {
        send("LIST", Step::ListAll);
        return;
    }
    send("list 1", Step::FirstProbe);
    // The host's count tells how far the probes may go ahead; the ids, where wanted, give it too.
    m_awaitingHint = true;
    if (wantUidlNow()) {
        m_uidlAsked = true;
        send("uidl", Step::Uidl);
    } else {
        send("STAT", Step::Stat);
    }
}

void UpstreamPass::probeOneByOne() {
    m_count = 0;
    m_listedSizes.clear();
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
    m_listedSizes = sizes;
    m_count = int(sizes.size());
    for (int n = 1; n <= m_count; ++n)
        report(PassEvent::Type::Counted, n);
    return true;
}

void UpstreamPass::countHinted(int count) {
    m_countHint = count;
    m_awaitingHint = false;
    topUpProbes();
}

// The probe loop starts again at 1, so "list 1" goes out twice.
void UpstreamPass::topUpProbes() {
    if (m_awaitingHint)
        return;
    // Up to one past the host's count at once; should it have more, or without its count, a few at a time.
    const bool counted = m_countHint >= 0 && m_count <= m_countHint;
    while (!m_probeDone && m_probeNext <= Mailbox::MaxMessages) {
        if (!m_pipelining ? m_probeNext - 1 - m_count >= 1
            : counted     ? m_probeNext > m_countHint + 1
                          : m_probeNext - 1 - m_count >= BlindProbeWindow)
            break;
        send("list " + QByteArray::number(m_probeNext), Step::Probe, m_probeNext);
        ++m_probeNext;
    }
}

void UpstreamPass::probeAnswered(int number, bool ok, const QByteArray& line) {
    if (m_probeDone)
        return; // sent ahead past the end of the mailbox: not part of the count
    if (!ok) {
        m_count = number - 1;
        return endProbe();
    }
    m_count = number;
    m_listedSizes.append(listedSize(line, number));
    report(PassEvent::Type::Counted, number);
    if (number >= Mailbox::MaxMessages)
        return endProbe(); // the rest waits upstream for a later check
    topUpProbes();
}

void UpstreamPass::endProbe() {
    m_probeDone = true;
    report(PassEvent::Type::Found, 0, m_count);
    if (m_kind == PassKind::Retrieve) {
        if (m_count <= 0)
            return quit();
        // Newest first: with mail left on the server, what came last is fetched before the old.
        m_nextRetr = m_count;
        if (wantUidlNow()) {
            m_uidlAsked = true;
            send("uidl", Step::Uidl);
            if (!m_pipelining)
                return; // the messages are asked for once the ids are in
        }
        return requestRetrs();
    }
    if (wantUidlNow()) {
        m_uidlAsked = true;
        send("uidl", Step::Uidl);
        return;
    }
    confirmDeletes();
}

// A host that lists its capabilities says whether it has UIDL; one that does not is asked.
bool UpstreamPass::wantUidl() const {
    return m_uidlOffered || !m_capsListed;
}

// Once per pass: the retrieval pass records the ids; the delete pass needs them for the ids it was given.
bool UpstreamPass::wantUidlNow() const {
    if (m_uidlAsked || !wantUidl())
        return false;
    return m_kind == PassKind::Retrieve ||
           std::any_of(m_items.cbegin(), m_items.cend(), [](const PurgeItem& i) { return !i.uid.isEmpty(); });
}

void UpstreamPass::afterUidl() {
    if (!m_probeDone) {
        // Asked for with the first probe: its count sizes the probes.
        return countHinted(m_uidsListed ? qMin(m_uidlHighest, Mailbox::MaxMessages) : -1);
    }
    if (m_kind == PassKind::Purge)
        return confirmDeletes();
    if (!m_pipelining)
        requestRetrs();
}

bool UpstreamPass::boundReached(qint64 nextSize) const {
    const int budget = m_account.passBudgetSeconds;
    if (budget > 0 && m_now && m_now() - m_startedAt >= qint64(budget) * 1000)
        return true;
    const qint64 limit = m_account.maxMailboxBytes;
    return limit > 0 && m_storedBytes + m_retrBytesOut + nextSize > limit;
}

void UpstreamPass::requestRetrs() {
    if (!m_quitSent) {
        const int window = m_pipelining ? RetrWindow : 1;
        while (m_nextRetr >= 1 && m_retrsOut < window && (m_retrsOut == 0 || m_retrBytesOut < RetrWindowBytes)) {
            const qint64 size = qMax<qint64>(0, listedSizeOf(m_nextRetr));
            const qint64 limit = m_account.maxMailboxBytes;
            if (limit > 0 && size > limit) {
                // It alone would pass the bound: it stays upstream, and the others still come.
                qCInfo(lcUpstream) << "message" << m_nextRetr << "is listed larger than" << limit
                                   << "bytes: left upstream";
                ++m_tooLarge;
                report(PassEvent::Type::TooLarge, m_nextRetr,
                       int(qMin<qint64>(limit / (1024 * 1024), std::numeric_limits<int>::max())));
                --m_nextRetr;
                continue;
            }
            // At least one message comes, whatever the bounds.
            if (m_entries.size() + m_retrsOut > 0 && boundReached(size)) {
                qCDebug(lcUpstream) << "bound reached before message" << m_nextRetr;
                m_bounded = true;
                m_nextRetr = 0;
                break;
            }
            send("retr " + QByteArray::number(m_nextRetr), Step::Retr, m_nextRetr);
            ++m_retrsOut;
            m_retrBytesOut += size;
            --m_nextRetr;
        }
    }
    if (m_nextRetr >= 1 || m_quitSent)
        return;
    // Nothing more to ask for: QUIT, right behind the last "retr" where the host pipelines.
    if (m_retrsOut == 0 || m_pipelining)
        quit();
}

void UpstreamPass::confirmDeletes() {
    HostListing listing;
    listing.count = m_count;
    listing.sizes = m_listedSizes;
    listing.uidsListed = m_uidsListed;
    for (auto it = m_uids.cbegin(); it != m_uids.cend(); ++it)
        listing.numbers.insert(it.value(), it.key());
    m_plan = planDeletions(m_items, listing);
    m_planned = true;
    m_deleteIndex = 0;
    sendDeletes();
}

void UpstreamPass::sendDeletes() {
    const int window = m_pipelining ? DeleWindow : 1;
    while (!m_quitSent && m_deleteIndex < m_plan.numbers.size() && m_deletesOut < window) {
        const int number = m_plan.numbers.at(m_deleteIndex++);
        send("DELE " + QByteArray::number(number), Step::Dele, number);
        ++m_deletesOut;
        report(PassEvent::Type::Deleting, number, m_count);
    }
    if (m_deleteIndex < m_plan.numbers.size())
        return;
    if (m_deletesOut == 0)
        reportDeletionsEnded();
    // QUIT right behind the last DELE where the host pipelines; else after its answer.
    if (!m_quitSent && (m_deletesOut == 0 || m_pipelining))
        quit();
}

void UpstreamPass::reportDeletionsEnded() {
    if (m_deletionsReported)
        return;
    m_deletionsReported = true;
    report(PassEvent::Type::DeletionsEnded);
}

void UpstreamPass::quit() {
    send("QUIT", Step::Quit);
    m_quitSent = true;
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
    if (m_phase == Phase::Idle || m_kind != PassKind::Retrieve)
        return;
    qCInfo(lcUpstream) << "the retrieval pass's time is up";
    if (m_phase != Phase::Dialogue || !m_loggedIn) {
        m_transport.closeConnection();
        return fail(PassOutcome::Unreachable);
    }
    endRetrievalEarly();
}

void UpstreamPass::endRetrievalEarly() {
    m_transport.closeConnection();
    m_bounded = true;
    m_nextRetr = 0;
    finish(PassOutcome::LoggedIn);
}

// The line is gone or cannot be trusted: no further command can be sent on it.
void UpstreamPass::broken() {
    m_transport.closeConnection();
    if (m_phase == Phase::Idle)
        return;
    if (m_phase != Phase::Dialogue || !m_probeDone)
        return fail(PassOutcome::Unreachable);
    const bool quitting = !m_sent.empty() && m_sent.front().step == Step::Quit;
    if (m_kind == PassKind::Retrieve) {
        // Completed messages stay in the mailbox; the incomplete one and the rest stay upstream.
        if (quitting || !m_entries.isEmpty())
            return finish(PassOutcome::LoggedIn);
        return fail(PassOutcome::Unreachable);
    }
    // Without QUIT the host commits no deletion; once QUIT went out it may have committed them all, and no
    // answer will say.
    m_quitOutcome = m_quitSent ? QuitOutcome::Doubtful : QuitOutcome::NotSent;
    m_deleteOk = 0;
    reportDeletionsEnded();
    finish(PassOutcome::LoggedIn);
}

void UpstreamPass::refused(const QByteArray& line) {
    const QByteArray code = responseCode(line);
    if (passedOn(code))
        m_responseCode = code;
    fail(PassOutcome::Refused);
}

void UpstreamPass::failTls(TlsFailure reason) {
    m_tlsFailure = reason;
    fail(PassOutcome::TlsFailed);
}

void UpstreamPass::fail(PassOutcome outcome) {
    m_transport.closeConnection();
    if (m_kind == PassKind::Retrieve) {
        m_failed = true;
        m_entries.clear();
        m_contentIds.clear();
        if (m_box)
            m_box->clear();
    }
    PassEvent failed;
    failed.type = PassEvent::Type::Failed;
    failed.reason = outcome;
    failed.tlsFailure = m_tlsFailure;
    report(std::move(failed));
    finish(outcome);
}

void UpstreamPass::finish(PassOutcome outcome) {
    m_transport.stopReplyTimer();
    m_transport.stopDeadline();
    PassResult result;
    result.kind = m_kind;
    result.outcome = outcome;
    result.encrypted = m_tlsActive && m_loggedIn;
    result.responseCode = m_responseCode;
    result.tlsFailure = m_tlsFailure;
    if (m_kind == PassKind::Retrieve) {
        if (outcome == PassOutcome::LoggedIn) {
            m_failed = false;
            // Fetched newest first; the mailbox lists them in the host's order.
            QList<qsizetype> order(m_entries.size());
            for (qsizetype i = 0; i < order.size(); ++i)
                order[i] = i;
            std::sort(order.begin(), order.end(), [this](qsizetype a, qsizetype b) {
                return m_entries.at(a).upstreamNumber < m_entries.at(b).upstreamNumber;
            });
            for (const qsizetype i : std::as_const(order))
                m_box->append(std::move(m_entries[i]), m_contentIds.at(i));
            if (m_bounded) {
                result.waiting = qMax(0, qMax(m_count, m_countHint) - m_box->count() - m_tooLarge);
                if (result.waiting > 0)
                    report(PassEvent::Type::LeftUpstream, 0, result.waiting);
            }
        }
        result.messages = m_box ? m_box->count() : 0;
    } else {
        result.messages = m_count;
        result.deleted = m_deleteOk;
        result.undone = m_planned ? undoneAfter(m_plan, m_quitOutcome) : m_items;
    }
    m_phase = Phase::Idle;
    m_box = nullptr;
    m_buffer = QByteArray();
    m_readTarget = 0;
    m_lineSearch = 0;
    m_sent.clear();
    m_body = Body::None;
    m_entries.clear();
    m_contentIds.clear();
    m_uids.clear();
    m_items.clear();
    m_plan = DeletionPlan();
    qCDebug(lcUpstream) << "pass ended" << int(result.kind) << int(result.outcome) << result.messages << result.deleted
                        << result.undone.size();
    if (m_finished)
        m_finished(result);
}

qint64 UpstreamPass::listedSizeOf(int number) const {
    return number >= 1 && number <= m_listedSizes.size() ? m_listedSizes.at(number - 1) : -1;
}

void UpstreamPass::send(const QByteArray& line, Step step, int number) {
    const QByteArray logged = m_mask.command(line);
    qCDebug(lcUpstream) << "C:" << logged;
    m_sent.push_back({step, number});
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
    event.kind = m_kind;
    if (m_events)
        m_events(event);
}

} // namespace postern
