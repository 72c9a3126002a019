#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace postern::test {

class DovecotFixture;

// Runs a mail check with Python's poplib (pop3_fetch.py) as a child process. It runs asynchronously: the
// caller's event loop, and so any in-process server, keeps working while it waits in finish().
class PythonPop3Run {
public:
    struct Options {
        QString host = QStringLiteral("127.0.0.1");
        quint16 port = 0;
        QString user;
        QString password;
        QString outDir;                        // where retrieved messages go; empty: not stored
        QString retr = QStringLiteral("all");  // "all", "none" or "1,3"
        QString dele = QStringLiteral("none"); // "all", "none" or "2,4"
        bool quit = true;                      // false: close without QUIT
        QString tls = QStringLiteral("none");  // "none", "tls" (from the first byte) or "starttls"
        QString caFile;                        // with TLS: the CA the server's certificate must lead to
    };

    // Logging in as the dovecot fixture's user through port: the fixture's own, or that of a relay in front of it.
    static Options loginAs(const DovecotFixture& dovecot, quint16 port);

    PythonPop3Run() = default;
    void start(const Options& options);
    // Waits (running the event loop) until the script has ended; false on a time-out or crash.
    bool finish(int timeoutMs = 120000);

    int exitCode() const { return m_process.exitCode(); }
    // The script's report: welcome, user, pass, stat, list, uidl, retr, dele, quit, or error.
    QJsonObject result() const { return m_result; }
    QString diagnostics() const; // its standard error and raw output, for failure messages

private:
    QProcess m_process;
    QJsonObject m_result;
    QByteArray m_stdout;
    QByteArray m_stderr;
};

} // namespace postern::test
