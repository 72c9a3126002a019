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
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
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

QTEST_MAIN(TestPosternEndToEnd)
#include "tst_postern_e2e.moc"
