/*
 * Runs the built program as a child process in a throwaway home, so a test sees it as a user would
 * without touching the real settings. The constructor derives the config and runtime folders from
 * the temporary directory, picks a free listen port and writes the settings the child reads at
 * launch, so any further settings must be written before start(). start() points HOME and every
 * XDG folder into that home and then polls the loopback port until the child accepts connections.
 * stop() and kill() wait on the finished signal, and the destructor kills anything still running.
 */
#include "program_run.h"

#include "net/free_port.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

namespace postern::test {

ProgramRun::ProgramRun(const QString& popHost)
    : m_config(m_home.filePath(QStringLiteral("config"))), m_runtime(m_home.filePath(QStringLiteral("run"))),
      m_port(freePort()) {
    QDir().mkpath(m_runtime);
    // The runtime folder is set to owner-only access because the XDG base directory rules require
    // that of XDG_RUNTIME_DIR.
    QFile(m_runtime).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    SettingsStore s = settings();
    s.set(Setting::Language, QStringLiteral("en"));
    s.set(Setting::WizardDone, QStringLiteral("True"));
    s.set(Setting::LoadAtStartup, QStringLiteral("0"));
    s.set(Setting::AutoUpdate, QStringLiteral("0"));
    s.set(Setting::ShowPortNotice, QStringLiteral("1"));
    s.set(Setting::PopHost, popHost);
    // The web host gets its own freePort() call; only the listen port is kept in m_port, because
    // start() polls that port.
    s.set(Setting::WebHost, QStringLiteral("127.0.0.1:%1").arg(freePort()));
    s.set(Setting::CommandPacingMs, QStringLiteral("0"));
    s.set(Setting::ListenPort, QString::number(m_port));
}

ProgramRun::~ProgramRun() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

SettingsStore ProgramRun::settings() const {
    return SettingsStore(m_config + QStringLiteral("/KorvaMAIL/settings.reg"),
                         m_config + QStringLiteral("/autostart/KorvaMAIL.desktop"));
}

bool ProgramRun::start() {
    if (!m_home.isValid()) {
        m_error = QStringLiteral("no temporary home");
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With --no-tray, every display variable is removed so the child finds no platform at all;
    // otherwise it is forced onto the offscreen platform.
    if (m_arguments.contains(QStringLiteral("--no-tray"))) {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    env.insert(QStringLiteral("XDG_STATE_HOME"), m_home.filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config);
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(POSTERN_BINARY), m_arguments);
    if (!m_process.waitForStarted()) {
        m_error = m_process.errorString();
        return false;
    }
    // The loop fails early if the child exits, instead of always waiting the full 30 s. qWait
    // keeps the event loop running between probes, and each probe itself waits up to 200 ms.
    const QDeadlineTimer deadline(30000);
    while (!acceptsConnections(m_port)) {
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired()) {
            m_error = QStringLiteral("the program did not start listening on port %1").arg(m_port);
            return false;
        }
        QTest::qWait(50);
    }
    return true;
}

bool ProgramRun::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return false;
    // The spy is created before terminate() so that a quick exit cannot emit finished before
    // anyone is listening for it.
    QSignalSpy finished(&m_process, &QProcess::finished);
    m_process.terminate();
    if (!finished.wait(15000)) {
        m_error = QStringLiteral("the program did not end when asked to");
        return false;
    }
    // A child that ends by a crash, or with a nonzero code, reports false even though it did end.
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

bool ProgramRun::kill() {
    if (m_process.state() == QProcess::NotRunning)
        return false;
    QSignalSpy finished(&m_process, &QProcess::finished);
    m_process.kill();
    // True only if finished arrives within 15 s; m_error is left untouched here.
    return finished.wait(15000);
}

// A refused or unanswered connection within 200 ms counts as not listening; the socket closes when
// probe goes out of scope.
bool acceptsConnections(quint16 port) {
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return probe.waitForConnected(200);
}

} // namespace postern::test
