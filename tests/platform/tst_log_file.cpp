#include "platform/log_file.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace postern;

namespace {

Q_LOGGING_CATEGORY(lcTest, "postern.test")

int modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

QStringList linesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

LogConfig quietConfig(const QString& folder) {
    LogConfig config;
    config.folder = folder;
    config.toStandardError = false;
    return config;
}

} // namespace

class TestLogFile : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { LogFile::uninstall(); }
    void levels_data();
    void levels();
    void rotatesPastTheSize();
    void refusesLinks_data();
    void refusesLinks();
    void journal();
};

// Info and above by default, debug only when asked; every line with its time, level and category; the file 0600
// in a 0700 folder whose missing parents are made too.
void TestLogFile::levels_data() {
    QTest::addColumn<bool>("debug");
    QTest::addColumn<QStringList>("expected"); // level and text of each line
    QTest::newRow("info level") << false
                                << QStringList{u"info postern.test: started"_qs,
                                               u"warning postern.test: cannot listen"_qs};
    QTest::newRow("debug level") << true
                                 << QStringList{u"debug postern.test: C: USER someone"_qs,
                                                u"info postern.test: started"_qs,
                                                u"warning postern.test: cannot listen"_qs};
}

void TestLogFile::levels() {
    QFETCH(bool, debug);
    QFETCH(QStringList, expected);
    QTemporaryDir home;
    const QString folder = home.path() + u"/state/KorvaMAIL"_qs;
    LogConfig config = quietConfig(folder);
    config.debug = debug;
    QVERIFY(LogFile::install(config));
    qCDebug(lcTest) << "C: USER someone";
    qCInfo(lcTest) << "started";
    qCWarning(lcTest) << "cannot listen";
    const QString file = folder + u"/postern.log"_qs;
    QCOMPARE(LogFile::path(), file);
    const QStringList lines = linesOf(file);
    static const QRegularExpression stamp(u"^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "_qs);
    QStringList withoutTime;
    for (const QString& line : lines) {
        QVERIFY2(stamp.match(line).hasMatch(), qPrintable(line));
        withoutTime << line.mid(24);
    }
    QCOMPARE(withoutTime, expected);
    QCOMPARE(LogFile::lastLines(1), lines.mid(lines.size() - 1));
    QCOMPARE(modeOf(file), 0600);
    QCOMPARE(modeOf(folder), 0700);
    QCOMPARE(modeOf(home.path() + u"/state"_qs), 0700);
}

// Past the size the file moves to postern.log.1 (and that one up); only keptFiles old files stay, none larger
// than the size, and no line is lost between the files that remain.
void TestLogFile::rotatesPastTheSize() {
    QTemporaryDir home;
    LogConfig config = quietConfig(home.path());
    config.maxBytes = 400;
    config.keptFiles = 2;
    QVERIFY(LogFile::install(config));
    for (int i = 0; i < 40; ++i)
        qCInfo(lcTest, "line %d", i);
    const QDir dir(home.path());
    QCOMPARE(dir.entryList(QDir::Files, QDir::Name),
             (QStringList{u"postern.log"_qs, u"postern.log.1"_qs, u"postern.log.2"_qs}));
    QStringList all;
    for (const QString& name : {u"postern.log.2"_qs, u"postern.log.1"_qs, u"postern.log"_qs}) {
        QVERIFY(QFileInfo(dir.filePath(name)).size() <= config.maxBytes);
        QCOMPARE(modeOf(dir.filePath(name)), 0600);
        all << linesOf(dir.filePath(name));
    }
    QVERIFY(!all.isEmpty());
    QVERIFY(all.last().endsWith(u"line 39"_qs));
    const int first = all.first().section(u' ', -1).toInt();
    QVERIFY(first > 0); // the oldest went
    for (int i = 0; i < all.size(); ++i)
        QVERIFY2(all.at(i).endsWith(u"line "_qs + QString::number(first + i)), qPrintable(all.at(i)));
}

// A folder or file that is a symbolic link is not written through: someone else's link must not make the program
// write or widen a file elsewhere.
void TestLogFile::refusesLinks_data() {
    QTest::addColumn<bool>("linkedFolder");
    QTest::newRow("folder is a link") << true;
    QTest::newRow("file is a link") << false;
}

void TestLogFile::refusesLinks() {
    QFETCH(bool, linkedFolder);
    QTemporaryDir home;
    const QString elsewhere = home.path() + u"/elsewhere"_qs;
    QVERIFY(QDir().mkdir(elsewhere));
    const QString target = elsewhere + u"/postern.log"_qs;
    QFile(target).open(QIODevice::WriteOnly);
    QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    const QString folder = home.path() + u"/KorvaMAIL"_qs;
    if (linkedFolder) {
        QVERIFY(QFile::link(elsewhere, folder));
    } else {
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(QFile::link(target, folder + u"/postern.log"_qs));
    }
    QVERIFY(!LogFile::install(quietConfig(folder)));
    qCInfo(lcTest) << "not for that file";
    QCOMPARE(QFileInfo(target).size(), 0);
    QCOMPARE(modeOf(target), 0604);
    QVERIFY(LogFile::path().isEmpty());
}

// JOURNAL_STREAM names standard error by its device and inode; only then do lines carry the journal's priority.
void TestLogFile::journal() {
    QTemporaryDir home;
    QFile file(home.filePath(u"stream"_qs));
    QVERIFY(file.open(QIODevice::WriteOnly));
    struct stat st {};
    QCOMPARE(::fstat(file.handle(), &st), 0);
    const QByteArray stream =
        QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino));
    QVERIFY(LogFile::isJournal(stream, file.handle()));
    QVERIFY(!LogFile::isJournal(QByteArray::number(qulonglong(st.st_dev)) + ':' +
                                    QByteArray::number(qulonglong(st.st_ino) + 1),
                                file.handle()));
    QVERIFY(!LogFile::isJournal(QByteArray(), file.handle()));
    QVERIFY(!LogFile::isJournal("x:y", file.handle()));

    // The same lines with their priority, when standard error is that stream.
    const int saved = ::dup(STDERR_FILENO);
    QVERIFY(::dup2(file.handle(), STDERR_FILENO) >= 0);
    LogConfig config = quietConfig(home.filePath(u"log"_qs));
    config.toStandardError = true;
    config.journalStream = stream;
    LogFile::install(config);
    qCInfo(lcTest) << "checking";
    qCWarning(lcTest) << "cannot listen";
    qCCritical(lcTest) << "broken";
    LogFile::uninstall();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    file.close();
    QCOMPARE(linesOf(file.fileName()),
             (QStringList{u"<6>postern.test: checking"_qs, u"<4>postern.test: cannot listen"_qs,
                          u"<3>postern.test: broken"_qs}));
}

QTEST_GUILESS_MAIN(TestLogFile)
#include "tst_log_file.moc"
