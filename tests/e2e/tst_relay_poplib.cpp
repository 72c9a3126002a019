// Python's poplib checks mail through the program's local POP3 service, whose upstream is a real dovecot.
#include "dovecot/dovecot_fixture.h"
#include "dovecot/mail_corpus.h"
#include "dovecot/pop3_client_run.h"
#include "e2e_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace postern;
using namespace postern::test;

class TestRelayPoplib : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void deliversEveryMessageByteForByte();
    void uniqueIdsAreStableAndUnique();
    void failedLoginIsReported_data();
    void failedLoginIsReported();

private:
    DovecotFixture m_dovecot;
    const QList<CorpusMessage> m_corpus = hardCorpus();
};

void TestRelayPoplib::initTestCase() {
    QVERIFY2(m_dovecot.start(), qPrintable(m_dovecot.errorString()));
}

void TestRelayPoplib::deliversEveryMessageByteForByte() {
    QVERIFY2(m_dovecot.resetMaildir(contentsOf(m_corpus)), qPrintable(m_dovecot.errorString()));
    Relay relay(m_dovecot.port());
    QVERIFY(relay.listen());
    QSignalSpy purged(&relay.service, &Pop3Service::purgeFinished);

    PoplibCheck check(m_dovecot, relay.port());
    check.options.dele = QStringLiteral("all");
    QVERIFY2(check.run(), qPrintable(check.diagnostics()));
    const QJsonObject r = check.result();

    QCOMPARE(r.value(QLatin1String("welcome")).toString(), QStringLiteral("+OK SERVER"));
    // The marker of a pass that logged in, then the PASS answer on the same line.
    QCOMPARE(r.value(QLatin1String("pass")).toString(),
             QStringLiteral("+OK SERVER+OK Password for account is correct"));

    qint64 total = 0;
    for (const CorpusMessage& m : m_corpus)
        total += m.content.size();
    const QJsonArray stat = r.value(QLatin1String("stat")).toArray();
    QCOMPARE(stat.at(0).toInt(), m_corpus.size());
    QCOMPARE(stat.at(1).toInteger(), total);

    // Every size is the size of the message itself, as dovecot stores it; and each message arrives unchanged.
    const QJsonArray list = r.value(QLatin1String("list")).toArray();
    const QJsonObject retr = r.value(QLatin1String("retr")).toObject();
    QCOMPARE(list.size(), m_corpus.size());
    QCOMPARE(retr.size(), m_corpus.size());
    for (qsizetype i = 0; i < m_corpus.size(); ++i) {
        const CorpusMessage& m = m_corpus.at(i);
        const QString n = QString::number(i + 1);
        QCOMPARE(list.at(i).toString(), n + QLatin1Char(' ') + QString::number(m.content.size()));
        const QJsonObject entry = retr.value(n).toObject();
        QCOMPARE(entry.value(QLatin1String("reply")).toString(), QStringLiteral("+OK %1 octets").arg(m.content.size()));
        QFile file(entry.value(QLatin1String("file")).toString());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray got = file.readAll();
        QVERIFY2(got == m.content, qPrintable(QStringLiteral("%1: %2 octets delivered, %3 stored")
                                                  .arg(QString::fromLatin1(m.name))
                                                  .arg(got.size())
                                                  .arg(m.content.size())));
    }

    // Everything was retrieved and deleted, so the delete pass after QUIT empties the upstream mailbox.
    QVERIFY(purged.count() > 0 || purged.wait(60000));
    QCOMPARE(m_dovecot.messagesOnServer().size(), 0);
}

void TestRelayPoplib::uniqueIdsAreStableAndUnique() {
    QVERIFY2(m_dovecot.resetMaildir(contentsOf(m_corpus)), qPrintable(m_dovecot.errorString()));
    Relay relay(m_dovecot.port());
    QVERIFY(relay.listen());

    // A mail program that leaves mail on the server: two checks that retrieve nothing.
    QList<QStringList> sessions;
    for (int session = 0; session < 2; ++session) {
        QSignalSpy ended(&relay.service, &Pop3Service::sessionEnded);
        PoplibCheck check(m_dovecot, relay.port());
        check.options.retr = QStringLiteral("none");
        QVERIFY2(check.run(), qPrintable(check.diagnostics()));
        QStringList ids;
        for (const auto& line : check.result().value(QLatin1String("uidl")).toArray())
            ids.append(line.toString());
        sessions.append(ids);
        QVERIFY(ended.count() > 0 || ended.wait(30000));
        QTRY_VERIFY_WITH_TIMEOUT(!relay.service.upstreamBusy(), 30000);
    }
    QCOMPARE(sessions.at(1), sessions.at(0));

    // The host's own ids, asked of dovecot directly: the relay's ids follow them, not the bytes, so a host that
    // rewrites a message between sessions does not make it new to the mail program.
    PoplibCheck direct(m_dovecot, m_dovecot.port());
    direct.options.retr = QStringLiteral("none");
    QVERIFY2(direct.run(), qPrintable(direct.diagnostics()));
    const QJsonArray hostIds = direct.result().value(QLatin1String("uidl")).toArray();

    const QStringList& lines = sessions.at(0);
    QCOMPARE(lines.size(), m_corpus.size());
    QCOMPARE(hostIds.size(), lines.size());
    QSet<QString> seen;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString n = QString::number(i + 1);
        const QString id = lines.at(i).section(QLatin1Char(' '), 1);
        QCOMPARE(lines.at(i).section(QLatin1Char(' '), 0, 0), n);
        const QByteArray hostId = hostIds.at(i).toString().section(QLatin1Char(' '), 1).toLatin1();
        QVERIFY(!hostId.isEmpty());
        const QString digest = QString::fromLatin1(QCryptographicHash::hash(hostId, QCryptographicHash::Md5).toHex());
        QVERIFY2(id.compare(digest, Qt::CaseInsensitive) == 0, qPrintable(lines.at(i)));
        QVERIFY2(!seen.contains(id), qPrintable(QStringLiteral("duplicate unique-id ") + id));
        seen.insert(id);
    }
    // Nothing was retrieved or deleted: all mail stays upstream.
    QVERIFY(m_dovecot.messagesOnServer() == contentsOf(m_corpus));
}

enum class Upstream { WrongPassword, Stopped, Silent };

void TestRelayPoplib::failedLoginIsReported_data() {
    QTest::addColumn<Upstream>("upstream");
    QTest::addColumn<QString>("expectedPrefix");
    QTest::newRow("wrong password") << Upstream::WrongPassword << QStringLiteral("-ERR [AUTH]");
    QTest::newRow("dovecot stopped") << Upstream::Stopped << QStringLiteral("-ERR [SYS/TEMP]");
    QTest::newRow("silent host") << Upstream::Silent << QStringLiteral("-ERR [SYS/TEMP]");
}

void TestRelayPoplib::failedLoginIsReported() {
    QFETCH(Upstream, upstream);
    QFETCH(QString, expectedPrefix);

    QVERIFY2(m_dovecot.resetMaildir(contentsOf(m_corpus.mid(0, 2))), qPrintable(m_dovecot.errorString()));
    QTcpServer silent; // accepts connections and never says a word
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    const quint16 upstreamPort = upstream == Upstream::Silent ? silent.serverPort() : m_dovecot.port();
    // A short reply timer only for the silent host: dovecot may take a while to refuse a password.
    Relay relay(upstreamPort, upstream == Upstream::Silent ? 1000 : 10000);
    QVERIFY(relay.listen());

    if (upstream == Upstream::Stopped)
        m_dovecot.stop();
    PythonPop3Run run;
    auto o = PythonPop3Run::loginAs(m_dovecot, relay.port());
    if (upstream == Upstream::WrongPassword)
        o.password = QStringLiteral("not the password");
    run.start(o);
    const bool finished = run.finish();
    if (upstream == Upstream::Stopped)
        QVERIFY2(m_dovecot.start(), qPrintable(m_dovecot.errorString()));
    QVERIFY2(finished, qPrintable(run.diagnostics()));

    QCOMPARE(run.exitCode(), 2);
    const QString error = run.result().value(QLatin1String("error")).toString();
    QVERIFY2(error.startsWith(expectedPrefix), qPrintable(run.diagnostics()));
    // The login failed, so nothing upstream may be touched.
    QTRY_VERIFY_WITH_TIMEOUT(!relay.service.upstreamBusy(), 30000);
    if (upstream == Upstream::WrongPassword)
        QCOMPARE(m_dovecot.messagesOnServer().size(), 2);
}

QTEST_GUILESS_MAIN(TestRelayPoplib)
#include "tst_relay_poplib.moc"
