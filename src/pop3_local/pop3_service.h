#pragma once

#include "pop3_local/kept_deletions.h"
#include "pop3_local/pass_presenter.h"
#include "pop3_local/pop3_session.h"
#include "pop3_upstream/pass_runner.h"
#include "pop3_upstream/upstream_pass.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTimer>

#include <map>
#include <memory>

namespace postern {

class OnlineCheck;
class Mailbox;
class MessageStore;
class CommandPacer;
class Pop3Session;

struct Pop3ServiceConfig {
    QString upstreamHost; // the service's POP3 host
    quint16 upstreamPort = 110;
    int commandPacingMs = 500;        // pause before each local command; 0 = none
    int replyTimeoutMs = 10000;       // upstream reply timer: this much silence ends the wait
    quint16 fallbackPort = 6110;      // where reloadALL goes when its port cannot be listened on
    int progressCloseDelayMs = 40000; // TimerDelay: the progress window closes this long after a pass
    int passBudgetSeconds = 45;       // no "retr" after the retrieval pass has run this long; 0 = no bound
    int maxMailboxMB = 1024;          // nor one that would take the mailbox past this size; 0 = no bound
    // How both passes, retrieval and deletion, protect the link; the CA file adds to the system's trust.
    PopSecurity upstreamSecurity = PopSecurity::None;
    QString caFile{};
    // Where deletions not yet committed upstream are kept between runs; empty: in memory only.
    QString stateFolder{};
    // The cache folder the message store lives under (MessageStore); empty: no store. keepMessages off: none
    // either, and every check fetches every message.
    QString cacheFolder{};
    bool keepMessages = true;
};

// Which POP3 hosts ("host:port", host in lower case) were seen with TLS: with PopSecurity::Auto such a host is
// never logged in to in the clear again.
class TlsMemory {
public:
    virtual ~TlsMemory() = default;
    virtual bool seen(const QString& hostPort) const = 0;
    virtual void remember(const QString& hostPort) = 0;
};

// The POP3S port: where a host named without a port is reached with TLS from the first byte.
inline constexpr quint16 PopsPort = 995;

// The local POP3 server the mail program talks to: the loopback listener, its sessions, the one
// upstream client and the in-memory Mailbox. Runs with or without windows (null views: headless).
//
// The upstream passes run on what `runners` makes (once, at construction); by default an UpstreamClient.
class Pop3Service final : public QObject, private SessionHost {
    Q_OBJECT
public:
    Pop3Service(Pop3ServiceConfig config, ProgressView* progress, PopupView* popup, OnlineCheck* online,
                QObject* parent = nullptr, const PassRunnerFactory& runners = {});
    ~Pop3Service() override;

    void setLanguage(const QString& code); // CurrentLanguage for progress and popup texts
    QString language() const { return m_presenter.language(); }
    void setConfig(const Pop3ServiceConfig& config); // the state folder is taken at construction only
    void setTlsMemory(TlsMemory* memory) { m_tlsMemory = memory; }
    const Pop3ServiceConfig& config() const { return m_config; }

    // Listens on exactly this port on 127.0.0.1 (and ::1 where there is one); 0 = any free port.
    // No fall-back. After every accepted connection the listener is on this same port again (one already there
    // stays open).
    bool listen(quint16 port);
    quint16 serverPort() const;
    bool isListening() const;
    void close(); // stops listening; sessions already open go on

    // The start-up road (initPORT included): listen on port; when that fails emit portFallback() and
    // listen on config().fallbackPort instead, or emit listenFailed() when that fails too. Ends with
    // reloaded(). Every accepted connection runs it again with the port first given, unless the listener is
    // on that port already.
    void reloadALL(quint16 port = 110);

    // The upstream flags. The progress window hides instead of closing while a pass runs.
    bool upstreamBusy() const;
    bool upstreamPassRunning() const { return upstreamBusy(); }
    bool upstreamFailed() const;

    int sessionCount() const;
    const Mailbox& mailbox() const { return *m_mailbox; }

signals:
    void portFallback(); // the port asked for could not be listened on: the shell shows its warning
    void listenFailed(); // not even the fall-back port: nothing listens
    void reloaded();     // after every reloadALL, including the one each accepted connection runs
    void sessionStarted();
    void sessionEnded();
    void passRunningChanged(bool running);
    void retrievalFinished(bool loggedIn, int messageCount);
    void purgeFinished(bool loggedIn, int deletedCount);

private:
    struct Job {
        PassKind kind = PassKind::Retrieve;
        UpstreamAccount account;
        QPointer<Pop3Session> session; // Retrieve: whose PASS asked for it
        QList<PurgeItem> items;        // Purge: what may be deleted
        bool carriedOver = false;      // Purge: deletions an earlier delete pass left undone; shows nothing
    };

    bool listenOn(quint16 port);
    bool reloadOn(quint16 port);
    void onNewConnection();
    void takePending(QList<QTcpSocket*>& into);
    void refuseOffline(QTcpSocket* socket);
    void relistenAfterAccept();

    // SessionHost: what the sessions ask of the service.
    PassRequest requestRetrieval(Pop3Session* session) override;
    void sessionQuit(Pop3Session* session) override;
    void sessionGone(Pop3Session* session) override;
    CommandPacer& pacer() override { return *m_pacer; }
    void releaseMailbox();
    void clearMailbox();
    void runNextJob();
    void onUpstreamFinished(const PassResult& result);
    UpstreamAccount accountFor(const Pop3Session* session) const;
    static QString hostKey(const UpstreamAccount& account);
    MessageStore* storeFor(const UpstreamAccount& account);
    void forgetCommitted(const Job& job, const PassResult& result);
    QList<PurgeItem> takeUndone(const UpstreamAccount& account);
    void keepUndone(const UpstreamAccount& account, const QList<PurgeItem>& items);

    Pop3ServiceConfig m_config;
    ProgressView* m_progress;
    OnlineCheck* m_online;
    PassPresenter m_presenter; // what the pass and the sessions report, shown in the views

    QTcpServer m_server4;
    QTcpServer m_server6;
    quint16 m_primaryPort = 0;
    bool m_relistenQueued = false;

    std::unique_ptr<Mailbox> m_mailbox;
    QPointer<Pop3Session> m_holder; // the session whose pass filled the mailbox, or whose pass is due
    PassRunner* m_upstream;
    CommandPacer* m_pacer;
    QTimer m_timerDelay;
    QList<QPointer<Pop3Session>> m_sessions;
    QList<Job> m_jobs;
    // Deletions a delete pass could not get committed (host gone, line dropped), per account: done before
    // that account's next retrieval pass, so delivered mail is not delivered again.
    KeptDeletions m_undone;
    TlsMemory* m_tlsMemory = nullptr;
    // The message stores opened so far, by account folder; each lives as long as the service.
    std::map<QString, std::unique_ptr<MessageStore>> m_stores;
    Job m_current;
    bool m_jobRunning = false;
};

} // namespace postern
