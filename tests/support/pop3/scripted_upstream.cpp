#include "pop3/scripted_upstream.h"

#include <algorithm>
#include <memory>

namespace postern::test {

ScriptedUpstream::ScriptedUpstream(QObject* parent) : QObject(parent) {
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedUpstream::onConnection);
}

bool ScriptedUpstream::start() {
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void ScriptedUpstream::setMessages(const QList<QByteArray>& messages) {
    m_messages.clear();
    m_uids.clear();
    for (const QByteArray& message : messages)
        addMessage(message);
}

void ScriptedUpstream::addMessage(const QByteArray& message) {
    m_messages.append(message);
    m_uids.append("uid-" + QByteArray::number(m_nextUid++));
}

void ScriptedUpstream::removeMessage(int n) {
    m_messages.removeAt(n - 1);
    m_uids.removeAt(n - 1);
}

void ScriptedUpstream::setFault(const QByteArray& command, Fault fault, const QByteArray& custom) {
    m_faults.insert(command, {fault, custom});
}

void ScriptedUpstream::onConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        ++connections;
        auto* session = new Session(this); // goes with this object, whatever is still open
        session->socket = socket;
        connect(socket, &QTcpSocket::readyRead, this, [this, session] { onData(session); });
        connect(socket, &QTcpSocket::disconnected, this, [this, session, socket] {
            // May come from inside answer(): the session goes once that has returned.
            session->closed = true;
            session->deleteLater();
            socket->deleteLater();
            emit connectionClosed();
        });
        if (!applyFault(session, "<greeting>"))
            socket->write(greeting);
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
        received.append(line);
        // More of the client's input is already here: it was sent before this line's answer.
        if (!session->in.isEmpty())
            ++commandsAhead;
        emit commandReceived(line);
        if (session->closed)
            return;
        answer(session, line);
        if (session->closed || session->socket->state() != QAbstractSocket::ConnectedState)
            return;
    }
}

bool ScriptedUpstream::applyFault(Session* session, const QByteArray& line, bool isRetr, int message) {
    const auto it = m_faults.constFind(line);
    if (it == m_faults.constEnd())
        return false;
    QTcpSocket* socket = session->socket;
    switch (it->first) {
    case Fault::Silence:
        break;
    case Fault::Drop:
        socket->disconnectFromHost();
        break;
    case Fault::DropMidMessage:
        if (isRetr && message >= 1 && message <= m_messages.size()) {
            const QByteArray body = stuffed(m_messages.at(message - 1));
            socket->write("+OK " + QByteArray::number(m_messages.at(message - 1).size()) + " octets\r\n");
            socket->write(body.first(body.size() / 2));
        }
        socket->disconnectFromHost();
        break;
    case Fault::Err:
        socket->write("-ERR scripted refusal\r\n");
        break;
    case Fault::Malformed:
        socket->write("HELLO THERE\r\n");
        break;
    case Fault::Custom:
        socket->write(it->second);
        break;
    case Fault::Trickle: {
        if (!isRetr || message < 1 || message > m_messages.size())
            break;
        socket->write("+OK " + QByteArray::number(m_messages.at(message - 1).size()) + " octets\r\n");
        // Endless: the message, then the same again, never the end line.
        const QByteArray body = m_messages.at(message - 1);
        session->trickle = new QTimer(session);
        auto sent = std::make_shared<qsizetype>(0);
        connect(session->trickle, &QTimer::timeout, session, [socket, body, sent] {
            if (socket->state() != QAbstractSocket::ConnectedState)
                return;
            socket->write(body.sliced((*sent)++ % body.size(), 1));
        });
        session->trickle->start(trickleIntervalMs);
        break;
    }
    case Fault::CommitQuiet:
        commit(session);
        break;
    case Fault::CommitDrop:
        commit(session);
        socket->disconnectFromHost();
        break;
    }
    return true;
}

void ScriptedUpstream::commit(Session* session) {
    if (session->loggedIn && !session->deleted.isEmpty()) {
        QList<int> gone = session->deleted;
        std::sort(gone.begin(), gone.end(), std::greater<int>());
        for (int number : gone)
            removeMessage(number);
    }
    session->deleted.clear();
}

QByteArray ScriptedUpstream::stuffed(const QByteArray& message) const {
    QByteArray out;
    qsizetype start = 0;
    while (start < message.size()) {
        qsizetype end = message.indexOf('\n', start);
        end = end < 0 ? message.size() : end + 1;
        if (message[start] == '.')
            out += '.';
        out += message.sliced(start, end - start);
        start = end;
    }
    if (!out.isEmpty() && !out.endsWith('\n'))
        out += "\r\n";
    return out + ".\r\n";
}

void ScriptedUpstream::answer(Session* session, const QByteArray& line) {
    const qsizetype blank = line.indexOf(' ');
    const QByteArray verb = (blank < 0 ? line : line.first(blank)).toUpper();
    const QByteArray arg = blank < 0 ? QByteArray() : line.sliced(blank + 1);
    bool numberOk = false;
    const int n = arg.toInt(&numberOk);
    const bool exists = numberOk && n >= 1 && n <= m_messages.size() && !session->deleted.contains(n);
    const bool isRetr = verb == "RETR";
    if (applyFault(session, line, isRetr, n))
        return;
    QTcpSocket* socket = session->socket;
    if (verb == "CAPA" && !capabilities.isEmpty()) {
        socket->write("+OK Capability list follows\r\n" + capabilities.join("\r\n") + "\r\n.\r\n");
    } else if (verb == "USER") {
        session->user = arg;
        socket->write("+OK\r\n");
    } else if (verb == "PASS") {
        session->loggedIn = session->user == user && arg == password;
        socket->write(session->loggedIn ? "+OK Logged in.\r\n" : "-ERR [AUTH] Authentication failed.\r\n");
    } else if (!session->loggedIn && verb != "QUIT") {
        socket->write("-ERR Unknown command.\r\n");
    } else if (verb == "LIST" && arg.isEmpty()) {
        QByteArray listing = "+OK\r\n";
        for (int i = 1; i <= m_messages.size(); ++i) {
            if (!session->deleted.contains(i))
                listing += QByteArray::number(i) + ' ' + QByteArray::number(m_messages.at(i - 1).size()) + "\r\n";
        }
        socket->write(listing + ".\r\n");
    } else if (verb == "LIST") {
        if (exists)
            socket->write("+OK " + QByteArray::number(n) + ' ' + QByteArray::number(m_messages.at(n - 1).size()) +
                          "\r\n");
        else
            socket->write("-ERR There's no message " + arg + ".\r\n");
    } else if (isRetr) {
        if (exists)
            socket->write("+OK " + QByteArray::number(m_messages.at(n - 1).size()) + " octets\r\n" +
                          stuffed(m_messages.at(n - 1)));
        else
            socket->write("-ERR There's no message " + arg + ".\r\n");
    } else if (verb == "UIDL" && uidl && arg.isEmpty()) {
        QByteArray listing = "+OK\r\n";
        for (int i = 1; i <= m_messages.size(); ++i) {
            if (!session->deleted.contains(i))
                listing += QByteArray::number(i) + ' ' + m_uids.at(i - 1) + "\r\n";
        }
        socket->write(listing + ".\r\n");
    } else if (verb == "DELE") {
        if (exists) {
            session->deleted.append(n);
            socket->write("+OK Marked to be deleted.\r\n");
        } else {
            socket->write("-ERR There's no message " + arg + ".\r\n");
        }
    } else if (verb == "QUIT") {
        commit(session);
        socket->write("+OK Logging out.\r\n");
        socket->disconnectFromHost();
    } else {
        socket->write("-ERR Unknown command: " + verb + "\r\n");
    }
}

} // namespace postern::test
