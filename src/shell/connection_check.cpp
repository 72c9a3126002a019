/*
 * Runs a command-line check of the configured POP3 host and then, if that passed, of the web host,
 * printing an "ok" or "FAIL" line for each step with the time it took. run calls pop3 and then
 * web. Each of them goes through lookup, connectTo and, for TLS, handshake, and pop3 also speaks
 * POP3 through command and readLine. Every step calls start to reset the shared timer m_step,
 * which pass and fail then read. fail always returns false, so callers stop at the first failed
 * step. RunConnectionCheck joins the settings, the password prompt and the exit code.
 */
#include "shell/connection_check.h"

#include "platform/hostport.h"
#include "platform/settings.h"
#include "pop3_upstream/upstream_client.h"
#include "shell/service_settings.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QSslCertificate>
#include <QSslSocket>
#include <QStringList>

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace postern {

namespace {

// Builds one line from the certificate. For example, an issuer with common name "Example CA" and
// organization "Example Org" gives "issuer Example CA (Example Org)". A missing common name prints
// "?", and the expiry is given in UTC ISO form.
QString certificateText(const QSslCertificate& certificate) {
    const auto name = [](const QStringList& parts) { return parts.isEmpty() ? QStringLiteral("?") : parts.join(u' '); };
    QString issuer = name(certificate.issuerInfo(QSslCertificate::CommonName));
    if (const QStringList organization = certificate.issuerInfo(QSslCertificate::Organization); !organization.isEmpty())
        issuer += QStringLiteral(" (%1)").arg(organization.join(u' '));
    return QStringLiteral("subject %1, issuer %2, valid until %3")
        .arg(name(certificate.subjectInfo(QSslCertificate::CommonName)), issuer,
             certificate.expiryDate().toUTC().toString(Qt::ISODate));
}

// Turns a classified TLS failure into a hint that names the host. Handshake and any other value
// fall through to the general sentence after the switch.
QString tlsDiagnosis(TlsFailure failure, const QString& host) {
    switch (failure) {
    case TlsFailure::Untrusted:
        return QStringLiteral("the certificate of %1 is not signed by a CA this computer trusts; if the service uses "
                              "a private CA, name its PEM file as \"CaFile\" in the settings")
            .arg(host);
    case TlsFailure::Expired:
        return QStringLiteral("the certificate of %1 has expired or is not yet valid (check this computer's clock)")
            .arg(host);
    case TlsFailure::HostName:
        return QStringLiteral("the certificate is for another name than %1: check the host name in the settings")
            .arg(host);
    default:
        break;
    }
    return QStringLiteral("the encrypted connection to %1 could not be set up").arg(host);
}

} // namespace

ConnectionCheck::Target ConnectionCheck::fromSettings(const SettingsStore& settings) {
    const Pop3ServiceConfig config = ServiceConfigFromSettings({}, settings);
    Target target;
    target.popHost = config.upstreamHost;
    target.popPort = config.upstreamPort;
    target.security = config.upstreamSecurity;
    target.caFile = config.caFile;
    const WebOrigin web = settings.webHost();
    target.webHost = web.hostPort.host;
    target.webPort = web.hostPort.port;
    target.webTls = web.secure;
    return target;
}

ConnectionCheck::ConnectionCheck(Target target, QTextStream& out, int timeoutMs)
    : m_target(std::move(target)), m_out(out), m_timeoutMs(timeoutMs),
      m_tls(UpstreamTlsConfiguration(m_target.caFile)) {}

// The web step runs only after POP3 passed, and counts as passed when no web host is set. A failed
// POP3 step sets site to true, so pop alone decides the result. The flush makes sure all output is
// written even if the caller exits at once.
bool ConnectionCheck::run(const QString& user, const QString& password) {
    const bool pop = pop3(user, password);
    const bool site = !pop || m_target.webHost.isEmpty() || web();
    m_out.flush();
    return pop && site;
}

// The step name, with its prefix, is padded to 20 columns and the milliseconds are right-aligned
// in 5, e.g. "ok    web name lookup      12 ms  host". Each line is flushed because the steps
// block, so progress shows as it happens.
void ConnectionCheck::pass(const QString& step, const QString& detail) {
    m_out << QStringLiteral("ok    %1 %2 ms  %3\n").arg(m_prefix + step, -20).arg(m_step.elapsed(), 5).arg(detail);
    m_out.flush();
}

// Returns false so that a caller can end with return fail(...).
bool ConnectionCheck::fail(const QString& step, const QString& detail, const QString& diagnosis) {
    m_out << QStringLiteral("FAIL  %1 %2 ms  %3\n").arg(m_prefix + step, -20).arg(m_step.elapsed(), 5).arg(detail)
          << QStringLiteral("diagnosis: %1\n").arg(diagnosis);
    m_out.flush();
    return false;
}

// A literal IP address skips the resolver and is reported as given. Otherwise QHostInfo::fromName
// blocks until the lookup finishes. The first address is the one connected to, while all of them
// are listed. A resolver error or an empty address list fails the step.
bool ConnectionCheck::lookup(const QString& host, QString* address) {
    start();
    if (QHostAddress literal; literal.setAddress(host)) {
        *address = host;
        pass(QStringLiteral("name lookup"), host);
        return true;
    }
    const QHostInfo info = QHostInfo::fromName(host);
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        return fail(QStringLiteral("name lookup"), host + QStringLiteral(": ") + info.errorString(),
                    QStringLiteral("the name %1 cannot be looked up: check the host in the settings and the "
                                   "computer's network and name server")
                        .arg(host));
    }
    *address = info.addresses().constFirst().toString();
    QStringList all;
    for (const QHostAddress& a : info.addresses())
        all << a.toString();
    pass(QStringLiteral("name lookup"), host + QStringLiteral(": ") + all.join(u' '));
    return true;
}

// Connects by address but verifies the certificate against the configured host name, not the IP.
// The TLS configuration, which includes the CA file, is set before connecting, so a later STLS
// upgrade on this socket uses it as well.
bool ConnectionCheck::connectTo(QSslSocket& socket, const QString& address, quint16 port, bool tls,
                                const QString& name) {
    start();
    socket.setSslConfiguration(m_tls);
    socket.setPeerVerifyName(name);
    socket.connectToHost(address, port);
    const QString where = QStringLiteral("%1 port %2").arg(address).arg(port);
    if (!socket.waitForConnected(m_timeoutMs)) {
        return fail(QStringLiteral("connection"), where + QStringLiteral(": ") + socket.errorString(),
                    QStringLiteral("nothing answers on %1 port %2: the host is down, the port is wrong, or a "
                                   "firewall is in the way")
                        .arg(name)
                        .arg(port));
    }
    pass(QStringLiteral("connection"), where);
    // A plain connection ends here. Otherwise the handshake is timed and reported as a step of its
    // own.
    return !tls || handshake(socket, QStringLiteral("TLS"), name);
}

// The sslErrors list is collected because it says more than the socket's error string. The listed
// errors are shown and classified; when none were reported, the failure counts as Handshake and
// gets the general diagnosis.
bool ConnectionCheck::handshake(QSslSocket& socket, const QString& step, const QString& name) {
    start();
    QList<QSslError> errors;
    QObject::connect(&socket, &QSslSocket::sslErrors, &socket,
                     [&errors](const QList<QSslError>& list) { errors = list; });
    socket.startClientEncryption();
    if (!socket.waitForEncrypted(m_timeoutMs)) {
        QStringList texts;
        for (const QSslError& error : std::as_const(errors))
            texts << error.errorString();
        const QString detail = texts.isEmpty() ? socket.errorString() : texts.join(QStringLiteral("; "));
        const TlsFailure failure = errors.isEmpty() ? TlsFailure::Handshake : UpstreamClient::classify(errors);
        return fail(step, detail, tlsDiagnosis(failure, name));
    }
    // Only TLS 1.3 is named; every other version is reported as "TLS".
    pass(step, socket.sessionProtocol() == QSsl::TlsV1_3
                   ? QStringLiteral("TLS 1.3, ") + certificateText(socket.peerCertificate())
                   : QStringLiteral("TLS, ") + certificateText(socket.peerCertificate()));
    return true;
}

// Waits until a whole line is buffered, giving each wait up to the timeout. If no data comes, it
// returns false and leaves line unchanged. trimmed drops the CRLF.
bool ConnectionCheck::readLine(QSslSocket& socket, QByteArray* line) {
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(m_timeoutMs))
            return false;
    }
    *line = socket.readLine().trimmed();
    return true;
}

// POP3 commands end in CRLF, and a status line starting with "+OK" means success.
bool ConnectionCheck::command(QSslSocket& socket, const QByteArray& line, QByteArray* reply) {
    socket.write(line + "\r\n");
    if (!readLine(socket, reply))
        *reply = "(no answer)";
    return reply->startsWith("+OK");
}

bool ConnectionCheck::pop3(const QString& user, const QString& password) {
    const QString& host = m_target.popHost;
    QString address;
    if (!lookup(host, &address))
        return false;
    // Implicit TLS is used when security is Tls, or when it is Auto on port 995. For example, Auto
    // on port 110 starts in plain text and then looks for STLS.
    const bool implicitTls =
        m_target.security == PopSecurity::Tls || (m_target.security == PopSecurity::Auto && m_target.popPort == 995);
    QSslSocket socket;
    if (!connectTo(socket, address, m_target.popPort, implicitTls, host))
        return false;
    start();
    QByteArray line;
    // The first line must begin with "+OK". At most 200 bytes of it are shown.
    if (!readLine(socket, &line) || !line.startsWith("+OK")) {
        return fail(QStringLiteral("greeting"), QString::fromLatin1(line.left(200)),
                    QStringLiteral("%1 port %2 does not greet as a POP3 server: check the host and port")
                        .arg(host)
                        .arg(m_target.popPort));
    }
    pass(QStringLiteral("greeting"), QString::fromLatin1(line.left(200)));

    // The capabilities, each a line up to ".".
    const auto capabilities = [&](QStringList* words) {
        start();
        QByteArray status;
        // A server without CAPA does not fail the check. The step passes with the server's answer
        // and the list stays empty, so STLS then counts as not offered.
        if (!command(socket, "CAPA", &status)) {
            pass(QStringLiteral("capabilities"),
                 QStringLiteral("not listed: ") + QString::fromLatin1(status.left(200)));
            return false;
        }
        QByteArray item;
        // Lines are collected until the lone "." that ends the list; a timeout also ends it.
        while (readLine(socket, &item) && item != ".")
            *words << QString::fromLatin1(item);
        pass(QStringLiteral("capabilities"), words->join(u' '));
        return true;
    };
    QStringList words;
    capabilities(&words);
    // No upgrade is tried with implicit TLS or with security None. Auto without STLS passes with a
    // warning, and any other setting requires STLS: if it is missing or refused, the step fails.
    if (!implicitTls && m_target.security != PopSecurity::None) {
        const bool offered = words.contains(QStringLiteral("STLS"), Qt::CaseInsensitive);
        if (!offered && m_target.security == PopSecurity::Auto) {
            start();
            pass(QStringLiteral("TLS"), QStringLiteral("not offered: the login goes unencrypted"));
        } else {
            start();
            QByteArray status;
            if (!offered || !command(socket, "STLS", &status)) {
                return fail(
                    QStringLiteral("TLS"), offered ? QString::fromLatin1(status) : QStringLiteral("no STLS"),
                    QStringLiteral("%1 does not encrypt the connection, and \"PopSecurity\" requires it").arg(host));
            }
            if (!handshake(socket, QStringLiteral("TLS"), host))
                return false;
            // Capabilities are asked for again over the encrypted connection, because POP3 clients
            // must drop what they learned before STLS.
            words.clear();
            capabilities(&words);
        }
    }

    if (!user.isEmpty()) {
        start();
        QByteArray status;
        // PASS is sent only if USER got "+OK". status holds the last answer, which is the one
        // shown on failure.
        const bool ok =
            command(socket, "USER " + user.toUtf8(), &status) && command(socket, "PASS " + password.toUtf8(), &status);
        if (!ok) {
            // The host's answer may say more (AUTH, IN-USE, SYS/TEMP); it never repeats the password.
            return fail(QStringLiteral("login"), QString::fromLatin1(status.left(200)),
                        QStringLiteral("the service refused the user name or password: they are those of your "
                                       "KorvaMail account, as your mail program uses them"));
        }
        pass(QStringLiteral("login"), user);
    }
    // The QUIT answer is reported but not checked, so POP3 passes from here on. No message is
    // fetched or deleted.
    start();
    QByteArray status;
    command(socket, "QUIT", &status);
    pass(QStringLiteral("quit"), QString::fromLatin1(status.left(200)));
    return true;
}

bool ConnectionCheck::web() {
    // From here every line carries the "web " prefix. Only the name lookup, the connection and, if
    // configured, TLS are tried; no HTTP request is sent.
    m_prefix = QStringLiteral("web ");
    QString address;
    if (!lookup(m_target.webHost, &address))
        return false;
    QSslSocket socket;
    return connectTo(socket, address, m_target.webPort, m_target.webTls, m_target.webHost);
}

QString ReadPassword(const QString& user) {
    // The prompt goes to standard error, so standard output holds only the step lines.
    std::fprintf(stderr, "Password for %s: ", user.toLocal8Bit().constData());
    std::fflush(stderr);
    termios saved{};
    // Echo is turned off only when standard input is a terminal whose settings could be read. The
    // saved settings are restored afterwards.
    const bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    QByteArray line;
    char buffer[256];
    // Reads in 256-byte chunks until a newline or end of input, so longer passwords are read
    // whole.
    while (std::fgets(buffer, sizeof buffer, stdin)) {
        line += buffer;
        if (line.endsWith('\n'))
            break;
    }
    if (terminal)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // Prints the newline that the unechoed Enter key did not show.
    std::fputc('\n', stderr);
    // Trailing CR and LF are removed, e.g. "secret\r\n" becomes "secret".
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromLocal8Bit(line);
}

int RunConnectionCheck(const QString& user) {
    const SettingsStore settings;
    QTextStream out(stdout);
    // The password is asked for only when a user name is given, and before any step runs. The exit
    // code is 0 if every step passed and 1 otherwise.
    const QString password = user.isEmpty() ? QString() : ReadPassword(user);
    ConnectionCheck check(ConnectionCheck::fromSettings(settings), out);
    return check.run(user, password) ? 0 : 1;
}

} // namespace postern
