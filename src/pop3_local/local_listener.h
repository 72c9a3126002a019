#pragma once

#include <QList>
#include <QObject>
#include <QTcpServer>

namespace postern {

// The local POP3 server's listening sockets: 127.0.0.1 and, where there is one, ::1, on one port. Loopback only:
// the mail program is on this machine. Any local user can connect to a loopback port, so each connection is
// handed on only when its other end belongs to the user this program runs for; others are closed before a byte
// is sent.
class LocalListener final : public QObject {
    Q_OBJECT
public:
    explicit LocalListener(quint16 fallbackPort, QObject* parent = nullptr);

    void setFallbackPort(quint16 port) { m_fallbackPort = port; }
    // Whose programs are served: this process's user unless told otherwise.
    void setOwner(uint uid) { m_owner = uid; }

    // Listens on exactly this port (0: any free one); no fall-back.
    bool listen(quint16 port);
    // The start-up road: listen on port; when that fails emit portFallback() and try the fall-back port, or
    // emit listenFailed() when that fails too. Ends with reloaded(). Every accepted connection runs it again with
    // the port first given, unless the listener is on that port already.
    void reloadALL(quint16 port);
    quint16 serverPort() const;
    bool isListening() const { return m_server4.isListening(); }
    void close();

signals:
    void accepted(QTcpSocket* socket); // a connection of this user's, not yet greeted; the receiver owns it
    void refusedForeign(uint uid);     // a connection of another user's was closed
    void portFallback();
    void listenFailed();
    void reloaded();

private:
    bool listenOn(quint16 port);
    bool reloadOn(quint16 port);
    void onNewConnection();
    bool fromOwner(QTcpSocket* socket);
    void relistenAfterAccept();

    QTcpServer m_server4;
    QTcpServer m_server6;
    quint16 m_primaryPort = 0;
    quint16 m_fallbackPort;
    uint m_owner;
    bool m_relistenQueued = false;
    bool m_tablesUnreadableLogged = false;
};

} // namespace postern
