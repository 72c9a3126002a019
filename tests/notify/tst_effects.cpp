/*
 * Checks the drawing helpers the notification windows are built from: gradient images made from
 * four corner colours and painted onto widgets, the circles copied from a container's Obj(0) and
 * moved about, and the conversion of design units (BBGGRR colours, twips, point-sized fonts) into
 * Qt ones. The circle tests give ScatterCircles and MoveCircles a ScriptedRandom, so every draw is
 * known and the draws can be counted. Each data-driven slot takes its rows from the matching _data
 * slot, and every test builds its own widgets, so no state passes from one test to the next.
 */
#include "fakes/fake_services.h"
#include "notify/effects.h"
#include "notify/look.h"

#include <QLabel>
#include <QTest>

using namespace postern;
using namespace postern::test;

class TstEffects : public QObject {
    Q_OBJECT

private slots:
    void gradientImage_data();
    void gradientImage();
    void gradientOnWidgetKeepsThePicture();
    void gradientOnEmptyTarget();
    void scatterCircles();
    void moveCircles_data();
    void moveCircles();
    void designUnits_data();
    void designUnits();
};

// Each row fixes one pixel of a gradient of the given size. The white-to-sky rows can be traced by
// hand: the fade runs over three times the height, so row 113 of a 114-pixel picture is 113/342 of
// the way, and red falls by 98 x 0.33 to 222. Row 102 of a 204-pixel picture is 102/612, a sixth
// of the way, which gives 255 - 98/6 = 238.
void TstEffects::gradientImage_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QColor>("topLeft");
    QTest::addColumn<QColor>("topRight");
    QTest::addColumn<QColor>("bottomRight");
    QTest::addColumn<QColor>("bottomLeft");
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<QColor>("expected");

    const QColor white = VbColor(ColorWhite);
    const QColor sky = VbColor(ColorSkyBlue);
    // The program's colours: the bottom edge shows a third of the fade (rows 0..113 of a 3 x 114 span).
    QTest::newRow("program top row") << QSize(187, 114) << white << white << sky << sky << QPoint(100, 0) << white;
    QTest::newRow("program bottom row") << QSize(187, 114) << white << white << sky << sky << QPoint(100, 113)
                                        << QColor(222, 249, 255);
    QTest::newRow("program middle row") << QSize(424, 204) << white << white << sky << sky << QPoint(0, 102)
                                        << QColor(238, 252, 255);
    // Corner colours reach only their own triangles: the top-right corner colours the upper-right triangle,
    // the bottom-left one the lower-left triangle, split by the diagonal to (W, 3H).
    const QColor black(0, 0, 0);
    // Each of these rows colours only one corner, so any pixel that is not black comes from that
    // corner alone. A pixel outside the corner's triangle must stay black.
    QTest::newRow("top-right, upper triangle")
        << QSize(30, 10) << black << QColor(255, 0, 0) << black << black << QPoint(29, 0) << QColor(246, 0, 0);
    QTest::newRow("top-right, lower triangle")
        << QSize(30, 10) << black << QColor(255, 0, 0) << black << black << QPoint(0, 9) << black;
    QTest::newRow("bottom-left, lower triangle")
        << QSize(30, 10) << black << black << black << QColor(0, 0, 255) << QPoint(0, 9) << QColor(0, 0, 76);
    QTest::newRow("bottom-left, upper triangle")
        << QSize(30, 10) << black << black << black << QColor(0, 0, 255) << QPoint(29, 0) << black;
    QTest::newRow("bottom-right on the diagonal")
        << QSize(30, 10) << black << black << QColor(0, 255, 0) << black << QPoint(15, 5) << QColor(0, 42, 0);
}

void TstEffects::gradientImage() {
    QFETCH(QSize, size);
    QFETCH(QColor, topLeft);
    QFETCH(QColor, topRight);
    QFETCH(QColor, bottomRight);
    QFETCH(QColor, bottomLeft);
    QFETCH(QPoint, pixel);
    QFETCH(QColor, expected);

    // The image must come back at exactly the requested size before the sampled pixel means
    // anything.
    const QImage image = GradientImage(size, topLeft, topRight, bottomRight, bottomLeft);
    QCOMPARE(image.size(), size);
    QCOMPARE(image.pixelColor(pixel), expected);
}

void TstEffects::gradientOnWidgetKeepsThePicture() {
    QWidget target;
    target.resize(187, 114);
    // A child with its own palette: the gradient must not leak into it as a texture.
    auto* label = new QLabel(QStringLiteral("text"), &target);
    label->setGeometry(10, 10, 60, 14);
    // The target has the same 187 x 114 size as the program bottom row above, so the pixels
    // checked below are the same.
    PaintProgramGradient(&target);
    target.show();
    QVERIFY(QTest::qWaitForWindowExposed(&target));

    for (int pass = 0; pass < 2; ++pass) { // and again after a repaint
        const QImage shot = target.grab().toImage();
        QCOMPARE(shot.pixelColor(150, 0), QColor(255, 255, 255));
        QCOMPARE(shot.pixelColor(150, 113), QColor(222, 249, 255));
        target.repaint();
    }
    // The label's window brush is still a solid colour, so the gradient did not reach the child
    // through its palette.
    QCOMPARE(label->palette().window().style(), Qt::SolidPattern);

    // Painting again replaces the picture.
    PaintGradient(&target, Qt::black, Qt::black, Qt::black, Qt::black);
    // With all corners black the bottom row turns black, which shows that the second call replaced
    // the first picture and did not draw under it.
    QCOMPARE(target.grab().toImage().pixelColor(150, 113), QColor(0, 0, 0));
}

void TstEffects::gradientOnEmptyTarget() {
    // A zero width gives a null image instead of an error.
    QVERIFY(GradientImage(QSize(0, 40), Qt::white, Qt::white, Qt::blue, Qt::blue).isNull());
    QWidget target;
    target.resize(0, 0);
    PaintProgramGradient(&target); // nothing to paint, nothing to fail
    target.resize(40, 30);
    const QImage shot = target.grab().toImage();
    // After the widget grows, its pixels still show the palette's plain window colour, so painting
    // at zero size left no picture behind.
    QCOMPARE(shot.pixelColor(20, 29), target.palette().window().color());
}

void TstEffects::scatterCircles() {
    QWidget container;
    ScriptedRandom random;
    CreateFirstCircle(&container, Qt::white)->setPlace(300, 200);
    QList<double> draws;
    // Draw i is i/14, so circle i takes draw 2i-2 for its left and draw 2i-1 for its top. Circle 1
    // therefore lands at left int(6255 x 0 + 1) = 1 and top int(690 x 1/14 + 1) = 50, both in
    // twips.
    for (int i = 0; i < 14; ++i)
        draws << i / 14.0;
    random.script(draws);

    ScatterCircles(&container, 6255, 690, random);
    // Seven copies take two draws each, and no others are drawn.
    QCOMPARE(random.draws, 14);
    for (int i = 1; i <= 7; ++i) {
        Shape* circle = Circle(&container, i);
        QVERIFY2(circle, qPrintable(QStringLiteral("Obj(%1)").arg(i)));
        QCOMPARE(circle->leftTw(), double(int(6255 * ((2 * i - 2) / 14.0) + 1)));
        QCOMPARE(circle->topTw(), double(int(690 * ((2 * i - 1) / 14.0) + 1)));
        QCOMPARE(circle->borderColor(), QColor(Qt::white));
        // Every copy has the size 165 x 120 twips and the border colour given to the original.
        QCOMPARE(circle->widthTw(), 165.0);
        QCOMPARE(circle->heightTw(), 120.0);
        QVERIFY(!circle->isHidden());
        QCOMPARE(circle->pos(), QPoint(Px(circle->leftTw()), Px(circle->topTw())));
    }
    QCOMPARE(Circle(&container, 0)->leftTw(), 300.0); // the original stays where it was

    // Scattering again (a window loading again) reuses the copies.
    ScatterCircles(&container, 6255, 690, random);
    // A second scatter still leaves eight shapes, Obj(0) and seven copies: the copies already
    // there are moved, and none are added.
    QCOMPARE(container.findChildren<Shape*>().size(), 8);

    // A container without Obj(0) gets none.
    QWidget bare;
    ScatterCircles(&bare, 100, 100, random);
    QVERIFY(bare.findChildren<Shape*>().isEmpty());
}

void TstEffects::moveCircles_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QPointF>("start");
    QTest::addColumn<double>("stepDraw");
    QTest::addColumn<double>("backDraw"); // consumed only when the circle comes back
    QTest::addColumn<QPointF>("expected");

    const int w = 6255, h = 690;
    const double back = 0.5;
    // A circle that comes back lands at int(size x draw + 1) along the edge it enters by. With a
    // draw of 0.5 that is 3128 across or 346 down.
    const double randomLeft = int(w * back + 1), randomTop = int(h * back + 1);
    // r < 0.5 gives a step of 100 twips, r >= 0.5 a step of 50.
    QTest::newRow("0 down-right") << 0 << QPointF(500, 300) << 0.2 << back << QPointF(600, 400);
    QTest::newRow("0 past bottom") << 0 << QPointF(500, 650) << 0.7 << back << QPointF(randomLeft, 0);
    // 640 + 50 lands exactly on 690. Only a top beyond the height sends the circle back, so this
    // one stays where it lands.
    QTest::newRow("0 onto bottom stays") << 0 << QPointF(500, 640) << 0.7 << back << QPointF(550, 690);
    QTest::newRow("1 up-left") << 1 << QPointF(500, 300) << 0.2 << back << QPointF(400, 200);
    QTest::newRow("1 past top") << 1 << QPointF(500, 30) << 0.7 << back << QPointF(randomLeft, h);
    QTest::newRow("2 down-left") << 2 << QPointF(500, 300) << 0.2 << back << QPointF(400, 400);
    // Circle 2 leaves by the left side and stays out at -80. It does not re-enter on the right.
    QTest::newRow("2 out left, not back") << 2 << QPointF(20, 300) << 0.2 << back << QPointF(-80, 400);
    QTest::newRow("2 past bottom") << 2 << QPointF(20, 680) << 0.2 << back << QPointF(randomLeft, 0);
    QTest::newRow("3 up-right") << 3 << QPointF(500, 300) << 0.7 << back << QPointF(550, 250);
    // 99 - 100 is -1, just above the top, and that is far enough for the circle to come back.
    QTest::newRow("3 past top") << 3 << QPointF(500, 99) << 0.2 << back << QPointF(randomLeft, h);
    QTest::newRow("4 right") << 4 << QPointF(500, 300) << 0.2 << back << QPointF(600, 300);
    // 6200 + 100 = 6300 passes the width of 6255, so the circle re-enters at the left edge with a
    // drawn top.
    QTest::newRow("4 past right") << 4 << QPointF(6200, 300) << 0.2 << back << QPointF(0, randomTop);
    QTest::newRow("5 left") << 5 << QPointF(500, 300) << 0.7 << back << QPointF(450, 300);
    QTest::newRow("5 past left") << 5 << QPointF(40, 300) << 0.7 << back << QPointF(w, randomTop);
    QTest::newRow("6 down") << 6 << QPointF(500, 300) << 0.2 << back << QPointF(500, 400);
    // A draw of 0 puts the returning circle at int(0 + 1) = 1 along the top edge.
    QTest::newRow("6 past bottom") << 6 << QPointF(500, 600) << 0.2 << 0.0 << QPointF(1, 0);
    QTest::newRow("7 up") << 7 << QPointF(500, 300) << 0.2 << back << QPointF(500, 200);
    // A draw just under 1 gives int(6255 x 0.99999 + 1) = 6255, the far right, and the top becomes
    // the full height.
    QTest::newRow("7 past top") << 7 << QPointF(500, 0) << 0.2 << 0.99999 << QPointF(w, h);
}

void TstEffects::moveCircles() {
    QFETCH(int, index);
    QFETCH(QPointF, start);
    QFETCH(double, stepDraw);
    QFETCH(double, backDraw);
    QFETCH(QPointF, expected);

    QWidget container;
    ScriptedRandom random;
    CreateFirstCircle(&container);
    // Nothing is scripted yet, so the scatter uses the ScriptedRandom's 0.5 fallback.
    ScatterCircles(&container, 6255, 690, random);
    // Every other circle in the middle, where one step crosses no edge.
    for (int i = 0; i < 8; ++i)
        Circle(&container, i)->setPlace(3000, 345);
    Circle(&container, index)->setPlace(start.x(), start.y());

    random.script({stepDraw, backDraw});
    // Counting from here leaves out the fourteen draws the scatter used.
    const int before = random.draws;
    MoveCircles(&container, 6255, 690, random);

    Shape* circle = Circle(&container, index);
    QCOMPARE(QPointF(circle->leftTw(), circle->topTw()), expected);
    QCOMPARE(circle->pos(), QPoint(Px(expected.x()), Px(expected.y())));
    // One draw sets the step for all circles. The second scripted value is read only when a circle
    // comes back, so an emptied script means a return.
    const bool cameBack = random.remaining() == 0;
    QCOMPARE(random.draws - before, cameBack ? 2 : 1);
    // The others moved by the same step, each its own way.
    const double step = stepDraw < 0.5 ? 100 : 50;
    // From 3000, circle 4 moves right and circle 5 moves left, and neither crosses an edge. Either
    // one can check the shared step.
    const int other = index == 4 ? 5 : 4;
    QCOMPARE(Circle(&container, other)->leftTw(), 3000 + (other == 4 ? step : -step));
    QCOMPARE(Circle(&container, other)->topTw(), 345.0);
}

void TstEffects::designUnits_data() {
    QTest::addColumn<quint32>("bbggrr");
    QTest::addColumn<QColor>("rgb");
    QTest::newRow("label blue") << quint32(ColorLabelBlue) << QColor(0x21, 0x6D, 0xAB);
    QTest::newRow("sky blue") << quint32(ColorSkyBlue) << QColor(157, 238, 255);
    QTest::newRow("error red") << quint32(ColorErrorRed) << QColor(255, 0, 0);
    // Colours are given as 0x00BBGGRR, with blue in the high byte, so 0x00C00000 is blue 192 with
    // no red or green.
    QTest::newRow("bar blue") << quint32(0x00C00000) << QColor(0, 0, 192);
}

void TstEffects::designUnits() {
    QFETCH(quint32, bbggrr);
    QFETCH(QColor, rgb);
    QCOMPARE(VbColor(bbggrr), rgb);
    // Twips to pixels, to the nearest pixel, either sign.
    QCOMPARE(Px(2890), 193);
    QCOMPARE(Px(1720), 115);
    QCOMPARE(Px(-100), -7);
    QCOMPARE(Px(7), 0);
    // The classic sans-serif names land on a face that exists, at 8.25 points = 11 pixels.
    const QFont font = DesignFont(QStringLiteral("MS Sans Serif"), 8.25, true);
    // At 96 dots an inch, 8.25 points is 8.25 x 96 / 72 = 11 pixels, and the font is held as a
    // pixel size.
    QCOMPARE(font.pixelSize(), 11);
    QVERIFY(font.bold());
    // This check passes only on a system where Liberation Sans is installed.
    QCOMPARE(QFontInfo(font).family(), QStringLiteral("Liberation Sans"));
}

QTEST_MAIN(TstEffects)
#include "tst_effects.moc"
