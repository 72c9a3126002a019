#include "fakes/fake_services.h"
#include "notify/look.h"
#include "notify/popup_manager.h"
#include "notify/ven.h"
#include "platform/language_setting.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace postern;
using namespace postern::test;

namespace {

QLabel* label(Ven* popup, const char* name) {
    return popup->findChild<QLabel*>(QLatin1StringView(name));
}

QTimer* timer(Ven* popup, const char* name) {
    return popup->findChild<QTimer*>(QLatin1StringView(name));
}

QRect screen() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

int screenHeightTw() {
    return screen().height() * TwipsPerPixel;
}

// The pointer moving over a control, buttons up.
void hover(QWidget* widget, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// Steps the rising animation to its end: six ticks of 300 twips and the tick that ends it.
void open(Ven* popup) {
    for (int i = 0; i < 7; ++i)
        popup->openTick();
    QCOMPARE(popup->phase(), Ven::Phase::OnDisplay);
}

} // namespace

class TstVen : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadFillsAndPlaces();
    void risesFromTheCorner();
    void displayTime_data();
    void displayTime();
    void countdown();
    void closesByItselfAfterItsTime();
    void shrinksTowardsItsCentre();
    void userCloses_data();
    void userCloses();
    void closeLinkHover();
    void repeatMode_data();
    void repeatMode();
    void newPopupWaitsForTheOld();
    void closePopupWithoutPopup();

private:
    ScriptedRandom m_random;
    RecordingSound m_sound;
    LanguageSetting m_language{QStringLiteral("en")};
    std::unique_ptr<PopupManager> m_popups;
};

void TstVen::init() {
    m_sound.played.clear();
    m_language.choose(QStringLiteral("en"));
    m_popups = std::make_unique<PopupManager>(m_random, m_sound, m_language);
}

void TstVen::cleanup() {
    m_popups.reset();
}

void TstVen::loadFillsAndPlaces() {
    m_language.choose(QStringLiteral("de"));
    m_popups->load(QStringLiteral("KorvaMAIL"), QStringLiteral("KorvaMAIL POP3Retriever"), QString(), 0, 5, 0);
    Ven* popup = m_popups->CurrentPopup();
    QVERIFY(popup);

    QCOMPARE(label(popup, "LVen(0)")->text(), QStringLiteral("KorvaMAIL"));
    QCOMPARE(label(popup, "LVen(1)")->text(), QStringLiteral("KorvaMAIL POP3Retriever"));
    QCOMPARE(label(popup, "LVen(2)")->text(), QString()); // an empty headline leaves its line blank
    QCOMPARE(label(popup, "LCerrar")->text(), QStringLiteral("Schließen"));
    QCOMPARE(label(popup, "LcontS")->text(), QStringLiteral("5s"));
    QCOMPARE(label(popup, "Lcont")->text(), QStringLiteral("1"));
    QVERIFY(label(popup, "Lcont")->isHidden());
    QCOMPARE(m_popups->Lcont(), QStringLiteral("1"));
    QCOMPARE(m_popups->PopupCount(), 1);

    // The title is as wide as its text; the message wraps inside its box.
    QLabel* title = label(popup, "LVen(0)");
    QCOMPARE(title->width(), title->sizeHint().width());
    QVERIFY(label(popup, "LVen(1)")->wordWrap());

    // The panel and its controls at the designed places, inside the window's frame.
    QWidget* panel = popup->findChild<QWidget*>(QStringLiteral("Ven2"));
    QCOMPARE(panel->size(), QSize(Px(2805), Px(1720)));
    QCOMPARE(label(popup, "LCerrar")->geometry(), PxRect(1530, 45, 900, 210));
    QCOMPARE(label(popup, "VenB")->geometry(), PxRect(2490, 45, 195, 195));
    QCOMPARE(label(popup, "VenB")->pixmap().size(), QSize(13, 13));
    QCOMPARE(label(popup, "LcontS")->geometry(), PxRect(2490, 1485, 210, 210));
    // Eight circles drift in the panel.
    for (int i = 0; i < 8; ++i)
        QVERIFY(panel->findChild<QWidget*>(QStringLiteral("Obj(%1)").arg(i)));
    QVERIFY(timer(popup, "Timer1")->isActive());
    // The gradient shows in the panel: white on top, sky blue creeping in at the bottom.
    const QImage shot = panel->grab().toImage();
    QCOMPARE(shot.pixelColor(shot.width() / 2, 0), QColor(255, 255, 255));
    QVERIFY(shot.pixelColor(1, shot.height() - 1).red() < 230);
}

void TstVen::risesFromTheCorner() {
    m_popups->load(QStringLiteral("KorvaMAIL"), QStringLiteral("msg"), QStringLiteral("Welcome"), 0, 5, 0);
    Ven* popup = m_popups->CurrentPopup();
    const int bottomTw = screenHeightTw() - 340;

    QCOMPARE(popup->widthTw(), 2890);
    QCOMPARE(popup->heightTw(), 0);
    QCOMPARE(popup->leftTw(), screen().width() * TwipsPerPixel - 2890);
    QCOMPARE(popup->topTw(), bottomTw);
    QVERIFY(popup->isVisible());
    QVERIFY(timer(popup, "Timer_open")->isActive());
    QCOMPARE(popup->geometry().right(), screen().right());

    for (int tick = 1; tick <= 6; ++tick) {
        popup->openTick();
        QCOMPARE(popup->heightTw(), 300 * tick);
        QCOMPARE(popup->topTw() + popup->heightTw(), bottomTw); // the bottom edge stays put
        QCOMPARE(popup->phase(), Ven::Phase::Opening);
        QVERIFY(!timer(popup, "Timer_Count")->isActive());
    }
    popup->openTick();
    QCOMPARE(popup->heightTw(), 1800);
    QCOMPARE(popup->phase(), Ven::Phase::OnDisplay);
    QVERIFY(!timer(popup, "Timer_open")->isActive());
    QVERIFY(timer(popup, "Timer_Count")->isActive());
    QVERIFY(timer(popup, "Timer_Close")->isActive());

    // In pixels: 193 x 120, flush with the right edge, 23 pixels above the bottom of the screen.
    QCOMPARE(popup->size(), QSize(193, 120));
    QCOMPARE(popup->geometry().right(), screen().right());
    QCOMPARE(popup->geometry().bottom(), screen().bottom() - Px(340));
    // An ordinary window once open, which others may cover.
    QVERIFY(!(popup->windowFlags() & Qt::WindowStaysOnTopHint));
    QVERIFY(popup->windowFlags() & Qt::FramelessWindowHint);
}

void TstVen::displayTime_data() {
    QTest::addColumn<int>("Duracion");
    QTest::addColumn<int>("interval");
    QTest::addColumn<QString>("countdown");
    QTest::newRow("5 s") << 5 << 5000 << QStringLiteral("5s");
    QTest::newRow("1 s") << 1 << 1000 << QStringLiteral("1s");
    QTest::newRow("32 s, the most") << 32 << 32000 << QStringLiteral("32s");
    QTest::newRow("above 32: 32") << 40 << 32000 << QStringLiteral("32s");
    QTest::newRow("0: 1") << 0 << 1000 << QStringLiteral("1s");
    QTest::newRow("negative: 1") << -3 << 1000 << QStringLiteral("1s");
}

void TstVen::displayTime() {
    QFETCH(int, Duracion);
    QFETCH(int, interval);
    QFETCH(QString, countdown);
    m_popups->load(QStringLiteral("KorvaMAIL"), QStringLiteral("msg"), QString(), 0, Duracion, 0);
    Ven* popup = m_popups->CurrentPopup();
    QCOMPARE(timer(popup, "Timer_Close")->interval(), interval);
    QCOMPARE(label(popup, "LcontS")->text(), countdown);
}

void TstVen::countdown() {
    m_popups->load(QStringLiteral("KorvaMAIL"), QStringLiteral("msg"), QString(), 0, 5, 0);
    Ven* popup = m_popups->CurrentPopup();
    open(popup);
    QCOMPARE(timer(popup, "Timer_Count")->interval(), 1000);
    // Counts down each second and on past zero until the display time closes the popup.
    for (const char* expected : {"4s", "3s", "2s", "1s", "0s", "-1s"}) {
        popup->countTick();
        QCOMPARE(label(popup, "LcontS")->text(), QLatin1StringView(expected));
    }
    QCOMPARE(popup->TimeClose(), -1);
}

void TstVen::closesByItselfAfterItsTime() {
    // The real timers: rises, counts "1s", and about a second after opening shrinks away and unloads.
    m_popups->load(QStringLiteral("KorvaMAIL"), QStringLiteral("msg"), QString(), 0, 1, 0);
    QPointer<Ven> popup = m_popups->CurrentPopup();
    QSignalSpy unloaded(popup.data(), &Ven::unloaded);
    QTRY_COMPARE(popup->phase(), Ven::Phase::OnDisplay);
    QCOMPARE(label(popup, "LcontS")->text(), QStringLiteral("1s"));
    QVERIFY(unloaded.wait(5000));
    QCOMPARE(m_popups->PopupCount(), 0);
    QCOMPARE(m_popups->Lcont(), QString());
    QTRY_VERIFY(popup.isNull());
}

void TstVen::shrinksTowardsItsCentre() {
    m_popups->load(QStringLiteral("KorvaMAIL"), QStringLiteral("msg"), QString(), 0, 5, 0);
    QPointer<Ven> popup = m_popups->CurrentPopup();
    open(popup);
    const int top = popup->topTw();
    const int left = popup->leftTw();
    popup->closeTick(); // the display time is over
    QCOMPARE(popup->phase(), Ven::Phase::Shrinking);
    QVERIFY(!timer(popup, "Timer_Close")->isActive());
    QVERIFY(timer(popup, "Timer_Shrink")->isActive());

    // Speed 50: the height in steps of 500 down to 300, then the width down to 1390, about the centre.
    const QList<QSize> steps = {{2890, 1300}, {2890, 800}, {2890, 300}, {2390, 300}, {1890, 300}, {1390, 300}};
    QSignalSpy unloaded(popup.data(), &Ven::unloaded);
    for (int i = 0; i < steps.size(); ++i) {
        QVERIFY(popup->isVisible());
        popup->shrinkTick();
        QCOMPARE(QSize(popup->widthTw(), popup->heightTw()), steps[i]);
        QCOMPARE(popup->topTw(), top + 250 * std::min(i + 1, 3));
        QCOMPARE(popup->leftTw(), left + 250 * std::max(0, i - 2));
    }
    QCOMPARE(unloaded.count(), 1);
    QVERIFY(!popup->isVisible());
    QCOMPARE(m_popups->PopupCount(), 0);
    QCOMPARE(m_popups->Lcont(), QString());
    QTRY_VERIFY(popup.isNull());
}

void TstVen::userCloses_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("openTicks");
    QTest::addColumn<QList<int>>("heights"); // of the shrinking steps
    QTest::newRow("Close link, on display") << QStringLiteral("LCerrar") << 7 << QList<int>{1300, 800, 300};
    QTest::newRow("close picture, on display") << QStringLiteral("VenB") << 7 << QList<int>{1300, 800, 300};
    QTest::newRow("Close link, while rising") << QStringLiteral("LCerrar") << 3 << QList<int>{400};
}

void TstVen::userCloses() {
    QFETCH(QString, control);
    QFETCH(int, openTicks);
    QFETCH(QList<int>, heights);
    m_popups->load(QStringLiteral("KorvaMAIL"), QStringLiteral("msg"), QString(), 0, 5, 0);
    QPointer<Ven> popup = m_popups->CurrentPopup();
    timer(popup, "Timer_open")->stop(); // risen by hand, so the wait below cannot move it on
    QVERIFY(QTest::qWaitForWindowExposed(popup.data()));
    for (int i = 0; i < openTicks; ++i)
        popup->openTick();

    auto* target = popup->findChild<QLabel*>(control);
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(target->width() - 3, 5));
    QCOMPARE(popup->phase(), Ven::Phase::Shrinking);
    QCOMPARE(popup->VenReload(), 0);
    QVERIFY(!timer(popup, "Timer_open")->isActive());
    for (int height : heights) {
        popup->shrinkTick();
        QCOMPARE(popup->heightTw(), height);
    }
    // Then the width, by the real timer, and gone.
    QSignalSpy unloaded(popup.data(), &Ven::unloaded);
    QVERIFY(unloaded.wait(2000));
    QCOMPARE(popup->widthTw(), 1390);
    QCOMPARE(m_popups->PopupCount(), 0);
    QTRY_VERIFY(popup.isNull());
}

void TstVen::closeLinkHover() {
    m_popups->load(QStringLiteral("KorvaMAIL"), QStringLiteral("msg"), QString(), 0, 5, 0);
    Ven* popup = m_popups->CurrentPopup();
    open(popup);
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    QLabel* link = label(popup, "LCerrar");
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(label(popup, "VenB")->cursor().shape(), Qt::PointingHandCursor);

    hover(link, QPoint(link->width() - 5, 5));
    QVERIFY(link->font().underline());
    QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));

    QWidget* panel = popup->findChild<QWidget*>(QStringLiteral("Ven2"));
    hover(panel, QPoint(40, 80));
    QVERIFY(!link->font().underline());
    QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 0));
}

void TstVen::repeatMode_data() {
    QTest::addColumn<int>("Sound");
    QTest::addColumn<int>("plays");
    QTest::newRow("with sound") << -1 << 1;
    QTest::newRow("silent") << 0 << 0;
}

void TstVen::repeatMode() {
    QFETCH(int, Sound);
    QFETCH(int, plays);
    m_popups->load(QStringLiteral("KorvaMAIL"), QStringLiteral("msg"), QString(), 1, 3, Sound);
    Ven* popup = m_popups->CurrentPopup();
    QCOMPARE(m_popups->PopupSound(), Sound);
    open(popup);
    popup->countTick();
    const int top = popup->topTw();

    // Display time over: sinks towards its bottom edge in steps of 400 and hides, countdown stopped.
    popup->closeTick();
    QCOMPARE(popup->phase(), Ven::Phase::Sinking);
    QVERIFY(!timer(popup, "Timer_Count")->isActive());
    for (int height : {1400, 1000, 600, 200}) {
        popup->shrinkTick();
        QCOMPARE(popup->heightTw(), height);
        QCOMPARE(popup->topTw() + popup->heightTw(), top + 1800);
    }
    QCOMPARE(popup->phase(), Ven::Phase::Hidden);
    QVERIFY(!popup->isVisible());
    QVERIFY(timer(popup, "Timer_Close")->isActive());
    // Sunk away, its circles rest.
    QVERIFY(!timer(popup, "Timer1")->isActive());
    QCOMPARE(m_popups->Lcont(), QStringLiteral("1")); // still loaded

    // Next time: back where it stood, the countdown from the start, the alert when asked for.
    popup->closeTick();
    QCOMPARE(popup->phase(), Ven::Phase::OnDisplay);
    QVERIFY(popup->isVisible());
    QVERIFY(timer(popup, "Timer1")->isActive());
    QCOMPARE(popup->heightTw(), 1800);
    QCOMPARE(popup->topTw(), top);
    QCOMPARE(popup->TimeClose(), 3);
    QCOMPARE(label(popup, "LcontS")->text(), QStringLiteral("3s"));
    QVERIFY(timer(popup, "Timer_Count")->isActive());
    QCOMPARE(m_sound.played.size(), plays);
    if (plays)
        QVERIFY(QFile::exists(m_sound.played.first()));
    QVERIFY(!(popup->windowFlags() & Qt::WindowStaysOnTopHint));

    // And round again until the user closes it.
    popup->closeTick();
    QCOMPARE(popup->phase(), Ven::Phase::Sinking);
    QPointer<Ven> guard = popup;
    popup->closeByUser();
    QCOMPARE(popup->phase(), Ven::Phase::Shrinking);
    QTRY_VERIFY(guard.isNull());
}

void TstVen::newPopupWaitsForTheOld() {
    m_popups->load(QStringLiteral("KorvaMAIL"), QStringLiteral("first"), QString(), 0, 5, 0);
    QPointer<Ven> first = m_popups->CurrentPopup();
    open(first);

    m_popups->ClosePopup();
    QCOMPARE(m_popups->PopupCount(), 0);
    QCOMPARE(m_popups->Lcont(), QString()); // closed as far as anyone asking can tell
    QCOMPARE(m_popups->CurrentPopup(), nullptr);
    QCOMPARE(first->phase(), Ven::Phase::Shrinking);

    m_popups->load(QStringLiteral("KorvaMAIL"), QStringLiteral("second"), QString(), 0, 5, 0);
    QPointer<Ven> second = m_popups->CurrentPopup();
    QVERIFY(second != first);
    QCOMPARE(second->phase(), Ven::Phase::Waiting);
    QVERIFY(!second->isVisible());
    // Waiting for its turn, its circles do not drift yet.
    QVERIFY(!timer(second, "Timer1")->isActive());
    QCOMPARE(m_popups->Lcont(), QStringLiteral("1"));

    // The old one shrinks away first, without lowering the new count; then the new one rises.
    QTRY_VERIFY(first.isNull());
    QCOMPARE(m_popups->PopupCount(), 1);
    QVERIFY(second->isVisible());
    QVERIFY(second->phase() == Ven::Phase::Opening || second->phase() == Ven::Phase::OnDisplay);

    // A notice while one is on display replaces it the same way, even without a ClosePopup first.
    m_popups->load(QStringLiteral("KorvaMAIL"), QStringLiteral("third"), QString(), 0, 5, 0);
    QPointer<Ven> third = m_popups->CurrentPopup();
    QCOMPARE(second->phase(), Ven::Phase::Shrinking);
    QCOMPARE(m_popups->PopupCount(), 1);
    // Closing the waiting one drops it at once; it never showed.
    m_popups->ClosePopup();
    QTRY_VERIFY(third.isNull());
    QTRY_VERIFY(second.isNull());
    QCOMPARE(m_popups->PopupCount(), 0);
}

void TstVen::closePopupWithoutPopup() {
    m_popups->ClosePopup();
    m_popups->ClosePopup();
    QCOMPARE(m_popups->PopupCount(), 0);
    QCOMPARE(m_popups->Lcont(), QString());
    QCOMPARE(m_popups->CurrentPopup(), nullptr);
}

QTEST_MAIN(TstVen)
#include "tst_ven.moc"
