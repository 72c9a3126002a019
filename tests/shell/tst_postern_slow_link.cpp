// The program itself over a slow link: `postern` fetches from a private dovecot through the link emulator
// (bench/linkemu.py) with a small retrieval budget, so one mail check cannot take the whole mailbox. Each check
// delivers the newest messages that fit, the next check takes over where it stopped, and in the end every message
// has come exactly once, byte for byte, and the host is empty.
#include "dovecot/dovecot_fixture.h"
#include "dovecot/mail_corpus.h"
#include "dovecot/pop3_client_run.h"
#include "program_run.h"

#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace postern;
using namespace postern::test;

namespace {

// The link: 120 ms round trip, 8 Mbit/s each way. The corpus is 4 MiB, and a check with a 2 s budget can take at
// most what the link carries in those 2 s (2 MB) plus what was asked for before the budget ran out (the pass keeps
// at most 1 MiB of "retr" on the way, and one message more): about 3.1 MB, however fast or slow the machine.
constexpr int RttMs = 120;
constexpr int RateMbit = 8;
constexpr int BudgetSeconds = 2;
constexpr int MessageCount = 128;
constexpr qsizetype MessageSize = 32 * 1024;

} // namespace

class TestPosternSlowLink : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void boundedChecksDeliverNewestFirstAndEverythingOnce();

private:
    DovecotFixture m_dovecot;
};

void TestPosternSlowLink::initTestCase() {
    QVERIFY2(m_dovecot.start(), qPrintable(m_dovecot.errorString()));
}

void TestPosternSlowLink::boundedChecksDeliverNewestFirstAndEverythingOnce() {
    const QList<QByteArray> corpus = uniformCorpus(MessageCount, MessageSize);
    QVERIFY2(m_dovecot.resetMaildir(corpus), qPrintable(m_dovecot.errorString()));

    // The emulated link in front of dovecot; it announces its port and relays until it is killed (by QProcess's
    // destructor on every way out of this function).
    QProcess link;
    link.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    link.start(QStringLiteral(POSTERN_PYTHON),
               {QStringLiteral(POSTERN_LINKEMU), QStringLiteral("--target"),
                QStringLiteral("%1:%2").arg(m_dovecot.host()).arg(m_dovecot.port()), QStringLiteral("--rtt-ms"),
                QString::number(RttMs), QStringLiteral("--rate-mbit"), QString::number(RateMbit)});
    QVERIFY2(link.waitForStarted(), qPrintable(link.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(link.canReadLine() || link.state() == QProcess::NotRunning, 30000);
    const QByteArray announced = link.readLine().trimmed();
    QVERIFY2(announced.startsWith("port "), announced.constData());
    const quint16 linkPort = announced.mid(5).toUShort();
    QVERIFY(linkPort != 0);

    ProgramRun program(QStringLiteral("127.0.0.1:%1").arg(linkPort));
    program.settings().set(Setting::PassBudgetSeconds, QString::number(BudgetSeconds));
    QVERIFY2(program.start(), qPrintable(program.errorString()));
    const quint16 port = program.port();

    // Checks until the host is empty. Each one takes every message it is offered and deletes it. What it is offered
    // must be the newest part of what the host still holds, in the host's order: the last `got` messages of
    // `onHost`. Each check brings at least one, so the loop ends.
    QList<QByteArray> onHost = corpus;
    QList<QByteArray> delivered; // oldest first, as the checks' shares are put back together
    QList<int> shares;
    while (!onHost.isEmpty()) {
        PoplibCheck check(m_dovecot, port);
        check.options.retr = QStringLiteral("all");
        check.options.dele = QStringLiteral("all");
        QVERIFY2(check.run(), qPrintable(check.diagnostics()));
        const int got = check.result().value(QStringLiteral("stat")).toArray().at(0).toInt();
        shares.append(got);
        QVERIFY2(
            got >= 1 && got <= onHost.size(),
            qPrintable(QStringLiteral("check %1 offered %2 of %3").arg(shares.size()).arg(got).arg(onHost.size())));
        if (shares.size() == 1)
            QVERIFY2(got < corpus.size(), "the budget did not bound the first check");
        const QList<QByteArray> share = check.stored();
        QCOMPARE(share.size(), got);
        const QList<QByteArray> newest = onHost.sliced(onHost.size() - got);
        QVERIFY2(
            share == newest,
            qPrintable(QStringLiteral("check %1 did not deliver the newest %2 messages").arg(shares.size()).arg(got)));
        delivered = share + delivered;
        onHost.resize(onHost.size() - got);
        // The delete pass after QUIT removes exactly what was delivered; the rest waits for the next check.
        QTRY_COMPARE_WITH_TIMEOUT(m_dovecot.messagesOnServer(), onHost, 60000);
    }
    qInfo() << "messages per check:" << shares;
    QCOMPARE(delivered, corpus);

    QVERIFY2(program.stop(), qPrintable(program.errorString()));
    QSignalSpy linkFinished(&link, &QProcess::finished);
    link.terminate();
    QVERIFY(linkFinished.wait(15000));
}

QTEST_MAIN(TestPosternSlowLink)
#include "tst_postern_slow_link.moc"
