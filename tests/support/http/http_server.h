#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTemporaryDir>

#include <map>

namespace postern::test {

// A real HTTP server on a free loopback port (Python's http.server with a scripted handler), plain or over TLS. Each
// path is answered as scripted; every request line it receives is recorded. Requests with a query are matched on
// their path alone.
class HttpServer final {
public:
    enum class Behaviour {
        Reply,        // status and body, after the delay
        Stall,        // never answers
        StallMidBody, // headers and the first half of the body, then nothing more
        Close,        // closes the connection without an answer
    };

    struct Response {
        QByteArray body;
        int status = 200;
        int delayMs = 0;
        Behaviour behaviour = Behaviour::Reply;
    };

    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Starts the server and waits until it listens. False (see errorString) when it cannot.
    bool start();
    // The same over TLS (Python's ssl module) with this certificate and key (PEM files): HTTPS.
    bool startTls(const QString& certFile, const QString& keyFile);
    void stop();
    QString errorString() const { return m_error; }

    quint16 port() const { return m_port; }
    // "127.0.0.1:<port>".
    QString hostPort() const;
    // "http://127.0.0.1:<port>", or "https://…" over TLS: the WebHost setting that points at this server.
    QString webHost() const;
    // webHost() followed by pathAndQuery.
    QString url(QStringView pathAndQuery) const;

    void setResponse(const QString& path, const Response& response);
    void reply(const QString& path, const QByteArray& body, int delayMs = 0);
    void stall(const QString& path);
    // As freshly started, for the next test of a test class that shares one server: every path answers 404
    // again and no request line is kept.
    void reset();

    // The request lines received so far, oldest first ("GET /path?query HTTP/1.1").
    QStringList requestLines() const;
    // Over TLS: one entry per connection so far, oldest first, written once its handshake has ended: "ok", or
    // "failed: " and the reason as the server's TLS library gives it.
    QStringList handshakes() const;

private:
    bool startWith(const QStringList& tlsArguments);
    void writeScript();
    void clearRequestLines();

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    bool m_tls = false;
    QString m_error;
    std::map<QString, Response> m_responses;
};

} // namespace postern::test
