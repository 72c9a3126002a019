#pragma once

#include "pop3_local/pop3_command.h"
#include "pop3_local/pop3_dialect.h"
#include "pop3_upstream/credential_mask.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>

namespace postern {

class CommandPacer;
class PassPresenter;
class Pop3Session;

// What a session needs of the service it belongs to: the one retrieval pass at a time, the end of a session, and
// the program-wide pause before each command.
class SessionHost {
public:
    // PASS was given: the session asks for its account's mailbox to be filled. The answer comes with passFinished()
    // or mailboxBusy().
    virtual void requestRetrieval(Pop3Session* session) = 0;
    virtual void sessionQuit(Pop3Session* session) = 0; // the mail program sent QUIT: its deletions may go upstream
    virtual void sessionGone(Pop3Session* session) = 0; // the connection is over, QUIT or not
    virtual CommandPacer& pacer() = 0;

protected:
    ~SessionHost() = default;
};

// One mail program's connection: its socket, its receive buffer taken line by line, and its dialect.
// A command is handled once the program-wide pause before it has ended; the next one only after its
// answer is out, or while the PASS of this session waits for its retrieval pass. What the dialect
// reports goes to the presenter before the answer goes out. Commands of a logged-in mail program that has
// closed the connection are still handled, at once, before the session ends.
class Pop3Session final : public QObject {
    Q_OBJECT
public:
    Pop3Session(QTcpSocket* socket, SessionHost& service, PassPresenter& presenter);
    ~Pop3Session() override;

    void greet();
    // The end of the retrieval pass this session's PASS asked for; true when it now holds the mailbox.
    bool passFinished(PassOutcome outcome, Mailbox* box, const QByteArray& responseCode = {});
    // Another session of the same account held the mailbox for as long as this one could wait.
    void mailboxBusy();
    const Pop3Dialect& dialect() const { return m_dialect; }
    bool hasEnded() const { return m_ended; }

    // Input kept waiting while the session is busy; more stays in the socket (TCP slows the sender).
    static constexpr qsizetype MaxBufferedInput = 64 * 1024;
    // Output queued before the next command is taken.
    static constexpr qint64 WriteHighWater = 1024 * 1024;
    // Answers up to this size are joined into one write; larger ones go out as their parts, unjoined.
    static constexpr qsizetype JoinLimit = 1024 * 1024;

private:
    void pullInput();
    void processNext();
    void handlePending();
    void deliver(const Pop3Dialect::Reply& reply, bool answersCommandLine = false);
    void send(const QByteArrayList& chunks, bool answersCommandLine = false);
    void onGone();

    QTcpSocket* m_socket;
    SessionHost& m_service;
    PassPresenter& m_presenter;
    Pop3Dialect m_dialect;
    CredentialMask m_logMask;
    QByteArray m_in;
    qsizetype m_scanFrom = 0;
    bool m_discarding = false; // the rest of a too-long line is dropped up to its line end
    bool m_waitingPacer = false;
    bool m_peerGone = false; // the mail program has closed; what it sent before is still handled
    bool m_ended = false;
    CommandLineScan m_pending;
};

} // namespace postern
