#pragma once

#include "pop3_upstream/upstream_pass.h"

#include <QList>
#include <QObject>

#include <functional>

namespace postern {

class Mailbox;
class MessageStore;

// What runs the upstream passes for the local server, one at a time: UpstreamClient over a socket, or a
// stand-in. finished() comes from the event loop, never from inside DownloadMailbox, PurgeMailbox or a
// handler of the connection, so whoever hears it may start the next pass at once.
class PassRunner : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Each pass's events, at once and in order.
    virtual void setEventHandler(std::function<void(const PassEvent&)> handler) = 0;
    virtual void setReplyTimeout(int ms) = 0; // how long a silent host is waited for

    // Both are ignored while a pass runs or its report is on its way (isBusy()).
    virtual void DownloadMailbox(const UpstreamAccount& account, Mailbox* box, MessageStore* store = nullptr) = 0;
    virtual void PurgeMailbox(const UpstreamAccount& account, QList<PurgeItem> items) = 0;

    virtual bool isBusy() const = 0;
    virtual bool hasFailed() const = 0; // the last retrieval pass failed

signals:
    void finished(const postern::PassResult& result);

protected:
    // Sends finished(result) from the event loop; reporting() is true until it has gone.
    void reportLater(const PassResult& result) {
        m_reporting = true;
        QMetaObject::invokeMethod(
            this,
            [this, result] {
                m_reporting = false;
                emit finished(result);
            },
            Qt::QueuedConnection);
    }
    bool reporting() const { return m_reporting; }

private:
    bool m_reporting = false; // a finished pass whose report is still on its way
};

// Makes the service's runner, owned by the given parent.
using PassRunnerFactory = std::function<PassRunner*(QObject* parent)>;

} // namespace postern
