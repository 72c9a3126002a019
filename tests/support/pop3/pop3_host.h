#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>

#include <functional>

namespace postern::test {

// One POP3 host as the tests script it: a mailbox of messages with unique-ids, the capabilities it lists, and the
// faults a real server cannot be made to show. It only decides what to answer; a front-end carries the answers,
// in memory to a pass (memory_transport.h) or over a loopback socket (scripted_upstream.h). Otherwise it behaves
// as a plain POP3 server: the login is checked, DELE marks and QUIT commits.
class Pop3Host {
public:
    enum class Fault {
        Silence,        // no answer at all
        Drop,           // close the connection instead of answering
        DropMidMessage, // retr: status line and half the message, then close
        Err,            // "-ERR scripted refusal"
        Malformed,      // a line that is neither +OK nor -ERR
        Custom,         // the bytes given, as they are
        Trickle,        // retr: the status line, then the message a byte at a time, never ending
        CommitQuiet,    // QUIT: the deletions are committed, and no answer comes (the line stays open)
        CommitDrop,     // QUIT: the deletions are committed, and the line is closed without an answer
        Stall,          // the bytes given, then nothing more is answered on this connection
    };

    // What one connection knows of its dialogue.
    struct Session {
        QList<int> deleted;
        bool loggedIn = false;
        bool stalled = false;
        QByteArray user;
    };

    // What the front-end does with a command line (or the greeting, or the connection attempt).
    struct Answer {
        QByteArray bytes;           // to send, in order
        bool close = false;         // then close the connection
        bool startTls = false;      // then the TLS handshake (STLS accepted)
        QByteArray trickle;         // then these bytes, one at a time, over and over
        bool refuseConnect = false; // "<connect>": the connection attempt fails
    };

    virtual ~Pop3Host() = default;

    QByteArray user = "user";
    QByteArray password = "secret pass";
    QByteArray greeting = "+OK scripted POP3 ready\r\n";
    // CAPA answers with these lines; none: CAPA is refused, as by a host without capabilities. STLS among them:
    // STLS is accepted (the in-memory front-end then runs a handshake; the socket front-end has no TLS).
    QByteArrayList capabilities;
    // "uidl" lists a unique-id per message; false: refused.
    bool uidl = false;
    bool listAll = true; // LIST without an argument lists every message; false: refused
    // Sizes "list" gives instead of the true ones, by message number (lying hosts).
    QHash<int, qint64> listedAs;
    QByteArray uidPrefix = "uid-"; // unique-ids are this and a serial number

    // The mailbox. setMessages numbers the unique-ids from 1 again; addMessage gives the next one.
    void setMessages(const QList<QByteArray>& messages);
    void addMessage(const QByteArray& message);
    void replaceMessage(int n, const QByteArray& message);    // same unique-id, other bytes (n from 1)
    void removeMessage(int n);                                // at once, as another session of the host would
    QList<QByteArray> messages() const { return m_messages; } // as stored: deletions of a QUIT applied
    QByteArrayList uids() const { return m_uids; }

    // A fault for the answer to this exact command line ("retr 2", "pass secret pass"), for the greeting with the
    // key "<greeting>", or for the connection attempt with "<connect>" (Drop: refused). Applies to every
    // connection until cleared.
    void setFault(const QByteArray& command, Fault fault, const QByteArray& custom = {});
    void clearFaults() { m_faults.clear(); }

    QList<QByteArray> received; // every command line, in order, over all connections
    int connections = 0;
    // Called with each command line as it arrives, before it is answered.
    std::function<void(const QByteArray&)> onCommand;

    // For the front-ends.
    Answer accept(Session& session); // a connection: the greeting, or a fault
    Answer answer(Session& session, const QByteArray& line);
    static QByteArray stuffed(const QByteArray& message); // the lines of a "retr" answer, with its end line

private:
    bool fault(Session& session, const QByteArray& key, Answer& out, int message = -1);
    void commit(Session& session);
    qint64 listedSize(int n) const { return listedAs.value(n, m_messages.at(n - 1).size()); }

    QList<QByteArray> m_messages;
    QByteArrayList m_uids; // of m_messages
    int m_nextUid = 1;
    QHash<QByteArray, QPair<Fault, QByteArray>> m_faults;
};

} // namespace postern::test
