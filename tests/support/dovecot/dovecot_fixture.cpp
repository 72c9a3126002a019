/*
 * Runs a private dovecot POP3 server for tests out of a QTemporaryDir, which holds its config,
 * passwd-file, log and two maildirs. start() writes the config through writeConfig(), launches the
 * master with startOnce(), and polls for a "+OK" greeting, trying fresh loopback ports up to
 * kStartAttempts times. Maildir changes (resetMaildir, writeMessage, messagesOnServer) first wait
 * until no "pop3" child of the master is left, found by scanning /proc. m_delivered numbers each
 * box's messages so that file names, and so POP3 order, follow write order. Under root, files are
 * chowned to the "mail" user found by the constructor.
 */
#include "dovecot/dovecot_fixture.h"

#include "files/files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace postern::test {

namespace {

// Each attempt after the first draws both ports anew, in case the earlier ones were taken between
// the probe and dovecot's bind.
constexpr int kStartAttempts = 5;
// Covers the master's startup and its first pop3-login fork; startOnce gives up on the attempt
// after this.
constexpr int kGreetingTimeoutMs = 15000;

// Binding port 0 lets the OS choose a free loopback port; the probe closes on return, so the port
// is only likely to be free. Returns 0 when listening fails.
quint16 pickFreePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

} // namespace

// QTemporaryDir fills in the XXXXXX and deletes the folder when the fixture is destroyed, after
// ~DovecotFixture has stopped the server.
DovecotFixture::DovecotFixture() : m_dir(QStringLiteral("/tmp/postern-dovecot-XXXXXX")) {
    // dovecot refuses to run mail processes as root: as root the mailbox belongs to the "mail" user, otherwise
    // everything runs as the calling user.
    if (::geteuid() == 0) {
        // Running as root without a "mail" account leaves both ids at 0.
        if (const passwd* pw = ::getpwnam("mail")) {
            m_mailUid = pw->pw_uid;
            m_mailGid = pw->pw_gid;
        }
    } else {
        m_mailUid = ::geteuid();
        m_mailGid = ::getegid();
    }
}

DovecotFixture::~DovecotFixture() {
    stop();
}

QString DovecotFixture::supportDir() {
    return QStringLiteral(POSTERN_DOVECOT_SUPPORT_DIR);
}

// Both maildirs lie under the one home folder, so giveToMailUser(home) in resetMaildir covers the
// other box too.
QString DovecotFixture::maildirPath(Box box) const {
    return m_dir.filePath(box == Box::Main ? QStringLiteral("home/Maildir") : QStringLiteral("home/Other/Maildir"));
}

QString DovecotFixture::logText() const {
    QFile f(m_dir.filePath(QStringLiteral("dovecot.log")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QList<int> DovecotFixture::retrievals() const {
    QList<int> counts;
    // For a line such as "... Logged out top=0/0, retr=3/1200, ..." the capture is "3"; lines
    // without "Logged out" are skipped.
    static const QRegularExpression loggedOut(QStringLiteral(R"(Logged out .*\bretr=(\d+)/)"));
    for (const QString& line : logText().split(u'\n')) {
        const QRegularExpressionMatch match = loggedOut.match(line);
        if (match.hasMatch())
            counts.append(match.captured(1).toInt());
    }
    return counts;
}

// Without root, files already belong to the calling user, who is also the mail user, so nothing
// changes. As root, the path and everything under it, hidden entries included, goes to
// m_mailUid:m_mailGid.
bool DovecotFixture::giveToMailUser(const QString& path) const {
    if (::geteuid() != 0)
        return true;
    bool ok = ::chown(QFile::encodeName(path).constData(), m_mailUid, m_mailGid) == 0;
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    // Putting chown before "&& ok" keeps it running on every entry after a failure, while ok
    // remembers that one failed.
    while (it.hasNext())
        ok = ::chown(QFile::encodeName(it.next()).constData(), m_mailUid, m_mailGid) == 0 && ok;
    return ok;
}

void DovecotFixture::setCertificate(const QString& certFile, const QString& keyFile) {
    m_certFile = certFile;
    m_keyFile = keyFile;
}

bool DovecotFixture::writeConfig() {
    const QString root = m_dir.path();
    QString users;
    // As root no login or internal user is named; otherwise both are set to the caller's account
    // name.
    if (::geteuid() != 0) {
        const passwd* pw = ::getpwuid(::geteuid());
        const QString me = pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
        users = QStringLiteral("default_internal_user = %1\ndefault_login_user = %1\n").arg(me);
    }
    // With TLS, no login before the handshake, on either listener. dovecot still counts a client on its own
    // address as secure, so on loopback the log's Login line (" TLS" or " secured") tells how a login came.
    const QString tls = hasTls() ? QStringLiteral("ssl = required\n"
                                                  "ssl_cert = <%1\n"
                                                  "ssl_key = <%2\n"
                                                  "disable_plaintext_auth = yes\n")
                                       .arg(m_certFile, m_keyFile)
                                 : QStringLiteral("ssl = no\n"
                                                  "disable_plaintext_auth = no\n");
    // The three-argument arg fills %1 to %3, and each later arg takes the lowest placeholder left,
    // so %4 to %10 follow the call order. first_valid_uid is the lesser of the mail uid and 8, so
    // the mail uid is never below it. Without a certificate the pop3s port is tlsPort(), which is
    // 0.
    const QString conf = QStringLiteral("base_dir = %1/run\n"
                                        "state_dir = %1/state\n"
                                        "instance_name = postern-%2\n"
                                        "log_path = %1/dovecot.log\n"
                                        "%3"
                                        "protocols = pop3\n"
                                        "pop3_lock_session = %10\n"
                                        "listen = 127.0.0.1\n"
                                        "%8"
                                        "auth_mechanisms = plain\n"
                                        "auth_failure_delay = 0\n"
                                        "first_valid_uid = %4\n"
                                        "mail_location = maildir:~/Maildir\n"
                                        "passdb {\n"
                                        "  driver = passwd-file\n"
                                        "  args = scheme=PLAIN %1/passwd\n"
                                        "}\n"
                                        "userdb {\n"
                                        "  driver = static\n"
                                        "  args = uid=%5 gid=%6 home=%1/home\n"
                                        "}\n"
                                        "service pop3-login {\n"
                                        "  inet_listener pop3 {\n"
                                        "    port = %7\n"
                                        "  }\n"
                                        "  inet_listener pop3s {\n"
                                        "    port = %9\n"
                                        "  }\n"
                                        "}\n")
                             .arg(root, QDir(root).dirName(), users)
                             .arg(std::min<uint>(m_mailUid, 8))
                             .arg(m_mailUid)
                             .arg(m_mailGid)
                             .arg(m_port)
                             .arg(tls, QString::number(tlsPort()))
                             .arg(m_lockSessions ? QStringLiteral("yes") : QStringLiteral("no"));
    // One passwd-file line per login name, "name:{PLAIN}password": user(), then alias 1 to 64, all
    // with the same password and the static userdb home.
    QByteArray passwd = user().toUtf8() + ":{PLAIN}" + password().toUtf8() + "\n";
    for (int n = 1; n <= aliasCount(); ++n)
        passwd += alias(n).toUtf8() + ":{PLAIN}" + password().toUtf8() + "\n";
    // The other account's mail location comes with its password entry; the rest of its userdb is the static one.
    passwd += otherUser().toUtf8() + ":{PLAIN}" + otherPassword().toUtf8() +
              "::::::userdb_mail=maildir:" + QFile::encodeName(maildirPath(Box::Other)) + "\n";
    return writeFile(m_dir.filePath(QStringLiteral("dovecot.conf")), conf.toUtf8()) &&
           writeFile(m_dir.filePath(QStringLiteral("passwd")), passwd);
}

bool DovecotFixture::start() {
    if (isRunning())
        return true;
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder: ") + m_dir.errorString();
        return false;
    }
    // The mail user must be able to walk down to its home.
    QFile::setPermissions(m_dir.path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    QDir(m_dir.path()).mkpath(QStringLiteral("run"));
    QDir(m_dir.path()).mkpath(QStringLiteral("state"));
    if (!QFileInfo::exists(maildirPath()) && !resetMaildir({}))
        return false;
    if (!QFileInfo::exists(maildirPath(Box::Other)) && !resetMaildir({}, Box::Other))
        return false;

    // On the first attempt, ports kept from an earlier start are reused; a port of 0 means none
    // was chosen yet.
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        // Keep the earlier ports on a restart; others only when those are taken.
        if (m_port == 0 || attempt > 0)
            m_port = pickFreePort();
        // The TLS port is redrawn until it differs from the plain one, and also when a kept value
        // collides with a newly drawn m_port.
        if (m_tlsPort == 0 || m_tlsPort == m_port || attempt > 0) {
            do
                m_tlsPort = pickFreePort();
            while (m_tlsPort == m_port);
        }
        if (startOnce())
            return true;
    }
    return false;
}

bool DovecotFixture::startOnce() {
    if (!writeConfig()) {
        m_error = QStringLiteral("cannot write the dovecot config in ") + m_dir.path();
        return false;
    }
    // A new QProcess each attempt; one left from a failed attempt was already released through
    // stop().
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // Should the test process die without cleaning up, the server goes with it.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // /usr/sbin is not on every user's PATH.
    QString program = QStandardPaths::findExecutable(QStringLiteral("dovecot"));
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(QStringLiteral("dovecot"),
                                                 {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
    // -F keeps the master in the foreground, so QProcess tracks its lifetime and stop() can signal
    // it. If no executable is found, the bare name is tried and waitForStarted reports the error.
    m_process->start(program.isEmpty() ? QStringLiteral("dovecot") : program,
                     {QStringLiteral("-F"), QStringLiteral("-c"), m_dir.filePath(QStringLiteral("dovecot.conf"))});
    if (!m_process->waitForStarted(5000)) {
        m_error = QStringLiteral("cannot run dovecot: ") + m_process->errorString();
        m_process.reset();
        return false;
    }
    // On failure the merged output and the log go into m_error before the process is stopped.
    if (waitForGreeting(kGreetingTimeoutMs))
        return true;
    m_error = QStringLiteral("dovecot did not greet on port %1. Output: %2\nLog:\n%3")
                  .arg(m_port)
                  .arg(QString::fromLocal8Bit(m_process->readAll()), logText());
    stop();
    return false;
}

bool DovecotFixture::waitForGreeting(int timeoutMs) {
    // The master binds its listener before it forks pop3-login, so poll until a greeting comes back.
    return QTest::qWaitFor(
               [this] {
                   // Returning true ends the wait early; the trailing isRunning() then turns the
                   // result into false.
                   if (!isRunning())
                       return true; // gave up: the check below tells
                   QTcpSocket probe;
                   probe.connectToHost(QHostAddress::LocalHost, m_port);
                   if (!probe.waitForConnected(1000))
                       return false;
                   // A greeting may come in pieces, so reading goes on until a whole line is
                   // there, each wait taking up to 2 seconds.
                   while (!probe.canReadLine())
                       if (!probe.waitForReadyRead(2000))
                           return false;
                   return probe.readLine().startsWith("+OK");
               },
               timeoutMs) &&
           isRunning();
}

bool DovecotFixture::isRunning() const {
    return m_process && m_process->state() == QProcess::Running;
}

// SIGTERM first, with 15 seconds for the master to end its children; then SIGKILL with 5 more. The
// QProcess is released either way.
void DovecotFixture::stop() {
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(15000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}

// Only direct children of the master whose command name is exactly "pop3" count; login and other
// service processes do not.
QList<qint64> DovecotFixture::sessionPids() const {
    QList<qint64> pids;
    if (!isRunning())
        return pids;
    const qint64 master = m_process->processId();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile statFile(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!statFile.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": comm may hold blanks, so read from its closing parenthesis.
        const QByteArray stat = statFile.readAll();
        const qsizetype open = stat.indexOf('(');
        const qsizetype close = stat.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QByteArray comm = stat.mid(open + 1, close - open - 1);
        // For "4321 (pop3) S 1200 ..." the text after ") " splits into "S", "1200", ..., so
        // rest.at(1) is the parent pid 1200.
        const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
        if (rest.size() > 1 && rest.at(1).toLongLong() == master && comm == "pop3")
            pids.append(pid);
    }
    return pids;
}

// When the server is not running, sessionPids() is empty and this returns true at once.
bool DovecotFixture::waitForIdle(int timeoutMs) {
    return QTest::qWaitFor([this] { return sessionPids().isEmpty(); }, timeoutMs);
}

// The order matters: wait for sessions, wipe, recreate new/cur/tmp, reset the counter so numbering
// restarts at the first time stamp, write messages, then chown the whole home. An empty list
// leaves an empty maildir, as start() uses it.
bool DovecotFixture::resetMaildir(const QList<QByteArray>& messages, Box box) {
    if (!waitForIdle()) {
        m_error = QStringLiteral("a POP3 session of dovecot did not end");
        return false;
    }
    const QString home = m_dir.filePath(QStringLiteral("home"));
    QDir(maildirPath(box)).removeRecursively();
    QDir dir;
    if (!dir.mkpath(maildirPath(box) + QStringLiteral("/new")) ||
        !dir.mkpath(maildirPath(box) + QStringLiteral("/cur")) ||
        !dir.mkpath(maildirPath(box) + QStringLiteral("/tmp"))) {
        m_error = QStringLiteral("cannot create the maildir in ") + home;
        return false;
    }
    m_delivered[int(box)] = 0;
    for (const QByteArray& message : messages)
        if (!writeMessage(message, box))
            return false;
    if (!giveToMailUser(home)) {
        m_error = QStringLiteral("cannot give the maildir to the mail user");
        return false;
    }
    return true;
}

bool DovecotFixture::writeMessage(const QByteArray& message, Box box) {
    // dovecot numbers new mail by the time stamp that leads the file name, so one second per message fixes the
    // POP3 order. Written under tmp/ and moved, as maildir asks, so no session sees half a message.
    const QString name =
        QStringLiteral("%1.M%2P1.postern").arg(1000000000 + m_delivered[int(box)]).arg(m_delivered[int(box)]);
    // For the first message of a box the name is "1000000000.M0P1.postern", for the second
    // "1000000001.M1P1.postern"; the file is chowned before the rename into new/.
    const QString staged = maildirPath(box) + QStringLiteral("/tmp/") + name;
    if (!writeFile(staged, message) || !giveToMailUser(staged) ||
        !QFile::rename(staged, maildirPath(box) + QStringLiteral("/new/") + name)) {
        m_error = QStringLiteral("cannot write message %1 into the maildir").arg(m_delivered[int(box)] + 1);
        return false;
    }
    // Counted only on success, so a failed write reuses the same name next time.
    ++m_delivered[int(box)];
    return true;
}

bool DovecotFixture::deliver(const QByteArray& message) {
    return writeMessage(message, Box::Main);
}

// Counts only the Main box, in both new/ and cur/, files written into tmp/ excepted.
int DovecotFixture::countOnServer() const {
    int count = 0;
    for (const char* sub : {"/new", "/cur"})
        count += int(QDir(maildirPath() + QLatin1String(sub)).entryList(QDir::Files).size());
    return count;
}

// The wait's result is not checked; the maildir is read either way.
QList<QByteArray> DovecotFixture::messagesOnServer(Box box) {
    waitForIdle();
    QList<std::pair<QString, QString>> files; // (name without flags, path)
    for (const char* sub : {"new", "cur"}) {
        const QDir d(maildirPath(box) + QLatin1Char('/') + QLatin1String(sub));
        const QStringList names = d.entryList(QDir::Files);
        for (const QString& name : names)
            files.append({name.section(QLatin1Char(':'), 0, 0), d.filePath(name)});
    }
    // Dropping the ":2,flags" suffix makes a message sort the same whether a session left it in
    // new/ or moved it to cur/. The ten-digit time stamps sort in write order as text.
    std::sort(files.begin(), files.end());
    QList<QByteArray> out;
    for (const auto& file : files) {
        QFile f(file.second);
        // An unreadable file still adds an empty entry, so the list keeps one item per message
        // file.
        out.append(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    }
    return out;
}

} // namespace postern::test
