// The dovecot fixture itself, proven with Python's poplib talking straight to it: if these fail, the
// integration tests that rest on the fixture mean nothing.
#include "dovecot/dovecot_fixture.h"
#include "dovecot/mail_corpus.h"
#include "dovecot/pop3_client_run.h"
#include "files/files.h"
#include "tls/test_pki.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace postern::test;

class TestDovecotFixture : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs the slots in declaration order against the one m_dovecot started here, and
    // wrongPasswordIsAnAuthError has to stay last.
    void initTestCase();
    void directFetchDeliversStoredBytes();
    void deleteRemovesExactlyTheMarkedMessages();
    void stoppedServerRefusesAndRestartsOnItsPort();
    void tlsListeners_data();
    void tlsListeners();
    void wrongPasswordIsAnAuthError();

private:
    PythonPop3Run::Options options(const QString& outDir = {}) const;
    DovecotFixture m_dovecot;
    TestPki m_pki;
    // Built once for the whole class. hardCorpus() is deterministic, so every run compares against
    // the same bytes.
    const QList<CorpusMessage> m_corpus = hardCorpus();
};

PythonPop3Run::Options TestDovecotFixture::options(const QString& outDir) const {
    // Points straight at the fixture's own port, with no relay in between.
    auto o = PythonPop3Run::loginAs(m_dovecot, m_dovecot.port());
    o.outDir = outDir;
    return o;
}

void TestDovecotFixture::initTestCase() {
    QVERIFY2(m_dovecot.start(), qPrintable(m_dovecot.errorString()));
    QVERIFY(m_dovecot.port() != 0);
    QVERIFY2(m_pki.generate(), qPrintable(m_pki.errorString()));
}

void TestDovecotFixture::directFetchDeliversStoredBytes() {
    // Each test refills the maildir, so deletions in an earlier test cannot change this one.
    QVERIFY2(m_dovecot.resetMaildir(contentsOf(m_corpus)), qPrintable(m_dovecot.errorString()));
    QTemporaryDir out;
    PythonPop3Run run;
    run.start(options(out.path()));
    QVERIFY2(run.finish(), qPrintable(run.diagnostics()));
    QCOMPARE(run.exitCode(), 0);

    const QJsonObject r = run.result();
    // The first element of the stat entry is the message count.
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
    // A retrieval without DELE must leave every message on the server, in the same order.
    QVERIFY(m_dovecot.messagesOnServer() == contentsOf(m_corpus));
}

void TestDovecotFixture::deleteRemovesExactlyTheMarkedMessages() {
    QVERIFY2(m_dovecot.resetMaildir(contentsOf(m_corpus)), qPrintable(m_dovecot.errorString()));
    PythonPop3Run run;
    auto o = options();
    o.retr = QStringLiteral("none");
    // Message 2 is the dot-lines message and message 10 is twin-1, counting from 1 in the corpus
    // order.
    o.dele = QStringLiteral("2,10");
    run.start(o);
    QVERIFY2(run.finish(), qPrintable(run.diagnostics()));
    QCOMPARE(run.exitCode(), 0);

    // Message 10 is the first of two identical twins: the remaining twin and the order of the rest must hold.
    QList<QByteArray> expected = contentsOf(m_corpus);
    // Removing index 9 before index 1 keeps the indices valid. Removing index 1 first would shift
    // twin-1 to index 8.
    expected.removeAt(9);
    expected.removeAt(1);
    QVERIFY(m_dovecot.messagesOnServer() == expected);
}

void TestDovecotFixture::stoppedServerRefusesAndRestartsOnItsPort() {
    // Kept so the test can confirm that the restart reuses the same port.
    const quint16 port = m_dovecot.port();
    m_dovecot.stop();
    QVERIFY(!m_dovecot.isRunning());

    PythonPop3Run refused;
    refused.start(options());
    // finish() still succeeds here because the script prints a JSON report whose error starts with
    // "connection:".
    QVERIFY(refused.finish());
    QVERIFY2(refused.result().value(QLatin1String("error")).toString().startsWith(QLatin1String("connection:")),
             qPrintable(refused.diagnostics()));

    QVERIFY2(m_dovecot.start(), qPrintable(m_dovecot.errorString()));
    QCOMPARE(m_dovecot.port(), port);
    // One message is enough to show that logins work again after the restart.
    QVERIFY(m_dovecot.resetMaildir({m_corpus.first().content}));
    PythonPop3Run run;
    run.start(options());
    QVERIFY2(run.finish(), qPrintable(run.diagnostics()));
    QCOMPARE(run.result().value(QLatin1String("stat")).toArray().at(0).toInt(), 1);
}

void TestDovecotFixture::tlsListeners_data() {
    QTest::addColumn<QString>("tls");
    QTest::addColumn<bool>("otherCa"); // the server's certificate comes from a CA the client does not trust
    QTest::newRow("pop3s") << QStringLiteral("tls") << false;
    QTest::newRow("stls") << QStringLiteral("starttls") << false;
    QTest::newRow("pop3s, certificate of another CA") << QStringLiteral("tls") << true;
    QTest::newRow("stls, certificate of another CA") << QStringLiteral("starttls") << true;
}

// With a certificate, both listeners speak TLS with it, and the log says a login came over TLS.
void TestDovecotFixture::tlsListeners() {
    QFETCH(QString, tls);
    QFETCH(bool, otherCa);
    const TestPki& pki = m_pki;
    // A separate fixture, so setting a certificate leaves the shared m_dovecot as it was.
    DovecotFixture dovecot;
    const TestPki::Server cert = otherCa ? pki.untrusted() : pki.server();
    dovecot.setCertificate(cert.cert, cert.key);
    QVERIFY2(dovecot.start(), qPrintable(dovecot.errorString()));
    QVERIFY(dovecot.tlsPort() != 0 && dovecot.tlsPort() != dovecot.port());
    QVERIFY(dovecot.resetMaildir({m_corpus.first().content}));

    PythonPop3Run run;
    PythonPop3Run::Options o;
    // For "tls" the client connects to the port that speaks TLS from the first byte. For
    // "starttls" it connects to the plain port and upgrades with STLS.
    o.port = tls == u"tls" ? dovecot.tlsPort() : dovecot.port();
    o.user = dovecot.user();
    o.password = dovecot.password();
    o.tls = tls;
    // The client always trusts only the test CA. With otherCa the server presents untrusted(), so
    // verification has to fail.
    o.caFile = pki.caCert();
    run.start(o);
    QVERIFY2(run.finish(), qPrintable(run.diagnostics()));
    if (otherCa) {
        // When verification fails, the script ends with exit code 3 and an error that names
        // CERTIFICATE_VERIFY.
        QCOMPARE(run.exitCode(), 3);
        QVERIFY2(run.result().value(QLatin1String("error")).toString().contains(QLatin1String("CERTIFICATE_VERIFY")),
                 qPrintable(run.diagnostics()));
        return;
    }
    QCOMPARE(run.exitCode(), 0);
    QCOMPARE(run.result().value(QLatin1String("stat")).toArray().at(0).toInt(), 1);
    // The log line can appear after the client has finished, so the test waits for the server to
    // go idle and then retries the match.
    dovecot.waitForIdle();
    QTRY_VERIFY2(dovecot.logText().contains(QRegularExpression(QStringLiteral("Login: user=<postern-user>,.* TLS"))),
                 qPrintable(dovecot.logText()));
}

// Last: dovecot slows down the next logins from this address after a failure.
void TestDovecotFixture::wrongPasswordIsAnAuthError() {
    PythonPop3Run run;
    auto o = options();
    o.password = QStringLiteral("wrong");
    run.start(o);
    QVERIFY(run.finish());
    // A wrong password yields exit code 2 and an error that starts with the server's -ERR [AUTH]
    // reply.
    QCOMPARE(run.exitCode(), 2);
    QVERIFY2(run.result().value(QLatin1String("error")).toString().startsWith(QLatin1String("-ERR [AUTH]")),
             qPrintable(run.diagnostics()));
}

// Runs the tests under a QCoreApplication, whose event loop the QSignalSpy wait in finish()
// depends on.
QTEST_GUILESS_MAIN(TestDovecotFixture)
#include "tst_dovecotfixture.moc"
