#include "pop3_upstream/upstream_pass.h"

#include "pop3_upstream/upstream_logging.h"

#include <cstring>

namespace postern {

Q_LOGGING_CATEGORY(lcUpstream, "postern.upstream", QtInfoMsg)

UpstreamPass::UpstreamPass(UpstreamTransport& transport) : m_transport(transport) {}

void UpstreamPass::DownloadMailbox(const UpstreamAccount& account, Mailbox* box) {
    if (isRunning() || !box)
        return;
    m_box = box;
    start(PassKind::Retrieve, account);
}

void UpstreamPass::PurgeMailbox(const UpstreamAccount& account, QList<PurgeItem> items) {
    if (isRunning())
        return;
    m_box = nullptr;
    m_toDelete = std::move(items);
    start(PassKind::Purge, account);
}

void UpstreamPass::start(PassKind kind, const UpstreamAccount& account) {
    m_kind = kind;
    m_account = account;
    m_state = State::Connecting;
    m_buffer.clear();
    m_lineSearch = 0;
    m_count = 0;
    m_current = 0;
    m_nextRetr = 1;
    m_listedSizes.clear();
    m_deleteIndex = 0;
    m_deleteOk = 0;
    m_tlsFailure = TlsFailure::Handshake;
    m_mask = CredentialMask();
    if (m_box)
        m_box->clear();
    PassEvent connecting;
    connecting.type = PassEvent::Type::Connecting;
    connecting.host = account.host;
    report(std::move(connecting));
    const bool implicitTls =
        account.security == PopSecurity::Tls || (account.security == PopSecurity::Auto && account.port == 995);
    qCDebug(lcUpstream) << "connecting to" << account.host << account.port << (implicitTls ? "with TLS" : "");
    m_transport.armReplyTimer();
    // Last: a transport may report a failed connection before it returns.
    m_transport.openConnection(account.host, account.port, implicitTls);
}

qsizetype UpstreamPass::readRoom() const {
    return m_state == State::RetrBody ? qMax(qsizetype(0), m_readTarget - m_buffer.size()) : 0;
}

void UpstreamPass::connected() {
    if (m_state != State::Connecting)
        return;
    m_state = State::Greeting;
    m_transport.armReplyTimer();
}

void UpstreamPass::encrypted() {
    connected();
}

void UpstreamPass::tlsFailed(TlsFailure reason) {
    if (m_state == State::Idle)
        return;
    qCDebug(lcUpstream) << "TLS failed, reason" << int(reason);
    m_tlsFailure = reason;
    fail(PassOutcome::TlsFailed);
}

void UpstreamPass::dataArrived() {
    if (m_state == State::Idle || m_state == State::Connecting) {
        m_buffer.clear();
        return;
    }
    m_transport.armReplyTimer(); // silence is counted from the last byte, so long messages may take their time
    for (;;) {
        if (m_state == State::RetrBody) {
            if (!handleBody())
                return;
            continue; // the next answer to a pipelined "retr" may follow in the same read
        }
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
        const State before = m_state;
        handleLine(line);
        const bool fetching = m_state == State::RetrStatus || m_state == State::RetrBody;
        if (before != State::RetrStatus || !fetching) {
            // Only "retr" is pipelined: after any other answer, whatever follows is not an answer.
            m_buffer.clear();
            return;
        }
    }
}

void UpstreamPass::handleLine(const QByteArray& line) {
    const ReplyStatus status = classifyStatusLine(line);
    if (status == ReplyStatus::Malformed && m_state != State::Quit) {
        broken();
        return;
    }
    const bool ok = status == ReplyStatus::Ok;
    switch (m_state) {
    case State::Greeting:
        if (!ok)
            return fail(PassOutcome::Unreachable);
        report(PassEvent::Type::AuthenticatingUser);
        send("user " + m_account.user);
        m_state = State::User;
        return;
    case State::User:
        if (!ok)
            return fail(PassOutcome::Refused);
        report(PassEvent::Type::AuthenticatingPassword);
        send("pass " + m_account.password);
        m_state = State::Pass;
        return;
    case State::Pass:
        if (!ok)
            return fail(PassOutcome::Refused);
        report(PassEvent::Type::CheckingForMessages);
        send("list 1");
        m_state = State::FirstProbe;
        return;
    case State::FirstProbe:
        if (!ok) {
            // No message 1: the mailbox is empty. No QUIT, as nothing was asked of the host.
            m_transport.closeConnection();
            return finish(PassOutcome::LoggedIn);
        }
        // The probe loop starts again at 1, so "list 1" goes out twice.
        m_count = 1;
        send("list 1");
        m_state = State::Probe;
        return;
    case State::Probe:
        if (!ok) {
            --m_count;
            return endProbe();
        }
        m_listedSizes.append(listedSize(line, m_count));
        report(PassEvent::Type::Counted, m_count);
        if (m_count >= Mailbox::MaxMessages)
            return endProbe(); // the rest waits upstream for a later check
        ++m_count;
        send("list " + QByteArray::number(m_count));
        return;
    case State::RetrStatus: {
        if (!ok)
            return fetchNext(); // the host refused this one: it stays upstream, the others come
        qint64 hint = octetsHint(line);
        if (hint < 0 && m_current - 1 < m_listedSizes.size())
            hint = m_listedSizes.at(m_current - 1);
        m_readTarget = 0;
        if (hint > 0) {
            // Room for the message as stuffed, and its end line: it is then read without reallocation.
            m_readTarget = qMax(m_buffer.size(), qsizetype(qMin(hint + hint / 32 + 1024, MaxReserve)));
            m_buffer.reserve(m_readTarget);
        }
        m_scan = MultilineScan();
        m_state = State::RetrBody;
        return;
    }
    case State::Dele:
        if (ok)
            ++m_deleteOk;
        return deleteNext();
    case State::Quit:
        if (!ok)
            m_deleteOk = 0; // without "+OK" the host need not have committed anything
        m_transport.closeConnection();
        return finish(PassOutcome::LoggedIn);
    case State::Idle:
    case State::Connecting:
    case State::RetrBody:
        return;
    }
}

bool UpstreamPass::handleBody() {
    if (!scanMultiline(m_buffer, m_scan))
        return false;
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
    entry.upstreamNumber = m_current;
    entry.listedSize = m_current - 1 < m_listedSizes.size() ? m_listedSizes.at(m_current - 1) : -1;
    m_box->append(std::move(entry));
    m_scan = MultilineScan();
    fetchNext();
    if (m_state == State::RetrStatus)
        return true;
    m_buffer.clear(); // nothing more was asked for: whatever follows is not an answer
    return false;
}

void UpstreamPass::endProbe() {
    report(PassEvent::Type::Found, 0, m_count);
    if (m_kind == PassKind::Retrieve) {
        if (m_count <= 0)
            return quit();
        m_current = 0;
        m_nextRetr = 1;
        return fetchNext();
    }
    // Only what the mail program took, only up to what the host still lists, and only where the host
    // gives the size it gave when the message was fetched.
    QList<PurgeItem> confirmed;
    for (const PurgeItem& item : std::as_const(m_toDelete)) {
        if (item.upstreamNumber < 1 || item.upstreamNumber > m_count)
            continue;
        const qint64 now =
            item.upstreamNumber - 1 < m_listedSizes.size() ? m_listedSizes.at(item.upstreamNumber - 1) : -1;
        if (item.listedSize >= 0 && now >= 0 && item.listedSize != now) {
            qCDebug(lcUpstream) << "message" << item.upstreamNumber << "changed size upstream; kept";
            continue;
        }
        confirmed.append(item);
    }
    m_toDelete = confirmed;
    m_deleteIndex = 0;
    deleteNext();
}

// Messages are asked for a few ahead, so that the host streams them instead of waiting for each
// request; the commands and their order are the same as one at a time.
void UpstreamPass::requestMore() {
    while (m_nextRetr <= m_count && m_nextRetr - m_current < RetrWindow) {
        send("retr " + QByteArray::number(m_nextRetr));
        ++m_nextRetr;
    }
}

void UpstreamPass::fetchNext() {
    if (m_current >= m_count || m_box->isFull())
        return quit();
    ++m_current;
    report(PassEvent::Type::Downloading, m_current, m_count);
    m_state = State::RetrStatus;
    requestMore();
}

void UpstreamPass::deleteNext() {
    if (m_deleteIndex >= m_toDelete.size())
        return afterDeletes();
    m_current = m_toDelete.at(m_deleteIndex++).upstreamNumber;
    send("DELE " + QByteArray::number(m_current));
    report(PassEvent::Type::Deleting, m_current, m_count);
    m_state = State::Dele;
}

void UpstreamPass::afterDeletes() {
    report(PassEvent::Type::DeletionsEnded);
    quit();
}

void UpstreamPass::quit() {
    send("QUIT");
    m_state = State::Quit;
}

void UpstreamPass::connectionLost() {
    if (m_state == State::Idle)
        return;
    qCDebug(lcUpstream) << "connection lost";
    broken();
}

void UpstreamPass::replyTimedOut() {
    if (m_state == State::Idle)
        return;
    qCDebug(lcUpstream) << "no reply in time";
    broken();
}

// The line is gone or cannot be trusted: no further command can be sent on it.
void UpstreamPass::broken() {
    m_transport.closeConnection();
    switch (m_state) {
    case State::Idle:
        return;
    case State::RetrStatus:
    case State::RetrBody:
        // Completed messages stay in the mailbox; the incomplete one and the rest stay upstream.
        if (m_box->count() > 0)
            return finish(PassOutcome::LoggedIn);
        return fail(PassOutcome::Unreachable);
    case State::Dele: {
        // Without QUIT the host commits no deletion.
        m_deleteOk = 0;
        report(PassEvent::Type::DeletionsEnded);
        return finish(PassOutcome::LoggedIn);
    }
    case State::Quit:
        m_deleteOk = 0;
        return finish(PassOutcome::LoggedIn);
    default:
        return fail(PassOutcome::Unreachable);
    }
}

void UpstreamPass::fail(PassOutcome outcome) {
    m_transport.closeConnection();
    if (m_kind == PassKind::Retrieve) {
        m_failed = true;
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
    PassResult result;
    result.kind = m_kind;
    result.outcome = outcome;
    result.tlsFailure = m_tlsFailure;
    if (m_kind == PassKind::Retrieve) {
        if (outcome == PassOutcome::LoggedIn)
            m_failed = false;
        result.messages = m_box ? m_box->count() : 0;
    } else {
        result.messages = m_count;
        result.deleted = m_deleteOk;
    }
    m_state = State::Idle;
    m_box = nullptr;
    m_buffer = QByteArray();
    m_readTarget = 0;
    m_lineSearch = 0;
    m_toDelete.clear();
    qCDebug(lcUpstream) << "pass ended" << int(result.kind) << int(result.outcome) << result.messages << result.deleted;
    if (m_finished)
        m_finished(result);
}

void UpstreamPass::send(const QByteArray& line) {
    const QByteArray logged = m_mask.command(line);
    qCDebug(lcUpstream) << "C:" << logged;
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
