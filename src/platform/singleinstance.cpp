#include "platform/singleinstance.h"

#include "platform/logging.h"
#include "platform/paths.h"

#include <QLockFile>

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

} // namespace postern
