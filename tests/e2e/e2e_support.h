#pragma once

#include "dovecot/pop3_client_run.h"
#include "fakes/fake_services.h"
#include "pop3_local/pop3_service.h"
#include "pop3_upstream/upstream_client.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace postern::test {

// The program's local POP3 service as a mail program meets it: headless, no pause before commands, listening on
// a free loopback port and relaying to the given upstream host.
class Relay {
public:
    Relay(quint16 upstreamPort, int replyTimeoutMs = 10000);
    bool listen() { return service.listen(0); }
    quint16 port() const { return service.serverPort(); }
    // Messages kept between checks under this cache folder (keep: false, none kept), as the program does.
    void keepMessagesIn(const QString& cacheFolder, bool keep = true);

    FakeOnlineCheck online;
    Pop3Service service;
};

// A bare POP3 conversation on a socket, for the steps no mail program takes on request (staying logged in
// while mail arrives, a second login meanwhile). Waits run the event loop.
class Pop3Wire {
public:
    // Connects and returns the greeting line (empty on failure).
    QByteArray connectTo(quint16 port, int timeoutMs = 10000);
    // Sends one command line and returns its reply: the status line, and for a multi-line reply that begins
    // "+OK" everything up to and including the final "." line. Empty on a time-out or a closed connection.
    QByteArray command(const QByteArray& line, bool multiLine = false, int timeoutMs = 60000);
    // Sends USER and PASS; true when both are answered "+OK".
    bool logIn(const QString& user, const QString& password);
    // Waits until the server has closed the connection.
    bool waitForClose(int timeoutMs = 10000);
    // Sends these bytes and closes the connection at once, without waiting for any answer.
    void sendAndClose(const QByteArray& bytes);
    void abort() { m_socket.abort(); }

private:
    qsizetype replyEnd(bool multiLine) const;
    ::QTcpSocket m_socket;
    QByteArray m_buffer;
};

// The message bytes in a multi-line reply: status line dropped, dot-stuffing undone, final "." line dropped.
QByteArray unstuffedBody(const QByteArray& reply);
// `messages` with every CRLF turned into LF, as mail programs store mail on Linux.
QList<QByteArray> withLfLineEnds(const QList<QByteArray>& messages);

} // namespace postern::test
