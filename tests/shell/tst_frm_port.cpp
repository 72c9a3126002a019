// The notice window Frm_Port: the port fall-back warning with its "show again" box, and the no-Internet notice.
#include "shell_fixture.h"

#include "notify/effects.h"
#include "pop3_local/pop3_service.h"
#include "shell/frm_port.h"

#include <QCheckBox>
#include <QLabel>
#include <QScreen>
#include <QTcpServer>
#include <QTest>

using namespace postern;
using namespace postern::test;

class TestFrmPort : public QObject {
    Q_OBJECT

private slots:
    void frame();
    void warningFollowsShowAgainSetting_data();
    void warningFollowsShowAgainSetting();
    void noInternetNoticeHasNoBox();
    void busyPortFallsBackWithWarning();
};

void TestFrmPort::frame() {
    ShellFixture f;
    Frm_Port port(f.settings, f.random);
    port.showNoInternetNotice(QStringLiteral("x"));
    QVERIFY(port.isVisible());
    QCOMPARE(port.windowTitle(), QStringLiteral("KorvaMAIL POP3Retriever "));
    QVERIFY(port.windowFlags().testFlag(Qt::Tool));
    QCOMPARE(port.size(), QSize(5460 / 15, 1140 / 15));
    QCOMPARE(port.frameGeometry().center(), QGuiApplication::primaryScreen()->geometry().center());
    // Eight drifting circles, moving while the window is on screen.
    QVERIFY(Circle(&port, 7));
    const double left = Circle(&port, 4)->leftTw();
    QTRY_VERIFY(Circle(&port, 4)->leftTw() != left);
}

void TestFrmPort::warningFollowsShowAgainSetting_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("shown");
    QTest::newRow("show again") << QStringLiteral("1") << true;
    QTest::newRow("do not show") << QStringLiteral("0") << false;
    QTest::newRow("never stored") << QString() << false;
}

void TestFrmPort::warningFollowsShowAgainSetting() {
    QFETCH(QString, setting);
    QFETCH(bool, shown);
    ShellFixture f;
    if (!setting.isEmpty())
        f.set(Setting::ShowPortNotice, setting);
    Frm_Port port(f.settings, f.random);
    port.portFallback(QStringLiteral("de"));

    QCOMPARE(port.isVisible(), shown);
    QCOMPARE(port.Check1()->isChecked(), setting == u"1");
    if (!shown)
        return;
    QVERIFY(port.Check1()->isVisible());
    QVERIFY(port.Lab_Err()->isVisible());
    QCOMPARE(port.Lab()->text(), Lookup(Msg::msgPort110Unavailable, u"de"));
    QCOMPARE(port.Lab_Err()->text(), Lookup(Msg::msgShowMessageNextTime, u"de"));

    // Unticking keeps the warning from showing on the next fall-back.
    QTest::mouseClick(port.Check1(), Qt::LeftButton);
    QCOMPARE(f.get(Setting::ShowPortNotice), QStringLiteral("0"));
    port.hide();
    port.portFallback(QStringLiteral("de"));
    QVERIFY(!port.isVisible());
}

void TestFrmPort::noInternetNoticeHasNoBox() {
    ShellFixture f;
    f.set(Setting::ShowPortNotice, QStringLiteral("1"));
    Frm_Port port(f.settings, f.random);
    port.portFallback(QStringLiteral("en"));
    port.showNoInternetNotice(Lookup(Msg::msgNoInternet, u"en"));
    QVERIFY(port.isVisible());
    QCOMPARE(port.Lab()->text(), Lookup(Msg::msgNoInternet, u"en"));
    QVERIFY(!port.Check1()->isVisible());
    QVERIFY(!port.Lab_Err()->isVisible());
    // The notice changes no setting.
    QCOMPARE(f.get(Setting::ShowPortNotice), QStringLiteral("1"));
}

void TestFrmPort::busyPortFallsBackWithWarning() {
    ShellFixture f;
    f.set(Setting::Language, QStringLiteral("es"));
    f.set(Setting::WizardDone, QStringLiteral("True"));
    f.set(Setting::ShowPortNotice, QStringLiteral("1"));
    QTcpServer squatter;
    QVERIFY(squatter.listen(QHostAddress::LocalHost, 0));
    Application& app = f.make(squatter.serverPort());
    app.startUp();

    QVERIFY(app.pop3()->isListening());
    QCOMPARE(app.pop3()->serverPort(), quint16(6110));
    Frm_Port* port = app.portWindow();
    QVERIFY(port->isVisible());
    QCOMPARE(port->Lab()->text(), Lookup(Msg::msgPort110Unavailable, u"es"));
    QVERIFY(port->Check1()->isChecked());
}

QTEST_MAIN(TestFrmPort)
#include "tst_frm_port.moc"
