#pragma once

#include "pop3_local/account_state.h"
#include "pop3_local/local_listener.h"
#include "pop3_local/pass_presenter.h"
#include "pop3_local/pass_queue.h"
#include "pop3_local/pop3_session.h"
#include "pop3_upstream/pass_runner.h"
#include "pop3_upstream/upstream_pass.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <map>
#include <memory>

namespace postern {

class OnlineCheck;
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
    // A second session of an account whose mailbox another session holds waits this long for it, then hears that
    // the mailbox is in use.
    int busyWaitMs = 60000;
    // A host that answers the login with "busy" or "try later" is asked again after this pause, then twice as long,
    // up to three logins in all, while the check is within passBudgetSeconds.
    int loginRetryDelayMs = 3000;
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

// The local POP3 server the mail program talks to: its listener, its sessions, and for each account (host, port,
// user) a mailbox that one session at a time holds; the upstream passes of every account wait in one queue for the
// runner that `runners` makes (once, at construction). Runs with or without windows (null views: headless).
//
// What a mail program hears at PASS: "-ERR" only when the host refused the user name or password, since mail
// programs then ask for the password and may forget the saved one. When the host cannot be reached, the link cannot
// be secured, the host says it is busy, or another session of the same account holds the mailbox past the wait, PASS
// is answered "+OK" and each mailbox command "-ERR [SYS/TEMP]" or "-ERR [IN-USE]" with the reason.
class Pop3Service final : public QObject, private SessionHost {
    Q_OBJECT
public:
    Pop3Service(Pop3ServiceConfig config, ProgressView* progress, PopupView* popup, OnlineCheck* online,
                const PassRunnerFactory& runners, QObject* parent = nullptr);
    ~Pop3Service() override;

    void setLanguage(const QString& code); // CurrentLanguage for progress and popup texts
    QString language() const { return m_presenter.language(); }
    void setConfig(const Pop3ServiceConfig& config); // the state folder is taken at construction only
    void setTlsMemory(TlsMemory* memory) { m_tlsMemory = memory; }
    const Pop3ServiceConfig& config() const { return m_config; }
    // Whose programs are served: this process's user unless told otherwise.
    void setOwner(uint uid) { m_listener.setOwner(uid); }

    // Listens on exactly this port on 127.0.0.1 (and ::1 where there is one); 0 = any free port.
    // No fall-back. After every accepted connection the listener is on this same port again (one already there
    // stays open).
    bool listen(quint16 port) { return m_listener.listen(port); }
    quint16 serverPort() const { return m_listener.serverPort(); }
    bool isListening() const { return m_listener.isListening(); }
    void close() { m_listener.close(); } // stops listening; sessions already open go on

    // The start-up road (initPORT included): listen on port; when that fails emit portFallback() and
    // listen on config().fallbackPort instead, or emit listenFailed() when that fails too. Ends with
    // reloaded(). Every accepted connection runs it again with the port first given, unless the listener is
    // on that port already.
    void reloadALL(quint16 port = 110) { m_listener.reloadALL(port); }

    // The program is ending (logout): no new check starts; a delete pass under way, and those waiting, get up to
    // graceMs to finish. deletionsSettled() follows, at once when there are none. What is not committed by then
    // stays kept for the next run.
    void finishDeletions(int graceMs);

    // The upstream flags. The progress window hides instead of closing while a pass runs.
    bool upstreamBusy() const { return m_queue.busy(); }
    bool upstreamPassRunning() const { return upstreamBusy(); }
    bool upstreamFailed() const;

    int sessionCount() const;
    int accountCount() const { return int(m_accounts.size()); }

signals:
    void portFallback(); // the port asked for could not be listened on: the shell shows its warning
    void listenFailed(); // not even the fall-back port: nothing listens
    void reloaded();     // after every reloadALL, including the one each accepted connection runs
    void sessionStarted();
    void sessionEnded();
    void passRunningChanged(bool running);
    void retrievalFinished(bool loggedIn, int messageCount);
    void purgeFinished(bool loggedIn, int deletedCount);
    void deletionsSettled(); // after finishDeletions()

private:
    void onAccepted(QTcpSocket* socket);
    void onForeignRefused(uint uid);

    // SessionHost: what the sessions ask of the service.
    void requestRetrieval(Pop3Session* session) override;
    void sessionQuit(Pop3Session* session) override;
    void sessionGone(Pop3Session* session) override;
    CommandPacer& pacer() override { return *m_pacer; }

    AccountState& stateOf(const Pop3Session* session);
    AccountId idOf(const Pop3Session* session) const;
    UpstreamAccount upstreamAccount(const AccountId& id, const Pop3Session* session) const;
    void startCheck(AccountState& state, Pop3Session* session);
    void queueRetrieval(AccountState& state, Pop3Session* session);
    void release(AccountState& state);
    void busyWaitOver(const AccountId& id, const QPointer<Pop3Session>& session);
    bool retryLogin(AccountState& state, const PassJob& job, const PassResult& result);
    PassQueue::Admission admit(PassJob& job);
    void onPassFinished(const PassJob& job, const PassResult& result);
    void retrievalEnded(const PassJob& job, const PassResult& result);
    void purgeEnded(const PassJob& job, const PassResult& result);
    MessageStore* storeFor(AccountState& state);
    void forgetCommitted(AccountState& state, const PassJob& job, const PassResult& result);
    void checkDeletionsSettled();

    Pop3ServiceConfig m_config;
    ProgressView* m_progress;
    OnlineCheck* m_online;
    PassPresenter m_presenter; // what the pass and the sessions report, shown in the views
    LocalListener m_listener;
    PassQueue m_queue;
    CommandPacer* m_pacer;
    QTimer m_timerDelay;
    QList<QPointer<Pop3Session>> m_sessions;
    std::map<AccountId, std::unique_ptr<AccountState>> m_accounts;
    TlsMemory* m_tlsMemory = nullptr;
    bool m_foreignShown = false; // the popup about another user's connection: once a run
    bool m_finishing = false;    // finishDeletions() was called
    bool m_settled = false;      // and deletionsSettled() has gone out
    QTimer m_grace;
};

} // namespace postern
