#pragma once

#include "pop3_local/account_id.h"
#include "pop3_upstream/pass_runner.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

namespace postern {

class Mailbox;
class MessageStore;
class Pop3Session;

// One upstream pass the service wants run.
struct PassJob {
    PassKind kind = PassKind::Retrieve;
    AccountId id;
    UpstreamAccount account;
    QPointer<Pop3Session> session; // Retrieve: whose PASS asked for it
    Mailbox* box = nullptr;        // Retrieve: the account's mailbox it fills
    MessageStore* store = nullptr; // Retrieve: the account's store, or none
    QList<PurgeItem> items;        // Purge: what may be deleted
    bool carriedOver = false;      // Purge: deletions an earlier delete pass left undone; shows nothing
    bool replayKept = false;       // Retrieve: the account's kept deletions go first, when there are any
};

// The passes waiting for the one runner, oldest first, and the one it runs now. Each finished pass is handed on
// once, through finished(), after which the next one starts unless the receiver has started one itself.
class PassQueue final : public QObject {
    Q_OBJECT
public:
    // The runner is owned by the queue.
    explicit PassQueue(PassRunner* runner, QObject* parent = nullptr);
    ~PassQueue() override;

    PassRunner& runner() { return *m_runner; }
    const PassRunner& runner() const { return *m_runner; }
    // Asked before a job starts: whether it still runs (not when its session has gone, say), and a job to run
    // before it (deletions kept from an earlier check, say). The job may be changed; it waits behind that one as
    // changed, and is asked about again when its turn comes.
    struct Admission {
        bool run = true;
        std::optional<PassJob> before = std::nullopt;
    };
    void setAdmission(std::function<Admission(PassJob&)> admit) { m_admit = std::move(admit); }

    void append(PassJob job);
    void removeIf(const std::function<bool(const PassJob&)>& drop);
    bool hasWaiting(const std::function<bool(const PassJob&)>& which) const;

    const std::optional<PassJob>& current() const { return m_current; }
    bool busy() const { return m_current.has_value() || m_runner->isBusy(); }
    bool idle() const { return !busy() && m_jobs.isEmpty(); }
    // Starts the oldest job the admission lets through, when the runner is free.
    void runNext();

signals:
    void started(const postern::PassJob& job);
    void finished(const postern::PassJob& job, const postern::PassResult& result);

private:
    void onRunnerFinished(const PassResult& result);

    PassRunner* m_runner;
    QList<PassJob> m_jobs;
    std::optional<PassJob> m_current;
    std::function<Admission(PassJob&)> m_admit;
};

} // namespace postern
