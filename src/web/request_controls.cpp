/*
 * Keeps a QTimer in step with an enabled flag and an interval: every change goes through apply,
 * which runs the timer only when both allow it.
 */
#include "web/request_controls.h"

namespace postern {

PollTimer::PollTimer(QObject* parent) : QObject(parent) {
    connect(&m_timer, &QTimer::timeout, this, &PollTimer::timeout);
}

void PollTimer::setEnabled(bool on) {
    if (on == m_enabled)
        return;
    m_enabled = on;
    apply();
}

void PollTimer::setInterval(int ms) {
    m_interval = qMax(0, ms);
    apply();
}

void PollTimer::apply() {
    if (m_enabled && m_interval > 0)
        m_timer.start(m_interval);
    else
        m_timer.stop();
}

} // namespace postern
