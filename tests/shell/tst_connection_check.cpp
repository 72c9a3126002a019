// `postern --check` from a terminal against a private dovecot with TLS (STLS on its POP3 port) and a local HTTPS
// site: one line per step, the first failure diagnosed, the exit status 0 only when every step passed. Nothing of
// the user's settings or a running copy is touched.
#include "dovecot/dovecot_fixture.h"
#include "http/http_server.h"
#include "net/free_port.h"
#include "tls/test_pki.h"

#include "platform/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace postern;
using namespace postern::test;
using namespace Qt::StringLiterals;

class TestConnectionCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void steps_data();
    void steps();

private:
    TestPki m_pki;
    DovecotFixture m_dovecot;
    HttpServer m_web;
};

void TestConnectionCheck::initTestCase() {
    QVERIFY2(m_pki.generate(), qPrintable(m_pki.errorString()));
    m_dovecot.setCertificate(m_pki.server().cert, m_pki.server().key);
    QVERIFY2(m_dovecot.start(), qPrintable(m_dovecot.errorString()));
    QVERIFY2(m_web.startTls(m_pki.server().cert, m_pki.server().key), qPrintable(m_web.errorString()));
}

void TestConnectionCheck::steps_data() {
    QTest::addColumn<QString>("password"); // empty: no --user
    QTest::addColumn<bool>("trustTestCa");
    QTest::addColumn<bool>("nothingListening");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("passed"); // steps that print "ok"
    QTest::addColumn<QString>("failed");     // the step that prints "FAIL", or none
    QTest::addColumn<QString>("diagnosis");  // in the diagnosis line

    const QString right = m_dovecot.password();
    const QStringList all{u"name lookup"_s, u"connection"_s, u"greeting"_s, u"capabilities"_s,
                          u"TLS"_s,         u"login"_s,      u"quit"_s};
    QTest::newRow("right password") << right << true << false << 0
                                    << all + QStringList{u"web name lookup"_s, u"web connection"_s, u"web TLS"_s}
                                    << QString() << QString();
    QTest::newRow("no user: no login") << QString() << true << false << 0
                                       << QStringList{u"connection"_s, u"TLS"_s, u"quit"_s} << QString() << QString();
    QTest::newRow("wrong password") << u"not the password"_s << true << false << 1
                                    << QStringList{u"connection"_s, u"TLS"_s} << u"login"_s
                                    << u"refused the user name or password"_s;
    QTest::newRow("unknown CA") << right << false << false << 1 << QStringList{u"connection"_s, u"capabilities"_s}
                                << u"TLS"_s << u"CaFile"_s;
    QTest::newRow("nothing listening") << right << true << true << 1 << QStringList{u"name lookup"_s} << u"connection"_s
                                       << u"nothing answers"_s;
}

void TestConnectionCheck::steps() {
    QFETCH(QString, password);
    QFETCH(bool, trustTestCa);
    QFETCH(bool, nothingListening);
    QFETCH(int, exitCode);
    QFETCH(QStringList, passed);
    QFETCH(QString, failed);
    QFETCH(QString, diagnosis);

    QTemporaryDir home;
    const QString config = home.filePath(u"config"_s);
    const QString settingsFile = config + u"/KorvaMAIL/settings.reg"_s;
    {
        SettingsStore settings(settingsFile, config + u"/autostart/KorvaMAIL.desktop"_s);
        settings.set(Setting::Language, u"en"_s);
        settings.set(Setting::WizardDone, u"True"_s);
        const quint16 port = nothingListening ? freePort() : m_dovecot.port();
        settings.set(Setting::PopHost, u"%1:%2"_s.arg(m_dovecot.host()).arg(port));
        settings.set(Setting::PopSecurity, u"starttls"_s);
        settings.set(Setting::WebHost, m_web.webHost());
        if (trustTestCa)
            settings.set(Setting::CaFile, m_pki.caCert());
    }
    const QByteArray settingsBefore = [&] {
        QFile f(settingsFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(u"HOME"_s, home.path());
    env.insert(u"XDG_CONFIG_HOME"_s, config);
    env.insert(u"XDG_STATE_HOME"_s, home.filePath(u"state"_s));
    env.insert(u"XDG_RUNTIME_DIR"_s, home.filePath(u"run"_s));
    QProcess check;
    check.setProcessEnvironment(env);
    QStringList arguments{u"--check"_s};
    if (!password.isEmpty())
        arguments << u"--user"_s << m_dovecot.user();
    check.start(QStringLiteral(POSTERN_BINARY), arguments);
    QVERIFY(check.waitForStarted());
    // Not a terminal: the password is read as one line of standard input.
    check.write(password.toUtf8() + '\n');
    check.closeWriteChannel();
    QVERIFY(check.waitForFinished(60000));
    const QString out = QString::fromUtf8(check.readAllStandardOutput());
    QVERIFY2(check.exitStatus() == QProcess::NormalExit && check.exitCode() == exitCode, qPrintable(out));

    // "ok    <step>  <n> ms  <detail>" a step; the failed one "FAIL  ...", then its diagnosis.
    const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    const auto lineOf = [&](const QString& status, const QString& step) {
        const QRegularExpression shape(
            u"^%1 +%2 +\\d+ ms  "_s.arg(QRegularExpression::escape(status), QRegularExpression::escape(step)));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (shape.match(lines.at(i)).hasMatch())
                return i;
        }
        return qsizetype(-1);
    };
    for (const QString& step : std::as_const(passed))
        QVERIFY2(lineOf(u"ok"_s, step) >= 0, qPrintable(step + u" did not pass:\n"_s + out));
    const qsizetype failLines = out.count(u"\nFAIL "_s) + (out.startsWith(u"FAIL "_s) ? 1 : 0);
    if (failed.isEmpty()) {
        QCOMPARE(failLines, 0);
        QVERIFY(!out.contains(u"diagnosis:"_s));
        // The certificate, as the TLS step shows it: subject, issuer and expiry.
        QVERIFY2(out.contains(u"subject postern test server, issuer "_s), qPrintable(out));
        QVERIFY2(out.contains(u"valid until "_s), qPrintable(out));
    } else {
        QCOMPARE(failLines, 1);
        const qsizetype at = lineOf(u"FAIL"_s, failed);
        QVERIFY2(at >= 0, qPrintable(out));
        // The failure is the last step, and its diagnosis follows it.
        QCOMPARE(at, lines.size() - 2);
        QVERIFY2(lines.last().startsWith(u"diagnosis: "_s) && lines.last().contains(diagnosis), qPrintable(out));
    }
    QVERIFY2(!out.contains(m_dovecot.password()), "the password is printed");

    // Settings as they were; no lock, log or cache made.
    QFile after(settingsFile);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), settingsBefore);
    QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{u"config"_s});
}

QTEST_GUILESS_MAIN(TestConnectionCheck)
#include "tst_connection_check.moc"
