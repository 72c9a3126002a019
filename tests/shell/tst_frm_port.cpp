// The notice window Frm_Port: the port fall-back warning with its "show again" box, and the no-Internet notice.
#include "fallback_port.h"
#include "shell_fixture.h"

#include "notify/access.h"
#include "notify/effects.h"
#include "pop3_local/pop3_service.h"
#include "shell/frm_port.h"

#include <QCheckBox>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace postern;
using namespace postern::test;

class TestFrmPort : public QObject {
    Q_OBJECT

private slots:
    void frame();
    void warningFollowsShowAgainSetting_data();
    void warningFollowsShowAgainSetting();
    void noInternetNoticeHasNoBox();
    void noticesShowOnceAndLeaveTheFocus();
    void busyPortFallsBackWithWarning();
};

void TestFrmPort::frame() {
    ShellFixture f;
    Frm_Port port(f.settings, f.random);
    port.showNoInternetNotice(QStringLiteral("x"));
    QVERIFY(port.isVisible());
    QCOMPARE(port.windowTitle(), QStringLiteral("KorvaMAIL POP3Retriever"));
    QVERIFY(port.windowFlags().testFlag(Qt::Tool));
    QCOMPARE(port.size(), QSize(5460 / 15, 1140 / 15));
    QCOMPARE(port.frameGeometry().center(), QGuiApplication::primaryScreen()->availableGeometry().center());
    // Eight drifting circles, moving while the window is on screen.
    QVERIFY(Circle(&port, 7));
    const double left = Circle(&port, 4)->leftTw();
    QTRY_VERIFY(Circle(&port, 4)->leftTw() != left);
    // Then they rest: a notice left standing costs no wake-ups.
    auto* timer = port.findChild<QTimer*>(QStringLiteral("Timer1"));
    QVERIFY(timer && timer->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(!timer->isActive(), 30000);
}

void TestFrmPort::warningFollowsShowAgainSetting_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("shown");
    QTest::newRow("show again") << QStringLiteral("1") << true;
    QTest::newRow("do not show") << QStringLiteral("0") << false;
    QTest::newRow("never stored: shown, the default") << QString() << true;
}

void TestFrmPort::warningFollowsShowAgainSetting() {
    QFETCH(QString, setting);
    QFETCH(bool, shown);
    ShellFixture f;
    if (!setting.isEmpty())
        f.set(Setting::ShowPortNotice, setting);
    Frm_Port port(f.settings, f.random);
    port.portFallback(QStringLiteral("de"), 110, 6110);

    QCOMPARE(port.isVisible(), shown);
    QCOMPARE(port.Check1()->isChecked(), setting != u"0");
    if (!shown)
        return;
    QVERIFY(port.Check1()->isVisible());
    QVERIFY(port.Lab_Err()->isVisible());
    QCOMPARE(port.Lab()->text(), Lookup(Msg::msgPortFallback, u"de").arg(110).arg(6110));
    QCOMPARE(WithoutMnemonic(port.Lab_Err()->text()), Lookup(Msg::msgShowMessageNextTime, u"de"));

    // Unticking keeps the warning from showing on the fall-backs of later runs.
    QTest::mouseClick(port.Check1(), Qt::LeftButton);
    QCOMPARE(f.get(Setting::ShowPortNotice), QStringLiteral("0"));
    Frm_Port nextRun(f.settings, f.random);
    nextRun.portFallback(QStringLiteral("de"), 110, 6110);
    QVERIFY(!nextRun.isVisible());
}

// Both notices come unasked (at start-up, at a mail program's connection, at each retry of a check): each shows
// once a run, and asks not to be activated (that the focus really stays put is tried under Xvfb, in
// tst_desktop_xvfb: the offscreen platform activates every window it shows).
void TestFrmPort::noticesShowOnceAndLeaveTheFocus() {
    ShellFixture f;
    f.set(Setting::ShowPortNotice, QStringLiteral("1"));
    Frm_Port port(f.settings, f.random);
    port.portFallback(QStringLiteral("en"), 2110, 6110);
    QVERIFY(port.isVisible());
    QCOMPARE(port.Lab()->text(), Lookup(Msg::msgPortFallback, u"en").arg(2110).arg(6110));
    QVERIFY(port.testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(port.close());
    port.portFallback(QStringLiteral("en"), 2110, 6110);
    QVERIFY(!port.isVisible());
    QCOMPARE(f.get(Setting::ShowPortNotice), QStringLiteral("1"));

    port.showNoInternetNotice(Lookup(Msg::msgNoInternet, u"en"));
    QVERIFY(port.isVisible());
    QVERIFY(port.close());
    port.showNoInternetNotice(Lookup(Msg::msgNoInternet, u"en"));
    QVERIFY(!port.isVisible());
}

void TestFrmPort::noInternetNoticeHasNoBox() {
    ShellFixture f;
    f.set(Setting::ShowPortNotice, QStringLiteral("1"));
    Frm_Port port(f.settings, f.random);
    port.portFallback(QStringLiteral("en"), 110, 6110);
    port.showNoInternetNotice(Lookup(Msg::msgNoInternet, u"en"));
    QVERIFY(port.isVisible());
    QCOMPARE(port.Lab()->text(), Lookup(Msg::msgNoInternet, u"en"));
    QVERIFY(!port.Check1()->isVisible());
    QVERIFY(!port.Lab_Err()->isVisible());
    // The notice changes no setting.
    QCOMPARE(f.get(Setting::ShowPortNotice), QStringLiteral("1"));
}

void TestFrmPort::busyPortFallsBackWithWarning() {
    const FallbackPortTurn turn;
    QVERIFY2(turn.problem().isEmpty(), qPrintable(turn.problem()));
    ShellFixture f;
    f.set(Setting::ShowPortNotice, QStringLiteral("1"));
    QTcpServer squatter;
    QVERIFY(squatter.listen(QHostAddress::LocalHost, 0));
    Application& app = f.makeSetUp(QStringLiteral("es"), squatter.serverPort());
    app.startUp();

    QVERIFY(app.pop3()->isListening());
    QCOMPARE(app.pop3()->serverPort(), FallbackPort);
    Frm_Port* port = app.portWindow();
    QTRY_VERIFY(port->isVisible());
    // The port of the settings, not 110, and the one in use.
    QCOMPARE(port->Lab()->text(), Lookup(Msg::msgPortFallback, u"es").arg(squatter.serverPort()).arg(FallbackPort));
    QVERIFY(port->Check1()->isChecked());

    // Every connection tries the port again and falls back again; the user is not told again.
    QVERIFY(port->close());
    QSignalSpy reloaded(app.pop3(), &Pop3Service::reloaded);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, FallbackPort);
    QVERIFY(reloaded.wait());
    QCOMPARE(app.pop3()->serverPort(), FallbackPort);
    QVERIFY(!port->isVisible());
}

QTEST_MAIN(TestFrmPort)
#include "tst_frm_port.moc"
