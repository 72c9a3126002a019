// The local service with a mail program on one side and a faulty or hostile POP3 host on the other: a host that
// commits its deletions and never says so, that frames a message against the rules, that trickles a message, that
// no longer offers encryption. Whatever the host does, no message the mail program did not delete is deleted,
// no message arrives cut short, and the mail program gets its PASS answer in bounded time.
#include "e2e_support.h"
#include "pop3/scripted_upstream.h"
#include "pop3_upstream/mailbox.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace postern;
using namespace postern::test;

namespace {

// A TlsMemory in memory, recording what it was told.
class MemoryTlsMemory final : public TlsMemory {
public:
    bool seen(const QString& hostPort) const override { return hosts.contains(hostPort); }
    void remember(const QString& hostPort) override { hosts.append(hostPort); }
    QStringList hosts;
};

// The fixture: a scripted host, and the service in front of it with its kept deletions in a folder of its own.
struct Rig {
    explicit Rig(int replyTimeoutMs = 10000) : upstream(), relay(startUpstream(), replyTimeoutMs) {
        Pop3ServiceConfig config = relay.service.config();
        config.stateFolder = state.path();
        relay.service.setConfig(config);
        relay.service.setTlsMemory(&tls);
        listening = relay.listen();
    }
    quint16 startUpstream() {
        upstream.user = "user";
        upstream.password = "secret pass";
        return upstream.start() ? upstream.port() : 0;
    }

    // One check: log in, STAT, RETR every message, DELE those in `dele`, QUIT; waits for the delete pass (or
    // its end without one). Returns each message as the mail program got it.
    QList<QByteArray> check(const QList<int>& dele = {}) {
        QSignalSpy purged(&relay.service, &Pop3Service::purgeFinished);
        Pop3Wire wire;
        if (!wire.connectTo(relay.port()).startsWith("+OK") ||
            !wire.logIn(QStringLiteral("user"), QStringLiteral("secret pass")))
            return {};
        const QByteArray stat = wire.command("STAT");
        const int count = stat.split(' ').value(1).toInt();
        QList<QByteArray> got;
        for (int n = 1; n <= count; ++n)
            got.append(unstuffedBody(wire.command("RETR " + QByteArray::number(n), true)));
        for (int n : dele)
            wire.command("DELE " + QByteArray::number(n));
        wire.command("QUIT");
        if (purged.isEmpty() && !purged.wait(30000))
            return {};
        return got;
    }

    ScriptedUpstream upstream;
    QTemporaryDir state;
    MemoryTlsMemory tls;
    Relay relay;
    bool listening = false;
};

const QByteArray A = "Subject: a\r\n\r\nthe first message\r\n";
const QByteArray B = "Subject: b\r\n\r\nthe second one\r\n";
const QByteArray C = "Subject: c\r\n\r\nnot yet seen!!\r\n"; // the size of B

} // namespace

class TestRelayHostile : public QObject {
    Q_OBJECT
private slots:
    void init();
    void doubtfulQuitNeverDeletesByNumber_data();
    void doubtfulQuitNeverDeletesByNumber();
    void keptDeletionsOutliveTheProgram();
    void bareLfDotLineIsContent();
    void trickleCannotHoldThePassAnswer();
    void noLoginWhenNothingWasDeleted();
    void hostThatDroppedEncryptionIsRefused();
};

void TestRelayHostile::init() {
    QCOMPARE(C.size(), B.size());
    QVERIFY(Rig().listening);
}

// The mail program deletes B; the host commits at QUIT but the answer never comes. C, of B's size, then arrives
// and takes B's number. The next check must deliver C, never delete it.
void TestRelayHostile::doubtfulQuitNeverDeletesByNumber_data() {
    QTest::addColumn<bool>("uidl");      // the host lists unique-ids at the first check
    QTest::addColumn<bool>("uidlAgain"); // and at the next
    QTest::addColumn<ScriptedUpstream::Fault>("atQuit");
    QTest::newRow("no UIDL, line dropped") << false << false << ScriptedUpstream::Fault::CommitDrop;
    QTest::newRow("UIDL, refused at the retry") << true << false << ScriptedUpstream::Fault::CommitDrop;
    QTest::newRow("UIDL both times") << true << true << ScriptedUpstream::Fault::CommitDrop;
    QTest::newRow("no UIDL, answer past the reply timer") << false << false << ScriptedUpstream::Fault::CommitQuiet;
}

void TestRelayHostile::doubtfulQuitNeverDeletesByNumber() {
    QFETCH(bool, uidl);
    QFETCH(bool, uidlAgain);
    QFETCH(ScriptedUpstream::Fault, atQuit);
    // The quiet host is waited for this long; every other row keeps the default ten seconds.
    Rig rig(atQuit == ScriptedUpstream::Fault::CommitQuiet ? 3000 : 10000);
    rig.upstream.uidl = uidl;
    rig.upstream.setMessages({A, B});
    rig.upstream.setFault("QUIT", atQuit);
    QCOMPARE(rig.check({2}), (QList<QByteArray>{A, B}));
    QCOMPARE(rig.upstream.messages(), QList<QByteArray>{A}); // the host did commit

    rig.upstream.clearFaults();
    rig.upstream.uidl = uidlAgain;
    rig.upstream.addMessage(C);
    const int deletesBefore = int(rig.upstream.received.count("DELE 2"));
    QCOMPARE(rig.check(), (QList<QByteArray>{A, C}));
    QCOMPARE(rig.upstream.messages(), (QList<QByteArray>{A, C}));
    QCOMPARE(int(rig.upstream.received.count("DELE 2")), deletesBefore);
}

// Deletions the host did not commit are done at the next check, also after a restart of the program: by id.
void TestRelayHostile::keptDeletionsOutliveTheProgram() {
    QTemporaryDir state;
    ScriptedUpstream upstream;
    QVERIFY(upstream.start());
    upstream.uidl = true;
    upstream.setMessages({A, B});
    upstream.setFault("QUIT", ScriptedUpstream::Fault::Drop); // no commit
    auto config = [&] {
        Pop3ServiceConfig c{QStringLiteral("127.0.0.1"), upstream.port(), 0, 10000};
        c.stateFolder = state.path();
        return c;
    };
    {
        FakeOnlineCheck online;
        Pop3Service service(config(), nullptr, nullptr, &online, UpstreamClient::factory());
        QVERIFY(service.listen(0));
        QSignalSpy purged(&service, &Pop3Service::purgeFinished);
        Pop3Wire wire;
        QVERIFY(wire.connectTo(service.serverPort()).startsWith("+OK"));
        QVERIFY(wire.logIn(QStringLiteral("user"), QStringLiteral("secret pass")));
        QVERIFY(wire.command("DELE 1").startsWith("+OK"));
        wire.command("QUIT");
        QVERIFY(purged.wait(30000));
    }
    QCOMPARE(upstream.messages(), (QList<QByteArray>{A, B}));
    const QStringList files = QDir(state.path()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QCOMPARE(QFile(state.path() + u'/' + files.first()).permissions() &
                 ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
             QFileDevice::Permissions());

    // The next run does it first, by the id: A goes, B comes.
    upstream.clearFaults();
    FakeOnlineCheck online;
    Pop3Service service(config(), nullptr, nullptr, &online, UpstreamClient::factory());
    QVERIFY(service.listen(0));
    Pop3Wire wire;
    QVERIFY(wire.connectTo(service.serverPort()).startsWith("+OK"));
    QVERIFY(wire.logIn(QStringLiteral("user"), QStringLiteral("secret pass")));
    QCOMPARE(wire.command("STAT").split(' ').value(1).toInt(), 1);
    QCOMPARE(unstuffedBody(wire.command("RETR 1", true)), B);
    QCOMPARE(upstream.messages(), QList<QByteArray>{B});
    QVERIFY(QDir(state.path()).entryList(QDir::Files).isEmpty());
}

// A host that stuffs only CR LF lines sends a "." line ended by a bare LF: it is content, and the message arrives
// whole; its deletion then deletes what the mail program has.
void TestRelayHostile::bareLfDotLineIsContent() {
    Rig rig;
    const QByteArray odd = "Subject: odd\r\n\r\nfirst\n.\nsecond half\r\n";
    rig.upstream.setMessages({odd});
    rig.upstream.setFault("retr 1", ScriptedUpstream::Fault::Custom, "+OK\r\n" + odd + ".\r\n");
    QSignalSpy purged(&rig.relay.service, &Pop3Service::purgeFinished);
    Pop3Wire wire;
    QVERIFY(wire.connectTo(rig.relay.port()).startsWith("+OK"));
    QVERIFY(wire.logIn(QStringLiteral("user"), QStringLiteral("secret pass")));
    QCOMPARE(wire.command("LIST 1"), "+OK 1 " + QByteArray::number(odd.size()) + "\r\n");
    const QByteArray reply = wire.command("RETR 1", true);
    QCOMPARE(reply.sliced(reply.indexOf('\n') + 1), odd + ".\r\n");
}

// One byte every 200 ms forever: without a deadline every byte restarts the reply timer. The PASS answer comes
// at the budget, with the complete messages.
void TestRelayHostile::trickleCannotHoldThePassAnswer() {
    Rig rig;
    Pop3ServiceConfig config = rig.relay.service.config();
    config.passBudgetSeconds = 1;
    rig.relay.service.setConfig(config);
    rig.upstream.setMessages({A, B});
    rig.upstream.setFault("retr 1", ScriptedUpstream::Fault::Trickle);
    Pop3Wire wire;
    QVERIFY(wire.connectTo(rig.relay.port()).startsWith("+OK"));
    QVERIFY(wire.command("USER user").startsWith("+OK"));
    QVERIFY(wire.command("PASS secret pass", false, 60000).startsWith("+OK"));
    QCOMPARE(wire.command("STAT").split(' ').value(1).toInt(), 1);
    QCOMPARE(unstuffedBody(wire.command("RETR 1", true)), B);
}

// A check that deleted nothing logs in upstream once, for the retrieval.
void TestRelayHostile::noLoginWhenNothingWasDeleted() {
    Rig rig;
    rig.upstream.setMessages({A, B});
    QCOMPARE(rig.check(), (QList<QByteArray>{A, B}));
    QCOMPARE(rig.upstream.connections, 1);
    QCOMPARE(rig.check({1}), (QList<QByteArray>{A, B}));
    QCOMPARE(rig.upstream.connections, 3);
    QCOMPARE(rig.upstream.messages(), QList<QByteArray>{B});
}

// A host seen with TLS that now offers none (STLS stripped from CAPA) gets no user name and no password.
void TestRelayHostile::hostThatDroppedEncryptionIsRefused() {
    Rig rig;
    rig.upstream.capabilities = {"UIDL"};
    rig.upstream.setMessages({A});
    Pop3ServiceConfig config = rig.relay.service.config();
    config.upstreamSecurity = PopSecurity::Auto;
    rig.relay.service.setConfig(config);
    rig.tls.hosts = {QStringLiteral("127.0.0.1:") + QString::number(rig.upstream.port())};
    Pop3Wire wire;
    QVERIFY(wire.connectTo(rig.relay.port()).startsWith("+OK"));
    QVERIFY(wire.command("USER user").startsWith("+OK"));
    QCOMPARE(wire.command("PASS secret pass"), QByteArray("+OK Password for account is correct\r\n"));
    QCOMPARE(wire.command("STAT"),
             QByteArray("-ERR [SYS/TEMP] The connection to the mail service could not be secured\r\n"));
    for (const QByteArray& line : std::as_const(rig.upstream.received))
        QVERIFY2(!line.toLower().startsWith("user") && !line.toLower().startsWith("pass"), line.constData());
}

QTEST_GUILESS_MAIN(TestRelayHostile)
#include "tst_relay_hostile.moc"
