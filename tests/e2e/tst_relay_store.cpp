// Checks through the program against a real dovecot with the message store on, as a mail program that leaves
// mail on the server makes them: every check lists the unique-ids and fetches every message, and the host is asked
// only for what the store does not hold. What dovecot logs per session ("retr=<count>") tells what it was asked.
#include "dovecot/dovecot_fixture.h"
#include "dovecot/mail_corpus.h"
#include "e2e_support.h"
#include "pop3_upstream/message_store.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace postern;
using namespace postern::test;

namespace {

// What one check through the program gave the mail program.
struct CheckResult {
    bool ok = false;
    QByteArrayList uids;        // the local unique-ids, message 1 first
    QList<QByteArray> messages; // RETR of each, unstuffed; the status line instead where it was "-ERR"
};

} // namespace

class TestRelayStore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void laterChecksFetchOnlyNewMail();
    void mailDeletedUpstreamLeavesTheStore();
    void damagedCopyIsNeverServed();
    void keepingOffWritesNothing();

private:
    // Logs in through the relay, lists the unique-ids, fetches every message, deletes `dele`, quits, and waits
    // for the check's end (its delete pass, or the end of the check without one).
    CheckResult check(Relay& relay, const QList<int>& dele = {});
    // The host's RETR count of the session that ended last, once dovecot has logged it.
    int lastRetrievals(qsizetype sessionsBefore);
    static QStringList storedFiles(const QString& cacheFolder);
    // Messages held in the store's files (records not marked removed).
    static int storedMessages(const QString& cacheFolder);

    DovecotFixture m_dovecot;
    QTemporaryDir m_cache;
    const QList<QByteArray> m_corpus = contentsOf(hardCorpus());
};

void TestRelayStore::initTestCase() {
    QVERIFY2(m_dovecot.start(), qPrintable(m_dovecot.errorString()));
}

void TestRelayStore::init() {
    QVERIFY(m_cache.isValid());
    QVERIFY(QDir(m_cache.path()).removeRecursively() && QDir().mkpath(m_cache.path()));
    QVERIFY2(m_dovecot.resetMaildir(m_corpus), qPrintable(m_dovecot.errorString()));
}

CheckResult TestRelayStore::check(Relay& relay, const QList<int>& dele) {
    CheckResult result;
    QSignalSpy purged(&relay.service, &Pop3Service::purgeFinished);
    Pop3Wire wire;
    if (!wire.connectTo(relay.port()).startsWith("+OK") || !wire.logIn(m_dovecot.user(), m_dovecot.password()))
        return result;
    const QByteArray listing = wire.command("UIDL", true);
    const QByteArrayList lines = listing.split('\n');
    for (qsizetype i = 1; i + 2 < lines.size(); ++i)
        result.uids.append(lines.at(i).trimmed().split(' ').value(1));
    for (qsizetype n = 1; n <= result.uids.size(); ++n) {
        const QByteArray reply = wire.command("RETR " + QByteArray::number(n), true);
        result.messages.append(reply.startsWith("+OK") ? unstuffedBody(reply) : reply.trimmed());
    }
    for (int n : dele) {
        if (!wire.command("DELE " + QByteArray::number(n)).startsWith("+OK"))
            return result;
    }
    if (!wire.command("QUIT").startsWith("+OK") || !wire.waitForClose())
        return result;
    result.ok = purged.count() > 0 || purged.wait(60000);
    return result;
}

int TestRelayStore::lastRetrievals(qsizetype sessionsBefore) {
    // dovecot writes a session's line through its log process, a moment after the session ends. -1: no line.
    if (!QTest::qWaitFor([&] { return m_dovecot.retrievals().size() > sessionsBefore; }, 30000))
        return -1;
    return m_dovecot.retrievals().last();
}

QStringList TestRelayStore::storedFiles(const QString& cacheFolder) {
    QStringList files;
    QDirIterator it(cacheFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

int TestRelayStore::storedMessages(const QString& cacheFolder) {
    int count = 0;
    for (const QString& path : storedFiles(cacheFolder)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            count += int(file.readAll().count("postern-message 2 "));
    }
    return count;
}

// Three checks of a mail program that leaves mail on the server: the first fetches everything upstream, the
// second only the message that arrived meanwhile, and every message reaches the mail program byte for byte under
// the same unique-id each time. A message the mail program then deletes leaves the host and the store.
void TestRelayStore::laterChecksFetchOnlyNewMail() {
    Relay relay(m_dovecot.port());
    relay.keepMessagesIn(m_cache.path());
    QVERIFY(relay.listen());

    qsizetype sessions = m_dovecot.retrievals().size();
    const CheckResult first = check(relay);
    QVERIFY(first.ok);
    QCOMPARE(first.messages, m_corpus);
    QCOMPARE(lastRetrievals(sessions), int(m_corpus.size()));
    QCOMPARE(storedMessages(m_cache.path()), m_corpus.size());

    const QByteArray arrived = sizedMessage(99, 3000);
    QVERIFY(m_dovecot.deliver(arrived));
    sessions = m_dovecot.retrievals().size();
    const CheckResult second = check(relay);
    QVERIFY(second.ok);
    QCOMPARE(second.messages, QList<QByteArray>(m_corpus) << arrived);
    QCOMPARE(second.uids.first(first.uids.size()), first.uids);
    QCOMPARE(lastRetrievals(sessions), 1);

    // The mail program deletes the first and the new message.
    const CheckResult third = check(relay, {1, int(m_corpus.size()) + 1});
    QVERIFY(third.ok);
    QCOMPARE(third.messages, second.messages);
    QCOMPARE(m_dovecot.messagesOnServer(), m_corpus.mid(1));
    QCOMPARE(storedMessages(m_cache.path()), m_corpus.size() - 1);
}

// Another reader deletes a message upstream between two checks: it is gone from the mailbox and from the store.
void TestRelayStore::mailDeletedUpstreamLeavesTheStore() {
    Relay relay(m_dovecot.port());
    relay.keepMessagesIn(m_cache.path());
    QVERIFY(relay.listen());
    QVERIFY(check(relay).ok);

    Pop3Wire other;
    QVERIFY(other.connectTo(m_dovecot.port()).startsWith("+OK"));
    QVERIFY(other.logIn(m_dovecot.user(), m_dovecot.password()));
    QVERIFY(other.command("DELE 2").startsWith("+OK"));
    QVERIFY(other.command("QUIT").startsWith("+OK"));
    QVERIFY(other.waitForClose());
    QVERIFY(m_dovecot.waitForIdle());

    const qsizetype sessions = m_dovecot.retrievals().size();
    const CheckResult second = check(relay);
    QVERIFY(second.ok);
    QList<QByteArray> expected = m_corpus;
    expected.removeAt(1);
    QCOMPARE(second.messages, expected);
    QCOMPARE(lastRetrievals(sessions), 0);
    QCOMPARE(storedMessages(m_cache.path()), expected.size());
}

// A copy damaged on the disk is dropped and answered "-ERR", never served; the next check fetches it again.
void TestRelayStore::damagedCopyIsNeverServed() {
    Relay relay(m_dovecot.port());
    relay.keepMessagesIn(m_cache.path());
    QVERIFY(relay.listen());
    QVERIFY(check(relay).ok);

    const QByteArray& victim = m_corpus.at(2);
    int damaged = 0;
    for (const QString& path : storedFiles(m_cache.path())) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        const qsizetype at = bytes.indexOf(victim);
        if (at < 0)
            continue;
        bytes[at + victim.size() / 2] = char(bytes.at(at + victim.size() / 2) ^ 0x20);
        QVERIFY(file.seek(0));
        QCOMPARE(file.write(bytes), bytes.size());
        ++damaged;
    }
    QCOMPARE(damaged, 1);

    const CheckResult second = check(relay);
    QVERIFY(second.ok);
    for (qsizetype i = 0; i < m_corpus.size(); ++i) {
        if (i == 2)
            QVERIFY2(second.messages.at(i).startsWith("-ERR"), second.messages.at(i).left(200).constData());
        else
            QCOMPARE(second.messages.at(i), m_corpus.at(i));
    }

    const qsizetype sessions = m_dovecot.retrievals().size();
    const CheckResult third = check(relay);
    QVERIFY(third.ok);
    QCOMPARE(third.messages, m_corpus);
    QCOMPARE(lastRetrievals(sessions), 1);
}

void TestRelayStore::keepingOffWritesNothing() {
    Relay relay(m_dovecot.port());
    relay.keepMessagesIn(m_cache.path(), false);
    QVERIFY(relay.listen());
    for (int round = 1; round <= 2; ++round) {
        const qsizetype sessions = m_dovecot.retrievals().size();
        const CheckResult result = check(relay);
        QVERIFY(result.ok);
        QCOMPARE(result.messages, m_corpus);
        QCOMPARE(lastRetrievals(sessions), int(m_corpus.size()));
    }
    QCOMPARE(QDir(m_cache.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

QTEST_GUILESS_MAIN(TestRelayStore)
#include "tst_relay_store.moc"
