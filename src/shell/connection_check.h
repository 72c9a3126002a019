#pragma once

#include "platform/pop_security.h"

#include <QElapsedTimer>
#include <QSslConfiguration>
#include <QString>
#include <QTextStream>

class QSslSocket;

namespace postern {

class SettingsStore;

// `postern --check`: tries the service's POP3 host as a mail check would (name lookup, connection, TLS with the
// certificate's subject, issuer and expiry, capabilities, and with a user name the login, then QUIT without
// deleting anything) and then the web site's HTTPS, printing one line per step with the time it took and a
// diagnosis for the first step that failed. Reads the settings, writes nothing, and leaves a running copy alone.
class ConnectionCheck {
public:
    struct Target {
        QString popHost;
        quint16 popPort = 110;
        PopSecurity security = PopSecurity::Auto;
        QString webHost; // empty: no web step
        quint16 webPort = 443;
        bool webTls = true;
        QString caFile;
    };
    // The target the settings name, as a mail check reaches it.
    static Target fromSettings(const SettingsStore& settings);

    ConnectionCheck(Target target, QTextStream& out, int timeoutMs = 15000);
    // Runs every step; password is used only with a user name. True when all passed.
    bool run(const QString& user, const QString& password);

private:
    bool pop3(const QString& user, const QString& password);
    bool web();
    bool lookup(const QString& host, QString* address);
    bool connectTo(QSslSocket& socket, const QString& address, quint16 port, bool tls, const QString& name);
    bool handshake(QSslSocket& socket, const QString& step, const QString& name);
    // One command and its status line (or "(no answer)"); true for +OK.
    bool command(QSslSocket& socket, const QByteArray& line, QByteArray* reply);
    bool readLine(QSslSocket& socket, QByteArray* line);
    void start() { m_step.start(); }
    void pass(const QString& step, const QString& detail);
    bool fail(const QString& step, const QString& detail, const QString& diagnosis);

    Target m_target;
    QTextStream& m_out;
    int m_timeoutMs;
    QSslConfiguration m_tls;
    QElapsedTimer m_step;
    QString m_prefix; // "web " for the web site's steps
};

// Reads the password for user from the terminal without echo (a line of standard input when that is no terminal).
QString ReadPassword(const QString& user);

// The whole of `postern --check [--user name]`: needs a QCoreApplication; returns the exit code (0 all passed,
// 1 a step failed).
int RunConnectionCheck(const QString& user);

} // namespace postern
