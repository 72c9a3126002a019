// The program on a real X server (Xvfb) beside a real XEmbed tray (trayer), seen and driven from outside as a user
// would: with xdotool's clicks and keys, and xwininfo's and xdotool's view of the windows. The tray icon is
// embedded in the tray; a click on it shows the options window; its menu's entries, in order, show the options
// window, start a version check and end the program; a second start shows the running copy's options window; the
// windows stand in the free area above the tray's panel; the port notice leaves the keyboard focus where it was.
// Without a tray: the wizard preselects the mail program installed, its Finished starts the local POP3 server, the
// options window stands shown and its Exit ends the program; with every port taken a window says so until it is
// closed; a start asking for Wayland where no compositor answers runs on X11. Every window the program shows
// carries its icon.
#include "fallback_port.h"

#include "catalogue/catalogue.h"
#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace postern;
using postern::test::FallbackPortTurn;

// Waits until the condition holds, for at most timeout milliseconds of real time. QTRY_ counts its polls rather
// than the time they take, and after a miss polls twice as long again to say by how much; every poll here runs X
// tools, so a wait that missed would last many times its bound.
#define WAIT_VERIFY(condition, timeout)                                                                                \
    QVERIFY2(QTest::qWaitFor([&] { return bool(condition); }, timeout), "not within " #timeout " ms: " #condition)

namespace {

struct XWindow {
    QString id;
    QString name;
    QRect rect; // on the root window

    bool operator==(const XWindow& other) const { return id == other.id; }
};

quint16 freePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : quint16(0);
}

// The options window's size and place: 5085 x 2010 twips, 400 twips above the bottom of the free area.
constexpr QSize OptionsSize(339, 134);
constexpr int OptionsGap = 27;
// The port notice: 5460 x 1140 twips, centred in the free area.
constexpr QSize NoticeSize(364, 76);
// The popup: 2895 twips wide, its bottom edge 340 twips above the bottom of the free area once it has risen.
constexpr int PopupWidth = 193;
constexpr int PopupGap = 23;
const QString Caption = QStringLiteral("KorvaMAIL POP3Retriever");
// The wizard: 7140 x 5190 twips. Its pages start 795 twips down; every Next (and Finish) stands at the same place.
constexpr QSize WizardSize(476, 346);
constexpr QPoint WizardNext(445, 231);
// Page one's "Yes" (Opc_Step1(0)); the centres of the mail-program page's Linux options Opt_step7(11..14).
constexpr QPoint WizardYes(59, 139);
constexpr int ProgramOptionLeft = 21;
constexpr int ProgramOptionTops[] = {91, 112, 133, 154};
// The options window's Exit, shown when there is no tray.
constexpr QPoint OptionsExit(298, 114);

// The settings of a user: language English; the wizard done or not; the local server on listenPort.
void writeSettings(const QString& home, bool wizardDone, quint16 listenPort, bool portNotice) {
    const QString config = home + QStringLiteral("/config");
    SettingsStore settings(config + QStringLiteral("/KorvaMAIL/settings.reg"),
                           config + QStringLiteral("/autostart/KorvaMAIL.desktop"));
    settings.set(Setting::Language, QStringLiteral("en"));
    if (wizardDone)
        settings.set(Setting::WizardDone, QStringLiteral("True"));
    settings.set(Setting::LoadAtStartup, QStringLiteral("0"));
    settings.set(Setting::AutoUpdate, QStringLiteral("0"));
    settings.set(Setting::ShowPortNotice, portNotice ? QStringLiteral("1") : QStringLiteral("0"));
    settings.set(Setting::PopHost, QStringLiteral("127.0.0.1:%1").arg(freePort()));
    settings.set(Setting::WebHost, QStringLiteral("127.0.0.1:%1").arg(freePort()));
    settings.set(Setting::ListenPort, QString::number(listenPort));
}

} // namespace

class TestDesktopXvfb : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void trayIconMenuAndSecondStart();
    // From here on without a tray.
    void wizardWithoutTray();
    void noPortWindow();
    void waylandAskedForWithoutCompositor();

private:
    // Runs an X client on the test's display and returns what it printed.
    QString x(const QString& tool, const QStringList& arguments, int* exitCode = nullptr);
    QProcessEnvironment displayEnvironment() const;
    void startProgram(QProcess& program, const QString& home = {}, const QProcessEnvironment& extra = {});
    void stopTray();
    // Whether the window carries an icon (_NET_WM_ICON), as a task bar or window switcher shows it.
    bool hasIcon(const XWindow& window);
    // The mean brightness (0 to 1) of the 5 x 5 pixels around a point of the screen.
    double brightness(QPoint centre);
    void click(const XWindow& window, QPoint at);
    QList<XWindow> visibleWindows();
    XWindow windowOf(const QString& name, QSize size);
    QString trayIcon();
    QString focus() { return x(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed(); }
    bool openMenu(const QString& icon, XWindow& menu);

    QTemporaryDir m_home;
    QProcess m_xvfb;
    QProcess m_trayer;
    QString m_display;
    QString m_panel;
    QRect m_workArea;
};

QString TestDesktopXvfb::x(const QString& tool, const QStringList& arguments, int* exitCode) {
    QProcess process;
    process.setProcessEnvironment(displayEnvironment());
    process.start(tool, arguments);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
    }
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QProcessEnvironment TestDesktopXvfb::displayEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("XAUTHORITY"));
    // No session bus: the icon goes to the XEmbed tray, not to a StatusNotifierItem host elsewhere.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    return env;
}

void TestDesktopXvfb::initTestCase() {
    for (const char* tool : {"Xvfb", "trayer", "xdotool", "xwininfo", "xprop", "import"}) {
        QVERIFY2(
            !QStandardPaths::findExecutable(QLatin1StringView(tool)).isEmpty(),
            qPrintable(
                QStringLiteral("%1 is missing (scripts/install-deps.sh installs it)").arg(QLatin1StringView(tool))));
    }
    QVERIFY(m_home.isValid());

    // Xvfb picks a free display and says which. -noreset: by default an X server starts over when its last client
    // has gone (here: the tray stopped, the program ended), and a program that connects meanwhile is turned away.
    m_xvfb.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                  QStringLiteral("1280x800x24"), QStringLiteral("-dpi"), QStringLiteral("96"),
                  QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
    QVERIFY2(m_xvfb.waitForStarted(), qPrintable(m_xvfb.errorString()));
    WAIT_VERIFY(m_xvfb.canReadLine() || m_xvfb.state() == QProcess::NotRunning, 20000);
    const QByteArray number = m_xvfb.readLine().trimmed();
    QVERIFY2(!number.isEmpty(), m_xvfb.readAllStandardError().constData());
    m_display = QStringLiteral(":") + QString::fromLatin1(number);
    int answered = -1;
    x(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")}, &answered);
    QVERIFY2(answered == 0, qPrintable(QStringLiteral("display %1 does not answer; Xvfb said: %2")
                                           .arg(m_display, QString::fromLocal8Bit(m_xvfb.readAllStandardError()))));

    // The tray: a panel along the bottom edge of the screen, at its right end.
    m_trayer.setProcessEnvironment(displayEnvironment());
    m_trayer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_trayer.start(QStringLiteral("trayer"),
                   {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                    QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                    QStringLiteral("--width"), QStringLiteral("200"), QStringLiteral("--height"), QStringLiteral("32"),
                    QStringLiteral("--SetPartialStrut"), QStringLiteral("true")});
    QVERIFY2(m_trayer.waitForStarted(), qPrintable(m_trayer.errorString()));
    WAIT_VERIFY(!(m_panel = x(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                          QStringLiteral("--name"), QStringLiteral("^panel$")})
                                .trimmed())
                        .isEmpty() ||
                    m_trayer.state() == QProcess::NotRunning,
                20000);
    QVERIFY2(!m_panel.isEmpty(),
             qPrintable(QStringLiteral("no tray panel on display %1 (trayer %2); Xvfb said: %3")
                            .arg(m_display,
                                 m_trayer.state() == QProcess::NotRunning ? QStringLiteral("ended")
                                                                          : QStringLiteral("running"),
                                 QString::fromLocal8Bit(m_xvfb.readAllStandardError()))));
    m_panel = m_panel.section(u'\n', 0, 0);

    // There is no window manager: the free area it would work out from the panel's strut is set as it would.
    const QString strut = x(QStringLiteral("xprop"), {QStringLiteral("-id"), m_panel, QStringLiteral("_NET_WM_STRUT")});
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)")).match(strut);
    QVERIFY2(m.hasMatch(), qPrintable(strut));
    const int left = m.captured(1).toInt(), right = m.captured(2).toInt(), top = m.captured(3).toInt(),
              bottom = m.captured(4).toInt();
    QCOMPARE(bottom, 32);
    m_workArea = QRect(left, top, 1280 - left - right, 800 - top - bottom);
    x(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-f"), QStringLiteral("_NET_WORKAREA"),
                                QStringLiteral("32c"), QStringLiteral("-set"), QStringLiteral("_NET_WORKAREA"),
                                QStringLiteral("%1, %2, %3, %4")
                                    .arg(m_workArea.x())
                                    .arg(m_workArea.y())
                                    .arg(m_workArea.width())
                                    .arg(m_workArea.height())});
}

void TestDesktopXvfb::cleanupTestCase() {
    for (QProcess* process : {&m_trayer, &m_xvfb}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(10000))
                process->kill();
            process->waitForFinished();
        }
    }
}

void TestDesktopXvfb::startProgram(QProcess& program, const QString& home, const QProcessEnvironment& extra) {
    const QString dir = home.isEmpty() ? m_home.path() : home;
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/run")));
    QVERIFY(QFile::setPermissions(dir + QStringLiteral("/run"),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QProcessEnvironment env = displayEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), dir);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir + QStringLiteral("/run"));
    for (const QString& name : extra.keys())
        env.insert(name, extra.value(name));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(POSTERN_BINARY), {});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
}

QList<XWindow> TestDesktopXvfb::visibleWindows() {
    QList<XWindow> windows;
    const QStringList ids = x(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                          QStringLiteral("--classname"), QStringLiteral("^postern$")})
                                .split(u'\n', Qt::SkipEmptyParts);
    static const QRegularExpression place(QStringLiteral("Position: (-?\\d+),(-?\\d+).*\\n.*Geometry: (\\d+)x(\\d+)"));
    for (const QString& id : ids) {
        const QRegularExpressionMatch m =
            place.match(x(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), id}));
        if (!m.hasMatch())
            continue; // gone in the meantime
        XWindow window;
        window.id = id;
        window.name = x(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id});
        window.name.chop(1); // its line end
        window.rect = QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
        windows.append(window);
    }
    return windows;
}

void TestDesktopXvfb::stopTray() {
    if (m_trayer.state() == QProcess::NotRunning)
        return;
    m_trayer.terminate();
    QVERIFY(m_trayer.waitForFinished(10000));
    // Nothing owns the tray selection any more.
    WAIT_VERIFY(x(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                              QStringLiteral("--name"), QStringLiteral("^panel$")})
                    .trimmed()
                    .isEmpty(),
                60000);
}

bool TestDesktopXvfb::hasIcon(const XWindow& window) {
    const QString icon = x(QStringLiteral("xprop"), {QStringLiteral("-id"), window.id, QStringLiteral("_NET_WM_ICON")});
    // xprop draws each picture of the property under its size: a real picture, not an empty property.
    static const QRegularExpression sized(QStringLiteral("Icon \\((\\d+) x (\\d+)\\):"));
    const QRegularExpressionMatch m = sized.match(icon);
    return m.hasMatch() && m.captured(1).toInt() >= 16 && m.captured(2).toInt() >= 16;
}

double TestDesktopXvfb::brightness(QPoint centre) {
    return x(QStringLiteral("import"),
             {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
              QStringLiteral("5x5+%1+%2").arg(centre.x() - 2).arg(centre.y() - 2), QStringLiteral("-format"),
              QStringLiteral("%[fx:mean]"), QStringLiteral("info:")})
        .trimmed()
        .toDouble();
}

void TestDesktopXvfb::click(const XWindow& window, QPoint at) {
    x(QStringLiteral("xdotool"),
      {QStringLiteral("mousemove"), QStringLiteral("--window"), window.id, QString::number(at.x()),
       QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
}

// The visible window of that name and size, or one with an empty id.
XWindow TestDesktopXvfb::windowOf(const QString& name, QSize size) {
    for (const XWindow& window : visibleWindows()) {
        if (window.name == name && window.rect.size() == size)
            return window;
    }
    return {};
}

// The program's window inside trayer's panel: the embedded icon.
QString TestDesktopXvfb::trayIcon() {
    const QString tree = x(QStringLiteral("xwininfo"), {QStringLiteral("-tree"), QStringLiteral("-id"), m_panel});
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("(0x[0-9a-f]+) \"postern\": \\(\"postern\" \"postern\"\\)")).match(tree);
    return m.hasMatch() ? QString::number(m.captured(1).toUInt(nullptr, 16)) : QString();
}

// A right click on the icon; menu is the window that opens.
bool TestDesktopXvfb::openMenu(const QString& icon, XWindow& menu) {
    const QList<XWindow> before = visibleWindows();
    const auto opened = [&] {
        for (const XWindow& window : visibleWindows()) {
            if (!before.contains(window) && window.rect.width() != PopupWidth) {
                menu = window;
                return true;
            }
        }
        return false;
    };
    // When the menu was last closed from the keyboard, the toolkit often lets the next press on the icon go by
    // (a mouse choice does not); a user clicks again, and so does this test, as long as no menu has come.
    for (int click = 0; click < 6; ++click) {
        x(QStringLiteral("xdotool"),
          {QStringLiteral("mousemove"), QStringLiteral("--window"), icon, QStringLiteral("8"), QStringLiteral("8"),
           QStringLiteral("click"), QStringLiteral("3")});
        if (QTest::qWaitFor(opened, 10000))
            return true;
        qWarning() << "no menu after a right click on the tray icon" << click + 1 << "time(s); on screen:";
        for (const XWindow& window : visibleWindows())
            qWarning() << "  " << window.id << window.name << window.rect;
    }
    return false;
}

void TestDesktopXvfb::trayIconMenuAndSecondStart() {
    // A user's home with the wizard done; the configured port is taken, so the program falls back to 6110, which
    // this test has to itself until the program is gone.
    const FallbackPortTurn turn;
    QVERIFY2(turn.problem().isEmpty(), qPrintable(turn.problem()));
    QTcpServer squatter;
    QVERIFY(squatter.listen(QHostAddress::LocalHost, 0));
    QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("run"))));
    QVERIFY(QFile::setPermissions(m_home.filePath(QStringLiteral("run")),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    {
        const QString config = m_home.filePath(QStringLiteral("config"));
        SettingsStore settings(config + QStringLiteral("/KorvaMAIL/settings.reg"),
                               config + QStringLiteral("/autostart/KorvaMAIL.desktop"));
        settings.set(Setting::Language, QStringLiteral("en"));
        settings.set(Setting::WizardDone, QStringLiteral("True"));
        settings.set(Setting::LoadAtStartup, QStringLiteral("0"));
        settings.set(Setting::AutoUpdate, QStringLiteral("0"));
        settings.set(Setting::ShowPortNotice, QStringLiteral("1"));
        settings.set(Setting::PopHost, QStringLiteral("127.0.0.1:%1").arg(freePort()));
        settings.set(Setting::WebHost, QStringLiteral("127.0.0.1:%1").arg(freePort()));
        settings.set(Setting::ListenPort, QString::number(squatter.serverPort()));
    }

    QProcess program;
    startProgram(program);
    if (QTest::currentTestFailed())
        return;
    const auto cleanup = qScopeGuard([&program] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    });

    // The icon is embedded in the tray.
    QString icon;
    WAIT_VERIFY(!(icon = trayIcon()).isEmpty() || program.state() == QProcess::NotRunning, 20000);
    QCOMPARE(program.state(), QProcess::Running);

    // The welcome popup rises to stand above the panel, in the free area's right corner.
    WAIT_VERIFY(
        [&] {
            for (const XWindow& window : visibleWindows()) {
                if (window.rect.width() == PopupWidth && window.rect.height() > 100)
                    return window.rect.bottom() == m_workArea.bottom() - PopupGap &&
                           window.rect.right() == m_workArea.right();
            }
            return false;
        }(),
        60000);

    // The port notice, centred in the free area. The options window is not shown: the icon stands for it.
    XWindow notice;
    WAIT_VERIFY(!(notice = windowOf(Caption, NoticeSize)).id.isEmpty(), 60000);
    QRect centred(QPoint(), NoticeSize);
    centred.moveCenter(m_workArea.center());
    QCOMPARE(notice.rect.topLeft(), centred.topLeft());
    QVERIFY(windowOf(Caption, OptionsSize).id.isEmpty());
    // Every window shown so far carries the program's icon: the popup and the notice (the tray's own icon window
    // is the picture itself).
    for (const XWindow& window : visibleWindows()) {
        if (window.id != icon)
            QVERIFY2(hasIcon(window), qPrintable(window.name));
    }

    // The menu: its first entry shows the options window. By the time the menu is open the program has handled
    // the notice's mapping, so an activation of the notice would have taken the focus by now.
    XWindow menu;
    QVERIFY(openMenu(icon, menu));
    QVERIFY(notice.id != focus());
    x(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Return")});
    XWindow options;
    WAIT_VERIFY(!(options = windowOf(Caption, OptionsSize)).id.isEmpty(), 60000);
    QCOMPARE(options.rect.topLeft(), QPoint(m_workArea.right() + 1 - OptionsSize.width(),
                                            m_workArea.bottom() + 1 - OptionsSize.height() - OptionsGap));
    QVERIFY(hasIcon(options));

    // The tray with its menu open over the options window, for the README.
    QVERIFY(openMenu(icon, menu));
    const QRect shot = QRect(options.rect.topLeft() - QPoint(40, 20), QPoint(1279, 799));
    const QString pictures = qEnvironmentVariable("POSTERN_PICTURES_DIR", QDir::currentPath());
    const QString picture = QDir(pictures).filePath(QStringLiteral("tray-menu-en.png"));
    x(QStringLiteral("import"),
      {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
       QStringLiteral("%1x%2+%3+%4").arg(shot.width()).arg(shot.height()).arg(shot.x()).arg(shot.y()), picture});
    QVERIFY2(QFile::exists(picture), qPrintable(picture));
    x(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    WAIT_VERIFY(!visibleWindows().contains(menu), 30000);

    // OK puts the options window away; a second start of the program shows it again and ends at once, quietly.
    const auto clickOk = [&] {
        x(QStringLiteral("xdotool"),
          {QStringLiteral("mousemove"), QStringLiteral("--window"), options.id, QStringLiteral("150"),
           QStringLiteral("38"), QStringLiteral("click"), QStringLiteral("1")});
        WAIT_VERIFY(windowOf(Caption, OptionsSize).id.isEmpty(), 30000);
    };
    clickOk();
    QProcess second;
    startProgram(second);
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    WAIT_VERIFY(!(options = windowOf(Caption, OptionsSize)).id.isEmpty(), 60000);
    QCOMPARE(program.state(), QProcess::Running);

    // A click on the icon shows it too.
    clickOk();
    x(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), icon, QStringLiteral("8"),
                                  QStringLiteral("8"), QStringLiteral("click"), QStringLiteral("1")});
    WAIT_VERIFY(!windowOf(Caption, OptionsSize).id.isEmpty(), 60000);

    // The second entry (past the separator) starts a version check, which a popup announces once the welcome
    // popup has gone.
    WAIT_VERIFY(
        [&] {
            for (const XWindow& window : visibleWindows()) {
                if (window.rect.width() == PopupWidth)
                    return false;
            }
            return true;
        }(),
        15000);
    QVERIFY(openMenu(icon, menu));
    x(QStringLiteral("xdotool"),
      {QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    WAIT_VERIFY(
        [&] {
            for (const XWindow& window : visibleWindows()) {
                if (window.rect.width() == PopupWidth)
                    return true;
            }
            return false;
        }(),
        60000);

    // The last entry ends the program, which takes its lock and its socket with it.
    QVERIFY(openMenu(icon, menu));
    x(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(!QFile::exists(m_home.filePath(QStringLiteral("run/KorvaMAIL.lock"))));
    QVERIFY(!QFile::exists(m_home.filePath(QStringLiteral("run/KorvaMAIL.socket"))));
    WAIT_VERIFY(trayIcon().isEmpty(), 30000);
}

// A new user without a tray: the wizard's mail-program page has the program installed here chosen, Finished leaves
// the local server taking mail programs on the port the last page named, the options window stands shown (not
// minimised) and its Exit ends the program.
void TestDesktopXvfb::wizardWithoutTray() {
    stopTray();
    if (QTest::currentTestFailed())
        return;
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const quint16 port = freePort();
    writeSettings(home.path(), false, port, false);
    // The machine has Evolution's menu entry, and no other mail program.
    const QString share = home.filePath(QStringLiteral("share"));
    QVERIFY(QDir().mkpath(share + QStringLiteral("/applications")));
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("bin"))));
    QFile entry(share + QStringLiteral("/applications/org.gnome.Evolution.desktop"));
    QVERIFY(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Evolution\nExec=evolution\n");
    entry.close();
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("XDG_DATA_DIRS"), share);
    extra.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    extra.insert(QStringLiteral("PATH"), home.filePath(QStringLiteral("bin")));

    QProcess program;
    startProgram(program, home.path(), extra);
    if (QTest::currentTestFailed())
        return;
    const auto cleanup = qScopeGuard([&program] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    });

    const QString title = Lookup(postern::Msg::msgWizardTitle, u"en");
    XWindow wizard;
    WAIT_VERIFY(!(wizard = windowOf(title, WizardSize)).id.isEmpty() || program.state() == QProcess::NotRunning, 60000);
    QVERIFY(!wizard.id.isEmpty());
    QVERIFY(hasIcon(wizard));

    // "Yes, I have an account", Next; "not set up yet", Next: the mail programs.
    click(wizard, WizardYes);
    click(wizard, WizardNext);
    click(wizard, WizardNext);
    // Evolution's option is the one marked: its centre is darker than that of every other Linux program's.
    const auto optionCentre = [&](int row) {
        return wizard.rect.topLeft() + QPoint(ProgramOptionLeft, ProgramOptionTops[row]);
    };
    WAIT_VERIFY(
        [&] {
            const double evolution = brightness(optionCentre(1));
            for (const int other : {0, 2, 3}) {
                if (brightness(optionCentre(other)) < evolution + 0.1)
                    return false;
            }
            return true;
        }(),
        60000);
    QVERIFY(program.state() == QProcess::Running);

    // Next: the instructions and the server line; Finished ends the wizard.
    click(wizard, WizardNext);
    click(wizard, WizardNext);
    WAIT_VERIFY(windowOf(title, WizardSize).id.isEmpty() || program.state() != QProcess::Running, 60000);
    QCOMPARE(program.state(), QProcess::Running);

    // A mail program connects to the server the last page named, at once.
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY2(client.waitForConnected(60000), qPrintable(client.errorString()));
    WAIT_VERIFY(client.canReadLine(), 60000);
    QCOMPARE(client.readLine(), QByteArray("+OK SERVER\r\n"));
    client.disconnectFromHost();

    // No tray to find the program in: the options window is shown, with its icon, and its Exit ends the program.
    XWindow options;
    WAIT_VERIFY(!(options = windowOf(Caption, OptionsSize)).id.isEmpty(), 60000);
    QVERIFY(hasIcon(options));
    click(options, OptionsExit);
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(!QFile::exists(home.filePath(QStringLiteral("run/KorvaMAIL.lock"))));
}

// Every port taken: a window says so beside the options window and stays; the log says why; the user closes it
// with Escape and the program runs on.
void TestDesktopXvfb::noPortWindow() {
    stopTray();
    if (QTest::currentTestFailed())
        return;
    FallbackPortTurn turn;
    QVERIFY2(turn.problem().isEmpty(), qPrintable(turn.problem()));
    QTcpServer configured, fallback;
    QVERIFY(configured.listen(QHostAddress::LocalHost, 0));
    QVERIFY(fallback.listen(QHostAddress::LocalHost, postern::test::FallbackPort));
    QTemporaryDir home;
    writeSettings(home.path(), true, configured.serverPort(), true);
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
    QProcess program;
    startProgram(program, home.path(), extra);
    if (QTest::currentTestFailed())
        return;
    const auto cleanup = qScopeGuard([&program] {
        program.kill();
        program.waitForFinished();
    });

    const auto noPortWindow = [this] {
        for (const XWindow& window : visibleWindows()) {
            if (window.name == Caption && window.rect.size() != OptionsSize)
                return window;
        }
        return XWindow{};
    };
    XWindow box;
    WAIT_VERIFY(!(box = noPortWindow()).id.isEmpty() || program.state() != QProcess::Running, 60000);
    QVERIFY(!box.id.isEmpty());
    QVERIFY(hasIcon(box));
    QFile log(home.filePath(QStringLiteral("state/KorvaMAIL/postern.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    QVERIFY2(logged.contains(QStringLiteral("The program could not open any local port for your mail program (ports "
                                            "%1, %2)")
                                 .arg(configured.serverPort())
                                 .arg(postern::test::FallbackPort)
                                 .toUtf8()),
             logged.constData());

    x(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), box.id});
    x(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    WAIT_VERIFY(noPortWindow().id.isEmpty(), 60000);
    QCOMPARE(program.state(), QProcess::Running);
    QVERIFY(!windowOf(Caption, OptionsSize).id.isEmpty());
}

// QT_QPA_PLATFORM=wayland where no compositor answers (or Qt's Wayland plugin is not installed) and an X server is
// there: the program runs on X11 rather than ending.
void TestDesktopXvfb::waylandAskedForWithoutCompositor() {
    stopTray();
    if (QTest::currentTestFailed())
        return;
    QTemporaryDir home;
    QVERIFY(home.isValid());
    writeSettings(home.path(), true, freePort(), false);
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    extra.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("postern-no-compositor"));
    QProcess program;
    startProgram(program, home.path(), extra);
    if (QTest::currentTestFailed())
        return;
    const auto cleanup = qScopeGuard([&program] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    });
    XWindow options;
    WAIT_VERIFY(!(options = windowOf(Caption, OptionsSize)).id.isEmpty() || program.state() == QProcess::NotRunning,
                60000);
    QCOMPARE(program.state(), QProcess::Running);
    QVERIFY(!options.id.isEmpty());
    program.terminate();
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestDesktopXvfb)
#include "tst_desktop_xvfb.moc"
