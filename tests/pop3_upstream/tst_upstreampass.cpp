// The pass's dialogue against a host simulated in memory: which commands go out when, how answers sent
// ahead are matched, the bounds of the retrieval pass on a clock the test moves, and the STLS step. No
// socket and no waiting: each round trip is one batch of answers.
#include "pop3/memory_transport.h"
#include "pop3/pop3_host.h"
#include "pop3_upstream/mailbox.h"
#include "pop3_upstream/message_store.h"
#include "pop3_upstream/upstream_pass.h"
#include "pop3_upstream/upstream_reply.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

using namespace postern;
using namespace Qt::StringLiterals;

namespace {

using Replies = QHash<QByteArray, QByteArray>;
using postern::test::C;
using postern::test::Check;
using postern::test::DialogueStep;
using postern::test::MemoryTransport;
using postern::test::Pop3Host;
using postern::test::S;
using Fault = Pop3Host::Fault;

// An answer of its own to each of these exact command lines.
void answerWith(Pop3Host& host, const Replies& replies) {
    for (auto it = replies.cbegin(); it != replies.cend(); ++it)
        host.setFault(it.key(), Fault::Custom, it.value());
}

QByteArrayList starting(const QByteArrayList& list, const QByteArray& prefix) {
    QByteArrayList out;
    for (const QByteArray& line : list) {
        if (line.startsWith(prefix))
            out.append(line);
    }
    return out;
}

// The pass and its host, with what the pass reported.
struct Rig {
    Pop3Host host;
    UpstreamPass pass{link};
    MemoryTransport link{pass, host};
    Mailbox box;
    PassResult result;
    int finished = 0;
    QList<PassEvent> events;
    qint64 now = 0;
    MessageStore* store = nullptr; // the retrieval pass's store; none by default

    Rig() {
        host.uidl = true;
        host.uidPrefix = "id-";
        host.password = "pass word";
        pass.setFinishedHandler([this](const PassResult& r) {
            ++finished;
            result = r;
        });
        pass.setEventHandler([this](const PassEvent& e) { events.append(e); });
        pass.setTimeSource([this] { return now; });
    }
    static UpstreamAccount account() { return {QStringLiteral("pop.example"), 110, "user", "pass word"}; }
    void retrieve(const UpstreamAccount& a = account()) {
        pass.DownloadMailbox(a, &box, store);
        link.run();
    }
    // The mail program is done with the mailbox: what it left on the server of the mail held in memory goes into
    // the store, as the service does at its QUIT.
    int done(qint64 maxBytes = 0) { return box.storeHeld(maxBytes); }
    void purge(const QList<PurgeItem>& items, const UpstreamAccount& a = account()) {
        pass.PurgeMailbox(a, items);
        link.run();
    }
    QList<int> numbers() const { // upstream numbers of the stored messages, in mailbox order
        QList<int> out;
        for (int n = 1; n <= box.count(); ++n)
            out.append(box.entry(n).upstreamNumber);
        return out;
    }
    QByteArrayList retrs() const { return starting(link.received, "retr "); }
    // Every message as the mailbox serves it to RETR.
    QByteArrayList served() const {
        QByteArrayList out;
        for (int n = 1; n <= box.count(); ++n)
            out.append(box.retrAnswer(n).join());
        return out;
    }
    QList<PassEvent> eventsOf(PassEvent::Type type) const {
        QList<PassEvent> out;
        for (const PassEvent& e : events) {
            if (e.type == type)
                out.append(e);
        }
        return out;
    }
};

QList<QByteArray> corpus(int count, int size = 100) {
    QList<QByteArray> out;
    for (int i = 1; i <= count; ++i) {
        QByteArray m = "Subject: " + QByteArray::number(i) + "\r\n\r\n";
        m += QByteArray(qMax<qsizetype>(0, size - m.size() - 2), char('a' + i % 26)) + "\r\n";
        out.append(m);
    }
    return out;
}

QByteArrayList lines(std::initializer_list<const char*> items) {
    QByteArrayList out;
    for (const char* item : items)
        out.append(item);
    return out;
}

// A host that pipelines and lists unique-ids, and a store for the pass in a folder of its own.
struct StoreRig : Rig {
    QTemporaryDir cache;
    MessageStore disk{cache.path(), QStringLiteral("pop.example"), 110, QStringLiteral("user")};
    StoreRig() {
        store = &disk;
        host.capabilities = lines({"PIPELINING", "UIDL"});
    }
};

// "list 1" to "list last".
QByteArrayList probes(int last) {
    QByteArrayList out;
    for (int n = 1; n <= last; ++n)
        out.append("list " + QByteArray::number(n));
    return out;
}

} // namespace

Q_DECLARE_METATYPE(PopSecurity)
Q_DECLARE_METATYPE(TlsFailure)
Q_DECLARE_METATYPE(PassOutcome)

class TestUpstreamPass : public QObject {
    Q_OBJECT
private slots:
    void dialogue_data();
    void dialogue();
    void manyMessagesTakeFewRoundTrips();
    void bounds_data();
    void bounds();
    void localIdFollowsTheHost();
    void storeFetchesOnlyWhatItLacks_data();
    void storeFetchesOnlyWhatItLacks();
    void storeFollowsTheHostAndTheBound();
    void damagedCopyIsFetchedAgain();
    void heldMailIsStoredUnlessDeleted();
    void cacheThatVanishesServesTheCheck_data();
    void cacheThatVanishesServesTheCheck();
    void byteBound_data();
    void byteBound();
    void deadline_data();
    void deadline();
    void deletePass_data();
    void deletePass();
    void quitAnswerLost_data();
    void quitAnswerLost();
    void retrievalAsDialogue();
    void hostsWordBuysLittle();
    void refusalCodes_data();
    void refusalCodes();
    void stls_data();
    void stls();
};

// The commands in order, and whether any went out ahead of an answer: only where CAPA lists PIPELINING.
void TestUpstreamPass::dialogue_data() {
    QTest::addColumn<QByteArrayList>("capabilities");
    QTest::addColumn<bool>("uidl");
    QTest::addColumn<Replies>("replies");
    QTest::addColumn<QByteArrayList>("expected");
    QTest::addColumn<QList<int>>("stored");
    QTest::addColumn<bool>("uidsKept");
    QTest::addColumn<bool>("ahead");

    const Replies none;
    // Without PIPELINING one multi-line LIST counts the messages and gives their sizes in one round trip.
    QTest::newRow("no CAPA: one LIST, uidl tried")
        << QByteArrayList() << true << none
        << lines({"CAPA", "user user", "pass pass word", "LIST", "uidl", "retr 3", "retr 2", "retr 1", "QUIT"})
        << QList<int>{1, 2, 3} << true << false;
    QTest::newRow("no CAPA, uidl refused")
        << QByteArrayList() << false << none
        << lines({"CAPA", "user user", "pass pass word", "LIST", "uidl", "retr 3", "retr 2", "retr 1", "QUIT"})
        << QList<int>{1, 2, 3} << false << false;
    QTest::newRow("CAPA without UIDL or PIPELINING: uidl not tried")
        << lines({"TOP", "USER"}) << true << none
        << lines({"CAPA", "user user", "pass pass word", "LIST", "retr 3", "retr 2", "retr 1", "QUIT"})
        << QList<int>{1, 2, 3} << false << false;
    QTest::newRow("UIDL without PIPELINING")
        << lines({"UIDL"}) << true << none
        << lines({"CAPA", "user user", "pass pass word", "LIST", "uidl", "retr 3", "retr 2", "retr 1", "QUIT"})
        << QList<int>{1, 2, 3} << true << false;
    Replies noList;
    noList.insert("LIST", "-ERR no\r\n");
    QTest::newRow("no PIPELINING, LIST refused: counted one at a time")
        << lines({"UIDL"}) << true << noList
        << lines({"CAPA", "user user", "pass pass word", "LIST", "list 1", "list 1", "list 2", "list 3", "list 4",
                  "uidl", "retr 3", "retr 2", "retr 1", "QUIT"})
        << QList<int>{1, 2, 3} << true << false;
    // Pipelined: the ids come with the first probe and tell how far the probes may go at once: to one past
    // the last message, so the host sees a single refused probe.
    const QByteArrayList login = lines({"CAPA", "user user", "pass pass word", "list 1"});
    QTest::newRow("PIPELINING, in lower case")
        << lines({"pipelining", "uidl"}) << true << none
        << login + lines({"uidl"}) + probes(4) + lines({"retr 3", "retr 2", "retr 1", "QUIT"}) << QList<int>{1, 2, 3}
        << true << true;
    QTest::newRow("PIPELINING without UIDL: STAT gives the count")
        << lines({"PIPELINING"}) << true << none
        << login + lines({"STAT"}) + probes(4) + lines({"retr 3", "retr 2", "retr 1", "QUIT"}) << QList<int>{1, 2, 3}
        << false << true;
    Replies noStat;
    noStat.insert("STAT", "-ERR no\r\n");
    QTest::newRow("PIPELINING, no count: a few probes ahead")
        << lines({"PIPELINING"}) << true << noStat
        << login + lines({"STAT"}) + probes(UpstreamPass::BlindProbeWindow + 3) +
               lines({"retr 3", "retr 2", "retr 1", "QUIT"})
        << QList<int>{1, 2, 3} << false << true;
    Replies fewer;
    fewer.insert("STAT", "+OK 1 20\r\n");
    QTest::newRow("PIPELINING, more messages than the count said")
        << lines({"PIPELINING"}) << true << fewer
        << login + lines({"STAT"}) + probes(UpstreamPass::BlindProbeWindow + 3) +
               lines({"retr 3", "retr 2", "retr 1", "QUIT"})
        << QList<int>{1, 2, 3} << false << true;
    // The count is decided by the first "-ERR", whatever the answers sent ahead after it say.
    Replies gap;
    gap.insert("list 2", "-ERR gone\r\n");
    QTest::newRow("PIPELINING, a gap in the count")
        << lines({"PIPELINING", "UIDL"}) << true << gap
        << login + lines({"uidl"}) + probes(4) + lines({"retr 1", "QUIT"}) << QList<int>{1} << true << true;
    // A LIST answer whose numbers are not 1, 2, 3, ... cannot be relied on: counted one at a time.
    gap.insert("LIST", "+OK\r\n1 18\r\n3 20\r\n.\r\n");
    QTest::newRow("no PIPELINING, a LIST with a gap") << QByteArrayList() << true << gap
                                                      << lines({"CAPA", "user user", "pass pass word", "LIST", "list 1",
                                                                "list 1", "list 2", "uidl", "retr 1", "QUIT"})
                                                      << QList<int>{1} << true << false;
}

void TestUpstreamPass::dialogue() {
    QFETCH(QByteArrayList, capabilities);
    QFETCH(bool, uidl);
    QFETCH(Replies, replies);
    QFETCH(QByteArrayList, expected);
    QFETCH(QList<int>, stored);
    QFETCH(bool, uidsKept);
    QFETCH(bool, ahead);

    Rig rig;
    rig.host.capabilities = capabilities;
    rig.host.uidl = uidl;
    answerWith(rig.host, replies);
    rig.host.setMessages({"S: 1\r\n\r\n.one\r\n", "S: 2\r\n\r\ntwo\r\n", "S: 3\r\n\r\nthree\r\n"});
    rig.retrieve();
    QCOMPARE(rig.finished, 1);
    QCOMPARE(rig.result.outcome, PassOutcome::LoggedIn);
    QCOMPARE(rig.link.received, expected);
    QCOMPARE(rig.link.commandsAhead > 0, ahead);
    // Fetched newest first, listed in the host's order, each with its listed size and, where given, its id.
    QCOMPARE(rig.numbers(), stored);
    for (int n = 1; n <= rig.box.count(); ++n) {
        const MailboxEntry& e = rig.box.entry(n);
        QCOMPARE(unstuff(e.lines), rig.host.messages().at(e.upstreamNumber - 1));
        QCOMPARE(e.listedSize, qint64(rig.host.messages().at(e.upstreamNumber - 1).size()));
        QCOMPARE(e.upstreamUid, uidsKept ? rig.host.uids().at(e.upstreamNumber - 1) : QByteArray());
    }
    // The progress counts up while the numbers go down.
    const QList<PassEvent> downloading = rig.eventsOf(PassEvent::Type::Downloading);
    QCOMPARE(downloading.size(), stored.size());
    for (int i = 0; i < downloading.size(); ++i) {
        QCOMPARE(downloading.at(i).number, i + 1);
        QCOMPARE(downloading.at(i).total, int(stored.size()));
    }
}

// Answers sent ahead in growing windows: a few thousand messages are counted and fetched in a few dozen
// round trips, not thousands. Without PIPELINING every command is a round trip.
void TestUpstreamPass::manyMessagesTakeFewRoundTrips() {
    const QList<QByteArray> messages = corpus(2000, 2048);
    for (const bool pipelining : {true, false}) {
        Rig rig;
        rig.host.capabilities = pipelining ? lines({"PIPELINING", "UIDL"}) : lines({"UIDL"});
        rig.host.setMessages(messages);
        rig.retrieve();
        QCOMPARE(rig.result.outcome, PassOutcome::LoggedIn);
        QCOMPARE(rig.box.count(), 2000);
        QCOMPARE(rig.numbers().last(), 2000);
        QCOMPARE(unstuff(rig.box.entry(1234).lines), messages.at(1233));
        QCOMPARE(rig.box.entry(2000).upstreamUid, QByteArray("id-2000"));
        if (pipelining) {
            // One refused probe ends the count: hosts hang up on a run of refused commands.
            QCOMPARE(rig.link.received.count("list 2001"), 1);
            QVERIFY(!rig.link.received.contains("list 2002"));
            QVERIFY2(rig.link.roundTrips <= 16, qPrintable(QString::number(rig.link.roundTrips)));
        } else {
            QCOMPARE(rig.link.commandsAhead, 0);
            QCOMPARE(rig.link.roundTrips, qsizetype(rig.link.received.size()));
        }
    }
}

// Newest first, within the time and size bounds; at least one message whatever the bounds.
void TestUpstreamPass::bounds_data() {
    QTest::addColumn<bool>("pipelining");
    QTest::addColumn<int>("budgetSeconds");
    QTest::addColumn<qint64>("clockJumpMs"); // while logging in
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<QList<int>>("stored");

    // Five messages of 400 octets; each takes the host 10 s to send.
    QTest::newRow("no bounds") << false << 0 << qint64(0) << qint64(0) << QList<int>{1, 2, 3, 4, 5};
    QTest::newRow("time runs out after three") << false << 25 << qint64(0) << qint64(0) << QList<int>{3, 4, 5};
    QTest::newRow("time exactly spent") << false << 20 << qint64(0) << qint64(0) << QList<int>{4, 5};
    QTest::newRow("time spent before the first") << false << 5 << qint64(60000) << qint64(0) << QList<int>{5};
    QTest::newRow("size: two fit") << false << 0 << qint64(0) << qint64(1000) << QList<int>{4, 5};
    QTest::newRow("size, pipelined: two fit") << true << 0 << qint64(0) << qint64(1000) << QList<int>{4, 5};
    QTest::newRow("size, pipelined: all fit") << true << 0 << qint64(0) << qint64(2000) << QList<int>{1, 2, 3, 4, 5};
    QTest::newRow("both bounds: size first") << false << 35 << qint64(0) << qint64(800) << QList<int>{4, 5};
}

void TestUpstreamPass::bounds() {
    QFETCH(bool, pipelining);
    QFETCH(int, budgetSeconds);
    QFETCH(qint64, clockJumpMs);
    QFETCH(qint64, maxBytes);
    QFETCH(QList<int>, stored);

    Rig rig;
    rig.host.capabilities = pipelining ? lines({"PIPELINING"}) : QByteArrayList();
    rig.host.setMessages(corpus(5, 400));
    rig.host.onCommand = [&rig](const QByteArray& line) {
        if (line.startsWith("retr "))
            rig.now += 10000;
    };
    UpstreamAccount account = Rig::account();
    account.passBudgetSeconds = budgetSeconds;
    account.maxMailboxBytes = maxBytes;
    rig.pass.setEventHandler([&](const PassEvent& e) {
        rig.events.append(e);
        if (e.type == PassEvent::Type::CheckingForMessages)
            rig.now += clockJumpMs;
    });
    rig.retrieve(account);

    QCOMPARE(rig.result.outcome, PassOutcome::LoggedIn);
    QCOMPARE(rig.numbers(), stored);
    QCOMPARE(rig.result.messages, int(stored.size()));
    const int waiting = 5 - int(stored.size());
    QCOMPARE(rig.result.waiting, waiting);
    // Nothing was asked for that is not in the mailbox; QUIT ends the pass.
    QCOMPARE(starting(rig.link.received, "retr").size(), stored.size());
    QCOMPARE(rig.link.received.last(), QByteArray("QUIT"));
    // The size bound holds the older messages back for good while the mail program leaves the newer on the server,
    // and says so with the bound in MB; the time bound only until the next check.
    const bool bySize = maxBytes > 0 && stored.size() < 5;
    const PassEvent::Type type = bySize ? PassEvent::Type::HeldBack : PassEvent::Type::LeftUpstream;
    const QList<PassEvent> left = rig.eventsOf(type);
    QCOMPARE(left.size(), waiting > 0 ? 1 : 0);
    QCOMPARE(rig.eventsOf(bySize ? PassEvent::Type::LeftUpstream : PassEvent::Type::HeldBack).size(), 0);
    if (waiting > 0) {
        QCOMPARE(left.first().total, waiting);
        QCOMPARE(left.first().number, bySize ? int(maxBytes / (1024 * 1024)) : 0);
        QCOMPARE(rig.events.last().type, type);
    }
}

// A host that rewrites a message between sessions (a new MIME boundary, status headers) keeps its own id for it:
// the mail program's id for it stays too. Without the host's ids, the content is the id.
void TestUpstreamPass::localIdFollowsTheHost() {
    for (const bool uidl : {true, false}) {
        Rig rig;
        rig.host.capabilities = uidl ? lines({"UIDL"}) : lines({"USER"});
        rig.host.uidl = uidl;
        rig.host.setMessages({"Subject: a\r\nStatus: O\r\n\r\nbody\r\n", "Subject: b\r\n\r\nother\r\n"});
        rig.retrieve();
        const QString before = rig.box.uniqueId(1);
        rig.host.replaceMessage(1, "Subject: a\r\nStatus: RO\r\nX-UID: 1\r\n\r\nbody\r\n");
        rig.retrieve();
        QCOMPARE(rig.finished, 2);
        QCOMPARE(rig.box.uniqueId(1) == before, uidl);
        QCOMPARE(rig.box.uniqueId(1), uidl ? uniqueId("id-1") : uniqueId(rig.host.messages().at(0)));
    }
}

// With a store, a message is fetched once: later checks take it from the disk and serve exactly the bytes the
// mailbox would serve had it been fetched again, under the same unique-id. A host without UIDL gets no store.
void TestUpstreamPass::storeFetchesOnlyWhatItLacks_data() {
    QTest::addColumn<QByteArrayList>("capabilities");
    QTest::addColumn<bool>("uidl");
    QTest::addColumn<bool>("kept");
    QTest::newRow("pipelining") << lines({"PIPELINING", "UIDL"}) << true << true;
    QTest::newRow("no pipelining: one LIST") << lines({"UIDL"}) << true << true;
    QTest::newRow("no CAPA: uidl tried") << QByteArrayList() << true << true;
    QTest::newRow("no UIDL: nothing kept") << lines({"USER"}) << false << false;
}

void TestUpstreamPass::storeFetchesOnlyWhatItLacks() {
    QFETCH(QByteArrayList, capabilities);
    QFETCH(bool, uidl);
    QFETCH(bool, kept);
    QTemporaryDir cache;
    QVERIFY(cache.isValid());
    MessageStore store(cache.path(), QStringLiteral("pop.example"), 110, QStringLiteral("user"));
    Rig rig;
    Rig plain; // the same host without a store: what the mailbox serves when every message is fetched
    rig.store = &store;
    QList<QByteArray> messages = {"Subject: dots\r\n\r\n.leading dot\r\n..two\r\n.\r\nend\r\n",
                                  "Subject: bare\r\n\r\na\n.\nb\r\n", corpus(3, 5000).last()};
    // Memory for the first message fetched (the newest) alone.
    UpstreamAccount account = Rig::account();
    account.heldFetchedBytes = messages.at(2).size();
    for (Rig* r : {&rig, &plain}) {
        r->host.capabilities = capabilities;
        r->host.uidl = uidl;
        r->host.setMessages(messages);
        r->retrieve(account);
    }
    QCOMPARE(rig.result.outcome, PassOutcome::LoggedIn);
    QCOMPARE(rig.retrs(), lines({"retr 3", "retr 2", "retr 1"}));
    // The one held in memory goes into the store once the mail program is done with it.
    QCOMPARE(store.count(), kept ? 2 : 0);
    for (int n = 1; n <= rig.box.count(); ++n) {
        QCOMPARE(rig.box.entry(n).stored, kept && n != 3);
        QCOMPARE(rig.box.entry(n).storePending, kept && n == 3);
        // Past the allowance no message bytes are held in memory: those messages are served from the disk.
        QCOMPARE(rig.box.entry(n).lines.isEmpty(), kept && n != 3);
    }
    QCOMPARE(rig.served(), plain.served());
    rig.done();
    QCOMPARE(store.count(), kept ? 3 : 0);
    const QStringList ids = {rig.box.uniqueId(1), rig.box.uniqueId(2), rig.box.uniqueId(3)};

    // New mail: only it is fetched.
    messages.append("Subject: new\r\n\r\nnew\r\n");
    for (Rig* r : {&rig, &plain}) {
        r->host.setMessages(messages);
        r->link.received.clear();
        r->retrieve();
    }
    QCOMPARE(rig.result.outcome, PassOutcome::LoggedIn);
    QCOMPARE(rig.retrs(), kept ? lines({"retr 4"}) : lines({"retr 4", "retr 3", "retr 2", "retr 1"}));
    QCOMPARE(rig.box.count(), 4);
    QCOMPARE(rig.served(), plain.served());
    for (int n = 1; n <= 3; ++n)
        QCOMPARE(rig.box.uniqueId(n), ids.at(n - 1));
    rig.done();
    QCOMPARE(store.count(), kept ? 4 : 0);
    QCOMPARE(rig.box.MailboxTotalSize(), plain.box.MailboxTotalSize());
}

// The store keeps only what the host still lists, and no more than the mailbox's byte bound: the host's oldest go
// first, never a message the mailbox serves.
void TestUpstreamPass::storeFollowsTheHostAndTheBound() {
    StoreRig rig;
    QVERIFY(rig.cache.isValid());
    MessageStore& store = rig.disk;
    const QList<QByteArray> messages = corpus(5, 1000);
    rig.host.setMessages(messages);
    rig.retrieve();
    rig.done();
    QCOMPARE(store.count(), 5);

    // Another reader deleted messages 2 and 4 upstream.
    for (int gone : {4, 2})
        rig.host.removeMessage(gone);
    rig.link.received.clear();
    rig.retrieve();
    QCOMPARE(rig.retrs(), QByteArrayList());
    QCOMPARE(rig.box.count(), 3);
    QCOMPARE(store.count(), 3);
    for (const char* gone : {"id-2", "id-4"})
        QVERIFY(!store.contains(gone));

    // A bound of two messages: the newest two are served, from the store; the oldest leaves it.
    UpstreamAccount bounded = Rig::account();
    bounded.maxMailboxBytes = 2500;
    rig.link.received.clear();
    rig.retrieve(bounded);
    QCOMPARE(rig.retrs(), QByteArrayList());
    QCOMPARE(rig.numbers(), (QList<int>{2, 3}));
    QCOMPARE(rig.result.waiting, 1);
    QVERIFY(!store.contains("id-1"));
    QVERIFY(store.totalBytes() <= 2500);
    QCOMPARE(unstuff(rig.box.retrAnswer(1).at(1)), messages.at(2));
    QCOMPARE(unstuff(rig.box.retrAnswer(2).at(1)), messages.at(4));

    // A pass that fails keeps what the store holds.
    rig.host.setFault("user user", Fault::Drop);
    rig.retrieve();
    QCOMPARE(rig.result.outcome, PassOutcome::Unreachable);
    QCOMPARE(store.count(), 2);
}

// A copy whose bytes no longer match its checksum is never served: RETR gets nothing (the mail program "-ERR"),
// the copy is dropped, and the next check fetches the message again.
void TestUpstreamPass::damagedCopyIsFetchedAgain() {
    StoreRig rig;
    QVERIFY(rig.cache.isValid());
    MessageStore& store = rig.disk;
    const QList<QByteArray> messages = corpus(3, 2000);
    rig.host.setMessages(messages);
    rig.retrieve();
    rig.done();

    // One bit of message 2's copy flips on the disk.
    int damaged = 0;
    const QDir folder(store.folder());
    for (const QString& name : folder.entryList(QDir::Files)) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        const qsizetype at = bytes.indexOf(messages.at(1));
        if (at < 0)
            continue;
        const qsizetype flipped = at + messages.at(1).size() - 10;
        bytes[flipped] = char(bytes.at(flipped) ^ 0x01);
        QVERIFY(file.seek(0));
        QCOMPARE(file.write(bytes), bytes.size());
        ++damaged;
    }
    QCOMPARE(damaged, 1);

    rig.link.received.clear();
    rig.retrieve();
    QCOMPARE(rig.retrs(), QByteArrayList());
    QCOMPARE(rig.box.count(), 3);
    QCOMPARE(rig.box.retrAnswer(2), QByteArrayList());
    QCOMPARE(rig.box.topAnswer(2, 0), QByteArrayList());
    QVERIFY(!store.contains("id-2"));
    QCOMPARE(unstuff(rig.box.retrAnswer(1).at(1)), messages.at(0));
    QCOMPARE(unstuff(rig.box.retrAnswer(3).at(1)), messages.at(2));

    rig.link.received.clear();
    rig.retrieve();
    QCOMPARE(rig.retrs(), lines({"retr 2"}));
    QCOMPARE(unstuff(rig.box.retrAnswer(2).at(1)), messages.at(1));
    rig.done();
    QVERIFY(store.contains("id-2"));
}

// Mail held in memory is written only once the mail program is done with it, and only what it left on the server:
// nothing is written while it waits for its PASS answer, nor at all for a message it deleted.
void TestUpstreamPass::heldMailIsStoredUnlessDeleted() {
    StoreRig rig;
    QVERIFY(rig.cache.isValid());
    MessageStore& store = rig.disk;
    const QList<QByteArray> messages = {"Subject: one\r\n\r\n.dot\r\n", "Subject: two\r\n\r\n2\r\n",
                                        "Subject: three\r\n\r\n3\r\n"};
    rig.host.setMessages(messages);
    rig.retrieve();
    QCOMPARE(rig.box.count(), 3);
    QCOMPARE(store.count(), 0);
    QCOMPARE(QDir(store.folder()).entryList(QDir::Files), QStringList());

    rig.box.markForDelete(2);
    QCOMPARE(rig.done(), 2);
    QVERIFY(store.contains("id-1"));
    QVERIFY(!store.contains("id-2"));
    QVERIFY(store.contains("id-3"));
    QCOMPARE(store.read("id-1"), std::optional<QByteArray>(messages.at(0)));

    // The delete pass did not run (or failed): the message is still listed, and fetched again.
    rig.link.received.clear();
    rig.retrieve();
    QCOMPARE(rig.retrs(), lines({"retr 2"}));
    QCOMPARE(unstuff(rig.box.retrAnswer(1).at(1)), messages.at(0));
    QCOMPARE(unstuff(rig.box.retrAnswer(2).at(1)), messages.at(1));
}

// The cache may be cleaned, cut or taken at any time: whatever the disk did, every message of a check that arrived
// whole is served in that check, byte for byte, and what the store lost before the check began is fetched again in
// it. Only damage found while serving (a pack cut short during the pass) still costs its messages that check; the
// next fetches them.
void TestUpstreamPass::cacheThatVanishesServesTheCheck_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("duringThePass"); // at the first "retr" of the second check; else just before it
    QTest::addColumn<int>("fetchedAgain");   // of the five stored at the first check, in the second
    QTest::addColumn<bool>("storedServed");  // the five stored are served in the second check
    QTest::newRow("cache removed between checks") << u"remove"_s << false << 5 << true;
    QTest::newRow("pack cut short between checks") << u"truncate"_s << false << 5 << true;
    QTest::newRow("pack replaced between checks") << u"replace"_s << false << 5 << true;
    QTest::newRow("cache removed during the pass") << u"remove"_s << true << 0 << true;
    QTest::newRow("pack cut short during the pass") << u"truncate"_s << true << 0 << false;
    QTest::newRow("pack names taken during the pass (the commit fails)") << u"block"_s << true << 0 << true;
}

void TestUpstreamPass::cacheThatVanishesServesTheCheck() {
    QFETCH(QString, fault);
    QFETCH(bool, duringThePass);
    QFETCH(int, fetchedAgain);
    QFETCH(bool, storedServed);
    StoreRig rig;
    QVERIFY(rig.cache.isValid());
    // Larger than what a check holds in memory: each goes to the disk as it comes, and is served from there.
    const QList<QByteArray> messages = corpus(10, 300 * 1024);
    rig.host.setMessages(messages.first(5));
    rig.retrieve();
    rig.done();
    QCOMPARE(rig.disk.count(), 5);

    const QString folder = rig.disk.folder();
    const auto doFault = [&] {
        QDirIterator packs(folder, {u"pack-*.msg"_s}, QDir::Files);
        if (fault == u"remove") {
            QVERIFY(QDir(rig.cache.path()).removeRecursively());
        } else if (fault == u"truncate") {
            while (packs.hasNext())
                QVERIFY(QFile::resize(packs.next(), 1000));
        } else if (fault == u"replace") {
            while (packs.hasNext()) {
                const QString path = packs.next();
                const qint64 size = QFileInfo(path).size();
                QVERIFY(QFile::remove(path));
                QFile other(path);
                QVERIFY(other.open(QIODevice::WriteOnly));
                QVERIFY(other.resize(size));
            }
        } else {
            for (int n = 1; n <= 100; ++n)
                QVERIFY(QDir(folder).mkdir(u"pack-%1.msg"_s.arg(n)) || n == 1);
        }
    };
    for (const QByteArray& m : messages.sliced(5))
        rig.host.addMessage(m);
    // One command at a time: at "retr 6" the four newer ones are on the disk already, staged.
    rig.host.capabilities = lines({"UIDL"});
    rig.host.onCommand = [&](const QByteArray& line) {
        if (duringThePass && line == "retr 6")
            doFault();
    };
    if (!duringThePass)
        doFault();
    rig.link.received.clear();
    rig.retrieve();
    QCOMPARE(rig.retrs().size(), 5 + fetchedAgain);
    QCOMPARE(rig.box.count(), 10);
    for (int n = 1; n <= 10; ++n) {
        if (n <= 5 && !storedServed)
            QCOMPARE(rig.box.retrAnswer(n), QByteArrayList());
        else
            QCOMPARE(unstuff(rig.box.retrAnswer(n).value(1)), messages.at(n - 1));
    }
    rig.done();

    // The next check: the store works again (its folder made anew where it went), and serves everything.
    if (fault == u"block")
        QVERIFY(QDir(folder).removeRecursively());
    rig.host.onCommand = nullptr;
    rig.link.received.clear();
    rig.retrieve();
    QCOMPARE(rig.box.count(), 10);
    for (int n = 1; n <= 10; ++n)
        QCOMPARE(unstuff(rig.box.retrAnswer(n).value(1)), messages.at(n - 1));
    rig.done();
    rig.link.received.clear();
    rig.retrieve();
    QCOMPARE(rig.retrs(), QByteArrayList());
    QCOMPARE(rig.box.count(), 10);
}

// The bytes held, not the sizes listed: a lying host cannot take the mailbox past its bound, and a message that
// alone would pass it stays upstream with a notice (the "at least one message" rule yields to memory).
void TestUpstreamPass::byteBound_data() {
    QTest::addColumn<bool>("pipelining");
    QTest::addColumn<QList<int>>("sizes");  // as sent
    QTest::addColumn<QList<int>>("listed"); // as "list" gives them; empty: as sent
    QTest::addColumn<QList<int>>("stored");
    QTest::addColumn<QList<int>>("tooLarge"); // TooLarge notices, by number
    QTest::addColumn<bool>("cut");            // the line was closed mid-message (no QUIT)

    const QList<int> none;
    QTest::newRow("honest: the newest is too large, the rest come")
        << false << QList<int>{400, 400, 400, 400, 5000} << none << QList<int>{1, 2, 3, 4} << QList<int>{5} << false;
    QTest::newRow("honest: one message, too large")
        << false << QList<int>{5000} << none << none << QList<int>{1} << false;
    QTest::newRow("lying: listed small, sent large")
        << false << QList<int>{2000, 2000, 2000, 2000, 2000} << QList<int>{100, 100, 100, 100, 100} << QList<int>{5}
        << none << true;
    QTest::newRow("lying, pipelined") << true << QList<int>{2000, 2000, 2000, 2000, 2000}
                                      << QList<int>{100, 100, 100, 100, 100} << QList<int>{5} << none << true;
    QTest::newRow("lying: one message alone past the bound")
        << false << QList<int>{5000} << QList<int>{100} << none << QList<int>{1} << true;
}

void TestUpstreamPass::byteBound() {
    QFETCH(bool, pipelining);
    QFETCH(QList<int>, sizes);
    QFETCH(QList<int>, listed);
    QFETCH(QList<int>, stored);
    QFETCH(QList<int>, tooLarge);
    QFETCH(bool, cut);
    constexpr qint64 Bound = 3000;

    Rig rig;
    rig.host.capabilities = pipelining ? lines({"PIPELINING", "UIDL"}) : lines({"UIDL"});
    QList<QByteArray> messages;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        messages.append(corpus(int(i) + 1, sizes.at(i)).last());
        if (!listed.isEmpty())
            rig.host.listedAs.insert(int(i) + 1, listed.at(i));
    }
    rig.host.setMessages(messages);
    UpstreamAccount account = Rig::account();
    account.maxMailboxBytes = Bound;
    rig.retrieve(account);

    QCOMPARE(rig.finished, 1);
    QCOMPARE(rig.result.outcome, PassOutcome::LoggedIn);
    QCOMPARE(rig.numbers(), stored);
    QVERIFY(rig.box.MailboxTotalSize() <= Bound);
    for (int n = 1; n <= rig.box.count(); ++n)
        QCOMPARE(unstuff(rig.box.entry(n).lines), messages.at(rig.box.entry(n).upstreamNumber - 1));
    QList<int> notices;
    for (const PassEvent& e : rig.eventsOf(PassEvent::Type::TooLarge)) {
        notices.append(e.number);
        QCOMPARE(e.total, 0); // the bound in whole MB
    }
    QCOMPARE(notices, tooLarge);
    if (!cut || !pipelining) // a host that pipelines gets QUIT right behind the last "retr"
        QCOMPARE(rig.link.received.contains("QUIT"), !cut);
    QCOMPARE(rig.link.calls.last(), QStringLiteral("close"));
    // A message left for the bound of the whole mailbox waits for the next check; one too large alone does not.
    QCOMPARE(rig.result.waiting, cut ? int(sizes.size() - stored.size() - tooLarge.size()) : 0);
}

// The time bound is one deadline for the whole pass, armed at its start: when it comes, whatever the host is
// sending, the line is closed and what is complete is kept.
void TestUpstreamPass::deadline_data() {
    QTest::addColumn<bool>("pipelining");
    QTest::addColumn<QByteArray>("stallAt");
    QTest::addColumn<QByteArray>("stallWith");
    QTest::addColumn<PassOutcome>("outcome");
    QTest::addColumn<QList<int>>("stored");
    QTest::addColumn<int>("waiting");

    const QByteArray part = "+OK\r\nSubject: trickle\r\n\r\nthe first bytes of";
    QTest::newRow("a message trickling") << false << QByteArray("retr 4") << part << PassOutcome::LoggedIn
                                         << QList<int>{5} << 4;
    QTest::newRow("pipelined, a message trickling")
        << true << QByteArray("retr 3") << part << PassOutcome::LoggedIn << QList<int>{4, 5} << 3;
    // The host's count came with its ids: all five wait.
    QTest::newRow("silent while counting")
        << true << QByteArray("list 3") << QByteArray() << PassOutcome::LoggedIn << QList<int>{} << 5;
    QTest::newRow("silent at the password")
        << false << QByteArray("pass pass word") << QByteArray() << PassOutcome::Unreachable << QList<int>{} << 0;
}

void TestUpstreamPass::deadline() {
    QFETCH(bool, pipelining);
    QFETCH(QByteArray, stallAt);
    QFETCH(QByteArray, stallWith);
    QFETCH(PassOutcome, outcome);
    QFETCH(QList<int>, stored);
    QFETCH(int, waiting);

    Rig rig;
    rig.host.capabilities = pipelining ? lines({"PIPELINING", "UIDL"}) : lines({"UIDL"});
    rig.host.setMessages(corpus(5, 400));
    rig.host.setFault(stallAt, Fault::Stall, stallWith);
    UpstreamAccount account = Rig::account();
    account.passBudgetSeconds = 7;
    rig.retrieve(account);
    QCOMPARE(rig.link.armedDeadlineMs, qint64(7000));
    QCOMPARE(rig.finished, 0); // waiting for the host

    rig.pass.deadlineReached();
    QCOMPARE(rig.finished, 1);
    QCOMPARE(rig.result.outcome, outcome);
    QCOMPARE(rig.numbers(), stored);
    QCOMPARE(rig.result.waiting, waiting);
    QCOMPARE(rig.eventsOf(PassEvent::Type::LeftUpstream).size(), waiting > 0 ? 1 : 0);
    QCOMPARE(rig.link.calls.last(), QStringLiteral("close"));
    QCOMPARE(rig.link.deadlineMs, qint64(-1)); // stopped
    if (!pipelining)
        QVERIFY(!rig.link.received.contains("QUIT"));
    rig.pass.deadlineReached(); // a late timer does nothing
    QCOMPARE(rig.finished, 1);
}

// Which DELE commands go out, what the host keeps, and what the pass reports as not committed.
void TestUpstreamPass::deletePass_data() {
    QTest::addColumn<QByteArrayList>("capabilities");
    QTest::addColumn<int>("removedBefore"); // another session removed this message first; 0: none
    QTest::addColumn<QList<PurgeItem>>("items");
    QTest::addColumn<QByteArray>("dropAt");
    QTest::addColumn<QByteArrayList>("deletes");
    QTest::addColumn<QList<int>>("remaining"); // by original number
    QTest::addColumn<int>("undone");           // items reported as not committed
    QTest::addColumn<bool>("doubtful");        // and marked as perhaps committed: QUIT went out unanswered

    const QList<QByteArray> messages = corpus(5, 400); // all of one size
    auto item = [&](int n, bool withUid) {
        return PurgeItem{n, qint64(messages.at(n - 1).size()), withUid ? "id-" + QByteArray::number(n) : QByteArray()};
    };
    const QByteArrayList none, uidl = lines({"UIDL"}), pipelined = lines({"UIDL", "PIPELINING"});
    QTest::newRow("by id") << uidl << 0 << QList<PurgeItem>{item(2, true), item(4, true)} << QByteArray()
                           << lines({"DELE 2", "DELE 4"}) << QList<int>{1, 3, 5} << 0 << false;
    // Message 1 went: the one taken as number 2 is number 1 now, and number 2 is a message of the same size
    // that the mail program never saw.
    QTest::newRow("by id after a removal") << uidl << 1 << QList<PurgeItem>{item(2, true)} << QByteArray()
                                           << lines({"DELE 1"}) << QList<int>{3, 4, 5} << 0 << false;
    QTest::newRow("by id, pipelined, after a removal")
        << pipelined << 1 << QList<PurgeItem>{item(2, true), item(5, true)} << QByteArray()
        << lines({"DELE 1", "DELE 4"}) << QList<int>{3, 4} << 0 << false;
    QTest::newRow("an id no longer there") << uidl << 2 << QList<PurgeItem>{item(2, true), item(3, true)}
                                           << QByteArray() << lines({"DELE 2"}) << QList<int>{1, 4, 5} << 0 << false;
    // Without ids only number and size tell: the same size in the same place looks like the same message.
    QTest::newRow("no ids: number and size")
        << none << 0 << QList<PurgeItem>{item(2, false), {3, 1, {}}, {9, -1, {}}} << QByteArray() << lines({"DELE 2"})
        << QList<int>{1, 3, 4, 5} << 0 << false;
    // An item with an id is never matched by number: with no ids listed it waits for a later pass.
    QTest::newRow("ids kept, host without UIDL")
        << lines({"USER"}) << 0 << QList<PurgeItem>{item(2, true)} << QByteArray() << QByteArrayList()
        << QList<int>{1, 2, 3, 4, 5} << 1 << false;
    // A line that breaks before QUIT is answered commits nothing: everything asked for is still to do.
    QTest::newRow("dropped at a DELE") << uidl << 0 << QList<PurgeItem>{item(2, true), item(4, true)}
                                       << QByteArray("DELE 4") << lines({"DELE 2", "DELE 4"})
                                       << QList<int>{1, 2, 3, 4, 5} << 2 << false;
    QTest::newRow("dropped at QUIT, pipelined")
        << pipelined << 0 << QList<PurgeItem>{item(2, true), item(4, true)} << QByteArray("QUIT")
        << lines({"DELE 2", "DELE 4"}) << QList<int>{1, 2, 3, 4, 5} << 2 << true;
    QTest::newRow("dropped while counting")
        << none << 0 << QList<PurgeItem>{item(2, false), item(3, false)} << QByteArray("LIST") << QByteArrayList()
        << QList<int>{1, 2, 3, 4, 5} << 2 << false;
    // Only what was confirmed stays to do: a message gone meanwhile is not asked for again.
    QTest::newRow("an id gone, then dropped at a DELE")
        << uidl << 3 << QList<PurgeItem>{item(3, true), item(5, true)} << QByteArray("DELE 4") << lines({"DELE 4"})
        << QList<int>{1, 2, 4, 5} << 1 << false;
}

void TestUpstreamPass::deletePass() {
    QFETCH(QByteArrayList, capabilities);
    QFETCH(int, removedBefore);
    QFETCH(QList<PurgeItem>, items);
    QFETCH(QByteArray, dropAt);
    QFETCH(QByteArrayList, deletes);
    QFETCH(QList<int>, remaining);
    QFETCH(int, undone);
    QFETCH(bool, doubtful);

    const QList<QByteArray> messages = corpus(5, 400);
    Rig rig;
    rig.host.capabilities = capabilities;
    rig.host.uidl = capabilities.contains("UIDL");
    rig.host.setMessages(messages);
    if (removedBefore > 0)
        rig.host.removeMessage(removedBefore);
    if (!dropAt.isEmpty())
        rig.host.setFault(dropAt, Fault::Drop);
    rig.purge(items);

    QCOMPARE(rig.finished, 1);
    QCOMPARE(starting(rig.link.received, "DELE"), deletes);
    QList<QByteArray> expected;
    for (int n : std::as_const(remaining))
        expected.append(messages.at(n - 1));
    QCOMPARE(rig.host.messages(), expected);
    QCOMPARE(rig.result.undone.size(), qsizetype(undone));
    if (undone == int(items.size())) {
        QList<PurgeItem> expectedUndone = items;
        for (PurgeItem& item : expectedUndone)
            item.mayBeCommitted = doubtful;
        QCOMPARE(rig.result.undone, expectedUndone);
    }
    QCOMPARE(rig.result.deleted, dropAt.isEmpty() ? int(deletes.size()) : 0);
    QCOMPARE(rig.eventsOf(PassEvent::Type::Deleting).size(), deletes.size());
    // However it ended after the count, the progress window is told the deletions are over, once.
    if (dropAt != "LIST")
        QCOMPARE(rig.eventsOf(PassEvent::Type::DeletionsEnded).size(), 1);
    if (capabilities.contains("PIPELINING") && deletes.size() > 1)
        QVERIFY(rig.link.commandsAhead > 0);
    if (!capabilities.contains("PIPELINING"))
        QCOMPARE(rig.link.commandsAhead, 0);
}

// The QUIT that would commit the deletions goes out and its answer never comes: the line breaks, or the host stays
// silent past the reply timer. The host may have committed them and renumbered the rest, so every deletion is
// reported as not done and as perhaps committed: a later pass may redo it by unique-id only.
void TestUpstreamPass::quitAnswerLost_data() {
    QTest::addColumn<bool>("silent"); // the host stays silent; otherwise it drops the line
    QTest::newRow("line dropped") << false;
    QTest::newRow("host silent") << true;
}

void TestUpstreamPass::quitAnswerLost() {
    QFETCH(bool, silent);
    const QList<PurgeItem> items = {{2, 400, "id-2"}, {4, 400, "id-4"}};
    auto upToQuit = [](Rig& r) -> QList<DialogueStep> {
        return {
            S("+OK ready"),
            C("CAPA"),
            S("+OK\nUIDL\n."),
            C("user user"),
            S("+OK"),
            C("pass pass word"),
            S("+OK"),
            C("LIST"),
            S("+OK\n1 400\n2 400\n3 400\n4 400\n."),
            C("uidl"),
            S("+OK\n1 id-1\n2 id-2\n3 id-3\n4 id-4\n."),
            C("DELE 2"),
            S("+OK"),
            C("DELE 4"),
            S("+OK"),
            C("QUIT"),
            // Nothing is decided before the answer: the pass waits for it.
            Check([&r] {
                QCOMPARE(r.eventsOf(PassEvent::Type::Deleting).size(), 2);
                QVERIFY(r.pass.isRunning());
                QCOMPARE(r.finished, 0);
                QVERIFY(r.link.replyDue() >= 0);
            }),
        };
    };
    Rig rig;
    rig.pass.PurgeMailbox(Rig::account(), items);
    QVERIFY(postern::test::playDialogue(
        rig.link,
        upToQuit(rig) + QList<DialogueStep>{silent ? postern::test::ReplyTimeout() : postern::test::DropLine()}));
    QCOMPARE(rig.finished, 1);
    QCOMPARE(rig.result.outcome, PassOutcome::LoggedIn);
    QCOMPARE(rig.result.deleted, 0);
    QList<PurgeItem> undone = items;
    for (PurgeItem& item : undone)
        item.mayBeCommitted = true;
    QCOMPARE(rig.result.undone, undone);
    QCOMPARE(rig.eventsOf(PassEvent::Type::DeletionsEnded).size(), 1);
    QVERIFY(!rig.link.isOpen());

    // The same dialogue with the answer: both committed, nothing left to do.
    Rig answered;
    answered.pass.PurgeMailbox(Rig::account(), items);
    QVERIFY(postern::test::playDialogue(answered.link, upToQuit(answered) + QList<DialogueStep>{S("+OK bye")}));
    QCOMPARE(answered.finished, 1);
    QCOMPARE(answered.result.deleted, 2);
    QVERIFY(answered.result.undone.isEmpty());
}

// The retrieval pass step by step: newest first, each message in the mailbox as its answer ends, and a message
// framed in pieces is stored only once its end line has come.
void TestUpstreamPass::retrievalAsDialogue() {
    Rig rig;
    rig.pass.DownloadMailbox(Rig::account(), &rig.box);
    QVERIFY(postern::test::playDialogue(rig.link, {
                                                      S("+OK ready"),
                                                      C("CAPA"),
                                                      S("-ERR no"),
                                                      C("user user"),
                                                      S("+OK"),
                                                      C("pass pass word"),
                                                      S("+OK"),
                                                      C("LIST"),
                                                      S("+OK\n1 8\n2 8\n."),
                                                      C("uidl"),
                                                      S("+OK\n1 a\n2 b\n."),
                                                      C("retr 2"),
                                                      postern::test::Raw("+OK 8 octets\r\nS: 2\r\n\r\n"),
                                                      Check([&rig] { QCOMPARE(rig.box.count(), 0); }),
                                                      postern::test::Raw(".\r\n"),
                                                      C("retr 1"),
                                                      S("+OK 8 octets\nS: 1\n\n."),
                                                      C("QUIT"),
                                                      Check([&rig] {
                                                          QCOMPARE(rig.finished, 0);
                                                          QCOMPARE(rig.eventsOf(PassEvent::Type::Downloading).size(),
                                                                   2);
                                                      }),
                                                      S("+OK bye"),
                                                  }));
    QCOMPARE(rig.finished, 1);
    QCOMPARE(rig.result.outcome, PassOutcome::LoggedIn);
    QCOMPARE(rig.numbers(), (QList<int>{1, 2}));
    QCOMPARE(unstuff(rig.box.entry(2).lines), QByteArray("S: 2\r\n\r\n"));
    QCOMPARE(rig.box.entry(1).upstreamUid, QByteArray("a"));
}

// What a host says of its mailbox plans the pass; it buys no burst of commands and no memory beyond a bound: a
// count of 99999 for three messages sends probes a small window ahead of the count, and a message announced as 100 MB
// reserves no more than MaxUpfront before its bytes come, and keeps none of it once in.
void TestUpstreamPass::hostsWordBuysLittle() {
    // A bare count, and a "uidl" answer whose one line claims number 99999.
    for (const bool uidl : {false, true}) {
        Rig rig;
        rig.host.capabilities = lines({"PIPELINING"});
        rig.host.setMessages(corpus(3));
        rig.host.uidl = uidl;
        if (uidl) {
            rig.host.capabilities.append("UIDL");
            rig.host.setFault("uidl", Pop3Host::Fault::Custom, "+OK\r\n1 a\r\n2 b\r\n99999 c\r\n.\r\n");
        } else {
            rig.host.setFault("STAT", Pop3Host::Fault::Custom, "+OK 99999 0\r\n");
        }
        rig.retrieve();
        QCOMPARE(rig.result.outcome, PassOutcome::LoggedIn);
        QCOMPARE(rig.box.count(), 3);
        const qsizetype probes = starting(rig.host.received, "list ").size();
        const qsizetype most =
            uidl ? 3 + 2 + MailboxCensus::BlindProbeWindow : 3 + 2 + MailboxCensus::UnbackedProbeWindow;
        QVERIFY2(probes <= most, qPrintable(QString::number(probes)));
    }
    Rig rig;
    rig.pass.DownloadMailbox(Rig::account(), &rig.box);
    QVERIFY(postern::test::playDialogue(
        rig.link, {
                      S("+OK ready"),
                      C("CAPA"),
                      S("-ERR no"),
                      C("user user"),
                      S("+OK"),
                      C("pass pass word"),
                      S("+OK"),
                      C("LIST"),
                      S("+OK\n1 100000000\n."),
                      C("uidl"),
                      S("+OK\n1 a\n."),
                      C("retr 1"),
                      postern::test::Raw("+OK 100000000 octets\r\nS: 1\r\n"),
                      Check([&rig] {
                          QVERIFY2(rig.pass.receiveBuffer().capacity() <= 2 * ReplyReader::MaxUpfront,
                                   qPrintable(QString::number(rig.pass.receiveBuffer().capacity())));
                          // Reads still stop where the message was announced to end.
                          QVERIFY(rig.pass.readRoom() > 2 * ReplyReader::MaxUpfront);
                      }),
                      postern::test::Raw("\r\n.\r\n"),
                      C("QUIT"),
                      S("+OK bye"),
                  }));
    QCOMPARE(rig.result.outcome, PassOutcome::LoggedIn);
    QCOMPARE(unstuff(rig.box.entry(1).lines), QByteArray("S: 1\r\n\r\n"));
    // The room taken on the host's word does not stay with the message the mailbox keeps.
    QVERIFY2(rig.box.entry(1).lines.capacity() < 1024, qPrintable(QString::number(rig.box.entry(1).lines.capacity())));
}

// A refused login keeps the host's response code when it is one that says what the refusal is about.
void TestUpstreamPass::refusalCodes_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("code");
    QTest::newRow("SYS/TEMP on pass") << QByteArray("pass pass word") << QByteArray("-ERR [SYS/TEMP] try later\r\n")
                                      << QByteArray("SYS/TEMP");
    QTest::newRow("IN-USE on pass") << QByteArray("pass pass word") << QByteArray("-ERR [IN-USE] locked\r\n")
                                    << QByteArray("IN-USE");
    QTest::newRow("sys/temp on user, lower case")
        << QByteArray("user user") << QByteArray("-ERR [sys/temp] busy\r\n") << QByteArray("SYS/TEMP");
    QTest::newRow("LOGIN-DELAY") << QByteArray("pass pass word") << QByteArray("-ERR [LOGIN-DELAY] wait\r\n")
                                 << QByteArray("LOGIN-DELAY");
    QTest::newRow("AUTH") << QByteArray("pass pass word") << QByteArray("-ERR [AUTH] wrong\r\n") << QByteArray("AUTH");
    QTest::newRow("no code") << QByteArray("pass pass word") << QByteArray("-ERR wrong\r\n") << QByteArray();
    QTest::newRow("unknown code") << QByteArray("pass pass word") << QByteArray("-ERR [FOO] x\r\n") << QByteArray();
    QTest::newRow("bracket later in the text")
        << QByteArray("pass pass word") << QByteArray("-ERR wrong [SYS/TEMP]\r\n") << QByteArray();
}

void TestUpstreamPass::refusalCodes() {
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, code);
    Rig rig;
    rig.host.setMessages(corpus(1));
    rig.host.setFault(command, Fault::Custom, answer);
    rig.retrieve();
    QCOMPARE(rig.result.outcome, PassOutcome::Refused);
    QCOMPARE(rig.result.responseCode, code);
    QVERIFY(rig.pass.hasFailed());
    // The failure's event carries the code too: the popup tells a wrong password from an outage by it.
    const QList<PassEvent> failed = rig.eventsOf(PassEvent::Type::Failed);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().responseCode, code);
}

// The STLS step: when it is sent, what follows each answer, and that the login never goes out before the
// line is encrypted where STLS was used or required.
void TestUpstreamPass::stls_data() {
    QTest::addColumn<PopSecurity>("security");
    QTest::addColumn<quint16>("port");
    QTest::addColumn<QByteArrayList>("capabilities");
    QTest::addColumn<Replies>("replies");
    QTest::addColumn<bool>("handshakeSucceeds");
    QTest::addColumn<QByteArrayList>("expected"); // the dialogue up to the login or the failure
    QTest::addColumn<QString>("open");
    QTest::addColumn<PassOutcome>("outcome");
    QTest::addColumn<TlsFailure>("failure");
    QTest::addColumn<bool>("tlsSeen"); // the host was seen with TLS before

    const Replies none;
    const QByteArrayList stls = lines({"STLS", "UIDL"}), plain = lines({"UIDL"});
    const QString open = QStringLiteral("open pop.example:110"), open995 = QStringLiteral("open pop.example:995");
    const auto in = PassOutcome::LoggedIn, tls = PassOutcome::TlsFailed;
    const auto any = TlsFailure::Handshake;
    const QByteArrayList afterTls = lines({"CAPA", "STLS", "<tls>", "CAPA", "user user", "pass pass word"});
    const QByteArrayList inPlain = lines({"CAPA", "user user", "pass pass word"});

    QTest::newRow("none: never STLS") << PopSecurity::None << quint16(110) << stls << none << true << inPlain << open
                                      << in << any << false;
    QTest::newRow("auto, offered") << PopSecurity::Auto << quint16(110) << stls << none << true << afterTls << open
                                   << in << any << false;
    QTest::newRow("auto, not offered: plain")
        << PopSecurity::Auto << quint16(110) << plain << none << true << inPlain << open << in << any << false;
    QTest::newRow("auto, no CAPA: plain") << PopSecurity::Auto << quint16(110) << QByteArrayList() << none << true
                                          << inPlain << open << in << any << false;
    // Seen with TLS before, and now STLS is missing: someone on the path may have removed it.
    QTest::newRow("auto, seen with TLS, not offered now: refused")
        << PopSecurity::Auto << quint16(110) << plain << none << true << lines({"CAPA"}) << open << tls
        << TlsFailure::Downgraded << true;
    QTest::newRow("auto, seen with TLS, no CAPA now: refused")
        << PopSecurity::Auto << quint16(110) << QByteArrayList() << none << true << lines({"CAPA"}) << open << tls
        << TlsFailure::Downgraded << true;
    QTest::newRow("auto, seen with TLS, offered")
        << PopSecurity::Auto << quint16(110) << stls << none << true << afterTls << open << in << any << true;
    QTest::newRow("starttls, offered") << PopSecurity::StartTls << quint16(110) << stls << none << true << afterTls
                                       << open << in << any << false;
    QTest::newRow("starttls, not offered") << PopSecurity::StartTls << quint16(110) << plain << none << true
                                           << lines({"CAPA"}) << open << tls << TlsFailure::NotOffered << false;
    QTest::newRow("starttls, no CAPA") << PopSecurity::StartTls << quint16(110) << QByteArrayList() << none << true
                                       << lines({"CAPA"}) << open << tls << TlsFailure::NotOffered << false;
    Replies refuse;
    refuse.insert("STLS", "-ERR not now\r\n");
    QTest::newRow("starttls refused") << PopSecurity::StartTls << quint16(110) << stls << refuse << true
                                      << lines({"CAPA", "STLS"}) << open << tls << TlsFailure::Refused << false;
    // Offered, then refused: a failure, never a quiet fall-back to plain text.
    QTest::newRow("auto, offered then refused")
        << PopSecurity::Auto << quint16(110) << stls << refuse << true << lines({"CAPA", "STLS"}) << open << tls
        << TlsFailure::Refused << false;
    QTest::newRow("handshake fails") << PopSecurity::StartTls << quint16(110) << stls << none << false
                                     << lines({"CAPA", "STLS"}) << open << tls << TlsFailure::Untrusted << false;
    QTest::newRow("auto, handshake fails") << PopSecurity::Auto << quint16(110) << stls << none << false
                                           << lines({"CAPA", "STLS"}) << open << tls << TlsFailure::Untrusted << false;
    // What the host sends in the clear after its "+OK" must not be read as an answer once encrypted.
    Replies injected;
    injected.insert("STLS", "+OK begin\r\n-ERR [IN-USE] injected\r\n");
    QTest::newRow("text after STLS +OK dropped")
        << PopSecurity::StartTls << quint16(110) << stls << injected << true << afterTls << open << in << any << false;
    QTest::newRow("tls from the first byte") << PopSecurity::Tls << quint16(995) << stls << none << true << inPlain
                                             << open995 + QStringLiteral(" tls") << in << any << false;
    QTest::newRow("tls on another port") << PopSecurity::Tls << quint16(110) << stls << none << true << inPlain
                                         << open + QStringLiteral(" tls") << in << any << false;
    QTest::newRow("auto on 995: tls from the first byte")
        << PopSecurity::Auto << quint16(995) << stls << none << true << inPlain << open995 + QStringLiteral(" tls")
        << in << any << false;
}

void TestUpstreamPass::stls() {
    QFETCH(PopSecurity, security);
    QFETCH(quint16, port);
    QFETCH(QByteArrayList, capabilities);
    QFETCH(Replies, replies);
    QFETCH(bool, handshakeSucceeds);
    QFETCH(QByteArrayList, expected);
    QFETCH(QString, open);
    QFETCH(PassOutcome, outcome);
    QFETCH(TlsFailure, failure);
    QFETCH(bool, tlsSeen);

    Rig rig;
    rig.host.capabilities = capabilities;
    answerWith(rig.host, replies);
    rig.link.handshakeSucceeds = handshakeSucceeds;
    rig.host.setMessages(corpus(2));
    UpstreamAccount account = Rig::account();
    account.security = security;
    account.port = port;
    account.tlsSeen = tlsSeen;
    rig.retrieve(account);
    // A login in the clear is always reported, so the user can be told.
    QCOMPARE(
        rig.eventsOf(PassEvent::Type::PlainLogin).size(),
        expected.contains("user user") && !expected.contains("<tls>") && !open.endsWith(QStringLiteral("tls")) ? 1 : 0);
    QCOMPARE(rig.result.encrypted,
             outcome == PassOutcome::LoggedIn && (expected.contains("<tls>") || open.endsWith(QStringLiteral("tls"))));

    QCOMPARE(rig.result.outcome, outcome);
    QCOMPARE(rig.link.calls.first(), open);
    // The handshake begins only once the host has accepted STLS.
    const bool accepted =
        expected.contains("STLS") && !(outcome == PassOutcome::TlsFailed && failure == TlsFailure::Refused);
    QCOMPARE(rig.link.calls.contains(QStringLiteral("startTls")), accepted);
    QCOMPARE(rig.link.received.mid(0, expected.size()), expected);
    if (outcome == PassOutcome::LoggedIn) {
        QCOMPARE(rig.box.count(), 2);
    } else {
        QCOMPARE(rig.result.tlsFailure, failure);
        QCOMPARE(rig.link.received, expected); // nothing after the failure, above all no user name
        const QList<PassEvent> failed = rig.eventsOf(PassEvent::Type::Failed);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().reason, PassOutcome::TlsFailed);
        QCOMPARE(failed.first().tlsFailure, failure);
        QCOMPARE(rig.link.calls.last(), QStringLiteral("close"));
    }
}

QTEST_APPLESS_MAIN(TestUpstreamPass)
#include "tst_upstreampass.moc"
