// The deletions of a mail program's QUIT outlive the program: `postern` itself is ended (SIGTERM, as at logout, or
// SIGKILL, as a power failure) while its delete pass waits on the service's host, right after the QUIT or while it
// replays deletions kept from an earlier run. After a restart the deleted message is deleted upstream and never
// served again. The host is the scripted one on a socket: it can be made to stall at a DELE, which a real server
// does not do on request.
#include "dovecot/pop3_client_run.h"
#include "pop3/scripted_upstream.h"
#include "program_run.h"

#include "platform/settings.h"

#include <QDir>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace postern;
using namespace postern::test;

namespace {

const QByteArray First = "Subject: first\r\n\r\ndeleted by the mail program\r\n";
const QByteArray Second = "Subject: second\r\n\r\nleft on the server\r\n";

enum class Ending { Terminate, Kill };
enum class Moment { AfterQuit, DuringReplay };

} // namespace

Q_DECLARE_METATYPE(Ending)
Q_DECLARE_METATYPE(Moment)

class TestPosternDeletions : public QObject {
    Q_OBJECT

private slots:
    void deletionsOutliveTheProgram_data();
    void deletionsOutliveTheProgram();

private:
    // A mail check by poplib through the program: logs in, retrieves `retr`, deletes `dele`, quits.
    static QJsonObject check(quint16 port, const QString& retr, const QString& dele);
};

QJsonObject TestPosternDeletions::check(quint16 port, const QString& retr, const QString& dele) {
    PythonPop3Run run;
    PythonPop3Run::Options options;
    options.port = port;
    options.user = QStringLiteral("user");
    options.password = QStringLiteral("secret pass");
    options.retr = retr;
    options.dele = dele;
    run.start(options);
    if (!run.finish())
        qWarning() << run.diagnostics();
    return run.result();
}

void TestPosternDeletions::deletionsOutliveTheProgram_data() {
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<Moment>("moment");
    QTest::newRow("SIGTERM right after QUIT") << Ending::Terminate << Moment::AfterQuit;
    QTest::newRow("SIGKILL right after QUIT") << Ending::Kill << Moment::AfterQuit;
    QTest::newRow("SIGTERM during a replay") << Ending::Terminate << Moment::DuringReplay;
    QTest::newRow("SIGKILL during a replay") << Ending::Kill << Moment::DuringReplay;
}

void TestPosternDeletions::deletionsOutliveTheProgram() {
    QFETCH(Ending, ending);
    QFETCH(Moment, moment);
    ScriptedUpstream host;
    QVERIFY(host.start());
    host.uidl = true;
    host.setMessages({First, Second});
    ProgramRun program(QStringLiteral("127.0.0.1:%1").arg(host.port()));
    QVERIFY2(program.start(), qPrintable(program.errorString()));
    const QString deletions = program.configFolder() + QStringLiteral("/KorvaMAIL/deletions");
    QSignalSpy commands(&host, &ScriptedUpstream::commandReceived);
    const auto waitForDele = [&] {
        while (!host.received.contains("DELE 1")) {
            if (!commands.wait(60000))
                return false;
        }
        return true;
    };

    if (moment == Moment::DuringReplay) {
        // A first run's delete pass breaks off: the deletion is kept for later.
        host.setFault("DELE 1", Pop3Host::Fault::Drop);
        const QJsonObject r = check(program.port(), QStringLiteral("all"), QStringLiteral("1"));
        QCOMPARE(r.value(QLatin1String("quit")).toString().left(3), QStringLiteral("+OK"));
        QVERIFY(waitForDele());
        QVERIFY(program.stop());
        QCOMPARE(QDir(deletions).entryList(QDir::Files).size(), 1);
        QCOMPARE(host.messages().size(), 2);
        host.received.clear();
        QVERIFY2(program.start(), qPrintable(program.errorString()));
    }
    // The delete pass (or the replay before the next check) stalls at its DELE; the program is ended there.
    host.setFault("DELE 1", Pop3Host::Fault::Silence);
    PythonPop3Run mailProgram;
    if (moment == Moment::AfterQuit) {
        const QJsonObject r = check(program.port(), QStringLiteral("all"), QStringLiteral("1"));
        QCOMPARE(r.value(QLatin1String("quit")).toString().left(3), QStringLiteral("+OK"));
    } else {
        PythonPop3Run::Options options;
        options.port = program.port();
        options.user = QStringLiteral("user");
        options.password = QStringLiteral("secret pass");
        options.retr = QStringLiteral("none");
        mailProgram.start(options); // its PASS waits behind the replay
    }
    QVERIFY(waitForDele());
    QCOMPARE(QDir(deletions).entryList(QDir::Files).size(), 1);
    if (ending == Ending::Kill) {
        QVERIFY(program.kill());
    } else {
        // The pass gets a few seconds; the host stays silent longer, so the deletion stays kept.
        QVERIFY2(program.stop(), qPrintable(program.errorString()));
    }
    QCOMPARE(QDir(deletions).entryList(QDir::Files).size(), 1);
    QCOMPARE(host.messages().size(), 2);

    // The next run deletes it before its first check, and the mail program never sees it again.
    host.clearFaults();
    QVERIFY2(program.start(), qPrintable(program.errorString()));
    const QJsonObject r = check(program.port(), QStringLiteral("all"), QStringLiteral("none"));
    QCOMPARE(r.value(QLatin1String("stat")).toArray().at(0).toInt(), 1);
    QCOMPARE(host.messages(), QList<QByteArray>{Second});
    QTRY_VERIFY_WITH_TIMEOUT(QDir(deletions).entryList(QDir::Files).isEmpty(), 30000);
    QVERIFY(program.stop());
}

QTEST_GUILESS_MAIN(TestPosternDeletions)
#include "tst_postern_deletions.moc"
