// The program itself, end to end: `postern` started on the offscreen platform with its settings in a temporary
// folder serves a real mail client (Python's poplib) every message of a private dovecot byte for byte, deletes
// upstream only what was delivered, and ends cleanly when the desktop asks it to.
#include "dovecot/dovecot_fixture.h"
#include "dovecot/mail_corpus.h"
#include "dovecot/pop3_client_run.h"
#include "files/files.h"
#include "net/free_port.h"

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

bool accepts(quint16 port) {
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return probe.waitForConnected(200);
}

} // namespace

class TestPosternEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void servesEveryMessageAndDeletesOnlyWhatWasDelivered();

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
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString config = home.filePath(QStringLiteral("config"));
    const QString runtime = home.filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkpath(runtime));
    QFile(runtime).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const quint16 port = freePort();
    {
        SettingsStore settings(config + QStringLiteral("/KorvaMAIL/settings.reg"),
                               config + QStringLiteral("/autostart/KorvaMAIL.desktop"));
        settings.set(Setting::Language, QStringLiteral("en"));
        settings.set(Setting::WizardDone, QStringLiteral("True"));
        settings.set(Setting::LoadAtStartup, QStringLiteral("0"));
        settings.set(Setting::AutoUpdate, QStringLiteral("0"));
        settings.set(Setting::ShowPortNotice, QStringLiteral("1"));
        settings.set(Setting::PopHost, QStringLiteral("%1:%2").arg(m_dovecot.host()).arg(m_dovecot.port()));
        settings.set(Setting::WebHost, QStringLiteral("127.0.0.1:%1").arg(freePort()));
        settings.set(Setting::CommandPacingMs, QStringLiteral("0"));
        settings.set(Setting::ListenPort, QString::number(port));
    }

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(POSTERN_BINARY), {});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(accepts(port) || program.state() == QProcess::NotRunning, 30000);
    QCOMPARE(program.state(), QProcess::Running);
    QVERIFY(QFile::exists(runtime + QStringLiteral("/KorvaMAIL.lock")));

    auto options = PythonPop3Run::loginAs(m_dovecot, port);

    // First check: the client takes three of the messages, deletes two of them and quits. Only those two leave
    // the server; the one it only read stays.
    QTemporaryDir firstOut;
    options.outDir = firstOut.path();
    options.retr = QStringLiteral("1,3,4");
    options.dele = QStringLiteral("1,3");
    PythonPop3Run first;
    first.start(options);
    QVERIFY2(first.finish(), qPrintable(first.diagnostics()));
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(first.result().value(QStringLiteral("stat")).toArray().at(0).toInt(), corpus.size());
    for (const int n : {1, 3, 4})
        QCOMPARE(readAll(firstOut.filePath(QStringLiteral("%1.eml").arg(n, 5, 10, QLatin1Char('0')))), corpus[n - 1]);
    QList<QByteArray> remaining = corpus;
    remaining.removeAt(2);
    remaining.removeAt(0);
    QTRY_COMPARE_WITH_TIMEOUT(m_dovecot.messagesOnServer(), remaining, 30000);

    // Second check: everything that is left, byte for byte, all deleted; then the server is empty.
    QTemporaryDir secondOut;
    options.outDir = secondOut.path();
    options.retr = QStringLiteral("all");
    options.dele = QStringLiteral("all");
    PythonPop3Run second;
    second.start(options);
    QVERIFY2(second.finish(), qPrintable(second.diagnostics()));
    QCOMPARE(second.exitCode(), 0);
    for (int i = 0; i < remaining.size(); ++i)
        QCOMPARE(readAll(secondOut.filePath(QStringLiteral("%1.eml").arg(i + 1, 5, 10, QLatin1Char('0')))),
                 remaining[i]);
    QTRY_COMPARE_WITH_TIMEOUT(m_dovecot.messagesOnServer(), QList<QByteArray>{}, 30000);

    // The desktop session ends: the program stops listening and leaves, and its lock goes with it.
    QSignalSpy finished(&program, &QProcess::finished);
    program.terminate();
    QVERIFY(finished.wait(15000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(!accepts(port));
    QVERIFY(!QFile::exists(runtime + QStringLiteral("/KorvaMAIL.lock")));
}

QTEST_MAIN(TestPosternEndToEnd)
#include "tst_postern_e2e.moc"
