#pragma once

#include "pop3_upstream/check_keeping.h"
#include "pop3_upstream/credential_mask.h"
#include "pop3_upstream/deletion_plan.h"
#include "pop3_upstream/mailbox.h"
#include "pop3_upstream/mailbox_census.h"
#include "pop3_upstream/pass_event.h"
#include "pop3_upstream/reply_reader.h"
#include "pop3_upstream/retrieval_plan.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>

#include <deque>
#include <functional>

namespace postern {

class MessageStore;

struct UpstreamAccount {
    QString host;
    quint16 port = 110;
    QByteArray user; // as the mail program sent them: relayed byte for byte
    QByteArray password;
    PopSecurity security = PopSecurity::None;
    QString caFile = {}; // certificates to trust besides the system's; empty: the system's only
    // Bounds of the retrieval pass, 0 = none. The time is one deadline from the start of the pass: at it the
    // line is closed and what is complete is kept. The bytes are those received and held, whatever sizes the
    // host lists: a message listed larger than the whole bound is not asked for, and one that takes the
    // received bytes past it is abandoned with the line. The listed sizes only plan the "retr" commands.
    int passBudgetSeconds = 0;
    qint64 maxMailboxBytes = 0;
    // With a message store: up to this many bytes of the messages this pass fetches (those of 256 KB or less)
    // stay in memory and are served from there (a check's new mail, mostly); they go into the store once the mail
    // program is done with them (Mailbox::storeHeld), unless it deleted them. The rest go into the store as they
    // come, and are read back from it.
    qint64 heldFetchedBytes = 16 * 1024 * 1024;
    // This host and port were seen with TLS before: with PopSecurity::Auto a plain login is then refused
    // (TlsFailure::Downgraded), as whoever removed STLS from the capabilities may be reading the line.
    bool tlsSeen = false;
};

struct PassResult {
    PassKind kind = PassKind::Retrieve;
    PassOutcome outcome = PassOutcome::Unreachable;
    int messages = 0;       // retrieval: messages stored; purge: messages the host listed
    int deleted = 0;        // purge: DELE answered "+OK" and committed by QUIT
    int waiting = 0;        // retrieval: messages left upstream at the pass's time or size bound
    bool encrypted = false; // the login went over TLS (from the first byte or after STLS)
    // Refused: the host's response code for the refusal ("SYS/TEMP", "IN-USE", ...); empty when it gave none.
    QByteArray responseCode = {};
    TlsFailure tlsFailure = TlsFailure::Handshake; // TlsFailed: why
    // Purge: the deletions the host did not commit (no QUIT answered "+OK"), to be done by a later pass; those
    // that a sent QUIT may have committed are marked mayBeCommitted (deletion_plan.h).
    QList<PurgeItem> undone = {};
};

// What the pass needs of a connection. UpstreamClient implements it over a socket; the fuzz target and
// the pass tests drive the pass without one.
class UpstreamTransport {
public:
    virtual ~UpstreamTransport() = default;
    // Drops any earlier connection. implicitTls: TLS from the first byte; connected() then comes only once
    // the handshake and the certificate check have succeeded.
    virtual void openConnection(const QString& host, quint16 port, bool implicitTls) = 0;
    virtual void startTls() = 0;                       // the handshake on the open plain connection
    virtual void sendLine(const QByteArray& line) = 0; // CR LF is added
    virtual void closeConnection() = 0;
    virtual void armReplyTimer() = 0; // (re)starts the wait for the next byte
    virtual void stopReplyTimer() = 0;
    // One timer for the whole pass, that no byte restarts: deadlineReached() after ms.
    virtual void armDeadline(qint64 ms) = 0;
    virtual void stopDeadline() = 0;
};

// The upstream dialogue of both passes as a state machine without a socket: it is fed the connection's events,
// answers with commands through the transport, and reports its progress as PassEvents, at once and in order. It
// shows nothing itself.
//
// The pass goes through its phases in this order (Phase): connecting, the greeting, the capabilities, STLS and its
// handshake where the link is to be encrypted, the login, the census of the mailbox (MailboxCensus), then the
// retrieval (RetrievalPlan) or the deletions (DeletionPlan), and QUIT. The bytes are cut into answers by a
// ReplyReader. Commands wait in one queue for their answers, oldest first: when the host lists PIPELINING among its
// capabilities, the probes, the "retr" and the "DELE" commands go out in windows ahead of their answers, which are
// matched to them in order; without it, each command waits for the answer to the one before.
class UpstreamPass {
public:
    explicit UpstreamPass(UpstreamTransport& transport);

    void setEventHandler(std::function<void(const PassEvent&)> handler) { m_events = std::move(handler); }
    // Called once at the end of every pass, as the pass's last action.
    void setFinishedHandler(std::function<void(const PassResult&)> handler) { m_finished = std::move(handler); }
    // Milliseconds of a monotonic clock, for the retrieval pass's time bound; a steady clock by default.
    void setTimeSource(std::function<qint64()> msNow) { m_now = std::move(msNow); }

    // Retrieval pass: logs in, counts the messages with "list", fetches them with "retr" from the highest
    // number down, within the account's bounds; box then holds them in the host's order.
    //
    // With a store (the account's MessageStore; null: none) and a host that lists unique-ids, a message the store
    // holds is taken from it instead of being fetched, and each message fetched goes into it, so that the
    // mailbox holds no message bytes in memory beyond the account's heldFetchedBytes (those go into the store
    // with Mailbox::storeHeld; a message that cannot be written is kept in memory). Once the
    // pass has logged in, the store keeps only what the host still lists, and no more than the mailbox's byte
    // bound (the host's oldest go first; never one the mailbox serves). The store must outlive the mailbox's
    // use of it.
    void DownloadMailbox(const UpstreamAccount& account, Mailbox* box, MessageStore* store = nullptr);
    // Delete pass: logs in, counts, and deletes exactly the given messages, then QUIT.
    void PurgeMailbox(const UpstreamAccount& account, QList<PurgeItem> items);

    bool isRunning() const { return m_phase != Phase::Idle; } // UpstreamBusy and UpstreamPassRunning
    bool hasFailed() const { return m_failed; }               // UpstreamFailed: last retrieval pass failed

    // Connection events.
    void connected();
    void encrypted();                  // the STLS handshake and the certificate check succeeded
    void tlsFailed(TlsFailure reason); // they failed (STLS or TLS from the first byte)
    // The transport appends received bytes here, then calls dataArrived().
    QByteArray& receiveBuffer() { return m_run.reader.buffer(); }
    // How much to read before the next dataArrived(): the rest of the message being read as the host
    // announced it, so that no later answer is read into its buffer; 0 = no limit.
    qsizetype readRoom() const;
    void dataArrived();
    void connectionLost();
    void replyTimedOut();
    void deadlineReached(); // the retrieval pass's time bound

    static constexpr qsizetype MaxStatusLine = ReplyReader::MaxStatusLine;
    static constexpr qsizetype MaxListing = ReplyReader::MaxListing;
    static constexpr qint64 MaxReserve = ReplyReader::MaxReserve;
    static constexpr int BlindProbeWindow = MailboxCensus::BlindProbeWindow;
    static constexpr int RetrWindow = RetrievalPlan::RetrWindow;
    static constexpr qint64 RetrWindowBytes = RetrievalPlan::RetrWindowBytes;
    static constexpr int DeleWindow = 1024;

private:
    enum class Phase {
        Idle,
        Connecting,   // the connection is being made (with TLS from the first byte: and its handshake)
        Greeting,     // connected: the host's greeting is awaited
        Capabilities, // CAPA sent
        Securing,     // STLS sent
        Handshake,    // STLS accepted: the handshake is under way, and nothing is read
        LoggingIn,    // USER and PASS
        Counting,     // logged in: the census of the mailbox
        Retrieving,   // the count is made: "retr" commands and their answers (and "uidl" where it came later)
        Deleting,     // the count is made: the deletions (and "uidl" where it came later)
        Quitting,     // QUIT sent (behind the last "retr" or DELE where the host pipelines)
    };
    // The command whose answer is awaited.
    enum class Step { Greeting, Capa, Stls, User, Pass, ListAll, FirstProbe, Stat, Probe, Uidl, Retr, Dele, Quit };
    struct Sent {
        Step step;
        int number = 0; // Probe, Retr, Dele: the message
    };

    void start(PassKind kind, const UpstreamAccount& account);
    bool reading() const;
    bool loggedIn() const;
    bool counted() const;
    void send(const QByteArray& line, Step step, int number = 0);
    void handleLine(const QByteArray& line);
    bool readBody(); // false while more is needed

    // The phases, in order.
    void afterCapabilities(QByteArrayView listing, bool listed);
    void login();
    void startCensus();
    void probeOneByOne();
    void probe();
    void probeAnswered(int number, bool ok, const QByteArray& line);
    void endEmpty();
    void censusDone();
    void afterUidl(QByteArrayView listing, bool listed);
    void requestRetrs();
    qint64 storedSizeOf(int number) const; // -1: the store does not hold it
    void takeFromStore(int number);
    void messageIn();
    bool overByteBound(); // the message being read takes the received bytes past the bound: abandoned
    void keepInStore();   // the store after a pass that logged in: what the host lists, within the bound
    void startDeletions();
    void sendDeletes();
    void reportDeletionsEnded();
    void quit();

    // The ends.
    void broken();
    void endRetrievalEarly(); // the line is closed; what is complete is kept
    void refused(const QByteArray& line);
    void failTls(TlsFailure reason);
    void fail(PassOutcome outcome);
    void finish(PassOutcome outcome);

    bool wantUidl() const;
    bool wantUidlNow() const;
    bool timeUp() const;

    void report(PassEvent::Type type, int number = 0, int total = 0);
    void report(PassEvent event);

    UpstreamTransport& m_transport;
    std::function<void(const PassEvent&)> m_events;
    std::function<void(const PassResult&)> m_finished;
    std::function<qint64()> m_now;

    // Everything one pass knows, from its start to its end: a new pass starts from PassState{}.
    struct PassState {
        CredentialMask mask; // what the debug log may show of the dialogue
        PassKind kind = PassKind::Retrieve;
        UpstreamAccount account;
        qint64 startedAt = 0;

        ReplyReader reader;
        std::deque<Sent> sent; // commands (and the greeting) whose answers are still to come, oldest first

        // Capabilities: from the last CAPA answer; capsListed false when CAPA was refused.
        bool capsListed = false;
        bool pipelining = false;
        bool uidlOffered = false;
        bool stlsOffered = false;
        bool implicitTls = false;
        bool tlsActive = false;
        QByteArray responseCode;
        TlsFailure tlsFailure = TlsFailure::Handshake;

        MailboxCensus census;
        bool uidlAsked = false;

        // Retrieval.
        Mailbox* box = nullptr;
        MessageStore* store = nullptr;
        RetrievalPlan retrieval;
        QList<MailboxEntry> entries; // completed messages, in the order fetched
        QStringList contentIds;      // entries' content ids
        int fetchedOrdinal = 0;      // answers to "retr" begun so far
        CheckKeeping keeping;        // what of the fetched messages stays in memory, and what goes to the store

        // Delete pass.
        QList<PurgeItem> items; // what the caller asked to delete
        bool planned = false;   // plan is made: the count and the ids are in
        DeletionPlan plan;
        QuitOutcome quitOutcome = QuitOutcome::NotSent;
        qsizetype deleteIndex = 0;
        int deletesOut = 0;
        int deleteOk = 0;
        bool deletionsReported = false;
    };

    Phase m_phase = Phase::Idle;
    bool m_failed = false; // the last retrieval pass failed
    PassState m_run;
};

} // namespace postern

Q_DECLARE_METATYPE(postern::PassResult)
