// Desktop integration: `cmake --install` puts the program, its menu entry and its icons where the desktop looks,
// and the installed program's first start writes an autostart entry that starts the installed program.
#include "platform/autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace postern;

namespace {

// The entry's keys of the [Desktop Entry] group, without the localised ones.
QMap<QString, QString> desktopKeys(const QString& path) {
    QMap<QString, QString> keys;
    QFile file(path);
    // An unreadable file, or one whose first line is not exactly the group header, yields an empty
    // map, so every value the test then reads compares as an empty string.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    if (lines.value(0) != u"[Desktop Entry]")
        return keys;
    // Group headers and lines with nothing before the first = are skipped; a key holding a
    // bracket, a localised variant such as Name[de], is left out, and a repeated key keeps its
    // last value.
    for (const QString& line : lines.mid(1)) {
        const qsizetype eq = line.indexOf(u'=');
        if (line.startsWith(u'[') || eq <= 0)
            continue;
        const QString key = line.left(eq);
        if (!key.contains(u'['))
            keys.insert(key, line.mid(eq + 1));
    }
    return keys;
}

} // namespace

class TestInstall : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void installsProgramEntryAndIcons();
    void installedProgramRegistersItselfForLogOn();

private:
    // The install prefix shared by both tests: initTestCase installs into it once, and it is
    // deleted together with the test object.
    QTemporaryDir m_prefix;
};

void TestInstall::initTestCase() {
    QVERIFY(m_prefix.isValid());
    QProcess install;
    // Merged output lets the failure message carry cmake's own log; the install may take up to two
    // minutes.
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(
        QStringLiteral(POSTERN_CMAKE_COMMAND),
        {QStringLiteral("--install"), QStringLiteral(POSTERN_BUILD_DIR), QStringLiteral("--prefix"), m_prefix.path()});
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0, install.readAll().constData());
}

void TestInstall::installsProgramEntryAndIcons() {
    const QFileInfo program(m_prefix.filePath(QStringLiteral("bin/postern")));
    QVERIFY(program.isFile());
    QVERIFY(program.isExecutable());

    const QMap<QString, QString> entry =
        desktopKeys(m_prefix.filePath(QStringLiteral("share/applications/postern.desktop")));
    QCOMPARE(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
    QCOMPARE(entry.value(QStringLiteral("Exec")), QStringLiteral("postern"));
    QCOMPARE(entry.value(QStringLiteral("Icon")), QStringLiteral("postern"));
    QCOMPARE(entry.value(QStringLiteral("Name")), QStringLiteral("KorvaMAIL POP3Retriever"));
    QCOMPARE(entry.value(QStringLiteral("Terminal")), QStringLiteral("false"));

    // Each hicolor size directory must hold a PNG of exactly that size in pixels, next to one
    // scalable SVG.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString path = m_prefix.filePath(QStringLiteral("share/icons/hicolor/%1x%1/apps/postern.png").arg(size));
        QVERIFY2(QFile::exists(path), qPrintable(path));
        QCOMPARE(QImage(path).size(), QSize(size, size));
    }
    QVERIFY(QFile::exists(m_prefix.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/postern.svg"))));
}

void TestInstall::installedProgramRegistersItselfForLogOn() {
    // A fresh home and fresh XDG directories keep the program's settings and autostart entry away
    // from the user's real ones; the runtime directory is created beforehand, and the offscreen
    // platform lets the program run without a display.
    QTemporaryDir home;
    const QString runtime = home.filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkpath(runtime));
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(m_prefix.filePath(QStringLiteral("bin/postern")), {});
    QVERIFY(program.waitForStarted());

    // The first start ticks "load at log-on", which writes the autostart entry.
    const QString entry = home.filePath(QStringLiteral("config/autostart/KorvaMAIL.desktop"));
    // The wait ends when the entry appears or when the program exits, so an early exit fails on
    // the next line instead of waiting out the 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(entry) || program.state() == QProcess::NotRunning, 30000);
    QCOMPARE(program.state(), QProcess::Running);
    // The entry must name the installed binary through the canonical prefix path, so a temporary
    // directory reached through a symlink still compares equal.
    QCOMPARE(autostart::read(entry), QDir(m_prefix.path()).canonicalPath() + QStringLiteral("/bin/postern"));

    QSignalSpy finished(&program, &QProcess::finished);
    // The program must treat the termination request as a normal shutdown and exit with code 0
    // within 15 seconds.
    program.terminate();
    QVERIFY(finished.wait(15000));
    QCOMPARE(program.exitCode(), 0);
}

QTEST_MAIN(TestInstall)
#include "tst_install.moc"
