/*
 * Test helpers for end-to-end runs of the local POP3 service. Relay builds a Pop3Service that
 * relays to an upstream on the loopback address at the given port. Pop3Wire drives a raw POP3
 * conversation: it gathers socket bytes in a buffer and cuts off one reply at a time. The free
 * functions turn replies and messages into forms the tests compare.
 */
#include "e2e_support.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTest>

namespace postern::test {

Relay::Relay(quint16 upstreamPort, int replyTimeoutMs)
    : service(Pop3ServiceConfig{QStringLiteral("127.0.0.1"), upstreamPort, 0, replyTimeoutMs}, nullptr, nullptr,
              &online, UpstreamClient::factory()) {}

void Relay::keepMessagesIn(const QString& cacheFolder, bool keep) {
    Pop3ServiceConfig config = service.config();
    config.cacheFolder = cacheFolder;
    config.keepMessages = keep;
    service.setConfig(config);
}

QByteArray Pop3Wire::connectTo(quint16 port, int timeoutMs) {
    m_buffer.clear();
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    return command({}, false, timeoutMs);
}

bool Pop3Wire::logIn(const QString& user, const QString& password) {
    return command("USER " + user.toUtf8()).startsWith("+OK") && command("PASS " + password.toUtf8()).startsWith("+OK");
}

// Returns the offset just past the first complete reply in the buffer, or -1 while it is
// incomplete.
qsizetype Pop3Wire::replyEnd(bool multiLine) const {
    const qsizetype firstLine = m_buffer.indexOf("\r\n");
    if (firstLine < 0)
        return -1;
    if (!multiLine || !m_buffer.startsWith("+OK"))
        return firstLine + 2;
    // The first line may itself be the "." (an empty listing starts "+OK ...\r\n.\r\n").
    const qsizetype end = m_buffer.indexOf("\r\n.\r\n", firstLine);
    return end < 0 ? -1 : end + 5;
}

QByteArray Pop3Wire::command(const QByteArray& line, bool multiLine, int timeoutMs) {
    // A null line sends nothing, which is how connectTo reads the greeting.
    if (!line.isNull())
        m_socket.write(line + "\r\n");
    for (;;) {
        // Takes what is already readable before waiting, so a reply that arrived in full is not
        // held up by the wait.
        m_buffer += m_socket.readAll();
        const qsizetype end = replyEnd(multiLine);
        if (end >= 0) {
            QByteArray reply = m_buffer.left(end);
            // Any bytes after this reply stay buffered for the next call.
            m_buffer.remove(0, end);
            return reply;
        }
        const bool more = QTest::qWaitFor(
            [this] { return m_socket.bytesAvailable() > 0 || m_socket.state() == QAbstractSocket::UnconnectedState; },
            timeoutMs);
        // Time-outs and closes with nothing new give an empty result, and a partial reply stays
        // buffered.
        if (!more || m_socket.bytesAvailable() == 0)
            return {};
    }
}

bool Pop3Wire::waitForClose(int timeoutMs) {
    if (m_socket.state() == QAbstractSocket::UnconnectedState)
        return true;
    QSignalSpy closed(&m_socket, &QAbstractSocket::disconnected);
    return closed.wait(timeoutMs);
}

void Pop3Wire::sendAndClose(const QByteArray& bytes) {
    m_socket.write(bytes);
    m_socket.disconnectFromHost(); // the bytes go out first, then the FIN
}

QByteArray unstuffedBody(const QByteArray& reply) {
    const qsizetype start = reply.indexOf("\r\n") + 2;
    QByteArray body;
    qsizetype at = start;
    while (at < reply.size()) {
        qsizetype eol = reply.indexOf("\r\n", at);
        if (eol < 0)
            eol = reply.size();
        QByteArrayView line(reply.constData() + at, eol - at);
        if (line == ".")
            break;
        // Undoes dot-stuffing, so "..x" becomes ".x".
        if (line.startsWith('.'))
            line = line.sliced(1);
        body += line;
        body += "\r\n";
        at = eol + 2;
    }
    return body;
}

QList<QByteArray> withLfLineEnds(const QList<QByteArray>& messages) {
    QList<QByteArray> out;
    // m is a copy, so replace leaves the input list unchanged.
    for (QByteArray m : messages)
        out.append(m.replace("\r\n", "\n"));
    return out;
}

} // namespace postern::test
