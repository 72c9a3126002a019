// postern-bench: the mail check, fetched straight from dovecot and through postern-relay, by the same client in
// the same run, alternating, several rounds, medians. Also the relay's peak memory, its CPU time while a pass
// waits on a silent host, and the time per MB for single large messages.
#include "dovecot/dovecot_fixture.h"
#include "dovecot/mail_corpus.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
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
                const QByteArray l = m_buffer.left(eol);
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

// What a mail program does on a check: log in, STAT, LIST, UIDL, retrieve everything, QUIT. Nothing is deleted.
Fetch fetchAll(quint16 port, const DovecotFixture& dovecot) {
    QElapsedTimer clock;
    clock.start();
    BlockingPop3 pop(port);
    Fetch result;
    if (!pop.line().startsWith("+OK"))
        fail(QStringLiteral("no greeting"));
    if (!pop.command("USER " + dovecot.user().toUtf8()).startsWith("+OK"))
        fail(QStringLiteral("USER refused"));
    const QByteArray pass = pop.command("PASS " + dovecot.password().toUtf8());
    if (!pass.startsWith("+OK"))
        fail(QStringLiteral("PASS refused: ") + QString::fromLatin1(pass));
    result.login = double(clock.nsecsElapsed()) / 1e9;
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

// postern-relay as a child process, so that its memory and CPU time are its own.
class RelayProcess {
public:
    RelayProcess(const QString& program, quint16 upstreamPort, int replyTimeoutMs = 10000) {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, {QStringLiteral("--upstream-port"), QString::number(upstreamPort),
                                  QStringLiteral("--reply-timeout-ms"), QString::number(replyTimeoutMs)});
        if (!m_process.waitForStarted(10000))
            fail(QStringLiteral("cannot run ") + program);
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(10000))
                fail(QStringLiteral("postern-relay did not report its port"));
        const QByteArray line = m_process.readLine().trimmed();
        m_port = quint16(line.mid(5).toUInt());
        if (!line.startsWith("port ") || m_port == 0)
            fail(QStringLiteral("postern-relay said: ") + QString::fromLatin1(line));
    }
    ~RelayProcess() {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    quint16 port() const { return m_port; }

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
    // User plus system CPU time so far, in seconds.
    double cpuSeconds() const {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_process.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // After the command name: state is field 3 of stat(5), utime 14 and stime 15.
        return double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) / double(::sysconf(_SC_CLK_TCK));
    }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

void resetOrFail(DovecotFixture& dovecot, const QList<QByteArray>& corpus) {
    if (!dovecot.resetMaildir(corpus))
        fail(dovecot.errorString());
}

// The relay's delete pass removes what the client retrieved; wait for it before the maildir is laid again.
void waitForPurge(DovecotFixture& dovecot) {
    QElapsedTimer clock;
    clock.start();
    while (dovecot.countOnServer() > 0) {
        if (clock.elapsed() > kReplyWaitMs)
            fail(QStringLiteral("the relay's delete pass did not end"));
        QThread::msleep(10);
    }
}

struct Comparison {
    double direct = 0;
    double relay = 0;
    double relayLogin = 0;
    qint64 peakRss = 0;
};

Comparison compare(DovecotFixture& dovecot, const QString& relayProgram, const QList<QByteArray>& corpus, int rounds) {
    RelayProcess relay(relayProgram, dovecot.port());
    QList<double> direct, relayed, relayLogin;
    for (int round = 0; round < rounds; ++round) {
        // Alternate which side goes first, so that neither always meets a warm or a cold server.
        for (int side = 0; side < 2; ++side) {
            const bool viaRelay = (side == 0) == (round % 2 == 1);
            resetOrFail(dovecot, corpus);
            const Fetch f = fetchAll(viaRelay ? relay.port() : dovecot.port(), dovecot);
            qint64 expected = 0;
            for (const QByteArray& m : corpus)
                expected += m.size();
            if (f.octets < expected)
                fail(QStringLiteral("short fetch: %1 of %2 octets").arg(f.octets).arg(expected));
            (viaRelay ? relayed : direct).append(f.seconds);
            if (viaRelay)
                relayLogin.append(f.login);
            if (viaRelay)
                waitForPurge(dovecot);
        }
    }
    return {median(direct), median(relayed), median(relayLogin), relay.peakRss()};
}

int run(const QString& relayProgram, int rounds, int idleSeconds, const QStringList& parts);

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
    const QCommandLineOption partsOption(QStringLiteral("parts"),
                                         QStringLiteral("Which measurements: corpora, idle, single (comma-separated)."),
                                         QStringLiteral("list"), QStringLiteral("corpora,idle,single"));
    parser.addOptions({relayOption, roundsOption, idleOption, partsOption});
    parser.process(app);

    try {
        return run(parser.value(relayOption), std::max(1, parser.value(roundsOption).toInt()),
                   std::max(1, parser.value(idleOption).toInt()),
                   parser.value(partsOption).split(QLatin1Char(','), Qt::SkipEmptyParts));
    } catch (const BenchFailure& failure) {
        std::fprintf(stderr, "postern-bench: %s\n", qPrintable(failure.what));
        return 1;
    }
}

namespace {

int run(const QString& relayProgram, int rounds, int idleSeconds, const QStringList& parts) {
    DovecotFixture dovecot;
    if (!dovecot.start())
        fail(dovecot.errorString());
    std::printf("dovecot on port %u, %d rounds, medians\n", unsigned(dovecot.port()), rounds);
    bool allMet = true;

    if (parts.contains(QLatin1String("corpora"))) {
        // "relay pass": connect to the PASS answer, which through the relay holds its whole upstream retrieval.
        std::printf("\n%-14s %9s %9s %11s %7s %15s %10s\n", "corpus", "direct s", "relay s", "relay pass", "b/a",
                    "relay peak RSS", "RSS limit");
        struct CorpusShape {
            const char* name;
            int count;
            qsizetype size;
        };
        for (const CorpusShape& shape :
             {CorpusShape{"1000 x 10 KB", 1000, 10 * 1024}, CorpusShape{"20 x 5 MB", 20, 5 << 20}}) {
            const QList<QByteArray> corpus = postern::test::uniformCorpus(shape.count, shape.size);
            const double corpusBytes = double(shape.count) * double(shape.size);
            const Comparison c = compare(dovecot, relayProgram, corpus, rounds);
            const double ratio = c.relay / c.direct;
            const double limit = 2 * corpusBytes + 60 * kMB;
            const bool fast = ratio <= 1.5;
            const bool small = double(c.peakRss) <= limit;
            allMet = allMet && fast && small;
            std::printf("%-14s %9.3f %9.3f %11.3f %7.2f %12.1f MB %7.1f MB  %s%s\n", shape.name, c.direct, c.relay,
                        c.relayLogin, ratio, double(c.peakRss) / kMB, limit / kMB, fast ? "" : "b/a MISSED ",
                        small ? (fast ? "ok" : "") : "RSS MISSED");
        }
        std::printf("targets: b/a <= 1.5; peak RSS <= 2 x corpus + 60 MB\n");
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

    std::printf("\n%s\n", allMet ? "all targets met" : "some targets missed");
    return allMet ? 0 : 3;
}

} // namespace
