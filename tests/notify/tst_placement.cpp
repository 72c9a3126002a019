// Where the windows stand: inside the screen's free area, whatever panels take from its edges.
#include "notify/placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

using namespace postern;

class TstPlacement : public QObject {
    Q_OBJECT

private slots:
    void bottomRightCorner_data();
    void bottomRightCorner();
    void centred_data();
    void centred();
    void areaIsTheScreensFreePart();
};

// Worked row: the whole 1280 x 800 area has right() 1279, so the left edge is 1279 - 339 + 1 =
// 941. Its bottom() is 799, so the frame's bottom sits at 799 - 27 = 772 and its top at 772 - 134
// + 1 = 639.
void TstPlacement::bottomRightCorner_data() {
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<int>("gap");
    QTest::addColumn<QPoint>("topLeft");
    // The options window: 339 x 134 with its frame, 27 pixels above the bottom.
    const QSize options(339, 134);
    QTest::newRow("whole screen") << QRect(0, 0, 1280, 800) << options << 27 << QPoint(941, 639);
    QTest::newRow("panel along the bottom") << QRect(0, 0, 1280, 760) << options << 27 << QPoint(941, 599);
    // A top bar moves only the area's top; its bottom stays 799, so the result matches the whole
    // screen.
    QTest::newRow("top bar") << QRect(0, 32, 1280, 768) << options << 27 << QPoint(941, 639);
    QTest::newRow("dock on the right") << QRect(0, 0, 1216, 800) << options << 27 << QPoint(877, 639);
    // The offset carries through: right() is 3199, giving 2861, and 1023 - 27 = 996 puts the top
    // at 863.
    QTest::newRow("second screen to the right") << QRect(1920, 0, 1280, 1024) << options << 27 << QPoint(2861, 863);
    QTest::newRow("no gap") << QRect(0, 0, 1280, 800) << QSize(100, 50) << 0 << QPoint(1180, 750);
}

void TstPlacement::bottomRightCorner() {
    QFETCH(QRect, area);
    QFETCH(QSize, frame);
    QFETCH(int, gap);
    QFETCH(QPoint, topLeft);
    const QPoint place = BottomRightCorner(area, frame, gap);
    QCOMPARE(place, topLeft);
    // The frame's right edge is the area's, and nothing of it is outside the area.
    const QRect placed(place, frame);
    QCOMPARE(placed.right(), area.right());
    // QRect's bottom() is inclusive, so the gap counts the rows between the frame and the area's
    // last row.
    QCOMPARE(placed.bottom() + gap, area.bottom());
    QVERIFY(area.contains(placed));
}

void TstPlacement::centred_data() {
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QPoint>("topLeft");
    // Half the spare room is added to the area's origin: (1280 - 364) / 2 = 458 and (800 - 76) / 2
    // = 362. With the top bar, the top is 32 + (768 - 76) / 2 = 378.
    QTest::newRow("whole screen") << QRect(0, 0, 1280, 800) << QSize(364, 76) << QPoint(458, 362);
    QTest::newRow("top bar") << QRect(0, 32, 1280, 768) << QSize(364, 76) << QPoint(458, 378);
    QTest::newRow("second screen") << QRect(1920, 0, 1280, 1024) << QSize(364, 76) << QPoint(2378, 474);
}

void TstPlacement::centred() {
    QFETCH(QRect, area);
    QFETCH(QSize, frame);
    QFETCH(QPoint, topLeft);
    QCOMPARE(Centred(area, frame), topLeft);
    QVERIFY(area.contains(QRect(topLeft, frame)));
}

void TstPlacement::areaIsTheScreensFreePart() {
    QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    // This one needs a real screen: the free area must equal Qt's available geometry for the
    // primary screen.
    QCOMPARE(AvailableArea(), screen->availableGeometry());
}

QTEST_MAIN(TstPlacement)
#include "tst_placement.moc"
