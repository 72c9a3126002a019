#pragma once

#include "pop3_upstream/pass_runner.h"
#include "pop3_upstream/upstream_pass.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QTimer>

#include <optional>

namespace postern {

// How every link to the service is encrypted: the host's certificate verified against the system's trust store
// and, when given, the certificates of caFile (PEM).
QSslConfiguration UpstreamTlsConfiguration(const QString& caFile);

// The one connection to the service's POP3 host: a socket, the reply timer and the pass that runs on
// them. Passes run one at a time; finished() comes from the event loop, never from inside a handler.
//
// The socket speaks plain POP3 until the pass asks for TLS, from the first byte or after STLS. The handshake is
// one more state of the connection: it ends on the socket's `encrypted` signal, or in a failure the pass is told
// the reason of. The host's certificate is checked against the system's trust store and the account's CA file,
// with the host name; a certificate error is never ignored.
class UpstreamClient final : public PassRunner, private UpstreamTransport {
    Q_OBJECT
public:
    explicit UpstreamClient(QObject* parent = nullptr);
    ~UpstreamClient() override;
    // What the local service is given to run its passes on the network.
    static PassRunnerFactory factory() {
        return [](QObject* parent) -> PassRunner* { return new UpstreamClient(parent); };
    }

    // Each pass's events, at once and in order, from inside the socket and timer handlers.
    void setEventHandler(std::function<void(const PassEvent&)> handler) override {
        m_pass.setEventHandler(std::move(handler));
    }
    void setReplyTimeout(int ms) override { m_replyTimer.setInterval(ms); }

    void DownloadMailbox(const UpstreamAccount& account, Mailbox* box, MessageStore* store = nullptr) override;
    void PurgeMailbox(const UpstreamAccount& account, QList<PurgeItem> items) override;

    bool isBusy() const override { return m_pass.isRunning() || reporting(); }
    bool hasFailed() const override { return m_pass.hasFailed(); }

    // Why a handshake ended in these certificate errors.
    static TlsFailure classify(const QList<QSslError>& errors);

private:
    enum class Link {
        Plain,     // nothing encrypted: a plain dialogue, or before STLS
        Handshake, // TLS is being negotiated: nothing goes out, nothing is read
        Encrypted, // the handshake and the certificate check succeeded
    };

    void openConnection(const QString& host, quint16 port, bool implicitTls) override;
    void startTls() override;
    void sendLine(const QByteArray& line) override;
    void closeConnection() override;
    void armReplyTimer() override;
    void stopReplyTimer() override;
    void armDeadline(qint64 ms) override;
    void stopDeadline() override;

    QSslConfiguration tlsConfiguration() const;
    void onConnected();
    void onEncrypted();
    void onSslErrors(const QList<QSslError>& errors);
    void onReadyRead();
    void onGone();

    UpstreamPass m_pass;
    QPointer<QSslSocket> m_socket;
    QTimer m_replyTimer;
    QTimer m_deadline; // the retrieval pass's time bound
    QString m_caFile;  // of the pass that runs
    Link m_link = Link::Plain;
    bool m_implicitTls = false;
    bool m_tcpUp = false;                           // the host accepted the connection
    std::optional<TlsFailure> m_certificateFailure; // from the handshake's sslErrors
};

} // namespace postern
