/*
 * Acts as the server end of POP3 connections that share one mailbox. accept() gives the greeting;
 * answer() splits each line into an uppercased verb and a raw argument, lets a fault keyed by the
 * exact line override it, and otherwise answers as a plain server. Each connection's login and
 * pending deletions live in the Session the front-end passes in, while messages, unique-ids and
 * faults are shared by every session. Deletions only reach the mailbox when QUIT or a commit fault
 * applies them.
 */
#include "pop3/pop3_host.h"

#include <algorithm>

namespace postern::test {

void Pop3Host::setMessages(const QList<QByteArray>& messages) {
    m_messages.clear();
    m_uids.clear();
    m_nextUid = 1;
    for (const QByteArray& message : messages)
        addMessage(message);
}

void Pop3Host::addMessage(const QByteArray& message) {
    m_messages.append(message);
    // Ids are never reused: after three adds and a removal, the next message gets "uid-4" with the
    // default prefix.
    m_uids.append(uidPrefix + QByteArray::number(m_nextUid++));
}

void Pop3Host::replaceMessage(int n, const QByteArray& message) {
    // n counts from 1, and the message keeps its unique-id.
    m_messages[n - 1] = message;
}

void Pop3Host::removeMessage(int n) {
    m_messages.removeAt(n - 1);
    m_uids.removeAt(n - 1);
}

void Pop3Host::setFault(const QByteArray& command, Fault fault, const QByteArray& custom) {
    // A second fault on the same line replaces the first; keys are matched exactly, so "retr 2"
    // and "RETR 2" are different keys.
    m_faults.insert(command, {fault, custom});
}

Pop3Host::Answer Pop3Host::accept(Session& session) {
    // A refused attempt still counts as a connection, and any kind of fault on "<connect>" refuses
    // it.
    ++connections;
    Answer out;
    if (fault(session, "<connect>", out)) {
        out.refuseConnect = true;
        return out;
    }
    // A "<greeting>" fault replaces the greeting; with Silence, none is sent.
    if (!fault(session, "<greeting>", out))
        out.bytes = greeting;
    return out;
}

// Only a dot at the start of a line is doubled, and the message's own line ends are kept: "A\n.b"
// becomes "A\n..b\r\n.\r\n". An empty message gives only ".\r\n".
QByteArray Pop3Host::stuffed(const QByteArray& message) {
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

// message: the "retr" argument when the line is one (-1 otherwise).
bool Pop3Host::fault(Session& session, const QByteArray& key, Answer& out, int message) {
    const auto it = m_faults.constFind(key);
    if (it == m_faults.constEnd())
        return false;
    // A message number counts only when the line was a retr for an existing number.
    const bool isMessage = message >= 1 && message <= m_messages.size();
    switch (it->first) {
    case Fault::Silence:
        break;
    case Fault::Drop:
        out.close = true;
        break;
    case Fault::DropMidMessage:
        if (isMessage) {
            const QByteArray body = stuffed(m_messages.at(message - 1));
            // The status line gives the raw message size, while half of the dot-stuffed body is
            // sent: 10 bytes of a 20-byte body.
            out.bytes = "+OK " + QByteArray::number(m_messages.at(message - 1).size()) + " octets\r\n" +
                        body.first(body.size() / 2);
        }
        out.close = true;
        break;
    case Fault::Err:
        out.bytes = "-ERR scripted refusal\r\n";
        break;
    case Fault::Malformed:
        out.bytes = "HELLO THERE\r\n";
        break;
    case Fault::Custom:
        out.bytes = it->second;
        break;
    case Fault::Trickle:
        // Endless: the message, then the same again, never the end line.
        if (isMessage && !m_messages.at(message - 1).isEmpty()) {
            // An empty message gets no status line at all.
            out.bytes = "+OK " + QByteArray::number(m_messages.at(message - 1).size()) + " octets\r\n";
            out.trickle = m_messages.at(message - 1);
        }
        break;
    case Fault::CommitQuiet:
        commit(session);
        break;
    case Fault::CommitDrop:
        commit(session);
        out.close = true;
        break;
    case Fault::Stall:
        out.bytes = it->second;
        // The flag makes answer() return nothing for each later line of this session.
        session.stalled = true;
        break;
    }
    // True for every kind, so answer() skips its normal reply.
    return true;
}

// Deletions are applied only after a login, yet cleared either way.
void Pop3Host::commit(Session& session) {
    if (session.loggedIn && !session.deleted.isEmpty()) {
        QList<int> gone = session.deleted;
        // Removing from the highest number down keeps the lower numbers pointing at the same
        // messages: {1, 3} removes 3, then 1.
        std::sort(gone.begin(), gone.end(), std::greater<int>());
        for (int number : gone)
            removeMessage(number);
    }
    session.deleted.clear();
}

Pop3Host::Answer Pop3Host::answer(Session& session, const QByteArray& line) {
    // Lines are recorded and reported before the stall check, so a stalled session still logs what
    // it was sent.
    received.append(line);
    if (onCommand)
        onCommand(line);
    Answer out;
    if (session.stalled)
        return out;
    const qsizetype blank = line.indexOf(' ');
    const QByteArray verb = (blank < 0 ? line : line.first(blank)).toUpper();
    const QByteArray arg = blank < 0 ? QByteArray() : line.sliced(blank + 1);
    bool numberOk = false;
    const int n = arg.toInt(&numberOk);
    // A message already marked for deletion no longer exists for LIST, RETR or DELE, so a second
    // DELE of it gets the no-such answer.
    const bool exists = numberOk && n >= 1 && n <= m_messages.size() && !session.deleted.contains(n);
    if (fault(session, line, out, verb == "RETR" && numberOk ? n : -1))
        return out;
    const QByteArray noSuch = "-ERR There's no message " + arg + ".\r\n";
    if (verb == "CAPA" && !capabilities.isEmpty()) {
        out.bytes = "+OK Capability list follows\r\n" + capabilities.join("\r\n") + "\r\n.\r\n";
    } else if (verb == "STLS" && !session.loggedIn) {
        const bool offered = std::any_of(capabilities.cbegin(), capabilities.cend(),
                                         [](const QByteArray& c) { return c.toUpper() == "STLS"; });
        out.bytes = offered ? "+OK Begin TLS negotiation now.\r\n" : "-ERR Unknown command.\r\n";
        out.startTls = offered;
    } else if (verb == "USER") {
        session.user = arg;
        out.bytes = "+OK\r\n";
    } else if (verb == "PASS") {
        // The user comes from an earlier USER in the same session, and a failed PASS clears any
        // earlier login.
        session.loggedIn = session.user == user && arg == password;
        out.bytes = session.loggedIn ? "+OK Logged in.\r\n" : "-ERR [AUTH] Authentication failed.\r\n";
    } else if (!session.loggedIn && verb != "QUIT") {
        out.bytes = "-ERR Unknown command.\r\n";
    } else if (verb == "STAT") {
        qint64 octets = 0;
        for (int i = 1; i <= m_messages.size(); ++i)
            octets += session.deleted.contains(i) ? 0 : m_messages.at(i - 1).size();
        // Marked messages are left out: with three messages and message 2 marked, STAT counts 2
        // and the sizes of messages 1 and 3.
        out.bytes = "+OK " + QByteArray::number(m_messages.size() - session.deleted.size()) + ' ' +
                    QByteArray::number(octets) + "\r\n";
    } else if (verb == "LIST" && arg.isEmpty()) {
        if (!listAll) {
            out.bytes = "-ERR Unknown command: LIST\r\n";
            return out;
        }
        out.bytes = "+OK\r\n";
        for (int i = 1; i <= m_messages.size(); ++i) {
            if (!session.deleted.contains(i))
                out.bytes += QByteArray::number(i) + ' ' + QByteArray::number(listedSize(i)) + "\r\n";
        }
        out.bytes += ".\r\n";
    } else if (verb == "LIST") {
        // A size from `listedAs` replaces the true one here, while RETR still sends the true size.
        out.bytes = exists ? "+OK " + QByteArray::number(n) + ' ' + QByteArray::number(listedSize(n)) + "\r\n" : noSuch;
    } else if (verb == "RETR") {
        out.bytes = exists ? "+OK " + QByteArray::number(m_messages.at(n - 1).size()) + " octets\r\n" +
                                 stuffed(m_messages.at(n - 1))
                           : noSuch;
    } else if (verb == "UIDL" && uidl && arg.isEmpty()) {
        out.bytes = "+OK\r\n";
        for (int i = 1; i <= m_messages.size(); ++i) {
            if (!session.deleted.contains(i))
                out.bytes += QByteArray::number(i) + ' ' + m_uids.at(i - 1) + "\r\n";
        }
        out.bytes += ".\r\n";
    } else if (verb == "DELE") {
        if (exists)
            session.deleted.append(n);
        out.bytes = exists ? QByteArray("+OK Marked to be deleted.\r\n") : noSuch;
    } else if (verb == "QUIT") {
        // QUIT before login commits nothing and just clears the marks.
        commit(session);
        out.bytes = "+OK Logging out.\r\n";
        out.close = true;
    } else {
        // UIDL with an argument, or with `uidl` off, lands here.
        out.bytes = "-ERR Unknown command: " + verb + "\r\n";
    }
    return out;
}

} // namespace postern::test
