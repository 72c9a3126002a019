#pragma once

#include "pop3/pop3_host.h"
#include "pop3_upstream/upstream_pass.h"

#include <QByteArray>
#include <QStringList>

#include <QList>
#include <functional>

namespace postern::test {

// A Pop3Host behind the pass's transport, in memory: no socket, no timer. Commands collect until they are
// answered, all that have come in one read (one round trip); the reply timer and the deadline are times on a
// clock the test moves. Three ways to drive it:
//   - run(): connects and answers from the host until the pass ends or waits for nothing more;
//   - deliver(): one round trip at a time, with `wake` telling an event loop when one is due;
//   - a Dialogue (below): the test plays the host itself, line by line, and checks what it likes between steps.
class MemoryTransport final : public UpstreamTransport {
public:
    MemoryTransport(UpstreamPass& pass, Pop3Host& host) : m_pass(pass), m_host(host) {}

    bool handshakeSucceeds = true;
    TlsFailure handshakeFailure = TlsFailure::Untrusted;
    // What the pass must never do (a command on a closed line or during the TLS handshake, a second handshake)
    // fails the running test; with this set it aborts the process instead, for a fuzzer, which runs no test.
    bool abortOnFault = false;

    // What happened: the command lines of every connection, with "<tls>" where a STLS handshake completed; the
    // calls to the transport; lines sent while an earlier one had no answer yet; round trips answered.
    QByteArrayList received;
    QStringList calls;
    int commandsAhead = 0;
    int roundTrips = 0;
    qint64 deadlineMs = -1;      // the pass's deadline while armed
    qint64 armedDeadlineMs = -1; // the last one armed

    // Called whenever a round trip becomes due (a connection opened, a command sent, a handshake asked for).
    std::function<void()> wake;

    // The clock of the reply timer and the deadline, in ms; the pass's time source should read now().
    qint64 now() const { return m_now; }
    void setReplyTimeout(int ms) { m_replyTimeoutMs = ms; }
    // Moves the clock on; a timer that comes due fires (the earlier first), each at its own time.
    void advance(qint64 ms);
    // The time the next armed timer fires; -1: none armed.
    qint64 nextTimer() const;
    qint64 replyDue() const { return m_replyDue; } // when the reply timer fires; -1: not armed
    qint64 deadlineDue() const { return m_deadlineDue; }

    // Connects, greets and answers until the pass ends or waits for nothing more.
    void run();
    // One round trip: the connection and its greeting, or the handshake, or an answer to every command waiting.
    // False when nothing was due.
    bool deliver();
    bool due() const { return m_open && (!m_connected || m_handshake || !m_unanswered.isEmpty()); }
    // The endless trickle of a Fault::Trickle answer: its next `count` bytes.
    void trickle(int count);
    bool trickling() const { return m_open && !m_trickle.isEmpty(); }

    // For a dialogue: the host's side played by hand.
    QByteArray takeCommand(); // the oldest command not yet taken; empty when none waits
    bool hasCommand() const { return !m_unanswered.isEmpty(); }
    void feed(const QByteArray& bytes); // connects first where the connection is still being made
    void drop();                        // the host closes the line
    void finishHandshake(bool succeeds);
    bool handshakePending() const { return m_handshake; }
    bool isOpen() const { return m_open; }

    // UpstreamTransport.
    void openConnection(const QString& host, quint16 port, bool implicitTls) override;
    void startTls() override;
    void sendLine(const QByteArray& line) override;
    void closeConnection() override;
    void armReplyTimer() override;
    void stopReplyTimer() override { m_replyDue = -1; }
    void armDeadline(qint64 ms) override;
    void stopDeadline() override { deadlineMs = m_deadlineDue = -1; }

private:
    void fault(const QByteArray& what) const; // fails the running test, or aborts
    void connectNow();
    void handshake();
    void answerBatch();
    void requestWake() {
        if (wake && due())
            wake();
    }

    UpstreamPass& m_pass;
    Pop3Host& m_host;
    Pop3Host::Session m_session;
    bool m_open = false;
    bool m_connected = false; // the host has accepted the connection (and the pass has heard so)
    bool m_implicitTls = false;
    bool m_handshake = false;
    bool m_secured = false; // TLS from the start, or after a handshake
    QByteArrayList m_unanswered;
    QByteArray m_trickle;
    qsizetype m_trickled = 0;
    qint64 m_now = 0;
    int m_replyTimeoutMs = 10000;
    qint64 m_replyDue = -1;
    qint64 m_deadlineDue = -1;
};

// A protocol test as a dialogue: "C: retr 3" is the command the pass must send next, "S: +OK ..." what the host
// answers, and between them any check of the pass's state or of what it reported.
struct DialogueStep {
    enum class Kind { Client, Server, Raw, Drop, ReplyTimeout, Deadline, Handshake, Check };
    Kind kind;
    QByteArray text = {};
    std::function<void()> check = {};
};
// The command line the pass sends next.
inline DialogueStep C(const QByteArray& line) {
    return {DialogueStep::Kind::Client, line};
}
// What the host sends: its lines are separated by "\n", and each goes out with CR LF.
inline DialogueStep S(const QByteArray& lines) {
    return {DialogueStep::Kind::Server, lines};
}
// Bytes as they are, line ends included (a line cut short, a bare LF).
inline DialogueStep Raw(const QByteArray& bytes) {
    return {DialogueStep::Kind::Raw, bytes};
}
inline DialogueStep DropLine() {
    return {DialogueStep::Kind::Drop};
}
inline DialogueStep ReplyTimeout() {
    return {DialogueStep::Kind::ReplyTimeout};
}
inline DialogueStep Deadline() {
    return {DialogueStep::Kind::Deadline};
}
inline DialogueStep Handshake(bool succeeds = true) {
    return {DialogueStep::Kind::Handshake, succeeds ? "ok" : ""};
}
inline DialogueStep Check(std::function<void()> check) {
    return {DialogueStep::Kind::Check, {}, std::move(check)};
}

// Plays the steps against the pass behind `link` (whose pass has been started). Every command the pass sends must
// be matched by a C step in order, and none may be left over at the end. Fails the running test at the first
// step that does not hold; false then.
bool playDialogue(MemoryTransport& link, const QList<DialogueStep>& steps);

} // namespace postern::test
