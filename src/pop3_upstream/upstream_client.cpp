#include "pop3_upstream/upstream_client.h"

#include "pop3_upstream/upstream_logging.h"

#include <QSslCipher>

namespace postern {

UpstreamClient::UpstreamClient(QObject* parent) : PassRunner(parent), m_pass(*this) {
    m_replyTimer.setSingleShot(true);
    m_replyTimer.setInterval(10000);
    connect(&m_replyTimer, &QTimer::timeout, this, [this] { m_pass.replyTimedOut(); });
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { m_pass.deadlineReached(); });
    m_pass.setFinishedHandler([this](const PassResult& result) {
        // The pass ends inside a socket or timer handler; whoever starts the next pass must not do so there.
        reportLater(result);
    });
}

UpstreamClient::~UpstreamClient() {
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void UpstreamClient::DownloadMailbox(const UpstreamAccount& account, Mailbox* box, MessageStore* store) {
    if (isBusy())
        return;
    m_caFile = account.caFile;
    m_pass.DownloadMailbox(account, box, store);
}

void UpstreamClient::PurgeMailbox(const UpstreamAccount& account, QList<PurgeItem> items) {
    if (isBusy())
        return;
    m_caFile = account.caFile;
    m_pass.PurgeMailbox(account, std::move(items));
}

TlsFailure UpstreamClient::classify(const QList<QSslError>& errors) {
    bool untrusted = false;
    bool expired = false;
    bool hostName = false;
    for (const QSslError& error : errors) {
        switch (error.error()) {
        case QSslError::CertificateExpired:
        case QSslError::CertificateNotYetValid:
            expired = true;
            break;
        case QSslError::HostNameMismatch:
            hostName = true;
            break;
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::UnableToDecryptCertificateSignature:
        case QSslError::UnableToDecodeIssuerPublicKey:
        case QSslError::CertificateSignatureFailed:
        case QSslError::InvalidNotBeforeField:
        case QSslError::InvalidNotAfterField:
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::CertificateRevoked:
        case QSslError::InvalidCaCertificate:
        case QSslError::PathLengthExceeded:
        case QSslError::InvalidPurpose:
        case QSslError::CertificateUntrusted:
        case QSslError::CertificateRejected:
        case QSslError::SubjectIssuerMismatch:
        case QSslError::AuthorityIssuerSerialNumberMismatch:
        case QSslError::NoPeerCertificate:
        case QSslError::CertificateBlacklisted:
            untrusted = true;
            break;
        default: // not about the certificate: the handshake itself failed
            break;
        }
    }
    // A certificate nobody vouches for says nothing trustworthy about its dates or names.
    if (untrusted)
        return TlsFailure::Untrusted;
    if (expired)
        return TlsFailure::Expired;
    if (hostName)
        return TlsFailure::HostName;
    return TlsFailure::Handshake;
}

// The system's trust store, and the certificates of the CA file when one is named. Adding certificates to a
// configuration ends Qt's loading of the system's on demand, so with a CA file both lists are given whole.
QSslConfiguration UpstreamTlsConfiguration(const QString& caFile) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (caFile.isEmpty())
        return config;
    const QList<QSslCertificate> extra =
        QSslCertificate::fromPath(caFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    if (extra.isEmpty())
        qCWarning(lcUpstream) << "the CA file" << caFile << "holds no readable PEM certificate";
    config.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
    return config;
}

QSslConfiguration UpstreamClient::tlsConfiguration() const {
    return UpstreamTlsConfiguration(m_caFile);
}

void UpstreamClient::openConnection(const QString& host, quint16 port, bool implicitTls) {
    closeConnection();
    auto* socket = new QSslSocket(this);
    m_socket = socket;
    m_implicitTls = implicitTls;
    m_tcpUp = false;
    m_certificateFailure.reset();
    m_link = implicitTls ? Link::Handshake : Link::Plain;
    socket->setPeerVerifyName(host);
    if (implicitTls)
        socket->setSslConfiguration(tlsConfiguration());
    connect(socket, &QSslSocket::connected, this, &UpstreamClient::onConnected);
    connect(socket, &QSslSocket::encrypted, this, &UpstreamClient::onEncrypted);
    connect(socket, &QSslSocket::sslErrors, this, &UpstreamClient::onSslErrors);
    connect(socket, &QSslSocket::readyRead, this, &UpstreamClient::onReadyRead);
    connect(socket, &QSslSocket::disconnected, this, &UpstreamClient::onGone);
    connect(socket, &QSslSocket::errorOccurred, this, &UpstreamClient::onGone);
    if (implicitTls)
        socket->connectToHostEncrypted(host, port, host);
    else
        socket->connectToHost(host, port);
}

void UpstreamClient::startTls() {
    if (!m_socket || m_link != Link::Plain || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_link = Link::Handshake;
    m_certificateFailure.reset();
    // Whatever the host sent in the clear after its "+OK" is no answer of the encrypted dialogue.
    m_socket->readAll();
    m_socket->setSslConfiguration(tlsConfiguration());
    m_socket->startClientEncryption();
}

void UpstreamClient::sendLine(const QByteArray& line) {
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (m_link == Link::Handshake) {
        qCWarning(lcUpstream) << "a command was to go out during the TLS handshake; not sent";
        return;
    }
    m_socket->write(line + "\r\n");
}

void UpstreamClient::closeConnection() {
    if (!m_socket)
        return;
    QSslSocket* socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    if (m_link == Link::Handshake ||
        (socket->state() != QAbstractSocket::ConnectedState && socket->state() != QAbstractSocket::ClosingState)) {
        // Nothing of a half-made handshake is worth finishing; and a close while still looking up or connecting
        // would wait for the connection, however long that takes.
        socket->abort();
        socket->deleteLater();
        return;
    }
    // A QUIT still in the write buffer goes out before the close.
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
    else
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
}

void UpstreamClient::armReplyTimer() {
    m_replyTimer.start();
}

void UpstreamClient::stopReplyTimer() {
    m_replyTimer.stop();
}

void UpstreamClient::armDeadline(qint64 ms) {
    m_deadline.start(std::chrono::milliseconds(ms));
}

void UpstreamClient::stopDeadline() {
    m_deadline.stop();
}

void UpstreamClient::onConnected() {
    if (!m_socket || sender() != m_socket)
        return;
    m_tcpUp = true;
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // With TLS from the first byte the pass hears of the connection once it is encrypted.
    if (!m_implicitTls)
        m_pass.connected();
}

void UpstreamClient::onEncrypted() {
    QSslSocket* socket = m_socket;
    if (!socket || sender() != socket || m_link != Link::Handshake)
        return;
    m_link = Link::Encrypted;
    qCDebug(lcUpstream) << "encrypted:" << socket->sessionProtocol() << socket->sessionCipher().name();
    if (m_implicitTls)
        m_pass.connected();
    else
        m_pass.encrypted();
}

// Never ignored: the handshake then fails, and onGone reports the reason recorded here.
void UpstreamClient::onSslErrors(const QList<QSslError>& errors) {
    if (!m_socket || sender() != m_socket)
        return;
    m_certificateFailure = classify(errors);
    QStringList texts;
    for (const QSslError& error : errors)
        texts.append(error.errorString());
    qCWarning(lcUpstream).noquote() << "certificate of" << m_socket->peerVerifyName()
                                    << "refused:" << texts.join(QStringLiteral("; "));
}

void UpstreamClient::onReadyRead() {
    QSslSocket* socket = m_socket;
    if (!socket || sender() != socket || m_link == Link::Handshake)
        return;
    // Read straight into the pass's buffer: for "retr" that buffer becomes the stored message. Reading
    // stops at the end the host announced for the message, so the next answer starts a buffer of its own.
    while (socket == m_socket) {
        const qint64 available = socket->bytesAvailable();
        if (available <= 0)
            break;
        const qsizetype room = m_pass.readRoom();
        const qint64 want = room > 0 ? qMin<qint64>(available, room) : available;
        QByteArray& buffer = m_pass.receiveBuffer();
        const qsizetype old = buffer.size();
        buffer.resize(old + qsizetype(want));
        const qint64 got = socket->read(buffer.data() + old, want);
        buffer.resize(old + qsizetype(qMax<qint64>(got, 0)));
        if (got <= 0)
            break;
        m_pass.dataArrived();
    }
}

void UpstreamClient::onGone() {
    QSslSocket* socket = m_socket;
    if (!socket || sender() != socket)
        return;
    // Whatever arrived before the close is still the host's answer.
    if (m_link != Link::Handshake && socket->bytesAvailable() > 0)
        onReadyRead();
    if (m_socket != socket)
        return;
    // A line that broke once the host had accepted it, while TLS was being negotiated, is a failed handshake.
    const bool handshakeFailed = m_link == Link::Handshake && m_tcpUp;
    if (handshakeFailed && !m_certificateFailure)
        qCWarning(lcUpstream).noquote() << "TLS handshake with" << socket->peerVerifyName()
                                        << "failed:" << socket->errorString();
    m_socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    if (handshakeFailed)
        m_pass.tlsFailed(m_certificateFailure.value_or(TlsFailure::Handshake));
    else
        m_pass.connectionLost();
}

} // namespace postern
