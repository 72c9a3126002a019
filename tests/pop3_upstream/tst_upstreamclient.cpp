/*
 * Drives UpstreamClient over real loopback TCP against a ScriptedUpstream host, checking the
 * commands the host receives, the messages the Mailbox ends up holding, the events reported and
 * the PassResult that the finished signal carries. Each test builds a Rig, which starts the
 * scripted host, records every event as a short text and its pass kind, and turns one
 * DownloadMailbox or PurgeMailbox call into a result by waiting on the finished spy. Faults are
 * set on the host per command line before run(); silenceAt shortens the reply timer only once the
 * silent command arrives. A Rig's spy must be cleared between passes, since run() takes the first
 * recorded emission and expects exactly one.
 */
#include "pop3/scripted_upstream.h"
#include "pop3_upstream/upstream_client.h"
#include "pop3_upstream/upstream_reply.h"

#include <QSignalSpy>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace postern;
using postern::test::ScriptedUpstream;
using Fault = ScriptedUpstream::Fault;

// Lets Fault be a QTest data column in faults_data, which needs a declared metatype.
Q_DECLARE_METATYPE(ScriptedUpstream::Fault)

namespace {

// How long a test waits for what must come: far beyond any answer on a loaded machine, short of CTest's limit.
constexpr int Patience = 30000;

// Holds a line that is a lone dot and one that starts with two dots, so a stored copy equals it
// only if the dot-stuffing of the transfer is undone exactly.
const QByteArray Message1 = "From: a@example.org\r\nSubject: one\r\n\r\n.\r\n..two dots\r\nend\r\n";
// Carries octets above 0x7F in its header and body, which must come through unchanged, and a body
// line that starts with a dot.
const QByteArray Message2 = "From: b@example.org\r\nSubject: \xe9t\xe9\r\n\r\n\x80\xff 8-bit\r\n.starts with a dot\r\n";

// An event as one short text: "downloading 1/2", "failed refused".
QString text(const PassEvent& e) {
    using T = PassEvent::Type;
    // Suffix shared by the progress events: number 1 and total 2 give " 1/2"; the other types
    // ignore it.
    const QString of = QStringLiteral(" %1/%2").arg(e.number).arg(e.total);
    switch (e.type) {
    case T::Connecting:
        return QStringLiteral("connecting ") + e.host;
    case T::AuthenticatingUser:
        return QStringLiteral("authenticating user");
    case T::AuthenticatingPassword:
        return QStringLiteral("authenticating password");
    case T::CheckingForMessages:
        return QStringLiteral("checking for messages");
    // Counted shows a running count in number while Found shows the final count in total, so two
    // messages give "counted 1", "counted 2", "found 2".
    case T::Counted:
        return QStringLiteral("counted %1").arg(e.number);
    case T::Found:
        return QStringLiteral("found %1").arg(e.total);
    case T::Downloading:
        return QStringLiteral("downloading") + of;
    case T::Deleting:
        return QStringLiteral("deleting") + of;
    case T::DeletionsEnded:
        return QStringLiteral("deletions ended");
    case T::LeftUpstream:
        return QStringLiteral("left upstream %1").arg(e.total);
    case T::HeldBack:
        // HeldBack puts the count of held messages in total and the size bound in number.
        return QStringLiteral("held back %1 at %2 MB").arg(e.total).arg(e.number);
    case T::PlainLogin:
        return QStringLiteral("plain login");
    case T::TooLarge:
        return QStringLiteral("too large %1").arg(e.number);
    case T::Failed:
        // Any reason other than Refused and Unreachable prints as "failed logged in", so faults()
        // tells only those two apart by text.
        return e.reason == PassOutcome::Refused       ? QStringLiteral("failed refused")
               : e.reason == PassOutcome::Unreachable ? QStringLiteral("failed unreachable")
                                                      : QStringLiteral("failed logged in");
    }
    // Reached only for a value outside the enumerators listed; every case above returns.
    return QStringLiteral("?");
}

// The pass against a scripted host, with every event it reports, in order.
struct Rig {
    // Started by the constructor before the client is set up; its port is what account() connects
    // to.
    ScriptedUpstream upstream;
    QStringList events;
    QList<PassKind> kinds; // of each event
    UpstreamClient client;
    // Receives what a retrieval fetches; entries are numbered from 1.
    Mailbox box;
    // run() reads the first argument of the first emission, so a second pass on the same Rig needs
    // finished.clear() first.
    QSignalSpy finished{&client, &UpstreamClient::finished};

    explicit Rig(int replyTimeoutMs = Patience) {
        upstream.start();
        client.setEventHandler([this](const PassEvent& event) {
            // Reported at once: never after the pass's result.
            QCOMPARE(finished.size(), 0);
            events.append(text(event));
            kinds.append(event.kind);
        });
        // The default Patience timer never fires in a healthy run; a stall is ended sooner through
        // silenceAt or the constructor argument.
        client.setReplyTimeout(replyTimeoutMs);
    }
    // The host falls silent at this command line ("<greeting>": before its greeting). The reply timer is cut
    // short only once the host has the line, so every answer before it still has the generous timer.
    void silenceAt(const QByteArray& command) {
        constexpr int Short = 300; // silence is all that is left: how long it lasts decides nothing
        // "<greeting>" is not a line the host receives, so the timer is shortened before the pass
        // starts instead.
        if (command == "<greeting>") {
            client.setReplyTimeout(Short); // nothing comes before the greeting
            return;
        }
        // With the client as context the connection ends with the client; it fires for every
        // received line and acts only on an exact match.
        QObject::connect(&upstream, &ScriptedUpstream::commandReceived, &client,
                         [this, command](const QByteArray& line) {
                             if (line == command)
                                 client.setReplyTimeout(Short);
                         });
    }
    UpstreamAccount account() const {
        // Uses the scripted host's own user and password, so a pass logs in unless a fault says
        // otherwise.
        return {QStringLiteral("127.0.0.1"), upstream.port(), upstream.user, upstream.password};
    }
    // Retrieval ignores items; purge sends only what the items and the host's listing allow.
    PassResult run(bool purge = false, const QList<PurgeItem>& items = {}) {
        if (purge)
            client.PurgeMailbox(account(), items);
        else
            client.DownloadMailbox(account(), &box);
        // A timeout or a second emission yields an Unreachable retrieval result with -1 counts,
        // which no test expects, so the comparisons that follow fail.
        if (!finished.wait(Patience) || finished.size() != 1)
            return {PassKind::Retrieve, PassOutcome::Unreachable, -1, -1};
        return finished.first().first().value<PassResult>();
    }
    // Undoes dot-stuffing on the held lines so the copy compares with the raw message given to the
    // host; n counts from 1.
    QByteArray stored(int n) const { return unstuff(box.entry(n).lines); }
};

// Builds the list that ScriptedUpstream::received is compared with.
QList<QByteArray> lines(std::initializer_list<const char*> items) {
    QList<QByteArray> out;
    for (const char* item : items)
        out.append(item);
    return out;
}

} // namespace

class TestUpstreamClient : public QObject {
    Q_OBJECT
private slots:
    // QSignalSpy can record the finished argument, and value<PassResult>() read it back, only once
    // the type is registered.
    void initTestCase() { qRegisterMetaType<PassResult>(); }
    void retrievalSendsTheProbesAndFetchesEachMessage();
    void passReportsEachStep_data();
    void passReportsEachStep();
    void emptyMailboxSendsNoQuit();
    void purgeDeletesOnlyWhatWasTaken();
    void faults_data();
    void faults();
    void unreachableHost();
    void failedFlagClearedByALaterPass();
    void largeMessageArrivesWhole();
    void fetchesAtMostTenThousand();
    void oneCommandAtATimeUnlessPipelining_data();
    void oneCommandAtATimeUnlessPipelining();
    void connectAttemptThatTimesOutIsFreed();
};

void TestUpstreamClient::retrievalSendsTheProbesAndFetchesEachMessage() {
    Rig rig;
    const QByteArray third = "Subject: 3\r\n\r\nthree\r\n";
    // Numbered 1 to 3 on the host in this order, so "retr 3" fetches third.
    rig.upstream.setMessages({Message1, Message2, third});
    const PassResult result = rig.run();
    QCOMPARE(int(result.outcome), int(PassOutcome::LoggedIn));
    QCOMPARE(result.messages, 3);
    // A host without capabilities: one command at a time, UIDL tried, the newest message first.
    QCOMPARE(rig.upstream.received,
             lines({"CAPA", "user user", "pass secret pass", "LIST", "uidl", "retr 3", "retr 2", "retr 1", "QUIT"}));
    // No command went out before the answer to the one before, as the host lists no PIPELINING.
    QCOMPARE(rig.upstream.commandsAhead, 0);
    QCOMPARE(rig.box.count(), 3);
    QCOMPARE(rig.stored(1), Message1);
    QCOMPARE(rig.stored(2), Message2);
    QCOMPARE(rig.stored(3), third);
    for (int n = 1; n <= 3; ++n) {
        // Though fetched newest first, entry n is upstream message n; listedSize is the host's
        // size, MessageSize the unstuffed stored size.
        QCOMPARE(rig.box.entry(n).upstreamNumber, n);
        QCOMPARE(rig.box.MessageSize(n), qint64(rig.stored(n).size()));
        QCOMPARE(rig.box.entry(n).listedSize, qint64(rig.upstream.messages().at(n - 1).size()));
    }
    // After finished the client is idle, and a pass that logged in leaves no failed flag.
    QVERIFY(!rig.client.isBusy());
    QVERIFY(!rig.client.hasFailed());
}

// Every step of a pass in order: both kinds log in and count alike, then each reports its own work.
void TestUpstreamClient::passReportsEachStep_data() {
    QTest::addColumn<bool>("purge");
    QTest::addColumn<QStringList>("work");
    QTest::newRow("retrieval") << false
                               << QStringList{QStringLiteral("downloading 1/2"), QStringLiteral("downloading 2/2")};
    // One item, so one deleting event then deletions ended, where retrieval reports a downloading
    // event per message.
    QTest::newRow("purge") << true << QStringList{QStringLiteral("deleting 2/2"), QStringLiteral("deletions ended")};
}

void TestUpstreamClient::passReportsEachStep() {
    QFETCH(bool, purge);
    QFETCH(QStringList, work);
    Rig rig;
    rig.upstream.setMessages({Message1, Message2});
    // {2, -1} names message 2 with its size unknown, which purgeDeletesOnlyWhatWasTaken shows is
    // deleted without a size check.
    if (purge)
        rig.run(true, {{2, -1}});
    else
        rig.run();
    const QStringList expected =
        QStringList{
            QStringLiteral("connecting 127.0.0.1"),
            QStringLiteral("plain login"),
            QStringLiteral("authenticating user"),
            QStringLiteral("authenticating password"),
            QStringLiteral("checking for messages"),
            QStringLiteral("counted 1"),
            QStringLiteral("counted 2"),
            QStringLiteral("found 2"),
        } +
        work;
    QCOMPARE(rig.events, expected);
    // Events of the shared login and counting steps carry the kind of the pass that reports them.
    QVERIFY(!rig.kinds.contains(purge ? PassKind::Retrieve : PassKind::Purge));
}

void TestUpstreamClient::emptyMailboxSendsNoQuit() {
    Rig rig;
    const PassResult result = rig.run();
    QCOMPARE(int(result.outcome), int(PassOutcome::LoggedIn));
    QCOMPARE(result.messages, 0);
    // With no message listed after LIST, nothing is fetched and the line ends without QUIT.
    QCOMPARE(rig.upstream.received, lines({"CAPA", "user user", "pass secret pass", "LIST"}));
    // Nothing after the check for messages: its step stays until the local STAT finds the mailbox empty.
    QCOMPARE(rig.events, (QStringList{QStringLiteral("connecting 127.0.0.1"), QStringLiteral("plain login"),
                                      QStringLiteral("authenticating user"), QStringLiteral("authenticating password"),
                                      QStringLiteral("checking for messages")}));
}

void TestUpstreamClient::purgeDeletesOnlyWhatWasTaken() {
    Rig rig;
    const QList<QByteArray> messages = {Message1, Message2, "Subject: 3\r\n\r\n3\r\n", "Subject: 4\r\n\r\n4\r\n"};
    rig.upstream.setMessages(messages);
    const QList<PurgeItem> items = {
        {1, qint64(messages.at(0).size())},     // taken: deleted
        {3, qint64(messages.at(2).size()) + 1}, // another message now has that number: kept
        {4, -1},                                // size unknown: deleted
        {6, 10},                                // beyond what the host lists: never asked for
    };
    const PassResult result = rig.run(true, items);
    QCOMPARE(int(result.kind), int(PassKind::Purge));
    QCOMPARE(int(result.outcome), int(PassOutcome::LoggedIn));
    // Only items 1 and 4 pass: item 3's size is one octet off and item 6 lies beyond the four
    // listed.
    QCOMPARE(result.deleted, 2);
    QCOMPARE(rig.upstream.received,
             lines({"CAPA", "user user", "pass secret pass", "LIST", "DELE 1", "DELE 4", "QUIT"}));
    // Messages 1 and 4 are gone from the host, leaving Message2 and the third in order.
    QCOMPARE(rig.upstream.messages(), (QList<QByteArray>{Message2, messages.at(2)}));
}

void TestUpstreamClient::faults_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QByteArray>("custom");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QList<int>>("stored"); // upstream numbers of the messages kept
    QTest::addColumn<bool>("quitSent");
    QTest::addColumn<bool>("silent"); // after (part of) its answer to `command`, the host says nothing more

    const int in = int(PassOutcome::LoggedIn), refused = int(PassOutcome::Refused),
              unreachable = int(PassOutcome::Unreachable);
    const QByteArray none;
    // A lowercase "+ok" greeting and one that mentions -ERR after "+OK" are both accepted: both
    // rows log in and fetch everything.
    QTest::newRow("greeting lower case") << QByteArray("<greeting>") << Fault::Custom << QByteArray("+ok hi\r\n") << in
                                         << QList<int>{1, 2} << true << false;
    QTest::newRow("greeting with -ERR after +OK")
        << QByteArray("<greeting>") << Fault::Custom << QByteArray("+OK fine -ERR\r\n") << in << QList<int>{1, 2}
        << true << false;
    QTest::newRow("greeting silent") << QByteArray("<greeting>") << Fault::Silence << none << unreachable
                                     << QList<int>{} << false << true;
    QTest::newRow("greeting refused") << QByteArray("<greeting>") << Fault::Err << none << unreachable << QList<int>{}
                                      << false << false;
    QTest::newRow("greeting malformed") << QByteArray("<greeting>") << Fault::Malformed << none << unreachable
                                        << QList<int>{} << false << false;
    // 9000 octets with no CRLF: the greeting is expected to end the pass as unreachable with the
    // long reply timer still in force.
    QTest::newRow("greeting without line end") << QByteArray("<greeting>") << Fault::Custom << QByteArray(9000, 'x')
                                               << unreachable << QList<int>{} << false << false;
    // A refused user or password ends as Refused; a line dropped at the password as Unreachable.
    QTest::newRow("user refused") << QByteArray("user user") << Fault::Err << none << refused << QList<int>{} << false
                                  << false;
    QTest::newRow("wrong password") << QByteArray("pass secret pass") << Fault::Err << none << refused << QList<int>{}
                                    << false << false;
    QTest::newRow("dropped at password") << QByteArray("pass secret pass") << Fault::Drop << none << unreachable
                                         << QList<int>{} << false << false;
    QTest::newRow("silent after login") << QByteArray("LIST") << Fault::Silence << none << unreachable << QList<int>{}
                                        << false << true;
    QTest::newRow("dropped while counting")
        << QByteArray("LIST") << Fault::Drop << none << unreachable << QList<int>{} << false << false;
    // Message 2 is fetched first, then message 1.
    QTest::newRow("retr refused") << QByteArray("retr 1") << Fault::Err << none << in << QList<int>{2} << true << false;
    QTest::newRow("newest refused") << QByteArray("retr 2") << Fault::Err << none << in << QList<int>{1} << true
                                    << false;
    // A drop inside message 1, after message 2 came whole, still counts as logged in and keeps
    // message 2 but sends no QUIT; the same drop in the first message fetched makes the pass
    // unreachable with nothing kept.
    QTest::newRow("dropped mid-message") << QByteArray("retr 1") << Fault::DropMidMessage << none << in << QList<int>{2}
                                         << false << false;
    QTest::newRow("dropped in the first message")
        << QByteArray("retr 2") << Fault::DropMidMessage << none << unreachable << QList<int>{} << false << false;
    // Silence or a malformed status at "retr 1" ends the pass without QUIT yet keeps message 2.
    QTest::newRow("silent on retr") << QByteArray("retr 1") << Fault::Silence << none << in << QList<int>{2} << false
                                    << true;
    QTest::newRow("malformed retr status")
        << QByteArray("retr 1") << Fault::Malformed << none << in << QList<int>{2} << false << false;
    // A uidl answer that never reaches its end line stalls the pass, which then counts as
    // unreachable.
    QTest::newRow("uidl answer without end") << QByteArray("uidl") << Fault::Custom << QByteArray("+OK\r\n1 a\r\n")
                                             << unreachable << QList<int>{} << false << true;
    // QUIT goes out and is never answered: both messages stay kept and the pass still logged in.
    QTest::newRow("silent on QUIT") << QByteArray("QUIT") << Fault::Silence << none << in << QList<int>{1, 2} << true
                                    << true;
}

void TestUpstreamClient::faults() {
    QFETCH(QByteArray, command);
    QFETCH(Fault, fault);
    QFETCH(QByteArray, custom);
    QFETCH(int, outcome);
    QFETCH(QList<int>, stored);
    QFETCH(bool, quitSent);
    QFETCH(bool, silent);

    Rig rig;
    rig.upstream.setMessages({Message1, Message2});
    rig.upstream.setFault(command, fault, custom);
    // A silent row would otherwise wait out a reply timer as long as run() waits.
    if (silent)
        rig.silenceAt(command);
    const PassResult result = rig.run();
    QCOMPARE(int(result.outcome), outcome);
    QCOMPARE(rig.upstream.received.contains("QUIT"), quitSent);

    QList<int> numbers;
    // Each kept copy must equal the host's message with the same upstream number, so a mixed-up
    // number or a partial message fails here.
    for (int n = 1; n <= rig.box.count(); ++n) {
        numbers.append(rig.box.entry(n).upstreamNumber);
        QCOMPARE(rig.stored(n), rig.upstream.messages().at(rig.box.entry(n).upstreamNumber - 1));
    }
    QCOMPARE(numbers, stored);
    // Counts what was kept, not what was asked for: a message cut short is not counted.
    QCOMPARE(result.messages, int(stored.size()));

    // A failed pass says why, as its last event; a pass that logged in reports no failure.
    const bool failed = outcome != int(PassOutcome::LoggedIn);
    QCOMPARE(rig.client.hasFailed(), failed);
    // Exactly one failed event, and only for a pass that did not log in.
    QCOMPARE(rig.events.filter(QStringLiteral("failed")).size(), failed ? 1 : 0);
    if (failed) {
        QCOMPARE(rig.events.last(), outcome == int(PassOutcome::Refused) ? QStringLiteral("failed refused")
                                                                         : QStringLiteral("failed unreachable"));
    }
}

void TestUpstreamClient::unreachableHost() {
    Rig rig;
    // A port just released by its listener has nothing accepting, so the connect is refused.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    // Called directly because the account's port is not the scripted host's.
    rig.client.DownloadMailbox({QStringLiteral("127.0.0.1"), port, "u", "p"}, &rig.box);
    QVERIFY(rig.finished.wait(Patience));
    QCOMPARE(int(rig.finished.first().first().value<PassResult>().outcome), int(PassOutcome::Unreachable));
    QVERIFY(rig.client.hasFailed());
}

void TestUpstreamClient::failedFlagClearedByALaterPass() {
    Rig rig;
    rig.upstream.setMessages({Message1});
    // Only the password is refused, so the first pass ends as Refused.
    rig.upstream.setFault("pass secret pass", Fault::Err);
    QCOMPARE(int(rig.run().outcome), int(PassOutcome::Refused));
    QVERIFY(rig.client.hasFailed());
    rig.upstream.clearFaults();
    // Without this, run() would see two emissions and report the pass as unreachable.
    rig.finished.clear();
    QCOMPARE(int(rig.run().outcome), int(PassOutcome::LoggedIn));
    QVERIFY(!rig.client.hasFailed());
    // The second pass fetched the one message the first could not.
    QCOMPARE(rig.box.count(), 1);
}

// Several megabytes arrive over many reads; lines that start with "." are everywhere.
void TestUpstreamClient::largeMessageArrivesWhole() {
    Rig rig;
    QByteArray big = "Subject: big\r\n\r\n";
    // Grows past 3 MiB in lines of a number, 70 letters and CRLF; every seventh line begins with a
    // dot, so stuffing is undone across many reads.
    for (int i = 0; big.size() < 3 * 1024 * 1024; ++i)
        big += (i % 7 == 0 ? "." : "") + QByteArray::number(i) + QByteArray(70, char('a' + i % 26)) + "\r\n";
    rig.upstream.setMessages({big, Message1});
    QCOMPARE(rig.run().messages, 2);
    // MessageSize is the unstuffed size, equal to that of the raw message.
    QCOMPARE(rig.box.MessageSize(1), qint64(big.size()));
    QVERIFY(rig.stored(1) == big);
    QCOMPARE(rig.stored(2), Message1);
}

void TestUpstreamClient::fetchesAtMostTenThousand() {
    Rig rig;
    QList<QByteArray> many;
    // One message more than the mailbox holds: the pass stops at MaxMessages.
    for (int i = 1; i <= Mailbox::MaxMessages + 1; ++i)
        many.append("S: " + QByteArray::number(i) + "\r\n");
    rig.upstream.setMessages(many);
    const PassResult result = rig.run();
    QCOMPARE(result.messages, Mailbox::MaxMessages);
    QVERIFY(rig.upstream.received.contains("LIST"));
    // These literals take MaxMessages as 10000: the first 10000 by number are fetched and the
    // newest, number 10001, is never asked for.
    QVERIFY(rig.upstream.received.contains("retr 10000"));
    QVERIFY(!rig.upstream.received.contains("retr 10001"));
    QCOMPARE(rig.stored(10000), many.at(9999));
}

// A host that does not list PIPELINING never gets a command before it has answered the one before; one
// that lists it gets them in windows. The mail is the same either way.
void TestUpstreamClient::oneCommandAtATimeUnlessPipelining_data() {
    QTest::addColumn<QByteArrayList>("capabilities");
    QTest::addColumn<bool>("uidl");
    QTest::addColumn<bool>("ahead");
    QTest::newRow("no capabilities") << QByteArrayList() << false << false;
    QTest::newRow("no capabilities, uidl") << QByteArrayList() << true << false;
    QTest::newRow("capabilities without PIPELINING")
        << QByteArrayList{"TOP", "UIDL", "USER", "RESP-CODES"} << true << false;
    QTest::newRow("PIPELINING") << QByteArrayList{"PIPELINING", "UIDL"} << true << true;
}

void TestUpstreamClient::oneCommandAtATimeUnlessPipelining() {
    QFETCH(QByteArrayList, capabilities);
    QFETCH(bool, uidl);
    QFETCH(bool, ahead);
    Rig rig;
    rig.upstream.capabilities = capabilities;
    rig.upstream.uidl = uidl;
    QList<QByteArray> messages;
    for (int i = 1; i <= 40; ++i)
        messages.append("Subject: " + QByteArray::number(i) + "\r\n\r\n" + QByteArray(i * 10, 'x') + "\r\n");
    rig.upstream.setMessages(messages);
    const PassResult retrieved = rig.run();
    QCOMPARE(int(retrieved.outcome), int(PassOutcome::LoggedIn));
    QCOMPARE(rig.box.count(), 40);
    for (int n = 1; n <= 40; ++n) {
        QCOMPARE(rig.stored(n), messages.at(n - 1));
        // An id is kept exactly when the host answers uidl.
        QCOMPARE(rig.box.entry(n).upstreamUid.isEmpty(), !uidl);
    }

    QList<PurgeItem> items;
    // Odd numbers 1 to 39: twenty items, each with the listed size and id the retrieval stored.
    for (int n = 1; n <= 40; n += 2)
        items.append({n, rig.box.entry(n).listedSize, rig.box.entry(n).upstreamUid});
    rig.finished.clear();
    const PassResult purged = rig.run(true, items);
    QCOMPARE(purged.deleted, 20);
    QVERIFY(purged.undone.isEmpty());
    QCOMPARE(rig.upstream.messages().size(), 20);
    // With the odd ones gone, message 2 is now first on the host.
    QCOMPARE(rig.upstream.messages().first(), messages.at(1));
    // Commands sent ahead of an answer occur only where PIPELINING was listed.
    QCOMPARE(rig.upstream.commandsAhead > 0, ahead);
}

// A host that never completes the connection: the attempt ends with the reply timer, and its socket goes.
void TestUpstreamClient::connectAttemptThatTimesOutIsFreed() {
    // A listener whose queue is full drops further connection attempts: they hang until given up.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    // Port 0 lets the system pick a free loopback port, read back through getsockname and turned
    // from network order.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QVERIFY(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    QVERIFY(::listen(fd, 0) == 0);
    socklen_t length = sizeof address;
    QVERIFY(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0);
    const quint16 port = ntohs(address.sin_port);
    // This connection is never accepted; it fills the queue so the client's attempt that follows
    // hangs.
    QTcpSocket filler;
    filler.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(filler.waitForConnected(5000));

    // A 300 ms reply timer is what ends the hanging connect.
    Rig rig(300);
    rig.client.DownloadMailbox({QStringLiteral("127.0.0.1"), port, "u", "p"}, &rig.box);
    QVERIFY(rig.finished.wait(Patience));
    QCOMPARE(int(rig.finished.first().first().value<PassResult>().outcome), int(PassOutcome::Unreachable));
    QTRY_COMPARE_WITH_TIMEOUT(rig.client.findChildren<QTcpSocket*>().size(), 0, Patience); // deleteLater: no signal
    ::close(fd);
}

// The client's sockets and timers run in the event loop that QSignalSpy::wait spins, inside the
// application object this macro creates.
QTEST_MAIN(TestUpstreamClient)
#include "tst_upstreamclient.moc"
