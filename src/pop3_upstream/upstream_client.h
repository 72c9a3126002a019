#pragma once

#include "pop3_upstream/upstream_pass.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace postern {

// The one connection to the service's POP3 host: a socket, the reply timer and the pass that runs on
// them. Passes run one at a time; finished() comes from the event loop, never from inside a handler.
class UpstreamClient final : public QObject, private UpstreamTransport {
    Q_OBJECT
public:
    explicit UpstreamClient(QObject* parent = nullptr);
    ~UpstreamClient() override;

    // Each pass's events, at once and in order, from inside the socket and timer handlers.
    void setEventHandler(std::function<void(const PassEvent&)> handler) { m_pass.setEventHandler(std::move(handler)); }
    void setReplyTimeout(int ms) { m_replyTimer.setInterval(ms); }

    void DownloadMailbox(const UpstreamAccount& account, Mailbox* box);
    void PurgeMailbox(const UpstreamAccount& account, QList<PurgeItem> items);

    bool isBusy() const { return m_pass.isRunning() || m_reporting; }
    bool hasFailed() const { return m_pass.hasFailed(); }

signals:
    void finished(const postern::PassResult& result);

private:
    void openConnection(const QString& host, quint16 port, bool implicitTls) override;
    void startTls() override;
    void sendLine(const QByteArray& line) override;
    void closeConnection() override;
    void armReplyTimer() override;
    void stopReplyTimer() override;

    void onConnected();
    void onReadyRead();
    void onGone();

    UpstreamPass m_pass;
    QPointer<QTcpSocket> m_socket;
    QTimer m_replyTimer;
    bool m_reporting = false; // a finished pass whose report is still on its way
};

} // namespace postern
