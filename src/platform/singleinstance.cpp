#include "platform/singleinstance.h"

#include "platform/logging.h"
#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace postern {

SingleInstance::SingleInstance(QString lockPath)
    : m_path(lockPath.isEmpty() ? paths::runtimeDir() + u"/KorvaMAIL.lock" : std::move(lockPath)),
      m_lock(std::make_unique<QLockFile>(m_path)) {
    // Staleness by owner only: a copy that has run for days still holds its lock; a crashed one does not.
    m_lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::tryLock() {
    if (m_lock->isLocked())
        return true;
    if (m_lock->tryLock(0))
        return true;
    switch (m_lock->error()) {
    case QLockFile::LockFailedError:
        return false;
    case QLockFile::PermissionError:
    case QLockFile::UnknownError:
    case QLockFile::NoError:
        break;
    }
    qCWarning(lcPlatform) << "cannot create the single-instance lock" << m_path << "- running without it";
    return true;
}

bool SingleInstance::isLocked() const {
    return m_lock->isLocked();
}

void SingleInstance::unlock() {
    m_lock->unlock();
}

QString SingleInstance::socketPath() const {
    return QFileInfo(m_path).absolutePath() + u"/KorvaMAIL.socket";
}

bool IsPrivateFolder(const QString& folder) {
    struct stat info {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

ActivationServer::ActivationServer(QString socketPath, QObject* parent)
    : QObject(parent), m_path(std::move(socketPath)) {
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    m_server.setMaxPendingConnections(MaxClients);
    connect(&m_server, &QLocalServer::newConnection, this, &ActivationServer::onNewConnection);
}

ActivationServer::~ActivationServer() {
    // Connections still open go first, while the count they keep is still there.
    const auto sockets = m_server.findChildren<QLocalSocket*>(Qt::FindDirectChildrenOnly);
    for (QLocalSocket* socket : sockets) {
        disconnect(socket, nullptr, this, nullptr);
        delete socket;
    }
    // The socket file goes with the listener, so the next start finds no one to ask.
    m_server.close();
}

bool ActivationServer::listen() {
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!IsPrivateFolder(folder)) {
        qCWarning(lcPlatform) << "the folder" << folder << "is open to others: a second start cannot reach this copy";
        return false;
    }
    QLocalServer::removeServer(m_path);
    if (!m_server.listen(m_path)) {
        qCWarning(lcPlatform) << "a second start cannot reach this copy:" << m_server.errorString();
        return false;
    }
    return true;
}

void ActivationServer::onNewConnection() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        if (m_clients >= MaxClients) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_clients;
        connect(socket, &QObject::destroyed, this, [this] { --m_clients; });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // A client that says nothing, or too little, is not waited for.
        auto* timeout = new QTimer(socket);
        timeout->setSingleShot(true);
        connect(timeout, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        timeout->start(m_clientTimeoutMs);
        onReadyRead(socket);
    }
}

void ActivationServer::onReadyRead(QLocalSocket* socket) {
    QByteArray received = socket->property("received").toByteArray();
    // Never more than the request and one byte: enough to tell a longer line apart.
    received += socket->read(ActivationRequest.size() + 1 - received.size());
    if (!ActivationRequest.startsWith(received) || received.size() > ActivationRequest.size()) {
        qCInfo(lcPlatform) << "a local client sent something other than the activation request";
        socket->abort();
        socket->deleteLater();
        return;
    }
    if (received.size() < ActivationRequest.size()) {
        socket->setProperty("received", received);
        return;
    }
    // Answered once: whatever else the client sends is not read.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    socket->write(ActivationAnswer.data(), ActivationAnswer.size());
    socket->disconnectFromServer();
    emit activationRequested();
}

} // namespace postern
