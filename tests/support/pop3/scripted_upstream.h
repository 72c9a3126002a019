#pragma once

#include "pop3/pop3_host.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace postern::test {

// The scripted host (pop3_host.h) on a free loopback port, for what needs a real socket: the real client's
// timers and reads, a line that breaks in the middle of a message, a trickle in real time. Records every command
// line.
class ScriptedUpstream : public QObject, public Pop3Host {
    Q_OBJECT
public:
    explicit ScriptedUpstream(QObject* parent = nullptr);
    bool start();
    quint16 port() const { return m_server.serverPort(); }

    // Command lines that arrived while the answer to the one before them was not yet written: only a
    // client that pipelines sends those.
    int commandsAhead = 0;
    int trickleIntervalMs = 200;

signals:
    void commandReceived(const QByteArray& line);
    void connectionClosed();

private:
    struct Session : QObject {
        explicit Session(QObject* parent) : QObject(parent) {}
        QPointer<QTcpSocket> socket;
        QByteArray in;
        Pop3Host::Session host;
        bool closed = false;
        QTimer* trickle = nullptr;
    };
    void onConnection();
    void onData(Session* session);
    void carry(Session* session, const Answer& answer);

    QTcpServer m_server;
};

} // namespace postern::test
