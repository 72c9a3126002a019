/*
 * Holds waiting upstream passes and runs one at a time on the owned runner: runNext takes jobs
 * oldest first through the admission hook and starts one, and the runner's finished signal clears
 * the current job, re-emits it, then calls runNext.
 */
#include "pop3_local/pass_queue.h"

#include <algorithm>

namespace postern {

PassQueue::PassQueue(PassRunner* runner, QObject* parent) : QObject(parent), m_runner(runner) {
    m_runner->setParent(this);
    connect(m_runner, &PassRunner::finished, this, &PassQueue::onRunnerFinished);
}

PassQueue::~PassQueue() {
    delete m_runner;
}

void PassQueue::append(PassJob job) {
    m_jobs.append(std::move(job));
}

void PassQueue::removeIf(const std::function<bool(const PassJob&)>& drop) {
    m_jobs.removeIf(drop);
}

bool PassQueue::hasWaiting(const std::function<bool(const PassJob&)>& which) const {
    return std::any_of(m_jobs.cbegin(), m_jobs.cend(), which);
}

void PassQueue::runNext() {
    while (!busy() && !m_jobs.isEmpty()) {
        PassJob job = m_jobs.takeFirst();
        if (m_admit) {
            Admission admission = m_admit(job);
            if (!admission.run)
                continue;
            // The job returns to the head of the queue and the admission's job runs first.
            if (admission.before) {
                m_jobs.prepend(std::move(job));
                job = std::move(*admission.before);
            }
        }
        m_current = job;
        emit started(job);
        if (job.kind == PassKind::Retrieve)
            m_runner->DownloadMailbox(job.account, job.box, job.store);
        else
            m_runner->PurgeMailbox(job.account, job.items);
        return;
    }
}

void PassQueue::onRunnerFinished(const PassResult& result) {
    if (!m_current)
        return;
    // Current is cleared before finished is emitted, so its receiver may start a pass; runNext
    // then does nothing while busy.
    const PassJob job = *std::exchange(m_current, std::nullopt);
    emit finished(job, result);
    runNext();
}

} // namespace postern
