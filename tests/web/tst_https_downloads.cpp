// Downloads over HTTPS from a real TLS server (Python's ssl module) with throw-away certificates: what is trusted,
// and that a certificate that fails its check ends the download before anything is sent.
#include "files/files.h"
#include "http/http_server.h"
#include "tls/test_pki.h"
#include "web/downloads.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace postern;
using postern::test::filesIn;
using postern::test::HttpServer;
using postern::test::readAll;
using postern::test::TestPki;
using namespace Qt::StringLiterals;

namespace {

enum class Cert { Good, Untrusted, Expired, OtherHost };

} // namespace

class TestHttpsDownloads : public QObject {
    Q_OBJECT

    TestPki m_pki;
    QString m_notPem;

    TestPki::Server serverCert(Cert cert) const {
        switch (cert) {
        case Cert::Good:
            return m_pki.server();
        case Cert::Untrusted:
            return m_pki.untrusted();
        case Cert::Expired:
            return m_pki.expired();
        case Cert::OtherHost:
            return m_pki.otherHost();
        }
        return {};
    }

    // The trust columns name files of the PKI: "ca", "other-ca", "missing" (a path with no file), or "" for none.
    QString trustFile(const QString& name) const {
        if (name == u"ca")
            return m_pki.caCert();
        if (name == u"other-ca")
            return m_pki.otherCaCert();
        if (name == u"missing")
            return m_pki.folder() + u"/no-such-file.pem";
        if (name == u"not PEM")
            return m_notPem;
        return {};
    }

private slots:
    void initTestCase() {
        QVERIFY2(m_pki.generate(), qPrintable(m_pki.errorString()));
        // What a user might name by mistake: a certificate in binary (DER) form and some text.
        m_notPem = m_pki.folder() + u"/not-pem.crt";
        QFile notPem(m_notPem);
        QVERIFY(notPem.open(QIODevice::WriteOnly));
        notPem.write(QByteArray("\x30\x82\x01\x0a\x02\x82\x01\x01\x00\xff", 10) + "\nnot a certificate\n");
    }

    void verifiedDownload_data() {
        QTest::addColumn<int>("cert");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("caFile");
        QTest::addColumn<QString>("systemBundle"); // stands in for the system's certificates
        const int good = int(Cert::Good);
        QTest::newRow("CaFile names the CA") << good << u"127.0.0.1"_s << u"ca"_s << QString();
        QTest::newRow("the name localhost") << good << u"localhost"_s << u"ca"_s << QString();
        // The CaFile is trusted besides the system's certificates, not instead of them.
        QTest::newRow("CaFile beside the system's") << good << u"127.0.0.1"_s << u"ca"_s << u"other-ca"_s;
        QTest::newRow("the system's beside a CaFile")
            << int(Cert::Untrusted) << u"127.0.0.1"_s << u"ca"_s << u"other-ca"_s;
        QTest::newRow("the system's alone") << int(Cert::Untrusted) << u"127.0.0.1"_s << QString() << u"other-ca"_s;
        // A CaFile that holds no certificate adds none, and takes nothing away.
        QTest::newRow("CaFile that is not PEM") << good << u"127.0.0.1"_s << u"not PEM"_s << u"ca"_s;
    }

    void verifiedDownload() {
        QFETCH(int, cert);
        QFETCH(QString, host);
        QFETCH(QString, caFile);
        QFETCH(QString, systemBundle);
        HttpServer server;
        QVERIFY2(server.startTls(serverCert(Cert(cert)).cert, serverCert(Cert(cert)).key),
                 qPrintable(server.errorString()));
        server.reply(u"/program/version.php"_s, "OK: You have the latest version\r\n");
        QTemporaryDir dir;
        const QString target = dir.filePath(u"Wizard.Log"_s);
        const QByteArray url = u"https://%1:%2/program/version.php?actual=1.02"_s.arg(host).arg(server.port()).toUtf8();

        QCOMPARE(DownloadUrlToFile(url, target, {}, {trustFile(caFile), trustFile(systemBundle)}),
                 DownloadResult::Done);
        QCOMPARE(readAll(target), QByteArray("OK: You have the latest version\r\n"));
        QCOMPARE(server.requestLines(), QStringList{u"GET /program/version.php?actual=1.02 HTTP/1.1"_s});
        QCOMPARE(server.handshakes(), QStringList{u"ok"_s});
    }

    void refusedCertificate_data() {
        QTest::addColumn<int>("cert");
        QTest::addColumn<QString>("caFile");
        QTest::addColumn<QString>("systemBundle");
        QTest::addColumn<QString>("logged"); // what the log gives as the reason
        const QString unknownIssuer = u"SSL certificate problem: unable to get local issuer certificate"_s;
        QTest::newRow("no CaFile") << int(Cert::Good) << QString() << QString() << unknownIssuer;
        QTest::newRow("CaFile of another CA") << int(Cert::Good) << u"other-ca"_s << QString() << unknownIssuer;
        QTest::newRow("CaFile that cannot be read") << int(Cert::Good) << u"missing"_s << QString() << unknownIssuer;
        QTest::newRow("certificate of another CA") << int(Cert::Untrusted) << u"ca"_s << QString() << unknownIssuer;
        QTest::newRow("expired") << int(Cert::Expired) << u"ca"_s << QString()
                                 << u"SSL certificate problem: certificate has expired"_s;
        QTest::newRow("another host name")
            << int(Cert::OtherHost) << u"ca"_s << QString()
            << u"SSL: no alternative certificate subject name matches target host name '127.0.0.1'"_s;
    }

    // The download fails, leaves no file, the server never sees a request line (the address with its token was
    // not sent), and the log says why.
    void refusedCertificate() {
        QFETCH(int, cert);
        QFETCH(QString, caFile);
        QFETCH(QString, systemBundle);
        QFETCH(QString, logged);
        HttpServer server;
        QVERIFY2(server.startTls(serverCert(Cert(cert)).cert, serverCert(Cert(cert)).key),
                 qPrintable(server.errorString()));
        server.reply(u"/program/account-test.php"_s, "OK: NEW USER");
        QTemporaryDir dir;
        const QByteArray url = server.url(u"/program/account-test.php?md5=0123&checkuser=ann").toUtf8();

        if (caFile == u"missing")
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^the CaFile cannot be read"_s));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^download failed: .*\\("_s +
                                                              QRegularExpression::escape(logged) + u"\\)$"));
        QCOMPARE(
            DownloadUrlToFile(url, dir.filePath(u"Wizard.Log"_s), {}, {trustFile(caFile), trustFile(systemBundle)}),
            DownloadResult::Failed);
        QCOMPARE(filesIn(dir.path()), QStringList());
        // The connection reached the server and ended in or right after the handshake, with nothing sent.
        QTRY_COMPARE(server.handshakes().size(), 1);
        QCOMPARE(server.requestLines(), QStringList());
    }

    // A plain http:// download still works, with or without a CaFile.
    void plainHttpStillWorks() {
        HttpServer server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        server.reply(u"/program/version.php"_s, "NEW: 1.10");
        QTemporaryDir dir;
        const QString target = dir.filePath(u"Wizard.Log"_s);
        QCOMPARE(DownloadUrlToFile(server.url(u"/program/version.php").toUtf8(), target, {}, {m_pki.caCert(), {}}),
                 DownloadResult::Done);
        QCOMPARE(readAll(target), QByteArray("NEW: 1.10"));
        QCOMPARE(server.handshakes(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestHttpsDownloads)
#include "tst_https_downloads.moc"
