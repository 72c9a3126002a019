// Start-up: the single-instance test, the three roads (first start, wizard, normal operation) and the end.
#include "shell_fixture.h"

#include "notify/popup_manager.h"
#include "platform/autostart.h"
#include "platform/singleinstance.h"
#include "pop3_local/pop3_service.h"
#include "shell/startup.h"
#include "wizard/frm_wizard.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

using namespace postern;
using namespace postern::test;

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void firstStartStoresDefaultsAndListensOnNothing();
    void wizardRoadShowsWizardInStoredLanguage();
    void normalRoadWelcomesAndListens();
    void mailHostLinkFollowsTheSettings_data();
    void mailHostLinkFollowsTheSettings();
    void secondInstanceIsRefused_data();
    void secondInstanceIsRefused();
    void closeAndExitEndTheProgram_data();
    void closeAndExitEndTheProgram();
};

void TestStartup::firstStartStoresDefaultsAndListensOnNothing() {
    ShellFixture f;
    Application& app = f.make();
    Frm_main& w = app.options();
    app.startUp();

    QVERIFY(w.isVisible());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(w.frameGeometry().right(), screen.right());
    QCOMPARE(w.frameGeometry().bottom(), screen.bottom() - qRound(400 / 15.0));
    QCOMPARE(w.windowTitle(), QStringLiteral("KorvaMAIL POP3Retriever "));

    auto* combo = w.findChild<QComboBox*>(QStringLiteral("Combo1"));
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->currentText(), QStringLiteral("English"));
    QCOMPARE(w.findChild<QLabel*>(QStringLiteral("Lab_Step1(0)"))->text(), Lookup(Msg::msgSelectLanguage, u"en"));
    QVERIFY(!w.findChild<QLabel*>(QStringLiteral("Lab_Step1(1)"))->isVisible());

    QCOMPARE(f.get(Setting::Language), QStringLiteral("en"));
    for (const Setting box : {Setting::LoadAtStartup, Setting::AutoUpdate, Setting::ShowPortNotice})
        QCOMPARE(f.get(box), QStringLiteral("1"));
    // The autostart entry starts the program from its own folder.
    QCOMPARE(f.runEntry(), f.programDir + QStringLiteral("/postern"));
    QCOMPARE(autostart::read(f.settings.autostartPath()), f.programDir + QStringLiteral("/postern"));

    // The language is only confirmed with OK: nothing listens and nothing pops up meanwhile.
    QVERIFY(w.CurrentLanguage().isEmpty());
    QVERIFY(!app.pop3()->isListening());
    QVERIFY(!app.popups()->CurrentPopup());
    QVERIFY(!app.wizard());
}

void TestStartup::wizardRoadShowsWizardInStoredLanguage() {
    ShellFixture f;
    f.set(Setting::Language, QStringLiteral("de"));
    Application& app = f.make();
    Frm_main& w = app.options();
    app.startUp();

    QVERIFY(app.wizard());
    QVERIFY(app.wizard()->isVisible());
    QCOMPARE(app.wizard()->windowTitle(), Lookup(Msg::msgWizardTitle, u"de"));
    QCOMPARE(app.wizard()->findChild<QLabel*>(QStringLiteral("Lab_Step1(0)"))->text(),
             Lookup(Msg::msgHaveAccountQuestion, u"de"));
    QVERIFY(!w.isVisible());
    QVERIFY(!app.popups()->CurrentPopup());
    QVERIFY(!app.pop3()->isListening());
    // The tray menu is in the stored language too.
    QCOMPARE(app.tray().menu()->findChild<QAction*>(QStringLiteral("mnu_exit"))->text(), Lookup(Msg::msgExit, u"de"));
    QVERIFY(f.get(Setting::WizardDone).isEmpty());
}

void TestStartup::normalRoadWelcomesAndListens() {
    ShellFixture f;
    f.set(Setting::Language, QStringLiteral("es"));
    f.set(Setting::WizardDone, QStringLiteral("True"));
    const quint16 port = freePort();
    Application& app = f.make(port);
    Frm_main& w = app.options();
    app.startUp();

    QVERIFY(!w.isVisible());
    QVERIFY(!app.wizard());
    Ven* popup = app.popups()->CurrentPopup();
    QVERIFY(popup);
    QCOMPARE(popupLabel(popup, "LVen(0)"), QStringLiteral("KorvaMAIL"));
    QCOMPARE(popupLabel(popup, "LVen(1)"), QStringLiteral("KorvaMAIL POP3Retriever"));
    QCOMPARE(popupLabel(popup, "LVen(2)"), Lookup(Msg::msgWelcome, u"es"));

    QVERIFY(app.pop3()->isListening());
    QCOMPARE(app.pop3()->serverPort(), port);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    QTRY_VERIFY(client.canReadLine());
    QCOMPARE(client.readLine(), QByteArray("+OK SERVER\r\n"));
}

void TestStartup::mailHostLinkFollowsTheSettings_data() {
    QTest::addColumn<QString>("popHost");     // null: nothing stored
    QTest::addColumn<QString>("popSecurity"); // null: nothing stored
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("security");
    const int autoMode = int(PopSecurity::Auto), tls = int(PopSecurity::Tls);
    const QString korva = QStringLiteral("pop.korvamail.example");
    QTest::newRow("nothing stored") << QString() << QString() << korva << 110 << autoMode;
    QTest::newRow("tls, no host stored") << QString() << QStringLiteral("tls") << korva << 995 << tls;
    QTest::newRow("tls, host without port")
        << QStringLiteral("pop.example") << QStringLiteral("tls") << QStringLiteral("pop.example") << 995 << tls;
    QTest::newRow("tls, port named") << QStringLiteral("pop.example:2110") << QStringLiteral("tls")
                                     << QStringLiteral("pop.example") << 2110 << tls;
    QTest::newRow("tls, port 110 named") << QStringLiteral("pop.example:110") << QStringLiteral("tls")
                                         << QStringLiteral("pop.example") << 110 << tls;
    QTest::newRow("tls, unusable port") << QStringLiteral("pop.example:pop3s") << QStringLiteral(" TLS ")
                                        << QStringLiteral("pop.example") << 995 << tls;
    QTest::newRow("tls, IPv6 host") << QStringLiteral("[::1]") << QStringLiteral("tls") << QStringLiteral("::1") << 995
                                    << tls;
    QTest::newRow("starttls") << QStringLiteral("pop.example") << QStringLiteral("starttls")
                              << QStringLiteral("pop.example") << 110 << int(PopSecurity::StartTls);
    QTest::newRow("auto, port 995 named") << QStringLiteral("pop.example:995") << QStringLiteral("auto")
                                          << QStringLiteral("pop.example") << 995 << autoMode;
    QTest::newRow("none") << QStringLiteral("pop.example") << QStringLiteral("none") << QStringLiteral("pop.example")
                          << 110 << int(PopSecurity::None);
    QTest::newRow("unknown word") << QStringLiteral("pop.example") << QStringLiteral("ssl")
                                  << QStringLiteral("pop.example") << 110 << autoMode;
}

// "PopHost", "PopSecurity" and "CaFile" reach the local service, which hands them to both passes.
void TestStartup::mailHostLinkFollowsTheSettings() {
    QFETCH(QString, popHost);
    QFETCH(QString, popSecurity);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(int, security);
    ShellFixture f;
    if (!popHost.isNull())
        f.set(Setting::PopHost, popHost);
    if (!popSecurity.isNull())
        f.set(Setting::PopSecurity, popSecurity);
    f.set(Setting::CaFile, QStringLiteral("/etc/ssl/private CA.pem"));
    Application& app = f.make();
    const Pop3ServiceConfig& config = app.pop3()->config();
    QCOMPARE(config.upstreamHost, host);
    QCOMPARE(int(config.upstreamPort), port);
    QCOMPARE(int(config.upstreamSecurity), security);
    QCOMPARE(config.caFile, QStringLiteral("/etc/ssl/private CA.pem"));

    // Read again at every reload: a changed file applies from the next mail check on.
    f.set(Setting::PopSecurity, QStringLiteral("none"));
    f.set(Setting::CaFile, QString());
    app.reloadALL(QStringLiteral("110"));
    QCOMPARE(int(app.pop3()->config().upstreamSecurity), int(PopSecurity::None));
    QCOMPARE(app.pop3()->config().caFile, QString());
}

void TestStartup::secondInstanceIsRefused_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shownIn");
    QTest::newRow("no language stored") << QString() << QStringLiteral("en");
    QTest::newRow("German") << QStringLiteral("de") << QStringLiteral("de");
    QTest::newRow("Spanish") << QStringLiteral("es") << QStringLiteral("es");
}

void TestStartup::secondInstanceIsRefused() {
    QFETCH(QString, stored);
    QFETCH(QString, shownIn);
    ShellFixture f;
    if (!stored.isEmpty())
        f.set(Setting::Language, stored);
    const QString lockPath = f.dir.filePath(QStringLiteral("KorvaMAIL.lock"));

    SingleInstance first(lockPath);
    QStringList shown;
    const auto record = [&](const QString& text) { shown.append(text); };
    QVERIFY(SingleInstanceTest(f.settings, first, record));
    QVERIFY(shown.isEmpty());

    const auto settingsFile = [&f] {
        QFile file(f.settings.filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
    };
    const QByteArray before = settingsFile();

    SingleInstance second(lockPath);
    QVERIFY(!SingleInstanceTest(f.settings, second, record));
    QCOMPARE(shown, QStringList{Lookup(Msg::msgAnotherCopyRunning, shownIn)});
    QVERIFY(first.isLocked());
    QCOMPARE(settingsFile(), before);

    // Once the first copy has gone, the next start runs.
    first.unlock();
    SingleInstance third(lockPath);
    QVERIFY(SingleInstanceTest(f.settings, third, record));
    QCOMPARE(shown.size(), 1);
}

void TestStartup::closeAndExitEndTheProgram_data() {
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("close button") << false;
    QTest::newRow("tray menu Exit") << true;
}

void TestStartup::closeAndExitEndTheProgram() {
    QFETCH(bool, byMenu);
    ShellFixture f;
    f.set(Setting::Language, QStringLiteral("en"));
    f.set(Setting::WizardDone, QStringLiteral("True"));
    Application& app = f.make();
    Frm_main& w = app.options();
    app.startUp();
    app.showOptions();
    QVERIFY(app.pop3()->isListening());
    QSignalSpy ended(&app, &Application::ended);

    if (byMenu)
        app.tray().menu()->findChild<QAction*>(QStringLiteral("mnu_exit"))->trigger();
    else
        QVERIFY(w.close());

    QCOMPARE(ended.count(), 1);
    QVERIFY(!app.tray().icon()->isVisible());
    QVERIFY(!w.isVisible());
    QVERIFY(!app.pop3()->isListening());
    // Nothing brings the ended program back.
    app.tray().activate(QSystemTrayIcon::Trigger);
    QVERIFY(!w.isVisible());
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
