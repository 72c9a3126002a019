#pragma once

#include <QDebug>
#include <QFile>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace postern::test {

// The port the local POP3 service falls back to when its own cannot be listened on.
inline constexpr quint16 FallbackPort = 6110;

// A turn at the fall-back port. The port is one for the whole machine: two test runs at once (two build trees,
// two CI jobs, the sanitizer build beside the normal one) each make a program fall back to it, and the run that
// comes second finds neither port and no notice. ctest's RESOURCE_LOCK orders the tests of one run only, so a test
// that makes the service fall back holds a turn, a lock on a file in /tmp that every run on the machine sees, for
// as long as a program of it may listen there. The system lets go of the lock when the test process ends, however
// it ends, so a crashed run never keeps the others waiting.
class FallbackPortTurn final {
public:
    // Waits until no other test run holds the port.
    FallbackPortTurn() {
        const QByteArray path = QFile::encodeName(QStringLiteral("/tmp/postern-tests-port-%1.lock").arg(FallbackPort));
        m_fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd < 0) // made by another user: opening it with O_CREAT may be refused in a sticky folder
            m_fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) {
            m_problem = QStringLiteral("cannot open %1: %2")
                            .arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            qInfo().noquote() << "waiting for another test run to finish with port" << FallbackPort;
            int result = 0;
            while ((result = ::flock(m_fd, LOCK_EX)) != 0 && errno == EINTR) {
            }
            if (result != 0) {
                m_problem = QStringLiteral("cannot lock %1: %2")
                                .arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(errno)));
                return;
            }
        }
        // No test run has it now; a program that is not a test may still.
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, FallbackPort))
            m_problem = QStringLiteral("port %1 is taken by a program other than these tests: %2")
                            .arg(FallbackPort)
                            .arg(probe.errorString());
    }
    FallbackPortTurn(const FallbackPortTurn&) = delete;
    FallbackPortTurn& operator=(const FallbackPortTurn&) = delete;
    ~FallbackPortTurn() {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // Empty when the turn is held and the port is free; otherwise what stands in the way.
    QString problem() const { return m_problem; }

private:
    int m_fd = -1;
    QString m_problem;
};

} // namespace postern::test
