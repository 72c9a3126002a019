// What the census makes of a host's "uidl" answer: the id of each number, the ids in the host's order, the count it
// implies, and the numbers the delete pass finds the ids under. An id the host gives twice names no message. And how
// far ahead of the count made a count from the host sends probes.
#include "pop3_upstream/mailbox.h"
#include "pop3_upstream/mailbox_census.h"

#include <QTest>

using namespace postern;

class TestMailboxCensus : public QObject {
    Q_OBJECT
private slots:
    void uniqueIds_data();
    void uniqueIds();
    void probesFollowWhatBacksTheCount();
};

void TestMailboxCensus::uniqueIds_data() {
    QTest::addColumn<QByteArray>("listing");
    QTest::addColumn<QList<QByteArray>>("order"); // uidsInOrder()
    QTest::addColumn<int>("count");               // countFromUniqueIds()

    QTest::newRow("one id each") << QByteArray("1 a\r\n2 b\r\n3 c\r\n") << QList<QByteArray>{"a", "b", "c"} << 3;
    QTest::newRow("given twice: neither") << QByteArray("1 a\r\n2 b\r\n3 a\r\n") << QList<QByteArray>{"b"} << 3;
    QTest::newRow("given three times") << QByteArray("1 a\r\n2 a\r\n3 b\r\n4 a\r\n") << QList<QByteArray>{"b"} << 4;
    // The second line takes number 1 from "a"; "a" again then takes nothing from "b".
    QTest::newRow("a number given to another id") << QByteArray("1 a\r\n1 b\r\n2 a\r\n") << QList<QByteArray>{"b"} << 2;
    QTest::newRow("unusable lines skipped")
        << QByteArray("x y\r\n0 z\r\n2 b\r\n1 a\r\n") << QList<QByteArray>{"a", "b"} << 2;
    // The order follows the numbers listed, however far apart; the count is no more than the lines back.
    QTest::newRow("sparse, the highest number there is")
        << QByteArray("2147483647 z\r\n5 e\r\n1 a\r\n") << QList<QByteArray>{"a", "e", "z"} << 3;
}

void TestMailboxCensus::uniqueIds() {
    QFETCH(QByteArray, listing);
    QFETCH(QList<QByteArray>, order);
    QFETCH(int, count);

    MailboxCensus census;
    census.takeUniqueIds(listing);
    QVERIFY(census.uidsListed());
    QCOMPARE(census.uidsInOrder(), order);
    QCOMPARE(census.countFromUniqueIds(), count);
    // Each id kept is found under its number, both ways.
    const HostListing host = census.listing();
    QCOMPARE(host.numbers.size(), order.size());
    for (const QByteArray& uid : std::as_const(order))
        QCOMPARE(census.uidOf(host.numbers.value(uid)), uid);
}

// A count backed by a "uidl" line for each message sends probes up to one past it at once; a bare count sends
// UnbackedProbeWindow at first, and twice as far ahead as the messages it has shown.
void TestMailboxCensus::probesFollowWhatBacksTheCount() {
    QByteArray listing;
    for (int n = 1; n <= 2000; ++n)
        listing += QByteArray::number(n) + " u" + QByteArray::number(n) + "\r\n";
    MailboxCensus backed(true);
    backed.takeUniqueIds(listing);
    backed.countGiven(backed.countFromUniqueIds(), true);
    QCOMPARE(backed.probesToSend().size(), MailboxCensus::CountedProbeWindow);

    MailboxCensus bare(true);
    bare.countGiven(2000);
    QList<int> sent = bare.probesToSend();
    QCOMPARE(sent.size(), MailboxCensus::UnbackedProbeWindow);
    for (int n = 1; n <= 100; ++n) {
        QCOMPARE(bare.probeAnswered(n, true, 10), MailboxCensus::Probe::More);
        sent += bare.probesToSend();
    }
    QCOMPARE(sent.size(), 200); // a hundred counted, a hundred ahead
    QCOMPARE(sent.last(), 200);
}

QTEST_APPLESS_MAIN(TestMailboxCensus)
#include "tst_mailboxcensus.moc"
