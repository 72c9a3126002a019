#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace postern::test {

// A small POP3 host on a free loopback port, for what a real server cannot be made to do: fall
// silent, drop the line in the middle of a message, refuse a retr, send malformed replies, lack
// PIPELINING or UIDL. Otherwise it behaves as a plain POP3 server (deletions are committed by QUIT) and
// records every command line.
class ScriptedUpstream : public QObject {
    Q_OBJECT
public:
    enum class Fault {
        Silence,        // no answer at all
        Drop,           // close the connection instead of answering
        DropMidMessage, // retr: status line and half the message, then close
        Err,            // "-ERR scripted refusal"
        Malformed,      // a line that is neither +OK nor -ERR
        Custom,         // the bytes given, as they are
        Trickle,        // retr: the status line, then the message one byte every trickleIntervalMs, never ending
        CommitQuiet,    // QUIT: the deletions are committed, and no answer comes (the line stays open)
        CommitDrop,     // QUIT: the deletions are committed, and the line is closed without an answer
    };

    explicit ScriptedUpstream(QObject* parent = nullptr);
    bool start();
    quint16 port() const { return m_server.serverPort(); }

    QByteArray user = "user";
    QByteArray password = "secret pass";
    QByteArray greeting = "+OK scripted POP3 ready\r\n";

    // CAPA answers with these lines; none: CAPA is refused, as by a host without capabilities.
    QByteArrayList capabilities;
    // "uidl" lists a unique-id per message (given to each message as it is added); false: refused.
    bool uidl = false;

    void setMessages(const QList<QByteArray>& messages);
    void addMessage(const QByteArray& message);
    QList<QByteArray> messages() const { return m_messages; } // as stored: deletions of a QUIT applied
    // Removes message n (from 1) at once, as another session of the host would.
    void removeMessage(int n);

    // Command lines that arrived while the answer to the one before them was not yet written: only a
    // client that pipelines sends those.
    int commandsAhead = 0;

    // A fault for the answer to this exact command line ("retr 2", "pass secret pass"), or for the
    // greeting with the key "<greeting>". Applies to every connection until cleared.
    void setFault(const QByteArray& command, Fault fault, const QByteArray& custom = {});
    void clearFaults() { m_faults.clear(); }

    int trickleIntervalMs = 200;

    QList<QByteArray> received; // every command line, in order, over all connections
    int connections = 0;

signals:
    void commandReceived(const QByteArray& line);
    void connectionClosed();

private:
    struct Session : QObject {
        explicit Session(QObject* parent) : QObject(parent) {}
        QPointer<QTcpSocket> socket;
        QByteArray in;
        QList<int> deleted;
        bool loggedIn = false;
        bool closed = false;
        QByteArray user;
        QTimer* trickle = nullptr;
    };
    void commit(Session* session);
    void onConnection();
    void onData(Session* session);
    void answer(Session* session, const QByteArray& line);
    bool applyFault(Session* session, const QByteArray& line, bool isRetr = false, int message = 0);
    QByteArray stuffed(const QByteArray& message) const;

    QTcpServer m_server;
    QList<QByteArray> m_messages;
    QList<QByteArray> m_uids; // of m_messages
    int m_nextUid = 1;
    QHash<QByteArray, QPair<Fault, QByteArray>> m_faults;
};

} // namespace postern::test
