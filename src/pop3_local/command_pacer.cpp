/*
 * Runs a program-wide queue of pauses: acquire lets a caller through at once or queues its grant,
 * and each single-shot timeout drops gone requesters, hands the front waiter its grant and
 * restarts the timer for the rest.
 */
#include "pop3_local/command_pacer.h"

namespace postern {

CommandPacer::CommandPacer(int intervalMs, QObject* parent) : QObject(parent), m_interval(qMax(0, intervalMs)) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(m_interval);
    connect(&m_timer, &QTimer::timeout, this, &CommandPacer::onTimeout);
}

void CommandPacer::setInterval(int ms) {
    m_interval = qMax(0, ms);
    m_timer.setInterval(m_interval);
}

bool CommandPacer::acquire(QObject* requester, std::function<void()> grant) {
    // While anyone waits, even a zero interval queues, so a newcomer never passes those ahead; the
    // zero-length timer then grants on the next event-loop turn.
    if (m_interval == 0 && m_waiters.empty())
        return true;
    m_waiters.push_back({requester, std::move(grant)});
    if (!m_timer.isActive())
        m_timer.start();
    return false;
}

void CommandPacer::cancel(QObject* requester) {
    // Waiters whose requester was destroyed are dropped too; an empty queue stops the timer.
    std::erase_if(m_waiters, [requester](const Waiter& w) { return w.requester == requester || !w.requester; });
    if (m_waiters.empty())
        m_timer.stop();
}

void CommandPacer::onTimeout() {
    while (!m_waiters.empty() && !m_waiters.front().requester)
        m_waiters.pop_front();
    if (m_waiters.empty())
        return;
    Waiter waiter = std::move(m_waiters.front());
    m_waiters.pop_front();
    // The next pause starts now, so that pauses never overlap and a grant may queue again.
    if (!m_waiters.empty())
        m_timer.start();
    if (waiter.requester)
        waiter.grant();
}

} // namespace postern
