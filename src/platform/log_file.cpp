/*
 * Routes Qt's log messages into a private, size-capped file with numbered older copies, and
 * optionally onto standard error. install() fills the single process-wide State, opens the folder
 * and the file, then puts handler() in place. handler() formats, rotates and appends under State's
 * mutex. uninstall() restores the earlier handler and closes both descriptors.
 */
#include "platform/log_file.h"

#include "platform/atomicfile.h"
#include "platform/paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace postern {

namespace {

const char* const FileName = "postern.log";

// Shared by handler() on any thread; config, the descriptors and size are touched under mutex,
// while installed and previous are touched only by install() and uninstall().
struct State {
    QMutex mutex;
    LogConfig config;
    // The open folder: rotation and reopening go through it by name with the *at calls.
    int dirFd = -1;
    int fileFd = -1;
    // Bytes in the current file: set from fstat at install and raised after each successful write.
    qint64 size = 0;
    bool journal = false;
    QtMessageHandler previous = nullptr;
    bool installed = false;
};

State& state() {
    static State s;
    return s;
}

const char* levelName(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        break;
    }
    return "fatal";
}

// The file itself, opened in the folder already open: never through a link, and only a file of this user's.
int openLogAt(int dirFd) {
    // O_APPEND puts each write at the end. The 0600 here applies only to a new file, hence the
    // mode check below.
    const int fd = ::openat(dirFd, FileName, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() ||
        ((st.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The folder: its parents as the XDG rules make them, the folder itself 0700 and the user's own, not a link.
int openFolder(const QString& folder) {
    const QString clean = QDir::cleanPath(folder);
    const qsizetype slash = clean.lastIndexOf(u'/');
    if (slash > 0 && !paths::ensureDir(clean.left(slash)))
        return -1;
    const QByteArray native = QFile::encodeName(clean);
    // An existing folder is accepted here and checked afterwards through its descriptor.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return -1;
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QByteArray numbered(int n) {
    return QByteArray(FileName) + '.' + QByteArray::number(n);
}

// postern.log becomes postern.log.1, each older one moves up a number, the oldest goes.
void rotate(State& s) {
    ::close(s.fileFd);
    s.fileFd = -1;
    ::unlinkat(s.dirFd, numbered(s.config.keptFiles).constData(), 0);
    for (int i = s.config.keptFiles - 1; i >= 1; --i)
        ::renameat(s.dirFd, numbered(i).constData(), s.dirFd, numbered(i + 1).constData());
    if (s.config.keptFiles > 0)
        ::renameat(s.dirFd, FileName, s.dirFd, numbered(1).constData());
    else
        ::unlinkat(s.dirFd, FileName, 0);
    // If the reopen fails, fileFd stays -1 and later messages skip the file.
    s.fileFd = openLogAt(s.dirFd);
    s.size = 0;
}

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    State& s = state();
    const QByteArray category = context.category ? QByteArray(context.category) : QByteArray("default");
    QByteArray text = message.toUtf8();
    // One entry a line: a break inside a message would read as a line without time or category.
    text.replace('\n', "\n    ");
    {
        QMutexLocker lock(&s.mutex);
        if (s.fileFd >= 0) {
            const QByteArray line = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss.zzz").toUtf8() + ' ' +
                                    levelName(type) + ' ' + category + ": " + text + '\n';
            // A single line longer than maxBytes still goes into an empty file instead of rotating
            // on every message. With maxBytes 1000 and 980 written, a 30-byte line rotates first.
            if (s.size > 0 && s.size + line.size() > s.config.maxBytes)
                rotate(s);
            if (s.fileFd >= 0 && writeAll(s.fileFd, line.constData(), line.size()))
                s.size += line.size();
        }
        // Standard error is written inside the lock too, so lines from different threads do not
        // interleave.
        if (s.config.toStandardError) {
            const QByteArray prefix = s.journal ? LogFile::journalPrefix(type) : QByteArray();
            const QByteArray line = prefix + category + ": " + text + '\n';
            writeAll(STDERR_FILENO, line.constData(), line.size());
        }
    }
}

} // namespace

bool LogFile::install(const LogConfig& config) {
    State& s = state();
    {
        QMutexLocker lock(&s.mutex);
        s.config = config;
        s.journal = isJournal(config.journalStream, STDERR_FILENO);
        s.dirFd = openFolder(config.folder);
        if (s.dirFd >= 0) {
            s.fileFd = openLogAt(s.dirFd);
            struct stat st {};
            // The size starts from what is already in the file, since writes append to it.
            s.size = s.fileFd >= 0 && ::fstat(s.fileFd, &st) == 0 ? st.st_size : 0;
        }
    }
    // The protocol traffic only when asked for; Qt's own debug output never.
    QLoggingCategory::setFilterRules(config.debug ? QStringLiteral("*.debug=false\npostern.*.debug=true")
                                                  : QStringLiteral("*.debug=false"));
    const QtMessageHandler previous = qInstallMessageHandler(handler);
    // A second install() keeps the first previous handler, since the one replaced now is handler()
    // itself.
    if (!s.installed)
        s.previous = previous;
    s.installed = true;
    // False when the file could not be opened; standard error output, if asked for, goes on
    // anyway.
    return s.fileFd >= 0;
}

void LogFile::uninstall() {
    State& s = state();
    if (!s.installed)
        return;
    qInstallMessageHandler(s.previous);
    QLoggingCategory::setFilterRules(QString());
    QMutexLocker lock(&s.mutex);
    if (s.fileFd >= 0)
        ::close(s.fileFd);
    if (s.dirFd >= 0)
        ::close(s.dirFd);
    s.fileFd = s.dirFd = -1;
    s.installed = false;
}

QString LogFile::defaultFolder() {
    const QString value = qEnvironmentVariable("XDG_STATE_HOME");
    // XDG_STATE_HOME counts only when set to an absolute path; otherwise ~/.local/state is used.
    const QString home = !value.isEmpty() && QDir::isAbsolutePath(value)
                             ? QDir::cleanPath(value)
                             : QDir::cleanPath(QDir::homePath() + QStringLiteral("/.local/state"));
    return home + QStringLiteral("/KorvaMAIL");
}

QString LogFile::path() {
    State& s = state();
    QMutexLocker lock(&s.mutex);
    if (s.fileFd < 0)
        return {};
    return QDir::cleanPath(s.config.folder) + u'/' + QString::fromLatin1(FileName);
}

QStringList LogFile::lastLines(int count) {
    QFile file(path());
    if (count <= 0 || !file.open(QIODevice::ReadOnly))
        return {};
    // The tail is enough: a summary wants the last few dozen lines, not the whole megabyte.
    constexpr qint64 Tail = 64 * 1024;
    if (file.size() > Tail)
        file.seek(file.size() - Tail);
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // When the read began mid-file, the first line is a fragment and is dropped.
    if (file.size() > Tail && !lines.isEmpty())
        lines.removeFirst(); // cut in the middle
    return lines.mid(std::max<qsizetype>(0, lines.size() - count));
}

QByteArray LogFile::journalPrefix(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return "<7>";
    case QtInfoMsg:
        return "<6>";
    case QtWarningMsg:
        return "<4>";
    case QtCriticalMsg:
        return "<3>";
    case QtFatalMsg:
        break;
    }
    return "<2>";
}

bool LogFile::isJournal(const QByteArray& journalStream, int fd) {
    const qsizetype colon = journalStream.indexOf(':');
    // journalStream is read as device:inode in decimal; no colon, or one at the start, means no
    // match.
    if (colon <= 0)
        return false;
    bool deviceOk = false, inodeOk = false;
    const qulonglong device = journalStream.left(colon).toULongLong(&deviceOk);
    const qulonglong inode = journalStream.mid(colon + 1).toULongLong(&inodeOk);
    struct stat st {};
    if (!deviceOk || !inodeOk || ::fstat(fd, &st) != 0)
        return false;
    // Both numbers must match the descriptor's own, so only that very stream counts.
    return static_cast<qulonglong>(st.st_dev) == device && static_cast<qulonglong>(st.st_ino) == inode;
}

} // namespace postern
