// The version check and its window Frm_update, against a real HTTP server: every outcome of the automatic check
// and of the check from the tray menu, offline waits, and the link to the download page.
#include "shell_fixture.h"

#include "http/http_server.h"
#include "notify/popup_manager.h"
#include "shell/frm_port.h"
#include "shell/frm_update.h"
#include "tls/test_pki.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace postern;
using namespace postern::test;

namespace {

const QString VersionPath = QStringLiteral("/program/version.php");
const QString VersionRequest = QStringLiteral("GET /program/version.php?actual=1.02 HTTP/1.1");

// Finds the tray menu's check-for-update action by its object name; the tests read its enabled
// state, which goes off while a check runs and comes back when the check ends.
QAction* upgradeEntry(Application& app) {
    return app.tray().menu()->findChild<QAction*>(QStringLiteral("mnu_upg"));
}

} // namespace

class TestFrmUpdate : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void windowShowsOutcomeAndLink();
    void outcomes_data();
    void outcomes();
    void linkOpensLanguageStartPage();
    void menuCheckOfflineRetriesUntilOnline();
    void automaticCheckOfflineWaitsSilently();
    void uncheckedBoxMakesNoAutomaticCheck();
    void httpsCheck_data();
    void httpsCheck();

private:
    // A running program with an account, its web host on the test server (or webHost), Check1 as given.
    Application& start(ShellFixture& f, bool check1, const QString& language = QStringLiteral("en"),
                       const QString& webHost = {});

    // One server for the whole run, started once in initTestCase and reset before each test in
    // init, so canned replies, stalls and logged request lines do not carry over from one test to
    // the next.
    HttpServer m_server;
    // Certificates generated once; httpsCheck_data builds its rows from them and httpsCheck names
    // their CA in the CaFile setting.
    TestPki m_pki;
};

void TestFrmUpdate::initTestCase() {
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    QVERIFY2(m_pki.generate(), qPrintable(m_pki.errorString()));
}

void TestFrmUpdate::init() {
    m_server.reset();
}

// AutoUpdate and WebHost are stored before the application is built, so its set-up reads them;
// Check1 in the options window is set only after startUp, and the tests then start automatic
// checks themselves through reloadALL, which does nothing when the box is unticked (see
// uncheckedBoxMakesNoAutomaticCheck).
Application& TestFrmUpdate::start(ShellFixture& f, bool check1, const QString& language, const QString& webHost) {
    f.set(Setting::AutoUpdate, QStringLiteral("0"));
    f.set(Setting::WebHost, webHost.isEmpty() ? m_server.webHost() : webHost);
    Application& app = f.makeSetUp(language);
    app.startUp();
    app.options().findChild<QCheckBox*>(QStringLiteral("Check1"))->setChecked(check1);
    return app;
}

// Drives the window alone, with no running program: a non-empty link text shows Lab1 underlined, a
// click emits Lab1Clicked once without closing the window, and an empty link text hides Lab1.
void TestFrmUpdate::windowShowsOutcomeAndLink() {
    ShellFixture f;
    Frm_update update(f.random);
    update.showOutcome(QStringLiteral("A new version"), QStringLiteral("Here"));
    QVERIFY(update.isVisible());
    QCOMPARE(update.windowTitle(), QStringLiteral("KorvaMAIL POP3Retriever"));
    QCOMPARE(update.Lab()->text(), QStringLiteral("A new version"));
    QVERIFY(update.Lab1()->isVisible());
    QCOMPARE(update.Lab1()->text(), QStringLiteral("Here"));
    QVERIFY(update.Lab1()->font().underline());

    QSignalSpy clicked(&update, &Frm_update::Lab1Clicked);
    QTest::mouseClick(update.Lab1(), Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QVERIFY(update.isVisible());

    update.showOutcome(QStringLiteral("Up to date"), QString());
    QCOMPARE(update.Lab()->text(), QStringLiteral("Up to date"));
    QVERIFY(!update.Lab1()->isVisible());
}

void TestFrmUpdate::outcomes_data() {
    QTest::addColumn<bool>("fromMenu");
    QTest::addColumn<bool>("check1");
    QTest::addColumn<QByteArray>("reply"); // empty: the server never answers
    QTest::addColumn<int>("updateLab");    // a Msg, or -1 for no update window
    QTest::addColumn<bool>("link");
    QTest::addColumn<bool>("noInternetNotice");

    const int none = -1;
    const int latest = int(Msg::msgLatestVersion);
    const int found = int(Msg::msgNewVersionFound);
    const QByteArray upToDate = "OK: You have the latest version\n";
    const QByteArray newer = "NEW: 1.10\n";
    // Automatic checks stay silent unless a newer version is found, while menu checks report every
    // answer; any reply starting with OK: counts as up to date, even "OK: CREATED".
    QTest::newRow("automatic, latest") << false << true << upToDate << none << false << false;
    QTest::newRow("automatic, other success text")
        << false << true << QByteArray("OK: CREATED") << none << false << false;
    QTest::newRow("automatic, newer") << false << true << newer << found << true << false;
    QTest::newRow("automatic, no reply") << false << true << QByteArray() << none << false << false;
    QTest::newRow("menu, latest") << true << false << upToDate << latest << false << false;
    QTest::newRow("menu, newer") << true << false << newer << found << true << false;
    // An ERROR: reply is not treated as a failure here but shows the newer-version window with its
    // link.
    QTest::newRow("menu, error reply counts as newer")
        << true << true << QByteArray("ERROR: user exists") << found << true << false;
    // With no reply, the no-Internet notice is shown only for a menu check with Check1 unticked;
    // with the box ticked, the same stall ends with no window at all.
    QTest::newRow("menu, no reply, box ticked") << true << true << QByteArray() << none << false << false;
    QTest::newRow("menu, no reply, box unticked") << true << false << QByteArray() << none << false << true;
}

void TestFrmUpdate::outcomes() {
    QFETCH(bool, fromMenu);
    QFETCH(bool, check1);
    QFETCH(QByteArray, reply);
    QFETCH(int, updateLab);
    QFETCH(bool, link);
    QFETCH(bool, noInternetNotice);
    // An empty reply in the row makes the server hold the request unanswered, so the check has to
    // end without any answer.
    if (reply.isEmpty())
        m_server.stall(VersionPath);
    else
        m_server.reply(VersionPath, reply);

    ShellFixture f;
    Application& app = start(f, check1);
    QAction* upgrade = upgradeEntry(app);
    QVERIFY(upgrade->isEnabled());

    if (fromMenu) {
        upgrade->trigger();
        // A menu check shows a "checking" popup at once, before any request reaches the server.
        QCOMPARE(popupLabel(app.popups()->CurrentPopup(), "LVen(1)"), Lookup(Msg::msgCheckingForUpdate, u"en"));
    } else {
        app.reloadALL(QStringLiteral("110")); // as OK in the options window does
    }
    // Either path disables the menu entry at once; it must come back only after exactly one
    // request has been logged.
    QVERIFY(!upgrade->isEnabled());
    QTRY_COMPARE(m_server.requestLines(), QStringList{VersionRequest});
    QTRY_VERIFY(upgrade->isEnabled());

    // updateLab of -1 means the window must stay hidden; otherwise its label is looked up as that
    // Msg in English.
    QCOMPARE(app.updateWindow()->isVisible(), updateLab >= 0);
    if (updateLab >= 0) {
        QCOMPARE(app.updateWindow()->Lab()->text(), Lookup(Msg(updateLab), u"en"));
        QCOMPARE(app.updateWindow()->Lab1()->isVisible(), link);
        if (link)
            QCOMPARE(app.updateWindow()->Lab1()->text(), Lookup(Msg::msgUpgradeFromHere, u"en"));
    }
    QCOMPARE(app.portWindow()->isVisible(), noInternetNotice);
    if (noInternetNotice) {
        QCOMPARE(app.portWindow()->Lab()->text(), Lookup(Msg::msgNoInternet, u"en"));
        QVERIFY(!app.portWindow()->Check1()->isVisible());
        QVERIFY(!app.portWindow()->Lab_Err()->isVisible());
    }
    // The check has ended: no timer is left to start another one.
    QVERIFY(!app.updates().findChild<QTimer*>(QStringLiteral("Timer_upd"))->isActive());
    QVERIFY(!app.updates().findChild<QTimer*>(QStringLiteral("Timer_upg2"))->isActive());
    QVERIFY(!app.updates().requestControls().Timer1.isEnabled());
}

// With language es the link opens the web host followed by /esp/, recorded by the fixture's
// browser rather than opened for real; the window stays open after the click, and the close
// button's tooltip is in Spanish too.
void TestFrmUpdate::linkOpensLanguageStartPage() {
    m_server.reply(VersionPath, "NEW: 1.10\n");
    ShellFixture f;
    Application& app = start(f, true, QStringLiteral("es"));
    app.reloadALL(QStringLiteral("110"));
    QTRY_VERIFY(app.updateWindow()->isVisible());
    QCOMPARE(app.updateWindow()->Lab()->text(), Lookup(Msg::msgNewVersionFound, u"es"));

    QTest::mouseClick(app.updateWindow()->Lab1(), Qt::LeftButton);
    QCOMPARE(f.browser.opened, QList<QUrl>{QUrl(m_server.webHost() + u"/esp/")});
    QVERIFY(app.updateWindow()->isVisible());
    QCOMPARE(app.updateWindow()->closeButton()->toolTip(), Lookup(Msg::msgClose, u"es"));
    // The link by the keyboard too, and Escape puts the window away.
    app.updateWindow()->Lab1()->setFocus();
    QTest::keyClick(app.updateWindow()->Lab1(), Qt::Key_Return);
    // Return on the focused link opens the page a second time, so the browser has now recorded two
    // URLs.
    QCOMPARE(f.browser.opened.size(), 2);
    QTest::keyClick(app.updateWindow(), Qt::Key_Escape);
    QVERIFY(!app.updateWindow()->isVisible());
}

// While the fixture reports offline, a menu check shows the no-Internet notice without the box,
// keeps the entry disabled and keeps retrying on Timer_upg2 without sending anything; once online,
// a later retry sends the single request and reports the latest version.
void TestFrmUpdate::menuCheckOfflineRetriesUntilOnline() {
    m_server.reply(VersionPath, "OK: You have the latest version");
    ShellFixture f;
    f.online.online = false;
    Application& app = start(f, false);
    QAction* upgrade = upgradeEntry(app);

    upgrade->trigger();
    QTRY_VERIFY(app.portWindow()->isVisible());
    QCOMPARE(app.portWindow()->Lab()->text(), Lookup(Msg::msgNoInternet, u"en"));
    QVERIFY(!app.portWindow()->Check1()->isVisible());
    QVERIFY(!upgrade->isEnabled());

    // The notice does not take the keyboard, and once closed it stays away while the check goes on trying.
    QVERIFY(app.portWindow()->testAttribute(Qt::WA_ShowWithoutActivating));
    app.portWindow()->close();
    QVERIFY(!app.portWindow()->isVisible());
    QSignalSpy attempts(app.updates().findChild<QTimer*>(QStringLiteral("Timer_upg2")), &QTimer::timeout);
    // Three timeouts prove the retries go on after the notice is closed, and none of them brings
    // the notice back or reaches the server.
    QTRY_VERIFY(attempts.count() >= 3);
    QVERIFY(!app.portWindow()->isVisible());
    QVERIFY(m_server.requestLines().isEmpty());

    f.online.online = true;
    QTRY_COMPARE(m_server.requestLines(), QStringList{VersionRequest});
    QTRY_VERIFY(app.updateWindow()->isVisible());
    QCOMPARE(app.updateWindow()->Lab()->text(), Lookup(Msg::msgLatestVersion, u"en"));
    QVERIFY(upgrade->isEnabled());
}

// An automatic check made while offline keeps Timer_upd active and ticking, sends nothing and
// shows neither window; going online lets a later tick send the request and show the newer-version
// window.
void TestFrmUpdate::automaticCheckOfflineWaitsSilently() {
    m_server.reply(VersionPath, "NEW: 1.10");
    ShellFixture f;
    f.online.online = false;
    Application& app = start(f, true);
    auto* timerUpd = app.updates().findChild<QTimer*>(QStringLiteral("Timer_upd"));
    QSignalSpy ticks(timerUpd, &QTimer::timeout);
    app.reloadALL(QStringLiteral("110"));

    QTRY_VERIFY(ticks.count() >= 2);
    QVERIFY(timerUpd->isActive());
    QVERIFY(m_server.requestLines().isEmpty());
    QVERIFY(!app.portWindow()->isVisible());
    QVERIFY(!app.updateWindow()->isVisible());

    f.online.online = true;
    QTRY_VERIFY(app.updateWindow()->isVisible());
    QCOMPARE(m_server.requestLines(), QStringList{VersionRequest});
}

// With Check1 unticked, reloadALL restarts the service but arms no check, so the server sees no
// request.
void TestFrmUpdate::uncheckedBoxMakesNoAutomaticCheck() {
    m_server.reply(VersionPath, "NEW: 1.10");
    ShellFixture f;
    Application& app = start(f, false);
    app.reloadALL(QStringLiteral("110"));
    // The service restarted; no check is waiting and the menu entry stays available.
    QVERIFY(!app.updates().findChild<QTimer*>(QStringLiteral("Timer_upd"))->isActive());
    QVERIFY(upgradeEntry(app)->isEnabled());
    QVERIFY(m_server.requestLines().isEmpty());
}

void TestFrmUpdate::httpsCheck_data() {
    AddServerCertificateRows(m_pki);
}

// The version check from the menu over HTTPS, with the CaFile setting naming the test CA: a verified server
// answers as today; any other certificate is a failed download, reported as no connection, with nothing sent.
void TestFrmUpdate::httpsCheck() {
    // Each row gives a certificate for the server and whether the CA named in CaFile verifies it.
    const auto [certificate, verified] = FetchServerCertificate();
    HttpServer server;
    QVERIFY2(server.startTls(certificate.cert, certificate.key), qPrintable(server.errorString()));
    server.reply(VersionPath, "OK: You have the latest version\n");
    ShellFixture f;
    f.set(Setting::CaFile, m_pki.caCert());
    // The web host is the TLS server's own rather than the shared plain server's, so the check
    // goes over HTTPS.
    Application& w = start(f, false, QStringLiteral("en"), server.webHost());
    // A handshake costs more than a plain request: a busy machine gets more than the fixture's short wait.
    w.web().setPollInterval(HttpsPollMs);

    upgradeEntry(w)->trigger();
    if (verified) {
        QTRY_VERIFY(w.updateWindow()->isVisible());
        QCOMPARE(w.updateWindow()->Lab()->text(), Lookup(Msg::msgLatestVersion, u"en"));
        QCOMPARE(server.requestLines(), QStringList{VersionRequest});
        QCOMPARE(server.handshakes(), QStringList{QStringLiteral("ok")});
        QVERIFY(!w.portWindow()->isVisible());
    } else {
        QTRY_VERIFY(w.portWindow()->isVisible());
        QCOMPARE(w.portWindow()->Lab()->text(), Lookup(Msg::msgNoInternet, u"en"));
        // A rejected handshake is still logged once, but no request line may follow it.
        QTRY_COMPARE(server.handshakes().size(), 1);
        QCOMPARE(server.requestLines(), QStringList());
        QVERIFY(!w.updateWindow()->isVisible());
    }
    // Both branches must end the check, so the menu entry is enabled again either way.
    QTRY_VERIFY(upgradeEntry(w)->isEnabled());
}

QTEST_MAIN(TestFrmUpdate)
#include "tst_frm_update.moc"
