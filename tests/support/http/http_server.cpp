/*
 * Runs a Python HTTP server script as a child process, with a temporary folder as the channel
 * between the test and the server. Each change to the scripted responses rewrites script.json in
 * that folder. The server writes requests.log and handshakes.log there, and requestLines() and
 * handshakes() read them back. start() and startTls() return only after the child has printed its
 * "PORT <n>" line, which sets port() and everything that builds addresses from it. Responses may
 * be set before or after starting, because the script file is also written at each start.
 */
#include "http/http_server.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace postern::test {

namespace {

// These strings are the behaviour names written into script.json. A value outside the enum falls
// back to "reply".
QString behaviourName(HttpServer::Behaviour b) {
    switch (b) {
    case HttpServer::Behaviour::Reply:
        return QStringLiteral("reply");
    case HttpServer::Behaviour::Stall:
        return QStringLiteral("stall");
    case HttpServer::Behaviour::StallMidBody:
        return QStringLiteral("stall_mid_body");
    case HttpServer::Behaviour::Close:
        return QStringLiteral("close");
    }
    return QStringLiteral("reply");
}

// The same limit bounds the wait for the child to end in stop().
constexpr int kStartTimeoutMs = 15000;

} // namespace

HttpServer::HttpServer() {
    // The child's standard error goes straight to the test's own, so standard output carries only
    // the PORT line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

HttpServer::~HttpServer() {
    stop();
}

bool HttpServer::start() {
    return startWith({});
}

bool HttpServer::startTls(const QString& certFile, const QString& keyFile) {
    return startWith({QStringLiteral("--cert"), certFile, QStringLiteral("--key"), keyFile});
}

bool HttpServer::startWith(const QStringList& tlsArguments) {
    // A running server is left as it is, so the TLS arguments of a second start call have no
    // effect.
    if (m_process.state() != QProcess::NotRunning)
        return true;
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // The script is written before launch so the very first request finds the current responses.
    // Both logs are removed so they describe only this run.
    writeScript();
    clearRequestLines();
    QFile::remove(m_dir.filePath(QStringLiteral("handshakes.log")));
    m_tls = !tlsArguments.isEmpty();
    m_process.start(QStringLiteral("python3"),
                    QStringList{QStringLiteral(POSTERN_HTTP_SERVER_SCRIPT), m_dir.path()} + tlsArguments);
    if (!m_process.waitForStarted(kStartTimeoutMs)) {
        m_error = QStringLiteral("python3 did not start: ") + m_process.errorString();
        return false;
    }
    QByteArray line;
    // A read can return part of a line, so reading continues until a newline arrives. Each wait is
    // bounded by 15 seconds.
    while (!line.endsWith('\n')) {
        if (!m_process.waitForReadyRead(kStartTimeoutMs)) {
            m_error = QStringLiteral("the HTTP server did not report its port");
            stop();
            return false;
        }
        line += m_process.readLine();
    }
    const QByteArray trimmed = line.trimmed();
    bool ok = false;
    // "PORT 8123" yields 8123. Any other prefix, a number beyond quint16 or 0 leaves ok false or
    // the port 0, so the child is stopped and start fails.
    m_port = trimmed.startsWith("PORT ") ? trimmed.mid(5).toUShort(&ok) : 0;
    if (!ok || m_port == 0) {
        m_error = QStringLiteral("unexpected start line: ") + QString::fromUtf8(trimmed);
        stop();
        return false;
    }
    return true;
}

void HttpServer::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Kills the child outright rather than asking it to shut down, then waits for it to end.
    // Setting the port to 0 marks the server as stopped for port() and hostPort().
    m_process.kill();
    m_process.waitForFinished(kStartTimeoutMs);
    m_port = 0;
}

QString HttpServer::hostPort() const {
    return QStringLiteral("127.0.0.1:") + QString::number(m_port);
}

QString HttpServer::webHost() const {
    return (m_tls ? QStringLiteral("https://") : QStringLiteral("http://")) + hostPort();
}

QString HttpServer::url(QStringView pathAndQuery) const {
    return webHost() + pathAndQuery;
}

void HttpServer::setResponse(const QString& path, const Response& response) {
    // Replaces any earlier response for the same path, and the script file is rewritten at once.
    m_responses[path] = response;
    writeScript();
}

void HttpServer::reply(const QString& path, const QByteArray& body, int delayMs) {
    setResponse(path, Response{body, 200, delayMs, Behaviour::Reply});
}

void HttpServer::stall(const QString& path) {
    setResponse(path, Response{{}, 200, 0, Behaviour::Stall});
}

void HttpServer::reset() {
    // Removes every scripted path and the request log, but leaves handshakes.log in place.
    m_responses.clear();
    writeScript();
    clearRequestLines();
}

namespace {

QStringList logLines(const QString& path) {
    QFile log(path);
    if (!log.open(QIODevice::ReadOnly))
        return {};
    // A missing or unreadable log gives an empty list. SkipEmptyParts drops the empty piece after
    // the final newline.
    return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

QStringList HttpServer::requestLines() const {
    return logLines(m_dir.filePath(QStringLiteral("requests.log")));
}

QStringList HttpServer::handshakes() const {
    return logLines(m_dir.filePath(QStringLiteral("handshakes.log")));
}

void HttpServer::clearRequestLines() {
    QFile::remove(m_dir.filePath(QStringLiteral("requests.log")));
}

// Written whole under a temporary name and renamed, so the server never reads half a script.
void HttpServer::writeScript() {
    QJsonObject script;
    // Each entry is keyed by its path. The body is base64-encoded because a JSON string cannot
    // carry arbitrary bytes.
    for (const auto& [path, r] : m_responses) {
        script.insert(path, QJsonObject{
                                {QStringLiteral("status"), r.status},
                                {QStringLiteral("body"), QString::fromLatin1(r.body.toBase64())},
                                {QStringLiteral("delay_ms"), r.delayMs},
                                {QStringLiteral("behaviour"), behaviourName(r.behaviour)},
                            });
    }
    QSaveFile file(m_dir.filePath(QStringLiteral("script.json")));
    // If the file cannot be opened, the previous script stays in effect and no error is reported.
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(script).toJson(QJsonDocument::Compact));
        file.commit();
    }
}

} // namespace postern::test
