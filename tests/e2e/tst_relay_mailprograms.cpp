// Debian's mpop and fetchmail check mail through the program's local POP3 service, whose upstream is a real
// dovecot. Both store mail with LF line ends; the corpus has no lone CR or LF, so the stored file must equal the
// message on the server with each CRLF turned into LF, and nothing else changed.
#include "dovecot/dovecot_fixture.h"
#include "dovecot/mail_corpus.h"
#include "e2e_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

using namespace postern;
using namespace postern::test;

namespace {

enum class Program { Mpop, Fetchmail };

// One mail program with its own rc file, delivering each message into the next numbered file of a folder.
class MailProgram {
public:
    MailProgram(Program program, bool keep) : m_program(program), m_keep(keep) {}

    bool run(quint16 port, const QString& user, const QString& password, QString* log) {
        const QString out = outDir();
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        const QString deliver = m_dir.filePath(QStringLiteral("deliver.sh"));
        writeFile(deliver,
                  "#!/bin/sh\n"
                  "n=$(ls '" +
                      out.toUtf8() +
                      "' | wc -l)\n"
                      "exec cat > '" +
                      out.toUtf8() + "'/$(printf %05d $((n + 1))).eml\n",
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("FETCHMAILHOME"), m_dir.path());
        process.setProcessEnvironment(env);
        const QString rc = m_dir.filePath(QStringLiteral("rc"));
        if (m_program == Program::Mpop) {
            writeFile(rc,
                      QStringLiteral("account default\n"
                                     "host 127.0.0.1\n"
                                     "port %1\n"
                                     "user \"%2\"\n"
                                     "password \"%3\"\n"
                                     "auth user\n"
                                     "tls off\n"
                                     "timeout 120\n"
                                     "received_header off\n"
                                     "keep %4\n"
                                     "uidls_file %5\n"
                                     "delivery mda %6\n")
                          .arg(port)
                          .arg(user, password, m_keep ? QStringLiteral("on") : QStringLiteral("off"),
                               m_dir.filePath(QStringLiteral("uidls")), deliver)
                          .toUtf8(),
                      QFile::ReadOwner | QFile::WriteOwner);
            process.start(QStringLiteral("mpop"), {QStringLiteral("-C"), rc});
        } else {
            // "invisible" and "no rewrite": no Received header and no changed addresses, the message as it came.
            writeFile(rc,
                      QStringLiteral("set no bouncemail\n"
                                     "set no syslog\n"
                                     "set invisible\n"
                                     "poll 127.0.0.1 port %1 proto pop3 auth password uidl timeout 120\n"
                                     "  user \"%2\" there with password \"%3\" is \"%4\" here\n"
                                     "  %5 no rewrite sslproto \"\" mda \"%6\"\n")
                          .arg(port)
                          .arg(user, password, localUser(), m_keep ? QStringLiteral("keep") : QStringLiteral("no keep"),
                               deliver)
                          .toUtf8(),
                      QFile::ReadOwner | QFile::WriteOwner);
            // Its lock file in the test's folder too: run as root it would be /var/run's, shared with a test run
            // beside this one.
            process.start(QStringLiteral("fetchmail"),
                          {QStringLiteral("-f"), rc, QStringLiteral("--nodetach"), QStringLiteral("-v"),
                           QStringLiteral("--idfile"), m_dir.filePath(QStringLiteral("ids")),
                           QStringLiteral("--pidfile"), m_dir.filePath(QStringLiteral("pid"))});
        }
        // The program runs on its own while this event loop serves it.
        QSignalSpy finished(&process, &QProcess::finished);
        const bool ended = finished.wait(180000);
        if (!ended)
            process.kill();
        *log = QString::fromLocal8Bit(process.readAll().right(6000));
        // fetchmail ends with 1 when there was no new mail.
        return ended && process.exitStatus() == QProcess::NormalExit &&
               (process.exitCode() == 0 || (m_program == Program::Fetchmail && process.exitCode() == 1));
    }

    QList<QByteArray> delivered() const { return readFilesSorted(outDir()); }

private:
    static void writeFile(const QString& path, const QByteArray& data, QFile::Permissions permissions) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(data), data.size());
        f.close();
        QVERIFY(f.setPermissions(permissions));
    }
    static QString localUser() {
        const passwd* pw = ::getpwuid(::geteuid());
        return pw ? QString::fromLocal8Bit(pw->pw_name) : QStringLiteral("root");
    }
    QString outDir() const { return m_dir.filePath(QStringLiteral("out")); }

    Program m_program;
    bool m_keep;
    QTemporaryDir m_dir;
};

} // namespace

class TestRelayMailPrograms : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void storesEveryMessageUnchanged_data();
    void storesEveryMessageUnchanged();
    void keptMailIsNotFetchedAgainButNewMailOfEqualSizeIs();

private:
    DovecotFixture m_dovecot;
    const QList<CorpusMessage> m_corpus = hardCorpus();
};

void TestRelayMailPrograms::initTestCase() {
    QVERIFY2(m_dovecot.start(), qPrintable(m_dovecot.errorString()));
}

void TestRelayMailPrograms::storesEveryMessageUnchanged_data() {
    QTest::addColumn<Program>("program");
    QTest::addColumn<bool>("keep");
    QTest::addColumn<bool>("staysUpstream");
    // mpop retrieves with RETR whether or not it keeps mail, and sends DELE only when it does not keep it: only
    // then does mail leave the host.
    QTest::newRow("mpop") << Program::Mpop << false << false;
    QTest::newRow("mpop, keep") << Program::Mpop << true << true;
    // fetchmail sends LIST n before each RETR n (a full listing there would desynchronise it), and DELE after
    // storing each message.
    QTest::newRow("fetchmail") << Program::Fetchmail << false << false;
    // Keeping mail, fetchmail reads each message with "TOP n 99999999" and deletes nothing.
    QTest::newRow("fetchmail, keep") << Program::Fetchmail << true << true;
}

void TestRelayMailPrograms::storesEveryMessageUnchanged() {
    QFETCH(Program, program);
    QFETCH(bool, keep);
    QFETCH(bool, staysUpstream);

    QVERIFY2(m_dovecot.resetMaildir(contentsOf(m_corpus)), qPrintable(m_dovecot.errorString()));
    Relay relay(m_dovecot.port());
    QVERIFY(relay.listen());
    QSignalSpy ended(&relay.service, &Pop3Service::sessionEnded);

    MailProgram client(program, keep);
    QString log;
    QVERIFY2(client.run(relay.port(), m_dovecot.user(), m_dovecot.password(), &log), qPrintable(log));

    const QList<QByteArray> got = client.delivered();
    const QList<QByteArray> expected = withLfLineEnds(contentsOf(m_corpus));
    QCOMPARE(got.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        QVERIFY2(got.at(i) == expected.at(i), qPrintable(QStringLiteral("%1: %2 octets stored, %3 expected")
                                                             .arg(QString::fromLatin1(m_corpus.at(i).name))
                                                             .arg(got.at(i).size())
                                                             .arg(expected.at(i).size())));

    QVERIFY(ended.count() > 0 || ended.wait(30000));
    QTRY_VERIFY_WITH_TIMEOUT(!relay.service.upstreamBusy() && !relay.service.upstreamPassRunning(), 60000);
    QCOMPARE(m_dovecot.messagesOnServer().size(), staysUpstream ? m_corpus.size() : 0);
}

void TestRelayMailPrograms::keptMailIsNotFetchedAgainButNewMailOfEqualSizeIs() {
    QVERIFY2(m_dovecot.resetMaildir(contentsOf(m_corpus)), qPrintable(m_dovecot.errorString()));
    Relay relay(m_dovecot.port());
    QVERIFY(relay.listen());
    MailProgram client(Program::Fetchmail, true);
    QString log;
    QVERIFY2(client.run(relay.port(), m_dovecot.user(), m_dovecot.password(), &log), qPrintable(log));
    QCOMPARE(client.delivered().size(), m_corpus.size());
    QTRY_VERIFY_WITH_TIMEOUT(!relay.service.upstreamBusy() && !relay.service.upstreamPassRunning(), 60000);

    // New mail of exactly the size of an old message; a unique-id made of the size would hide it.
    QByteArray fresh = m_corpus.first().content;
    fresh.replace("ordinary", "brandnew");
    QCOMPARE(fresh.size(), m_corpus.first().content.size());
    QVERIFY(m_dovecot.deliver(fresh));

    QVERIFY2(client.run(relay.port(), m_dovecot.user(), m_dovecot.password(), &log), qPrintable(log));
    const QList<QByteArray> got = client.delivered();
    QCOMPARE(got.size(), 1);
    QVERIFY(got.first() == withLfLineEnds({fresh}).first());
}

QTEST_GUILESS_MAIN(TestRelayMailPrograms)
#include "tst_relay_mailprograms.moc"
