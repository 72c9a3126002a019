// The delete pass's rules as a table: which deletions go out under which number, which wait, and what a pass that
// ended early leaves to do. The rows are the ways a message can be deleted that the mail program never saw.
#include "pop3_upstream/deletion_plan.h"

#include <QTest>

using namespace postern;

namespace {

// Five messages of 100 octets; ids "a" to "e" where the host lists them.
HostListing host(bool uids, const QList<QByteArray>& ids = {"a", "b", "c", "d", "e"}) {
    HostListing listing;
    listing.count = int(ids.size());
    listing.sizes = QList<qint64>(ids.size(), 100);
    listing.uidsListed = uids;
    if (uids) {
        for (qsizetype i = 0; i < ids.size(); ++i)
            listing.numbers.insert(ids.at(i), int(i) + 1);
    }
    return listing;
}

PurgeItem byNumber(int n, bool doubtful = false, qint64 size = 100) {
    return PurgeItem{n, size, {}, doubtful};
}
PurgeItem byId(int n, const QByteArray& id, bool doubtful = false) {
    return PurgeItem{n, 100, id, doubtful};
}

} // namespace

class TestDeletionPlan : public QObject {
    Q_OBJECT
private slots:
    void plan_data();
    void plan();
    void undone_data();
    void undone();
    void merge();
};

void TestDeletionPlan::plan_data() {
    QTest::addColumn<QList<PurgeItem>>("items");
    QTest::addColumn<HostListing>("listing");
    QTest::addColumn<QList<int>>("numbers"); // DELE goes out for these
    QTest::addColumn<int>("later");
    QTest::addColumn<int>("dropped");

    QTest::newRow("by number and size") << QList<PurgeItem>{byNumber(2), byNumber(4)} << host(false) << QList<int>{2, 4}
                                        << 0 << 0;
    QTest::newRow("another size at that number")
        << QList<PurgeItem>{byNumber(2, false, 99)} << host(false) << QList<int>{} << 0 << 1;
    QTest::newRow("past the end") << QList<PurgeItem>{byNumber(6)} << host(false) << QList<int>{} << 0 << 1;
    QTest::newRow("perhaps committed, no id: never by number")
        << QList<PurgeItem>{byNumber(2, true), byNumber(3)} << host(false) << QList<int>{3} << 0 << 1;
    QTest::newRow("by id where it is now")
        << QList<PurgeItem>{byId(2, "b")} << host(true, {"b", "c"}) << QList<int>{1} << 0 << 0;
    QTest::newRow("perhaps committed, id still listed")
        << QList<PurgeItem>{byId(2, "b", true)} << host(true) << QList<int>{2} << 0 << 0;
    QTest::newRow("perhaps committed, id gone")
        << QList<PurgeItem>{byId(2, "b", true)} << host(true, {"a", "c"}) << QList<int>{} << 0 << 1;
    // A message with an id is never taken by number and size, even when the host lists no ids this time.
    QTest::newRow("id, the host lists none now")
        << QList<PurgeItem>{byId(2, "b"), byId(3, "c", true)} << host(false) << QList<int>{} << 2 << 0;
    QTest::newRow("the same number twice")
        << QList<PurgeItem>{byId(2, "b"), byNumber(2)} << host(true) << QList<int>{2} << 0 << 0;
}

void TestDeletionPlan::plan() {
    QFETCH(QList<PurgeItem>, items);
    QFETCH(HostListing, listing);
    QFETCH(QList<int>, numbers);
    QFETCH(int, later);
    QFETCH(int, dropped);
    const DeletionPlan plan = planDeletions(items, listing);
    QCOMPARE(plan.numbers, numbers);
    QCOMPARE(plan.deletions.size(), numbers.size());
    QCOMPARE(plan.later.size(), qsizetype(later));
    QCOMPARE(plan.dropped, dropped);
}

// After the pass: nothing committed before QUIT; everything perhaps committed after an unanswered or refused QUIT;
// what waited still waits.
void TestDeletionPlan::undone_data() {
    QTest::addColumn<QuitOutcome>("quit");
    QTest::addColumn<QList<PurgeItem>>("expected");
    QTest::newRow("not sent") << QuitOutcome::NotSent
                              << QList<PurgeItem>{byNumber(2), byId(3, "c", true), byId(4, "d")};
    QTest::newRow("answered +OK") << QuitOutcome::Ok << QList<PurgeItem>{byId(4, "d")};
    QTest::newRow("doubtful") << QuitOutcome::Doubtful
                              << QList<PurgeItem>{byNumber(2, true), byId(3, "c", true), byId(4, "d")};
}

void TestDeletionPlan::undone() {
    QFETCH(QuitOutcome, quit);
    QFETCH(QList<PurgeItem>, expected);
    DeletionPlan plan;
    plan.deletions = {byNumber(2), byId(3, "c", true)};
    plan.numbers = {2, 3};
    plan.later = {byId(4, "d")};
    QCOMPARE(undoneAfter(plan, quit), expected);
}

void TestDeletionPlan::merge() {
    const QList<PurgeItem> merged =
        mergeDeletions({byNumber(2), byId(3, "c")}, {byNumber(2, true), byId(9, "c"), byNumber(2, false, 50)});
    // The doubtful copy of number 2 wins; "c" is the same message under any number; another size is another one.
    QCOMPARE(merged, (QList<PurgeItem>{byNumber(2, true), byId(3, "c"), byNumber(2, false, 50)}));
}

QTEST_APPLESS_MAIN(TestDeletionPlan)
#include "tst_deletionplan.moc"
