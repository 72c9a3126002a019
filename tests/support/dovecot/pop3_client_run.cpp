/*
 * Runs pop3_fetch.py under python3 as a child process and collects the JSON report it prints on
 * standard output. start() builds the command line from Options and returns at once. finish() then
 * runs the event loop until the process ends, and only after that are result(), exitCode() and
 * diagnostics() meaningful. PoplibCheck wraps one such run, with a temporary folder as the place
 * to store messages, and readFilesSorted() reads that folder back.
 */
#include "dovecot/pop3_client_run.h"

#include "dovecot/dovecot_fixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>

namespace postern::test {

PythonPop3Run::Options PythonPop3Run::loginAs(const DovecotFixture& dovecot, quint16 port) {
    Options o;
    o.port = port;
    o.user = dovecot.user();
    o.password = dovecot.password();
    return o;
}

void PythonPop3Run::start(const Options& options) {
    // The script path, host, port, credentials, retr, dele and tls are always passed. The output
    // folder and CA file are passed only when they are set, and --no-quit only when quit is false.
    QStringList args{DovecotFixture::supportDir() + QStringLiteral("/pop3_fetch.py"),
                     QStringLiteral("--host"),
                     options.host,
                     QStringLiteral("--port"),
                     QString::number(options.port),
                     QStringLiteral("--user"),
                     options.user,
                     QStringLiteral("--password"),
                     options.password,
                     QStringLiteral("--retr"),
                     options.retr,
                     QStringLiteral("--dele"),
                     options.dele};
    if (!options.outDir.isEmpty())
        args << QStringLiteral("--out") << options.outDir;
    if (!options.quit)
        args << QStringLiteral("--no-quit");
    args << QStringLiteral("--tls") << options.tls;
    if (!options.caFile.isEmpty())
        args << QStringLiteral("--cafile") << options.caFile;
    // Clears the report and output of any earlier run of this object, so they cannot be mistaken
    // for this run's.
    m_result = {};
    m_stdout.clear();
    m_stderr.clear();
    m_process.start(QStringLiteral("python3"), args);
}

bool PythonPop3Run::finish(int timeoutMs) {
    // If the process is not running (already ended, or never started), there is nothing to wait
    // for and its output is read at once.
    if (m_process.state() != QProcess::NotRunning) {
        QSignalSpy finished(&m_process, &QProcess::finished);
        if (!finished.wait(timeoutMs))
            return false;
    }
    m_stdout = m_process.readAllStandardOutput();
    m_stderr = m_process.readAllStandardError();
    // Output that is not a JSON object parses to an empty object, which makes finish() return
    // false. A non-zero exit code with a valid report still returns true, so callers check
    // exitCode() themselves.
    m_result = QJsonDocument::fromJson(m_stdout).object();
    return m_process.exitStatus() == QProcess::NormalExit && !m_result.isEmpty();
}

QString PythonPop3Run::diagnostics() const {
    return QStringLiteral("exit %1 (%2); stdout: %3; stderr: %4")
        .arg(m_process.exitCode())
        .arg(m_process.errorString(), QString::fromUtf8(m_stdout.left(2000)), QString::fromUtf8(m_stderr.left(4000)));
}

PoplibCheck::PoplibCheck(const DovecotFixture& dovecot, quint16 port) : options(PythonPop3Run::loginAs(dovecot, port)) {
    // Every check stores into its own temporary folder, which is removed together with the
    // PoplibCheck.
    options.outDir = m_out.path();
}

bool PoplibCheck::run() {
    // Fails without starting the script when the temporary folder could not be created.
    if (!m_out.isValid())
        return false;
    m_run.start(options);
    return m_run.finish() && m_run.exitCode() == 0;
}

QList<QByteArray> PoplibCheck::stored() const {
    return readFilesSorted(m_out.path());
}

QList<QByteArray> readFilesSorted(const QString& dir) {
    QList<QByteArray> out;
    const QDir d(dir);
    for (const QString& name : d.entryList(QDir::Files, QDir::Name)) {
        QFile f(d.filePath(name));
        // An unreadable file still adds an empty entry, so positions line up with the sorted file
        // names. Name order is numeric order only when the names have equal width, as with
        // 00001.eml.
        out.append(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    }
    return out;
}

} // namespace postern::test
