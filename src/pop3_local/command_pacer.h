#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>

namespace postern {

// The pause before each local command. There is one pause at a time for the whole program: a session
// whose command is due waits for the pauses of those before it, then for its own. The wait is a timer,
// so the program keeps painting and uses no processor meanwhile.
class CommandPacer final : public QObject {
    Q_OBJECT
public:
    explicit CommandPacer(int intervalMs, QObject* parent = nullptr);

    void setInterval(int ms);
    int interval() const { return m_interval; }

    // True when no pause is due (interval 0 and nobody waiting): the caller goes on at once and grant is
    // not called. Otherwise grant runs when the requester's pause has ended, unless it is gone by then.
    bool acquire(QObject* requester, std::function<void()> grant);
    void cancel(QObject* requester);

private:
    void onTimeout();

    struct Waiter {
        QPointer<QObject> requester;
        std::function<void()> grant;
    };
    int m_interval;
    QTimer m_timer;
    std::deque<Waiter> m_waiters;
};

} // namespace postern
