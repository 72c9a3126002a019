// The options window and the tray: language switch, start-up and update boxes, OK, minimising, the tray's clicks,
// menu and hover popup.
#include "platform/log_file.h"
#include "shell_fixture.h"

#include "notify/access.h"
#include "notify/frm_progress.h"
#include "notify/popup_manager.h"
#include "platform/autostart.h"
#include "pop3_local/pop3_service.h"
#include "wizard/frm_wizard.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QEnterEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QUrl>

using namespace postern;
using namespace postern::test;

namespace {

QStringList comboEntries(const QComboBox* combo) {
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i)
        entries.append(combo->itemText(i));
    return entries;
}

QAction* menuEntry(Application& app, const char* name) {
    return app.tray().menu()->findChild<QAction*>(QLatin1StringView(name));
}

template <typename T> T* control(QWidget& w, const char* name) {
    return w.findChild<T*>(QLatin1StringView(name));
}

void clickLabel(QWidget& w, const char* name) {
    QTest::mouseClick(control<QLabel>(w, name), Qt::LeftButton);
}

} // namespace

class TestFrmMain : public QObject {
    Q_OBJECT

private slots:
    void languageSwitchRetranslatesEverything_data();
    void languageSwitchRetranslatesEverything();
    void startupBoxWritesAndDeletesRunEntry();
    void updateBoxFollowsItsLabel();
    void okWithAccountRestartsListenerAndSchedulesCheck();
    void okWithoutAccountOpensWizard();
    void linksOpenWizard_data();
    void linksOpenWizard();
    void minimisingHidesIntoTray();
    void closingHidesWhileTheTrayIconStands();
    void withoutTrayTheWindowStaysWithinReach_data();
    void withoutTrayTheWindowStaysWithinReach();
    void exitButtonOnlyWithoutTray_data();
    void exitButtonOnlyWithoutTray();
    void popupLeavesTheOptionsWindowFree();
    void circlesRestWhenTheWindowIsLeftAlone();
    void firstStartLinkSpeaksTheListsLanguage_data();
    void firstStartLinkSpeaksTheListsLanguage();
    void trayClicksRestoreOptions();
    void trayMenuEntries();
    void hoverShowsCurrentStepOnlyDuringPass();
    void diagnosticsOpenTheLogFolderAndCopyASummary_data();
    void diagnosticsOpenTheLogFolderAndCopyASummary();
};

void TestFrmMain::languageSwitchRetranslatesEverything_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("entries");
    // Each language's names of the three, in the same places.
    QTest::newRow("Spanish") << 1 << QStringLiteral("es")
                             << QStringList{QStringLiteral("Inglés"), QStringLiteral("Español"),
                                            QStringLiteral("Alemán")};
    QTest::newRow("German") << 2 << QStringLiteral("de")
                            << QStringList{QStringLiteral("Englisch"), QStringLiteral("Spanisch"),
                                           QStringLiteral("Deutsch")};
}

void TestFrmMain::languageSwitchRetranslatesEverything() {
    QFETCH(int, position);
    QFETCH(QString, code);
    QFETCH(QStringList, entries);
    ShellFixture f;
    f.set(Setting::Language, QStringLiteral("en"));
    Application& app = f.make();
    Frm_main& w = app.options();
    app.startUp(); // no account yet: the wizard is open
    QVERIFY(app.wizard());
    app.showOptions();

    auto* combo = control<QComboBox>(w, "Combo1");
    combo->setCurrentIndex(position);
    QCOMPARE(f.get(Setting::Language), code);

    QTRY_COMPARE(w.CurrentLanguage(), code);
    QCOMPARE(comboEntries(combo), entries);
    QCOMPARE(combo->currentIndex(), position);
    QCOMPARE(control<QLabel>(w, "Lab_Step1(0)")->text(), Lookup(Msg::msgSelectLanguage, code));
    QCOMPARE(control<QLabel>(w, "Lab_Step1(1)")->text(), Lookup(Msg::msgCreateNewAccount, code));
    QCOMPARE(WithoutMnemonic(control<QLabel>(w, "Lab_inicio")->text()), Lookup(Msg::msgLoadAtStartup, code));
    QCOMPARE(WithoutMnemonic(control<QLabel>(w, "Lab_Update")->text()), Lookup(Msg::msgAutoDownloadUpdates, code));
    QCOMPARE(menuEntry(app, "mnu_opc")->text(), Lookup(Msg::msgOptions, code));
    QCOMPARE(menuEntry(app, "mnu_upg")->text(), Lookup(Msg::msgUpgrade, code));
    QCOMPARE(menuEntry(app, "mnu_exit")->text(), Lookup(Msg::msgExit, code));
    // The open wizard follows, except its caption.
    Frm_wizard* wizard = app.wizard();
    QCOMPARE(wizard->findChild<QLabel*>(QStringLiteral("Lab_Step1(0)"))->text(),
             Lookup(Msg::msgHaveAccountQuestion, code));
    QCOMPARE(wizard->windowTitle(), Lookup(Msg::msgWizardTitle, u"en"));
    // The refresh does not trigger itself again.
    QTRY_VERIFY(!w.findChild<QTimer*>(QStringLiteral("Timer_Combo"))->isActive());
}

void TestFrmMain::startupBoxWritesAndDeletesRunEntry() {
    ShellFixture f;
    Application& app = f.make();
    Frm_main& w = app.options();
    app.startUp(); // first start: the box is ticked and the entry written
    auto* box = control<QCheckBox>(w, "Check_LOAD");
    QVERIFY(box->isChecked());
    QVERIFY(QFile::exists(f.settings.autostartPath()));

    clickLabel(w, "Lab_inicio");
    QVERIFY(!box->isChecked());
    QCOMPARE(f.get(Setting::LoadAtStartup), QStringLiteral("0"));
    QVERIFY(f.runEntry().isEmpty());
    QVERIFY(!QFile::exists(f.settings.autostartPath()));

    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(box->isChecked());
    QCOMPARE(f.get(Setting::LoadAtStartup), QStringLiteral("1"));
    QCOMPARE(autostart::read(f.settings.autostartPath()), f.programDir + QStringLiteral("/postern"));
}

void TestFrmMain::updateBoxFollowsItsLabel() {
    ShellFixture f;
    f.set(Setting::AutoUpdate, QStringLiteral("0"));
    Application& app = f.makeSetUp();
    Frm_main& w = app.options();
    app.startUp();
    auto* box = control<QCheckBox>(w, "Check1");
    QVERIFY(!box->isChecked());

    clickLabel(w, "Lab_Update");
    QVERIFY(box->isChecked());
    QCOMPARE(f.get(Setting::AutoUpdate), QStringLiteral("1"));
    clickLabel(w, "Lab_Update");
    QVERIFY(!box->isChecked());
    QCOMPARE(f.get(Setting::AutoUpdate), QStringLiteral("0"));
}

void TestFrmMain::okWithAccountRestartsListenerAndSchedulesCheck() {
    ShellFixture f;
    f.timings.updateDelayMs = 60000; // the check itself is not the subject here
    f.set(Setting::AutoUpdate, QStringLiteral("0"));
    const quint16 port = freePort();
    Application& app = f.makeSetUp(QStringLiteral("en"), port);
    Frm_main& w = app.options();
    app.startUp();
    auto* timerUpd = app.updates().findChild<QTimer*>(QStringLiteral("Timer_upd"));
    QVERIFY(!timerUpd->isActive());
    QVERIFY(menuEntry(app, "mnu_upg")->isEnabled());

    app.pop3()->close();
    app.showOptions();
    control<QCheckBox>(w, "Check1")->setChecked(true);
    QTest::mouseClick(control<QPushButton>(w, "Command1"), Qt::LeftButton);

    QVERIFY(!w.isVisible());
    QVERIFY(app.pop3()->isListening());
    QCOMPARE(app.pop3()->serverPort(), port);
    QVERIFY(timerUpd->isActive());
    QVERIFY(!menuEntry(app, "mnu_upg")->isEnabled());
    QVERIFY(!app.wizard());
}

void TestFrmMain::okWithoutAccountOpensWizard() {
    ShellFixture f;
    Application& app = f.make();
    Frm_main& w = app.options();
    app.startUp();
    control<QComboBox>(w, "Combo1")->setCurrentIndex(2);
    QTRY_COMPARE(w.CurrentLanguage(), QStringLiteral("de"));

    QTest::mouseClick(control<QPushButton>(w, "Command1"), Qt::LeftButton);
    QVERIFY(!w.isVisible());
    QVERIFY(app.wizard());
    QVERIFY(app.wizard()->isVisible());
    QCOMPARE(app.wizard()->windowTitle(), Lookup(Msg::msgWizardTitle, u"de"));
    QVERIFY(!app.pop3()->isListening());

    // The wizard's Options link brings the options window back; the wizard stays open.
    QTest::mouseClick(app.wizard()->findChild<QLabel*>(QStringLiteral("Lab_OPC")), Qt::LeftButton);
    QVERIFY(w.isVisible());
    QVERIFY(app.wizard()->isVisible());

    // Closing the wizard leaves the program running, still without a listener.
    QVERIFY(app.wizard()->close());
    QTRY_VERIFY(!app.wizard());
    QVERIFY(!app.pop3()->isListening());
    QVERIFY(f.get(Setting::WizardDone).isEmpty());
}

void TestFrmMain::linksOpenWizard_data() {
    QTest::addColumn<QString>("label");
    QTest::newRow("language label") << QStringLiteral("Lab_Step1(0)");
    QTest::newRow("create-account link") << QStringLiteral("Lab_Step1(1)");
}

void TestFrmMain::linksOpenWizard() {
    QFETCH(QString, label);
    ShellFixture f;
    Application& app = f.makeSetUp();
    Frm_main& w = app.options();
    app.startUp();
    app.showOptions();
    QTest::mouseClick(w.findChild<QLabel*>(label), Qt::LeftButton);
    QVERIFY(!w.isVisible());
    QVERIFY(app.wizard() && app.wizard()->isVisible());
    // The running service is left alone.
    QVERIFY(app.pop3()->isListening());
}

void TestFrmMain::minimisingHidesIntoTray() {
    ShellFixture f;
    Application& app = f.make();
    Frm_main& w = app.options();
    app.startUp();
    QVERIFY(w.isVisible());
    w.setWindowState(Qt::WindowMinimized);
    QTRY_VERIFY(!w.isVisible());
    QVERIFY(app.tray().icon()->isVisible());
    app.tray().activate(QSystemTrayIcon::Trigger);
    QVERIFY(w.isVisible());
    QVERIFY(!w.isMinimized());
}

void TestFrmMain::closingHidesWhileTheTrayIconStands() {
    ShellFixture f;
    Application& app = f.makeSetUp();
    Frm_main& w = app.options();
    app.startUp();
    app.showOptions();
    QSignalSpy ended(&app, &Application::ended);

    QVERIFY(w.close());
    QVERIFY(!w.isVisible());
    // The program runs on behind its icon, and the icon brings the window back.
    QCOMPARE(ended.count(), 0);
    QVERIFY(app.pop3()->isListening());
    app.tray().activate(QSystemTrayIcon::Trigger);
    QVERIFY(w.isVisible());
}

// Without a tray host nothing is left to click once the window is hidden: every way of putting the window away
// leaves it minimised instead, a start or the wizard's end shows it, and the program runs on. Its circles drift
// only while it is not minimised.
void TestFrmMain::withoutTrayTheWindowStaysWithinReach_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("minimised");
    QTest::newRow("minimise") << QStringLiteral("minimise") << true;
    QTest::newRow("close box") << QStringLiteral("close") << true;
    QTest::newRow("normal start") << QStringLiteral("start") << false;
    QTest::newRow("OK with an account") << QStringLiteral("ok") << true;
    QTest::newRow("wizard closed") << QStringLiteral("wizard") << false;
}

void TestFrmMain::withoutTrayTheWindowStaysWithinReach() {
    QFETCH(QString, how);
    QFETCH(bool, minimised);
    ShellFixture f;
    f.trayHost = false;
    f.timings.updateDelayMs = 60000;
    f.set(Setting::Language, QStringLiteral("en"));
    if (how != u"wizard")
        f.set(Setting::WizardDone, QStringLiteral("True"));
    Application& app = f.make();
    Frm_main& w = app.options();
    QSignalSpy ended(&app, &Application::ended);
    app.startUp();
    QVERIFY(!app.tray().present());

    if (how == u"minimise") {
        app.showOptions();
        w.setWindowState(Qt::WindowMinimized);
    } else if (how == u"close") {
        app.showOptions();
        QVERIFY(!w.close());
    } else if (how == u"ok") {
        app.showOptions();
        QTest::mouseClick(control<QPushButton>(w, "Command1"), Qt::LeftButton);
        QVERIFY(app.pop3()->isListening());
    } else if (how == u"wizard") {
        QVERIFY(app.wizard() && app.wizard()->isVisible());
        QVERIFY(!w.isVisible());
        QVERIFY(app.wizard()->close());
        QTRY_VERIFY(!app.wizard());
    }

    // A hide queued behind the state change must have had its turn before the window is looked at.
    bool settled = false;
    QMetaObject::invokeMethod(
        &w, [&settled] { settled = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(settled);
    QCOMPARE(w.isMinimized(), minimised);
    QVERIFY(w.isVisible());
    QCOMPARE(ended.count(), 0);
    auto* circles = w.findChild<QTimer*>(QStringLiteral("Timer_circles"));
    QCOMPARE(circles->isActive(), !minimised);
    // Restoring it brings it back in its corner, drifting again.
    app.showOptions();
    QVERIFY(w.isVisible());
    QVERIFY(!w.isMinimized());
    QVERIFY(circles->isActive());
    QCOMPARE(w.frameGeometry().right(), QGuiApplication::primaryScreen()->availableGeometry().right());
}

// The window's own Exit stands only where no tray icon offers the menu's; it ends the program as that does.
void TestFrmMain::exitButtonOnlyWithoutTray_data() {
    QTest::addColumn<bool>("trayHost");
    QTest::addColumn<QString>("language");
    QTest::newRow("tray") << true << QStringLiteral("en");
    QTest::newRow("no tray, es") << false << QStringLiteral("es");
    QTest::newRow("no tray, de") << false << QStringLiteral("de");
}

void TestFrmMain::exitButtonOnlyWithoutTray() {
    QFETCH(bool, trayHost);
    QFETCH(QString, language);
    ShellFixture f;
    f.trayHost = trayHost;
    f.timings.updateDelayMs = 60000;
    Application& app = f.makeSetUp(language);
    Frm_main& w = app.options();
    QSignalSpy ended(&app, &Application::ended);
    app.startUp();
    app.showOptions();
    auto* exit = control<QPushButton>(w, "Cmd_exit");
    QVERIFY(exit);
    QCOMPARE(exit->isVisible(), !trayHost);
    if (trayHost)
        return;
    QCOMPARE(WithoutMnemonic(exit->text()), Lookup(Msg::msgExit, language));
    // Inside the window, clear of every other control.
    QVERIFY(w.rect().contains(exit->geometry()));
    for (const QWidget* other : w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other != exit && other->isVisible() && other->objectName() != u"Line2" &&
            !other->objectName().startsWith(u"Obj(") && other->objectName() != u"gradientBackground")
            QVERIFY2(!other->geometry().intersects(exit->geometry()), qPrintable(other->objectName()));
    }
    QVERIFY(app.pop3()->isListening());

    QTest::mouseClick(exit, Qt::LeftButton);
    // The end waits for a delete pass under way, if any: it comes from the event loop.
    QVERIFY(!ended.isEmpty() || ended.wait(30000));
    QCOMPARE(ended.count(), 1);
    QVERIFY(!w.isVisible());
    QVERIFY(!app.pop3()->isListening());
}

// Left standing (as it is without a tray), the window's circles drift for a while and then rest; the pointer
// coming to the window sets them drifting again, and so does a new showing.
void TestFrmMain::circlesRestWhenTheWindowIsLeftAlone() {
    ShellFixture f;
    f.trayHost = false;
    f.timings.updateDelayMs = 60000;
    Application& app = f.makeSetUp();
    Frm_main& w = app.options();
    app.startUp();
    QVERIFY(w.isVisible() && !w.isMinimized());
    auto* circles = w.findChild<QTimer*>(QStringLiteral("Timer_circles"));
    auto* rest = w.findChild<QTimer*>(QStringLiteral("Timer_circles_rest"));
    QVERIFY(circles && rest);
    QVERIFY(circles->isActive());
    QVERIFY(rest->isActive());
    QVERIFY(rest->interval() >= 10000); // long enough to be seen drifting

    // The rest comes sooner here; nothing else changes.
    rest->setInterval(1);
    rest->start();
    QTRY_VERIFY(!circles->isActive());
    QVERIFY(w.isVisible());

    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), w.mapToGlobal(QPointF(10, 10)));
    QCoreApplication::sendEvent(&w, &enter);
    QVERIFY(circles->isActive());
    QTRY_VERIFY(!circles->isActive());

    w.hide();
    app.showOptions();
    QVERIFY(circles->isActive());
}

// A popup that opens while the options window is shown rises above it, clear of its OK; with the window away it
// stands in the corner.
void TestFrmMain::popupLeavesTheOptionsWindowFree() {
    ShellFixture f;
    f.timings.updateDelayMs = 60000;
    Application& app = f.makeSetUp();
    Frm_main& w = app.options();
    app.startUp();
    app.popups()->ClosePopup();
    app.showOptions();
    app.popups()->load(QStringLiteral("KorvaMAIL"), Lookup(Msg::msgCheckingForUpdate, u"en"), QString(), 0, 5, 0);
    Ven* popup = app.popups()->CurrentPopup();
    QVERIFY(popup);
    QTRY_COMPARE(popup->phase(), Ven::Phase::OnDisplay);
    QVERIFY2(!popup->frameGeometry().intersects(w.frameGeometry()), qPrintable(QStringLiteral("popup %1,%2 %3x%4")
                                                                                   .arg(popup->x())
                                                                                   .arg(popup->y())
                                                                                   .arg(popup->width())
                                                                                   .arg(popup->height())));
    QCOMPARE(popup->frameGeometry().right(), w.frameGeometry().right());

    w.hide();
    app.popups()->load(QStringLiteral("KorvaMAIL"), Lookup(Msg::msgCheckingForUpdate, u"en"), QString(), 0, 5, 0);
    Ven* next = app.popups()->CurrentPopup();
    QTRY_COMPARE(next->phase(), Ven::Phase::OnDisplay);
    QVERIFY(next->frameGeometry().bottom() > w.frameGeometry().top());
}

// At the first start the language is confirmed only by OK; the link asks for the wizard before that. The wizard
// speaks the language the list shows, also when the stored one is of no use.
void TestFrmMain::firstStartLinkSpeaksTheListsLanguage_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("code");
    QTest::newRow("nothing stored, list untouched") << QString() << -1 << QStringLiteral("en");
    QTest::newRow("nothing stored, Spanish chosen") << QString() << 1 << QStringLiteral("es");
    QTest::newRow("capitals stored") << QStringLiteral("EN") << -1 << QStringLiteral("en");
    QTest::newRow("unknown language stored, German chosen") << QStringLiteral("fr") << 2 << QStringLiteral("de");
}

void TestFrmMain::firstStartLinkSpeaksTheListsLanguage() {
    QFETCH(QString, stored);
    QFETCH(int, position);
    QFETCH(QString, code);
    ShellFixture f;
    if (!stored.isNull())
        f.set(Setting::Language, stored);
    Application& app = f.make();
    Frm_main& w = app.options();
    app.startUp();
    // The first-start window, in English.
    QVERIFY(w.isVisible());
    QVERIFY(!app.wizard());
    QCOMPARE(control<QLabel>(w, "Lab_Step1(0)")->text(), Lookup(Msg::msgSelectLanguage, u"en"));
    if (position >= 0) {
        control<QComboBox>(w, "Combo1")->setCurrentIndex(position);
        QTRY_COMPARE(control<QLabel>(w, "Lab_Step1(0)")->text(), Lookup(Msg::msgSelectLanguage, code));
    }

    clickLabel(w, "Lab_Step1(0)");
    QVERIFY(app.wizard() && app.wizard()->isVisible());
    QCOMPARE(app.wizard()->windowTitle(), Lookup(Msg::msgWizardTitle, code));
    QCOMPARE(app.wizard()->findChild<QLabel*>(QStringLiteral("Lab_Step1(0)"))->text(),
             Lookup(Msg::msgHaveAccountQuestion, code));
    QCOMPARE(w.CurrentLanguage(), code);
    QCOMPARE(f.get(Setting::Language), code);
    QCOMPARE(menuEntry(app, "mnu_exit")->text(), Lookup(Msg::msgExit, code));
}

void TestFrmMain::trayClicksRestoreOptions() {
    ShellFixture f;
    Application& app = f.makeSetUp();
    Frm_main& w = app.options();
    app.startUp();
    QVERIFY(!w.isVisible());
    QVERIFY(app.popups()->CurrentPopup()); // the welcome popup

    app.tray().activate(QSystemTrayIcon::Trigger);
    QVERIFY(w.isVisible());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(w.frameGeometry().right(), screen.right());
    QVERIFY(app.popups()->CurrentPopup()); // a single click leaves the popup

    w.hide();
    app.tray().activate(QSystemTrayIcon::DoubleClick);
    QVERIFY(w.isVisible());
    QVERIFY(!app.popups()->CurrentPopup());

    // The menu's Options entry does the same as a click.
    w.hide();
    menuEntry(app, "mnu_opc")->trigger();
    QVERIFY(w.isVisible());
}

void TestFrmMain::trayMenuEntries() {
    ShellFixture f;
    f.timings.updateDelayMs = 60000;
    f.set(Setting::AutoUpdate, QStringLiteral("0"));
    Application& app = f.makeSetUp();
    app.startUp();

    QCOMPARE(app.tray().icon()->toolTip(), QStringLiteral("KorvaMAIL POP3Retriever"));
    QCOMPARE(app.tray().icon()->contextMenu(), app.tray().menu());
    const QList<QAction*> actions = app.tray().menu()->actions();
    QCOMPARE(actions.size(), 4);
    QCOMPARE(actions[0]->text(), QStringLiteral("Options"));
    QVERIFY(actions[1]->isSeparator());
    QCOMPARE(actions[2]->text(), QStringLiteral("Upgrade"));
    QCOMPARE(actions[3]->text(), QStringLiteral("Exit"));

    // Upgrade: the popup says a check begins, and the entry is greyed while the check is pending.
    actions[2]->trigger();
    QVERIFY(!actions[2]->isEnabled());
    QCOMPARE(popupLabel(app.popups()->CurrentPopup(), "LVen(1)"), Lookup(Msg::msgCheckingForUpdate, u"en"));
    QVERIFY(app.updates().findChild<QTimer*>(QStringLiteral("Timer_upg2"))->isActive());
}

void TestFrmMain::hoverShowsCurrentStepOnlyDuringPass() {
    ShellFixture f;
    Application& app = f.makeSetUp();
    app.startUp();
    auto* hoverTimer = app.tray().findChild<QTimer*>(QStringLiteral("TimerPOPNow"));

    // While the welcome popup is on display, resting on the icon starts nothing.
    app.tray().pointerRests();
    QVERIFY(!hoverTimer->isActive());
    app.popups()->ClosePopup();

    // No retrieval pass: nothing is shown.
    app.tray().pointerRests();
    QVERIFY(hoverTimer->isActive());
    QTRY_VERIFY(!hoverTimer->isActive());
    QVERIFY(!app.popups()->CurrentPopup());

    // During a pass the current step appears, once per rest.
    app.progress()->beginPass(Lookup(Msg::msgReceivingMail, u"en"));
    app.progress()->setStepLabel(QStringLiteral("Downloading message 3"));
    app.tray().pointerRests();
    QTRY_VERIFY(app.popups()->CurrentPopup());
    Ven* popup = app.popups()->CurrentPopup();
    QCOMPARE(popupLabel(popup, "LVen(0)"), QStringLiteral("KorvaMAIL"));
    QCOMPARE(popupLabel(popup, "LVen(1)"), QStringLiteral("Downloading message 3"));
    QCOMPARE(popupLabel(popup, "LVen(2)"), QString());
    QVERIFY(!hoverTimer->isActive());
    app.tray().pointerRests();
    QVERIFY(!hoverTimer->isActive());
    QCOMPARE(app.popups()->CurrentPopup(), popup);
}

Q_LOGGING_CATEGORY(lcDiagnosticsTest, "postern.test")

// The diagnostics button, named and with its mnemonic in each language: its menu opens the log's folder in the file
// manager and puts a summary for support on the clipboard: the version, the settings without the service word,
// and the log's last lines.
void TestFrmMain::diagnosticsOpenTheLogFolderAndCopyASummary_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("&Diagnostics")
                        << QStringList{QStringLiteral("Open the &log folder"),
                                       QStringLiteral("&Copy a summary for support")};
    QTest::newRow("es") << QStringLiteral("es") << QStringLiteral("&Diagnóstico")
                        << QStringList{QStringLiteral("Abrir la carpeta del &registro"),
                                       QStringLiteral("&Copiar un resumen para el soporte")};
    QTest::newRow("de") << QStringLiteral("de") << QStringLiteral("&Diagnose")
                        << QStringList{QStringLiteral("&Protokollordner öffnen"),
                                       QStringLiteral("&Zusammenfassung für den Support kopieren")};
}

void TestFrmMain::diagnosticsOpenTheLogFolderAndCopyASummary() {
    QFETCH(QString, language);
    QFETCH(QString, button);
    QFETCH(QStringList, entries);
    ShellFixture f;
    f.timings.updateDelayMs = 60000;
    const QString secret = QStringLiteral("Kx7serviceWordQ");
    f.set(Setting::ServiceWord, secret);
    LogConfig log;
    log.folder = f.dir.filePath(QStringLiteral("state/KorvaMAIL"));
    log.toStandardError = false;
    QVERIFY(LogFile::install(log));
    const auto uninstall = qScopeGuard([] { LogFile::uninstall(); });
    Application& app = f.makeSetUp(language);
    app.startUp();
    app.showOptions();
    auto* diagnostics = control<QPushButton>(app.options(), "Cmd_diagnostics");
    QVERIFY(diagnostics && diagnostics->isVisible());
    // Its caption with a letter of its own in this window, which need not be the catalogue's.
    QCOMPARE(WithoutMnemonic(diagnostics->text()), WithoutMnemonic(button));
    QVERIFY(diagnostics->text().contains(u'&'));
    QCOMPARE(diagnostics->accessibleName(), WithoutMnemonic(button));
    QVERIFY(diagnostics->menu());
    const QList<QAction*> actions = diagnostics->menu()->actions();
    QCOMPARE(actions.size(), 2);
    QCOMPARE((QStringList{actions.at(0)->text(), actions.at(1)->text()}), entries);

    actions.at(0)->trigger();
    QCOMPARE(f.browser.opened, QList<QUrl>{QUrl::fromLocalFile(log.folder)});

    qCInfo(lcDiagnosticsTest) << "the last line before the copy";
    actions.at(1)->trigger();
    const QString summary = QGuiApplication::clipboard()->text();
    for (const QString& expected : QStringList{QStringLiteral("postern 1.02\n"),
                                               QStringLiteral("\"ListenPort\"=\"%1\"").arg(f.get(Setting::ListenPort)),
                                               QStringLiteral("\"ServiceWord\"=\"(set)\""),
                                               QStringLiteral("log: ") + log.folder + QStringLiteral("/postern.log"),
                                               QStringLiteral("info postern.test: the last line before the copy")})
        QVERIFY2(summary.contains(expected), qPrintable(expected + QStringLiteral(" not in:\n") + summary));
    QVERIFY(!summary.contains(secret));
}

QTEST_MAIN(TestFrmMain)
#include "tst_frm_main.moc"
