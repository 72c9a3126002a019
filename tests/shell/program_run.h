#pragma once

#include "platform/settings.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace postern::test {

// `postern` itself as a user runs it: a home in a temporary folder with the settings the wizard leaves (language
// en, wizard done, no autostart, no update check, pacing 0, a free local port), started on the offscreen platform.
class ProgramRun final {
public:
    explicit ProgramRun(const QString& popHost);
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;
    ~ProgramRun(); // a program still running is killed

    // The settings file of this home, for more settings before start().
    SettingsStore settings() const;
    quint16 port() const { return m_port; }
    QString runtimeFolder() const { return m_runtime; }
    // The log file of this home ($XDG_STATE_HOME/KorvaMAIL/postern.log).
    QString logFile() const { return m_home.filePath(QStringLiteral("state/KorvaMAIL/postern.log")); }
    // The command line for start(); with --no-tray no display is set at all.
    void setArguments(const QStringList& arguments) { m_arguments = arguments; }

    // Starts the program and waits until its local POP3 server accepts connections. False (see errorString) when
    // it does not start or ends first.
    bool start();
    // Asks it to end as the desktop does at log-out and waits; true when it ended by itself with exit code 0.
    bool stop();
    // Ends it at once (SIGKILL), as a power failure would; true once it is gone.
    bool kill();
    // $XDG_CONFIG_HOME of this home.
    QString configFolder() const { return m_config; }
    QString errorString() const { return m_error; }

private:
    QTemporaryDir m_home;
    QString m_config;
    QString m_runtime;
    quint16 m_port = 0;
    QStringList m_arguments;
    QProcess m_process;
    QString m_error;
};

// True when something accepts a connection on the loopback port.
bool acceptsConnections(quint16 port);

} // namespace postern::test
