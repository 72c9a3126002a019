#include "pop3_local/local_listener.h"

#include "pop3_local/peer_owner.h"
#include "pop3_local/pop3_logging.h"

#include <QTcpSocket>

#include <unistd.h>

namespace postern {

LocalListener::LocalListener(quint16 fallbackPort, QObject* parent)
    : QObject(parent), m_fallbackPort(fallbackPort), m_owner(::geteuid()) {
    connect(&m_server4, &QTcpServer::newConnection, this, &LocalListener::onNewConnection);
    connect(&m_server6, &QTcpServer::newConnection, this, &LocalListener::onNewConnection);
}

bool LocalListener::listen(quint16 port) {
    if (!listenOn(port))
        return false;
    m_primaryPort = serverPort();
    return true;
}

quint16 LocalListener::serverPort() const {
    return m_server4.isListening() ? m_server4.serverPort() : 0;
}

void LocalListener::close() {
    m_server4.close();
    m_server6.close();
}

void LocalListener::reloadALL(quint16 port) {
    m_primaryPort = port;
    if (reloadOn(port) && port == 0)
        m_primaryPort = serverPort();
    emit reloaded();
}

bool LocalListener::reloadOn(quint16 port) {
    if (listenOn(port))
        return true;
    qCInfo(lcPop3) << "cannot listen on port" << port;
    if (port != m_fallbackPort) {
        emit portFallback();
        if (listenOn(m_fallbackPort))
            return true;
        qCWarning(lcPop3) << "cannot listen on the fall-back port" << m_fallbackPort;
    }
    // Trying again would only fail again: nothing listens until the next reload.
    emit listenFailed();
    return false;
}

bool LocalListener::listenOn(quint16 port) {
    close();
    if (!m_server4.listen(QHostAddress::LocalHost, port))
        return false;
    if (!m_server6.listen(QHostAddress::LocalHostIPv6, m_server4.serverPort()))
        qCDebug(lcPop3) << "no IPv6 loopback listener:" << m_server6.errorString();
    return true;
}

void LocalListener::onNewConnection() {
    QList<QTcpSocket*> incoming;
    for (QTcpServer* server : {&m_server4, &m_server6}) {
        while (server->hasPendingConnections())
            incoming.append(server->nextPendingConnection());
    }
    bool any = false;
    for (QTcpSocket* socket : std::as_const(incoming)) {
        if (socket->state() != QAbstractSocket::ConnectedState || !fromOwner(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        any = true;
        socket->setParent(nullptr);
        emit accepted(socket);
    }
    if (any)
        relistenAfterAccept();
}

// The peer's socket is in the system's tables while the connection stands. One that is no longer there has gone
// already; one whose owner cannot be learnt here (no /proc) is let in, as nothing would work otherwise.
bool LocalListener::fromOwner(QTcpSocket* socket) {
    const ConnectionEnds ends{socket->localAddress(), socket->localPort(), socket->peerAddress(), socket->peerPort()};
    const PeerOwner owner = loopbackPeerOwner(ends);
    switch (owner.lookup) {
    case PeerOwner::Lookup::Found:
        if (owner.uid == m_owner)
            return true;
        qCWarning(lcPop3) << "a program of another user of this computer (uid" << owner.uid
                          << ") connected to the local POP3 server: closed before the greeting";
        emit refusedForeign(owner.uid);
        return false;
    case PeerOwner::Lookup::NotFound:
        qCInfo(lcPop3) << "a connection whose other end is not in the system's tables was closed";
        return false;
    case PeerOwner::Lookup::Unreadable:
        if (!std::exchange(m_tablesUnreadableLogged, true))
            qCWarning(lcPop3)
                << "the system's socket tables cannot be read: connections are not checked for their user";
        return true;
    }
    return false;
}

// Every accepted connection reloads the listener on the first port again, so that after a fall-back each new
// connection tries that port first. Done from the event loop, not inside the listener's signal. A listener already
// on that port stays open: closing it would reset the connections in its queue.
void LocalListener::relistenAfterAccept() {
    if (m_relistenQueued)
        return;
    m_relistenQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_relistenQueued = false;
            if (!isListening())
                return;
            // Connections the listener has taken but not yet handed over would be lost with it.
            if (m_server4.hasPendingConnections() || m_server6.hasPendingConnections()) {
                onNewConnection();
                return; // that call queues the reload again
            }
            if (m_server4.serverPort() != m_primaryPort)
                reloadOn(m_primaryPort);
            emit reloaded();
        },
        Qt::QueuedConnection);
}

} // namespace postern
