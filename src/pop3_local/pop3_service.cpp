#include "pop3_local/pop3_service.h"

#include "platform/services.h"
#include "platform/views.h"
#include "pop3_local/command_pacer.h"
#include "pop3_local/pop3_logging.h"
#include "pop3_local/pop3_session.h"
#include "pop3_upstream/deletion_plan.h"

#include <algorithm>

#include <pwd.h>

namespace postern {

namespace {

constexpr int MaxLoginAttempts = 3;

// The host's own word that it cannot open the mailbox now: an outage, a lock, a login too soon after the last.
bool hostBusy(const PassResult& result) {
    const QByteArray& code = result.responseCode;
    return result.outcome == PassOutcome::Refused &&
           (code.startsWith("SYS/") || code.startsWith("IN-USE") || code.startsWith("LOGIN-DELAY"));
}

QString userName(uint uid) {
    const passwd* entry = ::getpwuid(uid);
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

} // namespace

Pop3Service::Pop3Service(Pop3ServiceConfig config, ProgressView* progress, PopupView* popup, OnlineCheck* online,
                         const PassRunnerFactory& runners, QObject* parent)
    : QObject(parent), m_config(std::move(config)), m_progress(progress), m_online(online),
      m_presenter(progress, popup,
                  [this](bool start) {
                      if (start)
                          m_timerDelay.start();
                      else
                          m_timerDelay.stop();
                  }),
      m_listener(m_config.fallbackPort), m_queue(runners(nullptr)),
      m_pacer(new CommandPacer(m_config.commandPacingMs, this)) {
    m_timerDelay.setSingleShot(true);
    m_timerDelay.setInterval(m_config.progressCloseDelayMs);
    connect(&m_timerDelay, &QTimer::timeout, this, [this] {
        if (m_progress)
            m_progress->closeWindow();
    });
    m_grace.setSingleShot(true);
    connect(&m_grace, &QTimer::timeout, this, [this] {
        if (std::exchange(m_settled, true))
            return;
        qCWarning(lcPop3) << "the program ends with a delete pass unfinished: its deletions are kept for the next run";
        emit deletionsSettled();
    });

    PassRunner& runner = m_queue.runner();
    runner.setEventHandler([this](const PassEvent& event) {
        // Deletions carried over from an earlier check are done quietly before this check's pass.
        if (!(m_queue.current() && m_queue.current()->carriedOver))
            m_presenter.show(event);
    });
    runner.setReplyTimeout(m_config.replyTimeoutMs);
    m_queue.setAdmission([this](PassJob& job) { return admit(job); });
    connect(&m_queue, &PassQueue::started, this, [this] { emit passRunningChanged(true); });
    connect(&m_queue, &PassQueue::finished, this, &Pop3Service::onPassFinished);

    connect(&m_listener, &LocalListener::accepted, this, &Pop3Service::onAccepted);
    connect(&m_listener, &LocalListener::refusedForeign, this, &Pop3Service::onForeignRefused);
    connect(&m_listener, &LocalListener::portFallback, this, &Pop3Service::portFallback);
    connect(&m_listener, &LocalListener::listenFailed, this, &Pop3Service::listenFailed);
    connect(&m_listener, &LocalListener::reloaded, this, &Pop3Service::reloaded);
}

Pop3Service::~Pop3Service() {
    m_listener.close();
    const auto sessions = m_sessions;
    for (const QPointer<Pop3Session>& session : sessions)
        delete session.data();
}

void Pop3Service::setLanguage(const QString& code) {
    m_presenter.setLanguage(code);
}

void Pop3Service::setConfig(const Pop3ServiceConfig& config) {
    m_config = config;
    m_pacer->setInterval(config.commandPacingMs);
    m_queue.runner().setReplyTimeout(config.replyTimeoutMs);
    m_timerDelay.setInterval(config.progressCloseDelayMs);
    m_listener.setFallbackPort(config.fallbackPort);
}

bool Pop3Service::upstreamFailed() const {
    return m_queue.runner().hasFailed();
}

int Pop3Service::sessionCount() const {
    return int(std::count_if(m_sessions.cbegin(), m_sessions.cend(),
                             [](const QPointer<Pop3Session>& session) { return session && !session->hasEnded(); }));
}

void Pop3Service::onAccepted(QTcpSocket* socket) {
    if (m_online && !m_online->isOnline()) {
        socket->abort();
        socket->deleteLater();
        m_presenter.show(SessionEvent{SessionEvent::Type::Offline});
        return;
    }
    auto* session = new Pop3Session(socket, *this, m_presenter);
    m_sessions.append(session);
    qCDebug(lcPop3) << "session accepted from" << socket->peerAddress().toString();
    emit sessionStarted();
    session->greet();
}

void Pop3Service::onForeignRefused(uint uid) {
    if (std::exchange(m_foreignShown, true))
        return;
    SessionEvent event{SessionEvent::Type::ForeignUser};
    event.who = userName(uid);
    m_presenter.show(event);
}

AccountId Pop3Service::idOf(const Pop3Session* session) const {
    return AccountId(m_config.upstreamHost, m_config.upstreamPort, session->dialect().user());
}

AccountState& Pop3Service::stateOf(const Pop3Session* session) {
    const AccountId id = idOf(session);
    std::unique_ptr<AccountState>& state = m_accounts[id];
    if (!state)
        state = std::make_unique<AccountState>(id, m_config.stateFolder);
    return *state;
}

UpstreamAccount Pop3Service::upstreamAccount(const AccountId& id, const Pop3Session* session) const {
    UpstreamAccount account;
    account.host = m_config.upstreamHost;
    account.port = m_config.upstreamPort;
    account.user = session->dialect().user();
    account.password = session->dialect().password();
    account.passBudgetSeconds = qMax(0, m_config.passBudgetSeconds);
    account.maxMailboxBytes = qint64(qMax(0, m_config.maxMailboxMB)) * 1024 * 1024;
    account.security = m_config.upstreamSecurity;
    account.caFile = m_config.caFile;
    account.tlsSeen = m_tlsMemory && m_tlsMemory->seen(id.tlsKey());
    return account;
}

// A session of an account whose mailbox another session holds waits for it (its PASS unanswered), up to a bound
// well inside a mail program's patience.
void Pop3Service::requestRetrieval(Pop3Session* session) {
    AccountState& state = stateOf(session);
    if (m_finishing) {
        session->passFinished(PassOutcome::Unreachable, nullptr);
        return;
    }
    if (state.holder && state.holder != session) {
        qCInfo(lcPop3) << "another session of this account holds its mailbox: this one waits for it";
        state.waiting.append(session);
        QTimer::singleShot(
            m_config.busyWaitMs, session,
            [this, id = state.id, waiter = QPointer<Pop3Session>(session)] { busyWaitOver(id, waiter); });
        return;
    }
    startCheck(state, session);
}

void Pop3Service::startCheck(AccountState& state, Pop3Session* session) {
    state.holder = session;
    state.loginAttempts = 0;
    state.since.start();
    queueRetrieval(state, session);
}

void Pop3Service::queueRetrieval(AccountState& state, Pop3Session* session) {
    PassJob job;
    job.kind = PassKind::Retrieve;
    job.id = state.id;
    job.account = upstreamAccount(state.id, session);
    job.session = session;
    job.box = &state.mailbox;
    job.store = storeFor(state);
    // A delete pass of this account still waiting takes the kept deletions along; otherwise they go first.
    const auto purgeOfAccount = [&state](const PassJob& other) {
        return other.kind == PassKind::Purge && other.id == state.id;
    };
    job.replayKept = !m_queue.hasWaiting(purgeOfAccount) && !(m_queue.current() && purgeOfAccount(*m_queue.current()));
    m_queue.append(job);
    m_queue.runNext();
}

void Pop3Service::busyWaitOver(const AccountId& id, const QPointer<Pop3Session>& session) {
    const auto found = m_accounts.find(id);
    if (!session || found == m_accounts.end() || !found->second->waiting.removeAll(session))
        return;
    qCInfo(lcPop3) << "the mailbox stayed in use: the waiting session is told so";
    session->mailboxBusy();
}

PassQueue::Admission Pop3Service::admit(PassJob& job) {
    if (job.kind == PassKind::Purge)
        return {};
    const auto found = m_accounts.find(job.id);
    if (!job.session || job.session->hasEnded() || found == m_accounts.end() || found->second->holder != job.session)
        return {false};
    const KeptDeletions& kept = found->second->kept;
    if (!job.replayKept || kept.isEmpty())
        return {};
    // What an earlier delete pass left undone goes first, once: the retrieval would deliver it again.
    job.replayKept = false;
    qCInfo(lcPop3) << "deleting" << kept.items().size() << "messages an earlier delete pass left upstream";
    PassJob purge;
    purge.kind = PassKind::Purge;
    purge.id = job.id;
    purge.account = job.account;
    purge.items = kept.items();
    purge.carriedOver = true;
    return {true, purge};
}

void Pop3Service::sessionQuit(Pop3Session* session) {
    AccountState& state = stateOf(session);
    if (state.holder != session || !session->dialect().mailbox())
        return;
    // Deletions a carried-over pass could not do either refer to the same numbering: they go along.
    const QList<PurgeItem> items = mergeDeletions(state.mailbox.purgeItems(), state.kept.items());
    if (items.isEmpty()) {
        release(state);
        // Nothing to delete: no login upstream. The check ends as a delete pass would end it.
        PassEvent ended;
        ended.type = PassEvent::Type::DeletionsEnded;
        ended.kind = PassKind::Purge;
        m_presenter.show(ended);
        QMetaObject::invokeMethod(
            this, [this] { emit purgeFinished(true, 0); }, Qt::QueuedConnection);
        return;
    }
    // On disk before the pass logs in: the program may end at any moment from now on.
    state.kept.passStarting(items);
    PassJob job;
    job.kind = PassKind::Purge;
    job.id = state.id;
    job.account = upstreamAccount(state.id, session);
    job.items = items;
    m_queue.append(job);
    release(state); // a session waiting for this account's mailbox checks after the deletions
    m_queue.runNext();
}

void Pop3Service::sessionGone(Pop3Session* session) {
    m_sessions.removeAll(session);
    m_sessions.removeAll(nullptr);
    m_queue.removeIf(
        [session](const PassJob& job) { return job.kind == PassKind::Retrieve && job.session == session; });
    for (auto& [id, state] : m_accounts) {
        state->waiting.removeAll(session);
        state->waiting.removeAll(nullptr);
        if (state->holder != session)
            continue;
        // Deletes nothing: only a QUIT lets the delete pass run. A pass that is filling the mailbox for this
        // session finishes first; its end frees the mailbox.
        const std::optional<PassJob>& current = m_queue.current();
        if (current && current->kind == PassKind::Retrieve && current->session == session)
            state->releaseAfterPass = true;
        else
            release(*state);
        // No delete pass will close the progress window of this check: close it as that pass would.
        m_timerDelay.start();
    }
    session->deleteLater();
    emit sessionEnded();
}

// What the mail program left on the server of the mail held in memory goes into the store first. Then the oldest
// session waiting for this mailbox gets it, with a check of its own.
void Pop3Service::release(AccountState& state) {
    state.holder = nullptr;
    state.releaseAfterPass = false;
    state.mailbox.storeHeld(qint64(qMax(0, m_config.maxMailboxMB)) * 1024 * 1024);
    state.mailbox.clear();
    while (!state.waiting.isEmpty()) {
        const QPointer<Pop3Session> next = state.waiting.takeFirst();
        if (next && !next->hasEnded()) {
            startCheck(state, next);
            return;
        }
    }
}

void Pop3Service::onPassFinished(const PassJob& job, const PassResult& result) {
    if (result.encrypted && m_tlsMemory)
        m_tlsMemory->remember(job.id.tlsKey());
    if (job.kind == PassKind::Retrieve)
        retrievalEnded(job, result);
    else
        purgeEnded(job, result);
    emit passRunningChanged(false);
    checkDeletionsSettled();
}

void Pop3Service::retrievalEnded(const PassJob& job, const PassResult& result) {
    const auto found = m_accounts.find(job.id);
    if (found == m_accounts.end())
        return;
    AccountState& state = *found->second;
    Pop3Session* session = job.session;
    const bool holds = session && state.holder == session && !session->hasEnded();
    if (holds && retryLogin(state, job, result))
        return;
    if (holds) {
        if (!session->passFinished(result.outcome, &state.mailbox, result.responseCode))
            release(state);
    } else if (!state.holder || state.holder == session || state.releaseAfterPass) {
        release(state);
    }
    emit retrievalFinished(result.outcome == PassOutcome::LoggedIn, result.messages);
}

// The host said it cannot open the mailbox now (a lock of another of its sessions, an outage): asked again a little
// later, while the check is within its time budget, before the mail program is told.
bool Pop3Service::retryLogin(AccountState& state, const PassJob& job, const PassResult& result) {
    if (!hostBusy(result) || m_finishing || ++state.loginAttempts >= MaxLoginAttempts)
        return false;
    const qint64 delay = qint64(m_config.loginRetryDelayMs) << (state.loginAttempts - 1);
    const qint64 budget = qint64(qMax(0, m_config.passBudgetSeconds)) * 1000;
    if (budget > 0 && state.since.elapsed() + delay >= budget)
        return false;
    qCInfo(lcPop3) << "the host cannot open the mailbox now (" << result.responseCode << "): asking again in" << delay
                   << "ms";
    QTimer::singleShot(delay, job.session.data(), [this, id = job.id, session = job.session] {
        const auto found = m_accounts.find(id);
        if (session && found != m_accounts.end() && found->second->holder == session)
            queueRetrieval(*found->second, session);
    });
    return true;
}

void Pop3Service::purgeEnded(const PassJob& job, const PassResult& result) {
    const auto found = m_accounts.find(job.id);
    if (found != m_accounts.end()) {
        AccountState& state = *found->second;
        forgetCommitted(state, job, result);
        if (!result.undone.isEmpty())
            qCInfo(lcPop3) << result.undone.size() << "deletions were not committed upstream; kept for the next check";
        state.kept.passEnded(result.undone);
    }
    // A carried-over pass is neither shown nor reported as a delete pass: the check it ran for goes on.
    if (!job.carriedOver)
        emit purgeFinished(result.outcome == PassOutcome::LoggedIn, result.deleted);
}

MessageStore* Pop3Service::storeFor(AccountState& state) {
    if (!m_config.keepMessages || m_config.cacheFolder.isEmpty())
        return nullptr;
    if (!state.store)
        state.store = std::make_unique<MessageStore>(m_config.cacheFolder, state.id.host(), state.id.port(),
                                                     QString::fromLatin1(state.id.user()));
    else
        state.store->touch();
    return state.store->isUsable() ? state.store.get() : nullptr;
}

// A deletion the host committed takes the stored copy with it. One still undone keeps it: that message may still
// be listed, and served, at the next check.
void Pop3Service::forgetCommitted(AccountState& state, const PassJob& job, const PassResult& result) {
    if (result.outcome != PassOutcome::LoggedIn || !state.store)
        return;
    for (const PurgeItem& item : job.items) {
        if (item.uid.isEmpty())
            continue;
        const bool undone = std::any_of(result.undone.cbegin(), result.undone.cend(),
                                        [&item](const PurgeItem& other) { return sameMessage(item, other); });
        if (!undone)
            state.store->remove(item.uid);
    }
}

void Pop3Service::finishDeletions(int graceMs) {
    m_finishing = true;
    m_listener.close();
    m_queue.removeIf([](const PassJob& job) { return job.kind == PassKind::Retrieve; });
    for (auto& [id, state] : m_accounts)
        state->waiting.clear();
    if (!m_queue.idle())
        m_grace.start(graceMs);
    checkDeletionsSettled();
}

void Pop3Service::checkDeletionsSettled() {
    if (!m_finishing || !m_queue.idle() || std::exchange(m_settled, true))
        return;
    m_grace.stop();
    QMetaObject::invokeMethod(this, &Pop3Service::deletionsSettled, Qt::QueuedConnection);
}

} // namespace postern
