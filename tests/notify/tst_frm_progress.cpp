/*
 * Drives the progress window through its life with a fake connection, a ScriptedRandom, a language
 * setting and a flag the window reads to learn whether a mail pass is running. The window loads on
 * its first step and stays hidden until beginPass shows it. The tests call the timer ticks
 * directly, so the two-second stay-on-top tick, the ten-second banner refresh and the 50 ms circle
 * drift can be checked without waiting. What closeWindow does depends on the flag: while a pass
 * runs it only hides the window, otherwise it unloads it. init builds a fresh window before every
 * test, so each one starts unloaded.
 */
#include "fakes/fake_services.h"
#include "notify/effects.h"
#include "notify/frm_progress.h"
#include "notify/look.h"
#include "platform/language_setting.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <limits>

using namespace postern;
using namespace postern::test;

class TstFrmProgress : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showProgressStep_data();
    void showProgressStep();
    void firstTouchLoadsHidden();
    void bannerAddress_data();
    void bannerAddress();
    void bannerFollowsTheConnection();
    void passShowsAndStaysOnTop();
    void closeDuringPassOnlyHides();
    void closeAfterPassUnloads();

private:
    // Children are looked up by object name on every call, so each check sees the window's
    // children as they are at that moment.
    QLabel* stepLabel() const { return m_window->findChild<QLabel*>(QStringLiteral("lbl_step")); }
    Shape* bar() const { return m_window->findChild<Shape*>(QStringLiteral("progressbar(0)")); }
    QTimer* timer(const char* name) const { return m_window->findChild<QTimer*>(QLatin1StringView(name)); }

    FakeOnlineCheck m_online;
    ScriptedRandom m_random;
    LanguageSetting m_language{QStringLiteral("en")};
    // The window reads this through the lambda given in init, so setting it changes what
    // closeWindow does.
    bool m_passRunning = false;
    // Built in init and destroyed in cleanup, so no test sees a window loaded by another.
    std::unique_ptr<Frm_progress> m_window;
};

void TstFrmProgress::init() {
    m_online.online = true;
    m_language.choose(QStringLiteral("en"));
    m_passRunning = false;
    // English, online and no pass running is the starting state every test assumes.
    m_window = std::make_unique<Frm_progress>(m_online, m_random, QStringLiteral("www.korvamail.example"), m_language,
                                              [this] { return m_passRunning; });
}

void TstFrmProgress::cleanup() {
    m_window.reset();
}

// Bar width in twips is done / total of the 5655-twip track: 1/3 gives 1885 and 7/10 gives 3958.5.
// The width is not capped at the track (2/1 gives 11310), a negative count gives 0, and a total of
// zero or NaN hides the bar with a width of 0.
void TstFrmProgress::showProgressStep_data() {
    QTest::addColumn<double>("done");
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("widthTw");
    QTest::addColumn<bool>("barShown");
    QTest::newRow("1 of 3") << 1.0 << 3.0 << 1885.0 << true;
    QTest::newRow("full") << 1.0 << 1.0 << 5655.0 << true;
    QTest::newRow("7 of 10") << 7.0 << 10.0 << 3958.5 << true;
    QTest::newRow("none done") << 0.0 << 4.0 << 0.0 << true;
    QTest::newRow("beyond the track") << 2.0 << 1.0 << 11310.0 << true;
    QTest::newRow("no total") << 0.0 << 0.0 << 0.0 << false;
    QTest::newRow("no total, some done") << 3.0 << 0.0 << 0.0 << false;
    QTest::newRow("total not a number") << 1.0 << std::numeric_limits<double>::quiet_NaN() << 0.0 << false;
    QTest::newRow("negative done") << -2.0 << 4.0 << 0.0 << true;
}

void TstFrmProgress::showProgressStep() {
    QFETCH(double, done);
    QFETCH(double, total);
    QFETCH(double, widthTw);
    QFETCH(bool, barShown);

    // A bar left over from an earlier step must not survive a step without one.
    m_window->ShowProgressStep(QStringLiteral("before"), 1, 2);
    m_window->ShowProgressStep(QStringLiteral("Authenticating user..."), done, total);
    QCOMPARE(stepLabel()->text(), QStringLiteral("Authenticating user..."));
    // The window's stepLabel getter must agree with the label widget.
    QCOMPARE(m_window->stepLabel(), QStringLiteral("Authenticating user..."));
    QCOMPARE(m_window->barWidthTw(), widthTw);
    QCOMPARE(!bar()->isHidden(), barShown);
    QCOMPARE(bar()->width(), Px(widthTw));
    // The bar keeps its place at 555, 465 twips whatever its width.
    QCOMPARE(bar()->geometry().topLeft(), QPoint(Px(555), Px(465)));

    // The step label alone leaves the bar as it is.
    m_window->setStepLabel(QStringLiteral("Downloading message 2"));
    QCOMPARE(m_window->barWidthTw(), widthTw);
    QCOMPARE(m_window->stepLabel(), QStringLiteral("Downloading message 2"));
}

void TstFrmProgress::firstTouchLoadsHidden() {
    // Before the first step the window is not loaded and reports the placeholder text. The first
    // step loads it but does not show it or start a pass.
    QVERIFY(!m_window->isLoaded());
    QCOMPARE(m_window->stepLabel(), QStringLiteral("<step>"));
    m_window->ShowProgressStep(QStringLiteral("step"), 1, 3);
    QVERIFY(m_window->isLoaded());
    QVERIFY(!m_window->isVisible());
    QVERIFY(!m_window->passShowing());

    // 6360 x 2040 twips at the top of the screen, 1300 twips in from its right edge.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(m_window->size(), QSize(424, 136));
    // The screen width is turned into twips, the window width and the 1300-twip margin are
    // subtracted, and the result is turned back into pixels.
    QCOMPARE(m_window->x(), screen.x() + Px(screen.width() * TwipsPerPixel - 6360 - 1300));
    QCOMPARE(m_window->y(), screen.y());
    QVERIFY(m_window->windowFlags() & Qt::FramelessWindowHint);

    // The step display and its circles, drifting.
    auto* picture = m_window->findChild<QWidget*>(QStringLiteral("Picture1"));
    // PxRect takes twips, so the step display is 6255 x 690, the same area the circle tests use.
    QCOMPARE(picture->geometry(), PxRect(60, 1320, 6255, 690));
    // progressbar(1) is the full 5655-twip track, and bar widths are fractions of it.
    QCOMPARE(m_window->findChild<Shape*>(QStringLiteral("progressbar(1)"))->width(), Px(5655));
    QCOMPARE(m_window->findChild<QLabel*>(QStringLiteral("img_progress"))->pixmap().size(), QSize(32, 32));
    for (int i = 0; i < 8; ++i)
        QVERIFY(Circle(picture, i));
    // The circles drift only while the window is on screen.
    QCOMPARE(timer("Timer3")->interval(), 50);
    QVERIFY(!timer("Timer3")->isActive());
    m_window->beginPass(QStringLiteral("Receiving mail"));
    QVERIFY(timer("Timer3")->isActive());
    // Minimised, it is not seen either; restored, they drift again.
    m_window->setWindowState(Qt::WindowMinimized);
    QVERIFY(!timer("Timer3")->isActive());
    m_window->setWindowState(Qt::WindowNoState);
    QVERIFY(timer("Timer3")->isActive());
    m_window->hide();
    QVERIFY(!timer("Timer3")->isActive());
    const double before = Circle(picture, 4)->leftTw();
    m_random.script({0.9}); // a step of 50
    // A tick called directly moves the circles even while the window is hidden. A draw of 0.9 is
    // at least 0.5, so circle 4 steps right by 50.
    m_window->timer3Tick();
    QCOMPARE(Circle(picture, 4)->leftTw(), before + 50);

    // The window's gradient was painted at the designed 3060 twips: the bottom edge is still pale.
    const QImage shot = m_window->grab().toImage();
    QCOMPARE(shot.pixelColor(2, 0), QColor(255, 255, 255));
    // The fade spans three times 3060 twips, which is 612 pixels, and not the 2040-twip window.
    // Row 135 is 135/612 of the way, so red falls from 255 by about 98 x 0.22 to 233.
    QCOMPARE(shot.pixelColor(2, 135), QColor(233, 251, 255));
}

void TstFrmProgress::bannerAddress_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("address");
    QTest::newRow("es") << QStringLiteral("es") << QStringLiteral("https://h.example/esp/images/takecontrol.swf");
    QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("https://h.example/en/images/takecontrol.swf");
    QTest::newRow("de") << QStringLiteral("de") << QStringLiteral("https://h.example/de/images/takecontrol.swf");
    // es uses the esp folder. An empty language leaves an empty path segment, which is where the
    // double slash comes from.
    QTest::newRow("none") << QString() << QStringLiteral("https://h.example//images/takecontrol.swf");
}

void TstFrmProgress::bannerAddress() {
    QFETCH(QString, language);
    QFETCH(QString, address);
    QCOMPARE(BannerAddress(QStringLiteral("h.example"), language), address);
}

void TstFrmProgress::bannerFollowsTheConnection() {
    // Offline at load: the banner stays blank, and a refresh while still offline changes nothing.
    m_online.online = false;
    // A step with no total loads the window without a bar, which is enough to reach the banner.
    m_window->ShowProgressStep(QStringLiteral("step"), 0, 0);
    QCOMPARE(m_window->bannerAddress(), QString());
    m_window->timer2Tick();
    QCOMPARE(m_window->bannerAddress(), QString());
    const QImage blank = m_window->findChild<QWidget*>(QStringLiteral("Banner"))->grab().toImage();
    // The blank banner shows plain white at pixel 200, 40.
    QCOMPARE(blank.pixelColor(200, 40), QColor(Qt::white));

    // Online at a refresh: the banner of the current language.
    m_online.online = true;
    m_language.choose(QStringLiteral("es"));
    // The language is read at the refresh and not at load, so choosing es before this tick changes
    // the address.
    m_window->timer2Tick();
    QCOMPARE(m_window->bannerAddress(), QStringLiteral("https://www.korvamail.example/esp/images/takecontrol.swf"));
    const QImage shown = m_window->findChild<QWidget*>(QStringLiteral("Banner"))->grab().toImage();
    QVERIFY(shown.pixelColor(200, 40) != QColor(Qt::white));
    QCOMPARE(timer("Timer2")->interval(), 10000);
}

void TstFrmProgress::passShowsAndStaysOnTop() {
    // Showing a pass by itself neither puts the window on top nor starts the banner refresh. Both
    // wait for the first two-second tick.
    m_window->beginPass(QStringLiteral("Receiving mail"));
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Receiving mail"));
    QVERIFY(m_window->passShowing());
    QCOMPARE(timer("Timer1")->interval(), 2000);
    QVERIFY(!timer("Timer2")->isActive());
    QVERIFY(!(m_window->windowFlags() & Qt::WindowStaysOnTopHint));

    // Every two seconds: on top of everything, and the banner refresh running; the window stays shown.
    m_window->timer1Tick();
    QVERIFY(m_window->windowFlags() & Qt::WindowStaysOnTopHint);
    // The hint must reach the native window as well as the widget's flags.
    QVERIFY(m_window->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    // In Qt, changing a widget's window flags hides it, so the tick has to show the window again.
    // The second tick is checked the same way once the flag is already set.
    QVERIFY(m_window->isVisible());
    QVERIFY(timer("Timer2")->isActive());
    QVERIFY(timer("Timer1")->isActive());
    m_window->timer1Tick();
    QVERIFY(m_window->isVisible());
}

void TstFrmProgress::closeDuringPassOnlyHides() {
    // With a pass running, both closes below only hide the window and keep it loaded.
    m_passRunning = true;
    m_window->beginPass(QStringLiteral("Receiving mail"));
    m_window->ShowProgressStep(QStringLiteral("Downloading message 1"), 1, 4);

    // The 40-second close of an earlier pass, and a close request from the desktop.
    m_window->closeWindow();
    QVERIFY(!m_window->isVisible());
    QVERIFY(m_window->isLoaded());
    QVERIFY(!m_window->passShowing());
    m_window->show();
    // A close from the desktop ends the same way as closeWindow: hidden and still loaded.
    m_window->close();
    QVERIFY(!m_window->isVisible());
    QVERIFY(m_window->isLoaded());

    // Steps go on being written while hidden, and the next pass shows them.
    m_window->ShowProgressStep(QStringLiteral("Downloading message 2"), 2, 4);
    QCOMPARE(m_window->stepLabel(), QStringLiteral("Downloading message 2"));
    // 2 of 4 on the 5655-twip track is 2827.5.
    QCOMPARE(m_window->barWidthTw(), 2827.5);
    m_window->beginPass(QStringLiteral("Receiving mail"));
    // beginPass shows the hidden window without clearing the step written while it was hidden.
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_window->stepLabel(), QStringLiteral("Downloading message 2"));
}

void TstFrmProgress::closeAfterPassUnloads() {
    m_window->beginPass(QStringLiteral("Receiving mail"));
    m_window->ShowProgressStep(QStringLiteral("Deleting messages"), 3, 3);
    // The tick sets stays-on-top and starts Timer2, so the checks after closeWindow show that
    // unloading undoes both.
    m_window->timer1Tick();
    m_window->closeWindow();
    QVERIFY(!m_window->isLoaded());
    QVERIFY(!m_window->isVisible());
    for (const char* name : {"Timer1", "Timer2", "Timer3"})
        QVERIFY2(!timer(name)->isActive(), name);
    QVERIFY(!(m_window->windowFlags() & Qt::WindowStaysOnTopHint));
    // Unloading puts the step label back to its placeholder.
    QCOMPARE(m_window->stepLabel(), QStringLiteral("<step>"));

    // The next step loads it again, hidden, with fresh circles.
    m_window->ShowProgressStep(QStringLiteral("Connecting"), 0, 0);
    QVERIFY(m_window->isLoaded());
    QVERIFY(!m_window->isVisible());
    QVERIFY(!timer("Timer3")->isActive());
    // After reloading, Picture1 holds eight circles and three other shapes, so the copies from the
    // first load were not kept alongside the new ones.
    QCOMPARE(m_window->findChild<QWidget*>(QStringLiteral("Picture1"))->findChildren<Shape*>().size(), 8 + 3);
}

QTEST_MAIN(TstFrmProgress)
#include "tst_frm_progress.moc"
