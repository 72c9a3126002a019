// What real mail programs hear from the program's local POP3 service when the service's host (a real dovecot) is
// down, refuses TLS, or says the mailbox is busy; how two accounts and two sessions of one account share the
// service; and that another user of the machine is turned away. Mail programs take "-ERR" to PASS for a wrong
// password (Thunderbird then offers to forget the saved one), so only a wrong password may be answered so.
#include "dovecot/dovecot_fixture.h"
#include "dovecot/mail_corpus.h"
#include "e2e_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace postern;
using namespace postern::test;

namespace {

enum class Upstream { Stopped, NoTls, HostLocked, WrongPassword };
enum class Client { Poplib, Mpop };

// One run of mpop against the relay, as a user's rc file sets it up; its output and exit status.
struct MpopRun {
    int exitCode = -1;
    QString output;
};

MpopRun runMpop(quint16 port, const QString& user, const QString& password) {
    QTemporaryDir dir;
    const QString rc = dir.filePath(QStringLiteral("rc"));
    QFile file(rc);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(QStringLiteral("account default\nhost 127.0.0.1\nport %1\nuser \"%2\"\npassword \"%3\"\nauth user\n"
                              "tls off\ntimeout 120\nkeep on\nuidls_file %4\ndelivery mbox %5\n")
                   .arg(port)
                   .arg(user, password, dir.filePath(QStringLiteral("uidls")), dir.filePath(QStringLiteral("mbox")))
                   .toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("mpop"), {QStringLiteral("-C"), rc});
    QSignalSpy finished(&process, &QProcess::finished); // the relay runs on this event loop meanwhile
    if (!finished.wait(180000)) {
        process.kill();
        return {};
    }
    return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
}

} // namespace

Q_DECLARE_METATYPE(Upstream)
Q_DECLARE_METATYPE(Client)

class TestRelayAccounts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void whatTheMailProgramHears_data();
    void whatTheMailProgramHears();
    void accountsAreServedSideBySide_data();
    void accountsAreServedSideBySide();
    void secondSessionOfAnAccountWaits();
    void otherUsersAreTurnedAway();

private:
    DovecotFixture m_dovecot;
    const QList<CorpusMessage> m_corpus = hardCorpus();
};

void TestRelayAccounts::initTestCase() {
    m_dovecot.setLockSessions(true); // as most hosts: one session of a mailbox at a time
    QVERIFY2(m_dovecot.start(), qPrintable(m_dovecot.errorString()));
}

void TestRelayAccounts::init() {
    if (!m_dovecot.isRunning())
        QVERIFY2(m_dovecot.start(), qPrintable(m_dovecot.errorString()));
}

void TestRelayAccounts::whatTheMailProgramHears_data() {
    QTest::addColumn<Upstream>("upstream");
    QTest::addColumn<Client>("client");
    QTest::addColumn<QString>("failure"); // the "-ERR" line's start: at STAT, or at PASS for a wrong password
    for (const Client client : {Client::Poplib, Client::Mpop}) {
        const char* name = client == Client::Poplib ? "poplib" : "mpop";
        QTest::addRow("%s, host stopped", name) << Upstream::Stopped << client << QStringLiteral("-ERR [SYS/TEMP]");
        QTest::addRow("%s, host offers no TLS", name) << Upstream::NoTls << client << QStringLiteral("-ERR [SYS/TEMP]");
        QTest::addRow("%s, mailbox locked by another session", name)
            << Upstream::HostLocked << client << QStringLiteral("-ERR [IN-USE]");
        QTest::addRow("%s, wrong password", name) << Upstream::WrongPassword << client << QStringLiteral("-ERR [AUTH]");
    }
}

void TestRelayAccounts::whatTheMailProgramHears() {
    QFETCH(Upstream, upstream);
    QFETCH(Client, client);
    QFETCH(QString, failure);
    QVERIFY2(m_dovecot.resetMaildir(contentsOf(m_corpus.mid(0, 3))), qPrintable(m_dovecot.errorString()));
    Relay relay(m_dovecot.port(), 30000); // dovecot waits 10 s for a lock before it answers [IN-USE]
    Pop3ServiceConfig config = relay.service.config();
    config.loginRetryDelayMs = 100;
    if (upstream == Upstream::NoTls)
        config.upstreamSecurity = PopSecurity::StartTls; // required, and the host offers none
    relay.service.setConfig(config);
    QVERIFY(relay.listen());

    Pop3Wire holder; // another session of the host's, holding the mailbox's lock
    if (upstream == Upstream::HostLocked) {
        QVERIFY(holder.connectTo(m_dovecot.port()).startsWith("+OK"));
        QVERIFY(holder.logIn(m_dovecot.user(), m_dovecot.password()));
    }
    if (upstream == Upstream::Stopped)
        m_dovecot.stop();
    const QString password = upstream == Upstream::WrongPassword ? QStringLiteral("not it") : m_dovecot.password();

    if (client == Client::Poplib) {
        PythonPop3Run run;
        auto options = PythonPop3Run::loginAs(m_dovecot, relay.port());
        options.password = password;
        run.start(options);
        QVERIFY2(run.finish(), qPrintable(run.diagnostics()));
        const QJsonObject r = run.result();
        QCOMPARE(run.exitCode(), 2);
        QVERIFY2(r.value(QLatin1String("error")).toString().startsWith(failure), qPrintable(run.diagnostics()));
        if (upstream == Upstream::WrongPassword) {
            QVERIFY(!r.contains(QLatin1String("pass")));
        } else {
            // The password was taken; the mailbox command says why there is no mail, in words.
            QCOMPARE(r.value(QLatin1String("pass")).toString(), QStringLiteral("+OK Password for account is correct"));
            QVERIFY(!r.contains(QLatin1String("stat")));
            QVERIFY(r.value(QLatin1String("error")).toString().size() > failure.size() + 10);
        }
    } else {
        const MpopRun run = runMpop(relay.port(), m_dovecot.user(), password);
        QVERIFY2(run.exitCode > 0, qPrintable(run.output));
        QVERIFY2(run.output.contains(failure), qPrintable(run.output));
        // mpop says "authentication failed" (and exits with EX_NOPERM, 77) for a refused password only.
        const bool authFailed = run.output.contains(QLatin1String("authentication failed")) || run.exitCode == 77;
        QVERIFY2(authFailed == (upstream == Upstream::WrongPassword), qPrintable(run.output));
    }
    if (upstream == Upstream::Stopped)
        QVERIFY2(m_dovecot.start(), qPrintable(m_dovecot.errorString()));
    holder.command("QUIT");
    // Nothing was deleted upstream.
    QTRY_VERIFY_WITH_TIMEOUT(!relay.service.upstreamBusy(), 30000);
    QCOMPARE(m_dovecot.messagesOnServer().size(), 3);
}

// Two accounts at once: neither waits for the other, and each gets only its own mail.
void TestRelayAccounts::accountsAreServedSideBySide_data() {
    QTest::addColumn<bool>("otherFirst");
    QTest::newRow("first account logs in first") << false;
    QTest::newRow("second account logs in first") << true;
}

void TestRelayAccounts::accountsAreServedSideBySide() {
    QFETCH(bool, otherFirst);
    const QList<QByteArray> mine = contentsOf(m_corpus.mid(0, 2));
    const QList<QByteArray> others = contentsOf(m_corpus.mid(2, 3));
    QVERIFY2(m_dovecot.resetMaildir(mine), qPrintable(m_dovecot.errorString()));
    QVERIFY2(m_dovecot.resetMaildir(others, DovecotFixture::Box::Other), qPrintable(m_dovecot.errorString()));
    Relay relay(m_dovecot.port());
    QVERIFY(relay.listen());

    Pop3Wire first, second;
    QVERIFY(first.connectTo(relay.port()).startsWith("+OK"));
    QVERIFY(second.connectTo(relay.port()).startsWith("+OK"));
    Pop3Wire& alice = otherFirst ? second : first;
    Pop3Wire& bob = otherFirst ? first : second;
    const auto logIn = [this](Pop3Wire& wire, bool other) {
        return other ? wire.logIn(m_dovecot.otherUser(), m_dovecot.otherPassword())
                     : wire.logIn(m_dovecot.user(), m_dovecot.password());
    };
    // Both log in while the other holds its mailbox.
    QVERIFY(logIn(first, otherFirst));
    QVERIFY(logIn(second, !otherFirst));
    QVERIFY(alice.command("STAT").startsWith("+OK 2 "));
    QVERIFY(bob.command("STAT").startsWith("+OK 3 "));
    for (int n = 1; n <= 3; ++n) {
        if (n <= 2)
            QCOMPARE(unstuffedBody(alice.command("RETR " + QByteArray::number(n), true)), mine.at(n - 1));
        QCOMPARE(unstuffedBody(bob.command("RETR " + QByteArray::number(n), true)), others.at(n - 1));
    }
    QVERIFY(bob.command("DELE 1").startsWith("+OK"));
    QSignalSpy purged(&relay.service, &Pop3Service::purgeFinished);
    QVERIFY(alice.command("QUIT").startsWith("+OK"));
    QVERIFY(bob.command("QUIT").startsWith("+OK"));
    QVERIFY(purged.size() >= 2 || (purged.wait(30000) && (purged.size() >= 2 || purged.wait(30000))));
    QCOMPARE(relay.service.accountCount(), 2);
    QCOMPARE(m_dovecot.messagesOnServer(), mine);
    QCOMPARE(m_dovecot.messagesOnServer(DovecotFixture::Box::Other), others.mid(1));
}

// A second session of the same account (a second mail program, or one that checks again at once) waits for the
// first and then gets a fresh check, with what the first left.
void TestRelayAccounts::secondSessionOfAnAccountWaits() {
    const QList<QByteArray> messages = contentsOf(m_corpus.mid(0, 3));
    QVERIFY2(m_dovecot.resetMaildir(messages), qPrintable(m_dovecot.errorString()));
    Relay relay(m_dovecot.port());
    QVERIFY(relay.listen());
    Pop3Wire first;
    QVERIFY(first.connectTo(relay.port()).startsWith("+OK"));
    QVERIFY(first.logIn(m_dovecot.user(), m_dovecot.password()));
    QVERIFY(first.command("DELE 1").startsWith("+OK"));

    // poplib logs in meanwhile; its PASS waits until the first session has quit.
    PythonPop3Run run;
    auto options = PythonPop3Run::loginAs(m_dovecot, relay.port());
    options.retr = QStringLiteral("all");
    QTemporaryDir out;
    options.outDir = out.path();
    QSignalSpy started(&relay.service, &Pop3Service::sessionStarted);
    run.start(options);
    QVERIFY(started.wait(30000));
    QVERIFY(first.command("NOOP").startsWith("+OK"));
    QVERIFY(first.command("QUIT").startsWith("+OK"));
    QVERIFY2(run.finish(), qPrintable(run.diagnostics()));
    QCOMPARE(run.exitCode(), 0);
    QCOMPARE(readFilesSorted(out.path()), messages.mid(1));
    QCOMPARE(m_dovecot.messagesOnServer(), messages.mid(1));
}

// A process of another user connects: closed before the greeting, nothing relayed upstream. A child process that
// gives up root for another uid, where the test runs as root; otherwise the service is told to serve another user.
void TestRelayAccounts::otherUsersAreTurnedAway() {
    QVERIFY2(m_dovecot.resetMaildir(contentsOf(m_corpus.mid(0, 1))), qPrintable(m_dovecot.errorString()));
    Relay relay(m_dovecot.port());
    QVERIFY(relay.listen());
    const int loginsBefore = int(m_dovecot.logText().count(QLatin1String("Login: ")));
    const QString script =
        QStringLiteral("import os, socket, sys, encodings.idna\n" // what it loads later, while it may read it
                       "if os.geteuid() == 0:\n"
                       "    os.setgid(65534); os.setuid(65534)\n"
                       "s = socket.create_connection(('127.0.0.1', %1), timeout=60)\n"
                       "s.sendall(b'USER %2\\r\\nPASS %3\\r\\n')\n"
                       "try:\n"
                       "    got = s.recv(1000)\n"
                       "except ConnectionResetError:\n" // closed with its input unread
                       "    got = b''\n"
                       "sys.stdout.write('uid=%d got=%r' % (os.geteuid(), got))\n")
            .arg(relay.port())
            .arg(m_dovecot.user(), m_dovecot.password());
    if (::geteuid() != 0)
        relay.service.setOwner(::geteuid() + 1);
    QProcess child;
    child.start(QStringLiteral("python3"), {QStringLiteral("-c"), script});
    QSignalSpy finished(&child, &QProcess::finished);
    QVERIFY(finished.wait(60000));
    const QString said = QString::fromUtf8(child.readAllStandardOutput());
    QVERIFY2(said.endsWith(QLatin1String("got=b''")),
             qPrintable(said + QString::fromUtf8(child.readAllStandardError())));
    QCOMPARE(relay.service.sessionCount(), 0);
    QVERIFY(!relay.service.upstreamBusy());
    QCOMPARE(int(m_dovecot.logText().count(QLatin1String("Login: "))), loginsBefore);

    // The user's own mail program is served as ever.
    relay.service.setOwner(::geteuid());
    PoplibCheck check(m_dovecot, relay.port());
    check.options.retr = QStringLiteral("none");
    QVERIFY2(check.run(), qPrintable(check.diagnostics()));
}

QTEST_GUILESS_MAIN(TestRelayAccounts)
#include "tst_relay_accounts.moc"
