// The wizard's account requests and the version check take turns against a real HTTP server: whichever starts
// second waits until the first has ended, each window gets its own outcome, and no poll runs once its request ends.
#include "shell_fixture.h"

#include "http/http_server.h"
#include "shell/frm_port.h"
#include "shell/frm_update.h"
#include "web/web_requests.h"
#include "widgets/wizard_form.h"
#include "wizard/frm_wizard.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace postern;
using namespace postern::test;

namespace {

const QString VersionPath = QStringLiteral("/program/version.php");
const QString AccountTestPath = QStringLiteral("/program/account-test.php");
// Slow enough that the other request is asked for while this one is out, well inside nine poll intervals.
constexpr int SlowReplyMs = 600;
constexpr int PollMs = 150;

QAction* upgradeEntry(Application& app) {
    return app.tray().menu()->findChild<QAction*>(QStringLiteral("mnu_upg"));
}

// The path of each request line the server received, in order.
QStringList pathsOf(const QStringList& requestLines) {
    QStringList paths;
    for (const QString& line : requestLines)
        paths << line.section(u' ', 1, 1).section(u'?', 0, 0);
    return paths;
}

// The identity page, filled in and shown, ready for its Next.
void openFilledIdentity(Frm_wizard* wizard) {
    fillIdentity(wizard, QStringLiteral("Ann.Smith"), QStringLiteral("Ann Smith"), QString(), QStringLiteral("secret"),
                 QStringLiteral("secret"));
    wizard->RefreshPic(WizardPage::Identity);
}

} // namespace

class TestRequestTurns : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void interleavings_data();
    void interleavings();
    void openingWizardKeepsCheck_data();
    void openingWizardKeepsCheck();
    void closingWizardDropsItsWaitingRequest();

private:
    Application& start(ShellFixture& f);
    // Neither window's poll runs and nothing is out or waiting.
    void verifyIdle(Application& app, Frm_wizard* wizard);

    HttpServer m_server;
};

void TestRequestTurns::initTestCase() {
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
}

void TestRequestTurns::init() {
    m_server.reset();
}

Application& TestRequestTurns::start(ShellFixture& f) {
    f.timings.pollIntervalMs = PollMs;
    f.set(Setting::AutoUpdate, QStringLiteral("0"));
    f.set(Setting::WebHost, m_server.webHost());
    Application& app = f.makeSetUp();
    app.startUp();
    // Automatic checks on, and a check that gets no answer stays silent.
    app.options().findChild<QCheckBox*>(QStringLiteral("Check1"))->setChecked(true);
    return app;
}

void TestRequestTurns::verifyIdle(Application& app, Frm_wizard* wizard) {
    for (RequestControls* controls : {&app.updates().requestControls(), &wizard->requestControls()}) {
        QVERIFY(!controls->Timer1.isEnabled());
        QVERIFY(!controls->Timer1.isTicking());
        QVERIFY(!app.web().Waiting(*controls));
    }
    QVERIFY(!app.web().RequestOut());
    QCOMPARE(app.web().Workers(), nullptr);
}

// Each order of an account test and an automatic version check, each with a reply and without one.
void TestRequestTurns::interleavings_data() {
    QTest::addColumn<bool>("checkFirst");
    QTest::addColumn<bool>("accountStalls");
    QTest::addColumn<bool>("checkStalls");

    QTest::newRow("account out, check due") << false << false << false;
    QTest::newRow("account out without answer, check due") << false << true << false;
    QTest::newRow("check out, Next pressed") << true << false << false;
    QTest::newRow("check out without answer, Next pressed") << true << false << true;
}

void TestRequestTurns::interleavings() {
    QFETCH(bool, checkFirst);
    QFETCH(bool, accountStalls);
    QFETCH(bool, checkStalls);
    if (accountStalls)
        m_server.stall(AccountTestPath);
    else
        m_server.reply(AccountTestPath, "OK: NEW USER\r\n", checkFirst ? 0 : SlowReplyMs);
    if (checkStalls)
        m_server.stall(VersionPath);
    else
        m_server.reply(VersionPath, "NEW: 1.10\n", checkFirst ? SlowReplyMs : 0);

    ShellFixture f;
    Application& app = start(f);
    app.showWizard();
    Frm_wizard* wizard = app.wizard();
    QVERIFY(wizard);
    openFilledIdentity(wizard);
    RequestControls& wizardPoll = wizard->requestControls();
    RequestControls& checkPoll = app.updates().requestControls();
    auto* next = wizard->findChild<QPushButton*>(QStringLiteral("cmd_Step2"));
    auto* back = wizard->findChild<QPushButton*>(QStringLiteral("cmd2_step2"));

    if (checkFirst) {
        app.reloadALL(QStringLiteral("110"));
        QTRY_COMPARE(pathsOf(m_server.requestLines()), QStringList{VersionPath});
        QTest::mouseClick(next, Qt::LeftButton);
        // The account test waits; its window polls nothing meanwhile.
        QVERIFY(app.web().Waiting(wizardPoll));
        QVERIFY(!wizardPoll.Timer1.isEnabled());
        QVERIFY(checkPoll.Timer1.isTicking());
    } else {
        QTest::mouseClick(next, Qt::LeftButton);
        QTRY_COMPARE(pathsOf(m_server.requestLines()), QStringList{AccountTestPath});
        app.reloadALL(QStringLiteral("110"));
        // The automatic check is due while the account test is out: it waits.
        QTRY_VERIFY(app.web().Waiting(checkPoll));
        QVERIFY(!checkPoll.Timer1.isEnabled());
        QVERIFY(wizardPoll.Timer1.isTicking());
    }
    QVERIFY(!next->isEnabled());
    QVERIFY(!back->isEnabled());
    QVERIFY(!upgradeEntry(app)->isEnabled());

    // Both requests reach the service, one after the other, and each window gets its own outcome.
    const QStringList order =
        checkFirst ? QStringList{VersionPath, AccountTestPath} : QStringList{AccountTestPath, VersionPath};
    QTRY_COMPARE(pathsOf(m_server.requestLines()), order);
    QTRY_VERIFY(upgradeEntry(app)->isEnabled());
    QTRY_VERIFY(next->isEnabled());
    QTRY_VERIFY(!app.web().RequestOut());
    QVERIFY(back->isEnabled());
    QCOMPARE(wizard->currentPage(), accountStalls ? WizardPage::Final : WizardPage::MailAccount);
    // The version check's reply never lands in the wizard's error label.
    QCOMPARE(wizard->findChild<QLabel*>(QStringLiteral("Lab_Err"))->text(), QString());
    QCOMPARE(app.updateWindow()->isVisible(), !checkStalls);
    if (!checkStalls)
        QCOMPARE(app.updateWindow()->Lab()->text(), Lookup(Msg::msgNewVersionFound, u"en"));
    QVERIFY(!app.portWindow()->isVisible());
    verifyIdle(app, wizard);
    QCOMPARE(m_server.requestLines().size(), 2);
}

// Opening the wizard while a version check is out or scheduled leaves the check alone: it ends and the Upgrade
// entry comes back.
void TestRequestTurns::openingWizardKeepsCheck_data() {
    QTest::addColumn<bool>("out");
    QTest::newRow("check out") << true;
    QTest::newRow("check scheduled") << false;
}

void TestRequestTurns::openingWizardKeepsCheck() {
    QFETCH(bool, out);
    m_server.reply(VersionPath, "NEW: 1.10\n", SlowReplyMs);
    ShellFixture f;
    f.timings.updateDelayMs = out ? 60 : 400;
    Application& app = start(f);
    app.reloadALL(QStringLiteral("110"));
    if (out) {
        QTRY_COMPARE(pathsOf(m_server.requestLines()), QStringList{VersionPath});
        QVERIFY(app.web().RequestOut());
    } else {
        QVERIFY(m_server.requestLines().isEmpty());
    }

    app.showWizard();
    QVERIFY(app.wizard());
    QCOMPARE(app.web().RequestOut(), out);
    QCOMPARE(app.web().state().AutoUpdatePending, out);

    QTRY_VERIFY(app.updateWindow()->isVisible());
    QCOMPARE(app.updateWindow()->Lab()->text(), Lookup(Msg::msgNewVersionFound, u"en"));
    QTRY_VERIFY(upgradeEntry(app)->isEnabled());
    QCOMPARE(pathsOf(m_server.requestLines()), QStringList{VersionPath});
    verifyIdle(app, app.wizard());
}

// A wizard closed while its account test waits takes the request with it; the check it waited for still ends.
void TestRequestTurns::closingWizardDropsItsWaitingRequest() {
    m_server.reply(VersionPath, "NEW: 1.10\n", SlowReplyMs);
    m_server.reply(AccountTestPath, "OK: NEW USER\r\n");
    ShellFixture f;
    Application& app = start(f);
    app.showWizard();
    QPointer<Frm_wizard> wizard = app.wizard();
    openFilledIdentity(wizard);
    app.reloadALL(QStringLiteral("110"));
    QTRY_COMPARE(pathsOf(m_server.requestLines()), QStringList{VersionPath});
    QTest::mouseClick(wizard->findChild<QPushButton*>(QStringLiteral("cmd_Step2")), Qt::LeftButton);
    QVERIFY(app.web().Waiting(wizard->requestControls()));

    wizard->close();
    QTRY_VERIFY(upgradeEntry(app)->isEnabled());
    QVERIFY(app.updateWindow()->isVisible());
    QVERIFY(!app.web().RequestOut());
    QTRY_VERIFY(wizard.isNull());
    QCOMPARE(pathsOf(m_server.requestLines()), QStringList{VersionPath});
    QVERIFY(!app.updates().requestControls().Timer1.isEnabled());
}

QTEST_MAIN(TestRequestTurns)
#include "tst_request_turns.moc"
