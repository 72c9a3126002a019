// The wizard's account test and account creation against a real HTTP server: what is sent, and what each
// reply or a missing reply does to the window.

#include "wizard_fixture.h"

#include "catalogue/catalogue.h"
#include "http/http_server.h"
#include "tls/test_pki.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace postern;
using namespace postern::test;
using namespace Qt::StringLiterals;

namespace {

// Drives the wizard through a fixture against a local HTTP server and checks both the requests it
// sends and how it reacts to each reply. Each test points WebHost at the server and sets the poll
// interval. It then scripts a reply, a delay or a stall for one endpoint, fills the identity and
// mail account boxes, and jumps to the page that holds the step button. After the click, QTRY
// waits for the page change or for Timer1 to stop, and the test reads the request lines the server
// recorded. PollMs is the poll interval every plain-HTTP test hands to the fixture's web object.
constexpr int PollMs = 100;

// Uses mixed case in the user name, mail address and POP server, and a space and an ampersand in
// the password, so the tests can check lowercasing and query encoding; the third identity field is
// left empty.
void fillAll(QWidget* wizard) {
    fillIdentity(wizard, QStringLiteral("Ann.Smith"), QStringLiteral("Ann Smith"), QString(), QStringLiteral("Pa ss&1"),
                 QStringLiteral("Pa ss&1"));
    fillMailAccount(wizard, QStringLiteral("Ann@Mail.Example"), QStringLiteral("AnnPop"), QStringLiteral("PopPass"),
                    QStringLiteral("POP.Mail.Example"));
}

// Checks the button exists, is visible and is enabled before clicking; QVERIFY fails the test but
// returns only from this helper.
void click(QWidget* wizard, const char* name) {
    auto* button = control<QPushButton>(wizard, QString::fromLatin1(name));
    QVERIFY(button && button->isVisible() && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}

// For "GET /p?a=1&b=2 HTTP/1.1", the second space-separated section is "/p?a=1&b=2", and the part
// after '?' gives the query "a=1&b=2".
QUrlQuery queryOf(const QString& requestLine) {
    const QString target = requestLine.section(u' ', 1, 1);
    return QUrlQuery(target.section(u'?', 1));
}

} // namespace

// One server and one PKI live for the whole run; init clears the server's scripted replies and
// recorded requests before each test.
class TestFrmWizardRequests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void outcomes_data();
    void outcomes();
    void accountTestAddress();
    void createSendsFieldsAndShowsWhatWasSent();
    void noReplyTimesOut();
    void closeDuringRequest();
    void httpsAccountTest_data();
    void httpsAccountTest();

private:
    // Plain HTTP server shared by all tests except the HTTPS one, which starts its own TLS server.
    HttpServer m_server;
    // Test CA and server certificates, generated once; they supply the HTTPS rows and the CaFile
    // setting.
    TestPki m_pki;
};

// If the server cannot start or the PKI cannot be generated, the run stops here with that object's
// error string.
void TestFrmWizardRequests::initTestCase() {
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    QVERIFY2(m_pki.generate(), qPrintable(m_pki.errorString()));
}

void TestFrmWizardRequests::init() {
    m_server.reset();
}

// Each row sends a raw body from one endpoint and gives the page and Lab_Err text expected
// afterwards; the error texts are compared with the English catalogue.
void TestFrmWizardRequests::outcomes_data() {
    QTest::addColumn<bool>("create");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<WizardPage>("page");
    QTest::addColumn<QString>("error"); // shown in Lab_Err, or empty when it is hidden

    const auto en = [](Msg key) { return Lookup(key, u"en"); };
    using enum WizardPage;
    QTest::newRow("new user") << false << QByteArray("OK: NEW USER\r\n") << MailAccount << QString();
    QTest::newRow("user exists") << false << QByteArray("ERROR: user exists") << Identity << en(Msg::msgErrUserExists);
    QTest::newRow("error logging in, and more") << false << QByteArray("-ERR Error logging in. Try later") << Identity
                                                << en(Msg::msgErrCannotConnectCheckLogin);
    QTest::newRow("created") << true << QByteArray("OK: CREATED\r\n") << Result << QString();
    // Text after a comma in the reply still counts as a successful creation.
    QTest::newRow("created, more after a comma") << true << QByteArray("OK: CREATED,42\r\n") << Result << QString();
    QTest::newRow("email exists") << true << QByteArray("ERROR: email exists\r\n") << MailAccount
                                  << en(Msg::msgErrMailAccountProtected);
    QTest::newRow("bad server name") << true << QByteArray("Invalid Mail Server Name") << MailAccount
                                     << en(Msg::msgErrCannotConnectCheckInput);
    // An unrecognised reply shows the unknown-error text, a space, then the raw body, e.g. "…
    // Teapot".
    QTest::newRow("unknown reply") << true << QByteArray("Teapot") << MailAccount
                                   << en(Msg::msgUnknownError) + u" Teapot";
}

void TestFrmWizardRequests::outcomes() {
    QFETCH(bool, create);
    QFETCH(QByteArray, reply);
    QFETCH(WizardPage, page);
    QFETCH(QString, error);

    WizardFixture f;
    f.setSetting(Setting::WebHost, m_server.webHost());
    f.web.setPollInterval(PollMs);
    auto wizard = f.makeWizard();
    m_server.reply(create ? QStringLiteral("/program/account-create.php") : QStringLiteral("/program/account-test.php"),
                   reply);
    fillAll(wizard.get());
    // Jumps straight to the page holding the button and records it, so success can later be judged
    // by whether the page changed.
    wizard->RefreshPic(create ? WizardPage::MailAccount : WizardPage::Identity);
    const WizardPage startPage = wizard->currentPage();
    click(wizard.get(), create ? "cmd_step3" : "cmd_Step2");
    // The clicked button is disabled at once while the request is out.
    QVERIFY(!control(wizard.get(), create ? QStringLiteral("cmd_step3") : QStringLiteral("cmd_Step2"))->isEnabled());

    // Timer1 stopping marks the request as finished, whatever the reply was.
    QTRY_VERIFY(!wizard->requestControls().Timer1.isEnabled());
    QCOMPARE(wizard->currentPage(), page);
    auto* err = control<QLabel>(wizard.get(), QStringLiteral("Lab_Err"));
    QCOMPARE(err->isHidden(), error.isEmpty());
    if (!error.isEmpty())
        QCOMPARE(err->text(), error);
    // All four step buttons are enabled again after either success or failure.
    for (const char* name : {"cmd_Step2", "cmd2_step2", "cmd_step3", "cmd2_step3"})
        QVERIFY2(control(wizard.get(), QString::fromLatin1(name))->isEnabled(), name);
    QVERIFY(!QFile::exists(f.web.state().ReplyFile));
    // "user exists", for example, leaves the wizard on Identity, so succeeded is false for that
    // row.
    const bool succeeded = page != startPage;
    // Success leaves LastPage on the page that sent the request; a failure sets it to
    // AccountQuestion.
    QCOMPARE(f.state.LastPage,
             succeeded ? (create ? WizardPage::MailAccount : WizardPage::Identity) : WizardPage::AccountQuestion);
    // Only the kind of request that failed is left pending.
    QCOMPARE(f.web.state().AccountTestPending, !create && !succeeded);
    QCOMPARE(f.web.state().AccountCreatePending, create && !succeeded);
    // One click sends exactly one request, with no retry.
    QCOMPARE(m_server.requestLines().size(), 1);
}

// The account test is a GET whose query starts with md5, a 32-character value, and carries the
// user name lowercased from "Ann.Smith".
void TestFrmWizardRequests::accountTestAddress() {
    WizardFixture f;
    f.setSetting(Setting::WebHost, m_server.webHost());
    f.web.setPollInterval(PollMs);
    m_server.reply(QStringLiteral("/program/account-test.php"), "OK: NEW USER");
    auto wizard = f.makeWizard();
    fillAll(wizard.get());
    wizard->RefreshPic(WizardPage::Identity);
    click(wizard.get(), "cmd_Step2");
    QTRY_COMPARE(wizard->currentPage(), WizardPage::MailAccount);

    const QStringList lines = m_server.requestLines();
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().startsWith(u"GET /program/account-test.php?md5="));
    const QUrlQuery query = queryOf(lines.first());
    QCOMPARE(query.queryItemValue(QStringLiteral("checkuser")), QStringLiteral("ann.smith"));
    QCOMPARE(query.queryItemValue(QStringLiteral("md5")).size(), 32);
}

void TestFrmWizardRequests::createSendsFieldsAndShowsWhatWasSent() {
    WizardFixture f;
    f.setSetting(Setting::WebHost, m_server.webHost());
    f.web.setPollInterval(PollMs);
    // The 300 ms delay gives the test time to edit boxes while the request is still out.
    HttpServer::Response slow;
    slow.body = "OK: CREATED";
    slow.delayMs = 300;
    m_server.setResponse(QStringLiteral("/program/account-create.php"), slow);
    // A German wizard, so the language parameter is "de" and the result labels use German text.
    auto wizard = f.makeWizard(QStringLiteral("de"));
    fillAll(wizard.get());
    wizard->RefreshPic(WizardPage::MailAccount);
    click(wizard.get(), "cmd_step3");
    // The boxes stay editable while the request is out; the result shows what was sent.
    setBox(wizard.get(), "UserSPAM", QStringLiteral("changed"));
    setBox(wizard.get(), "FullName", QStringLiteral("Changed Name"));
    QTRY_COMPARE(wizard->currentPage(), WizardPage::Result);

    const QStringList lines = m_server.requestLines();
    QCOMPARE(lines.size(), 1);
    const QUrlQuery query = queryOf(lines.first());
    QStringList keys;
    for (const auto& item : query.queryItems())
        keys.append(item.first);
    // Key names and their order are both checked.
    QCOMPARE(keys, (QStringList{u"md5"_s, u"username"_s, u"userpass"_s, u"email"_s, u"pop3user"_s, u"pop3pass"_s,
                                u"pop3server"_s, u"fullname"_s, u"Phonenumber"_s, u"language"_s}));
    const auto value = [&](const char* key) {
        return query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
    };
    QCOMPARE(value("username"), QStringLiteral("ann.smith"));
    // FullyDecoded recovers the space and the ampersand, so the password makes the round trip
    // unchanged.
    QCOMPARE(value("userpass"), QStringLiteral("Pa ss&1"));
    QCOMPARE(value("email"), QStringLiteral("ann@mail.example"));
    QCOMPARE(value("pop3user"), QStringLiteral("AnnPop"));
    QCOMPARE(value("pop3pass"), QStringLiteral("PopPass"));
    QCOMPARE(value("pop3server"), QStringLiteral("pop.mail.example"));
    // The name is sent lowercased, while the result page below keeps the typed casing.
    QCOMPARE(value("fullname"), QStringLiteral("ann smith"));
    // The empty third identity field is sent as an empty Phonenumber value.
    QCOMPARE(value("Phonenumber"), QString());
    QCOMPARE(value("language"), QStringLiteral("de"));

    // The labels show what was typed before the click, not the later edits; the password "Pa ss&1"
    // has 7 characters, so it shows as seven asterisks.
    QCOMPARE(control<QLabel>(wizard.get(), QStringLiteral("Lab_step5(0)"))->text(), QStringLiteral("Ann Smith"));
    QCOMPARE(control<QLabel>(wizard.get(), QStringLiteral("Lab_step5(1)"))->text(),
             QStringLiteral("Ihre E-Mail-Adresse Ann@Mail.Example ist jetzt geschützt"));
    QCOMPARE(control<QLabel>(wizard.get(), QStringLiteral("Lab_step5(2)"))->text(),
             QStringLiteral("Ihr KorvaMAIL-Benutzername: Ann.Smith"));
    QCOMPARE(control<QLabel>(wizard.get(), QStringLiteral("Lab_step5(3)"))->text(),
             QStringLiteral("Ihr KorvaMAIL-Passwort: *******"));
    QCOMPARE(f.state.LastPage, WizardPage::MailAccount);
}

void TestFrmWizardRequests::noReplyTimesOut() {
    WizardFixture f;
    f.setSetting(Setting::WebHost, m_server.webHost());
    f.web.setPollInterval(PollMs);
    // A stalled endpoint never replies, so the wizard has to give up on its own.
    m_server.stall(QStringLiteral("/program/account-create.php"));
    auto wizard = f.makeWizard();
    fillAll(wizard.get());
    wizard->RefreshPic(WizardPage::MailAccount);
    click(wizard.get(), "cmd_step3");

    QTRY_COMPARE(wizard->currentPage(), WizardPage::Final);
    QCOMPARE(control<QLabel>(wizard.get(), QStringLiteral("Lab_step8"))->text(), Lookup(Msg::msgNoInternet, u"en"));
    QVERIFY(!wizard->requestControls().Timer1.isEnabled());
    // The poll counter is back at zero after the timeout.
    QCOMPARE(f.web.state().PollTicks, qint16(0));
    for (const char* name : {"cmd_Step2", "cmd2_step2", "cmd_step3", "cmd2_step3"})
        QVERIFY2(control(wizard.get(), QString::fromLatin1(name))->isEnabled(), name);
    // Back from the final page leads to the identity page, even after the account creation.
    click(wizard.get(), "cmd2_step8");
    // No QTRY is needed, because the page switch happens within the click.
    QCOMPARE(wizard->currentPage(), WizardPage::Identity);
}

// Waits until the server has the request, so the close happens while it is still outstanding.
void TestFrmWizardRequests::closeDuringRequest() {
    WizardFixture f;
    f.setSetting(Setting::WebHost, m_server.webHost());
    f.web.setPollInterval(PollMs);
    m_server.stall(QStringLiteral("/program/account-test.php"));
    auto wizard = f.makeWizard();
    QSignalSpy closed(wizard.get(), &Frm_wizard::wizardClosed);
    fillAll(wizard.get());
    wizard->RefreshPic(WizardPage::Identity);
    click(wizard.get(), "cmd_Step2");
    QTRY_COMPARE(m_server.requestLines().size(), 1);

    wizard->close();
    QCOMPARE(closed.size(), 1);
    // wizardClosed is emitted once, with false as its argument.
    QCOMPARE(closed.first().first().toBool(), false);
    QVERIFY(!wizard->requestControls().Timer1.isEnabled());
    // The close stops the timer, drops the workers, removes the reply file and leaves WizardDone
    // unset.
    QCOMPARE(f.web.Workers(), nullptr);
    QVERIFY(!QFile::exists(f.web.state().ReplyFile));
    QCOMPARE(f.setting(Setting::WizardDone), QString());
}

// Rows come from the PKI, each a server certificate paired with whether the test CA should verify
// it.
void TestFrmWizardRequests::httpsAccountTest_data() {
    AddServerCertificateRows(m_pki);
}

// The account test over HTTPS with the test CA as the CaFile: a verified server gets the request and its reply
// counts as today; any other certificate is a failed download, which the wizard reports as no connection, and the
// server never sees the request (the token and user name stay unsent).
void TestFrmWizardRequests::httpsAccountTest() {
    // Each row gets its own TLS server using that row's certificate and key.
    const auto [certificate, verified] = FetchServerCertificate();
    HttpServer server;
    QVERIFY2(server.startTls(certificate.cert, certificate.key), qPrintable(server.errorString()));
    server.reply(QStringLiteral("/program/account-test.php"), "OK: NEW USER");
    WizardFixture f;
    f.setSetting(Setting::WebHost, server.webHost());
    f.setSetting(Setting::CaFile, m_pki.caCert());
    f.web.setCaFileSource([&f] { return f.settings.caFile(); }); // as the program's main window does
    // HttpsPollMs replaces PollMs for the slower TLS round trip.
    f.web.setPollInterval(HttpsPollMs);
    auto wizard = f.makeWizard();
    fillAll(wizard.get());
    wizard->RefreshPic(WizardPage::Identity);
    click(wizard.get(), "cmd_Step2");

    if (verified) {
        QTRY_COMPARE(wizard->currentPage(), WizardPage::MailAccount);
        QCOMPARE(server.requestLines().size(), 1);
        QVERIFY(server.requestLines().first().startsWith(u"GET /program/account-test.php?md5="));
        QCOMPARE(queryOf(server.requestLines().first()).queryItemValue(QStringLiteral("checkuser")),
                 QStringLiteral("ann.smith"));
        // The server recorded exactly one handshake, and it succeeded.
        QCOMPARE(server.handshakes(), QStringList{u"ok"_s});
    } else {
        QTRY_COMPARE(wizard->currentPage(), WizardPage::Final);
        QCOMPARE(control<QLabel>(wizard.get(), QStringLiteral("Lab_step8"))->text(), Lookup(Msg::msgNoInternet, u"en"));
        // The handshake count is polled rather than read once, and the server records no request
        // line.
        QTRY_COMPARE(server.handshakes().size(), 1);
        QCOMPARE(server.requestLines(), QStringList());
    }
    // Both branches end with Timer1 stopped.
    QVERIFY(!wizard->requestControls().Timer1.isEnabled());
}

QTEST_MAIN(TestFrmWizardRequests)
#include "tst_frm_wizard_requests.moc"
