#include "pop3_upstream/upstream_pass.h"

#include "pop3_upstream/message_store.h"
#include "pop3_upstream/upstream_logging.h"

#include <QSet>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <utility>

namespace postern {

Q_LOGGING_CATEGORY(lcUpstream, "postern.upstream", QtInfoMsg)

namespace {

qint64 steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

UpstreamPass::UpstreamPass(UpstreamTransport& transport) : m_transport(transport), m_now(&steadyMs) {}

void UpstreamPass::DownloadMailbox(const UpstreamAccount& account, Mailbox* box, MessageStore* store) {
    if (isRunning() || !box)
        return;
    m_run = PassState();
    m_run.box = box;
    // The cache may have been cleaned since the last check: the store looks before it promises a copy.
    m_run.store = store && store->beginCheck() ? store : nullptr;
    m_run.keeping = CheckKeeping(m_run.store, account.heldFetchedBytes);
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

// Nothing is read before the greeting, nor in the clear once STLS has been accepted.
bool UpstreamPass::reading() const {
    return m_phase != Phase::Idle && m_phase != Phase::Connecting && m_phase != Phase::Handshake;
}

bool UpstreamPass::loggedIn() const {
    return m_phase == Phase::Counting || m_phase == Phase::Retrieving || m_phase == Phase::Deleting ||
           m_phase == Phase::Quitting;
}

// The count is made: what a broken line leaves depends on what was done since.
bool UpstreamPass::counted() const {
    return m_phase == Phase::Retrieving || m_phase == Phase::Deleting || m_phase == Phase::Quitting;
}

qsizetype UpstreamPass::readRoom() const {
    return reading() ? m_run.reader.readRoom() : 0;
}

void UpstreamPass::connected() {
    if (m_phase != Phase::Connecting)
        return;
    m_phase = Phase::Greeting;
    m_run.tlsActive = m_run.implicitTls;
    m_run.sent.push_back({Step::Greeting});
    m_transport.armReplyTimer();
}

void UpstreamPass::encrypted() {
    if (m_phase != Phase::Handshake)
        return;
    qCDebug(lcUpstream) << "STLS: encrypted";
    m_phase = Phase::Capabilities;
    m_run.tlsActive = true;
    m_run.reader.clear();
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
    if (!reading()) {
        m_run.reader.clear();
        return;
    }
    m_transport.armReplyTimer(); // silence is counted from the last byte, so long messages may take their time
    for (;;) {
        if (m_run.sent.empty()) {
            // Nothing was asked: whatever came is not an answer.
            m_run.reader.clear();
            return;
        }
        if (m_run.reader.body() != ReplyReader::Body::None) {
            if (!readBody())
                return;
        } else {
            QByteArray line;
            switch (m_run.reader.takeLine(line)) {
            case ReplyReader::LineState::NeedMore:
                return;
            case ReplyReader::LineState::TooLong:
                qCDebug(lcUpstream) << "status line without end";
                broken();
                return;
            case ReplyReader::LineState::Complete:
                break;
            }
            qCDebug(lcUpstream) << "S:" << m_run.mask.answer(line.trimmed().left(200));
            handleLine(line);
        }
        if (!reading()) {
            m_run.reader.clear();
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
        if (head.step != Step::Retr) {
            m_run.reader.beginBody(ReplyReader::Body::Listing);
            return;
        }
        report(PassEvent::Type::Downloading, ++m_run.fetchedOrdinal, m_run.census.count());
        const qint64 hint = octetsHint(line);
        m_run.reader.beginBody(ReplyReader::Body::Message, hint >= 0 ? hint : m_run.census.sizeOf(head.number));
        return;
    }
    m_run.sent.pop_front();
    switch (head.step) {
    case Step::Greeting:
        if (!ok)
            return fail(PassOutcome::Unreachable);
        m_phase = Phase::Capabilities;
        send("CAPA", Step::Capa);
        return;
    case Step::Capa:
        // "-ERR": a host without capabilities.
        return afterCapabilities({}, false);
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
        m_phase = Phase::Counting;
        report(PassEvent::Type::CheckingForMessages);
        return startCensus();
    case Step::ListAll:
        // "-ERR": counted one message at a time instead.
        return probeOneByOne();
    case Step::FirstProbe:
        if (!ok)
            return endEmpty();
        return probe();
    case Step::Stat:
        // "+OK <count> <size>": the first number is the count.
        m_run.census.countGiven(ok ? int(qMin<qint64>(octetsHint(line), Mailbox::MaxMessages)) : -1);
        return probe();
    case Step::Probe:
        return probeAnswered(head.number, ok, line);
    case Step::Uidl:
        return afterUidl({}, false);
    case Step::Retr:
        // The host refused this one: it stays upstream, the others come.
        m_run.retrieval.refused(m_run.census.sizeOf(head.number));
        report(PassEvent::Type::Downloading, ++m_run.fetchedOrdinal, m_run.census.count());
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
    ReplyReader& reader = m_run.reader;
    const bool complete = reader.scanBody();
    if (reader.body() == ReplyReader::Body::Message && overByteBound())
        return false;
    if (!complete) {
        if (reader.listingTooLong()) {
            qCDebug(lcUpstream) << "listing without end";
            broken();
        }
        return false;
    }
    if (reader.body() == ReplyReader::Body::Message) {
        messageIn();
        return true;
    }
    const QByteArray listing = reader.takeListing();
    const Step step = m_run.sent.front().step;
    m_run.sent.pop_front();
    if (step == Step::Capa) {
        afterCapabilities(listing, true);
    } else if (step == Step::ListAll) {
        if (!m_run.census.takeSizes(listing)) {
            qCInfo(lcUpstream) << "the host's LIST answer is not usable: counting one message at a time";
            probeOneByOne();
            return true;
        }
        for (int n = 1; n <= m_run.census.count(); ++n)
            report(PassEvent::Type::Counted, n);
        if (m_run.census.count() == 0)
            endEmpty();
        else
            censusDone();
    } else {
        afterUidl(listing, true);
    }
    return true;
}

void UpstreamPass::afterCapabilities(QByteArrayView listing, bool listed) {
    m_run.capsListed = listed;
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
    if (listed)
        qCDebug(lcUpstream) << "capabilities: pipelining" << m_run.pipelining << "uidl" << m_run.uidlOffered << "stls"
                            << m_run.stlsOffered;
    if (!m_run.tlsActive) {
        const PopSecurity security = m_run.account.security;
        if (security == PopSecurity::StartTls && !m_run.stlsOffered)
            return failTls(TlsFailure::NotOffered);
        if (security == PopSecurity::StartTls || (security == PopSecurity::Auto && m_run.stlsOffered)) {
            m_phase = Phase::Securing;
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
    m_phase = Phase::LoggingIn;
    report(PassEvent::Type::AuthenticatingUser);
    send("user " + m_run.account.user, Step::User);
}

// Without PIPELINING each probe costs a round trip: one multi-line LIST gives the count and every size at once.
// With it, the probes go out together, and the first of them tells at once whether there is any mail; the host's
// count ("uidl", which the pass wants anyway, or "STAT") tells how far the others may go ahead.
void UpstreamPass::startCensus() {
    m_run.census = MailboxCensus(m_run.pipelining);
    if (!m_run.pipelining) {
        send("LIST", Step::ListAll);
        return;
    }
    send("list 1", Step::FirstProbe);
    m_run.census.awaitCount();
    if (wantUidlNow()) {
        m_run.uidlAsked = true;
        send("uidl", Step::Uidl);
    } else {
        send("STAT", Step::Stat);
    }
}

void UpstreamPass::probeOneByOne() {
    m_run.census.restartProbes();
    send("list 1", Step::FirstProbe);
}

void UpstreamPass::probe() {
    for (const int number : m_run.census.probesToSend())
        send("list " + QByteArray::number(number), Step::Probe, number);
}

void UpstreamPass::probeAnswered(int number, bool ok, const QByteArray& line) {
    const MailboxCensus::Probe next = m_run.census.probeAnswered(number, ok, ok ? listedSize(line, number) : -1);
    if (next == MailboxCensus::Probe::Ignored)
        return;
    if (ok)
        report(PassEvent::Type::Counted, number);
    if (next == MailboxCensus::Probe::Done)
        return censusDone();
    probe();
}

// No message 1: the mailbox is empty, nothing to fetch and nothing left to delete. No QUIT, as nothing was asked of
// the host.
void UpstreamPass::endEmpty() {
    m_run.planned = true;
    m_run.plan = DeletionPlan();
    m_transport.closeConnection();
    finish(PassOutcome::LoggedIn);
}

void UpstreamPass::censusDone() {
    m_run.census.close();
    report(PassEvent::Type::Found, 0, m_run.census.count());
    if (m_run.kind == PassKind::Retrieve) {
        m_phase = Phase::Retrieving;
        if (m_run.census.count() <= 0)
            return quit();
        // Newest first: with mail left on the server, what came last is fetched before the old.
        m_run.retrieval = RetrievalPlan(m_run.census.count(), m_run.pipelining, m_run.account.maxMailboxBytes);
        if (wantUidlNow()) {
            m_run.uidlAsked = true;
            send("uidl", Step::Uidl);
            if (!m_run.pipelining)
                return; // the messages are asked for once the ids are in
        }
        return requestRetrs();
    }
    m_phase = Phase::Deleting;
    if (wantUidlNow()) {
        m_run.uidlAsked = true;
        send("uidl", Step::Uidl);
        return;
    }
    startDeletions();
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

void UpstreamPass::afterUidl(QByteArrayView listing, bool listed) {
    if (listed)
        m_run.census.takeUniqueIds(listing);
    else
        m_run.census.noUniqueIds();
    if (!m_run.census.closed()) {
        // Asked for with the first probe: its count sizes the probes.
        m_run.census.countGiven(m_run.census.countFromUniqueIds(), true);
        return probe();
    }
    if (m_run.kind == PassKind::Purge)
        return startDeletions();
    if (!m_run.pipelining)
        requestRetrs();
}

bool UpstreamPass::timeUp() const {
    const int budget = m_run.account.passBudgetSeconds;
    return budget > 0 && m_now && m_now() - m_run.startedAt >= qint64(budget) * 1000;
}

void UpstreamPass::requestRetrs() {
    RetrievalPlan& plan = m_run.retrieval;
    while (m_phase != Phase::Quitting && plan.nextNumber() > 0 && plan.hasRoom()) {
        const int number = plan.nextNumber();
        switch (plan.decide(m_run.census.sizeOf(number), storedSizeOf(number), timeUp())) {
        case RetrievalPlan::Decision::FromStore:
            takeFromStore(number);
            break;
        case RetrievalPlan::Decision::TooLarge: {
            const qint64 limit = plan.maxBytes();
            qCInfo(lcUpstream) << "message" << number << "is listed larger than" << limit << "bytes: left upstream";
            report(PassEvent::Type::TooLarge, number,
                   int(qMin<qint64>(limit / (1024 * 1024), std::numeric_limits<int>::max())));
            break;
        }
        case RetrievalPlan::Decision::Stop:
            qCDebug(lcUpstream) << "bound reached before message" << number;
            break;
        case RetrievalPlan::Decision::Fetch:
            send("retr " + QByteArray::number(number), Step::Retr, number);
            break;
        }
    }
    if (plan.nextNumber() > 0 || m_phase == Phase::Quitting)
        return;
    // Nothing more to ask for: QUIT, right behind the last "retr" where the host pipelines.
    if (plan.outstanding() == 0 || m_run.pipelining)
        quit();
}

void UpstreamPass::messageIn() {
    const Sent head = m_run.sent.front();
    m_run.sent.pop_front();
    ReplyReader::Message message = m_run.reader.takeMessage();
    MailboxEntry entry;
    entry.lines = std::move(message.lines);
    entry.stuffedLines = message.stuffedLines;
    entry.size = entry.lines.size() - message.stuffedLines;
    entry.upstreamNumber = head.number;
    entry.listedSize = m_run.census.sizeOf(head.number);
    entry.upstreamUid = m_run.census.uidOf(head.number);
    // Hosts differ here for good reasons (one that re-wraps a message for each session sends other bytes than
    // it listed): the message is kept as it came, and the log says so.
    if (entry.listedSize >= 0 && entry.listedSize != entry.size)
        qCInfo(lcUpstream) << "message" << head.number << "listed as" << entry.listedSize << "octets came with"
                           << entry.size;
    m_run.retrieval.messageIn(entry.listedSize, entry.lines.size());
    // Worked out now, while the host sends the next one (cheap where the host gave its own id).
    QString contentId = Mailbox::contentId(entry);
    if (QByteArray released = m_run.keeping.take(entry, contentId); !released.isNull())
        m_run.reader.recycle(std::move(released));
    m_run.contentIds.append(std::move(contentId));
    m_run.entries.append(std::move(entry));
    requestRetrs();
}

bool UpstreamPass::overByteBound() {
    // The buffer holds the message being read from its start, and perhaps the start of the next answer.
    const qint64 soFar = m_run.reader.bodySoFar();
    if (!m_run.retrieval.passesBound(soFar))
        return false;
    const int number = m_run.sent.front().number;
    const qint64 limit = m_run.retrieval.maxBytes();
    qCInfo(lcUpstream) << "message" << number << "takes the mailbox past" << limit << "bytes: left upstream";
    if (soFar > limit) {
        m_run.retrieval.countTooLarge();
        report(PassEvent::Type::TooLarge, number,
               int(qMin<qint64>(limit / (1024 * 1024), std::numeric_limits<int>::max())));
    }
    m_run.retrieval.stopAtByteBound();
    endRetrievalEarly();
    return true;
}

void UpstreamPass::startDeletions() {
    m_run.plan = planDeletions(m_run.items, m_run.census.listing());
    m_run.planned = true;
    m_run.deleteIndex = 0;
    sendDeletes();
}

void UpstreamPass::sendDeletes() {
    const int window = m_run.pipelining ? DeleWindow : 1;
    while (m_phase != Phase::Quitting && m_run.deleteIndex < m_run.plan.numbers.size() && m_run.deletesOut < window) {
        const int number = m_run.plan.numbers.at(m_run.deleteIndex++);
        send("DELE " + QByteArray::number(number), Step::Dele, number);
        ++m_run.deletesOut;
        report(PassEvent::Type::Deleting, number, m_run.census.count());
    }
    if (m_run.deleteIndex < m_run.plan.numbers.size())
        return;
    if (m_run.deletesOut == 0)
        reportDeletionsEnded();
    // QUIT right behind the last DELE where the host pipelines; else after its answer.
    if (m_phase != Phase::Quitting && (m_run.deletesOut == 0 || m_run.pipelining))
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
    m_phase = Phase::Quitting;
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
