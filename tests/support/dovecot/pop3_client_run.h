#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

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

// One mail check by Python's poplib, logged in as the dovecot fixture's user through `port` (a relay's, or
// dovecot's own), storing what it retrieves in a folder of its own. Adjust `options` before run().
class PoplibCheck {
public:
    PoplibCheck(const DovecotFixture& dovecot, quint16 port);
    // Runs the check and waits for it (running the event loop); true when the script ended with exit code 0.
    bool run();
    QJsonObject result() const { return m_run.result(); }
    QString diagnostics() const { return m_run.diagnostics(); }
    // What the check stored, one file a message, sorted by file name.
    QList<QByteArray> stored() const;

    PythonPop3Run::Options options;

private:
    QTemporaryDir m_out;
    PythonPop3Run m_run;
};

// The files in `dir`, sorted by name, read whole.
QList<QByteArray> readFilesSorted(const QString& dir);

} // namespace postern::test
