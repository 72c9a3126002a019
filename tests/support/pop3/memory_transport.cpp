/*
 * Stands between a pass and a Pop3Host without sockets or real timers. The pass's transport calls
 * (openConnection, startTls, sendLine) only record what is pending and call `wake` when a round
 * trip is due. deliver() then does one pending step: it accepts the connection through the host,
 * finishes the handshake, or answers every waiting command, and pushes the bytes into the pass's
 * receive buffer before calling dataArrived(). Timers are due times on m_now, and advance() fires
 * them in time order. The dialogue helpers let a test take commands and feed bytes itself instead
 * of the host.
 */
#include "pop3/memory_transport.h"

#include <QTest>

#include <cstdio>
#include <cstdlib>

namespace postern::test {

// Every piece of per-connection state is reset, the host's Session included, so a reconnect starts
// fresh; the host is not asked to accept until deliver() runs.
void MemoryTransport::openConnection(const QString& host, quint16 port, bool implicitTls) {
    calls.append(
        QStringLiteral("open %1:%2%3").arg(host).arg(port).arg(implicitTls ? QStringLiteral(" tls") : QString()));
    m_open = true;
    m_connected = false;
    m_implicitTls = implicitTls;
    m_secured = implicitTls;
    m_handshake = false;
    m_unanswered.clear();
    m_trickle.clear();
    m_session = {};
    requestWake();
}

void MemoryTransport::startTls() {
    calls.append(QStringLiteral("startTls"));
    if (!m_open || m_handshake || m_secured) {
        fault("a TLS handshake on a closed or encrypted line");
        return;
    }
    m_handshake = true;
    requestWake();
}

void MemoryTransport::sendLine(const QByteArray& line) {
    // Only a line sent while earlier ones still wait counts as ahead: "USER u" then "PASS p"
    // before any deliver() leaves commandsAhead at 1.
    if (!m_open || m_handshake) {
        fault((m_open ? "a command during the TLS handshake: " : "a command on a closed line: ") + line);
        return;
    }
    received.append(line);
    if (!m_unanswered.isEmpty())
        ++commandsAhead;
    m_unanswered.append(line);
    requestWake();
}

// qFail records the failure but returns, so every caller returns right after calling this.
void MemoryTransport::fault(const QByteArray& what) const {
    if (abortOnFault) {
        std::fprintf(stderr, "MemoryTransport: %s\n", what.constData());
        std::abort();
    }
    QTest::qFail(what.constData(), __FILE__, __LINE__);
}

void MemoryTransport::closeConnection() {
    if (m_open)
        calls.append(QStringLiteral("close"));
    m_open = false;
    m_unanswered.clear();
    m_trickle.clear();
}

// Re-arming replaces the earlier due time: at now 500 with the default 10000 ms the timer fires at
// 10500.
void MemoryTransport::armReplyTimer() {
    m_replyDue = m_now + m_replyTimeoutMs;
}

void MemoryTransport::armDeadline(qint64 ms) {
    deadlineMs = armedDeadlineMs = ms;
    m_deadlineDue = m_now + ms;
}

// -1 marks a timer that is not armed, so it must be skipped before qMin, which would otherwise
// pick it.
qint64 MemoryTransport::nextTimer() const {
    if (m_replyDue < 0)
        return m_deadlineDue;
    if (m_deadlineDue < 0)
        return m_replyDue;
    return qMin(m_replyDue, m_deadlineDue);
}

void MemoryTransport::advance(qint64 ms) {
    const qint64 target = m_now + ms;
    // nextTimer() is read again after each firing because the handler may arm or stop timers; one
    // the handler re-arms inside the range fires again within this same call.
    for (qint64 next = nextTimer(); next >= 0 && next <= target; next = nextTimer()) {
        // The clock stands at the firing time while the handler runs, so anything it arms counts
        // from there.
        m_now = next;
        // The deadline first where both come due at once: it is the bound no answer may move.
        if (m_deadlineDue == next) {
            // Cleared before the callback so that the handler may arm a new deadline.
            deadlineMs = m_deadlineDue = -1;
            m_pass.deadlineReached();
        } else {
            m_replyDue = -1;
            m_pass.replyTimedOut();
        }
    }
    m_now = target;
}

void MemoryTransport::run() {
    while (m_pass.isRunning() && deliver()) {
    }
}

// The order matters: a connection must exist before a handshake, and sendLine refuses commands
// during a handshake, so none wait then.
bool MemoryTransport::deliver() {
    if (!m_open)
        return false;
    if (!m_connected) {
        connectNow();
        return true;
    }
    if (m_handshake) {
        finishHandshake(handshakeSucceeds);
        return true;
    }
    if (m_unanswered.isEmpty())
        return false;
    answerBatch();
    return true;
}

// A refused connection reports connectionLost without connected() ever being called.
void MemoryTransport::connectNow() {
    const Pop3Host::Answer answer = m_host.accept(m_session);
    if (answer.refuseConnect) {
        m_open = false;
        m_pass.connectionLost();
        return;
    }
    m_connected = true;
    if (m_implicitTls && !handshakeSucceeds) {
        m_open = false;
        m_pass.tlsFailed(handshakeFailure);
        return;
    }
    m_pass.connected();
    // m_open is checked after each callback because the pass can close the line from inside it.
    if (!answer.bytes.isEmpty() && m_open) {
        m_pass.receiveBuffer().append(answer.bytes);
        m_pass.dataArrived();
    }
    if (answer.close && m_open) {
        m_open = false;
        m_pass.connectionLost();
    }
}

void MemoryTransport::answerBatch() {
    ++roundTrips;
    // The whole queue is taken as one round trip; lines the pass sends from inside dataArrived()
    // wait for the next one.
    const QByteArrayList batch = std::exchange(m_unanswered, {});
    QByteArray out;
    bool close = false;
    for (const QByteArray& line : batch) {
        const Pop3Host::Answer answer = m_host.answer(m_session, line);
        out += answer.bytes;
        // A new trickle replaces any earlier one and starts again from its first byte.
        if (!answer.trickle.isEmpty()) {
            m_trickle = answer.trickle;
            m_trickled = 0;
        }
        // Lines after a closing answer are never passed to the host, so they appear in `received`
        // but not in the host's list.
        if (answer.close) {
            close = true;
            break;
        }
    }
    if (!out.isEmpty()) {
        m_pass.receiveBuffer().append(out);
        m_pass.dataArrived();
    }
    if (close && m_open) {
        m_open = false;
        m_unanswered.clear();
        // The pass may have ended while handling the data, and then it hears of no loss.
        if (m_pass.isRunning())
            m_pass.connectionLost();
    }
}

void MemoryTransport::trickle(int count) {
    // The index wraps: with trickle "ab" and three calls of one byte each, the pass gets "a", "b",
    // "a".
    for (int i = 0; i < count && m_open && !m_trickle.isEmpty(); ++i) {
        m_pass.receiveBuffer().append(m_trickle.at(m_trickled++ % m_trickle.size()));
        m_pass.dataArrived();
    }
}

QByteArray MemoryTransport::takeCommand() {
    return m_unanswered.isEmpty() ? QByteArray() : m_unanswered.takeFirst();
}

// The first feed after openConnection stands in for the greeting: it marks the line connected
// without asking the host, so the host's connection count does not change.
void MemoryTransport::feed(const QByteArray& bytes) {
    if (!m_open)
        return;
    if (!m_connected) {
        m_connected = true;
        m_pass.connected();
    }
    m_pass.receiveBuffer().append(bytes);
    m_pass.dataArrived();
}

void MemoryTransport::drop() {
    if (!m_open)
        return;
    m_open = false;
    m_unanswered.clear();
    m_pass.connectionLost();
}

void MemoryTransport::finishHandshake(bool succeeds) {
    m_handshake = false;
    if (succeeds) {
        m_secured = true;
        // "<tls>" in `received` shows where the later commands went encrypted.
        received.append("<tls>");
        m_pass.encrypted();
    } else {
        m_pass.tlsFailed(handshakeFailure);
    }
}

namespace {

// "a\nb" becomes "a\r\nb\r\n"; a trailing "\n" adds an empty line, so one more CR LF goes out.
QByteArray withLineEnds(const QByteArray& lines) {
    QByteArray out;
    for (const QByteArray& line : lines.split('\n'))
        out += line + "\r\n";
    return out;
}

void playStep(MemoryTransport& link, const DialogueStep& step, int index) {
    const QByteArray where = "step " + QByteArray::number(index + 1) + ": ";
    switch (step.kind) {
    case DialogueStep::Kind::Client:
        QVERIFY2(link.hasCommand(), QByteArray(where + "the pass sent nothing; expected C: " + step.text).constData());
        QCOMPARE(link.takeCommand(), step.text);
        break;
    case DialogueStep::Kind::Server:
    case DialogueStep::Kind::Raw:
        QVERIFY2(link.isOpen(), QByteArray(where + "the line is closed").constData());
        link.feed(step.kind == DialogueStep::Kind::Raw ? step.text : withLineEnds(step.text));
        break;
    case DialogueStep::Kind::Drop:
        QVERIFY2(link.isOpen(), QByteArray(where + "the line is closed already").constData());
        link.drop();
        break;
    case DialogueStep::Kind::ReplyTimeout:
        QVERIFY2(link.replyDue() >= 0, QByteArray(where + "the reply timer is not armed").constData());
        // Advancing to exactly the due time fires the timer, since advance() fires every timer at
        // or before its target.
        link.advance(link.replyDue() - link.now());
        break;
    case DialogueStep::Kind::Deadline:
        QVERIFY2(link.deadlineDue() >= 0, QByteArray(where + "no deadline is armed").constData());
        link.advance(link.deadlineDue() - link.now());
        break;
    case DialogueStep::Kind::Handshake:
        QVERIFY2(link.handshakePending(), QByteArray(where + "the pass asked for no handshake").constData());
        // The step carries "ok" for success and an empty text for failure.
        link.finishHandshake(!step.text.isEmpty());
        break;
    case DialogueStep::Kind::Check:
        step.check();
        break;
    }
}

} // namespace

// QVERIFY2 and QCOMPARE only return from the function they are in, so each step runs in its own
// call and the loop stops on currentTestFailed().
bool playDialogue(MemoryTransport& link, const QList<DialogueStep>& steps) {
    int index = 0;
    for (const DialogueStep& step : steps) {
        playStep(link, step, index++);
        if (QTest::currentTestFailed())
            return false;
    }
    // The lambda gives QVERIFY2 a void function to return from inside this bool one.
    [&link] {
        QVERIFY2(!link.hasCommand(),
                 QByteArray("commands left unanswered, the first: " + link.takeCommand()).constData());
    }();
    return !QTest::currentTestFailed();
}

} // namespace postern::test
