#include "catalogue/catalogue.h"
#include "fakes/fake_services.h"
#include "net/free_port.h"
#include "pop3/memory_pass_runner.h"
#include "pop3/pop3_host.h"
#include "pop3/scripted_upstream.h"
#include "pop3_local/pop3_service.h"
#include "pop3_upstream/mailbox.h"
#include "pop3_upstream/upstream_client.h"
#include "pop3_upstream/upstream_reply.h"
#include "views/recording_views.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QNetworkInterface>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTestEventLoop>
#include <QTimer>

#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace postern;
using postern::test::freePort;
using postern::test::MemoryPassRunner;
using postern::test::Pop3Host;
using postern::test::ScriptedUpstream;

namespace {

// The messages a relay most easily gets wrong, as stored upstream.
QList<QByteArray> hardMessages() {
    const QByteArray same = "Subject: same\r\n\r\nidentical\r\n";
    return {
        "Subject: dots\r\n\r\n.\r\n.leading dot\r\n..two\r\n",
        "Subject: 8-bit \xe9\r\n\r\n\x80\x81\xfe\xff\r\n" + QByteArray(998, 'L') + "\r\n",
        "Subject: empty body\r\n\r\n",
        same,
        same,
        "Subject: sizeA\r\n\r\nxyzxyzxyz\r\n", // same size as the next, other content
        "Subject: sizeB\r\n\r\nabcabcabc\r\n",
    };
}

// How long a test waits for what must come: far beyond any answer on a loaded machine, short of CTest's limit.
constexpr int Patience = 30000;

// Waits until `spy` has recorded `count` signals in all.
bool waitForCount(QSignalSpy& spy, int count) {
    while (spy.size() < count) {
        if (!spy.wait(Patience))
            return false;
    }
    return true;
}

// A mail program on loopback, reading answers as a POP3 client does. It waits on its socket's signals (data
// arrived, state changed) until the answer it reads is whole; it never polls.
class Client {
public:
    bool connectTo(quint16 port) {
        socket.connectToHost(QHostAddress::LocalHost, port);
        waitUntil([this] {
            return socket.state() == QAbstractSocket::ConnectedState ||
                   socket.state() == QAbstractSocket::UnconnectedState;
        });
        return socket.state() == QAbstractSocket::ConnectedState;
    }
    void send(const QByteArray& bytes) { socket.write(bytes); }
    // The next line, line end included; empty when the connection ends (or nothing comes for 30 s) first.
    QByteArray line() {
        waitUntil([this] { return in.contains('\n') || socket.state() == QAbstractSocket::UnconnectedState; });
        const qsizetype lf = in.indexOf('\n');
        if (lf < 0)
            return {};
        QByteArray out = in.first(lf + 1);
        in.remove(0, lf + 1);
        return out;
    }
    // A multi-line answer after a "+OK" status line: everything up to and including the "." line.
    QByteArray listing() {
        QByteArray out = line();
        if (!out.startsWith("+OK"))
            return out;
        for (;;) {
            const QByteArray next = line();
            out += next;
            if (next.isEmpty() || next == ".\r\n")
                return out;
        }
    }
    QByteArray command(const QByteArray& text) {
        send(text + "\r\n");
        return line();
    }
    bool waitClosed() {
        return waitUntil([this] { return socket.state() == QAbstractSocket::UnconnectedState; });
    }
    // Until every byte sent so far has gone to the system.
    bool waitSent() {
        socket.flush();
        return waitUntil([this] { return socket.bytesToWrite() == 0; });
    }
    QByteArray login(const QByteArray& user = "user", const QByteArray& password = "secret pass") {
        command("USER " + user);
        return command("PASS " + password);
    }

    QTcpSocket socket;
    QByteArray in;

private:
    // Runs the event loop until `done` holds, waking on each of the socket's events; what arrived is in `in`.
    template <typename Done> bool waitUntil(Done done) {
        const QDeadlineTimer deadline(Patience);
        for (;;) {
            in += socket.readAll();
            if (done())
                return true;
            if (deadline.hasExpired())
                return false;
            QTestEventLoop loop;
            QObject::connect(&socket, &QIODevice::readyRead, &loop, &QTestEventLoop::exitLoop);
            QObject::connect(&socket, &QIODevice::bytesWritten, &loop, &QTestEventLoop::exitLoop);
            QObject::connect(&socket, &QAbstractSocket::stateChanged, &loop, &QTestEventLoop::exitLoop);
            loop.enterLoopMSecs(int(qMax<qint64>(1, deadline.remainingTime())));
        }
    }
};

// The message the mail program stores: the lines of a RETR answer, unstuffed.
QByteArray messageOf(const QByteArray& retrAnswer) {
    const qsizetype start = retrAnswer.indexOf('\n') + 1;
    return unstuff(retrAnswer.sliced(start, retrAnswer.size() - start - 3));
}

const QByteArray LoggedIn = "+OK SERVER+OK Password for account is correct\r\n";

// Every message of the program's own log categories, with debug output on, while it lives.
class DebugLogCapture {
public:
    DebugLogCapture() {
        s_lines = &lines;
        m_previous = qInstallMessageHandler(&DebugLogCapture::handle);
        QLoggingCategory::setFilterRules(QStringLiteral("postern.*.debug=true"));
    }
    ~DebugLogCapture() {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    QStringList lines; // "<category>: <message>"

private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
        const QString category = QString::fromLatin1(context.category ? context.category : "");
        if (s_lines && category.startsWith(QLatin1String("postern.")))
            s_lines->append(category + QStringLiteral(": ") + message);
    }
    static inline QStringList* s_lines = nullptr;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

class TestPop3Service : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void greeting();
    void manyClientsConnectingAtOnceAreAllGreeted();
    void mailCheckWithoutWindows();
    void windowsFollowTheMailCheck();
    void debugLogHidesThePassword_data();
    void debugLogHidesThePassword();
    void deletePassTakesOnlyWhatWasDeleted();
    void mailThatArrivedLaterStaysUpstream();
    void sessionWithoutQuitDeletesNothing();
    void linesSplitAndJoined();
    void overlongLine();
    void passFailures_data();
    void passFailures();
    void mailboxInUse();
    void busyHostIsAskedAgain();
    void otherUsersAreTurnedAway();
    void deletionsAreKeptUntilCommitted();
    void endingWaitsForTheDeletePass();
    void nextPassWaitsForTheDeletePass();
    void undoneDeletionsComeFirst_data();
    void undoneDeletionsComeFirst();
    void offlineConnectionIsRefused();
    void emptyMailboxClosesTheProgressWindowLater();
    void pauseBeforeEachCommandKeepsTheLoopRunning();
    void fallbackPort();
    void noPortAtAll();
    void loopbackOnly();

private:
    // The service with its passes on the in-memory host (m_memory), whose clock jumps over a silent host; real:
    // on the real client and the scripted host on a loopback socket (m_scripted).
    Pop3Service* makeService(bool real = false);
    // The host falls silent at this command line ("<greeting>": before its greeting).
    void silenceAt(const QByteArray& command);
    // The host is back: no faults.
    void hostBack();
    // Connects `client` to the service, reads the greeting and logs in as the default user; the answer to PASS,
    // empty when the connection failed.
    QByteArray connectAndLogIn(Client& client);

    Pop3Host* m_upstream = nullptr; // the host the service's passes talk to
    std::unique_ptr<Pop3Host> m_memory;
    ScriptedUpstream* m_scripted = nullptr;
    MemoryPassRunner* m_runner = nullptr; // the in-memory service's runner
    Pop3Service* m_service = nullptr;
    QStringList m_log;
    test::RecordingProgressView* m_progress = nullptr;
    test::RecordingPopupView* m_popup = nullptr;
    test::FakeOnlineCheck m_online;
};

void TestPop3Service::init() {
    m_scripted = new ScriptedUpstream;
    QVERIFY(m_scripted->start());
    m_memory = std::make_unique<Pop3Host>();
    m_upstream = m_memory.get();
    m_runner = nullptr;
    m_log.clear();
    m_progress = new test::RecordingProgressView(&m_log);
    m_popup = new test::RecordingPopupView(&m_log);
    m_online.online = true;
}

void TestPop3Service::cleanup() {
    delete m_service;
    m_service = nullptr;
    delete m_scripted;
    m_memory.reset();
    delete m_progress;
    delete m_popup;
}

Pop3Service* TestPop3Service::makeService(bool real) {
    Pop3ServiceConfig config;
    config.upstreamHost = QStringLiteral("127.0.0.1");
    config.upstreamPort = m_scripted->port();
    config.commandPacingMs = 0;
    config.replyTimeoutMs = Patience;
    config.loginRetryDelayMs = 10;
    if (real)
        m_upstream = m_scripted;
    m_service = new Pop3Service(config, m_progress, m_popup, &m_online,
                                real ? UpstreamClient::factory() : MemoryPassRunner::factory(*m_memory, &m_runner));
    m_service->listen(0);
    return m_service;
}

// The in-memory host's clock runs the whole reply timer out as soon as the host is silent: no waiting.
void TestPop3Service::silenceAt(const QByteArray& command) {
    QVERIFY(m_upstream == m_memory.get());
    m_upstream->setFault(command, Pop3Host::Fault::Silence);
}

void TestPop3Service::hostBack() {
    m_upstream->clearFaults();
}

QByteArray TestPop3Service::connectAndLogIn(Client& client) {
    if (!client.connectTo(m_service->serverPort()))
        return {};
    client.line();
    return client.login();
}

void TestPop3Service::greeting() {
    makeService();
    QSignalSpy reloaded(m_service, &Pop3Service::reloaded);
    QVERIFY(m_service->isListening());
    Client client;
    QVERIFY(client.connectTo(m_service->serverPort()));
    QCOMPARE(client.line(), QByteArray("+OK SERVER\r\n"));
    // Every accepted connection re-opens the listener, on the same port.
    QVERIFY(waitForCount(reloaded, 1));
    QCOMPARE(reloaded.size(), 1);
    Client second;
    QVERIFY(second.connectTo(m_service->serverPort()));
    QCOMPARE(second.line(), QByteArray("+OK SERVER\r\n"));
}

// The listener is opened again after each accepted connection; one already on its port must stay open, or
// the connections waiting in its queue would be reset. Here a crowd of mail programs connects right after the
// first one was accepted, before the service has opened its listener again: all of them wait in its queue.
void TestPop3Service::manyClientsConnectingAtOnceAreAllGreeted() {
    makeService();
    QSignalSpy reloaded(m_service, &Pop3Service::reloaded);
    constexpr int Crowd = 20;
    std::vector<std::unique_ptr<Client>> clients;
    const quint16 port = m_service->serverPort();
    QMetaObject::Connection hook = connect(m_service, &Pop3Service::sessionStarted, this, [&] {
        disconnect(hook);
        // Queued behind nothing but the service's own re-listen, which the first accept has just asked for.
        QMetaObject::invokeMethod(
            this,
            [&] {
                for (int i = 0; i < Crowd; ++i) {
                    // A blocking connect returns once the handshake is done: the connection is in the queue.
                    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                    sockaddr_in address{};
                    address.sin_family = AF_INET;
                    address.sin_port = htons(port);
                    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                    QVERIFY(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0);
                    clients.push_back(std::make_unique<Client>());
                    QVERIFY(clients.back()->socket.setSocketDescriptor(fd));
                }
            },
            Qt::QueuedConnection);
    });
    Client first;
    QVERIFY(first.connectTo(port));
    QCOMPARE(first.line(), QByteArray("+OK SERVER\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(int(clients.size()), Crowd, Patience); // filled by a queued call: no signal
    for (int i = 0; i < Crowd; ++i)
        QVERIFY2(clients.at(size_t(i))->line() == "+OK SERVER\r\n",
                 qPrintable(QStringLiteral("client %1: %2").arg(i).arg(clients.at(size_t(i))->socket.errorString())));
    QVERIFY(!reloaded.isEmpty());
    QCOMPARE(m_service->sessionCount(), Crowd + 1);
}

// The whole check on the real client, over a loopback socket to the scripted host.
void TestPop3Service::mailCheckWithoutWindows() {
    m_upstream = m_scripted;
    Pop3ServiceConfig config;
    config.upstreamHost = QStringLiteral("127.0.0.1");
    config.upstreamPort = m_scripted->port();
    config.commandPacingMs = 0;
    m_service = new Pop3Service(config, nullptr, nullptr, nullptr, UpstreamClient::factory());
    QVERIFY(m_service->listen(0));
    const QList<QByteArray> messages = hardMessages();
    m_upstream->setMessages(messages);
    QSignalSpy purged(m_service, &Pop3Service::purgeFinished);

    Client client;
    QVERIFY(client.connectTo(m_service->serverPort()));
    QCOMPARE(client.line(), QByteArray("+OK SERVER\r\n"));
    QCOMPARE(client.command("USER user"), QByteArray("+OK Password Required for account user\r\n"));
    QCOMPARE(client.command("PASS secret pass"), LoggedIn);

    qint64 total = 0;
    for (const QByteArray& m : messages)
        total += m.size();
    QCOMPARE(client.command("STAT"), "+OK 7 " + QByteArray::number(total) + "\r\n");
    QByteArray expectedList = "+OK 7 messages (" + QByteArray::number(total) + " Octets)\r\n";
    for (int i = 0; i < messages.size(); ++i)
        expectedList += QByteArray::number(i + 1) + ' ' + QByteArray::number(messages.at(i).size()) + "\r\n";
    client.send("LIST\r\n");
    QCOMPARE(client.listing(), expectedList + ".\r\n");

    client.send("UIDL\r\n");
    const QList<QByteArray> uidl = client.listing().split('\n');
    QSet<QByteArray> ids;
    for (int i = 1; i <= messages.size(); ++i)
        ids.insert(uidl.at(i).trimmed().split(' ').value(1));
    QCOMPARE(ids.size(), messages.size()); // identical messages too get ids of their own

    for (int i = 0; i < messages.size(); ++i) {
        client.send("RETR " + QByteArray::number(i + 1) + "\r\n");
        const QByteArray answer = client.listing();
        QCOMPARE(answer.first(answer.indexOf('\n') + 1),
                 "+OK " + QByteArray::number(messages.at(i).size()) + " octets\r\n");
        QCOMPARE(messageOf(answer), messages.at(i));
        QCOMPARE(client.command("DELE " + QByteArray::number(i + 1)),
                 "+OK Message " + QByteArray::number(i + 1) + " marked for delete\r\n");
    }
    QCOMPARE(client.command("QUIT"), QByteArray("+OK KorvaMAIL over and out\r\n"));
    QVERIFY(client.waitClosed());
    QVERIFY(waitForCount(purged, 1));
    QCOMPARE(purged.size(), 1);
    QCOMPARE(purged.first().at(1).toInt(), 7);
    QVERIFY(m_upstream->messages().isEmpty());
}

// The retrieval pass, the mail program's commands and the delete pass, as the windows show them.
void TestPop3Service::windowsFollowTheMailCheck() {
    makeService();
    Pop3ServiceConfig config = m_service->config();
    config.progressCloseDelayMs = 50;
    m_service->setConfig(config);
    m_upstream->setMessages({"S: 1\r\n\r\n1\r\n", "S: 2\r\n\r\n2\r\n"});
    QSignalSpy purged(m_service, &Pop3Service::purgeFinished);
    Client client;
    QCOMPARE(connectAndLogIn(client), LoggedIn);
    QVERIFY(client.command("STAT").startsWith("+OK 2 "));
    client.send("RETR 1\r\n");
    client.listing();
    client.command("DELE 1");
    client.command("QUIT");
    QVERIFY(waitForCount(purged, 1));
    QCOMPARE(purged.size(), 1);
    // The delete pass's end starts the delayed close (a timer: no signal to wait on).
    QTRY_COMPARE_WITH_TIMEOUT(m_progress->count(QStringLiteral("close")), 1, Patience);
    // The scripted host offers no encryption: the window says so at the login, and a popup once a run.
    const QStringList retrieval = test::EnglishRetrievalOfTwo();
    const QStringList plain = {
        QStringLiteral("label|Unencrypted connection to the mail server"),
        QStringLiteral("step|Unencrypted connection to the mail server|0|3"),
        QStringLiteral("closePopup"),
        QStringLiteral("popup|KorvaMAIL|The mail server offers no encryption: your password and your messages travel "
                       "unprotected||0|5|0"),
    };
    const QStringList expected = retrieval.mid(0, 5) + plain + retrieval.mid(5) +
                                 QStringList{
                                     QStringLiteral("step|The mailbox has 2 messages|1|1"),
                                     QStringLiteral("step| is retrieving message 1|1|2"),
                                     QStringLiteral("label|Found 2 messages..."),
                                     QStringLiteral("step| is deleting messages 1|1|2"),
                                     QStringLiteral("step|Download Complete|1|1"),
                                     QStringLiteral("closePopup"),
                                     QStringLiteral("popup|KorvaMAIL|Download Complete||0|5|0"),
                                     QStringLiteral("close"),
                                 };
    QCOMPARE(m_log, expected);
}

// With debug output on, the log shows the dialogue on both sides, but never the password: not after PASS in
// any letter case, not in AUTH's initial response or the lines that follow AUTH, not in an answer that
// repeats a refused line.
void TestPop3Service::debugLogHidesThePassword_data() {
    QTest::addColumn<QByteArrayList>("lines"); // sent after the greeting
    QTest::addColumn<QByteArrayList>("secrets");
    const QByteArray password = "secret pass";
    const QByteArray plain = QByteArray("\0user\0secret pass", 17).toBase64();
    const QByteArray login = password.toBase64();
    const QByteArrayList both = {password, "secret", plain, login};
    for (const char* verb : {"PASS", "pass", "Pass", "pASS", "PaSs"})
        QTest::newRow(verb) << QByteArrayList{"USER user", verb + (' ' + password)} << both;
    QTest::newRow("Pass before USER") << QByteArrayList{"Pass " + password} << both;
    QTest::newRow("pass again once logged in")
        << QByteArrayList{"USER user", "PASS " + password, "pass " + password, "PAss " + password} << both;
    QTest::newRow("PASS and a tab") << QByteArrayList{"USER user", "PASS\t" + password} << both;
    QTest::newRow("AUTH PLAIN with its response") << QByteArrayList{"AUTH PLAIN " + plain} << both;
    QTest::newRow("auth plain, then the response") << QByteArrayList{"auth plain", plain} << both;
    QTest::newRow("Auth Login, user, then password")
        << QByteArrayList{"Auth Login", QByteArray("user").toBase64(), login} << both;
    QTest::newRow("AUTH, then the password") << QByteArrayList{"AUTH", password} << both;
}

void TestPop3Service::debugLogHidesThePassword() {
    QFETCH(QByteArrayList, lines);
    QFETCH(QByteArrayList, secrets);
    DebugLogCapture capture;
    makeService();
    m_upstream->setMessages({"S: 1\r\n\r\n1\r\n"});
    QSignalSpy purged(m_service, &Pop3Service::purgeFinished);
    Client client;
    QVERIFY(client.connectTo(m_service->serverPort()));
    client.line();
    for (const QByteArray& line : std::as_const(lines))
        QVERIFY(!client.command(line).isEmpty());
    // Then a plain check: what follows AUTH is logged again, and the host sees the password both times.
    client.command("USER user");
    client.command("PASS " + secrets.first());
    QCOMPARE(client.command("STAT"), QByteArray("+OK 1 11\r\n"));
    client.command("DELE 1"); // so that the delete pass logs in too
    client.command("QUIT");
    QVERIFY(waitForCount(purged, 1));
    QCOMPARE(purged.size(), 1);
    QCOMPARE(m_upstream->received.count("pass " + secrets.first()), 2);

    const QString log = capture.lines.join(u'\n');
    QVERIFY2(log.contains(QLatin1String("postern.pop3: C: \"USER user\"")), qPrintable(log));
    QVERIFY2(log.contains(QLatin1String("postern.pop3: C: \"STAT\"")), qPrintable(log));
    QVERIFY2(log.contains(QLatin1String("postern.upstream: C: \"user user\"")), qPrintable(log));
    QVERIFY2(log.contains(QLatin1String("postern.upstream: C: \"pass ***\"")), qPrintable(log));
    for (const QByteArray& secret : std::as_const(secrets))
        QVERIFY2(!log.contains(QString::fromLatin1(secret)),
                 qPrintable(QString::fromLatin1(secret) + QStringLiteral(" in:\n") + log));
}

// Only DELE deletes: reading a message, whole or in part, leaves it upstream.
void TestPop3Service::deletePassTakesOnlyWhatWasDeleted() {
    makeService();
    m_upstream->setMessages({"S: 1\r\n\r\n1\r\n", "S: 2\r\n\r\n2\r\n", "S: 3\r\n\r\n3\r\n"});
    QSignalSpy purged(m_service, &Pop3Service::purgeFinished);
    QSignalSpy running(m_service, &Pop3Service::passRunningChanged);
    Client client;
    QCOMPARE(connectAndLogIn(client), LoggedIn);
    client.send("RETR 1\r\n");
    client.listing();
    client.send("TOP 2 0\r\n");
    client.listing();
    client.send("RETR 3\r\n");
    client.listing();
    QCOMPARE(client.command("DELE 3"), QByteArray("+OK Message 3 marked for delete\r\n"));
    client.command("QUIT");
    QVERIFY(waitForCount(purged, 1));
    QCOMPARE(purged.size(), 1);
    const QList<QByteArray> expected = {"CAPA",   "user user", "pass secret pass", "LIST", "uidl",   "retr 3", "retr 2",
                                        "retr 1", "QUIT", //
                                        "CAPA",   "user user", "pass secret pass", "LIST", "DELE 3", "QUIT"};
    QCOMPARE(m_upstream->received, expected);
    QCOMPARE(m_upstream->messages(), (QList<QByteArray>{"S: 1\r\n\r\n1\r\n", "S: 2\r\n\r\n2\r\n"}));
    QCOMPARE(running.size(), 4); // the retrieval pass, then the delete pass
    QCOMPARE(running.at(0).first().toBool(), true);
    QCOMPARE(running.at(1).first().toBool(), false);
    QCOMPARE(running.at(3).first().toBool(), false);
    QVERIFY(!m_service->upstreamPassRunning());
}

void TestPop3Service::mailThatArrivedLaterStaysUpstream() {
    makeService();
    m_upstream->setMessages({"S: 1\r\n\r\n1\r\n", "S: 2\r\n\r\n2\r\n"});
    QSignalSpy purged(m_service, &Pop3Service::purgeFinished);
    Client client;
    QCOMPARE(connectAndLogIn(client), LoggedIn);
    m_upstream->addMessage("S: new\r\n\r\nnew\r\n");
    for (const char* n : {"1", "2"}) {
        client.send(QByteArray("RETR ") + n + "\r\n");
        client.listing();
        client.command(QByteArray("DELE ") + n);
    }
    client.command("QUIT");
    QVERIFY(waitForCount(purged, 1));
    QCOMPARE(purged.size(), 1);
    QVERIFY(!m_upstream->received.contains("DELE 3"));
    QCOMPARE(m_upstream->messages(), (QList<QByteArray>{"S: new\r\n\r\nnew\r\n"}));
}

void TestPop3Service::sessionWithoutQuitDeletesNothing() {
    makeService();
    Pop3ServiceConfig config = m_service->config();
    config.progressCloseDelayMs = 50;
    m_service->setConfig(config);
    m_upstream->setMessages({"S: 1\r\n\r\n1\r\n"});
    QSignalSpy ended(m_service, &Pop3Service::sessionEnded);
    {
        Client client;
        QCOMPARE(connectAndLogIn(client), LoggedIn);
        client.send("RETR 1\r\nDELE 1\r\n");
        client.listing();
        client.line();
    }
    QVERIFY(waitForCount(ended, 1));
    QCOMPARE(ended.size(), 1);
    QCOMPARE(m_service->sessionCount(), 0);
    // The progress window does not stay up.
    QTRY_COMPARE_WITH_TIMEOUT(m_progress->count(QStringLiteral("close")), 1, Patience);
    // The next mail program is accepted and gets the mailbox; the message is still upstream.
    Client next;
    QVERIFY(next.connectTo(m_service->serverPort()));
    QCOMPARE(next.line(), QByteArray("+OK SERVER\r\n"));
    QCOMPARE(next.login(), LoggedIn);
    QCOMPARE(next.command("STAT"), QByteArray("+OK 1 11\r\n"));
    QCOMPARE(m_upstream->received.count("DELE 1"), 0);
    QCOMPARE(m_upstream->messages().size(), 1);
}

void TestPop3Service::linesSplitAndJoined() {
    makeService();
    m_upstream->setMessages({"S: 1\r\n\r\n1\r\n"});
    Client client;
    QVERIFY(client.connectTo(m_service->serverPort()));
    client.line();
    client.send("NO");
    QVERIFY(client.waitSent());
    client.send("OP\r\n");
    QCOMPARE(client.line(), QByteArray("+OK Nooped\r\n"));
    // Several commands in one segment, one of them waiting for the upstream pass: answered in order.
    client.send("USER user\r\nPASS secret pass\r\nSTAT\r\nnoop\r\n");
    QCOMPARE(client.line(), QByteArray("+OK Password Required for account user\r\n"));
    QCOMPARE(client.line(), LoggedIn);
    QCOMPARE(client.line(), QByteArray("+OK 1 11\r\n"));
    QCOMPARE(client.line(), QByteArray("+OK Nooped\r\n"));
}

void TestPop3Service::overlongLine() {
    makeService();
    Client client;
    QVERIFY(client.connectTo(m_service->serverPort()));
    client.line();
    client.send(QByteArray(2000, 'x') + "\r\nNOOP\r\n");
    QCOMPARE(client.line(), QByteArray("-ERR Line too long\r\n"));
    QCOMPARE(client.line(), QByteArray("+OK Nooped\r\n"));
    // A line without end is cut off, answered once, and its rest dropped up to its end.
    for (int i = 0; i < 20; ++i)
        client.send(QByteArray(10000, 'y'));
    client.send("\r\nNOOP\r\n");
    QCOMPARE(client.line(), QByteArray("-ERR Line too long\r\n"));
    QCOMPARE(client.line(), QByteArray("+OK Nooped\r\n"));
}

// Mail programs take "-ERR" to PASS for a wrong password: they ask for it and may forget the saved one. So only a
// refusal of the name or password is refused at PASS; an outage or a busy host is "+OK", and the mailbox commands
// then say why.
void TestPop3Service::passFailures_data() {
    QTest::addColumn<QByteArray>("faultCommand");
    QTest::addColumn<int>("fault");
    QTest::addColumn<QByteArray>("custom");
    QTest::addColumn<bool>("stopUpstream");
    QTest::addColumn<QByteArray>("passAnswer");
    QTest::addColumn<QByteArray>("statAnswer");
    QTest::addColumn<int>("logins");    // how often the pass logged in, or tried to
    QTest::addColumn<QString>("popup"); // what the popup says: why the check failed
    const QByteArray accepted = "+OK Password for account is correct\r\n";
    const QByteArray unreachable = "-ERR [SYS/TEMP] The mail service could not be reached; try again later\r\n";
    const QByteArray auth = "-ERR [AUTH] The mail service refused the user name or password\r\n";
    const QByteArray busy = "-ERR [SYS/TEMP] The mail service cannot open the mailbox now; try again later\r\n";
    const QByteArray inUseAnswer =
        "-ERR [IN-USE] The mail service says another program is using this mailbox; try again later\r\n";
    const QByteArray notLoggedIn = "-ERR Not logged in\r\n";
    const QString refused = Lookup(Msg::msgLoginRefused, u"en"), inUse = Lookup(Msg::msgMailboxInUse, u"en"),
                  timeOut = Lookup(Msg::msgTimeOut, u"en");
    const int err = int(ScriptedUpstream::Fault::Err), custom = int(ScriptedUpstream::Fault::Custom);
    QTest::newRow("wrong password") << QByteArray("pass secret pass") << err << QByteArray() << false << auth
                                    << notLoggedIn << 1 << refused;
    QTest::newRow("refused with AUTH") << QByteArray("pass secret pass") << custom
                                       << QByteArray("-ERR [AUTH] Authentication failed.\r\n") << false << auth
                                       << notLoggedIn << 1 << refused;
    QTest::newRow("host down") << QByteArray() << 0 << QByteArray() << true << accepted << unreachable << 1 << timeOut;
    QTest::newRow("host silent") << QByteArray("<greeting>") << int(ScriptedUpstream::Fault::Silence) << QByteArray()
                                 << false << accepted << unreachable << 0 << timeOut;
    QTest::newRow("line dropped in the first message")
        << QByteArray("retr 1") << int(ScriptedUpstream::Fault::DropMidMessage) << QByteArray() << false << accepted
        << unreachable << 1 << timeOut;
    // The host's own codes: an outage or a locked mailbox is not a wrong password, and is asked again first.
    QTest::newRow("host busy, on the password")
        << QByteArray("pass secret pass") << custom << QByteArray("-ERR [SYS/TEMP] maintenance\r\n") << false
        << accepted << busy << 3 << timeOut;
    QTest::newRow("mailbox in use upstream")
        << QByteArray("pass secret pass") << custom << QByteArray("-ERR [IN-USE] locked by another session\r\n")
        << false << accepted << inUseAnswer << 3 << inUse;
    QTest::newRow("host busy, on the user name")
        << QByteArray("user user") << custom << QByteArray("-ERR [SYS/TEMP] maintenance\r\n") << false << accepted
        << busy << 3 << timeOut;
}

void TestPop3Service::passFailures() {
    QFETCH(QByteArray, faultCommand);
    QFETCH(int, fault);
    QFETCH(QByteArray, custom);
    QFETCH(bool, stopUpstream);
    QFETCH(QByteArray, passAnswer);
    QFETCH(QByteArray, statAnswer);
    QFETCH(int, logins);
    QFETCH(QString, popup);
    makeService(stopUpstream); // a refused connection on the real client
    m_upstream->setMessages({"S: 1\r\n\r\n1\r\n"});
    if (!faultCommand.isEmpty() && ScriptedUpstream::Fault(fault) == ScriptedUpstream::Fault::Silence)
        silenceAt(faultCommand);
    else if (!faultCommand.isEmpty())
        m_upstream->setFault(faultCommand, ScriptedUpstream::Fault(fault), custom);
    if (stopUpstream) {
        Pop3ServiceConfig config = m_service->config();
        config.upstreamPort = freePort();
        m_service->setConfig(config);
    }
    Client client;
    QCOMPARE(connectAndLogIn(client), passAnswer);
    QVERIFY(m_service->upstreamFailed());
    QCOMPARE(m_upstream->received.count("user user"), stopUpstream ? 0 : logins);
    // Never an empty mailbox: the mail program would forget the messages it left on the server.
    QCOMPARE(client.command("STAT"), statAnswer);
    if (statAnswer != "-ERR Not logged in\r\n") {
        for (const char* command : {"LIST", "UIDL", "RETR 1", "TOP 1 0", "DELE 1"})
            QCOMPARE(client.command(command), statAnswer);
    }
    QVERIFY2(m_popup->shown().contains(QStringLiteral("popup|KorvaMAIL|%1||0|5|0").arg(popup)),
             qPrintable(m_popup->shown().join(u'\n')));
    // A silent host is given up on when the reply timer runs out, not before (the host's clock started at 0).
    if (!faultCommand.isEmpty() && ScriptedUpstream::Fault(fault) == ScriptedUpstream::Fault::Silence)
        QCOMPARE(m_runner->link().now(), qint64(Patience));
    // QUIT deletes nothing.
    QSignalSpy ended(m_service, &Pop3Service::sessionEnded);
    QCOMPARE(client.command("QUIT"), QByteArray("+OK KorvaMAIL over and out\r\n"));
    QVERIFY(waitForCount(ended, 1));
    QVERIFY(!m_upstream->received.contains("DELE 1"));

    // Once the host is back, the next session logs in and the failure is forgotten.
    hostBack();
    Pop3ServiceConfig config = m_service->config();
    config.upstreamPort = m_scripted->port();
    m_service->setConfig(config);
    Client next;
    QCOMPARE(connectAndLogIn(next), LoggedIn);
    QVERIFY(!m_service->upstreamFailed());
    QCOMPARE(next.command("STAT"), QByteArray("+OK 1 11\r\n"));
}

// A second session of the same account waits for the first to end and then gets a check of its own, with what
// the first left; one that waits past the bound hears that the mailbox is in use.
void TestPop3Service::mailboxInUse() {
    makeService();
    m_upstream->setMessages({"S: 1\r\n\r\n1\r\n", "S: 2\r\n\r\n2\r\n"});
    QSignalSpy purged(m_service, &Pop3Service::purgeFinished);
    auto first = std::make_unique<Client>();
    QCOMPARE(connectAndLogIn(*first), LoggedIn);

    Client second;
    QVERIFY(second.connectTo(m_service->serverPort()));
    second.line();
    second.command("USER user");
    second.send("PASS secret pass\r\nSTAT\r\n");
    QVERIFY(first->command("STAT").startsWith("+OK 2 "));
    QVERIFY(first->command("DELE 1").startsWith("+OK"));
    QVERIFY(second.in.isEmpty() && second.socket.bytesAvailable() == 0); // its PASS is not answered yet
    QCOMPARE(m_upstream->connections, 1);
    QCOMPARE(first->command("QUIT"), QByteArray("+OK KorvaMAIL over and out\r\n"));
    QCOMPARE(second.line(), LoggedIn);
    QCOMPARE(second.line(), QByteArray("+OK 1 11\r\n"));
    QCOMPARE(purged.size(), 1); // the first's deletions went before the second's check
    second.send("RETR 1\r\n");
    QCOMPARE(messageOf(second.listing()), QByteArray("S: 2\r\n\r\n2\r\n"));

    // Past the bound: "+OK", and the mailbox commands say it is in use.
    Pop3ServiceConfig config = m_service->config();
    config.busyWaitMs = 50;
    m_service->setConfig(config);
    Client third;
    QVERIFY(third.connectTo(m_service->serverPort()));
    third.line();
    QCOMPARE(third.login(), QByteArray("+OK Password for account is correct\r\n"));
    QCOMPARE(third.command("STAT"),
             QByteArray("-ERR [IN-USE] Another mail program is checking this mailbox; try again later\r\n"));
    QCOMPARE(third.command("QUIT"), QByteArray("+OK KorvaMAIL over and out\r\n"));
    QCOMPARE(second.command("STAT"), QByteArray("+OK 1 11\r\n"));
}

// The host's lock (another of its sessions, a phone checking the same mailbox) is often gone a moment later.
void TestPop3Service::busyHostIsAskedAgain() {
    makeService();
    m_upstream->setMessages({"S: 1\r\n\r\n1\r\n"});
    m_upstream->setFault("pass secret pass", Pop3Host::Fault::Custom, "-ERR [IN-USE] locked\r\n");
    int refusals = 0;
    m_upstream->onCommand = [&](const QByteArray& line) {
        if (line == "pass secret pass" && ++refusals == 3)
            m_upstream->clearFaults(); // the third login finds the mailbox free
    };
    Client client;
    QCOMPARE(connectAndLogIn(client), LoggedIn);
    QCOMPARE(m_upstream->received.count("pass secret pass"), 3);
    QCOMPARE(client.command("STAT"), QByteArray("+OK 1 11\r\n"));
}

// A loopback port is open to every user of the machine: only this user's programs are served. Here the service
// is told to serve another user, so the test's own connections are the foreign ones.
void TestPop3Service::otherUsersAreTurnedAway() {
    makeService();
    m_upstream->setMessages({"S: 1\r\n\r\n1\r\n"});
    m_service->setOwner(::geteuid() + 1);
    for (int i = 0; i < 2; ++i) {
        Client client;
        QVERIFY(client.connectTo(m_service->serverPort()) ||
                client.socket.state() == QAbstractSocket::UnconnectedState);
        client.send("USER user\r\nPASS secret pass\r\n");
        QVERIFY(client.waitClosed());
        QVERIFY(client.in.isEmpty()); // not even the greeting
    }
    QCOMPARE(m_service->sessionCount(), 0);
    QCOMPARE(m_upstream->connections, 0);
    // Said once a run.
    QCOMPARE(m_popup->shown().filter(QStringLiteral("another user of this computer")).size(), 1);

    m_service->setOwner(::geteuid());
    Client own;
    QCOMPARE(connectAndLogIn(own), LoggedIn);
}

// The deletions of a QUIT are on disk before the delete pass logs in, and stay there until the host has answered
// its QUIT: a program ended meanwhile (logout, power) does them at its next start.
void TestPop3Service::deletionsAreKeptUntilCommitted() {
    QTemporaryDir state;
    makeService();
    delete m_service;
    Pop3ServiceConfig config;
    config.upstreamHost = QStringLiteral("127.0.0.1");
    config.upstreamPort = 110;
    config.commandPacingMs = 0;
    config.replyTimeoutMs = Patience;
    config.stateFolder = state.path();
    m_service = new Pop3Service(config, nullptr, nullptr, nullptr, MemoryPassRunner::factory(*m_memory, &m_runner));
    QVERIFY(m_service->listen(0));
    m_upstream->uidl = true;
    m_upstream->setMessages({"S: 1\r\n\r\n1\r\n", "S: 2\r\n\r\n2\r\n"});
    QSignalSpy purged(m_service, &Pop3Service::purgeFinished);
    const auto keptFiles = [&state] { return QDir(state.path()).entryList({QStringLiteral("*.deletions")}); };

    Client client;
    QCOMPARE(connectAndLogIn(client), LoggedIn);
    QVERIFY(client.command("DELE 1").startsWith("+OK"));
    // The delete pass stops at its QUIT: the host has the DELE and has not committed it.
    bool fileAtQuit = false;
    m_upstream->onCommand = [&](const QByteArray& line) {
        if (line == "QUIT" && m_upstream->received.contains("DELE 1"))
            fileAtQuit = !keptFiles().isEmpty();
        if (line == "user user" && m_upstream->connections == 2)
            QVERIFY(!keptFiles().isEmpty()); // written before the delete pass logs in
    };
    client.command("QUIT");
    QVERIFY(waitForCount(purged, 1));
    QVERIFY(fileAtQuit);
    QVERIFY(keptFiles().isEmpty()); // committed: nothing left to do
    QCOMPARE(m_upstream->messages().size(), 1);

    // A delete pass that cannot be committed leaves the file for the next run.
    Client again;
    QCOMPARE(connectAndLogIn(again), LoggedIn);
    QVERIFY(again.command("DELE 1").startsWith("+OK"));
    m_upstream->onCommand = {};
    m_upstream->setFault("QUIT", Pop3Host::Fault::Drop);
    again.command("QUIT");
    QVERIFY(waitForCount(purged, 2));
    QCOMPARE(keptFiles().size(), 1);
    QCOMPARE(m_upstream->messages().size(), 1);

    // The next run's first check deletes it before fetching.
    hostBack();
    delete m_service;
    m_service = new Pop3Service(config, nullptr, nullptr, nullptr, MemoryPassRunner::factory(*m_memory, &m_runner));
    QVERIFY(m_service->listen(0));
    Client next;
    QCOMPARE(connectAndLogIn(next), LoggedIn);
    QCOMPARE(next.command("STAT"), QByteArray("+OK 0 0\r\n"));
    QVERIFY(keptFiles().isEmpty());
    QVERIFY(m_upstream->messages().isEmpty());
}

// At the end of the program (logout) a delete pass under way may finish; one that cannot keeps its deletions.
void TestPop3Service::endingWaitsForTheDeletePass() {
    makeService();
    m_upstream->setMessages({"S: 1\r\n\r\n1\r\n"});
    QSignalSpy purged(m_service, &Pop3Service::purgeFinished);
    QSignalSpy settled(m_service, &Pop3Service::deletionsSettled);
    Client client;
    QCOMPARE(connectAndLogIn(client), LoggedIn);
    QVERIFY(client.command("DELE 1").startsWith("+OK"));
    bool ending = false;
    m_upstream->onCommand = [&](const QByteArray& line) {
        if (line == "DELE 1" && !ending) {
            ending = true;
            m_service->finishDeletions(Patience);
        }
    };
    client.command("QUIT");
    QVERIFY(waitForCount(settled, 1));
    QCOMPARE(purged.size(), 1); // the pass ended first
    QVERIFY(m_upstream->messages().isEmpty());
    QVERIFY(!m_service->isListening());

    // No delete pass: settled at once.
    delete m_service;
    makeService();
    QSignalSpy idle(m_service, &Pop3Service::deletionsSettled);
    m_service->finishDeletions(Patience);
    QVERIFY(waitForCount(idle, 1));
}

// A mail program that checks again right after its QUIT must not see what that QUIT deletes.
void TestPop3Service::nextPassWaitsForTheDeletePass() {
    makeService();
    m_upstream->setMessages({"S: 1\r\n\r\n1\r\n", "S: 2\r\n\r\n2\r\n"});
    QSignalSpy purged(m_service, &Pop3Service::purgeFinished);
    Client first;
    QCOMPARE(connectAndLogIn(first), LoggedIn);
    first.send("RETR 1\r\n");
    first.listing();
    first.command("DELE 1");
    first.send("QUIT\r\n");
    Client second;
    QVERIFY(second.connectTo(m_service->serverPort()));
    second.line();
    second.command("USER user");
    second.send("PASS secret pass\r\n");
    QCOMPARE(second.line(), LoggedIn);
    QCOMPARE(purged.size(), 1);
    QCOMPARE(second.command("STAT"), QByteArray("+OK 1 11\r\n"));
    second.send("RETR 1\r\n");
    QCOMPARE(messageOf(second.listing()), QByteArray("S: 2\r\n\r\n2\r\n"));
}

// The delete pass breaks off: nothing it asked for is committed. The next check of the same account deletes
// those messages first, so the mail program does not get them again.
void TestPop3Service::undoneDeletionsComeFirst_data() {
    QTest::addColumn<QByteArray>("faultCommand"); // empty: the host cannot be reached for the delete pass
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("uidl");
    QTest::addColumn<bool>("removedMeanwhile");      // another session removes message 1 before the next check
    QTest::addColumn<QByteArrayList>("carriedOver"); // the DELE commands of the deletions done first
    const int drop = int(ScriptedUpstream::Fault::Drop), silence = int(ScriptedUpstream::Fault::Silence);
    QTest::newRow("dropped at the first DELE")
        << QByteArray("DELE 1") << drop << false << false << QByteArrayList{"DELE 1", "DELE 2"};
    QTest::newRow("dropped at the second DELE")
        << QByteArray("DELE 2") << drop << false << false << QByteArrayList{"DELE 1", "DELE 2"};
    // QUIT went out and no answer came: the host may have deleted them and renumbered the rest. Without ids
    // nothing is deleted again (the two come once more); with ids, what the host still lists is.
    QTest::newRow("silent at QUIT") << QByteArray("QUIT") << silence << false << false << QByteArrayList{};
    QTest::newRow("silent at QUIT, by id")
        << QByteArray("QUIT") << silence << true << false << QByteArrayList{"DELE 1", "DELE 2"};
    QTest::newRow("host gone before its greeting")
        << QByteArray("<greeting>") << drop << false << false << QByteArrayList{"DELE 1", "DELE 2"};
    // By unique-id, the messages are found where they are now; the one already gone is not asked for.
    QTest::newRow("by id, after another session removed one")
        << QByteArray("DELE 1") << drop << true << true << QByteArrayList{"DELE 1"};
}

void TestPop3Service::undoneDeletionsComeFirst() {
    QFETCH(QByteArray, faultCommand);
    QFETCH(int, fault);
    QFETCH(bool, uidl);
    QFETCH(bool, removedMeanwhile);
    QFETCH(QByteArrayList, carriedOver);
    makeService();
    m_upstream->uidl = uidl;
    const QList<QByteArray> messages = {"S: 1\r\n\r\n1\r\n", "S: 2\r\n\r\n2\r\n", "S: 3\r\n\r\n3\r\n"};
    m_upstream->setMessages(messages); // all of one size: only the ids tell them apart
    QSignalSpy purged(m_service, &Pop3Service::purgeFinished);
    QSignalSpy retrieved(m_service, &Pop3Service::retrievalFinished);

    Client first;
    QCOMPARE(connectAndLogIn(first), LoggedIn);
    for (const char* n : {"1", "2"}) {
        first.send(QByteArray("RETR ") + n + "\r\n");
        QCOMPARE(messageOf(first.listing()), messages.at(QByteArray(n).toInt() - 1));
        QVERIFY(first.command(QByteArray("DELE ") + n).startsWith("+OK"));
    }
    QVERIFY(waitForCount(retrieved, 1)); // the retrieval pass is over: its QUIT is not the one that faults
    if (ScriptedUpstream::Fault(fault) == ScriptedUpstream::Fault::Silence) {
        silenceAt(faultCommand);
    } else {
        m_upstream->setFault(faultCommand, ScriptedUpstream::Fault(fault));
    }
    first.command("QUIT");
    QVERIFY(waitForCount(purged, 1));
    QCOMPARE(purged.size(), 1);
    QCOMPARE(purged.first().at(1).toInt(), 0);
    QCOMPARE(m_upstream->messages(), messages);

    hostBack();
    if (removedMeanwhile)
        m_upstream->removeMessage(1);
    const qsizetype before = m_upstream->received.size();
    Client next;
    QCOMPARE(connectAndLogIn(next), LoggedIn);
    if (carriedOver.isEmpty()) {
        QCOMPARE(next.command("STAT"), QByteArray("+OK 3 33\r\n"));
        QVERIFY(!m_upstream->received.mid(before).contains("DELE 1"));
        QCOMPARE(m_upstream->messages(), messages);
        return;
    }
    QCOMPARE(next.command("STAT"), QByteArray("+OK 1 11\r\n"));
    next.send("RETR 1\r\n");
    QCOMPARE(messageOf(next.listing()), messages.at(2));
    // The deletions went first, on a connection of their own, and quietly: no delete pass was reported.
    const QByteArrayList sent = m_upstream->received.mid(before);
    QByteArrayList deletes;
    for (const QByteArray& line : sent) {
        if (line.startsWith("DELE"))
            deletes.append(line);
    }
    QCOMPARE(deletes, carriedOver);
    QVERIFY(sent.indexOf("QUIT") < sent.indexOf("retr 1"));
    QCOMPARE(purged.size(), 1);
    QCOMPARE(retrieved.size(), 2);
    QCOMPARE(m_upstream->messages(), QList<QByteArray>{messages.at(2)});

    // Nothing is left over for a third check.
    next.command("QUIT");
    QVERIFY(waitForCount(purged, 2));
    QCOMPARE(purged.size(), 2);
    const qsizetype third = m_upstream->received.size();
    Client last;
    QCOMPARE(connectAndLogIn(last), LoggedIn);
    QCOMPARE(m_upstream->received.mid(third).count("user user"), 1);
}

void TestPop3Service::offlineConnectionIsRefused() {
    makeService();
    m_online.online = false;
    Client client;
    client.socket.connectToHost(QHostAddress::LocalHost, m_service->serverPort());
    QVERIFY(client.waitClosed());
    QVERIFY(client.in.isEmpty() && client.socket.readAll().isEmpty());
    QCOMPARE(m_log, (QStringList{
                        QStringLiteral("step|No Internet connection detected, check your connection and try again|1|1"),
                        QStringLiteral("closePopup"),
                        QStringLiteral("popup|KorvaMAIL|No Internet connection detected, check your connection "
                                       "and try again|Error|0|5|0")}));
    QCOMPARE(m_service->sessionCount(), 0);
}

void TestPop3Service::emptyMailboxClosesTheProgressWindowLater() {
    makeService();
    Pop3ServiceConfig config = m_service->config();
    config.progressCloseDelayMs = 50;
    m_service->setConfig(config);
    Client client;
    QCOMPARE(connectAndLogIn(client), LoggedIn);
    QCOMPARE(m_progress->count(QStringLiteral("close")), 0);
    // An empty mailbox upstream: the check's last step stays until the mail program's STAT.
    QCOMPARE(m_progress->stepLabel(), QStringLiteral("Checking for messages "));
    QCOMPARE(client.command("STAT"), QByteArray("+OK 0 0\r\n"));
    QVERIFY(m_popup->shown().contains(QStringLiteral("popup|KorvaMAIL|The mailbox has no messages||0|1|0")));
    QTRY_COMPARE_WITH_TIMEOUT(m_progress->count(QStringLiteral("close")), 1, Patience);
}

// The pause before a command is a timer: other events (the windows' timers) run during it. There is one
// pause at a time for the whole program, so a second mail program's command waits for the first's pause.
void TestPop3Service::pauseBeforeEachCommandKeepsTheLoopRunning() {
    makeService();
    Pop3ServiceConfig config = m_service->config();
    config.commandPacingMs = 300;
    m_service->setConfig(config);
    Client first, second;
    QVERIFY(first.connectTo(m_service->serverPort()));
    QVERIFY(second.connectTo(m_service->serverPort()));
    QCOMPARE(first.line(), QByteArray("+OK SERVER\r\n")); // the greeting is not a command: no pause
    QCOMPARE(second.line(), QByteArray("+OK SERVER\r\n"));
    // When each answer came, after the NOOPs were sent: in milliseconds, and in ticks of a 20 ms timer.
    struct Arrival {
        qint64 ms = -1;
        int ticks = -1;
    };
    Arrival arrivals[2];
    Client* const clients[2] = {&first, &second};
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    QElapsedTimer clock;
    QTestEventLoop bothAnswered;
    for (int i = 0; i < 2; ++i) {
        connect(&clients[i]->socket, &QIODevice::readyRead, this, [&, i] {
            Client& client = *clients[i];
            client.in += client.socket.readAll();
            if (arrivals[i].ms >= 0 || !client.in.endsWith("\r\n"))
                return;
            arrivals[i] = {clock.elapsed(), ticks};
            if (arrivals[0].ms >= 0 && arrivals[1].ms >= 0)
                bothAnswered.exitLoop();
        });
    }
    clock.start();
    ticker.start(20);
    first.send("NOOP\r\n");
    second.send("NOOP\r\n");
    bothAnswered.enterLoopMSecs(Patience);
    QVERIFY(!bothAnswered.timeout());
    QCOMPARE(first.in, QByteArray("+OK Nooped\r\n"));
    QCOMPARE(second.in, QByteArray("+OK Nooped\r\n"));
    const bool firstFirst = arrivals[0].ms <= arrivals[1].ms;
    const Arrival earlier = arrivals[firstFirst ? 0 : 1], later = arrivals[firstFirst ? 1 : 0];
    const QString seen = QStringLiteral("answers after %1 ms (%2 ticks) and %3 ms (%4 ticks)")
                             .arg(earlier.ms)
                             .arg(earlier.ticks)
                             .arg(later.ms)
                             .arg(later.ticks);
    // One pause, then the next: lower bounds only, as a busy machine makes them longer (a timer may end up to
    // 5 % early).
    QVERIFY2(earlier.ms >= 270, qPrintable(seen));
    QVERIFY2(later.ms >= 540, qPrintable(seen));
    // The ticker, due before each pause ends, fired before each answer: the loop ran on while they waited.
    QVERIFY2(earlier.ticks >= 1 && later.ticks >= 2, qPrintable(seen));
}

void TestPop3Service::fallbackPort() {
    QTcpServer blocker;
    QVERIFY(blocker.listen(QHostAddress::LocalHost, 0));
    makeService();
    Pop3ServiceConfig config = m_service->config();
    config.fallbackPort = freePort();
    m_service->setConfig(config);
    QSignalSpy fallback(m_service, &Pop3Service::portFallback);
    QSignalSpy reloaded(m_service, &Pop3Service::reloaded);
    m_service->reloadALL(blocker.serverPort());
    QCOMPARE(fallback.size(), 1);
    QCOMPARE(reloaded.size(), 1);
    QCOMPARE(m_service->serverPort(), config.fallbackPort);

    // Each accepted connection tries the first port again, and warns again while it is taken.
    Client client;
    QVERIFY(client.connectTo(config.fallbackPort));
    QCOMPARE(client.line(), QByteArray("+OK SERVER\r\n"));
    QVERIFY(waitForCount(reloaded, 2));
    QCOMPARE(reloaded.size(), 2);
    QCOMPARE(fallback.size(), 2);
    QCOMPARE(m_service->serverPort(), config.fallbackPort);

    // Once the first port is free, the next connection brings the listener back to it.
    const quint16 first = blocker.serverPort();
    blocker.close();
    Client again;
    QVERIFY(again.connectTo(config.fallbackPort));
    QCOMPARE(again.line(), QByteArray("+OK SERVER\r\n"));
    QVERIFY(waitForCount(reloaded, 3));
    QCOMPARE(reloaded.size(), 3);
    QCOMPARE(fallback.size(), 2);
    QCOMPARE(m_service->serverPort(), first);
}

void TestPop3Service::noPortAtAll() {
    QTcpServer blocker1, blocker2;
    QVERIFY(blocker1.listen(QHostAddress::LocalHost, 0));
    QVERIFY(blocker2.listen(QHostAddress::LocalHost, 0));
    makeService();
    Pop3ServiceConfig config = m_service->config();
    config.fallbackPort = blocker2.serverPort();
    m_service->setConfig(config);
    QSignalSpy failed(m_service, &Pop3Service::listenFailed);
    m_service->reloadALL(blocker1.serverPort());
    QCOMPARE(failed.size(), 1);
    QVERIFY(!m_service->isListening());
}

void TestPop3Service::loopbackOnly() {
    makeService();
    QHostAddress outside;
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol) {
            outside = address;
            break;
        }
    }
    if (outside.isNull())
        QSKIP("this machine has no address other than loopback");
    QTcpSocket socket;
    QSignalSpy error(&socket, &QTcpSocket::errorOccurred);
    socket.connectToHost(outside, m_service->serverPort());
    QVERIFY(error.wait(5000));
    QCOMPARE(socket.error(), QAbstractSocket::ConnectionRefusedError);
}

QTEST_MAIN(TestPop3Service)
#include "tst_pop3service.moc"
