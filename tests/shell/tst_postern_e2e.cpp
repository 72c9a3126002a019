// The program itself, end to end: `postern` started on the offscreen platform with its settings in a temporary
// folder serves a real mail client (Python's poplib) every message of a private dovecot byte for byte, deletes
// upstream only what was delivered, and ends cleanly when the desktop asks it to.
#include "dovecot/dovecot_fixture.h"
#include "dovecot/mail_corpus.h"
#include "dovecot/pop3_client_run.h"
#include "program_run.h"

#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace postern;
using namespace postern::test;

class TestPosternEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void servesEveryMessageAndDeletesOnlyWhatWasDelivered();
    void runsWithoutWindowsAndLogsTheCheck();

private:
    DovecotFixture m_dovecot;
};

void TestPosternEndToEnd::initTestCase() {
    QVERIFY2(m_dovecot.start(), qPrintable(m_dovecot.errorString()));
}

void TestPosternEndToEnd::servesEveryMessageAndDeletesOnlyWhatWasDelivered() {
    const QList<QByteArray> corpus = contentsOf(hardCorpus());
    QVERIFY(corpus.size() > 4);
    QVERIFY2(m_dovecot.resetMaildir(corpus), qPrintable(m_dovecot.errorString()));

    // A user's home with settings as the wizard leaves them, the upstream host pointed at the test dovecot.
    ProgramRun program(QStringLiteral("%1:%2").arg(m_dovecot.host()).arg(m_dovecot.port()));
    QVERIFY2(program.start(), qPrintable(program.errorString()));
    const quint16 port = program.port();
    QVERIFY(QFile::exists(program.runtimeFolder() + QStringLiteral("/KorvaMAIL.lock")));

    // First check: the client takes three of the messages, deletes two of them and quits. Only those two leave
    // the server; the one it only read stays.
    PoplibCheck first(m_dovecot, port);
    first.options.retr = QStringLiteral("1,3,4");
    first.options.dele = QStringLiteral("1,3");
    QVERIFY2(first.run(), qPrintable(first.diagnostics()));
    QCOMPARE(first.result().value(QStringLiteral("stat")).toArray().at(0).toInt(), corpus.size());
    QCOMPARE(first.stored(), (QList<QByteArray>{corpus[0], corpus[2], corpus[3]}));
    QList<QByteArray> remaining = corpus;
    remaining.removeAt(2);
    remaining.removeAt(0);
    QTRY_COMPARE_WITH_TIMEOUT(m_dovecot.messagesOnServer(), remaining, 30000);

    // Second check: everything that is left, byte for byte, all deleted; then the server is empty.
    PoplibCheck second(m_dovecot, port);
    second.options.retr = QStringLiteral("all");
    second.options.dele = QStringLiteral("all");
    QVERIFY2(second.run(), qPrintable(second.diagnostics()));
    QCOMPARE(second.stored(), remaining);
    QTRY_COMPARE_WITH_TIMEOUT(m_dovecot.messagesOnServer(), QList<QByteArray>{}, 30000);

    // The desktop session ends: the program stops listening and leaves, and its lock goes with it.
    QVERIFY2(program.stop(), qPrintable(program.errorString()));
    QVERIFY(!acceptsConnections(port));
    QVERIFY(!QFile::exists(program.runtimeFolder() + QStringLiteral("/KorvaMAIL.lock")));
}

// --no-tray without any display serves a real client, and the log file says what the windows would have shown; at
// --verbose it holds the protocol traffic of both sides but never the password or the service word. A second
// start beside it ends at once and says why, leaving the running one serving.
void TestPosternEndToEnd::runsWithoutWindowsAndLogsTheCheck() {
    const QList<QByteArray> corpus = contentsOf(hardCorpus()).mid(0, 3);
    QVERIFY2(m_dovecot.resetMaildir(corpus), qPrintable(m_dovecot.errorString()));
    const QString serviceWord = QStringLiteral("Wq9serviceXz");
    ProgramRun program(QStringLiteral("%1:%2").arg(m_dovecot.host()).arg(m_dovecot.port()));
    program.settings().set(Setting::ServiceWord, serviceWord);
    program.setArguments({QStringLiteral("--no-tray"), QStringLiteral("--verbose")});
    QVERIFY2(program.start(), qPrintable(program.errorString()));

    PoplibCheck check(m_dovecot, program.port());
    check.options.retr = QStringLiteral("all");
    QVERIFY2(check.run(), qPrintable(check.diagnostics()));
    QCOMPARE(check.stored(), corpus);

    // The same user's second start: the lock is taken, it ends with its own exit code and a clear line.
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), program.runtimeFolder());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"),
               QFileInfo(program.runtimeFolder()).path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), QFileInfo(program.runtimeFolder()).path() + QStringLiteral("/state"));
    env.insert(QStringLiteral("HOME"), QFileInfo(program.runtimeFolder()).path());
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(POSTERN_BINARY), {QStringLiteral("--no-tray")});
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitCode(), 3);
    QVERIFY2(second.readAllStandardError().contains("another copy of the program is running"), "no reason given");
    QVERIFY(acceptsConnections(program.port()));

    QVERIFY2(program.stop(), qPrintable(program.errorString()));
    QFile log(program.logFile());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(int(log.permissions() & 0x7777),
             int(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser));
    const QByteArray text = log.readAll();
    for (const QByteArray& expected : QByteArrayList{
             QByteArray("info postern.shell: postern 1.02 starts without windows"),
             QByteArray("info postern.shell: running without windows; the local POP3 server listens on 127.0.0.1 port ")
                 .append(QByteArray::number(program.port())),
             QByteArray("info postern.shell: popup: You have 3 new messages"),
             QByteArray("info postern.shell: progress: Found 3 messages..."),
             QByteArray("debug postern.upstream: C: \"pass ***\""), QByteArray("debug postern.pop3: C: \"PASS ***\""),
             QByteArray("info postern.shell: the program ends")})
        QVERIFY2(text.contains(expected), expected.constData());
    for (const QByteArray& secret : {m_dovecot.password().toUtf8(), QByteArray("s3cret"), serviceWord.toUtf8()})
        QVERIFY2(!text.contains(secret), secret.constData());
    // Every line carries its time, level and category.
    const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "
                                                  "(debug|info|warning|critical) [a-z0-9.]+: "));
    for (const QByteArray& line : text.split('\n')) {
        if (!line.isEmpty() && !line.startsWith("    "))
            QVERIFY2(shape.match(QString::fromUtf8(line)).hasMatch(), line.constData());
    }
}

QTEST_MAIN(TestPosternEndToEnd)
#include "tst_postern_e2e.moc"
