#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class QProcess;

namespace postern::test {

// A private dovecot POP3 server for tests and benchmarks: its own config, passwd-file and maildir in a temporary
// folder, listening on a free loopback port. Nothing of the system's dovecot service is used or touched.
// The destructor stops the server; the server also dies with the process that started it.
class DovecotFixture {
public:
    DovecotFixture();
    ~DovecotFixture();
    DovecotFixture(const DovecotFixture&) = delete;
    DovecotFixture& operator=(const DovecotFixture&) = delete;

    // Starts dovecot and returns once it greets on port(). Keeps the port of an earlier start when it is still
    // free, so a stopped server can come back where clients expect it. On failure see errorString().
    bool start();
    // Stops dovecot and waits until its processes are gone.
    void stop();
    bool isRunning() const;

    // TLS: with a certificate (PEM files; dovecot reads them at start) the server takes logins only over TLS
    // (`ssl = required`): POP3S on tlsPort(), and STLS on port(). Without one (the default) it is a plain host that
    // offers no TLS at all. Takes effect at the next start().
    void setCertificate(const QString& certFile, const QString& keyFile);
    void clearCertificate() { setCertificate({}, {}); }
    // POP3 sessions of one user exclude each other: a second login gets "-ERR [IN-USE] ..." while one is open, after
    // dovecot has waited 10 seconds for the lock.
    // Takes effect at the next start().
    void setLockSessions(bool lock) { m_lockSessions = lock; }
    bool hasTls() const { return !m_certFile.isEmpty(); }

    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return m_port; }
    quint16 tlsPort() const { return hasTls() ? m_tlsPort : quint16(0); } // POP3S; 0 without a certificate
    QString user() const { return QStringLiteral("postern-user"); }
    // Other names for the same mailbox, n from 1 to aliasCount(): they log in with password() and see the maildir
    // of user(). A client that keeps state per account name (the program's message store) meets it as new.
    QString alias(int n) const { return user() + QStringLiteral("-%1").arg(n); }
    static constexpr int aliasCount() { return 64; }
    QString password() const { return QStringLiteral("s3cret pass"); }
    // A second account with a mailbox of its own (Box::Other), and its password.
    QString otherUser() const { return QStringLiteral("postern-other"); }
    QString otherPassword() const { return QStringLiteral("other pass"); }
    enum class Box { Main, Other };

    // Replaces the mailbox with these messages, which POP3 then numbers 1, 2, ... in this order. Waits until no
    // POP3 session of this server is running, so a session that is still expunging cannot touch the new maildir.
    bool resetMaildir(const QList<QByteArray>& messages, Box box = Box::Main);
    // New mail: a message that POP3 numbers after those already there (sessions that start from now on see it).
    bool deliver(const QByteArray& message);
    // The messages that remain, in POP3 order, exactly as stored. Waits for running sessions to end first.
    QList<QByteArray> messagesOnServer(Box box = Box::Main);
    // How many messages the maildir holds right now; no waiting, so a session may be changing it.
    int countOnServer() const;
    // True once no POP3 session process of this server is running (false after timeoutMs).
    bool waitForIdle(int timeoutMs = 15000);

    QString maildirPath(Box box = Box::Main) const;
    QString errorString() const { return m_error; }
    // dovecot's own log, for failure messages. A session's lines come when it ends: a login as
    // "Login: user=<name>, ..." ending "TLS" or "secured" (a plain connection on loopback), a connection that sent
    // no user name as "... (no auth attempts ...): user=<>, ...".
    QString logText() const;
    // How many messages each ended session fetched with RETR, in the order the sessions ended (from the log's
    // "Logged out ... retr=<count>/<bytes>" lines; a session's line may come a moment after it ends).
    QList<int> retrievals() const;

    // Folder that holds the fixture's helper scripts (pop3_fetch.py).
    static QString supportDir();

private:
    bool writeConfig();
    bool startOnce();
    bool waitForGreeting(int timeoutMs);
    bool giveToMailUser(const QString& path) const;
    QList<qint64> sessionPids() const;
    bool writeMessage(const QByteArray& message, Box box = Box::Main);

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    quint16 m_tlsPort = 0;
    bool m_lockSessions = false;
    QString m_certFile;
    QString m_keyFile;
    uint m_mailUid = 0;
    uint m_mailGid = 0;
    int m_delivered[2] = {}; // messages written into each box since its last reset: the next time stamp
    QString m_error;
};

} // namespace postern::test
