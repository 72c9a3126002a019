// The folders the program uses and the single-instance lock.
#include "platform/paths.h"
#include "platform/singleinstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <sys/stat.h>

using namespace postern;
using namespace Qt::StringLiterals;

namespace {

// stat follows symbolic links, so a link reports its target's mode. A missing path gives 0, which
// fails any comparison against 0700.
unsigned modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Run as a child of the test: takes the lock, says so, and holds it until its standard input closes or it is
// killed (which leaves the lock file behind, as a crash would).
int holdLock(const QString& path) {
    SingleInstance instance(path);
    // Exit code 2 means the lock was refused; the parent relies only on the "locked" line, not on
    // this code.
    if (!instance.tryLock())
        return 2;
    std::fputs("locked\n", stdout);
    std::fflush(stdout);
    // The loop blocks until the parent closes its write channel. The lock is therefore held
    // exactly as long as the parent wants, and the function then returns so that instance goes out
    // of scope.
    while (std::getchar() != EOF) {
    }
    return 0;
}

} // namespace

// init runs before each test function and points the XDG variables into a fresh temporary folder,
// so the paths functions never touch the user's real folders.
class TstPathsInstance : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void followsXdgVariables();
    void homeDefaultsWhenUnsetOrRelative();
    void cacheDirIsCreatedPrivate();
    void runtimeDirFallsBackToCacheDir();
    void ensurePrivateDir();
    void ensureDirLeavesExistingFoldersAlone();
    void privateFoldersRefuseLinks_data();
    void privateFoldersRefuseLinks();

    void lockFileInRuntimeDir();
    void secondLockInTheSameProcessFails();
    void lockHeldByAnotherProcess();
    void staleLockOfACrashedProcessIsTakenOver();
    void lockThatCannotBeMadeDoesNotStopTheProgram();

private:
    void startHolder(QProcess& child, const QString& lockPath);

    // A new temporary folder is made in init and deleted in cleanup, removing everything a test
    // created.
    std::unique_ptr<QTemporaryDir> m_dir;
    // HOME is saved so that a test that changes it can be undone in cleanup; the XDG variables are
    // simply set again by the next init.
    QByteArray m_home;
};

void TstPathsInstance::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_home = qgetenv("HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->path() + u"/config"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir->path() + u"/cache"));
    // The runtime folder must exist, because a missing one is replaced by the cache folder, as
    // runtimeDirFallsBackToCacheDir shows.
    QVERIFY(QDir().mkpath(m_dir->path() + u"/run"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir->path() + u"/run"));
}

void TstPathsInstance::cleanup() {
    qputenv("HOME", m_home);
    m_dir.reset();
}

void TstPathsInstance::followsXdgVariables() {
    const QString base = m_dir->path();
    QCOMPARE(paths::configHome(), QString(base + u"/config"));
    QCOMPARE(paths::configDir(), QString(base + u"/config/KorvaMAIL"));
    QCOMPARE(paths::settingsFile(), QString(base + u"/config/KorvaMAIL/settings.reg"));
    QCOMPARE(paths::autostartFile(), QString(base + u"/config/autostart/KorvaMAIL.desktop"));
    QCOMPARE(paths::cacheDir(), QString(base + u"/cache/KorvaMAIL"));
    QCOMPARE(paths::runtimeDir(), QString(base + u"/run"));
    QVERIFY(!QFileInfo::exists(paths::configDir())); // naming a folder does not create it
}

void TstPathsInstance::homeDefaultsWhenUnsetOrRelative() {
    const QString home = m_dir->path() + u"/home";
    QVERIFY(QDir().mkpath(home));
    qputenv("HOME", QFile::encodeName(home));
    qunsetenv("XDG_CONFIG_HOME");
    // Only an absolute XDG path is used; otherwise HOME with ".cache" or ".config" is used
    // instead.
    qputenv("XDG_CACHE_HOME", "relative/cache"); // not absolute: ignored, as the XDG rules say
    QCOMPARE(paths::configDir(), QString(home + u"/.config/KorvaMAIL"));
    QCOMPARE(paths::autostartFile(), QString(home + u"/.config/autostart/KorvaMAIL.desktop"));
    QCOMPARE(paths::cacheDir(), QString(home + u"/.cache/KorvaMAIL"));
    // An empty variable is treated like an unset one and falls back to HOME/.config.
    qputenv("XDG_CONFIG_HOME", "");
    QCOMPARE(paths::settingsFile(), QString(home + u"/.config/KorvaMAIL/settings.reg"));
}

// init only sets XDG_CACHE_HOME, so cacheDir must create both that folder and the program folder
// below it, each as 0700.
void TstPathsInstance::cacheDirIsCreatedPrivate() {
    const QString dir = paths::cacheDir();
    QVERIFY(QFileInfo(dir).isDir());
    QCOMPARE(modeOf(dir), 0700u);
    QCOMPARE(modeOf(m_dir->path() + u"/cache"), 0700u);
}

// The fallback applies both when the variable is unset and when it names a folder that does not
// exist. Falling back also creates the cache folder.
void TstPathsInstance::runtimeDirFallsBackToCacheDir() {
    qunsetenv("XDG_RUNTIME_DIR");
    QCOMPARE(paths::runtimeDir(), QString(m_dir->path() + u"/cache/KorvaMAIL"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir->path() + u"/gone"));
    QCOMPARE(paths::runtimeDir(), QString(m_dir->path() + u"/cache/KorvaMAIL"));
    QVERIFY(QFileInfo(paths::runtimeDir()).isDir());
}

// ensurePrivateDir creates every missing level as 0700 and tightens an existing folder from 0755
// back to 0700. It fails for a plain file, for anything below a file and for an empty path.
void TstPathsInstance::ensurePrivateDir() {
    const QString nested = m_dir->path() + u"/a/b/c";
    QVERIFY(paths::ensurePrivateDir(nested));
    QCOMPARE(modeOf(nested), 0700u);
    QCOMPARE(modeOf(m_dir->path() + u"/a"), 0700u);

    QVERIFY(::chmod(QFile::encodeName(nested).constData(), 0755) == 0);
    QVERIFY(paths::ensurePrivateDir(nested));
    QCOMPARE(modeOf(nested), 0700u);

    QFile file(m_dir->path() + u"/plain");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(!paths::ensurePrivateDir(file.fileName()));
    QVERIFY(!paths::ensurePrivateDir(file.fileName() + u"/below"));
    QVERIFY(!paths::ensurePrivateDir(QString()));
}

// A symbolic link where one of the program's own folders belongs is refused: nothing is created behind it and its
// target's mode stays as it was. Folders above them that exist are the user's, and are used as they are.
void TstPathsInstance::privateFoldersRefuseLinks_data() {
    QTest::addColumn<QString>("folder"); // below the temporary folder
    QTest::newRow("cache folder") << u"cache/KorvaMAIL"_s;
    QTest::newRow("settings folder") << u"config/KorvaMAIL"_s;
    QTest::newRow("kept deletions") << u"config/KorvaMAIL/deletions"_s;
}

void TstPathsInstance::privateFoldersRefuseLinks() {
    QFETCH(QString, folder);
    const QString target = m_dir->path() + u"/elsewhere"_s;
    QVERIFY(QDir().mkpath(target));
    QVERIFY(::chmod(QFile::encodeName(target).constData(), 0755) == 0);
    const QString path = m_dir->path() + u'/' + folder;
    // Only the parent is made as a real folder, so only the last component of the path is the
    // link.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QVERIFY(QFile::link(target, path));

    QVERIFY(!paths::ensurePrivateDir(path));
    QVERIFY(!paths::ensurePrivateDir(path + u"/below"_s));
    // Opening the linked folder is refused with -1, just as creating it is.
    QCOMPARE(paths::openPrivateDir(path), -1);
    if (folder == u"cache/KorvaMAIL")
        QCOMPARE(paths::cacheDir(), path); // named, not made: its users find it unusable
    QVERIFY(QFileInfo(path).isSymLink());
    QCOMPARE(modeOf(target), 0755u);
    // Hidden is included so that a dot file created through the link would also be found.
    QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// ensureDir makes a missing folder 0700 but leaves an existing parent's 0755 as it is, unlike
// ensurePrivateDir, which tightens every level.
void TstPathsInstance::ensureDirLeavesExistingFoldersAlone() {
    const QString shared = m_dir->path() + u"/shared";
    QVERIFY(QDir().mkpath(shared));
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), 0755) == 0);
    QVERIFY(paths::ensureDir(shared + u"/autostart"));
    QCOMPARE(modeOf(shared), 0755u);
    QCOMPARE(modeOf(shared + u"/autostart"), 0700u);
}

void TstPathsInstance::lockFileInRuntimeDir() {
    // The default constructor puts the lock, and the socket beside it, in the runtime folder set
    // by init.
    SingleInstance instance;
    QCOMPARE(instance.lockPath(), QString(m_dir->path() + u"/run/KorvaMAIL.lock"));
    // A second start finds the running copy's ear beside its lock.
    QCOMPARE(instance.socketPath(), QString(m_dir->path() + u"/run/KorvaMAIL.socket"));
    QVERIFY(!instance.isLocked());
    QVERIFY(instance.tryLock());
    QVERIFY(instance.isLocked());
    QVERIFY(QFileInfo::exists(instance.lockPath()));
    QVERIFY(instance.tryLock()); // again: still ours
    instance.unlock();
    // unlock removes the lock file, so a later start finds no lock at all.
    QVERIFY(!QFileInfo::exists(instance.lockPath()));
}

// A lock taken in this same process still blocks a second instance. Destroying the losing instance
// leaves the winner's file in place, and once the winner unlocks, a new instance succeeds.
void TstPathsInstance::secondLockInTheSameProcessFails() {
    SingleInstance first;
    QVERIFY(first.tryLock());
    {
        SingleInstance second;
        QVERIFY(!second.tryLock());
        QVERIFY(!second.isLocked());
    }
    QVERIFY(QFileInfo::exists(first.lockPath())); // the loser did not remove it
    first.unlock();
    SingleInstance third;
    QVERIFY(third.tryLock());
}

// The same test binary is started with --hold-lock. Output may arrive in pieces, so the lambda
// collects it until the "locked" line appears or the child exits, for up to 20 seconds.
void TstPathsInstance::startHolder(QProcess& child, const QString& lockPath) {
    QByteArray out;
    connect(&child, &QProcess::readyReadStandardOutput, &child, [&] { out += child.readAllStandardOutput(); });
    child.start(QCoreApplication::applicationFilePath(), {u"--hold-lock"_s, lockPath});
    QTRY_VERIFY_WITH_TIMEOUT(out.contains("locked\n") || child.state() == QProcess::NotRunning, 20000);
    // A failed QVERIFY only returns from this helper, which is why each caller checks
    // currentTestFailed before going on.
    QVERIFY2(out.contains("locked\n"), child.readAllStandardError().constData());
    // The lambda captures the local out by reference, so it is disconnected before this function
    // returns.
    disconnect(&child, &QProcess::readyReadStandardOutput, &child, nullptr);
}

void TstPathsInstance::lockHeldByAnotherProcess() {
    const QString path = m_dir->path() + u"/run/KorvaMAIL.lock";
    QProcess child;
    startHolder(child, path);
    if (QTest::currentTestFailed())
        return;

    SingleInstance instance;
    QVERIFY(!instance.tryLock());
    QVERIFY(!instance.tryLock()); // asking again does not wait or steal

    // The other copy ends normally: its lock goes with it.
    QSignalSpy finished(&child, &QProcess::finished);
    // Closing the child's standard input makes getchar return EOF, so holdLock returns 0 and
    // releases the lock normally.
    child.closeWriteChannel();
    QVERIFY(finished.wait(20000));
    QCOMPARE(child.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(instance.tryLock());
}

void TstPathsInstance::staleLockOfACrashedProcessIsTakenOver() {
    const QString path = m_dir->path() + u"/run/KorvaMAIL.lock";
    QProcess child;
    startHolder(child, path);
    if (QTest::currentTestFailed())
        return;
    QSignalSpy finished(&child, &QProcess::finished);
    // kill ends the child without letting it clean up, so the lock file stays behind. A new
    // instance must still take it over, and a second instance in this process must still be
    // refused.
    child.kill();
    QVERIFY(finished.wait(20000));
    QVERIFY(QFileInfo::exists(path)); // left behind, as after a crash

    SingleInstance instance;
    QVERIFY(instance.tryLock());
    QVERIFY(instance.isLocked());
    SingleInstance other;
    QVERIFY(!other.tryLock());
}

void TstPathsInstance::lockThatCannotBeMadeDoesNotStopTheProgram() {
    // A folder where the lock's folder should be: no lock can be made, yet the program runs.
    QFile blocker(m_dir->path() + u"/notafolder");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SingleInstance instance(blocker.fileName() + u"/KorvaMAIL.lock");
    // ignoreMessage keeps the expected warning out of the output and fails the test if it is never
    // emitted. tryLock still returns true, so the program runs without a lock.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cannot create the single-instance lock"_s));
    QVERIFY(instance.tryLock());
}

// main is written by hand so that the same binary can act as the lock-holding child when started
// with "--hold-lock <path>". Otherwise it runs the tests.
int main(int argc, char** argv) {
    if (argc == 3 && qstrcmp(argv[1], "--hold-lock") == 0) {
        QCoreApplication app(argc, argv);
        return holdLock(QFile::decodeName(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TstPathsInstance test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_paths_instance.moc"
