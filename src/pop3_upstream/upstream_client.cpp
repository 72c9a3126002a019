#include "pop3_upstream/upstream_client.h"

#include "pop3_upstream/upstream_logging.h"

namespace postern {

UpstreamClient::UpstreamClient(QObject* parent) : QObject(parent), m_pass(*this) {
    m_replyTimer.setSingleShot(true);
    m_replyTimer.setInterval(10000);
    connect(&m_replyTimer, &QTimer::timeout, this, [this] { m_pass.replyTimedOut(); });
    m_pass.setFinishedHandler([this](const PassResult& result) {
        // The pass ends inside a socket or timer handler; whoever starts the next pass must not do so there.
        m_reporting = true;
        QMetaObject::invokeMethod(
            this,
            [this, result] {
                m_reporting = false;
                emit finished(result);
            },
            Qt::QueuedConnection);
    });
}

UpstreamClient::~UpstreamClient() {
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void UpstreamClient::DownloadMailbox(const UpstreamAccount& account, Mailbox* box) {
    if (!isBusy())
        m_pass.DownloadMailbox(account, box);
}

void UpstreamClient::PurgeMailbox(const UpstreamAccount& account, QList<PurgeItem> items) {
    if (!isBusy())
        m_pass.PurgeMailbox(account, std::move(items));
}

void UpstreamClient::openConnection(const QString& host, quint16 port, bool implicitTls) {
    closeConnection();
    if (implicitTls) {
        // TLS: transport side added separately
        m_pass.tlsFailed(TlsFailure::Handshake);
        return;
    }
    auto* socket = new QTcpSocket(this);
    m_socket = socket;
    connect(socket, &QTcpSocket::connected, this, &UpstreamClient::onConnected);
    connect(socket, &QTcpSocket::readyRead, this, &UpstreamClient::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &UpstreamClient::onGone);
    connect(socket, &QTcpSocket::errorOccurred, this, &UpstreamClient::onGone);
    socket->connectToHost(host, port);
}

void UpstreamClient::startTls() {
    // TLS: transport side added separately
    m_pass.tlsFailed(TlsFailure::Handshake);
}

void UpstreamClient::sendLine(const QByteArray& line) {
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->write(line + "\r\n");
}

void UpstreamClient::closeConnection() {
    if (!m_socket)
        return;
    QTcpSocket* socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    if (socket->state() != QAbstractSocket::ConnectedState && socket->state() != QAbstractSocket::ClosingState) {
        // Still looking up or connecting: a close would wait for the connection, however long that takes.
        socket->abort();
        socket->deleteLater();
        return;
    }
    // A QUIT still in the write buffer goes out before the close.
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
    else
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

void UpstreamClient::armReplyTimer() {
    m_replyTimer.start();
}

void UpstreamClient::stopReplyTimer() {
    m_replyTimer.stop();
}

void UpstreamClient::onConnected() {
    if (!m_socket || sender() != m_socket)
        return;
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_pass.connected();
}

void UpstreamClient::onReadyRead() {
    QTcpSocket* socket = m_socket;
    if (!socket || sender() != socket)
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
    QTcpSocket* socket = m_socket;
    if (!socket || sender() != socket)
        return;
    // Whatever arrived before the close is still the host's answer.
    if (socket->bytesAvailable() > 0)
        onReadyRead();
    if (m_socket != socket)
        return;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    m_pass.connectionLost();
}

} // namespace postern
