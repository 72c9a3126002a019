#include "pop3/scripted_upstream.h"

#include <memory>

namespace postern::test {

ScriptedUpstream::ScriptedUpstream(QObject* parent) : QObject(parent) {
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedUpstream::onConnection);
    onCommand = [this](const QByteArray& line) { emit commandReceived(line); };
}

bool ScriptedUpstream::start() {
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void ScriptedUpstream::onConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        auto* session = new Session(this); // goes with this object, whatever is still open
        session->socket = socket;
        connect(socket, &QTcpSocket::readyRead, this, [this, session] { onData(session); });
        connect(socket, &QTcpSocket::disconnected, this, [this, session, socket] {
            // May come from inside carry(): the session goes once that has returned.
            session->closed = true;
            session->deleteLater();
            socket->deleteLater();
            emit connectionClosed();
        });
        const Answer hello = accept(session->host);
        if (hello.refuseConnect)
            socket->abort(); // the nearest a listening socket comes to refusing
        else
            carry(session, hello);
    }
}

void ScriptedUpstream::onData(Session* session) {
    if (session->closed)
        return;
    session->in += session->socket->readAll();
    for (;;) {
        const qsizetype lf = session->in.indexOf('\n');
        if (lf < 0)
            return;
        QByteArray line = session->in.first(lf);
        session->in.remove(0, lf + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        // More of the client's input is already here: it was sent before this line's answer.
        if (!session->in.isEmpty())
            ++commandsAhead;
        const Answer out = answer(session->host, line);
        if (session->closed)
            return;
        carry(session, out);
        if (session->closed || session->socket->state() != QAbstractSocket::ConnectedState)
            return;
    }
}

// STLS accepted has no handshake here: a socket test with TLS uses dovecot.
void ScriptedUpstream::carry(Session* session, const Answer& answer) {
    QTcpSocket* socket = session->socket;
    if (!answer.bytes.isEmpty())
        socket->write(answer.bytes);
    if (!answer.trickle.isEmpty()) {
        const QByteArray body = answer.trickle;
        session->trickle = new QTimer(session);
        auto sent = std::make_shared<qsizetype>(0);
        QObject::connect(session->trickle, &QTimer::timeout, session, [socket, body, sent] {
            if (socket->state() != QAbstractSocket::ConnectedState)
                return;
            socket->write(body.sliced((*sent)++ % body.size(), 1));
        });
        session->trickle->start(trickleIntervalMs);
    }
    if (answer.close)
        socket->disconnectFromHost();
}

} // namespace postern::test
