// The store's index and what goes from it: counts that move together, and the order in which the bound removes.
#include "pop3_upstream/store_index.h"
#include "pop3_upstream/store_retention.h"

#include <QTest>

using namespace postern::store;

namespace {

// Checks that the store's index keeps its counts in step and that overCap picks what goes over a
// byte bound, and in which order. The first test adds, replaces, releases and moves entries,
// checking the message count, total bytes and each pack's live count and bytes after each step.
// The second stores five 100-octet messages in one pack and compares the uids overCap returns for
// a bound and an order, which servedLast may rearrange first. entryIn builds every entry; each
// weighs 150 in its pack's live bytes but 100 in totalBytes, as four entries giving 600 and 400
// show.
IndexEntry entryIn(int pack, qint64 size, quint64 sequence) {
    return IndexEntry{"local", size, sequence, pack, 0, 50};
}

} // namespace

class TestStoreIndex : public QObject {
    Q_OBJECT
private slots:
    void addAndReleaseMoveEveryCount();
    void overCapOrder_data();
    void overCapOrder();
};

void TestStoreIndex::addAndReleaseMoveEveryCount() {
    StoreIndex index;
    // Pack 0 is sized for exactly four records of 150, so it starts full and not sparse.
    index.addPack(0, 4 * 150);
    index.addPack(1, 150);
    for (int i = 0; i < 4; ++i)
        QVERIFY(!index.add(QByteArray("m" + QByteArray::number(i)), entryIn(0, 100, quint64(i + 1))));
    QCOMPARE(index.count(), 4);
    QCOMPARE(index.totalBytes(), qint64(400));
    QCOMPARE(index.pack(0).liveCount, 4);
    QCOMPARE(index.pack(0).liveBytes, qint64(600));
    QVERIFY(!index.pack(0).isSparse());

    // A newer copy in another pack takes the place of the old one, and the old pack's counts go down with it.
    const std::optional<IndexEntry> replaced = index.add("m0", entryIn(1, 100, 5));
    QVERIFY(replaced);
    QCOMPARE(replaced->pack, 0);
    QCOMPARE(index.count(), 4);
    QCOMPARE(index.totalBytes(), qint64(400));
    QCOMPARE(index.pack(0).liveCount, 3);
    QCOMPARE(index.pack(1).liveCount, 1);

    QVERIFY(index.release("m1"));
    // A uid already released gives false, and no count moves twice.
    QVERIFY(!index.release("m1"));
    QVERIFY(index.release("m2"));
    QCOMPARE(index.totalBytes(), qint64(200));
    // Only m3 is left in pack 0: 150 of its 600 bytes live, which counts as sparse.
    QCOMPARE(index.pack(0).liveBytes, qint64(150));
    QVERIFY(index.pack(0).isSparse());
    QCOMPARE(index.uidsIn(0), QList<QByteArray>{"m3"});

    index.movePack(0, 1, {{"m3", 150}});
    QCOMPARE(index.pack(0).liveCount, 0);
    QVERIFY(index.pack(0).isUnused());
    // m3 follows the 150 bytes of m0's newer copy in pack 1.
    QCOMPARE(index.find("m3")->offset, qint64(150));
    QCOMPARE(index.pack(1).liveCount, 2);
    QCOMPARE(index.totalBytes(), qint64(200));
}

// Five messages of 100 octets, stored in the order of their names.
void TestStoreIndex::overCapOrder_data() {
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<QList<QByteArray>>("hostOrder");
    QTest::addColumn<QList<QByteArray>>("served"); // for servedLast; empty: hostOrder as it is
    QTest::addColumn<QList<QByteArray>>("gone");
    const QList<QByteArray> none;
    // 500 is exactly the five messages' 100 octets each, so nothing goes.
    QTest::newRow("within the bound") << qint64(500) << none << none << none;
    // With no order given, removal follows the sequence numbers: a and b go, bringing 500 down to
    // 300.
    QTest::newRow("order of storing") << qint64(300) << none << none << QList<QByteArray>{"a", "b"};
    QTest::newRow("the host's order") << qint64(300) << QList<QByteArray>{"e", "d", "c", "b", "a"} << none
                                      << QList<QByteArray>{"e", "d"};
    // Uids the order does not list go before listed ones.
    QTest::newRow("not listed first") << qint64(300) << QList<QByteArray>{"a", "b", "c"} << none
                                      << QList<QByteArray>{"d", "e"};
    // servedLast turns the order into c, d, e, a, b; a bound of 200 takes three.
    QTest::newRow("served last") << qint64(200) << QList<QByteArray>{"a", "b", "c", "d", "e"}
                                 << QList<QByteArray>{"a", "b"} << QList<QByteArray>{"c", "d", "e"};
    QTest::newRow("served alone over the bound")
        << qint64(100) << QList<QByteArray>{"a", "b", "c", "d", "e"} << QList<QByteArray>{"a", "b"}
        << QList<QByteArray>{"c", "d", "e", "a"};
}

void TestStoreIndex::overCapOrder() {
    QFETCH(qint64, maxBytes);
    QFETCH(QList<QByteArray>, hostOrder);
    QFETCH(QList<QByteArray>, served);
    QFETCH(QList<QByteArray>, gone);
    StoreIndex index;
    index.addPack(0, 5 * 150);
    quint64 sequence = 0;
    for (const char* uid : {"a", "b", "c", "d", "e"})
        index.add(uid, entryIn(0, 100, ++sequence));
    const QList<QByteArray> order =
        served.isEmpty() ? hostOrder : servedLast(hostOrder, QSet<QByteArray>(served.cbegin(), served.cend()));
    QCOMPARE(overCap(index, maxBytes, order), gone);
}

QTEST_GUILESS_MAIN(TestStoreIndex)
#include "tst_storeindex.moc"
