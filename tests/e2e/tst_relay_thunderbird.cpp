// A real Thunderbird (Debian's, on a private Xvfb) checks mail through the program's local POP3 service, whose
// upstream is a real dovecot, with the account set up as the setup guide tells a user: server 127.0.0.1 and the
// program's port, no connection security, normal password saved in Thunderbird's password manager, check at
// start-up. Its Inbox must end up holding every message of the corpus with header and body intact. With "Leave
// messages on server" off Thunderbird deletes what it downloaded and dovecot ends up empty; with it on (the account
// wizard's default) every message stays there. tests/support/thunderbird/tb_fetch.py prepares the profile and runs
// Thunderbird; this test serves it and judges the result.
#include "dovecot/dovecot_fixture.h"
#include "dovecot/mail_corpus.h"
#include "e2e_support.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace postern;
using namespace postern::test;

namespace {

// The messages of a Thunderbird mbox, as the server sent them. Thunderbird puts each message behind a "From - <date>"
// line and its own headers (X-Account-Key, X-UIDL, X-Mozilla-*), stores it with LF line ends (some of its own lines
// end in CRLF), and follows it with an empty line.
QList<QByteArray> mboxMessages(QByteArray data) {
    data.replace("\r\n", "\n");
    static const QList<QByteArray> ownHeaders = {
        "X-Account-Key:", "X-UIDL:", "X-Mozilla-Status:", "X-Mozilla-Status2:", "X-Mozilla-Keys:"};
    QList<QByteArray> messages;
    qsizetype pos = 0;
    while (pos < data.size()) {
        if (!data.mid(pos).startsWith("From - "))
            return messages << QByteArray("<no \"From - \" line at offset ") + QByteArray::number(pos) + '>';
        qsizetype start = data.indexOf('\n', pos) + 1;
        for (bool more = true; more && start > 0;) {
            more = false;
            for (const QByteArray& header : ownHeaders) {
                if (data.mid(start, header.size()) == header) {
                    start = data.indexOf('\n', start) + 1;
                    more = true;
                }
            }
        }
        qsizetype next = data.indexOf("\n\nFrom - ", start);
        next = next < 0 ? data.size() : next + 2;
        messages << data.mid(start, next - start - 1); // the empty line after the message is Thunderbird's
        pos = next;
    }
    return messages;
}

} // namespace

class TestRelayThunderbird : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void inboxHoldsEveryMessage_data();
    void inboxHoldsEveryMessage();
    void secondCheckFetchesOnlyTheNewMessage();

private:
    QJsonObject runThunderbird(Relay& relay, const QString& profile, qsizetype expect, bool leaveOnServer,
                               QString* skip);
    static bool inboxHolds(const QJsonObject& report, const QList<QByteArray>& messages);
    DovecotFixture m_dovecot;
    const QList<CorpusMessage> m_corpus = hardCorpus();
};

void TestRelayThunderbird::initTestCase() {
    for (const char* tool : {"thunderbird", "Xvfb", "python3"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (Debian: apt-get install thunderbird xvfb)")
                                 .arg(QString::fromLatin1(tool))));
    }
    QVERIFY2(m_dovecot.start(), qPrintable(m_dovecot.errorString()));
}

void TestRelayThunderbird::inboxHoldsEveryMessage_data() {
    QTest::addColumn<bool>("leaveOnServer");
    // "Leave messages on server" off, as the setup guide's check assumes: Thunderbird deletes what it downloaded.
    QTest::newRow("deleting") << false;
    // On, as Thunderbird's account wizard sets up a POP3 account: the messages stay on the server.
    QTest::newRow("leaving on server") << true;
}

// Runs the driver against the relay: Thunderbird in `profile` checks mail once, until its Inbox holds `expect`
// messages. The report, or a failure (empty object; `skip` set when Thunderbird is not installed).
QJsonObject TestRelayThunderbird::runThunderbird(Relay& relay, const QString& profile, qsizetype expect,
                                                 bool leaveOnServer, QString* skip) {
    QStringList arguments = {QStringLiteral(POSTERN_THUNDERBIRD_SUPPORT_DIR "/tb_fetch.py"),
                             QStringLiteral("--port"),
                             QString::number(relay.port()),
                             QStringLiteral("--user"),
                             m_dovecot.user(),
                             QStringLiteral("--password"),
                             m_dovecot.password(),
                             QStringLiteral("--expect"),
                             QString::number(expect),
                             QStringLiteral("--profile"),
                             profile,
                             QStringLiteral("--timeout"),
                             QStringLiteral("240")};
    if (leaveOnServer)
        arguments << QStringLiteral("--leave-on-server");
    QProcess driver;
    driver.setProcessChannelMode(QProcess::SeparateChannels);
    driver.start(QStringLiteral("python3"), arguments);
    QSignalSpy finished(&driver, &QProcess::finished);
    // Thunderbird is served by this event loop while the driver waits for it; the driver has its own deadline.
    if (!finished.wait(300000)) {
        driver.terminate(); // the driver ends Thunderbird and Xvfb before it leaves
        if (!finished.wait(30000))
            driver.kill();
        qWarning("the Thunderbird driver did not end in time");
        return {};
    }
    const QByteArray out = driver.readAllStandardOutput();
    QJsonObject report = QJsonDocument::fromJson(out).object();
    if (driver.exitCode() == 3) {
        *skip = QStringLiteral("not installed: ") + report.value(QStringLiteral("missing")).toString();
        return {};
    }
    if (driver.exitStatus() != QProcess::NormalExit || driver.exitCode() != 0) {
        qWarning().noquote() << QString::fromUtf8(out + driver.readAllStandardError());
        return {};
    }
    qInfo().noquote() << report.value(QStringLiteral("version")).toString();
    return report;
}

// The Inbox file of a report: every message in order, header and body as on the server.
bool TestRelayThunderbird::inboxHolds(const QJsonObject& report, const QList<QByteArray>& messages) {
    QFile mbox(report.value(QStringLiteral("path")).toString());
    if (!mbox.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "no Inbox file" << mbox.fileName();
        return false;
    }
    const QList<QByteArray> got = mboxMessages(mbox.readAll());
    const QList<QByteArray> expected = withLfLineEnds(messages);
    if (got.size() != expected.size()) {
        qWarning() << got.size() << "messages in the Inbox," << expected.size() << "expected";
        return false;
    }
    for (qsizetype i = 0; i < expected.size(); ++i) {
        if (got.at(i) != expected.at(i)) {
            qWarning().noquote() << QStringLiteral("message %1: %2 octets stored, %3 expected; begins %4")
                                        .arg(i + 1)
                                        .arg(got.at(i).size())
                                        .arg(expected.at(i).size())
                                        .arg(QString::fromLatin1(got.at(i).left(200)));
            return false;
        }
    }
    return true;
}

void TestRelayThunderbird::inboxHoldsEveryMessage() {
    QFETCH(bool, leaveOnServer);
    QVERIFY2(m_dovecot.resetMaildir(contentsOf(m_corpus)), qPrintable(m_dovecot.errorString()));
    Relay relay(m_dovecot.port());
    QVERIFY(relay.listen());

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString profile = work.filePath(QStringLiteral("profile"));
    QVERIFY(QDir().mkpath(profile));

    QString skip;
    const QJsonObject report = runThunderbird(relay, profile, m_corpus.size(), leaveOnServer, &skip);
    if (!skip.isEmpty())
        QSKIP(qPrintable(skip));
    QVERIFY(!report.isEmpty());
    // Thunderbird's own count, and the Inbox file.
    QCOMPARE(report.value(QStringLiteral("count")).toInt(), m_corpus.size());
    QVERIFY(inboxHolds(report, contentsOf(m_corpus)));

    QTRY_VERIFY_WITH_TIMEOUT(!relay.service.upstreamBusy() && !relay.service.upstreamPassRunning(), 60000);
    QCOMPARE(m_dovecot.messagesOnServer(), leaveOnServer ? contentsOf(m_corpus) : QList<QByteArray>{});
}

// Leave on server, with the program keeping the messages it fetched: Thunderbird's second check, after one new
// message arrived, makes the program ask the host for that message alone, and the Inbox holds each message once.
void TestRelayThunderbird::secondCheckFetchesOnlyTheNewMessage() {
    QList<QByteArray> messages = contentsOf(m_corpus);
    QVERIFY2(m_dovecot.resetMaildir(messages), qPrintable(m_dovecot.errorString()));
    QTemporaryDir work;
    QVERIFY(work.isValid());
    Relay relay(m_dovecot.port());
    relay.keepMessagesIn(work.filePath(QStringLiteral("cache")));
    QVERIFY(relay.listen());
    const QString profile = work.filePath(QStringLiteral("profile"));
    QVERIFY(QDir().mkpath(profile));

    QString skip;
    QJsonObject report = runThunderbird(relay, profile, messages.size(), true, &skip);
    if (!skip.isEmpty())
        QSKIP(qPrintable(skip));
    QVERIFY(!report.isEmpty());
    QVERIFY(inboxHolds(report, messages));
    QTRY_VERIFY_WITH_TIMEOUT(!relay.service.upstreamBusy(), 60000);
    QVERIFY(m_dovecot.waitForIdle());

    messages.append(sizedMessage(42, 5000));
    QVERIFY(m_dovecot.deliver(messages.last()));
    const qsizetype sessions = m_dovecot.retrievals().size();
    report = runThunderbird(relay, profile, messages.size(), true, &skip);
    QVERIFY(!report.isEmpty());
    QCOMPARE(report.value(QStringLiteral("count")).toInt(), messages.size());
    QVERIFY(inboxHolds(report, messages));
    QTRY_VERIFY_WITH_TIMEOUT(!relay.service.upstreamBusy(), 60000);
    // dovecot logs each session's RETR count as it ends: the program's one session of this check asked for one.
    QTRY_VERIFY_WITH_TIMEOUT(m_dovecot.retrievals().size() > sessions, 30000);
    QCOMPARE(m_dovecot.retrievals().mid(sessions), QList<int>{1});
    QCOMPARE(m_dovecot.messagesOnServer(), messages);
}

QTEST_GUILESS_MAIN(TestRelayThunderbird)
#include "tst_relay_thunderbird.moc"
