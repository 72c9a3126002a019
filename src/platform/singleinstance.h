#pragma once

#include <QString>

#include <memory>

class QLockFile;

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

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace postern
