// The program's link to the mail host encrypted: Python's poplib checks mail through the program's local POP3
// service (plain, on loopback), whose upstream is a real dovecot that takes logins only over TLS. Every refusal
// ends the check with its own notice, and dovecot's log shows that neither user name nor password reached it.
#include "dovecot/dovecot_fixture.h"
#include "dovecot/mail_corpus.h"
#include "dovecot/pop3_client_run.h"
#include "e2e_support.h"
#include "fakes/fake_services.h"
#include "tls/test_pki.h"
#include "views/recording_views.h"

#include "catalogue/catalogue.h"

#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace postern;
using namespace postern::test;

namespace {

enum class Host {
    Plain,     // no TLS at all
    Trusted,   // the test CA's certificate for 127.0.0.1
    OtherCa,   // a certificate for 127.0.0.1 from a CA nobody trusts
    OtherHost, // the test CA's certificate for another host name
    Expired,   // the test CA's certificate for 127.0.0.1, expired
};

enum class Port { Plain, Pop3s };

// Logins in dovecot's log: "TLS" for each that came encrypted, "plain" for each that did not.
QStringList logins(const QString& log, const QString& user) {
    QStringList out;
    static const QRegularExpression line(QStringLiteral("Login: user=<([^>]*)>.*$"),
                                         QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch& m : line.globalMatch(log)) {
        if (m.captured(1) == user)
            out.append(m.captured(0).contains(QLatin1String(" TLS")) ? QStringLiteral("TLS") : QStringLiteral("plain"));
    }
    return out;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The program's POP3 service with recording windows, relaying to dovecot with the given security.
struct TlsRelay {
    TlsRelay(quint16 upstreamPort, PopSecurity security, const QString& caFile)
        : service(config(upstreamPort, security, caFile), &progress, &popup, &online, UpstreamClient::factory()) {}

    static Pop3ServiceConfig config(quint16 upstreamPort, PopSecurity security, const QString& caFile) {
        Pop3ServiceConfig c;
        c.upstreamHost = QStringLiteral("127.0.0.1");
        c.upstreamPort = upstreamPort;
        c.commandPacingMs = 0;
        c.upstreamSecurity = security;
        c.caFile = caFile;
        return c;
    }

    QStringList log; // both windows' calls, in order
    RecordingProgressView progress{&log};
    RecordingPopupView popup{&log};
    FakeOnlineCheck online;
    Pop3Service service;
};

} // namespace

Q_DECLARE_METATYPE(Host)
Q_DECLARE_METATYPE(Port)
Q_DECLARE_METATYPE(PopSecurity)
Q_DECLARE_METATYPE(Msg)

class TestRelayTls : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void fetchesEveryMessageOverTls_data();
    void fetchesEveryMessageOverTls();
    void autoKeepsThePlainDialogueWithAPlainHost();
    void refusals_data();
    void refusals();

private:
    bool serve(Host host);

    TestPki m_pki;
    DovecotFixture m_dovecot;
    Host m_serving = Host::Plain;
    bool m_started = false;
    const QList<CorpusMessage> m_corpus = hardCorpus();
};

void TestRelayTls::initTestCase() {
    QVERIFY2(m_pki.generate(), qPrintable(m_pki.errorString()));
}

// A failed case may leave sessions whose lines would reach the log during the next one: the next starts afresh.
void TestRelayTls::cleanup() {
    if (QTest::currentTestFailed())
        m_dovecot.stop();
}

// (Re)starts dovecot with the certificate of `host`, unless it already serves it.
bool TestRelayTls::serve(Host host) {
    if (m_started && m_serving == host && m_dovecot.isRunning())
        return true;
    m_dovecot.stop();
    switch (host) {
    case Host::Plain:
        m_dovecot.clearCertificate();
        break;
    case Host::Trusted:
        m_dovecot.setCertificate(m_pki.server().cert, m_pki.server().key);
        break;
    case Host::OtherCa:
        m_dovecot.setCertificate(m_pki.untrusted().cert, m_pki.untrusted().key);
        break;
    case Host::OtherHost:
        m_dovecot.setCertificate(m_pki.otherHost().cert, m_pki.otherHost().key);
        break;
    case Host::Expired:
        m_dovecot.setCertificate(m_pki.expired().cert, m_pki.expired().key);
        break;
    }
    m_serving = host;
    m_started = m_dovecot.start();
    return m_started;
}

void TestRelayTls::fetchesEveryMessageOverTls_data() {
    QTest::addColumn<PopSecurity>("security");
    QTest::addColumn<Port>("port");
    QTest::newRow("tls") << PopSecurity::Tls << Port::Pop3s;
    QTest::newRow("starttls") << PopSecurity::StartTls << Port::Plain;
    QTest::newRow("auto, the host offers STLS") << PopSecurity::Auto << Port::Plain;
}

// Both passes log in over TLS, and every message arrives as dovecot stores it.
void TestRelayTls::fetchesEveryMessageOverTls() {
    QFETCH(PopSecurity, security);
    QFETCH(Port, port);
    QVERIFY2(serve(Host::Trusted), qPrintable(m_dovecot.errorString()));
    QVERIFY2(m_dovecot.resetMaildir(contentsOf(m_corpus)), qPrintable(m_dovecot.errorString()));
    const qsizetype logStart = m_dovecot.logText().size();

    TlsRelay relay(port == Port::Pop3s ? m_dovecot.tlsPort() : m_dovecot.port(), security, m_pki.caCert());
    QVERIFY(relay.service.listen(0));
    QSignalSpy purged(&relay.service, &Pop3Service::purgeFinished);
    PoplibCheck check(m_dovecot, relay.service.serverPort());
    check.options.dele = QStringLiteral("all");
    QVERIFY2(check.run(), qPrintable(check.diagnostics() + m_dovecot.logText().mid(logStart)));
    QCOMPARE(check.result().value(QLatin1String("pass")).toString(),
             QStringLiteral("+OK SERVER+OK Password for account is correct"));

    const QJsonObject retr = check.result().value(QLatin1String("retr")).toObject();
    QCOMPARE(retr.size(), m_corpus.size());
    for (qsizetype i = 0; i < m_corpus.size(); ++i) {
        const CorpusMessage& m = m_corpus.at(i);
        const QByteArray got =
            readFile(retr.value(QString::number(i + 1)).toObject().value(QLatin1String("file")).toString());
        QVERIFY2(got == m.content, m.name.constData());
    }

    // The delete pass after QUIT took the same road: two logins, both encrypted.
    QVERIFY(purged.count() > 0 || purged.wait(60000));
    QCOMPARE(purged.first().at(1).toInt(), m_corpus.size());
    QCOMPARE(m_dovecot.messagesOnServer().size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(logins(m_dovecot.logText().mid(logStart), m_dovecot.user()),
                              (QStringList{QStringLiteral("TLS"), QStringLiteral("TLS")}), 15000);
}

// A host with no TLS at all, as the service's host was: `auto` logs in as before.
void TestRelayTls::autoKeepsThePlainDialogueWithAPlainHost() {
    QVERIFY2(serve(Host::Plain), qPrintable(m_dovecot.errorString()));
    const QList<QByteArray> messages = contentsOf(m_corpus.mid(0, 3));
    QVERIFY2(m_dovecot.resetMaildir(messages), qPrintable(m_dovecot.errorString()));
    const qsizetype logStart = m_dovecot.logText().size();

    TlsRelay relay(m_dovecot.port(), PopSecurity::Auto, m_pki.caCert());
    QVERIFY(relay.service.listen(0));
    QSignalSpy purged(&relay.service, &Pop3Service::purgeFinished);
    PoplibCheck check(m_dovecot, relay.service.serverPort());
    check.options.dele = QStringLiteral("all");
    QVERIFY2(check.run(), qPrintable(check.diagnostics()));
    QCOMPARE(check.stored(), messages);
    QVERIFY(purged.count() > 0 || purged.wait(60000));
    QCOMPARE(m_dovecot.messagesOnServer().size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(logins(m_dovecot.logText().mid(logStart), m_dovecot.user()),
                              (QStringList{QStringLiteral("plain"), QStringLiteral("plain")}), 15000);
}

void TestRelayTls::refusals_data() {
    QTest::addColumn<Host>("host");
    QTest::addColumn<PopSecurity>("security");
    QTest::addColumn<Port>("port");
    QTest::addColumn<bool>("caFile"); // the test CA is named as the CaFile
    QTest::addColumn<QString>("language");
    QTest::addColumn<Msg>("notice");

    QTest::newRow("certificate of another CA")
        << Host::OtherCa << PopSecurity::Tls << Port::Pop3s << true << QStringLiteral("en") << Msg::msgTlsUntrusted;
    QTest::newRow("certificate for another host name")
        << Host::OtherHost << PopSecurity::Tls << Port::Pop3s << true << QStringLiteral("de") << Msg::msgTlsHostName;
    QTest::newRow("expired certificate") << Host::Expired << PopSecurity::Tls << Port::Pop3s << true
                                         << QStringLiteral("es") << Msg::msgTlsExpired;
    QTest::newRow("starttls, the host offers no STLS")
        << Host::Plain << PopSecurity::StartTls << Port::Plain << true << QStringLiteral("en") << Msg::msgTlsNotOffered;
    QTest::newRow("tls, the host speaks plain POP3")
        << Host::Plain << PopSecurity::Tls << Port::Plain << true << QStringLiteral("de") << Msg::msgTlsHandshake;
    QTest::newRow("auto, STLS offered, certificate of another CA")
        << Host::OtherCa << PopSecurity::Auto << Port::Plain << true << QStringLiteral("es") << Msg::msgTlsUntrusted;
    // The system's trust store alone does not know the test CA.
    QTest::newRow("no CA file named") << Host::Trusted << PopSecurity::Tls << Port::Pop3s << false
                                      << QStringLiteral("de") << Msg::msgTlsUntrusted;
    QTest::newRow("starttls, expired certificate")
        << Host::Expired << PopSecurity::StartTls << Port::Plain << true << QStringLiteral("en") << Msg::msgTlsExpired;
}

// The check fails with its notice in both windows, the mail program hears "-ERR [SYS/TEMP]", nothing upstream is
// touched, and dovecot saw a connection that never named the user.
void TestRelayTls::refusals() {
    QFETCH(Host, host);
    QFETCH(PopSecurity, security);
    QFETCH(Port, port);
    QFETCH(bool, caFile);
    QFETCH(QString, language);
    QFETCH(Msg, notice);
    QVERIFY2(serve(host), qPrintable(m_dovecot.errorString()));
    QVERIFY2(m_dovecot.resetMaildir(contentsOf(m_corpus.mid(0, 2))), qPrintable(m_dovecot.errorString()));
    const qsizetype logStart = m_dovecot.logText().size();

    TlsRelay relay(port == Port::Pop3s ? m_dovecot.tlsPort() : m_dovecot.port(), security,
                   caFile ? m_pki.caCert() : QString());
    relay.service.setLanguage(language);
    QVERIFY(relay.service.listen(0));
    QSignalSpy retrieved(&relay.service, &Pop3Service::retrievalFinished);
    PythonPop3Run run;
    run.start(PythonPop3Run::loginAs(m_dovecot, relay.service.serverPort()));
    QVERIFY2(run.finish(), qPrintable(run.diagnostics()));
    QCOMPARE(run.exitCode(), 2);
    QCOMPARE(run.result().value(QLatin1String("error")).toString(),
             QStringLiteral("-ERR [SYS/TEMP] The connection to the mail service could not be secured"));
    QCOMPARE(retrieved.count(), 1);
    QCOMPARE(retrieved.first().at(0).toBool(), false);

    const QString text = Lookup(notice, language);
    QVERIFY(!text.isEmpty());
    QVERIFY2(relay.log.contains(QStringLiteral("popup|KorvaMAIL|%1||0|5|0").arg(text)),
             qPrintable(relay.log.join(u'\n')));
    QVERIFY2(relay.log.contains(QStringLiteral("step|%1|1|1").arg(text)), qPrintable(relay.log.join(u'\n')));

    // dovecot logs a connection when it ends: wait for it, then look at what it heard.
    QTRY_VERIFY2_WITH_TIMEOUT(m_dovecot.logText().mid(logStart).contains(QLatin1String("no auth attempts")),
                              qPrintable(m_dovecot.logText().mid(logStart)), 15000);
    const QString log = m_dovecot.logText().mid(logStart);
    QVERIFY2(!log.contains(QStringLiteral("user=<%1>").arg(m_dovecot.user())), qPrintable(log));
    QVERIFY2(!log.contains(QLatin1String("Login:")), qPrintable(log));
    QCOMPARE(m_dovecot.messagesOnServer().size(), 2);
}

QTEST_GUILESS_MAIN(TestRelayTls)
#include "tst_relay_tls.moc"
