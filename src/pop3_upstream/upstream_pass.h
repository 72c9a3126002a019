#pragma once

#include "pop3_upstream/credential_mask.h"
#include "pop3_upstream/mailbox.h"
#include "pop3_upstream/pass_event.h"
#include "pop3_upstream/upstream_reply.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

#include <functional>

namespace postern {

struct UpstreamAccount {
    QString host;
    quint16 port = 110;
    QByteArray user; // as the mail program sent them: relayed byte for byte
    QByteArray password;
    PopSecurity security = PopSecurity::None;
    QString caFile = {}; // certificates to trust besides the system's; empty: the system's only
};

struct PassResult {
    PassKind kind = PassKind::Retrieve;
    PassOutcome outcome = PassOutcome::Unreachable;
    int messages = 0; // retrieval: messages stored; purge: messages the host listed
    int deleted = 0;  // purge: DELE answered "+OK" and committed by QUIT
    // TlsFailed: why.
    TlsFailure tlsFailure = TlsFailure::Handshake;
};

// What the pass needs of a connection. UpstreamClient implements it over a QSslSocket; the fuzz
// target and the reply tests drive the pass without one.
class UpstreamTransport {
public:
    virtual ~UpstreamTransport() = default;
    // Drops any earlier connection. implicitTls: TLS from the first byte; connected() then comes only once the
    // handshake and the certificate check have succeeded.
    virtual void openConnection(const QString& host, quint16 port, bool implicitTls) = 0;
    // Begins the handshake on the open plain connection; encrypted() or tlsFailed() follows.
    virtual void startTls() = 0;
    virtual void sendLine(const QByteArray& line) = 0; // CR LF is added
    virtual void closeConnection() = 0;
    virtual void armReplyTimer() = 0; // (re)starts the wait for the next byte
    virtual void stopReplyTimer() = 0;
};

// The upstream dialogue of both passes as a state machine without a socket: it is fed the
// connection's events, answers with commands through the transport, and reports its progress as
// PassEvents, at once and in order. It shows nothing itself.
class UpstreamPass {
public:
    explicit UpstreamPass(UpstreamTransport& transport);

    void setEventHandler(std::function<void(const PassEvent&)> handler) { m_events = std::move(handler); }
    // Called once at the end of every pass, as the pass's last action.
    void setFinishedHandler(std::function<void(const PassResult&)> handler) { m_finished = std::move(handler); }

    // Retrieval pass: logs in, counts the messages with "list", fetches each with "retr" into box.
    void DownloadMailbox(const UpstreamAccount& account, Mailbox* box);
    // Delete pass: logs in, counts, and deletes exactly the given messages, then QUIT.
    void PurgeMailbox(const UpstreamAccount& account, QList<PurgeItem> items);

    bool isRunning() const { return m_state != State::Idle; } // UpstreamBusy and UpstreamPassRunning
    bool hasFailed() const { return m_failed; }               // UpstreamFailed: last retrieval pass failed

    // Connection events.
    void connected();
    void encrypted();                  // the handshake begun by startTls() and the certificate check succeeded
    void tlsFailed(TlsFailure reason); // either failed: nothing more is sent on the connection
    // The transport appends received bytes here, then calls dataArrived().
    QByteArray& receiveBuffer() { return m_buffer; }
    // How much to read before the next dataArrived(): the rest of the message being read as the host
    // announced it, so that no later answer is read into its buffer; 0 = no limit.
    qsizetype readRoom() const;
    void dataArrived();
    void connectionLost();
    void replyTimedOut();

    // Longest status line accepted; a host that sends more without a line end is not a POP3 host.
    static constexpr qsizetype MaxStatusLine = 8192;
    // Largest reservation taken on the word of a host's size hint.
    static constexpr qint64 MaxReserve = qint64(64) * 1024 * 1024;
    // "retr" commands sent ahead of the answer being read.
    static constexpr int RetrWindow = 16;

private:
    enum class State { Idle, Connecting, Greeting, User, Pass, FirstProbe, Probe, RetrStatus, RetrBody, Dele, Quit };

    void start(PassKind kind, const UpstreamAccount& account);
    void send(const QByteArray& line);
    void handleLine(const QByteArray& line);
    bool handleBody(); // true when the next answer may be read at once
    void endProbe();
    void requestMore();
    void fetchNext();
    void deleteNext();
    void afterDeletes();
    void quit();
    void broken();
    void fail(PassOutcome outcome);
    void finish(PassOutcome outcome);

    void report(PassEvent::Type type, int number = 0, int total = 0);
    void report(PassEvent event);

    UpstreamTransport& m_transport;
    std::function<void(const PassEvent&)> m_events;
    std::function<void(const PassResult&)> m_finished;
    CredentialMask m_mask; // what the debug log may show of the dialogue

    State m_state = State::Idle;
    PassKind m_kind = PassKind::Retrieve;
    UpstreamAccount m_account;
    bool m_failed = false;
    TlsFailure m_tlsFailure = TlsFailure::Handshake;
    Mailbox* m_box = nullptr;

    QByteArray m_buffer;
    qsizetype m_lineSearch = 0;
    MultilineScan m_scan;
    qsizetype m_readTarget = 0; // buffer size the message being read should end at

    int m_count = 0;             // messages the host confirmed in the probe loop
    QList<qint64> m_listedSizes; // index n-1: the size "list n" gave
    int m_current = 0;           // message being fetched or deleted
    int m_nextRetr = 1;          // next message to ask for
    QList<PurgeItem> m_toDelete;
    qsizetype m_deleteIndex = 0;
    int m_deleteOk = 0;
};

} // namespace postern

Q_DECLARE_METATYPE(postern::PassResult)
