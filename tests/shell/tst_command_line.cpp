// The installed program's command line: --help and --version answer without a display and without touching the
// user's settings or lock, Qt's own options are still taken, and an unknown option is refused.
#include "web/service_addresses.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace postern;

// Each row starts the installed binary once, in a home of its own that starts empty.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void answersWithoutDisplay_data();
    void answersWithoutDisplay();

private:
    // exitCode stays -1 when the program timed out or crashed, so no expected code can match it.
    struct Run {
        int exitCode = -1;
        QString out;
        QString err;
    };
    // Runs the program as on a machine without any display: no X, no Wayland, no platform chosen.
    Run run(const QStringList& arguments, const QTemporaryDir& home);
};

// The home's config, cache and run folders are only named here, not created, so any folder that
// appears later was made by the program.
TestCommandLine::Run TestCommandLine::run(const QStringList& arguments, const QTemporaryDir& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(POSTERN_BINARY), arguments);
    Run result;
    // On a timeout or crash the child is killed and reaped, and its standard error is kept for the
    // failure message.
    if (!program.waitForFinished(30000) || program.exitStatus() != QProcess::NormalExit) {
        program.kill();
        program.waitForFinished();
        result.err = QStringLiteral("did not end normally: ") + QString::fromLocal8Bit(program.readAllStandardError());
        return result;
    }
    result.exitCode = program.exitCode();
    result.out = QString::fromLocal8Bit(program.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(program.readAllStandardError());
    return result;
}

void TestCommandLine::answersWithoutDisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    // Expected on standard output (empty: nothing) and on standard error.
    QTest::addColumn<QStringList>("outContains");
    QTest::addColumn<QStringList>("errContains");

    // The expected version text ends in a newline, so the output must hold exactly this line, not
    // just begin with it.
    const QString version = QStringLiteral("postern ") + ProgramVersion.toString() + u'\n';
    const QStringList helpLines{QStringLiteral("Usage: "),    QStringLiteral("KorvaMAIL POP3Retriever"),
                                QStringLiteral("-h, --help"), QStringLiteral("-v, --version"),
                                QStringLiteral("--verbose"),  QStringLiteral("--no-tray"),
                                QStringLiteral("--check"),    QStringLiteral("--user <name>")};
    // An empty list means the stream must be entirely empty, not merely free of some text.
    const QStringList none;

    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0 << helpLines << none;
    QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << 0 << helpLines << none;
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0 << QStringList{version} << none;
    QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << 0 << QStringList{version} << none;
    // Qt's options before or after ours, with a separate value and with "=".
    QTest::newRow("Qt options kept") << QStringList{QStringLiteral("-platform"), QStringLiteral("xcb"),
                                                    QStringLiteral("--style=fusion"), QStringLiteral("-reverse"),
                                                    QStringLiteral("--version")}
                                     << 0 << QStringList{version} << none;
    // An unknown option exits with 1, and its message names the option and points to --help.
    QTest::newRow("unknown long option") << QStringList{QStringLiteral("--frobnicate")} << 1 << none
                                         << QStringList{QStringLiteral("frobnicate"), QStringLiteral("--help")};
    QTest::newRow("unknown short option")
        << QStringList{QStringLiteral("-x")} << 1 << none << QStringList{QStringLiteral("'x'")};
    // The refusal wins over --version: nothing may reach standard output.
    QTest::newRow("unknown beside --version")
        << QStringList{QStringLiteral("--version"), QStringLiteral("--frobnicate")} << 1 << none
        << QStringList{QStringLiteral("frobnicate")};
    // --user names the account --check logs in as; alone it means nothing.
    QTest::newRow("--user without --check") << QStringList{QStringLiteral("--user"), QStringLiteral("jane")} << 1
                                            << none << QStringList{QStringLiteral("--user is an option of --check")};
    // --user here lacks its value, so the parse fails even though --check is present.
    QTest::newRow("--user without its name") << QStringList{QStringLiteral("--check"), QStringLiteral("--user")} << 1
                                             << none << QStringList{QStringLiteral("user")};
    // -platform lacks its value, so the run fails even though --help alone would have exited with
    // 0.
    QTest::newRow("Qt option without its value") << QStringList{QStringLiteral("--help"), QStringLiteral("-platform")}
                                                 << 1 << none << QStringList{QStringLiteral("platform")};
}

void TestCommandLine::answersWithoutDisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, outContains);
    QFETCH(QStringList, errContains);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const Run result = run(arguments, home);
    // The failure message includes standard error, since the exit code alone seldom says why.
    QVERIFY2(result.exitCode == exitCode,
             qPrintable(QStringLiteral("exit code %1, stderr: %2").arg(result.exitCode).arg(result.err)));
    if (outContains.isEmpty())
        QCOMPARE(result.out, QString());
    for (const QString& text : outContains)
        QVERIFY2(result.out.contains(text), qPrintable(result.out));
    if (errContains.isEmpty())
        QCOMPARE(result.err, QString());
    for (const QString& text : errContains)
        QVERIFY2(result.err.contains(text), qPrintable(result.err));
    // Answering the command line is all it did: no settings, no lock, no cache.
    QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// The test itself shows no windows, so a core application is enough.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
