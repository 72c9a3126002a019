// What the delete pass after a mail check leaves on a real dovecot, and who may use the mailbox meanwhile. Only
// what the mail program deleted (DELE, not taken back with RSET, then QUIT) leaves the host.
#include "dovecot/dovecot_fixture.h"
#include "dovecot/mail_corpus.h"
#include "dovecot/pop3_client_run.h"
#include "e2e_support.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace postern;
using namespace postern::test;

class TestRelayDeletePass : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void deletesExactlyWhatTheMailProgramDeleted_data();
    void deletesExactlyWhatTheMailProgramDeleted();
    void keptMailIsDeliveredAgainByTheNextCheck();
    void rsetTakesBackTheDeletions();
    void deletionsSentRightBeforeClosingStillCount_data();
    void deletionsSentRightBeforeClosingStillCount();
    void mailArrivingDuringTheSessionStaysUpstream();
    void secondLoginWaitsWhileTheMailboxIsHeld();
    void theMessageThatMovedIntoItsNumberStays();
    void deletionsLeftUndoneAreDoneBeforeTheNextCheck();
    void boundedCheckTakesTheNewestAndLeavesTheRest();
    void messageLargerThanTheBoundStaysUpstream();

private:
    QList<QByteArray> messages(const QList<int>& numbers) const;
    DovecotFixture m_dovecot;
    // Five messages that differ, numbered 1 to 5 upstream.
    const QList<QByteArray> m_corpus = uniformCorpus(5, 400);
};

QList<QByteArray> TestRelayDeletePass::messages(const QList<int>& numbers) const {
    QList<QByteArray> out;
    for (int n : numbers)
        out.append(m_corpus.at(n - 1));
    return out;
}

void TestRelayDeletePass::initTestCase() {
    QVERIFY2(m_dovecot.start(), qPrintable(m_dovecot.errorString()));
}

// Each case starts with the five messages upstream.
void TestRelayDeletePass::init() {
    QVERIFY2(m_dovecot.resetMaildir(m_corpus), qPrintable(m_dovecot.errorString()));
}

void TestRelayDeletePass::deletesExactlyWhatTheMailProgramDeleted_data() {
    QTest::addColumn<QString>("retr");
    QTest::addColumn<QString>("dele");
    QTest::addColumn<bool>("quit");
    QTest::addColumn<QList<int>>("remaining");
    const QList<int> all = {1, 2, 3, 4, 5};
    // A mail program that keeps what it could not store, or leaves mail on the server, deletes nothing.
    QTest::newRow("all retrieved, none deleted") << QStringLiteral("all") << QStringLiteral("none") << true << all;
    QTest::newRow("some retrieved, none deleted") << QStringLiteral("1,3") << QStringLiteral("none") << true << all;
    QTest::newRow("all retrieved, some deleted")
        << QStringLiteral("all") << QStringLiteral("2,4") << true << QList<int>{1, 3, 5};
    QTest::newRow("all retrieved and deleted")
        << QStringLiteral("all") << QStringLiteral("all") << true << QList<int>{};
    QTest::newRow("deleted unread") << QStringLiteral("none") << QStringLiteral("2,5") << true << QList<int>{1, 3, 4};
    QTest::newRow("retrieved and deleted")
        << QStringLiteral("1") << QStringLiteral("1,4") << true << QList<int>{2, 3, 5};
    QTest::newRow("listed only") << QStringLiteral("none") << QStringLiteral("none") << true << all;
    QTest::newRow("no QUIT") << QStringLiteral("all") << QStringLiteral("all") << false << all;
}

void TestRelayDeletePass::deletesExactlyWhatTheMailProgramDeleted() {
    QFETCH(QString, retr);
    QFETCH(QString, dele);
    QFETCH(bool, quit);
    QFETCH(QList<int>, remaining);

    Relay relay(m_dovecot.port());
    QVERIFY(relay.listen());
    QSignalSpy ended(&relay.service, &Pop3Service::sessionEnded);
    QSignalSpy purged(&relay.service, &Pop3Service::purgeFinished);

    PoplibCheck check(m_dovecot, relay.port());
    check.options.retr = retr;
    check.options.dele = dele;
    check.options.quit = quit;
    QVERIFY2(check.run(), qPrintable(check.diagnostics()));

    // Once the session is over, a delete pass (if any) has begun; wait until it is done.
    QVERIFY(ended.count() > 0 || ended.wait(30000));
    QTRY_VERIFY_WITH_TIMEOUT(!relay.service.upstreamBusy() && !relay.service.upstreamPassRunning(), 60000);
    if (!quit)
        QCOMPARE(purged.count(), 0);
    QVERIFY(m_dovecot.messagesOnServer() == messages(remaining));
}

void TestRelayDeletePass::mailArrivingDuringTheSessionStaysUpstream() {
    Relay relay(m_dovecot.port());
    QVERIFY(relay.listen());
    QSignalSpy purged(&relay.service, &Pop3Service::purgeFinished);

    Pop3Wire wire;
    QCOMPARE(wire.connectTo(relay.port()), QByteArray("+OK SERVER\r\n"));
    QVERIFY(wire.logIn(m_dovecot.user(), m_dovecot.password()));

    // It lands upstream as message 6, after the retrieval pass has counted five.
    const QByteArray late = sizedMessage(99, 400);
    QVERIFY(m_dovecot.deliver(late));

    QVERIFY(wire.command("STAT").startsWith("+OK 5 "));
    for (int n = 1; n <= 5; ++n) {
        const QByteArray reply = wire.command("RETR " + QByteArray::number(n), true);
        QCOMPARE(unstuffedBody(reply), m_corpus.at(n - 1));
        QVERIFY(wire.command("DELE " + QByteArray::number(n)).startsWith("+OK"));
    }
    QVERIFY(wire.command("RETR 6", true).startsWith("-ERR"));
    QVERIFY(wire.command("DELE 6").startsWith("-ERR"));
    QVERIFY(wire.command("QUIT").startsWith("+OK"));
    QVERIFY(wire.waitForClose());

    QVERIFY(purged.count() > 0 || purged.wait(60000));
    QVERIFY(m_dovecot.messagesOnServer() == QList<QByteArray>{late});
}

void TestRelayDeletePass::secondLoginWaitsWhileTheMailboxIsHeld() {
    Relay relay(m_dovecot.port());
    QVERIFY(relay.listen());
    QSignalSpy purged(&relay.service, &Pop3Service::purgeFinished);

    Pop3Wire holder;
    QVERIFY(holder.connectTo(relay.port()).startsWith("+OK"));
    QVERIFY(holder.logIn(m_dovecot.user(), m_dovecot.password()));

    Pop3Wire second;
    QVERIFY(second.connectTo(relay.port()).startsWith("+OK"));
    // Without a login of its own the second session sees nothing of the mailbox.
    QVERIFY(second.command("STAT").startsWith("-ERR"));
    QVERIFY(second.command("RETR 1", true).startsWith("-ERR"));
    QVERIFY(second.command("USER " + m_dovecot.user().toUtf8()).startsWith("+OK"));
    // Its PASS waits while the holder reads and deletes; the holder's mailbox is untouched by it.
    QVERIFY(second.command("PASS " + m_dovecot.password().toUtf8(), false, 300).isEmpty());
    QVERIFY(holder.command("STAT").startsWith("+OK 5 "));
    QCOMPARE(unstuffedBody(holder.command("RETR 2", true)), m_corpus.at(1));
    QVERIFY(holder.command("DELE 2").startsWith("+OK"));
    QVERIFY(holder.command("QUIT").startsWith("+OK"));
    QVERIFY(holder.waitForClose());
    // Then the second gets a check of its own, after the holder's deletions.
    QCOMPARE(second.command({}), QByteArray("+OK SERVER+OK Password for account is correct\r\n"));
    QVERIFY(purged.count() > 0);
    QVERIFY(second.command("STAT").startsWith("+OK 4 "));
    QVERIFY(second.command("QUIT").startsWith("+OK"));
    QVERIFY(second.waitForClose());

    // Only message 2 was deleted; and once both are gone the mailbox is free again.
    QVERIFY(m_dovecot.messagesOnServer() == messages({1, 3, 4, 5}));
    Pop3Wire third;
    QVERIFY(third.connectTo(relay.port()).startsWith("+OK"));
    QVERIFY(third.logIn(m_dovecot.user(), m_dovecot.password()));
    QVERIFY(third.command("STAT").startsWith("+OK 4 "));
    QVERIFY(third.command("QUIT").startsWith("+OK"));
}

// A mail program that leaves mail on the server (or could not store it) retrieves everything and deletes
// nothing: it all stays on the host, and the next check delivers it again, unchanged.
void TestRelayDeletePass::keptMailIsDeliveredAgainByTheNextCheck() {
    Relay relay(m_dovecot.port());
    QVERIFY(relay.listen());
    for (int check = 1; check <= 2; ++check) {
        QSignalSpy purged(&relay.service, &Pop3Service::purgeFinished);
        PoplibCheck poplib(m_dovecot, relay.port());
        QVERIFY2(poplib.run(), qPrintable(poplib.diagnostics()));
        QVERIFY2(poplib.stored() == m_corpus, qPrintable(QStringLiteral("check %1").arg(check)));
        QVERIFY(purged.count() > 0 || purged.wait(60000));
        QVERIFY(m_dovecot.messagesOnServer() == m_corpus);
    }
}

void TestRelayDeletePass::rsetTakesBackTheDeletions() {
    Relay relay(m_dovecot.port());
    QVERIFY(relay.listen());
    // Each session: what it sends after logging in, and what the host holds after its QUIT.
    const QList<std::pair<QByteArrayList, QList<int>>> sessions = {
        {{"RETR 1", "DELE 1", "DELE 2", "RSET"}, {1, 2, 3, 4, 5}},
        {{"DELE 1", "RSET", "DELE 3"}, {1, 2, 4, 5}},
    };
    for (const auto& [lines, remaining] : sessions) {
        QSignalSpy purged(&relay.service, &Pop3Service::purgeFinished);
        Pop3Wire wire;
        QVERIFY(wire.connectTo(relay.port()).startsWith("+OK"));
        QVERIFY(wire.logIn(m_dovecot.user(), m_dovecot.password()));
        for (const QByteArray& line : lines)
            QVERIFY2(wire.command(line, line.startsWith("RETR")).startsWith("+OK"), line.constData());
        QVERIFY(wire.command("QUIT").startsWith("+OK"));
        QVERIFY(wire.waitForClose());
        QVERIFY(purged.count() > 0 || purged.wait(60000));
        QVERIFY2(m_dovecot.messagesOnServer() == messages(remaining), lines.join(", ").constData());
    }
}

// At the usual pause before each command, a mail program sends its last commands and closes without waiting
// for the answers. What it sent still counts: with QUIT its deletions are carried out, without QUIT none.
void TestRelayDeletePass::deletionsSentRightBeforeClosingStillCount_data() {
    QTest::addColumn<QByteArray>("lastLines");
    QTest::addColumn<QList<int>>("remaining");
    QTest::newRow("DELE, QUIT") << QByteArray("DELE 1\r\nDELE 3\r\nQUIT\r\n") << QList<int>{2, 4, 5};
    QTest::newRow("RSET before QUIT") << QByteArray("DELE 1\r\nRSET\r\nDELE 4\r\nQUIT\r\n") << QList<int>{1, 2, 3, 5};
    QTest::newRow("DELE without QUIT") << QByteArray("DELE 1\r\nDELE 3\r\n") << QList<int>{1, 2, 3, 4, 5};
}

void TestRelayDeletePass::deletionsSentRightBeforeClosingStillCount() {
    QFETCH(QByteArray, lastLines);
    QFETCH(QList<int>, remaining);
    Relay relay(m_dovecot.port());
    Pop3ServiceConfig config = relay.service.config();
    config.commandPacingMs = Pop3ServiceConfig().commandPacingMs; // the program's default pause
    QCOMPARE(config.commandPacingMs, 500);
    relay.service.setConfig(config);
    QVERIFY(relay.listen());
    QSignalSpy ended(&relay.service, &Pop3Service::sessionEnded);
    QSignalSpy purged(&relay.service, &Pop3Service::purgeFinished);

    Pop3Wire wire;
    QVERIFY(wire.connectTo(relay.port()).startsWith("+OK"));
    QVERIFY(wire.logIn(m_dovecot.user(), m_dovecot.password()));
    QVERIFY(wire.command("STAT").startsWith("+OK 5 "));
    wire.sendAndClose(lastLines);

    QVERIFY(ended.count() > 0 || ended.wait(30000));
    QTRY_VERIFY_WITH_TIMEOUT(!relay.service.upstreamBusy() && !relay.service.upstreamPassRunning(), 60000);
    QCOMPARE(purged.count(), lastLines.contains("QUIT") ? 1 : 0);
    QVERIFY(m_dovecot.messagesOnServer() == messages(remaining));
}

// Another session deletes a message between the two passes: the one the mail program took has moved to a
// lower number, and a message of the same size it never saw has moved into its old number. The delete pass
// finds the right one by dovecot's unique-id.
void TestRelayDeletePass::theMessageThatMovedIntoItsNumberStays() {
    Relay relay(m_dovecot.port());
    QVERIFY(relay.listen());
    QSignalSpy purged(&relay.service, &Pop3Service::purgeFinished);

    Pop3Wire wire;
    QCOMPARE(wire.connectTo(relay.port()), QByteArray("+OK SERVER\r\n"));
    QVERIFY(wire.logIn(m_dovecot.user(), m_dovecot.password()));
    QCOMPARE(unstuffedBody(wire.command("RETR 2", true)), m_corpus.at(1));
    QVERIFY(wire.command("DELE 2").startsWith("+OK"));

    PoplibCheck other(m_dovecot, m_dovecot.port());
    other.options.retr = QStringLiteral("none");
    other.options.dele = QStringLiteral("1");
    QVERIFY2(other.run(), qPrintable(other.diagnostics()));
    QVERIFY(m_dovecot.messagesOnServer() == messages({2, 3, 4, 5}));

    QVERIFY(wire.command("QUIT").startsWith("+OK"));
    QVERIFY(purged.count() > 0 || purged.wait(60000));
    QCOMPARE(purged.first().at(1).toInt(), 1);
    QVERIFY(m_dovecot.messagesOnServer() == messages({3, 4, 5}));
}

// The host is gone when the delete pass would run: what the mail program took is deleted before the next
// check fetches anything, so it is not delivered twice.
void TestRelayDeletePass::deletionsLeftUndoneAreDoneBeforeTheNextCheck() {
    Relay relay(m_dovecot.port(), 2000);
    QVERIFY(relay.listen());
    QSignalSpy purged(&relay.service, &Pop3Service::purgeFinished);

    Pop3Wire wire;
    QVERIFY(wire.connectTo(relay.port()).startsWith("+OK"));
    QVERIFY(wire.logIn(m_dovecot.user(), m_dovecot.password()));
    for (const QByteArray n : {"1", "2"}) {
        QVERIFY(wire.command("RETR " + n, true).startsWith("+OK"));
        QVERIFY(wire.command("DELE " + n).startsWith("+OK"));
    }
    m_dovecot.stop();
    QVERIFY(wire.command("QUIT").startsWith("+OK"));
    QVERIFY(purged.count() > 0 || purged.wait(60000));
    QCOMPARE(purged.first().at(1).toInt(), 0);
    QVERIFY2(m_dovecot.start(), qPrintable(m_dovecot.errorString()));
    QVERIFY(m_dovecot.messagesOnServer() == m_corpus);

    PoplibCheck check(m_dovecot, relay.port());
    check.options.dele = QStringLiteral("all");
    QVERIFY2(check.run(), qPrintable(check.diagnostics()));
    QVERIFY(check.stored() == messages({3, 4, 5}));
    QTRY_COMPARE_WITH_TIMEOUT(purged.count(), 2, 60000);
    QVERIFY(m_dovecot.messagesOnServer().isEmpty());
}

// A mailbox larger than the bound: the first check takes the newest messages that fit, listed in the
// host's order; the next takes the rest. Nothing twice, nothing lost.
void TestRelayDeletePass::boundedCheckTakesTheNewestAndLeavesTheRest() {
    const QList<QByteArray> big = uniformCorpus(5, 400 * 1024);
    QVERIFY2(m_dovecot.resetMaildir(big), qPrintable(m_dovecot.errorString()));
    Relay relay(m_dovecot.port());
    Pop3ServiceConfig config = relay.service.config();
    config.maxMailboxMB = 1;
    relay.service.setConfig(config);
    QVERIFY(relay.listen());
    QSignalSpy purged(&relay.service, &Pop3Service::purgeFinished);

    QList<QByteArray> delivered;
    int checks = 0;
    for (const int expected : {2, 2, 1}) {
        PoplibCheck check(m_dovecot, relay.port());
        check.options.dele = QStringLiteral("all");
        QVERIFY2(check.run(), qPrintable(check.diagnostics()));
        QCOMPARE(check.result().value(QLatin1String("stat")).toArray().at(0).toInt(), expected);
        delivered = check.stored() + delivered;
        ++checks;
        QTRY_COMPARE_WITH_TIMEOUT(purged.count(), checks, 60000);
    }
    QVERIFY(delivered == big);
    QVERIFY(m_dovecot.messagesOnServer().isEmpty());
}

// A message that alone is larger than the mailbox bound is not fetched: it stays upstream, check after check,
// and the others still come (it does not block them as the newest).
void TestRelayDeletePass::messageLargerThanTheBoundStaysUpstream() {
    QList<QByteArray> corpus = uniformCorpus(2, 400);
    corpus.append(uniformCorpus(3, 1536 * 1024).last());
    QVERIFY2(m_dovecot.resetMaildir(corpus), qPrintable(m_dovecot.errorString()));
    Relay relay(m_dovecot.port());
    Pop3ServiceConfig config = relay.service.config();
    config.maxMailboxMB = 1;
    relay.service.setConfig(config);
    QVERIFY(relay.listen());
    QSignalSpy purged(&relay.service, &Pop3Service::purgeFinished);
    for (int checks = 1; checks <= 2; ++checks) {
        PoplibCheck check(m_dovecot, relay.port());
        check.options.dele = QStringLiteral("all");
        QVERIFY2(check.run(), qPrintable(check.diagnostics()));
        QCOMPARE(check.stored(), checks == 1 ? corpus.mid(0, 2) : QList<QByteArray>{});
        QVERIFY(purged.count() >= checks || purged.wait(60000));
        QVERIFY(m_dovecot.messagesOnServer() == QList<QByteArray>{corpus.at(2)});
    }
}

QTEST_GUILESS_MAIN(TestRelayDeletePass)
#include "tst_relay_deletepass.moc"
