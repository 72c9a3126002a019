// How a pass ends: the line lost or silent, the time bound, a refusal, and the result handed over.
#include "pop3_upstream/message_store.h"
#include "pop3_upstream/upstream_logging.h"
#include "pop3_upstream/upstream_pass.h"

#include <algorithm>
#include <limits>

namespace postern {

namespace {

// The response codes a refused login passes on to the mail program: they say the refusal is not about
// the password, so it must not ask for a new one.
bool passedOn(const QByteArray& code) {
    for (const char* known : {"SYS/TEMP", "SYS/PERM", "IN-USE", "LOGIN-DELAY", "AUTH"}) {
        if (code == known || code.startsWith(QByteArray(known).append('/')))
            return true;
    }
    return false;
}

} // namespace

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
    if (!loggedIn()) {
        m_transport.closeConnection();
        return fail(PassOutcome::Unreachable);
    }
    endRetrievalEarly();
}

void UpstreamPass::endRetrievalEarly() {
    m_transport.closeConnection();
    m_run.retrieval.stopAtBound();
    finish(PassOutcome::LoggedIn);
}

// The line is gone or cannot be trusted: no further command can be sent on it. Before the count is made the pass
// has failed. After it, a retrieval pass keeps what came whole; a delete pass's deletions are undone unless QUIT
// went out, and then in doubt (deletion_plan.h).
void UpstreamPass::broken() {
    m_transport.closeConnection();
    if (m_phase == Phase::Idle)
        return;
    if (!counted())
        return fail(PassOutcome::Unreachable);
    if (m_run.kind == PassKind::Retrieve) {
        const bool quitting = !m_run.sent.empty() && m_run.sent.front().step == Step::Quit;
        if (quitting || !m_run.entries.isEmpty())
            return finish(PassOutcome::LoggedIn);
        return fail(PassOutcome::Unreachable);
    }
    m_run.quitOutcome = m_phase == Phase::Quitting ? QuitOutcome::Doubtful : QuitOutcome::NotSent;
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
            CheckKeeping::keepHeld(*m_run.store, m_run.entries);
        m_run.entries.clear();
        m_run.contentIds.clear();
        if (m_run.box)
            m_run.box->clear();
    }
    PassEvent failed;
    failed.type = PassEvent::Type::Failed;
    failed.reason = outcome;
    failed.tlsFailure = m_run.tlsFailure;
    failed.responseCode = m_run.responseCode;
    report(std::move(failed));
    finish(outcome);
}

void UpstreamPass::finish(PassOutcome outcome) {
    m_transport.stopReplyTimer();
    m_transport.stopDeadline();
    PassResult result;
    result.kind = m_run.kind;
    result.outcome = outcome;
    result.encrypted = m_run.tlsActive && loggedIn();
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
            if (m_run.retrieval.bounded()) {
                result.waiting = qMax(0, qMax(m_run.census.count(), m_run.census.countHint()) - m_run.box->count() -
                                             m_run.retrieval.tooLarge());
                const bool byBytes = m_run.retrieval.heldBackByBytes();
                const int limitMB =
                    int(qMin<qint64>(m_run.retrieval.maxBytes() / (1024 * 1024), std::numeric_limits<int>::max()));
                if (result.waiting > 0)
                    report(byBytes ? PassEvent::Type::HeldBack : PassEvent::Type::LeftUpstream, byBytes ? limitMB : 0,
                           result.waiting);
            }
        }
        result.messages = m_run.box ? m_run.box->count() : 0;
    } else {
        result.messages = m_run.census.count();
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

} // namespace postern
