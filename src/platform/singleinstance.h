#pragma once

#include <QByteArrayView>
#include <QLocalServer>
#include <QObject>
#include <QString>

#include <memory>

class QLockFile;
class QLocalSocket;

namespace postern {

// The single-instance test: a lock file in paths::runtimeDir(). The lock is held for the life of the object.
class SingleInstance final {
public:
    // lockPath empty: paths::runtimeDir() + "/KorvaMAIL.lock".
    explicit SingleInstance(QString lockPath = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock without waiting. False only when another running process holds it; a lock left by a process
    // that has ended is taken over. A lock that cannot be made at all (no folder, no rights) does not keep the
    // program from running: that counts as being the only instance.
    bool tryLock();
    bool isLocked() const;
    void unlock();

    QString lockPath() const { return m_path; }
    // Where the running copy listens for a second start: beside the lock, "KorvaMAIL.socket".
    QString socketPath() const;

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

// What a second start sends to the running copy, and the running copy's answer. Nothing else is understood.
inline constexpr QByteArrayView ActivationRequest = "show-options\n";
inline constexpr QByteArrayView ActivationAnswer = "ok\n";

// The running copy's ear for a second start: a local socket beside the lock. A client that sends exactly
// ActivationRequest is answered ActivationAnswer and activationRequested() follows; anything else, more, or
// nothing within the client time-out closes the connection. Nothing here ever waits on the event loop's thread.
class ActivationServer final : public QObject {
    Q_OBJECT

public:
    explicit ActivationServer(QString socketPath, QObject* parent = nullptr);
    ~ActivationServer() override;

    // Listens, replacing a socket file left by a copy that has ended; call it only while holding the lock. Refuses
    // (false, with a warning) when the socket's folder is not the user's own with no rights for anyone else.
    bool listen();
    bool isListening() const { return m_server.isListening(); }
    QString socketPath() const { return m_path; }

    // How long a client may take to send its request.
    void setClientTimeout(int ms) { m_clientTimeoutMs = ms; }

signals:
    void activationRequested();

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);

    static constexpr int MaxClients = 4;
    QString m_path;
    QLocalServer m_server;
    int m_clientTimeoutMs = 2000;
    int m_clients = 0;
};

// True when folder is the user's own and nobody else may enter, read or write it (mode 0700 or narrower).
bool IsPrivateFolder(const QString& folder);

} // namespace postern
