/*
 * Drives WebRequests against a local HttpServer: StartRequest downloads a URL into a reply file in
 * a temporary folder, and each timeout of the window's Timer1 calls PollRequest, which reads the
 * reply, calls the recording views and stops the timer. init gives each test a new folder,
 * WebRequests, RequestControls and views, while the plain server and the test PKI last for the
 * whole run and the server is reset between tests. m_views.calls records each view call as a
 * string, so outcomes are checked as ordered lists. Some tests disconnect the timer and call
 * PollRequest by hand to control each tick.
 */
#include "catalogue/catalogue.h"
#include "fakes/fake_services.h"
#include "files/files.h"
#include "http/http_server.h"
#include "platform/clscmd5.h"
#include "platform/settings.h"
#include "recording_request_views.h"
#include "tls/test_pki.h"
#include "web/service_addresses.h"
#include "web/web_requests.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace postern;
using postern::test::FakeClock;
using postern::test::filesIn;
using postern::test::HttpServer;
using postern::test::RecordingRequestViews;
using postern::test::TestPki;

namespace {

// Long enough that nine ticks leave a busy machine ample time for a loopback reply.
constexpr int kTestPollMs = 200;
// A handshake costs more than a plain request.
constexpr int kTlsPollMs = 500;
// For requests that are meant to time out.
constexpr int kTimeOutPollMs = 20;

// QVERIFY here only returns from this helper: a failed open marks the test failed but the caller
// carries on.
void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Catalogue text for key, English by default, so expected view calls match what WebRequests looks
// up.
QString text(Msg key, QStringView language = u"en") {
    return Lookup(key, language);
}

} // namespace

class TestWebRequests : public QObject {
    Q_OBJECT

    HttpServer m_server;
    TestPki m_pki;
    // Owned by pointer so init can replace the folder, and with it the reply file, for every test.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<WebRequests> m_requests;
    std::unique_ptr<RequestControls> m_window;
    RecordingRequestViews m_views;
    // m_caller and m_language are passed to PollRequest on every tick; tests set them before
    // starting a request.
    Caller m_caller = Caller::Wizard;
    QString m_language = QStringLiteral("en");
    // Counts timer ticks so the time-out test can check how many polls ended the request.
    int m_ticks = 0;

    // The first target name in the folder; a second download in the same folder gets
    // "Wizard(1).Log".
    QString replyFile() const { return m_dir->filePath(QStringLiteral("Wizard.Log")); }

    void start(RequestKind kind, QStringView path) { m_requests->StartRequest(*m_window, kind, m_server.url(path)); }

    // The request has ended: the poll stopped, the workers are gone and the reply file is deleted.
    void verifyFinished() {
        // Checks both that the timer is off and that its interval was set back to 0.
        QVERIFY(!m_window->Timer1.isEnabled());
        QCOMPARE(m_window->Timer1.interval(), 0);
        QCOMPARE(m_requests->state().PollTicks, qint16(0));
        QVERIFY(m_requests->Workers() == nullptr);
        QVERIFY2(filesIn(m_dir->path()).isEmpty(), qPrintable(filesIn(m_dir->path()).join(u' ')));
    }

private slots:
    // One plain server and one set of certificates serve every test; TLS tests start their own
    // server.
    void initTestCase() {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        QVERIFY2(m_pki.generate(), qPrintable(m_pki.errorString()));
    }

    // The folder comes first because WebRequests takes its path; reset clears the server's replies
    // and recorded request lines.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_server.reset();
        m_requests = std::make_unique<WebRequests>(m_dir->path());
        m_requests->setPollInterval(kTestPollMs);
        m_window = std::make_unique<RequestControls>();
        m_views = RecordingRequestViews();
        m_requests->setWizardView(&m_views);
        m_requests->setUpdateView(&m_views);
        m_caller = Caller::Wizard;
        m_language = QStringLiteral("en");
        m_ticks = 0;
        // The only link from the timer to PollRequest; tests that disconnect it call PollRequest
        // themselves.
        connect(&m_window->Timer1, &PollTimer::timeout, this, [this] {
            ++m_ticks;
            m_requests->PollRequest(*m_window, m_caller, m_language);
        });
    }

    // WebRequests is released before the window it started requests on.
    void cleanup() {
        m_requests.reset();
        m_window.reset();
    }

    // A reply served over HTTP reaches the wizard as its text means (the meaning of every text: tst_reply), once for
    // each thing the error label can do: hide, stay as it is, show the text.
    void replyTable_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("label"); // "" unchanged, "hide", or the text shown
        // The field ends at the comma, and the success hides the label.
        QTest::newRow("created") << QByteArray("OK: CREATED,user 12\r\n") << u"en"_qs << true << u"hide"_qs;
        // Success that leaves the label as it is: no call to the label at all.
        QTest::newRow("latest version") << QByteArray("OK: You have the latest version") << u"en"_qs << true
                                        << QString();
        // Leading blanks are trimmed and the German unknown-error text is followed by the field.
        QTest::newRow("unknown, in German") << QByteArray("  Service down\r\nmore") << u"de"_qs << false
                                            << text(Msg::msgUnknownError, u"de") + u" Service down";
    }

    void replyTable() {
        QFETCH(QByteArray, body);
        QFETCH(QString, language);
        QFETCH(bool, success);
        QFETCH(QString, label);
        m_language = language;
        m_server.reply(u"/program/account-test.php"_qs, body);
        start(RequestKind::AccountTest, u"/program/account-test.php?md5=x&checkuser=y");
        // The pending flag is set as the request starts, before any reply is read.
        QVERIFY(m_requests->state().AccountTestPending);
        // The poll has ended once it turns the timer off.
        QTRY_VERIFY(!m_window->Timer1.isEnabled());

        // Expected order: the label call first, if any, then the identity buttons, then the
        // success handler only on success.
        QStringList expected;
        if (label == u"hide")
            expected << u"hideError"_qs;
        else if (!label.isEmpty())
            expected << u"error:" + label;
        expected << u"enableIdentityButtons"_qs;
        if (success)
            expected << u"accountTestSucceeded"_qs;
        QCOMPARE(m_views.calls, expected);
        // The flag is cleared only by a successful reply.
        QCOMPARE(m_requests->state().AccountTestPending, !success);
        verifyFinished();
    }

    // The outcome rows of each request kind, for a success and a failure reply. A version check's reply leaves the
    // wizard's error label alone.
    void outcomes_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QList<bool>>("flagsAfter"); // test, create, auto, manual

        // An update window call records its two texts joined by '|'; "latest" rows leave the
        // second one empty.
        const QString newVersion =
            u"updateWindow:" + text(Msg::msgNewVersionFound) + u'|' + text(Msg::msgUpgradeFromHere);
        // A created account clears the create flag, and no update window is touched.
        QTest::newRow("create ok") << int(RequestKind::AccountCreate) << QByteArray("OK: CREATED")
                                   << QStringList{u"hideError"_qs, u"enableMailAccountButtons"_qs, u"accountCreated"_qs}
                                   << QList<bool>{false, false, false, false};
        // A failed create keeps its flag set.
        QTest::newRow("create fails") << int(RequestKind::AccountCreate) << QByteArray("ERROR: email exists")
                                      << QStringList{u"error:" + text(Msg::msgErrMailAccountProtected),
                                                     u"enableMailAccountButtons"_qs}
                                      << QList<bool>{false, true, false, false};
        // In these rows the update kind keeps its own flag and clears the account-test flag set
        // before the start.
        QTest::newRow("auto latest") << int(RequestKind::AutoUpdate) << QByteArray("OK: You have the latest version")
                                     << QStringList{u"enableUpdateMenu"_qs} << QList<bool>{false, false, true, false};
        QTest::newRow("auto newer") << int(RequestKind::AutoUpdate) << QByteArray("1.05")
                                    << QStringList{newVersion, u"enableUpdateMenu"_qs}
                                    << QList<bool>{false, false, true, false};
        QTest::newRow("manual latest") << int(RequestKind::ManualUpdate)
                                       << QByteArray("OK: You have the latest version")
                                       << QStringList{u"updateWindow:" + text(Msg::msgLatestVersion) + u'|',
                                                      u"enableUpdateMenu"_qs}
                                       << QList<bool>{false, false, false, true};
        // For update kinds in these rows, a reply whose verdict is a success counts as latest and
        // any other as a newer version.
        QTest::newRow("manual, created counts as latest")
            << int(RequestKind::ManualUpdate) << QByteArray("OK: CREATED")
            << QStringList{u"updateWindow:" + text(Msg::msgLatestVersion) + u'|', u"enableUpdateMenu"_qs}
            << QList<bool>{false, false, false, true};
        QTest::newRow("manual newer") << int(RequestKind::ManualUpdate) << QByteArray("ERROR: user exists")
                                      << QStringList{newVersion, u"enableUpdateMenu"_qs}
                                      << QList<bool>{false, false, false, true};
    }

    void outcomes() {
        QFETCH(int, kind);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, calls);
        QFETCH(QList<bool>, flagsAfter);
        // Account creation runs from the wizard and update checks from the main window.
        m_caller = RequestKind(kind) == RequestKind::AccountCreate ? Caller::Wizard : Caller::Main;
        // Left over from an earlier request: a version check clears the account flags.
        m_requests->state().AccountTestPending = RequestKind(kind) != RequestKind::AccountCreate;
        m_server.reply(u"/r"_qs, body);
        start(RequestKind(kind), u"/r");
        QTRY_VERIFY(!m_window->Timer1.isEnabled());
        QCOMPARE(m_views.calls, calls);
        const RequestState& s = m_requests->state();
        QCOMPARE(
            (QList<bool>{s.AccountTestPending, s.AccountCreatePending, s.AutoUpdatePending, s.ManualUpdatePending}),
            flagsAfter);
        verifyFinished();
    }

    // With no complete reply the ninth tick ends the request; a stalled download is cancelled with it.
    void timeOut_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("behaviour");
        QTest::addColumn<bool>("check1");
        QTest::addColumn<QStringList>("calls");
        const QString noInternet = text(Msg::msgNoInternet);
        // -1 serves an empty body; the empty reply file never completes the request.
        QTest::newRow("wizard, empty reply")
            << int(RequestKind::AccountCreate) << -1 << false << QStringList{u"timedOut:" + noInternet};
        QTest::newRow("wizard, stalled") << int(RequestKind::AccountTest) << int(HttpServer::Behaviour::StallMidBody)
                                         << false << QStringList{u"timedOut:" + noInternet};
        // With Check1 ticked the main window skips the no-internet message and only enables the
        // update menu.
        QTest::newRow("main, Check1 ticked") << int(RequestKind::ManualUpdate) << int(HttpServer::Behaviour::Stall)
                                             << true << QStringList{u"enableUpdateMenu"_qs};
        QTest::newRow("main, Check1 not ticked")
            << int(RequestKind::AutoUpdate) << int(HttpServer::Behaviour::Close) << false
            << QStringList{u"noInternet:" + noInternet, u"enableUpdateMenu"_qs};
    }

    void timeOut() {
        QFETCH(int, kind);
        QFETCH(int, behaviour);
        QFETCH(bool, check1);
        QFETCH(QStringList, calls);
        const bool wizard =
            RequestKind(kind) == RequestKind::AccountTest || RequestKind(kind) == RequestKind::AccountCreate;
        m_caller = wizard ? Caller::Wizard : Caller::Main;
        m_views.check1 = check1;
        // Short ticks so the run of polls before the time-out passes quickly.
        m_requests->setPollInterval(kTimeOutPollMs);
        if (behaviour < 0)
            m_server.reply(u"/r"_qs, QByteArray());
        else
            m_server.setResponse(u"/r"_qs, {"OK: CREATED and more", 200, 0, HttpServer::Behaviour(behaviour)});
        start(RequestKind(kind), u"/r");
        QTRY_VERIFY(!m_window->Timer1.isEnabled());
        // The request ends on the tick after MaxPollTicks polls found no usable reply.
        QCOMPARE(m_ticks, WebRequests::MaxPollTicks + 1);
        QCOMPARE(m_views.calls, calls);
        // One request line only: the poll never retries the download.
        QCOMPARE(m_server.requestLines().size(), 1);
        verifyFinished();
        // The flags stay as they were: the next start sets them again.
        QVERIFY(m_requests->state().AccountTestPending || m_requests->state().AccountCreatePending ||
                m_requests->state().AutoUpdatePending || m_requests->state().ManualUpdatePending);
    }

    // A view may start the next request from its outcome handler; it then runs to its end like any other.
    void viewStartsNextRequestFromHandler() {
        m_server.stall(u"/stall"_qs);
        m_server.reply(u"/ok"_qs, "OK: NEW USER");
        // The view's time-out handler starts the second request while the first is still being
        // ended.
        m_views.onTimedOut = [this] { start(RequestKind::AccountTest, u"/ok"); };
        start(RequestKind::AccountTest, u"/stall");
        // Four calls: the first request's time-out, then the three of the second request's
        // success.
        QTRY_COMPARE(m_views.calls.size(), 4);
        QCOMPARE(m_views.calls, (QStringList{u"timedOut:" + text(Msg::msgNoInternet), u"hideError"_qs,
                                             u"enableIdentityButtons"_qs, u"accountTestSucceeded"_qs}));
        verifyFinished();
    }

    // A reply file of an earlier request is gone before the new download starts; a 0-byte file does not finish it.
    void staleAndEmptyReplyFiles() {
        // A reply left over from an earlier request, which would otherwise finish the new one at
        // once.
        writeFile(replyFile(), "OK: NEW USER");
        m_server.stall(u"/r"_qs);
        disconnect(&m_window->Timer1, nullptr, this, nullptr); // ticks by hand here
        start(RequestKind::AccountTest, u"/r");
        // Starting deletes the stale file, records the target in listSave, sets txtSavePath to the
        // folder and starts ticking at the poll interval.
        QVERIFY(!QFile::exists(replyFile()));
        QCOMPARE(m_requests->state().ReplyFile, replyFile());
        QCOMPARE(m_window->listSave, QStringList{replyFile()});
        QCOMPARE(m_window->txtSavePath, m_dir->path());
        QVERIFY(m_window->Timer1.isTicking());
        QCOMPARE(m_window->Timer1.interval(), kTestPollMs);

        // A zero-byte file counts as no reply: the tick is counted, no view is called and the
        // worker keeps running.
        writeFile(replyFile(), QByteArray());
        m_requests->PollRequest(*m_window, Caller::Wizard, u"en");
        QCOMPARE(m_requests->state().PollTicks, qint16(1));
        QVERIFY(m_views.calls.isEmpty());
        QVERIFY(m_window->Timer1.isEnabled());
        QVERIFY(m_requests->Workers() != nullptr);

        // Once the file holds the reply, the next tick completes the request and cancels the stalled worker.
        DeleteFileQuietly(replyFile());
        // Rewritten after the deletion so the next poll finds a fresh file holding the reply.
        writeFile(replyFile(), "OK: NEW USER");
        m_requests->PollRequest(*m_window, Caller::Wizard, u"en");
        QCOMPARE(m_views.calls,
                 (QStringList{u"hideError"_qs, u"enableIdentityButtons"_qs, u"accountTestSucceeded"_qs}));
        verifyFinished();
    }

    // With listURL empty nothing changes: listSave and the interval keep their old values and no
    // workers are made.
    void emptyRequestListStartsNothing() {
        m_window->listSave = QStringList{u"kept"_qs};
        m_window->Timer1.setInterval(1234);
        m_requests->StartDownloads(*m_window);
        QCOMPARE(m_window->listSave, QStringList{u"kept"_qs});
        QCOMPARE(m_window->Timer1.interval(), 1234);
        QVERIFY(m_requests->Workers() == nullptr);
    }

    // The second download starts only once the first target is finished, and polling only after both started.
    void twoUrlsOneAfterTheOther() {
        m_server.reply(u"/first"_qs, "first", 300);
        m_server.reply(u"/second"_qs, "second");
        disconnect(&m_window->Timer1, nullptr, this, nullptr);
        const int pollMs = 500; // the wait for the first download ends after nine poll intervals
        m_requests->setPollInterval(pollMs);
        // The trailing slash does not double up in the target paths checked below.
        m_window->txtSavePath = m_dir->path() + u'/';
        m_window->listURL = QStringList{m_server.url(u"/first"), m_server.url(u"/second")};
        // Enabled beforehand to show that StartDownloads sets the interval to 0 while downloads
        // start.
        m_window->Timer1.setEnabled(true);
        m_requests->StartDownloads(*m_window);
        // Both URLs save under the same name, so the second target gets "(1)" added.
        const QStringList targets{replyFile(), m_dir->filePath(u"Wizard(1).Log"_qs)};
        QCOMPARE(m_window->listSave, targets);
        QCOMPARE(m_window->Timer1.interval(), 0);

        // The poll interval returns only once both downloads have started.
        QTRY_COMPARE(m_window->Timer1.interval(), pollMs);
        QVERIFY2(TargetFinished(targets[0]), "the second download started before the first had finished");
        QTRY_COMPARE(m_server.requestLines(), (QStringList{u"GET /first HTTP/1.1"_qs, u"GET /second HTTP/1.1"_qs}));
        QTRY_VERIFY(TargetFinished(targets[1]));
        QFile second(targets[1]);
        QVERIFY(second.open(QIODevice::ReadOnly));
        QCOMPARE(second.readAll(), QByteArray("second"));
    }

    // With no reply file InterpretReply returns false and calls no view; with a failure reply it
    // shows the error in the given language and still returns false.
    void interpretReplyWithoutFileChangesNothing() {
        m_requests->state().ReplyFile = replyFile();
        QVERIFY(!m_requests->InterpretReply(u"en"));
        QVERIFY(m_views.calls.isEmpty());
        writeFile(replyFile(), "ERROR: user exists");
        QVERIFY(!m_requests->InterpretReply(u"de"));
        QCOMPARE(m_views.calls, QStringList{u"error:" + text(Msg::msgErrUserExists, u"de")});
    }

    void resetClearsFlagsAndTicks() {
        RequestState& s = m_requests->state();
        // Sets the file, five ticks and all four flags; reset must keep the file and clear the
        // rest.
        s = RequestState{u"/x/Wizard.Log"_qs, 5, true, true, true, true};
        s.reset();
        QCOMPARE(s.ReplyFile, u"/x/Wizard.Log"_qs);
        QCOMPARE(s.PollTicks, qint16(0));
        QVERIFY(!s.AccountTestPending && !s.AccountCreatePending && !s.AutoUpdatePending && !s.ManualUpdatePending);
    }

    void requestLines_data() {
        QTest::addColumn<bool>("tls");
        QTest::newRow("http") << false;
        QTest::newRow("https") << true;
    }

    // The exact request lines the service receives, built on the settings and the clock; the same over TLS.
    void requestLines() {
        QFETCH(bool, tls);
        HttpServer tlsServer;
        if (tls) {
            QVERIFY2(tlsServer.startTls(m_pki.server().cert, m_pki.server().key), qPrintable(tlsServer.errorString()));
            // WebRequests asks this source for the CA file, so the test CA is trusted for the TLS
            // server.
            m_requests->setCaFileSource([this] { return m_pki.caCert(); });
            m_requests->setPollInterval(kTlsPollMs);
        }
        HttpServer& server = tls ? tlsServer : m_server;
        QTemporaryDir config;
        SettingsStore settings(config.filePath(u"settings.reg"_qs), config.filePath(u"autostart.desktop"_qs));
        // The server's host and port become the configured web host, so addresses point at it.
        settings.set(Setting::WebHost, server.webHost());
        settings.set(Setting::ServiceWord, u"qwertzuiop"_qs);
        const FakeClock clock(QDateTime(QDate(2024, 3, 7), QTime(10, 30)));
        const ServiceAddresses addresses(settings, clock);
        // The fixed day followed by the service word gives the md5 value expected in every account
        // request.
        const QString token = CLSCMD5().MD5(u"07-03-2024qwertzuiop"_qs);
        for (const char* path : {"/program/account-test.php", "/program/account-create.php", "/program/version.php"})
            server.reply(QString::fromLatin1(path), "OK: CREATED");

        m_requests->StartRequest(*m_window, RequestKind::AccountTest, addresses.accountTest(u"John.Doe"_qs));
        QTRY_VERIFY(!m_window->Timer1.isEnabled());
        // Reserved characters and non-ASCII text in the user name are percent-encoded as UTF-8
        // after lower-casing.
        m_requests->StartRequest(*m_window, RequestKind::AccountTest, addresses.accountTest(u"a b&x=1#%+ü"_qs));
        QTRY_VERIFY(!m_window->Timer1.isEnabled());

        // "EN" goes out as "en", the email is lower-cased with '@' encoded as %40, and '~' in the
        // password stays unencoded.
        AccountCreateFields f{u"John.Doe"_qs,         u"Secret~1"_qs, u"JD@Mail.Example"_qs, u"JD"_qs, u"PoP_pass"_qs,
                              u"POP.Mail.Example"_qs, u"John"_qs,     u"555-01"_qs,          u"EN"_qs};
        m_requests->StartRequest(*m_window, RequestKind::AccountCreate, addresses.accountCreate(f));
        QTRY_VERIFY(!m_window->Timer1.isEnabled());
        f.PassSPAM = u"p&ss word"_qs;
        f.Pop3Pass = u"50%+#"_qs;
        f.FullName = u"José Núñez"_qs;
        // An empty phone number is still sent, as "Phonenumber=".
        f.Phonenumber.clear();
        m_requests->StartRequest(*m_window, RequestKind::AccountCreate, addresses.accountCreate(f));
        QTRY_VERIFY(!m_window->Timer1.isEnabled());

        // Version checks are polled as the main window.
        m_caller = Caller::Main;
        m_requests->StartRequest(*m_window, RequestKind::AutoUpdate, addresses.versionCheck());
        QTRY_VERIFY(!m_window->Timer1.isEnabled());

        const QStringList expected{
            u"GET /program/account-test.php?md5=" + token + u"&checkuser=john.doe HTTP/1.1",
            u"GET /program/account-test.php?md5=" + token + u"&checkuser=a%20b%26x%3D1%23%25%2B%C3%BC HTTP/1.1",
            u"GET /program/account-create.php?md5=" + token +
                u"&username=john.doe&userpass=Secret~1&email=jd%40mail.example&pop3user=JD&pop3pass=PoP_pass"
                u"&pop3server=pop.mail.example&fullname=john&Phonenumber=555-01&language=en HTTP/1.1",
            u"GET /program/account-create.php?md5=" + token +
                u"&username=john.doe&userpass=p%26ss%20word&email=jd%40mail.example&pop3user=JD&pop3pass=50%25%2B%23"
                u"&pop3server=pop.mail.example&fullname=jos%C3%A9%20n%C3%BA%C3%B1ez&Phonenumber=&language=en"
                u" HTTP/1.1",
            u"GET /program/version.php?actual=1.02 HTTP/1.1"_qs,
        };
        // The same lines are expected over plain HTTP and over TLS.
        QCOMPARE(server.requestLines(), expected);
    }

    // The first request to a plain http:// address warns that secrets travel unencrypted; later ones, and https
    // ones, do not.
    void plainHttpWarnsOnce() {
        // Any warning matching this fails the test, so the https request below must not produce
        // it.
        const QRegularExpression plain(u"plain http://"_qs);
        QTest::failOnWarning(plain);
        m_caller = Caller::Main;
        m_requests->setPollInterval(kTimeOutPollMs);
        m_requests->StartRequest(*m_window, RequestKind::ManualUpdate, u"https://127.0.0.1:1/program/version.php"_qs);
        QTRY_VERIFY(!m_window->Timer1.isEnabled());
        // Only one matching warning is allowed: a second one from the repeated plain request would
        // trip failOnWarning.
        QTest::ignoreMessage(QtWarningMsg, plain);
        for (int i = 0; i < 2; ++i) {
            m_requests->StartRequest(*m_window, RequestKind::ManualUpdate, m_server.url(u"/program/version.php"));
            QTRY_VERIFY(!m_window->Timer1.isEnabled());
        }
    }
};

QTEST_GUILESS_MAIN(TestWebRequests)
#include "tst_web_requests.moc"
