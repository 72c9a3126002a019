// The dovecot fixture itself, proven with Python's poplib talking straight to it: if these fail, the
// integration tests that rest on the fixture mean nothing.
#include "dovecot/dovecot_fixture.h"
#include "dovecot/mail_corpus.h"
#include "dovecot/pop3_client_run.h"
#include "files/files.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace postern::test;

class TestDovecotFixture : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void directFetchDeliversStoredBytes();
    void deleteRemovesExactlyTheMarkedMessages();
    void stoppedServerRefusesAndRestartsOnItsPort();
    void wrongPasswordIsAnAuthError();

private:
    PythonPop3Run::Options options(const QString& outDir = {}) const;
    DovecotFixture m_dovecot;
    const QList<CorpusMessage> m_corpus = hardCorpus();
};

PythonPop3Run::Options TestDovecotFixture::options(const QString& outDir) const {
    auto o = PythonPop3Run::loginAs(m_dovecot, m_dovecot.port());
    o.outDir = outDir;
    return o;
}

void TestDovecotFixture::initTestCase() {
    QVERIFY2(m_dovecot.start(), qPrintable(m_dovecot.errorString()));
    QVERIFY(m_dovecot.port() != 0);
}

void TestDovecotFixture::directFetchDeliversStoredBytes() {
    QVERIFY2(m_dovecot.resetMaildir(contentsOf(m_corpus)), qPrintable(m_dovecot.errorString()));
    QTemporaryDir out;
    PythonPop3Run run;
    run.start(options(out.path()));
    QVERIFY2(run.finish(), qPrintable(run.diagnostics()));
    QCOMPARE(run.exitCode(), 0);

    const QJsonObject r = run.result();
    QCOMPARE(r.value(QLatin1String("stat")).toArray().at(0).toInt(), m_corpus.size());
    const QJsonArray list = r.value(QLatin1String("list")).toArray();
    QCOMPARE(list.size(), m_corpus.size());
    for (qsizetype i = 0; i < m_corpus.size(); ++i) {
        const CorpusMessage& m = m_corpus.at(i);
        // dovecot's size is the stored size: it sends the CRLF corpus unchanged.
        QCOMPARE(list.at(i).toString(), QStringLiteral("%1 %2").arg(i + 1).arg(m.content.size()));
        const QByteArray got =
            readAll(QDir(out.path()).filePath(QStringLiteral("%1.eml").arg(i + 1, 5, 10, QLatin1Char('0'))));
        QVERIFY2(got == m.content, m.name.constData());
    }
    QVERIFY(m_dovecot.messagesOnServer() == contentsOf(m_corpus));
}

void TestDovecotFixture::deleteRemovesExactlyTheMarkedMessages() {
    QVERIFY2(m_dovecot.resetMaildir(contentsOf(m_corpus)), qPrintable(m_dovecot.errorString()));
    PythonPop3Run run;
    auto o = options();
    o.retr = QStringLiteral("none");
    o.dele = QStringLiteral("2,10");
    run.start(o);
    QVERIFY2(run.finish(), qPrintable(run.diagnostics()));
    QCOMPARE(run.exitCode(), 0);

    // Message 10 is the first of two identical twins: the remaining twin and the order of the rest must hold.
    QList<QByteArray> expected = contentsOf(m_corpus);
    expected.removeAt(9);
    expected.removeAt(1);
    QVERIFY(m_dovecot.messagesOnServer() == expected);
}

void TestDovecotFixture::stoppedServerRefusesAndRestartsOnItsPort() {
    const quint16 port = m_dovecot.port();
    m_dovecot.stop();
    QVERIFY(!m_dovecot.isRunning());

    PythonPop3Run refused;
    refused.start(options());
    QVERIFY(refused.finish());
    QVERIFY2(refused.result().value(QLatin1String("error")).toString().startsWith(QLatin1String("connection:")),
             qPrintable(refused.diagnostics()));

    QVERIFY2(m_dovecot.start(), qPrintable(m_dovecot.errorString()));
    QCOMPARE(m_dovecot.port(), port);
    QVERIFY(m_dovecot.resetMaildir({m_corpus.first().content}));
    PythonPop3Run run;
    run.start(options());
    QVERIFY2(run.finish(), qPrintable(run.diagnostics()));
    QCOMPARE(run.result().value(QLatin1String("stat")).toArray().at(0).toInt(), 1);
}

// Last: dovecot slows down the next logins from this address after a failure.
void TestDovecotFixture::wrongPasswordIsAnAuthError() {
    PythonPop3Run run;
    auto o = options();
    o.password = QStringLiteral("wrong");
    run.start(o);
    QVERIFY(run.finish());
    QCOMPARE(run.exitCode(), 2);
    QVERIFY2(run.result().value(QLatin1String("error")).toString().startsWith(QLatin1String("-ERR [AUTH]")),
             qPrintable(run.diagnostics()));
}

QTEST_GUILESS_MAIN(TestDovecotFixture)
#include "tst_dovecotfixture.moc"
