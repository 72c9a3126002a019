// The real platform services: clock, online check, random source.
#include "platform/systemservices.h"

#include <QElapsedTimer>
#include <QTest>

using namespace postern;

// Each slot reaches a service only through its abstract base reference (Clock, OnlineCheck,
// RandomSource), so the virtual calls that other code makes are the ones checked.
class TstSystemServices : public QObject {
    Q_OBJECT
private slots:
    void clockIsLocalNow();
    void onlineCheckNeverBlocks();
    void randomSourceInUnitInterval();
};

void TstSystemServices::clockIsLocalNow() {
    const SystemClock clock;
    const Clock& c = clock;
    // Reading the local time just before and just after brackets the call: now() must lie between
    // the two readings and be in local time, not UTC.
    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime now = c.now();
    const QDateTime after = QDateTime::currentDateTime();
    QVERIFY(before <= now && now <= after);
    QCOMPARE(now.timeSpec(), Qt::LocalTime);
}

void TstSystemServices::onlineCheckNeverBlocks() {
    QElapsedTimer timer;
    timer.start();
    const NetworkOnlineCheck check;
    const OnlineCheck& c = check;
    // Without a backend the answer is "online"; with one it is the backend's, read without waiting.
    if (!check.hasBackend())
        QVERIFY(c.isOnline());
    // Timed apart from set-up: 10000 calls in under 1000 ms average under 0.1 ms each, so no call
    // can wait on the network.
    QElapsedTimer asking;
    asking.start();
    for (int i = 0; i < 10000; ++i)
        (void)c.isOnline();
    QVERIFY2(asking.elapsed() < 1000, qPrintable(QString::number(asking.elapsed())));
    qInfo("backend: %s, online: %s, set-up took %lld ms", check.hasBackend() ? "yes" : "no",
          c.isOnline() ? "yes" : "no", timer.elapsed());

    // A second check shares the loaded backend and agrees.
    const NetworkOnlineCheck again;
    QCOMPARE(again.hasBackend(), check.hasBackend());
    QCOMPARE(again.isOnline(), c.isOnline());
}

void TstSystemServices::randomSourceInUnitInterval() {
    SystemRandomSource random;
    RandomSource& r = random;
    // Starting low at 1 and high at 0 lets the first draw replace both; the final check requires
    // the draws to come within 0.01 of each end.
    double low = 1, high = 0;
    for (int i = 0; i < 10000; ++i) {
        const double v = r.next();
        QVERIFY(v >= 0.0 && v < 1.0);
        low = std::min(low, v);
        high = std::max(high, v);
    }
    QVERIFY(low < 0.01 && high > 0.99);
}

QTEST_GUILESS_MAIN(TstSystemServices)
#include "tst_system_services.moc"
