// Start-up: the single-instance test, the three roads (first start, wizard, normal operation) and the end.
#include "fallback_port.h"
#include "pop3_upstream/message_store.h"
#include "shell_fixture.h"

#include "notify/popup_manager.h"
#include "platform/autostart.h"
#include "platform/log_file.h"
#include "platform/singleinstance.h"
#include "pop3_local/pop3_service.h"
#include "shell/startup.h"
#include "wizard/frm_wizard.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace postern;
using namespace postern::test;

// A QtTest class: each private slot is a test, and a slot with a matching _data slot runs once per
// row that slot adds with newRow. QFETCH reads that row's columns.
class TestStartup : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs these slots in the order they are declared here, not the order they are defined
    // below.
    void firstStartStoresDefaultsAndListensOnNothing();
    void wizardRoadShowsWizardInStoredLanguage();
    void normalRoadWelcomesAndListens();
    void mailHostLinkFollowsTheSettings_data();
    void mailHostLinkFollowsTheSettings();
    void secondInstanceIsRefused_data();
    void secondInstanceIsRefused();
    void secondStartShowsTheRunningCopysOptions_data();
    void secondStartShowsTheRunningCopysOptions();
    void askingTheRunningCopy_data();
    void askingTheRunningCopy();
    void guideNamesThePortTheServiceTakes_data();
    void guideNamesThePortTheServiceTakes();
    void activationTakesOnlyItsRequest_data();
    void activationTakesOnlyItsRequest();
    void activationOnlyFromAPrivateFolder();
    void exitEndsTheProgram_data();
    void exitEndsTheProgram();
    void offlineRefusalLeavesNoTimerRunning();
    void waylandSessionRunsOnXWayland_data();
    void waylandSessionRunsOnXWayland();
    void wizardCompletionStartsTheService_data();
    void wizardCompletionStartsTheService();
    void wizardPreselectsTheInstalledMailProgram_data();
    void wizardPreselectsTheInstalledMailProgram();
    void startUpSweepsTheMessageStore_data();
    void startUpSweepsTheMessageStore();
    void noPortSaysWhyUntilClosed_data();
    void noPortSaysWhyUntilClosed();
};

// This is the first-start road: nothing is stored in the settings, so make() builds the program
// without setUp and startUp shows the options window to pick a language.
void TestStartup::firstStartStoresDefaultsAndListensOnNothing() {
    ShellFixture f;
    Application& app = f.make();
    Frm_main& w = app.options();
    app.startUp();

    QVERIFY(w.isVisible());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The window is placed against the right edge of the usable screen area. Its bottom sits
    // qRound(400 / 15.0) = qRound(26.67) = 27 pixels above that area's bottom.
    QCOMPARE(w.frameGeometry().right(), screen.right());
    QCOMPARE(w.frameGeometry().bottom(), screen.bottom() - qRound(400 / 15.0));
    // The caption without a stray blank, and the program's icon.
    QCOMPARE(w.windowTitle(), QStringLiteral("KorvaMAIL POP3Retriever"));
    QVERIFY(!w.windowIcon().isNull());

    auto* combo = w.findChild<QComboBox*>(QStringLiteral("Combo1"));
    // The language combo starts with three entries and English selected, before any choice is
    // confirmed.
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->currentText(), QStringLiteral("English"));
    QCOMPARE(w.findChild<QLabel*>(QStringLiteral("Lab_Step1(0)"))->text(), Lookup(Msg::msgSelectLanguage, u"en"));
    // Only the language prompt is shown; the second step's label stays hidden until the language
    // is confirmed.
    QVERIFY(!w.findChild<QLabel*>(QStringLiteral("Lab_Step1(1)"))->isVisible());

    // The defaults are written at once: language "en", and "1" for the autostart, automatic-update
    // and port-notice boxes.
    QCOMPARE(f.get(Setting::Language), QStringLiteral("en"));
    for (const Setting box : {Setting::LoadAtStartup, Setting::AutoUpdate, Setting::ShowPortNotice})
        QCOMPARE(f.get(box), QStringLiteral("1"));
    // The autostart entry starts the program from its own folder.
    QCOMPARE(f.runEntry(), f.programDir + QStringLiteral("/postern"));
    // The autostart file is read back through autostart::read and must name the same program path
    // as the run entry.
    QCOMPARE(autostart::read(f.settings.autostartPath()), f.programDir + QStringLiteral("/postern"));

    // The language is only confirmed with OK: nothing listens and nothing pops up meanwhile.
    QVERIFY(w.CurrentLanguage().isEmpty());
    QVERIFY(!app.pop3()->isListening());
    QVERIFY(!app.popups()->CurrentPopup());
    QVERIFY(!app.wizard());
}

// A stored language without WizardDone takes the wizard road: startUp opens the wizard instead of
// the options window.
void TestStartup::wizardRoadShowsWizardInStoredLanguage() {
    ShellFixture f;
    f.set(Setting::Language, QStringLiteral("de"));
    Application& app = f.make();
    Frm_main& w = app.options();
    app.startUp();

    QVERIFY(app.wizard());
    QVERIFY(app.wizard()->isVisible());
    // The wizard's title and first question come from the "de" table, so the stored language is
    // applied before the wizard is built.
    QCOMPARE(app.wizard()->windowTitle(), Lookup(Msg::msgWizardTitle, u"de"));
    QVERIFY(!app.wizard()->windowIcon().isNull());
    QCOMPARE(app.wizard()->findChild<QLabel*>(QStringLiteral("Lab_Step1(0)"))->text(),
             Lookup(Msg::msgHaveAccountQuestion, u"de"));
    QVERIFY(!w.isVisible());
    QVERIFY(!app.popups()->CurrentPopup());
    QVERIFY(!app.pop3()->isListening());
    // The tray menu is in the stored language too.
    QCOMPARE(app.tray().menu()->findChild<QAction*>(QStringLiteral("mnu_exit"))->text(), Lookup(Msg::msgExit, u"de"));
    // Showing the wizard does not mark it done; WizardDone stays unset until the wizard is
    // completed.
    QVERIFY(f.get(Setting::WizardDone).isEmpty());
}

// makeSetUp stores a finished setup with language "es" and a free port, so startUp takes the
// normal road.
void TestStartup::normalRoadWelcomesAndListens() {
    ShellFixture f;
    const quint16 port = freePort();
    Application& app = f.makeSetUp(QStringLiteral("es"), port);
    Frm_main& w = app.options();
    app.startUp();

    QVERIFY(!w.isVisible());
    QVERIFY(!app.wizard());
    Ven* popup = app.popups()->CurrentPopup();
    QVERIFY(popup);
    // The welcome popup has three labels: the brand, the full caption and the welcome text in the
    // stored language.
    QCOMPARE(popupLabel(popup, "LVen(0)"), QStringLiteral("KorvaMAIL"));
    QCOMPARE(popupLabel(popup, "LVen(1)"), QStringLiteral("KorvaMAIL POP3Retriever"));
    QCOMPARE(popupLabel(popup, "LVen(2)"), Lookup(Msg::msgWelcome, u"es"));

    QVERIFY(app.pop3()->isListening());
    QCOMPARE(app.pop3()->serverPort(), port);
    // A real client proves the service listens: QTRY_VERIFY spins the event loop until the
    // greeting line arrives or the default timeout runs out.
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    QTRY_VERIFY(client.canReadLine());
    QCOMPARE(client.readLine(), QByteArray("+OK SERVER\r\n"));
}

// At start-up the kept messages of accounts unused for 30 days go; with keeping turned off, all of them.
void TestStartup::startUpSweepsTheMessageStore_data() {
    QTest::addColumn<QString>("keep");
    QTest::addColumn<bool>("recentStays");
    QTest::newRow("keeping on") << QStringLiteral("1") << true;
    QTest::newRow("keeping off") << QStringLiteral("0") << false;
}

// Both stores share host and port 110 and differ only in their last argument, so each gets its own
// folder under the same cache.
void TestStartup::startUpSweepsTheMessageStore() {
    QFETCH(QString, keep);
    QFETCH(bool, recentStays);
    ShellFixture f;
    f.messageCache = f.dir.filePath(QStringLiteral("store-cache"));
    QString recent;
    QString old;
    {
        MessageStore a(f.messageCache, QStringLiteral("pop.example"), 110, QStringLiteral("recent"));
        MessageStore b(f.messageCache, QStringLiteral("pop.example"), 110, QStringLiteral("old"));
        QVERIFY(a.put("id-1", "local-1", "Subject: a\r\n\r\nbody\r\n"));
        QVERIFY(b.put("id-1", "local-1", "Subject: b\r\n\r\nbody\r\n"));
        recent = a.folder();
        old = b.folder();
    }
    // Last used 31 days ago.
    const timespec monthAgo{QDateTime::currentSecsSinceEpoch() - 31 * 24 * 3600, 0};
    const timespec times[2] = {monthAgo, monthAgo};
    // Both access and modification time are set to that date (times[0] and times[1]), so whichever
    // one the sweep reads sees 31 days.
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(old).constData(), times, 0), 0);
    f.set(Setting::KeepMessages, keep);
    Application& app = f.makeSetUp();
    app.startUp();
    // The old folder goes in both rows: past 30 days with keeping on, and everything goes with
    // keeping off. Only the recent folder depends on the setting.
    QVERIFY(!QFileInfo::exists(old));
    QCOMPARE(QFileInfo::exists(recent), recentStays);
}

void TestStartup::mailHostLinkFollowsTheSettings_data() {
    // A null QString (QString()) is a separate case from an empty one: the test uses isNull to
    // leave the setting unwritten.
    QTest::addColumn<QString>("popHost");     // null: nothing stored
    QTest::addColumn<QString>("popSecurity"); // null: nothing stored
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("security");
    const int autoMode = int(PopSecurity::Auto), tls = int(PopSecurity::Tls);
    const QString korva = QStringLiteral("pop.korvamail.example");
    // Traced defaults: with no host and no security stored, the host falls back to
    // pop.korvamail.example, port 110 and Auto.
    QTest::newRow("nothing stored") << QString() << QString() << korva << 110 << autoMode;
    QTest::newRow("tls, no host stored") << QString() << QStringLiteral("tls") << korva << 995 << tls;
    // With TLS and no port given, the port becomes 995. A port named after the colon wins, even
    // 110 with TLS.
    QTest::newRow("tls, host without port")
        << QStringLiteral("pop.example") << QStringLiteral("tls") << QStringLiteral("pop.example") << 995 << tls;
    QTest::newRow("tls, port named") << QStringLiteral("pop.example:2110") << QStringLiteral("tls")
                                     << QStringLiteral("pop.example") << 2110 << tls;
    QTest::newRow("tls, port 110 named") << QStringLiteral("pop.example:110") << QStringLiteral("tls")
                                         << QStringLiteral("pop.example") << 110 << tls;
    // "pop3s" is not a number, so the TLS default 995 is used. " TLS " still means Tls, so the
    // word is trimmed and its case ignored.
    QTest::newRow("tls, unusable port") << QStringLiteral("pop.example:pop3s") << QStringLiteral(" TLS ")
                                        << QStringLiteral("pop.example") << 995 << tls;
    // The brackets around an IPv6 literal are removed, leaving "::1" as the host.
    QTest::newRow("tls, IPv6 host") << QStringLiteral("[::1]") << QStringLiteral("tls") << QStringLiteral("::1") << 995
                                    << tls;
    QTest::newRow("starttls") << QStringLiteral("pop.example") << QStringLiteral("starttls")
                              << QStringLiteral("pop.example") << 110 << int(PopSecurity::StartTls);
    // Auto keeps port 995 when it is named, and an unknown word such as "ssl" falls back to Auto
    // on port 110.
    QTest::newRow("auto, port 995 named") << QStringLiteral("pop.example:995") << QStringLiteral("auto")
                                          << QStringLiteral("pop.example") << 995 << autoMode;
    QTest::newRow("none") << QStringLiteral("pop.example") << QStringLiteral("none") << QStringLiteral("pop.example")
                          << 110 << int(PopSecurity::None);
    QTest::newRow("unknown word") << QStringLiteral("pop.example") << QStringLiteral("ssl")
                                  << QStringLiteral("pop.example") << 110 << autoMode;
}

// "PopHost", "PopSecurity" and "CaFile" reach the local service, which hands them to both passes.
void TestStartup::mailHostLinkFollowsTheSettings() {
    // Only make() is called, not startUp, so these values are read when the program is built.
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
    // A CA path containing a space checks that the value is passed through unchanged.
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
    // reloadALL reads the settings again: the security becomes None and the emptied CaFile reaches
    // the service as an empty string.
    app.reloadALL(QStringLiteral("110"));
    QCOMPARE(int(app.pop3()->config().upstreamSecurity), int(PopSecurity::None));
    QCOMPARE(app.pop3()->config().caFile, QString());
}

// With no language stored the refusal is shown in English; otherwise in the stored language.
void TestStartup::secondInstanceIsRefused_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shownIn");
    QTest::newRow("no language stored") << QString() << QStringLiteral("en");
    QTest::newRow("German") << QStringLiteral("de") << QStringLiteral("de");
    QTest::newRow("Spanish") << QStringLiteral("es") << QStringLiteral("es");
}

// A copy that holds the lock but does not answer (it listens nowhere): the second start says another copy runs.
void TestStartup::secondInstanceIsRefused() {
    QFETCH(QString, stored);
    QFETCH(QString, shownIn);
    ShellFixture f;
    if (!stored.isEmpty())
        f.set(Setting::Language, stored);
    const QString lockPath = f.dir.filePath(QStringLiteral("KorvaMAIL.lock"));

    // The first copy takes the lock but starts no ActivationServer, so the second start's request
    // gets no answer.
    SingleInstance first(lockPath);
    SingleInstanceTest firstTest(f.settings, first);
    QVERIFY(firstTest.start());

    // The lambda returns the file's bytes, or a fixed marker when the file cannot be opened. That
    // way "no file before" also compares equal to "no file after".
    const auto settingsFile = [&f] {
        QFile file(f.settings.filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
    };
    const QByteArray before = settingsFile();

    SingleInstance second(lockPath);
    SingleInstanceTest secondTest(f.settings, second);
    QSignalSpy refused(&secondTest, &SingleInstanceTest::refused);
    QSignalSpy answered(&secondTest, &SingleInstanceTest::answered);
    // start() returns false at once; refused is emitted later from the event loop, so the spy has
    // to wait for it.
    QVERIFY(!secondTest.start());
    QVERIFY(refused.wait());
    QCOMPARE(refused.first().first().toString(), Lookup(Msg::msgAnotherCopyRunning, shownIn));
    QCOMPARE(answered.count(), 0);
    QVERIFY(first.isLocked());
    // A refused start writes nothing to the settings, byte for byte.
    QCOMPARE(settingsFile(), before);

    // Once the first copy has gone, the next start runs.
    first.unlock();
    SingleInstance third(lockPath);
    SingleInstanceTest thirdTest(f.settings, third);
    QVERIFY(thirdTest.start());
    // The spy is on secondTest, so a count of 1 shows that start emitted refused exactly once. The
    // third start raised nothing there.
    QCOMPARE(refused.count(), 1);
}

// The running copy listens beside its lock; a second start asks it to show its options window and ends quietly.
// Without a tray host this is the way back to a window put away.
void TestStartup::secondStartShowsTheRunningCopysOptions_data() {
    QTest::addColumn<bool>("trayHost");
    QTest::addColumn<bool>("wizardDone");
    QTest::newRow("no tray, running") << false << true;
    QTest::newRow("tray, running") << true << true;
    QTest::newRow("no tray, wizard open") << false << false;
}

void TestStartup::secondStartShowsTheRunningCopysOptions() {
    QFETCH(bool, trayHost);
    QFETCH(bool, wizardDone);
    ShellFixture f;
    f.trayHost = trayHost;
    // The version check is delayed by a minute, so it does not start during the test.
    f.timings.updateDelayMs = 60000;
    f.set(Setting::Language, QStringLiteral("en"));
    if (wizardDone)
        f.set(Setting::WizardDone, QStringLiteral("True"));
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid()); // made 0700 by QTemporaryDir
    const QString lockPath = runtime.filePath(QStringLiteral("KorvaMAIL.lock"));

    SingleInstance first(lockPath);
    SingleInstanceTest firstTest(f.settings, first);
    QVERIFY(firstTest.start());
    // The activation socket sits beside the lock (socketPath comes from the SingleInstance),
    // inside the 0700 temporary folder.
    ActivationServer activation(first.socketPath());
    QVERIFY(activation.listen());
    QCOMPARE(QFileInfo(first.socketPath()).absolutePath(), QFileInfo(lockPath).absolutePath());
    Application& app = f.make();
    // The test wires activationRequested to Application::activate here, so an accepted request
    // brings the running copy's window back.
    QObject::connect(&activation, &ActivationServer::activationRequested, &app, &Application::activate);
    app.startUp();
    Frm_main& w = app.options();
    if (wizardDone) {
        w.setWindowState(Qt::WindowMinimized);
        // With a tray host, minimizing hides the options window; without one it stays visible but
        // minimized.
        QTRY_VERIFY(trayHost ? !w.isVisible() : w.isMinimized());
    } else {
        QVERIFY(app.wizard() && app.wizard()->isVisible());
        app.wizard()->setWindowState(Qt::WindowMinimized);
    }

    // The second start waits on the event loop, as the running copy does: neither blocks the other.
    SingleInstance instance(lockPath);
    SingleInstanceTest second(f.settings, instance);
    QSignalSpy answered(&second, &SingleInstanceTest::answered);
    QSignalSpy refused(&second, &SingleInstanceTest::refused);
    // The second start is refused the lock but gets an answer, so answered fires and refused never
    // does.
    QVERIFY(!second.start());
    QVERIFY(answered.wait());
    QCOMPARE(refused.count(), 0);
    if (wizardDone) {
        QTRY_VERIFY(w.isVisible() && !w.isMinimized());
        // The restored window is placed against the right edge of the screen again.
        QCOMPARE(w.frameGeometry().right(), QGuiApplication::primaryScreen()->availableGeometry().right());
    } else {
        // The open wizard is what the user was doing: it comes back instead.
        QTRY_VERIFY(!app.wizard()->isMinimized());
        QVERIFY(!w.isVisible());
    }
}

// The second start's side: one request line, then the running copy's answer within the bound, however it arrives.
void TestStartup::askingTheRunningCopy_data() {
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QByteArrayList>("replies"); // written one by one, a turn of the event loop apart
    QTest::addColumn<bool>("closeAfter");        // the running copy closes the connection after its replies
    QTest::addColumn<bool>("shown");
    // ActivationAnswer and ActivationRequest are copied into QByteArrays through data and size, so
    // every comparison is byte for byte.
    const QByteArray ok(ActivationAnswer.data(), ActivationAnswer.size());
    QTest::newRow("answers") << true << QByteArrayList{ok} << false << true;
    QTest::newRow("answers and closes at once") << true << QByteArrayList{ok} << true << true;
    // Three one-byte writes, 20 ms apart, together make the full answer. The reader has to gather
    // the answer across several reads.
    QTest::newRow("answers in pieces") << true << QByteArrayList{"o", "k", "\n"} << false << true;
    QTest::newRow("accepts, never answers") << true << QByteArrayList{} << false << false;
    QTest::newRow("answers half, then nothing") << true << QByteArrayList{"o"} << false << false;
    QTest::newRow("answers something else") << true << QByteArrayList{"no\n"} << false << false;
    // With no replies and closeAfter set, the disconnect is scheduled at 0 × 20 = 0 ms, right
    // after the request is matched.
    QTest::newRow("closes without answering") << true << QByteArrayList{} << true << false;
    QTest::newRow("nothing listens") << false << QByteArrayList{} << false << false;
}

void TestStartup::askingTheRunningCopy() {
    QFETCH(bool, listening);
    QFETCH(QByteArrayList, replies);
    QFETCH(bool, closeAfter);
    QFETCH(bool, shown);
    QTemporaryDir runtime;
    const QString path = runtime.filePath(QStringLiteral("KorvaMAIL.socket"));

    // A running copy that takes the request and replies as scripted.
    QLocalServer server;
    QByteArray received;
    QList<QPointer<QLocalSocket>> clients;
    // Each new connection is kept as a QPointer so the list does not hold a dangling pointer once
    // the socket is deleted.
    QObject::connect(&server, &QLocalServer::newConnection, &server, [&] {
        QLocalSocket* client = server.nextPendingConnection();
        clients.append(client);
        QObject::connect(client, &QLocalSocket::readyRead, client, [&, client] {
            // Bytes pile up across reads, because the request may arrive in parts. Nothing is sent
            // until the collected bytes equal the request exactly.
            received += client->readAll();
            if (received != QByteArray(ActivationRequest.data(), ActivationRequest.size()))
                return;
            for (qsizetype i = 0; i < replies.size(); ++i) {
                // Piece i is written after i × 20 ms (0, 20, 40 …). The client is the timer's
                // context, so a deleted socket cancels its pending writes.
                QTimer::singleShot(int(i) * 20, client, [client, piece = replies[i]] {
                    client->write(piece);
                    client->flush();
                });
            }
            if (closeAfter)
                QTimer::singleShot(int(replies.size()) * 20, client, [client] { client->disconnectFromServer(); });
        });
    });
    // In the "nothing listens" row no server is opened at the path, so the request cannot connect.
    if (listening)
        QVERIFY(server.listen(path));

    RunningCopyRequest request(path, 500);
    QSignalSpy finished(&request, &RunningCopyRequest::finished);
    request.start();
    // Never from inside start(): the program connects to it before and leaves the event loop from it.
    QCOMPARE(finished.count(), 0);
    // The 5000 ms wait leaves room for the 500 passed to RunningCopyRequest to run out in the rows
    // that get no answer.
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.first().first().toBool(), shown);
    if (listening)
        QCOMPARE(received, QByteArray(ActivationRequest.data(), ActivationRequest.size()));
}

// The guide's last page, in the running program, names the port mail programs reach the service on: the one it
// listens on, the fall-back when the set one is taken, and before the service starts (the wizard of a first
// start) the one it will take.
void TestStartup::guideNamesThePortTheServiceTakes_data() {
    QTest::addColumn<bool>("wizardDone"); // the service runs; else the wizard road, where nothing listens yet
    QTest::addColumn<bool>("portTaken");
    QTest::addColumn<bool>("fallBack"); // the page shows 6110
    QTest::newRow("running on its port") << true << false << false;
    QTest::newRow("running on the fall-back") << true << true << true;
    QTest::newRow("not started, its port free") << false << false << false;
    QTest::newRow("not started, its port taken") << false << true << true;
}

// The optional FallbackPortTurn is made only in rows that expect the fall-back port. Its problem()
// must be empty before the test goes on.
void TestStartup::guideNamesThePortTheServiceTakes() {
    QFETCH(bool, wizardDone);
    QFETCH(bool, portTaken);
    QFETCH(bool, fallBack);
    std::optional<FallbackPortTurn> turn;
    if (fallBack) {
        turn.emplace();
        QVERIFY2(turn->problem().isEmpty(), qPrintable(turn->problem()));
    }
    ShellFixture f;
    f.set(Setting::Language, QStringLiteral("de"));
    f.set(Setting::ShowPortNotice, QStringLiteral("0"));
    if (wizardDone)
        f.set(Setting::WizardDone, QStringLiteral("True"));
    QTcpServer squatter;
    // Port 0 lets the system pick a free port. In "taken" rows the squatter keeps holding it as
    // the configured port; otherwise it is closed and freePort is used.
    QVERIFY(squatter.listen(QHostAddress::LocalHost, 0));
    const quint16 configured = portTaken ? squatter.serverPort() : freePort();
    if (!portTaken)
        squatter.close();
    Application& app = f.make(configured);
    app.startUp();
    QCOMPARE(app.pop3()->isListening(), wizardDone);
    if (wizardDone)
        app.showWizard();

    Frm_wizard* wizard = app.wizard();
    QVERIFY(wizard && wizard->isVisible());
    // Clicks that reach the last page: the first option, then past steps 1 and 6, then option 11
    // on step 7 before going on.
    wizard->findChild<QRadioButton*>(QStringLiteral("Opc_Step1(0)"))->setChecked(true);
    wizard->findChild<QPushButton*>(QStringLiteral("cmd_Step1"))->click();
    wizard->findChild<QPushButton*>(QStringLiteral("cmd_step6"))->click();
    wizard->findChild<QRadioButton*>(QStringLiteral("Opt_step7(11)"))->setChecked(true);
    wizard->findChild<QPushButton*>(QStringLiteral("cmd_step7"))->click();
    QCOMPARE(wizard->currentPage(), WizardPage::Final);
    // The page names FallbackPort when the configured port is held, and the configured port
    // otherwise.
    const quint16 expected = fallBack ? FallbackPort : configured;
    QCOMPARE(wizard->findChild<QLabel*>(QStringLiteral("Lab_step8Server"))->text(),
             Lookup(Msg::msgLocalServerLine, u"de").arg(expected));
    if (wizardDone)
        QCOMPARE(app.pop3()->serverPort(), expected);
    else
        QVERIFY(!app.pop3()->isListening()); // telling the port started nothing
}

// Only the exact request line is taken; anything else is dropped without an answer or any effect.
void TestStartup::activationTakesOnlyItsRequest_data() {
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("answered");
    QTest::newRow("the request") << QByteArray(ActivationRequest.data(), ActivationRequest.size()) << true;
    // Each of these rows is rejected: a different word, a missing line end, extra bytes after the
    // line in the same write, 4096 bytes with no line end, or nothing sent at all.
    QTest::newRow("another word") << QByteArray("quit\n") << false;
    QTest::newRow("without its line end") << QByteArray("show-options") << false;
    QTest::newRow("something after it") << QByteArray("show-options\nquit\n") << false;
    QTest::newRow("a long line") << QByteArray(4096, 'x') << false;
    QTest::newRow("nothing") << QByteArray() << false;
}

void TestStartup::activationTakesOnlyItsRequest() {
    QFETCH(QByteArray, sent);
    QFETCH(bool, answered);
    QTemporaryDir runtime;
    ActivationServer activation(runtime.filePath(QStringLiteral("KorvaMAIL.socket")));
    // A client timeout of 300 ends silent or unfinished connections well inside the 5000 ms the
    // test waits.
    activation.setClientTimeout(300);
    QVERIFY(activation.listen());
    QSignalSpy requested(&activation, &ActivationServer::activationRequested);

    QLocalSocket client;
    client.connectToServer(activation.socketPath());
    QVERIFY(client.waitForConnected(5000));
    client.write(sent);
    client.flush();
    // Answered or not, the running copy ends every connection: at once, or when the client's time is up.
    QTRY_VERIFY_WITH_TIMEOUT(client.state() == QLocalSocket::UnconnectedState, 5000);
    // Bytes received before the disconnect can still be read after it.
    const QByteArray reply = client.readAll();
    QCOMPARE(reply == QByteArray(ActivationAnswer.data(), ActivationAnswer.size()), answered);
    QCOMPARE(requested.count(), answered ? 1 : 0);
}

void TestStartup::activationOnlyFromAPrivateFolder() {
    QTemporaryDir runtime;
    // The folder is made 0750 (group may read and enter), which the server treats as open to
    // others.
    QVERIFY(QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                      QFileDevice::ExeGroup));
    ActivationServer open(runtime.filePath(QStringLiteral("KorvaMAIL.socket")));
    // ignoreMessage expects the warning, matched by a regular expression, and keeps it out of the
    // test log.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("open to others")));
    QVERIFY(!open.listen());
    // A refused listen leaves no socket file behind.
    QVERIFY(!QFileInfo::exists(open.socketPath()));

    // Private again: the socket left by a copy that crashed is replaced.
    QVERIFY(QFile::setPermissions(runtime.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // An ordinary file at the socket path: listen on the now-private folder still succeeds, and a
    // client can connect.
    QFile stale(open.socketPath());
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    ActivationServer fresh(open.socketPath());
    QVERIFY(fresh.listen());
    QLocalSocket probe;
    probe.connectToServer(fresh.socketPath());
    QVERIFY(probe.waitForConnected(5000));
}

void TestStartup::exitEndsTheProgram_data() {
    QTest::addColumn<bool>("trayHost");
    QTest::newRow("tray") << true;
    QTest::newRow("no tray") << false;
}

void TestStartup::exitEndsTheProgram() {
    QFETCH(bool, trayHost);
    ShellFixture f;
    f.trayHost = trayHost;
    Application& app = f.makeSetUp();
    Frm_main& w = app.options();
    app.startUp();
    app.showOptions();
    QVERIFY(app.pop3()->isListening());
    QSignalSpy ended(&app, &Application::ended);

    // Exit is triggered from the tray menu, the same path the user takes.
    app.tray().menu()->findChild<QAction*>(QStringLiteral("mnu_exit"))->trigger();

    // The end waits for a delete pass under way, if any: it comes from the event loop.
    QVERIFY(!ended.isEmpty() || ended.wait(30000));
    // ended is emitted exactly once, whether during the trigger or later from the event loop.
    QCOMPARE(ended.count(), 1);
    QVERIFY(!app.tray().icon()->isVisible());
    QVERIFY(!app.tray().present());
    QVERIFY(!w.isVisible());
    QVERIFY(!app.pop3()->isListening());
    // Nothing brings the ended program back.
    app.tray().activate(QSystemTrayIcon::Trigger);
    app.activate();
    QVERIFY(!w.isVisible());
}

// A connection refused while offline writes its step to the progress window, which stays hidden: none of its
// timers may run on.
void TestStartup::offlineRefusalLeavesNoTimerRunning() {
    ShellFixture f;
    // The fixture reports the machine as offline, so the service refuses each client it takes.
    f.online.online = false;
    const quint16 port = freePort();
    Application& app = f.makeSetUp(QStringLiteral("en"), port);
    app.startUp();

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    // The client's connection alone is enough to load the progress window with the no-internet
    // step.
    QTRY_VERIFY(app.progress()->isLoaded());
    QCOMPARE(app.progress()->stepLabel(), Lookup(Msg::msgNoInternet, u"en"));
    QVERIFY(!app.progress()->isVisible());
    // Every QTimer child of the progress window is checked; a failure prints the running timer's
    // objectName.
    for (const QTimer* timer : app.progress()->findChildren<QTimer*>())
        QVERIFY2(!timer->isActive(), qPrintable(timer->objectName()));
}

// Under Wayland the program cannot place its windows; where an X server runs beside it, the program uses it.
// The platform plugin the program starts with: "" leaves QT_QPA_PLATFORM as it is.
void TestStartup::waylandSessionRunsOnXWayland_data() {
    // An empty QByteArray means the variable is unset. An empty "chosen" means the program leaves
    // QT_QPA_PLATFORM as it was.
    QTest::addColumn<QByteArray>("platform"); // QT_QPA_PLATFORM as the user left it
    QTest::addColumn<QByteArray>("wayland");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("sessionType");
    QTest::addColumn<bool>("xcbFound");
    QTest::addColumn<QByteArray>("chosen");
    const QByteArray none;
    // Traced: WAYLAND_DISPLAY and DISPLAY are both set and xcb is found, so "xcb" is chosen. A
    // missing X server or a missing xcb plugin leaves the platform alone.
    QTest::newRow("Wayland with XWayland")
        << none << QByteArray("wayland-0") << QByteArray(":0") << none << true << QByteArray("xcb");
    // XDG_SESSION_TYPE=wayland counts as Wayland even when no Wayland socket is named.
    QTest::newRow("Wayland session type with an X server, no socket named")
        << none << none << QByteArray(":0") << QByteArray("wayland") << true << QByteArray("xcb");
    QTest::newRow("X11 session") << none << none << QByteArray(":0") << QByteArray("x11") << true << none;
    QTest::newRow("Wayland without an X server")
        << none << QByteArray("wayland-0") << none << QByteArray("wayland") << true << none;
    QTest::newRow("no xcb plugin") << none << QByteArray("wayland-0") << QByteArray(":0") << none << false << none;
    // The user's choice of Wayland stands, with X11 to fall back on when Wayland cannot be used.
    QTest::newRow("the user chose Wayland") << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray(":0")
                                            << none << true << QByteArray("wayland;xcb");
    QTest::newRow("the user chose Wayland, no compositor named")
        << QByteArray("wayland") << none << QByteArray(":0") << none << true << QByteArray("wayland;xcb");
    QTest::newRow("the user chose Wayland, no X server")
        << QByteArray("wayland") << QByteArray("wayland-0") << none << none << true << none;
    QTest::newRow("the user chose Wayland, no xcb plugin")
        << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray(":0") << none << false << none;
    // A list the user wrote themselves, or a plugin other than wayland, is never changed.
    QTest::newRow("the user's own list") << QByteArray("wayland;offscreen") << QByteArray("wayland-0")
                                         << QByteArray(":0") << none << true << none;
    QTest::newRow("the user chose offscreen")
        << QByteArray("offscreen") << QByteArray("wayland-0") << QByteArray(":0") << none << true << none;
}

void TestStartup::waylandSessionRunsOnXWayland() {
    QFETCH(QByteArray, platform);
    QFETCH(QByteArray, wayland);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, sessionType);
    QFETCH(bool, xcbFound);
    QFETCH(QByteArray, chosen);
    // The aggregate's member order (platform, wayland, display, xcbFound, sessionType) differs
    // from the column order.
    const SessionPlatform session{platform, wayland, display, xcbFound, sessionType};
    QCOMPARE(ChosenPlatform(session), chosen);
    // PreferXWayland is true only for exactly "xcb"; rows that give "wayland;xcb" expect false.
    QCOMPARE(PreferXWayland(session), chosen == "xcb");

    // The same through the environment, with this machine's plugins (which include xcb).
    const QByteArray saved[] = {qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY"),
                                qgetenv("XDG_SESSION_TYPE")};
    // The guard puts the four variables back when the test leaves, including the early return and
    // any failed QCOMPARE. A variable saved as empty is unset.
    const auto restore = qScopeGuard([&saved] {
        const char* names[] = {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY", "XDG_SESSION_TYPE"};
        for (int i = 0; i < 4; ++i) {
            if (saved[i].isEmpty())
                qunsetenv(names[i]);
            else
                qputenv(names[i], saved[i]);
        }
    });
    // Only rows with xcb can be checked through the environment, because this machine's plugins
    // include xcb.
    if (!xcbFound)
        return;
    const auto put = [](const char* name, const QByteArray& value) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    put("QT_QPA_PLATFORM", platform);
    put("WAYLAND_DISPLAY", wayland);
    put("DISPLAY", display);
    put("XDG_SESSION_TYPE", sessionType);
    ChoosePlatform();
    // When nothing is chosen, the variable must still hold what the row put in it.
    QCOMPARE(qgetenv("QT_QPA_PLATFORM"), chosen.isEmpty() ? platform : chosen);
}

// Once the wizard is completed, the server and port its last page named take mail programs at once, as after OK;
// a wizard closed before the end starts nothing.
void TestStartup::wizardCompletionStartsTheService_data() {
    // Each entry is a radio button to check, a button to click, or "close" to close the wizard.
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<bool>("completed");
    const QStringList toGuide{QStringLiteral("Opc_Step1(0)"), QStringLiteral("cmd_Step1"), QStringLiteral("cmd_step6"),
                              QStringLiteral("cmd_step7")};
    QTest::newRow("Finished after the instructions") << toGuide + QStringList{QStringLiteral("cmd_step8")} << true;
    // Closing on the instructions page counts as completing, just as Finish does. Closing on the
    // first page does not.
    QTest::newRow("closed on the instructions") << toGuide + QStringList{QStringLiteral("close")} << true;
    QTest::newRow("closed on the first page") << QStringList{QStringLiteral("close")} << false;
}

void TestStartup::wizardCompletionStartsTheService() {
    QFETCH(QStringList, clicks);
    QFETCH(bool, completed);
    ShellFixture f;
    f.timings.updateDelayMs = 60000;
    f.set(Setting::Language, QStringLiteral("en"));
    f.set(Setting::ShowPortNotice, QStringLiteral("0"));
    const quint16 port = freePort();
    Application& app = f.make(port);
    app.startUp();
    QPointer<Frm_wizard> wizard = app.wizard();
    QVERIFY(wizard && wizard->isVisible());
    QVERIFY(!app.pop3()->isListening());
    QString named;
    for (const QString& click : clicks) {
        // close() must return true, so closing is not refused.
        if (click == u"close") {
            QVERIFY(wizard->close());
            continue;
        }
        // The name decides the kind: a radio button with that name is checked; otherwise a push
        // button must exist and is clicked.
        if (auto* option = wizard->findChild<QRadioButton*>(click)) {
            option->setChecked(true);
            continue;
        }
        if (click == u"cmd_step8")
            named = wizard->findChild<QLabel*>(QStringLiteral("Lab_step8Server"))->text();
        auto* button = wizard->findChild<QPushButton*>(click);
        QVERIFY2(button, qPrintable(click));
        button->click();
    }
    // The QPointer becomes null once the wizard is deleted, whichever way it ended.
    QTRY_VERIFY(!wizard);
    QCOMPARE(f.get(Setting::WizardDone), completed ? QStringLiteral("True") : QString());
    QCOMPARE(app.pop3()->isListening(), completed);
    if (!completed)
        return;
    // Only the row that clicked Finish captured the line, so only that row compares it with the
    // listening port.
    if (!named.isEmpty())
        QCOMPARE(named, Lookup(Msg::msgLocalServerLine, u"en").arg(port));
    // A mail program connects where the page said.
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    QTRY_VERIFY(client.canReadLine());
    QCOMPARE(client.readLine(), QByteArray("+OK SERVER\r\n"));
}

// The mail-program page has the program installed here chosen: found by a desktop entry along XDG_DATA_HOME and
// XDG_DATA_DIRS, else by its program file in PATH; Thunderbird when none is there.
void TestStartup::wizardPreselectsTheInstalledMailProgram_data() {
    QTest::addColumn<QStringList>("entries"); // "home:" or "system:" and a desktop entry's name; "bin:" a program
    QTest::addColumn<int>("chosen");          // the Opt_step7 option
    // Reading the rows: 11 Thunderbird, 12 Evolution, 13 KMail, 14 Claws Mail. With nothing found
    // the choice is Thunderbird.
    QTest::newRow("nothing installed") << QStringList{} << 11;
    QTest::newRow("Evolution's entry") << QStringList{QStringLiteral("system:org.gnome.Evolution.desktop")} << 12;
    QTest::newRow("KMail's entry in the user's folder")
        << QStringList{QStringLiteral("home:org.kde.kmail2.desktop")} << 13;
    QTest::newRow("Claws Mail's program only") << QStringList{QStringLiteral("bin:claws-mail")} << 14;
    QTest::newRow("an entry wins over a program")
        << QStringList{QStringLiteral("bin:thunderbird"), QStringLiteral("system:claws-mail.desktop")} << 14;
    // With entries for both Evolution and Thunderbird, Thunderbird (11) wins, so Thunderbird ranks
    // first.
    QTest::newRow("Thunderbird first of two") << QStringList{QStringLiteral("system:org.gnome.Evolution.desktop"),
                                                             QStringLiteral("system:thunderbird.desktop")}
                                              << 11;
    // The hidden Evolution entry in the home folder also hides the system entry of the same name.
    // No entry is left, so the kmail program in PATH gives 13.
    QTest::newRow("a hidden entry is no program")
        << QStringList{QStringLiteral("home:org.gnome.Evolution.desktop=hidden"),
                       QStringLiteral("system:org.gnome.Evolution.desktop"), QStringLiteral("bin:kmail")}
        << 13;
}

void TestStartup::wizardPreselectsTheInstalledMailProgram() {
    QFETCH(QStringList, entries);
    QFETCH(int, chosen);
    QTemporaryDir machine;
    QVERIFY(machine.isValid());
    const QString home = machine.filePath(QStringLiteral("home-share"));
    const QString system = machine.filePath(QStringLiteral("share"));
    const QString bin = machine.filePath(QStringLiteral("bin"));
    for (const QString& folder :
         QStringList{home + QStringLiteral("/applications"), system + QStringLiteral("/applications"), bin})
        QVERIFY(QDir().mkpath(folder));
    for (const QString& entry : entries) {
        // "kind:name" or "kind:name=hidden": kind is the text before ':', and name is what
        // follows, up to '='.
        const QString kind = entry.section(u':', 0, 0);
        const QString name = entry.section(u':', 1).section(u'=', 0, 0);
        const bool hidden = entry.endsWith(QStringLiteral("=hidden"));
        const QString path = kind == u"bin" ? QString(bin + u'/' + name)
                                            : QString((kind == u"home" ? home : system) + u"/applications/" + name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A program file is a bare shell script. A desktop entry gets Type, Name and Exec, plus
        // Hidden=true when marked.
        file.write(kind == u"bin" ? QByteArray("#!/bin/sh\n")
                                  : "[Desktop Entry]\nType=Application\nName=Mail\nExec=" + name.toUtf8() + "\n" +
                                        (hidden ? QByteArray("Hidden=true\n") : QByteArray()));
        file.close();
        if (kind == u"bin")
            QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    const char* names[] = {"XDG_DATA_HOME", "XDG_DATA_DIRS", "PATH"};
    const QByteArray saved[] = {qgetenv(names[0]), qgetenv(names[1]), qgetenv(names[2])};
    // The guard restores XDG_DATA_HOME, XDG_DATA_DIRS and PATH when the test leaves, unsetting any
    // that were empty before.
    const auto restore = qScopeGuard([&] {
        for (int i = 0; i < 3; ++i) {
            if (saved[i].isEmpty())
                qunsetenv(names[i]);
            else
                qputenv(names[i], saved[i]);
        }
    });
    qputenv("XDG_DATA_HOME", home.toLocal8Bit());
    qputenv("XDG_DATA_DIRS", system.toLocal8Bit());
    // PATH holds only the test's bin folder, so no program installed on this machine is found.
    qputenv("PATH", bin.toLocal8Bit());

    ShellFixture f;
    f.set(Setting::Language, QStringLiteral("en"));
    Application& app = f.make();
    app.startUp();
    Frm_wizard* wizard = app.wizard();
    QVERIFY(wizard);
    // Options 0 to 14 must all exist, and exactly the expected one is checked.
    for (int i = 0; i < 15; ++i) {
        const auto* option = wizard->findChild<QRadioButton*>(QStringLiteral("Opt_step7(%1)").arg(i));
        QVERIFY(option);
        QCOMPARE(option->isChecked(), i == chosen);
    }
}

// Neither the configured port nor the fall-back can be listened on: a window names both, says that a program of
// this user holds them and what to set, in the language of the program, and stays until the user closes it; the
// log says the same in English.
void TestStartup::noPortSaysWhyUntilClosed_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("held"); // the reason, %1 for the port
    // The reason is given per language. %1 is filled with each port in turn.
    QTest::newRow("en") << u"en"_s << u"Port %1 is held by another program of yours."_s;
    QTest::newRow("es") << u"es"_s << u"El puerto %1 lo ocupa otro programa suyo."_s;
    QTest::newRow("de") << u"de"_s << u"Port %1 ist von einem anderen Ihrer Programme belegt."_s;
}

void TestStartup::noPortSaysWhyUntilClosed() {
    QFETCH(QString, language);
    QFETCH(QString, held);
    // The turn's problem() must be empty before port FallbackPort is taken below.
    FallbackPortTurn turn;
    QVERIFY2(turn.problem().isEmpty(), qPrintable(turn.problem()));
    // This process holds both the configured port (picked by the system) and the fall-back, so
    // both are held by a program of this user.
    QTcpServer configured, fallback;
    QVERIFY(configured.listen(QHostAddress::LocalHost, 0));
    QVERIFY(fallback.listen(QHostAddress::LocalHost, FallbackPort));
    ShellFixture f;
    LogConfig log;
    log.folder = f.dir.filePath(u"state"_s);
    log.toStandardError = false;
    // The log is written into the fixture's folder and not to standard error. The guard uninstalls
    // it on every way out.
    QVERIFY(LogFile::install(log));
    const auto uninstall = qScopeGuard([] { LogFile::uninstall(); });
    Application& app = f.makeSetUp(language, configured.serverPort());
    app.startUp();

    QPointer<QMessageBox> box;
    // The window is found among the visible top-level widgets by its object name Frm_NoPort. The
    // QPointer becomes null once the window is deleted.
    const auto shown = [&box] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == u"Frm_NoPort"_s && w->isVisible())
                box = qobject_cast<QMessageBox*>(w);
        }
        return !box.isNull();
    };
    QTRY_VERIFY(shown());
    // The window is not modal, so the program keeps running while it is shown.
    QVERIFY(!box->isModal());
    QCOMPARE(box->icon(), QMessageBox::Critical);
    const QString text = box->text();
    // Traced for configured port P: the text must hold "P, 6110"-style port list, the reason for
    // each port, the settings file path and "ListenPort" in quotes.
    for (const QString& expected :
         {u"%1, %2"_s.arg(configured.serverPort()).arg(FallbackPort), held.arg(configured.serverPort()),
          held.arg(FallbackPort), f.settings.filePath(), u"\"ListenPort\""_s})
        QVERIFY2(text.contains(expected), qPrintable(expected + u" not in: "_s + text));
    QVERIFY(!app.pop3()->isListening());

    QFile file(LogFile::path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray logged = file.readAll();
    // The log line is in English whatever the row's language, and names both ports in the same
    // order.
    QVERIFY2(logged.contains(u"warning postern.shell: The program could not open any local port for your mail program "
                             "(ports %1, %2)"_s.arg(configured.serverPort())
                                 .arg(FallbackPort)
                                 .toUtf8()),
             logged.constData());
    QVERIFY(logged.contains(u"Port %1 is held by another program of yours."_s.arg(FallbackPort).toUtf8()));

    // The user closes it: Escape (as OK) does.
    QTest::keyClick(box, Qt::Key_Escape);
    // Escape closes the window and it is deleted, which nulls the QPointer.
    QTRY_VERIFY(box.isNull());
}

// QTEST_MAIN builds the application object and runs every test slot of TestStartup.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
