// postern-bench: the mail check, fetched straight from dovecot and through postern-relay, by the same client in
// the same run, alternating, several rounds, medians. Also the relay's peak memory, its CPU time while a pass
// waits on a silent host, the time per MB for single large messages, and the mail check over an emulated link
// with a real round trip and rate (linkemu.py) for Python's poplib and mpop, straight and through the relay, and
// the relay's mail check with TLS to dovecot against the same check in plain text. With its message store on, the
// relay's second check of a mailbox left on the server, its peak memory and CPU time per MB store on and off, and
// its whole check from a host without pipelining.
#include "dovecot/dovecot_fixture.h"
#include "dovecot/mail_corpus.h"
#include "pop3_upstream/message_store.h"
#include "tls/test_pki.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

using postern::test::DovecotFixture;

namespace {

constexpr double kMB = 1024.0 * 1024.0;
constexpr int kReplyWaitMs = 300000;

struct BenchFailure {
    QString what;
};

// Unwinds to main, so that dovecot and the relay are stopped on the way out.
[[noreturn]] void fail(const QString& what) {
    throw BenchFailure{what};
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0 : (n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2);
}

// A plain POP3 client on a blocking socket: one command at a time, a multi-line reply read as a stream and never
// held whole, so that the client costs little and the same whoever serves it.
class BlockingPop3 {
public:
    explicit BlockingPop3(quint16 port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const timeval wait{kReplyWaitMs / 1000, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            fail(QStringLiteral("cannot connect to port %1").arg(port));
        m_chunk.resize(1 << 20);
    }
    ~BlockingPop3() { ::close(m_fd); }
    BlockingPop3(const BlockingPop3&) = delete;
    BlockingPop3& operator=(const BlockingPop3&) = delete;

    QByteArray line() {
        for (;;) {
            const qsizetype eol = m_buffer.indexOf("\r\n");
            if (eol >= 0) {
                QByteArray l = m_buffer.left(eol);
                m_buffer.remove(0, eol + 2);
                return l;
            }
            m_buffer += readMore();
        }
    }

    QByteArray command(const QByteArray& text) {
        const QByteArray out = text + "\r\n";
        if (::send(m_fd, out.constData(), size_t(out.size()), MSG_NOSIGNAL) != out.size())
            fail(QStringLiteral("cannot send ") + QString::fromLatin1(text));
        return line();
    }

    // Octets after the status line up to and including the final ".", or -1 for an "-ERR".
    qint64 multiLine(const QByteArray& text) {
        if (!command(text).startsWith("+OK"))
            return -1;
        // The status line's CRLF comes before the first line; keep the last four octets seen between reads.
        QByteArray window = "\r\n";
        QByteArrayView data = m_buffer;
        qint64 octets = 0;
        for (;;) {
            const QByteArray joined = window + data.first(std::min<qsizetype>(data.size(), 4));
            qsizetype end = joined.indexOf("\r\n.\r\n");
            qsizetype used = -1;
            if (end >= 0)
                used = end + 5 - window.size();
            else if ((end = data.indexOf("\r\n.\r\n")) >= 0)
                used = end + 5;
            if (used >= 0) {
                octets += used;
                m_buffer = data.sliced(used).toByteArray();
                return octets;
            }
            octets += data.size();
            window = QByteArray(window + data.last(std::min<qsizetype>(data.size(), 4))).right(4);
            data = readMore();
        }
    }

private:
    QByteArrayView readMore() {
        const ssize_t n = ::recv(m_fd, m_chunk.data(), size_t(m_chunk.size()), 0);
        if (n <= 0)
            fail(QStringLiteral("no reply (connection closed or silent)"));
        return QByteArrayView(m_chunk.constData(), n);
    }

    int m_fd;
    QByteArray m_chunk;
    QByteArray m_buffer;
};

struct Fetch {
    double seconds = 0;
    double login = 0;  // connect to PASS answer: through the relay, its whole upstream retrieval pass
    qint64 octets = 0; // of every RETR answer after its status line
};

// What a mail program does on a check: log in, STAT, LIST, UIDL, retrieve everything, QUIT. Nothing is deleted
// (straight from dovecot nothing is expunged at QUIT, and the relay's delete pass has nothing to do).
Fetch fetchAll(quint16 port, const DovecotFixture& dovecot, const std::function<void()>& loggedIn = {},
               const QString& user = {}) {
    QElapsedTimer clock;
    clock.start();
    BlockingPop3 pop(port);
    Fetch result;
    if (!pop.line().startsWith("+OK"))
        fail(QStringLiteral("no greeting"));
    if (!pop.command("USER " + (user.isEmpty() ? dovecot.user() : user).toUtf8()).startsWith("+OK"))
        fail(QStringLiteral("USER refused"));
    const QByteArray pass = pop.command("PASS " + dovecot.password().toUtf8());
    if (!pass.startsWith("+OK"))
        fail(QStringLiteral("PASS refused: ") + QString::fromLatin1(pass));
    result.login = double(clock.nsecsElapsed()) / 1e9;
    if (loggedIn)
        loggedIn();
    const QList<QByteArray> stat = pop.command("STAT").split(' ');
    const int count = stat.value(1).toInt();
    if (pop.multiLine("LIST") < 0 || pop.multiLine("UIDL") < 0)
        fail(QStringLiteral("LIST or UIDL refused"));
    for (int n = 1; n <= count; ++n) {
        const qint64 octets = pop.multiLine("RETR " + QByteArray::number(n));
        if (octets < 0)
            fail(QStringLiteral("RETR %1 refused").arg(n));
        result.octets += octets;
    }
    pop.command("QUIT");
    result.seconds = double(clock.nsecsElapsed()) / 1e9;
    return result;
}

// CLOCK_MONOTONIC in seconds: the clock of Python's time.monotonic() and of postern-relay's reports.
double monotonicNow() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A helper program that listens on a port of its own and says which as its first line, "port N".
class PortProcess {
public:
    PortProcess(const QString& program, const QStringList& arguments) {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, arguments);
        if (!m_process.waitForStarted(10000))
            fail(QStringLiteral("cannot run ") + program);
        const QByteArray line = readLine(10000);
        m_port = quint16(line.mid(5).toUInt());
        if (!line.startsWith("port ") || m_port == 0)
            fail(program + QStringLiteral(" said: ") + QString::fromLatin1(line));
    }
    ~PortProcess() {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    PortProcess(const PortProcess&) = delete;
    PortProcess& operator=(const PortProcess&) = delete;
    quint16 port() const { return m_port; }

protected:
    QByteArray readLine(int timeoutMs) {
        QElapsedTimer clock;
        clock.start();
        while (!m_process.canReadLine()) {
            if (m_process.state() != QProcess::Running)
                fail(m_process.program() + QStringLiteral(" has ended"));
            if (clock.elapsed() > timeoutMs)
                fail(m_process.program() + QStringLiteral(" said nothing in time"));
            m_process.waitForReadyRead(1000);
        }
        return m_process.readLine().trimmed();
    }

    QProcess m_process;
    quint16 m_port = 0;
};

// linkemu.py between the clients and dovecot: each direction delayed by half the round trip, at the given rate.
class LinkProcess : public PortProcess {
public:
    LinkProcess(const QString& script, quint16 targetPort, double rttMs, double rateMbit, bool noPipelining = false)
        : PortProcess(QStringLiteral("python3"),
                      QStringList{script, QStringLiteral("--target"), QStringLiteral("127.0.0.1:%1").arg(targetPort),
                                  QStringLiteral("--rtt-ms"), QString::number(rttMs), QStringLiteral("--rate-mbit"),
                                  QString::number(rateMbit)} +
                          (noPipelining ? QStringList{QStringLiteral("--no-pipelining")} : QStringList{})) {}
};

// postern-relay as a child process, so that its memory and CPU time are its own.
class RelayProcess : public PortProcess {
public:
    RelayProcess(const QString& program, quint16 upstreamPort, int replyTimeoutMs = 10000, const QStringList& more = {})
        : PortProcess(program, QStringList{QStringLiteral("--upstream-port"), QString::number(upstreamPort),
                                           QStringLiteral("--reply-timeout-ms"), QString::number(replyTimeoutMs)} +
                                   more) {}

    struct Purge {
        int deleted = 0;
        double endedAt = 0; // monotonicNow() when the delete pass had ended
    };
    // The relay's report of the next delete pass that ends (one follows each QUIT of a logged-in session).
    Purge waitForPurge(int timeoutMs = kReplyWaitMs) {
        const QList<QByteArray> fields = readLine(timeoutMs).split(' ');
        if (fields.size() != 3 || fields.at(0) != "purged")
            fail(QStringLiteral("postern-relay said: ") + QString::fromLatin1(fields.join(' ')));
        return {fields.at(1).toInt(), fields.at(2).toDouble()};
    }

    // Peak resident set (VmHWM), in bytes.
    qint64 peakRss() const {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& l : status.readAll().split('\n'))
            if (l.startsWith("VmHWM:"))
                return l.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        return -1;
    }
    // User plus system CPU time so far, in seconds: from the process's CPU clock (nanoseconds), or else from
    // /proc (clock ticks, 10 ms: a coarse grain for a check that takes a few dozen).
    double cpuSeconds() const {
        clockid_t clock{};
        timespec used{};
        if (::clock_getcpuclockid(pid_t(m_process.processId()), &clock) == 0 && ::clock_gettime(clock, &used) == 0)
            return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_process.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // After the command name: state is field 3 of stat(5), utime 14 and stime 15.
        return double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) / double(::sysconf(_SC_CLK_TCK));
    }
};

void resetOrFail(DovecotFixture& dovecot, const QList<QByteArray>& corpus) {
    if (!dovecot.resetMaildir(corpus))
        fail(dovecot.errorString());
}

struct Comparison {
    double direct = 0;
    double relay = 0;
    double relayLogin = 0;
    qint64 peakRss = 0;
    double directCpu = 0; // CPU seconds of the client fetching straight from dovecot
    double relayCpu = 0;  // CPU seconds of the relay process in a check through it: its pass and its serving
    double passCpu = 0;   // of which its upstream retrieval pass (to the PASS answer)
};

// CPU time of the calling thread, in seconds: the benchmark's own client.
double threadCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The relay's arguments for its message store: none when it is off, a cache folder when it is on.
QStringList storeArguments(const QTemporaryDir* cache) {
    return cache ? QStringList{QStringLiteral("--cache-folder"), cache->path()} : QStringList{};
}

// A throw-away cache folder for a relay with its store on.
std::unique_ptr<QTemporaryDir> freshCache() {
    auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/postern-bench-cache-XXXXXX"));
    if (!dir->isValid())
        fail(QStringLiteral("cannot make a cache folder"));
    return dir;
}

// With the store on (store true) each check through the relay is its first: the relay keeps running, as it does
// without a store, and each of its checks logs in under another name for the same mailbox (a maildir laid again is
// listed under the same unique-ids, which a store of the same account would hold). The copies of a check are
// removed after it (that account is not used again), so the store's files take no more room than one check's.
Comparison compare(DovecotFixture& dovecot, const QString& relayProgram, const QList<QByteArray>& corpus, int rounds,
                   bool store = false) {
    const std::unique_ptr<QTemporaryDir> cache = store ? freshCache() : nullptr;
    RelayProcess relay(relayProgram, dovecot.port(), 10000, storeArguments(cache.get()));
    if (store && rounds > DovecotFixture::aliasCount())
        fail(QStringLiteral("more rounds than names for the mailbox"));
    qint64 peakRss = 0;
    QList<double> direct, relayed, relayLogin, directCpu, relayCpu, passCpu;
    for (int round = 0; round < rounds; ++round) {
        // Alternate which side goes first, so that neither always meets a warm or a cold server.
        for (int side = 0; side < 2; ++side) {
            const bool viaRelay = (side == 0) == (round % 2 == 1);
            resetOrFail(dovecot, corpus);
            const double clientCpu = threadCpuSeconds();
            const double relayCpuBefore = viaRelay ? relay.cpuSeconds() : 0;
            double relayCpuAtPass = 0;
            const QString user = store && viaRelay ? dovecot.alias(round + 1) : dovecot.user();
            const Fetch f = fetchAll(
                viaRelay ? relay.port() : dovecot.port(), dovecot,
                [&] {
                    if (viaRelay)
                        relayCpuAtPass = relay.cpuSeconds();
                },
                user);
            if (viaRelay) {
                relayCpu.append(relay.cpuSeconds() - relayCpuBefore);
                passCpu.append(relayCpuAtPass - relayCpuBefore);
            } else
                directCpu.append(threadCpuSeconds() - clientCpu);
            qint64 expected = 0;
            for (const QByteArray& m : corpus)
                expected += m.size();
            if (f.octets < expected)
                fail(QStringLiteral("short fetch: %1 of %2 octets").arg(f.octets).arg(expected));
            (viaRelay ? relayed : direct).append(f.seconds);
            if (viaRelay) {
                relayLogin.append(f.login);
                relay.waitForPurge(); // it runs after QUIT; the next maildir is laid once it is over
                peakRss = std::max(peakRss, relay.peakRss());
                if (store)
                    QDir(postern::MessageStore::storeRoot(cache->path()) + u'/' +
                         postern::MessageStore::accountFolderName(dovecot.host(), dovecot.port(), user))
                        .removeRecursively();
            }
        }
    }
    return {median(direct),    median(relayed),  median(relayLogin), peakRss,
            median(directCpu), median(relayCpu), median(passCpu)};
}

// The mail check over an emulated link. Straight from dovecot the clients only retrieve (as with mail left on the
// server); through the relay the client deletes each message after retrieving it (cheap on loopback), so that
// the relay's delete pass after QUIT has the whole mailbox to delete.
struct LinkOptions {
    QString linkemu; // linkemu.py
    int rounds = 3;
    QList<std::pair<double, double>> links;           // round trip in ms, rate in Mbit/s
    QStringList corpora;                              // which of the corpora, by name; empty: all
    bool store = false;                               // the relay's message store on (each check through it its first)
    std::pair<double, double> nopipeLink = {100, 50}; // the nopipe part's link
};

struct CorpusShape {
    const char* name;
    int count;
    qsizetype size;
};

// The link part's corpora (also the tls part's): those options.corpora names, all when it names none.
QList<CorpusShape> linkCorpora(const LinkOptions& options) {
    QList<CorpusShape> shapes;
    for (const CorpusShape& shape : {CorpusShape{"300 x 10 KB", 300, 10 * 1024},
                                     CorpusShape{"2000 x 2 KB", 2000, 2 * 1024}, CorpusShape{"5 x 5 MB", 5, 5 << 20}}) {
        if (options.corpora.isEmpty() ||
            options.corpora.contains(QString::fromLatin1(shape.name).remove(u' '), Qt::CaseInsensitive))
            shapes.append(shape);
    }
    return shapes;
}

struct PoplibCheck {
    double pass = 0;  // from the start to the PASS answer
    double whole = 0; // from the start to the QUIT answer
    double quitAt = 0;
};

PoplibCheck runPoplib(quint16 port, const DovecotFixture& dovecot, bool dele, qsizetype expectedCount) {
    QProcess process;
    // The fixture's poplib check, with the clock read at its start, PASS and QUIT; each deletion follows its RETR.
    const QStringList arguments = {DovecotFixture::supportDir() + QStringLiteral("/pop3_fetch.py"),
                                   QStringLiteral("--port"),
                                   QString::number(port),
                                   QStringLiteral("--user"),
                                   dovecot.user(),
                                   QStringLiteral("--password"),
                                   dovecot.password(),
                                   QStringLiteral("--dele"),
                                   dele ? QStringLiteral("each") : QStringLiteral("none"),
                                   QStringLiteral("--timeout"),
                                   QStringLiteral("1200"),
                                   QStringLiteral("--timed")};
    process.start(QStringLiteral("python3"), arguments);
    if (!process.waitForStarted(10000) || !process.waitForFinished(2 * 1200 * 1000))
        fail(QStringLiteral("pop3_fetch.py did not run to its end"));
    const QByteArray out = process.readAllStandardOutput();
    const QJsonObject r = QJsonDocument::fromJson(out).object();
    if (process.exitCode() != 0 || r.contains(QLatin1String("error")))
        fail(QStringLiteral("poplib check failed: ") + QString::fromUtf8(out + process.readAllStandardError()));
    const qint64 count = r.value(QLatin1String("stat")).toArray().at(0).toInteger();
    if (count != expectedCount)
        fail(QStringLiteral("poplib check found %1 messages, not %2").arg(count).arg(expectedCount));
    const QJsonObject clock = r.value(QLatin1String("clock")).toObject();
    const double start = clock.value(QLatin1String("start")).toDouble();
    const double quitAt = clock.value(QLatin1String("quit")).toDouble();
    return {clock.value(QLatin1String("pass")).toDouble() - start, quitAt - start, quitAt};
}

int filesIn(const QString& dir) {
    return int(QDir(dir).entryList(QDir::Files).size());
}

// A folder in memory where there is a tmpfs, so that a client's syncs of each stored message do not wait for a
// disk.
std::unique_ptr<QTemporaryDir> memoryDir() {
    const QString shm = QStringLiteral("/dev/shm");
    auto dir = std::make_unique<QTemporaryDir>(QFileInfo(shm).isWritable()
                                                   ? shm + QStringLiteral("/postern-bench-XXXXXX")
                                                   : QDir::tempPath() + QStringLiteral("/postern-bench-XXXXXX"));
    if (!dir->isValid())
        fail(QStringLiteral("cannot make a folder for a client"));
    return dir;
}

// mpop with a configuration, a unique-id list and a maildir of its own in stateDir (a fresh folder when none is
// given, so every message counts as new); it keeps the mail on the host and fetches what its list does not hold.
// expectedCount: the messages its maildir must hold afterwards. Returns the seconds from its start to its end.
double runMpop(quint16 port, const DovecotFixture& dovecot, qsizetype expectedCount,
               const QTemporaryDir* stateDir = nullptr) {
    std::unique_ptr<QTemporaryDir> own;
    if (!stateDir) {
        own = memoryDir();
        stateDir = own.get();
    }
    const QTemporaryDir& dir = *stateDir;
    const QString maildir = dir.filePath(QStringLiteral("mail"));
    for (const char* sub : {"/cur", "/new", "/tmp"})
        QDir().mkpath(maildir + QLatin1String(sub));
    const QString rc = dir.filePath(QStringLiteral("mpoprc"));
    QFile file(rc);
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("cannot write ") + rc);
    file.write(QStringLiteral("account default\nhost 127.0.0.1\nport %1\nuser \"%2\"\npassword \"%3\"\nauth user\n"
                              "tls off\ntimeout 1200\nkeep on\nreceived_header off\nuidls_file %4\n"
                              "delivery maildir %5\n")
                   .arg(port)
                   .arg(dovecot.user(), dovecot.password(), dir.filePath(QStringLiteral("uidls")), maildir)
                   .toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.path());
    process.setProcessEnvironment(env);
    const double start = monotonicNow();
    process.start(QStringLiteral("mpop"), {QStringLiteral("-C"), rc, QStringLiteral("-q")});
    if (!process.waitForStarted(10000) || !process.waitForFinished(2 * 1200 * 1000))
        fail(QStringLiteral("mpop did not run to its end"));
    const double seconds = monotonicNow() - start;
    const int got = filesIn(maildir + QStringLiteral("/new")) + filesIn(maildir + QStringLiteral("/cur"));
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || got != expectedCount)
        fail(QStringLiteral("mpop stored %1 of %2 messages: ").arg(got).arg(expectedCount) +
             QString::fromLocal8Bit(process.readAll().right(2000)));
    return seconds;
}

struct LinkRow {
    double poplibDirect = 0;
    double mpopDirect = 0;
    double relayPass = 0;
    double relayWhole = 0;
    double relayDelete = 0; // from the QUIT answer to the end of the relay's delete pass
    int failedPurges = 0;   // delete passes that did not report every message deleted
};

LinkRow measureLink(DovecotFixture& dovecot, const LinkOptions& options, const LinkProcess& link, RelayProcess& relay,
                    const QList<QByteArray>& corpus) {
    QList<double> poplibDirect, mpopDirect, relayPass, relayWhole, relayDelete;
    int failedPurges = 0;
    for (int round = 0; round < options.rounds; ++round) {
        // A different client goes first in each round.
        for (int turn = 0; turn < 3; ++turn) {
            resetOrFail(dovecot, corpus);
            switch ((round + turn) % 3) {
            case 0:
                poplibDirect.append(runPoplib(link.port(), dovecot, false, corpus.size()).whole);
                break;
            case 1:
                mpopDirect.append(runMpop(link.port(), dovecot, corpus.size()));
                break;
            default: {
                const PoplibCheck check = runPoplib(relay.port(), dovecot, true, corpus.size());
                const RelayProcess::Purge purge = relay.waitForPurge(3600 * 1000);
                // A pass that ends short (a QUIT the host answers too late, say) is counted, not fatal.
                if (purge.deleted != corpus.size()) {
                    ++failedPurges;
                    std::printf("  (a delete pass reported %d of %d messages deleted)\n", purge.deleted,
                                int(corpus.size()));
                }
                relayPass.append(check.pass);
                relayWhole.append(check.whole);
                relayDelete.append(purge.endedAt - check.quitAt);
                break;
            }
            }
        }
    }
    return {median(poplibDirect), median(mpopDirect),  median(relayPass),
            median(relayWhole),   median(relayDelete), failedPurges};
}

bool runLinkPart(DovecotFixture& dovecot, const QString& relayProgram, const LinkOptions& options) {
    std::printf("\nmail check over an emulated link (%d round%s, medians, seconds); straight from dovecot the clients\n"
                "only retrieve; through the relay (pacing 0) poplib also deletes each message, and \"delete\" is the\n"
                "time from its QUIT answer to the end of the relay's delete pass\n",
                options.rounds, options.rounds == 1 ? "" : "s");
    std::printf("%-20s %-12s %13s %11s %12s %11s %11s %11s\n", "link", "corpus", "poplib direct", "mpop direct",
                "relay: PASS", "whole", "delete", "whole/mpop");
    bool allMet = true;
    for (const auto& [rttMs, rateMbit] : options.links) {
        const LinkProcess link(options.linkemu, dovecot.port(), rttMs, rateMbit);
        // With the store on, its copies go with each delete pass, so every check through the relay is a first.
        const std::unique_ptr<QTemporaryDir> cache = options.store ? freshCache() : nullptr;
        RelayProcess relay(relayProgram, link.port(), 10000, storeArguments(cache.get()));
        const QString linkName = QStringLiteral("%1 ms, %2 Mbit/s").arg(rttMs).arg(rateMbit);
        for (const CorpusShape& shape : linkCorpora(options)) {
            const LinkRow row =
                measureLink(dovecot, options, link, relay, postern::test::uniformCorpus(shape.count, shape.size));
            // Targets: the whole check through the relay within 1.3 x mpop straight; the delete pass of 300
            // messages at 40 ms within 2 s; the PASS answer for 2000 messages at 120 ms within 45 s.
            const double ratio = row.relayWhole / row.mpopDirect;
            QStringList missed;
            if (ratio > 1.3)
                missed.append(QStringLiteral("whole/mpop"));
            if (shape.count == 300 && rttMs == 40 && row.relayDelete > 2)
                missed.append(QStringLiteral("delete"));
            if (shape.count == 2000 && rttMs == 120 && row.relayPass > 45)
                missed.append(QStringLiteral("PASS"));
            if (row.failedPurges > 0)
                missed.append(QStringLiteral("delete pass failed"));
            allMet = allMet && missed.isEmpty();
            std::printf("%-20s %-12s %13.2f %11.2f %12.2f %11.2f %11.2f %11.2f  %s\n", qPrintable(linkName), shape.name,
                        row.poplibDirect, row.mpopDirect, row.relayPass, row.relayWhole, row.relayDelete, ratio,
                        missed.isEmpty() ? "ok" : qPrintable(missed.join(u' ') + QStringLiteral(" MISSED")));
            std::fflush(stdout);
        }
    }
    std::printf("targets: whole/mpop <= 1.3; delete of 300 messages at 40 ms <= 2 s; PASS of 2000 messages at "
                "120 ms <= 45 s\n");
    return allMet;
}

// The relay's mail check (poplib, deleting each message) with TLS from the first byte to dovecot, against the same
// check in plain text, on loopback and on each link of the link part. dovecot is restarted with a throw-away
// certificate for it; plain logins are still allowed from loopback, which the emulated links come from.
bool runTlsPart(DovecotFixture& dovecot, const QString& relayProgram, const LinkOptions& options) {
    postern::test::TestPki pki;
    if (!pki.generate())
        fail(pki.errorString());
    dovecot.stop();
    dovecot.setCertificate(pki.server().cert, pki.server().key);
    if (!dovecot.start())
        fail(dovecot.errorString());
    std::printf("\nthe relay's mail check with TLS to dovecot (POP3S) against plain POP3 (%d round%s, medians, "
                "seconds; poplib deletes each message)\n",
                options.rounds, options.rounds == 1 ? "" : "s");
    std::printf("%-20s %-12s %11s %11s %11s %11s %9s\n", "link", "corpus", "plain PASS", "plain whole", "tls PASS",
                "tls whole", "tls/plain");
    QList<std::optional<std::pair<double, double>>> links = {std::nullopt};
    for (const auto& l : options.links)
        links.append(l);
    for (const auto& l : links) {
        std::optional<LinkProcess> plainLink, tlsLink;
        if (l) {
            plainLink.emplace(options.linkemu, dovecot.port(), l->first, l->second);
            tlsLink.emplace(options.linkemu, dovecot.tlsPort(), l->first, l->second);
        }
        const std::unique_ptr<QTemporaryDir> plainCache = options.store ? freshCache() : nullptr;
        const std::unique_ptr<QTemporaryDir> tlsCache = options.store ? freshCache() : nullptr;
        RelayProcess plain(relayProgram, plainLink ? plainLink->port() : dovecot.port(), 10000,
                           storeArguments(plainCache.get()));
        RelayProcess tls(relayProgram, tlsLink ? tlsLink->port() : dovecot.tlsPort(), 10000,
                         QStringList{QStringLiteral("--pop-security"), QStringLiteral("tls"),
                                     QStringLiteral("--ca-file"), pki.caCert()} +
                             storeArguments(tlsCache.get()));
        const QString linkName =
            l ? QStringLiteral("%1 ms, %2 Mbit/s").arg(l->first).arg(l->second) : QStringLiteral("loopback");
        for (const CorpusShape& shape : linkCorpora(options)) {
            const QList<QByteArray> corpus = postern::test::uniformCorpus(shape.count, shape.size);
            QList<double> plainPass, plainWhole, tlsPass, tlsWhole;
            for (int round = 0; round < options.rounds; ++round) {
                for (int side = 0; side < 2; ++side) {
                    const bool viaTls = (side == 0) == (round % 2 == 1);
                    RelayProcess& relay = viaTls ? tls : plain;
                    resetOrFail(dovecot, corpus);
                    const PoplibCheck check = runPoplib(relay.port(), dovecot, true, corpus.size());
                    const RelayProcess::Purge purge = relay.waitForPurge(3600 * 1000);
                    if (purge.deleted != corpus.size())
                        fail(QStringLiteral("a delete pass reported %1 of %2 messages deleted")
                                 .arg(purge.deleted)
                                 .arg(corpus.size()));
                    (viaTls ? tlsPass : plainPass).append(check.pass);
                    (viaTls ? tlsWhole : plainWhole).append(check.whole);
                }
            }
            std::printf("%-20s %-12s %11.2f %11.2f %11.2f %11.2f %9.2f\n", qPrintable(linkName), shape.name,
                        median(plainPass), median(plainWhole), median(tlsPass), median(tlsWhole),
                        median(tlsWhole) / median(plainWhole));
            std::fflush(stdout);
        }
    }
    dovecot.stop();
    dovecot.clearCertificate();
    if (!dovecot.start())
        fail(dovecot.errorString());
    return true; // no target: the figures are reported
}

// bench/uidl_check.py: USER, PASS, UIDL, RETR of each message whose unique-id is not in the seen file, QUIT.
struct UidlCheck {
    double pass = 0;  // from the start to the PASS answer
    double whole = 0; // from the start to the QUIT answer
    int retrieved = 0;
};

UidlCheck runUidlCheck(const QString& script, quint16 port, const DovecotFixture& dovecot, const QString& seenFile,
                       int expectedRetrieved) {
    QProcess process;
    process.start(QStringLiteral("python3"),
                  {script, QStringLiteral("--port"), QString::number(port), QStringLiteral("--user"), dovecot.user(),
                   QStringLiteral("--password"), dovecot.password(), QStringLiteral("--seen"), seenFile});
    if (!process.waitForStarted(10000) || !process.waitForFinished(2 * 1200 * 1000))
        fail(QStringLiteral("uidl_check.py did not run to its end"));
    const QByteArray out = process.readAllStandardOutput();
    const QJsonObject r = QJsonDocument::fromJson(out).object();
    if (process.exitCode() != 0 || r.contains(QLatin1String("error")))
        fail(QStringLiteral("UIDL check failed: ") + QString::fromUtf8(out + process.readAllStandardError()));
    const int retrieved = r.value(QLatin1String("retrieved")).toInt();
    if (retrieved != expectedRetrieved)
        fail(QStringLiteral("UIDL check retrieved %1 messages, not %2").arg(retrieved).arg(expectedRetrieved));
    const QJsonObject clock = r.value(QLatin1String("clock")).toObject();
    const double start = clock.value(QLatin1String("start")).toDouble();
    return {clock.value(QLatin1String("pass")).toDouble() - start,
            clock.value(QLatin1String("quit")).toDouble() - start, retrieved};
}

// How many messages the host session that ends after `before` sessions had ended fetched with RETR (dovecot's log;
// its line may come a moment after the session ended). -1 when none is logged within ten seconds.
int hostRetrievals(const DovecotFixture& dovecot, qsizetype before) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const QList<int> counts = dovecot.retrievals();
        if (counts.size() > before)
            return counts.at(before);
        if (clock.elapsed() > 10000)
            return -1;
        QThread::msleep(20);
    }
}

// The second check of a mailbox left on the server, after one new message: each client's first check (untimed)
// warms its own state (mpop's unique-id list, the UIDL client's seen ids, the relay's store in a fresh cache
// folder); then one 10 KB message is delivered and the second check is timed. Through the relay the client is the
// UIDL client, as a mail program checking the relay; dovecot's log says how many messages the relay fetched.
bool runSecondPart(DovecotFixture& dovecot, const QString& relayProgram, const LinkOptions& options) {
    const QString uidlScript = QFileInfo(options.linkemu).dir().filePath(QStringLiteral("uidl_check.py"));
    std::printf("\nsecond check, mail left on the server, one new 10 KB message, over an emulated link (%d round%s, "
                "medians, seconds);\nthe relay keeps its store; \"host RETR\" is what the relay fetched from dovecot\n",
                options.rounds, options.rounds == 1 ? "" : "s");
    std::printf("%-20s %-12s %11s %13s %12s %11s %9s %11s\n", "link", "corpus", "mpop direct", "poplib direct",
                "relay: PASS", "whole", "host RETR", "whole/mpop");
    QList<CorpusShape> shapes;
    for (const CorpusShape& shape : linkCorpora(options))
        if (!options.corpora.isEmpty() || shape.count != 2000)
            shapes.append(shape);
    bool allMet = true;
    for (const auto& [rttMs, rateMbit] : options.links) {
        const LinkProcess link(options.linkemu, dovecot.port(), rttMs, rateMbit);
        const QString linkName = QStringLiteral("%1 ms, %2 Mbit/s").arg(rttMs).arg(rateMbit);
        for (const CorpusShape& shape : shapes) {
            const QList<QByteArray> corpus = postern::test::uniformCorpus(shape.count, shape.size);
            const int n = int(corpus.size());
            const QByteArray newMessage = postern::test::sizedMessage(n + 1, 10 * 1024);
            QList<double> mpop, poplib, relayPass, relayWhole;
            int fetchedMax = 0;
            for (int round = 0; round < options.rounds; ++round) {
                for (int turn = 0; turn < 3; ++turn) {
                    resetOrFail(dovecot, corpus);
                    const std::unique_ptr<QTemporaryDir> state = memoryDir();
                    const QString seen = state->filePath(QStringLiteral("seen"));
                    const auto deliverNew = [&] {
                        if (!dovecot.deliver(newMessage))
                            fail(dovecot.errorString());
                    };
                    switch ((round + turn) % 3) {
                    case 0:
                        runMpop(link.port(), dovecot, n, state.get());
                        deliverNew();
                        mpop.append(runMpop(link.port(), dovecot, n + 1, state.get()));
                        break;
                    case 1:
                        runUidlCheck(uidlScript, link.port(), dovecot, seen, n);
                        deliverNew();
                        poplib.append(runUidlCheck(uidlScript, link.port(), dovecot, seen, 1).whole);
                        break;
                    default: {
                        const std::unique_ptr<QTemporaryDir> cache = freshCache();
                        RelayProcess relay(relayProgram, link.port(), 10000, storeArguments(cache.get()));
                        runUidlCheck(uidlScript, relay.port(), dovecot, seen, n);
                        relay.waitForPurge();
                        deliverNew();
                        const qsizetype before = dovecot.retrievals().size();
                        const UidlCheck check = runUidlCheck(uidlScript, relay.port(), dovecot, seen, 1);
                        relay.waitForPurge();
                        fetchedMax = std::max(fetchedMax, hostRetrievals(dovecot, before));
                        relayPass.append(check.pass);
                        relayWhole.append(check.whole);
                        break;
                    }
                    }
                }
            }
            const double ratio = median(relayWhole) / median(mpop);
            const bool met = ratio <= 1.3 && fetchedMax == 1;
            allMet = allMet && met;
            std::printf("%-20s %-12s %11.2f %13.2f %12.2f %11.2f %9d %11.2f  %s\n", qPrintable(linkName), shape.name,
                        median(mpop), median(poplib), median(relayPass), median(relayWhole), fetchedMax, ratio,
                        met ? "ok" : (fetchedMax == 1 ? "whole/mpop MISSED" : "host RETR MISSED"));
            std::fflush(stdout);
        }
    }
    std::printf("targets: whole/mpop <= 1.3; the relay fetches the new message alone (host RETR 1, the largest of "
                "the rounds)\n");
    return allMet;
}

// The relay's peak memory (VmHWM) after a mail check of 20 x 5 MB on loopback, store on (a fresh cache folder) and
// off, a fresh relay for each check; the largest of the rounds.
bool runRssPart(DovecotFixture& dovecot, const QString& relayProgram, int rounds) {
    const QList<QByteArray> corpus = postern::test::uniformCorpus(20, 5 << 20);
    std::printf("\nthe relay's peak RSS after a check of 20 x 5 MB (fresh relay, largest of %d)\n", rounds);
    bool met = true;
    for (const bool store : {true, false}) {
        qint64 peak = 0;
        for (int round = 0; round < rounds; ++round) {
            resetOrFail(dovecot, corpus);
            const std::unique_ptr<QTemporaryDir> cache = store ? freshCache() : nullptr;
            RelayProcess relay(relayProgram, dovecot.port(), 10000, storeArguments(cache.get()));
            fetchAll(relay.port(), dovecot);
            relay.waitForPurge();
            peak = std::max(peak, relay.peakRss());
        }
        const double mb = double(peak) / kMB;
        if (store)
            met = mb <= 60;
        std::printf("store %-3s %8.1f MB  %s\n", store ? "on" : "off", mb,
                    store ? (met ? "ok (target <= 60 MB)" : "MISSED (target <= 60 MB)") : "(no target)");
    }
    return met;
}

// CPU seconds per MB of a whole mail check through the relay against the client's own reading straight from
// dovecot (the corpora part's figures), store on and off; with the store on each check is the relay's first.
bool runCpuPart(DovecotFixture& dovecot, const QString& relayProgram, int rounds) {
    std::printf("\nCPU per MB of a mail check on loopback, relay against the direct client (%d rounds, medians)\n",
                rounds);
    std::printf("%-14s %-5s %15s %14s %13s %13s %12s\n", "corpus", "store", "client CPU s/MB", "relay CPU s/MB",
                "of which pass", "relay/client", "pass/client");
    bool allMet = true;
    for (const CorpusShape& shape :
         {CorpusShape{"1000 x 10 KB", 1000, 10 * 1024}, CorpusShape{"20 x 5 MB", 20, 5 << 20}}) {
        const QList<QByteArray> corpus = postern::test::uniformCorpus(shape.count, shape.size);
        const double mb = double(shape.count) * double(shape.size) / kMB;
        for (const bool store : {true, false}) {
            const Comparison c = compare(dovecot, relayProgram, corpus, rounds, store);
            const double ratio = c.relayCpu / std::max(c.directCpu, 1e-6);
            // The retrieval pass does what the direct client does (fetch every message, and keep it); serving the
            // mail program afterwards is the relay's other half, shown beside it.
            const double passRatio = c.passCpu / std::max(c.directCpu, 1e-6);
            const bool met = passRatio <= 1.5;
            allMet = allMet && met;
            std::printf("%-14s %-5s %15.4f %14.4f %13.4f %13.2f %12.2f  %s\n", shape.name, store ? "on" : "off",
                        c.directCpu / mb, c.relayCpu / mb, c.passCpu / mb, ratio, passRatio, met ? "ok" : "MISSED");
            std::fflush(stdout);
        }
    }
    std::printf("target: the retrieval pass's CPU per MB <= 1.5 x the client's\n");
    return allMet;
}

// A host without pipelining (the link takes PIPELINING out of its CAPA answer): the whole check of 200 x 2 KB,
// poplib straight from dovecot against poplib through the relay (a fresh relay each, its store as --store says),
// neither deleting anything.
bool runNopipePart(DovecotFixture& dovecot, const QString& relayProgram, const LinkOptions& options) {
    const auto [rttMs, rateMbit] = options.nopipeLink;
    const LinkProcess link(options.linkemu, dovecot.port(), rttMs, rateMbit, true);
    const QList<QByteArray> corpus = postern::test::uniformCorpus(200, 2 * 1024);
    QList<double> direct, relayPass, relayWhole;
    for (int round = 0; round < options.rounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            const bool viaRelay = (side == 0) == (round % 2 == 1);
            resetOrFail(dovecot, corpus);
            if (!viaRelay) {
                direct.append(runPoplib(link.port(), dovecot, false, corpus.size()).whole);
                continue;
            }
            const std::unique_ptr<QTemporaryDir> cache = options.store ? freshCache() : nullptr;
            RelayProcess relay(relayProgram, link.port(), 10000, storeArguments(cache.get()));
            const PoplibCheck check = runPoplib(relay.port(), dovecot, false, corpus.size());
            relay.waitForPurge();
            relayPass.append(check.pass);
            relayWhole.append(check.whole);
        }
    }
    const double ratio = median(relayWhole) / median(direct);
    const bool met = ratio <= 1.1;
    std::printf("\nhost without PIPELINING, %g ms, %g Mbit/s, 200 x 2 KB, nothing deleted (%d round%s, medians, "
                "seconds; store %s)\n",
                rttMs, rateMbit, options.rounds, options.rounds == 1 ? "" : "s", options.store ? "on" : "off");
    std::printf("%13s %12s %11s %13s\n", "poplib direct", "relay: PASS", "whole", "whole/direct");
    std::printf("%13.2f %12.2f %11.2f %13.2f  %s\n", median(direct), median(relayPass), median(relayWhole), ratio,
                met ? "ok" : "MISSED");
    std::printf("target: whole/direct <= 1.1\n");
    return met;
}

int run(const QString& relayProgram, int rounds, int idleSeconds, const QStringList& parts,
        const LinkOptions& linkOptions);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Mail-check benchmark: dovecot direct against postern-relay."));
    parser.addHelpOption();
    const QCommandLineOption relayOption(QStringLiteral("relay"), QStringLiteral("postern-relay to run."),
                                         QStringLiteral("path"), QStringLiteral(POSTERN_RELAY_PATH));
    const QCommandLineOption roundsOption(QStringLiteral("rounds"), QStringLiteral("Rounds per corpus."),
                                          QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption idleOption(QStringLiteral("idle-seconds"),
                                        QStringLiteral("How long to watch the relay wait on a silent host."),
                                        QStringLiteral("s"), QStringLiteral("10"));
    const QCommandLineOption partsOption(
        QStringLiteral("parts"),
        QStringLiteral("Which measurements: corpora, idle, single, link, tls, second, rss, cpu, nopipe "
                       "(comma-separated)."),
        QStringLiteral("list"), QStringLiteral("corpora,idle,single"));
    const QCommandLineOption linkRoundsOption(QStringLiteral("link-rounds"),
                                              QStringLiteral("Rounds per link and corpus in the link part."),
                                              QStringLiteral("n"), QStringLiteral("3"));
    const QCommandLineOption linksOption(
        QStringLiteral("links"), QStringLiteral("Links of the link part, as RTT-ms/Mbit-per-s (comma-separated)."),
        QStringLiteral("list"), QStringLiteral("40/50,120/10"));
    const QCommandLineOption linkCorporaOption(
        QStringLiteral("link-corpora"),
        QStringLiteral("Corpora of the link part (comma-separated): 300x10KB, 2000x2KB, 5x5MB; all by default."),
        QStringLiteral("list"));
    const QCommandLineOption storeOption(
        QStringLiteral("store"),
        QStringLiteral("The relay's message store in the corpora, link, tls and nopipe parts: on or off."),
        QStringLiteral("on|off"), QStringLiteral("off"));
    const QCommandLineOption nopipeLinkOption(QStringLiteral("nopipe-link"),
                                              QStringLiteral("Link of the nopipe part, as RTT-ms/Mbit-per-s."),
                                              QStringLiteral("link"), QStringLiteral("100/50"));
    const QCommandLineOption scriptsOption(QStringLiteral("scripts"), QStringLiteral("Folder of linkemu.py."),
                                           QStringLiteral("dir"), QStringLiteral(POSTERN_BENCH_DIR));
    parser.addOptions({relayOption, roundsOption, idleOption, partsOption, linkRoundsOption, linksOption,
                       linkCorporaOption, storeOption, nopipeLinkOption, scriptsOption});
    parser.process(app);

    LinkOptions link;
    link.linkemu = QDir(parser.value(scriptsOption)).filePath(QStringLiteral("linkemu.py"));
    link.rounds = std::max(1, parser.value(linkRoundsOption).toInt());
    link.corpora = parser.value(linkCorporaOption).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parser.value(storeOption) != u"on" && parser.value(storeOption) != u"off") {
        std::fprintf(stderr, "postern-bench: --store is on or off\n");
        return 2;
    }
    link.store = parser.value(storeOption) == u"on";
    link.nopipeLink = {parser.value(nopipeLinkOption).section(QLatin1Char('/'), 0, 0).toDouble(),
                       parser.value(nopipeLinkOption).section(QLatin1Char('/'), 1, 1).toDouble()};
    if (link.nopipeLink.first <= 0 || link.nopipeLink.second <= 0) {
        std::fprintf(stderr, "postern-bench: --nopipe-link is RTT-ms/Mbit-per-s, such as 100/50\n");
        return 2;
    }
    for (const QString& item : parser.value(linksOption).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const double rtt = item.section(QLatin1Char('/'), 0, 0).toDouble();
        const double rate = item.section(QLatin1Char('/'), 1, 1).toDouble();
        if (rtt <= 0 || rate <= 0) {
            std::fprintf(stderr, "postern-bench: a link is RTT-ms/Mbit-per-s, such as 40/50, not %s\n",
                         qPrintable(item));
            return 2;
        }
        link.links.append({rtt, rate});
    }

    try {
        return run(parser.value(relayOption), std::max(1, parser.value(roundsOption).toInt()),
                   std::max(1, parser.value(idleOption).toInt()),
                   parser.value(partsOption).split(QLatin1Char(','), Qt::SkipEmptyParts), link);
    } catch (const BenchFailure& failure) {
        std::fprintf(stderr, "postern-bench: %s\n", qPrintable(failure.what));
        return 1;
    }
}

namespace {

int run(const QString& relayProgram, int rounds, int idleSeconds, const QStringList& parts,
        const LinkOptions& linkOptions) {
    DovecotFixture dovecot;
    if (!dovecot.start())
        fail(dovecot.errorString());
    std::printf("dovecot on port %u, %d rounds, medians; the relay's message store %s\n", unsigned(dovecot.port()),
                rounds, linkOptions.store ? "on (each check through the relay its first)" : "off");
    bool allMet = true;

    if (parts.contains(QLatin1String("corpora"))) {
        // "relay pass": connect to the PASS answer, which through the relay holds its whole upstream retrieval.
        std::printf("\n%-14s %9s %9s %11s %7s %15s %10s %15s %14s %13s\n", "corpus", "direct s", "relay s",
                    "relay pass", "b/a", "relay peak RSS", "RSS limit", "client CPU s/MB", "relay CPU s/MB",
                    "of which pass");
        for (const CorpusShape& shape :
             {CorpusShape{"1000 x 10 KB", 1000, 10 * 1024}, CorpusShape{"20 x 5 MB", 20, 5 << 20}}) {
            const QList<QByteArray> corpus = postern::test::uniformCorpus(shape.count, shape.size);
            const double corpusBytes = double(shape.count) * double(shape.size);
            const Comparison c = compare(dovecot, relayProgram, corpus, rounds, linkOptions.store);
            const double ratio = c.relay / c.direct;
            const double limit = 2 * corpusBytes + 60 * kMB;
            const bool fast = ratio <= 1.5;
            const bool small = double(c.peakRss) <= limit;
            allMet = allMet && fast && small;
            const double mb = corpusBytes / kMB;
            std::printf("%-14s %9.3f %9.3f %11.3f %7.2f %12.1f MB %7.1f MB %15.4f %14.4f %13.4f  %s%s\n", shape.name,
                        c.direct, c.relay, c.relayLogin, ratio, double(c.peakRss) / kMB, limit / kMB, c.directCpu / mb,
                        c.relayCpu / mb, c.passCpu / mb, fast ? "" : "b/a MISSED ",
                        small ? (fast ? "ok" : "") : "RSS MISSED");
        }
        std::printf(
            "targets: b/a <= 1.5; peak RSS <= 2 x corpus + 60 MB. The relay's CPU covers its upstream pass\n"
            "and its serving to the client; the client's is the benchmark's own reading straight from dovecot\n");
    }

    if (parts.contains(QLatin1String("idle"))) {
        // A pass that waits on a host that accepts the connection and never answers.
        QTcpServer silent;
        if (!silent.listen(QHostAddress::LocalHost))
            fail(QStringLiteral("cannot listen for the silent host"));
        RelayProcess relay(relayProgram, silent.serverPort(), (idleSeconds + 30) * 1000);
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, relay.port());
        if (!client.waitForConnected(10000) || !client.waitForReadyRead(10000))
            fail(QStringLiteral("no greeting from the relay"));
        client.readAll();
        client.write("USER " + dovecot.user().toUtf8() + "\r\n");
        client.waitForReadyRead(10000);
        client.write("PASS " + dovecot.password().toUtf8() + "\r\n");
        client.waitForBytesWritten(10000);
        QThread::sleep(1); // let the pass reach its wait for the greeting
        const double before = relay.cpuSeconds();
        QThread::sleep(idleSeconds);
        const double cpu = relay.cpuSeconds() - before;
        const bool met = cpu <= 0.05 * idleSeconds / 10.0;
        allMet = allMet && met;
        std::printf("\nrelay waiting on a silent host: %.3f CPU s over %d s  %s\n", cpu, idleSeconds,
                    met ? "ok (target <= 0.05 s per 10 s)" : "MISSED (target <= 0.05 s per 10 s)");
    }

    if (parts.contains(QLatin1String("single"))) {
        // One message of 1, 10 and 100 MB: the time per MB should not grow with the size. "net" leaves out the
        // time of a mail check of a 1 KB message (logins, dovecot indexing the fresh maildir).
        const int singleRounds = std::max(1, std::min(rounds, 3));
        const Comparison base = compare(dovecot, relayProgram, {postern::test::sizedMessage(0, 1024)}, singleRounds);
        std::printf("\n%-8s %12s %12s %14s %14s %15s\n", "message", "direct s/MB", "relay s/MB", "relay net s/MB",
                    "of which pass", "relay peak RSS");
        QList<double> netPerMB;
        for (int mb : {1, 10, 100}) {
            const Comparison c =
                compare(dovecot, relayProgram, {postern::test::sizedMessage(mb, qsizetype(mb) << 20)}, singleRounds);
            const double net = (c.relay - base.relay) / mb;
            netPerMB.append(net);
            std::printf("%5d MB %12.4f %12.4f %14.4f %14.4f %12.1f MB\n", mb, c.direct / mb, c.relay / mb, net,
                        (c.relayLogin - base.relayLogin) / mb, double(c.peakRss) / kMB);
        }
        // Flat: a 100 MB message costs per MB at most twice what a 10 MB one does.
        const bool flat = netPerMB.at(2) <= 2 * std::max(netPerMB.at(1), 1e-4);
        allMet = allMet && flat;
        std::printf("1 KB message through the relay: %.3f s  %s\n", base.relay,
                    flat ? "flat: ok" : "MISSED: the time per MB grows with the size");
    }

    if (parts.contains(QLatin1String("link")))
        allMet = runLinkPart(dovecot, relayProgram, linkOptions) && allMet;
    if (parts.contains(QLatin1String("tls")))
        allMet = runTlsPart(dovecot, relayProgram, linkOptions) && allMet;
    if (parts.contains(QLatin1String("second")))
        allMet = runSecondPart(dovecot, relayProgram, linkOptions) && allMet;
    if (parts.contains(QLatin1String("rss")))
        allMet = runRssPart(dovecot, relayProgram, std::min(rounds, 3)) && allMet;
    if (parts.contains(QLatin1String("cpu")))
        allMet = runCpuPart(dovecot, relayProgram, rounds) && allMet;
    if (parts.contains(QLatin1String("nopipe")))
        allMet = runNopipePart(dovecot, relayProgram, linkOptions) && allMet;

    std::printf("\n%s\n", allMet ? "all targets met" : "some targets missed");
    return allMet ? 0 : 3;
}

} // namespace
