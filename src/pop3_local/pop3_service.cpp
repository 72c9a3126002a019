#include "pop3_local/pop3_service.h"

#include "platform/services.h"
#include "platform/views.h"
#include "pop3_local/command_pacer.h"
#include "pop3_local/pop3_logging.h"
#include "pop3_local/pop3_session.h"
#include "pop3_upstream/deletion_plan.h"
#include "pop3_upstream/mailbox.h"
#include "pop3_upstream/message_store.h"
#include "pop3_upstream/upstream_client.h"

#include <algorithm>

namespace postern {

Pop3Service::Pop3Service(Pop3ServiceConfig config, ProgressView* progress, PopupView* popup, OnlineCheck* online,
                         QObject* parent, const PassRunnerFactory& runners)
    : QObject(parent), m_config(std::move(config)), m_progress(progress), m_online(online),
      m_presenter(progress, popup,
                  [this](bool start) {
                      if (start)
                          m_timerDelay.start();
                      else
                          m_timerDelay.stop();
                  }),
      m_mailbox(std::make_unique<Mailbox>()), m_upstream(runners ? runners(this) : new UpstreamClient(this)),
      m_pacer(new CommandPacer(m_config.commandPacingMs, this)), m_undone(m_config.stateFolder) {
    m_timerDelay.setSingleShot(true);
    m_timerDelay.setInterval(m_config.progressCloseDelayMs);
    connect(&m_timerDelay, &QTimer::timeout, this, [this] {
        if (m_progress)
            m_progress->closeWindow();
    });

    m_upstream->setEventHandler([this](const PassEvent& event) {
        // Deletions carried over from an earlier check are done quietly before this check's pass.
        if (!(m_jobRunning && m_current.carriedOver))
            m_presenter.show(event);
    });
    m_upstream->setReplyTimeout(m_config.replyTimeoutMs);
    connect(m_upstream, &PassRunner::finished, this, &Pop3Service::onUpstreamFinished);

    connect(&m_server4, &QTcpServer::newConnection, this, &Pop3Service::onNewConnection);
    connect(&m_server6, &QTcpServer::newConnection, this, &Pop3Service::onNewConnection);
}

Pop3Service::~Pop3Service() {
    m_server4.close();
    m_server6.close();
    const auto sessions = m_sessions;
    for (const QPointer<Pop3Session>& session : sessions)
        delete session.data();
    delete m_upstream;
}

void Pop3Service::setLanguage(const QString& code) {
    m_presenter.setLanguage(code);
}

void Pop3Service::setConfig(const Pop3ServiceConfig& config) {
    m_config = config;
    m_pacer->setInterval(config.commandPacingMs);
    m_upstream->setReplyTimeout(config.replyTimeoutMs);
    m_timerDelay.setInterval(config.progressCloseDelayMs);
}

bool Pop3Service::listen(quint16 port) {
    if (!listenOn(port))
        return false;
    m_primaryPort = serverPort();
    return true;
}

quint16 Pop3Service::serverPort() const {
    return m_server4.isListening() ? m_server4.serverPort() : 0;
}

bool Pop3Service::isListening() const {
    return m_server4.isListening();
}

void Pop3Service::close() {
    m_server4.close();
    m_server6.close();
}

void Pop3Service::reloadALL(quint16 port) {
    m_primaryPort = port;
    if (reloadOn(port) && port == 0)
        m_primaryPort = serverPort();
    emit reloaded();
}

bool Pop3Service::reloadOn(quint16 port) {
    if (listenOn(port))
        return true;
    qCInfo(lcPop3) << "cannot listen on port" << port;
    if (port != m_config.fallbackPort) {
        emit portFallback();
        if (listenOn(m_config.fallbackPort))
            return true;
        qCWarning(lcPop3) << "cannot listen on the fall-back port" << m_config.fallbackPort;
    }
    // Trying again would only fail again: nothing listens until the next reload.
    emit listenFailed();
    return false;
}

// Loopback only: the mail program is on this machine, and nobody else may read this mail.
bool Pop3Service::listenOn(quint16 port) {
    m_server4.close();
    m_server6.close();
    if (!m_server4.listen(QHostAddress::LocalHost, port))
        return false;
    if (!m_server6.listen(QHostAddress::LocalHostIPv6, m_server4.serverPort()))
        qCDebug(lcPop3) << "no IPv6 loopback listener:" << m_server6.errorString();
    return true;
}

void Pop3Service::takePending(QList<QTcpSocket*>& into) {
    for (QTcpServer* server : {&m_server4, &m_server6}) {
        while (server->hasPendingConnections())
            into.append(server->nextPendingConnection());
    }
}

void Pop3Service::onNewConnection() {
    QList<QTcpSocket*> incoming;
    takePending(incoming);
    bool accepted = false;
    for (QTcpSocket* socket : std::as_const(incoming)) {
        if (m_online && !m_online->isOnline()) {
            refuseOffline(socket);
            continue;
        }
        if (socket->state() != QAbstractSocket::ConnectedState) {
            socket->deleteLater();
            continue;
        }
        auto* session = new Pop3Session(socket, *this, m_presenter);
        m_sessions.append(session);
        accepted = true;
        qCDebug(lcPop3) << "session accepted from" << socket->peerAddress().toString();
        emit sessionStarted();
        session->greet();
    }
    if (accepted)
        relistenAfterAccept();
}

// Every accepted connection reloads the listener on the first port again, so that after a fall-back
// each new connection tries that port first. Done from the event loop, not inside the listener's signal.
// A listener already on that port stays open: closing it would reset the connections in its queue.
void Pop3Service::relistenAfterAccept() {
    if (m_relistenQueued)
        return;
    m_relistenQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_relistenQueued = false;
            if (!isListening())
                return;
            // Connections the listener has taken but not yet handed over would be lost with it.
            if (m_server4.hasPendingConnections() || m_server6.hasPendingConnections()) {
                onNewConnection();
                return; // that call queues the reload again
            }
            if (m_server4.serverPort() != m_primaryPort)
                reloadOn(m_primaryPort);
            emit reloaded();
        },
        Qt::QueuedConnection);
}

void Pop3Service::refuseOffline(QTcpSocket* socket) {
    socket->abort();
    socket->deleteLater();
    m_presenter.show(SessionEvent{SessionEvent::Type::Offline});
}

SessionHost::PassRequest Pop3Service::requestRetrieval(Pop3Session* session) {
    if (m_holder && m_holder != session)
        return PassRequest::InUse;
    m_holder = session;
    Job job;
    job.kind = PassKind::Retrieve;
    job.account = accountFor(session);
    job.session = session;
    const bool wait = m_jobRunning || m_upstream->isBusy() || !m_jobs.isEmpty();
    const QList<PurgeItem> undone = takeUndone(job.account);
    if (!undone.isEmpty()) {
        // What the last check's delete pass left undone goes first: the retrieval would deliver it again.
        Job purge;
        purge.kind = PassKind::Purge;
        purge.account = job.account;
        purge.items = undone;
        purge.carriedOver = true;
        qCInfo(lcPop3) << "deleting" << undone.size() << "messages an earlier delete pass left upstream";
        m_jobs.append(purge);
    }
    m_jobs.append(job);
    runNextJob();
    return wait ? PassRequest::Queued : PassRequest::Started;
}

void Pop3Service::sessionQuit(Pop3Session* session) {
    if (m_holder != session || !session->dialect().mailbox())
        return;
    Job job;
    job.kind = PassKind::Purge;
    job.account = accountFor(session);
    // Deletions a carried-over pass could not do either refer to the same numbering: they go along.
    job.items = mergeDeletions(m_mailbox->purgeItems(), takeUndone(job.account));
    releaseMailbox();
    if (job.items.isEmpty()) {
        // Nothing to delete: no login upstream. The check ends as a delete pass would end it.
        PassEvent ended;
        ended.type = PassEvent::Type::DeletionsEnded;
        ended.kind = PassKind::Purge;
        m_presenter.show(ended);
        QMetaObject::invokeMethod(
            this, [this] { emit purgeFinished(true, 0); }, Qt::QueuedConnection);
        return;
    }
    m_jobs.append(job);
    runNextJob();
}

void Pop3Service::sessionGone(Pop3Session* session) {
    m_sessions.removeAll(session);
    m_sessions.removeAll(nullptr);
    m_jobs.removeIf([session](const Job& job) { return job.kind == PassKind::Retrieve && job.session == session; });
    if (m_holder == session) {
        // Deletes nothing: only a QUIT lets the delete pass run. A pass that is filling the mailbox for
        // this session finishes first; its result is dropped then.
        m_holder = nullptr;
        if (!(m_jobRunning && m_current.kind == PassKind::Retrieve && m_current.session == session))
            clearMailbox();
        // No delete pass will close the progress window of this check: close it as that pass would.
        m_timerDelay.start();
    }
    session->deleteLater();
    emit sessionEnded();
}

void Pop3Service::releaseMailbox() {
    m_holder = nullptr;
    clearMailbox();
}

// What the mail program left on the server of the mail held in memory goes into the store first.
void Pop3Service::clearMailbox() {
    m_mailbox->storeHeld(qint64(qMax(0, m_config.maxMailboxMB)) * 1024 * 1024);
    m_mailbox->clear();
}

void Pop3Service::runNextJob() {
    if (m_jobRunning || m_upstream->isBusy())
        return;
    while (!m_jobs.isEmpty()) {
        Job job = m_jobs.takeFirst();
        if (job.kind == PassKind::Retrieve && (!job.session || m_holder != job.session))
            continue;
        m_current = job;
        m_jobRunning = true;
        emit passRunningChanged(true);
        if (job.kind == PassKind::Retrieve)
            m_upstream->DownloadMailbox(job.account, m_mailbox.get(), storeFor(job.account));
        else
            m_upstream->PurgeMailbox(job.account, job.items);
        return;
    }
}

void Pop3Service::onUpstreamFinished(const PassResult& result) {
    const Job job = m_current;
    m_current = Job();
    m_jobRunning = false;
    const bool loggedIn = result.outcome == PassOutcome::LoggedIn;
    if (result.encrypted && m_tlsMemory)
        m_tlsMemory->remember(hostKey(job.account));
    if (job.kind == PassKind::Purge)
        forgetCommitted(job, result);
    if (job.kind == PassKind::Purge && !result.undone.isEmpty()) {
        qCInfo(lcPop3) << result.undone.size() << "deletions were not committed upstream; kept for the next check";
        keepUndone(job.account, result.undone);
    }
    if (job.kind == PassKind::Purge && job.carriedOver) {
        // Nothing of it is shown, nor reported as a delete pass: the check it ran for goes on.
        emit passRunningChanged(false);
        runNextJob();
        return;
    }
    if (job.kind == PassKind::Retrieve) {
        Pop3Session* session = job.session;
        if (session && m_holder == session && !session->hasEnded()) {
            if (!session->passFinished(result.outcome, m_mailbox.get(), result.responseCode))
                releaseMailbox();
        } else if (!m_holder || m_holder == session) {
            releaseMailbox();
        }
        emit retrievalFinished(loggedIn, result.messages);
    } else {
        emit purgeFinished(loggedIn, result.deleted);
    }
    emit passRunningChanged(false);
    runNextJob();
}

bool Pop3Service::upstreamBusy() const {
    return m_jobRunning || m_upstream->isBusy();
}

bool Pop3Service::upstreamFailed() const {
    return m_upstream->hasFailed();
}

int Pop3Service::sessionCount() const {
    int n = 0;
    for (const QPointer<Pop3Session>& session : m_sessions) {
        if (session && !session->hasEnded())
            ++n;
    }
    return n;
}

UpstreamAccount Pop3Service::accountFor(const Pop3Session* session) const {
    UpstreamAccount account;
    account.host = m_config.upstreamHost;
    account.port = m_config.upstreamPort;
    account.user = session->dialect().user();
    account.password = session->dialect().password();
    account.passBudgetSeconds = qMax(0, m_config.passBudgetSeconds);
    account.maxMailboxBytes = qint64(qMax(0, m_config.maxMailboxMB)) * 1024 * 1024;
    account.security = m_config.upstreamSecurity;
    account.caFile = m_config.caFile;
    account.tlsSeen = m_tlsMemory && m_tlsMemory->seen(hostKey(account));
    return account;
}

QString Pop3Service::hostKey(const UpstreamAccount& account) {
    return account.host.toLower() + u':' + QString::number(account.port);
}

MessageStore* Pop3Service::storeFor(const UpstreamAccount& account) {
    if (!m_config.keepMessages || m_config.cacheFolder.isEmpty())
        return nullptr;
    const QString name = MessageStore::accountFolderName(account.host, account.port, QString::fromLatin1(account.user));
    std::unique_ptr<MessageStore>& store = m_stores[name];
    if (!store)
        store = std::make_unique<MessageStore>(m_config.cacheFolder, account.host, account.port,
                                               QString::fromLatin1(account.user));
    else
        store->touch();
    return store->isUsable() ? store.get() : nullptr;
}

// A deletion the host committed takes the stored copy with it. One still undone keeps it: that message may still
// be listed, and served, at the next check.
void Pop3Service::forgetCommitted(const Job& job, const PassResult& result) {
    if (result.outcome != PassOutcome::LoggedIn)
        return;
    const auto store = m_stores.find(
        MessageStore::accountFolderName(job.account.host, job.account.port, QString::fromLatin1(job.account.user)));
    if (store == m_stores.end())
        return;
    for (const PurgeItem& item : job.items) {
        if (item.uid.isEmpty())
            continue;
        const bool undone = std::any_of(result.undone.cbegin(), result.undone.cend(),
                                        [&item](const PurgeItem& other) { return sameMessage(item, other); });
        if (!undone)
            store->second->remove(item.uid);
    }
}

QList<PurgeItem> Pop3Service::takeUndone(const UpstreamAccount& account) {
    return m_undone.take(KeptDeletions::accountKey(account.host, account.port, account.user));
}

void Pop3Service::keepUndone(const UpstreamAccount& account, const QList<PurgeItem>& items) {
    m_undone.keep(KeptDeletions::accountKey(account.host, account.port, account.user), items);
}

} // namespace postern
