/*
 * Drives the POP3 session state machine Pop3Dialect one command line at a time and checks three
 * things: the exact reply bytes, the action asked of the caller and the events reported for
 * display. A new dialect is in authorization. USER then PASS returns StartPass with no text and
 * leaves the state AwaitingPass, and the PASS answer comes only from passFinished, or from
 * mailboxBusy, with the outcome and a Mailbox pointer. Rig performs that login against three
 * stored messages so transaction rows start logged in. Other rows cover deletion marks, RSET and
 * the replies given when a login reached no mailbox.
 */
#include "pop3/stored_entry.h"
#include "pop3_local/pop3_dialect.h"
#include "pop3_upstream/mailbox.h"

#include <QTest>

using namespace postern;
using Action = Pop3Dialect::Action;
Q_DECLARE_METATYPE(Pop3Dialect::Action)
Q_DECLARE_METATYPE(postern::PassOutcome)

namespace {

// Messages as the host sends them (dot-stuffed).
const QByteArray M1 = "Subject: one\r\nX: y\r\n\r\nline1\r\n..dot\r\nline3\r\n";
const QByteArray M2 = "Subject: two\r\n\r\nbody\r\n";
// M3 has headers and no body, so any TOP of it returns the whole message.
const QByteArray M3 = "Subject: three\r\n\r\n";

// Entries are numbered from 1 in list order, and deletionMarks reads these numbers back as
// upstreamNumber.
void fill(Mailbox& box, const QList<QByteArray>& messages) {
    int n = 0;
    for (const QByteArray& lines : messages)
        box.append(test::storedEntry(lines, ++n));
}

// Renders a number as decimal bytes so expected replies can be built from computed sizes.
QByteArray n(qint64 value) {
    return QByteArray::number(value);
}

// An event as one short text: "retrieving 2/3", "top 1 5".
QString text(const SessionEvent& e) {
    using T = SessionEvent::Type;
    // Gives one short string per event type, so a row can list the expected events in order as
    // plain text.
    switch (e.type) {
    case T::NoMessages:
        return QStringLiteral("no messages");
    case T::HasMessages:
        return QStringLiteral("has %1").arg(e.total);
    case T::Listing:
        return QStringLiteral("listing");
    case T::ListingAll:
        return QStringLiteral("listing all %1").arg(e.total);
    case T::Retrieving:
        return QStringLiteral("retrieving %1/%2").arg(e.number).arg(e.total);
    case T::Top:
        return QStringLiteral("top %1 %2").arg(e.number).arg(e.lines);
    case T::Offline:
        return QStringLiteral("offline");
    case T::ForeignUser:
        return QStringLiteral("foreign ") + e.who;
    }
    // Reached only for a type value outside the listed cases.
    return QStringLiteral("?");
}

// Keeps the order in which the reply carries its events.
QStringList texts(const Pop3Dialect::Reply& reply) {
    QStringList out;
    for (const SessionEvent& event : reply.events)
        out.append(text(event));
    return out;
}

// A dialect logged in to a mailbox.
struct Rig {
    // Declared before dialect, so it is built first and destroyed last. The dialect keeps a
    // pointer to it after passFinished.
    Mailbox box;
    Pop3Dialect dialect;

    // Logs in the way a client does: USER, PASS (answered StartPass), then passFinished with
    // LoggedIn and this box. This leaves the dialect in Transaction.
    explicit Rig(const QList<QByteArray>& messages = {M1, M2, M3}) {
        fill(box, messages);
        dialect.handleLine("USER alice");
        dialect.handleLine("PASS secret");
        dialect.passFinished(PassOutcome::LoggedIn, &box);
    }
    // Joins the reply chunks and drops the action and events, for checks that need only the text.
    QByteArray say(const QByteArray& line) { return dialect.handleLine(line).chunks.join(); }
};

} // namespace

class TestPop3Dialect : public QObject {
    Q_OBJECT
private slots:
    void transaction_data();
    void transaction();
    void authorization_data();
    void authorization();
    void passOutcome_data();
    void passOutcome();
    void passTakesTheRestOfTheLine();
    void unsafeCredentialsNeverGoUpstream();
    void mailboxHeldByAnotherSession();
    void deletionMarks_data();
    void deletionMarks();
    void events_data();
    void events();
    void emptyStat();
    void lineTooLong();
};

// Each row runs in a fresh Rig, so no command sees marks or state left by another row.
void TestPop3Dialect::transaction_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<Action>("action");

    // Filled with the same three messages as each Rig's box, so its UIDL answers can serve as
    // expected text.
    Mailbox box;
    fill(box, {M1, M2, M3});
    // s1 excludes the stuffing dot.
    const qint64 s1 = M1.size() - 1, s2 = M2.size(), s3 = M3.size();
    // Bad-number replies differ by command: RETR and TOP share one text, DELE has its own, and
    // LIST and UIDL use "No such message". A missing argument gets the same text as a bad number.
    const QByteArray cannot = "-ERR Could not retrieve message (Non existent)\r\n";
    const QByteArray noDele = "-ERR Message does not exist according to our records. If you can retrieve it\r\n";
    const QByteArray noSuch = "-ERR No such message\r\n";
    const Action none = Action::None;

    // STAT answers with the message count and the sum of the three sizes.
    QTest::newRow("STAT") << QByteArray("STAT") << "+OK 3 " + n(s1 + s2 + s3) + "\r\n" << none;
    QTest::newRow("LIST") << QByteArray("LIST")
                          << "+OK 3 messages (" + n(s1 + s2 + s3) + " Octets)\r\n1 " + n(s1) + "\r\n2 " + n(s2) +
                                 "\r\n3 " + n(s3) + "\r\n.\r\n"
                          << none;
    QTest::newRow("LIST n") << QByteArray("list 2") << "+OK 2 " + n(s2) + "\r\n" << none;
    QTest::newRow("LIST past the last") << QByteArray("LIST 4") << noSuch << none;
    QTest::newRow("LIST word") << QByteArray("LIST abc") << noSuch << none;
    QTest::newRow("UIDL") << QByteArray("UIDL") << box.AnswerUidl() << none;
    QTest::newRow("UIDL n") << QByteArray("UIDL 3") << "+OK 3 " + box.uniqueId(3).toLatin1() + "\r\n" << none;
    QTest::newRow("UIDL 0") << QByteArray("UIDL 0") << noSuch << none;
    // RETR sends an octet count, the stored message as it is, then the ".\r\n" terminator.
    QTest::newRow("RETR stuffed") << QByteArray("RETR 1") << "+OK " + n(s1) + " octets\r\n" + M1 + ".\r\n" << none;
    QTest::newRow("RETR last") << QByteArray("retr 3") << "+OK " + n(s3) + " octets\r\n" + M3 + ".\r\n" << none;
    QTest::newRow("RETR 4") << QByteArray("RETR 4") << cannot << none;
    QTest::newRow("RETR 0") << QByteArray("RETR 0") << cannot << none;
    QTest::newRow("RETR -1") << QByteArray("RETR -1") << cannot << none;
    QTest::newRow("RETR abc") << QByteArray("RETR abc") << cannot << none;
    QTest::newRow("RETR 1.5") << QByteArray("RETR 1.5") << cannot << none;
    QTest::newRow("RETR alone") << QByteArray("RETR") << cannot << none;
    // With k = 0, TOP returns the headers and the blank separator line. The octet count stays the
    // size of the whole message.
    QTest::newRow("TOP headers") << QByteArray("TOP 1 0")
                                 << "+OK " + n(s1) + " octets\r\nSubject: one\r\nX: y\r\n\r\n.\r\n"
                                 << none;
    // k = 2 adds two body lines, and the stuffed "..dot" counts as one line.
    QTest::newRow("TOP two lines") << QByteArray("TOP 1 2")
                                   << "+OK " + n(s1) + " octets\r\nSubject: one\r\nX: y\r\n\r\nline1\r\n..dot\r\n.\r\n"
                                   << none;
    // A k larger than the body returns the whole message, the same as RETR.
    QTest::newRow("TOP fetchmail") << QByteArray("TOP 1 99999999") << "+OK " + n(s1) + " octets\r\n" + M1 + ".\r\n"
                                   << none;
    QTest::newRow("TOP 3 5") << QByteArray("TOP 3 5") << "+OK " + n(s3) + " octets\r\n" + M3 + ".\r\n" << none;
    // A missing k is rejected before the message number is looked at.
    QTest::newRow("TOP without k") << QByteArray("TOP 1") << QByteArray("-ERR Invalid number of lines\r\n") << none;
    QTest::newRow("TOP 4 1") << QByteArray("TOP 4 1") << cannot << none;
    QTest::newRow("DELE") << QByteArray("DELE 1") << QByteArray("+OK Message 1 marked for delete\r\n") << none;
    QTest::newRow("DELE 4") << QByteArray("DELE 4") << noDele << none;
    QTest::newRow("DELE 0") << QByteArray("DELE 0") << noDele << none;
    QTest::newRow("DELE alone") << QByteArray("DELE") << noDele << none;
    QTest::newRow("NOOP") << QByteArray("NOOP") << QByteArray("+OK Nooped\r\n") << none;
    // An unknown verb is echoed straight after the period, with no blank between them.
    QTest::newRow("CAPA") << QByteArray("CAPA") << QByteArray("-ERR The command last received was unknown.CAPA\r\n")
                          << none;
    QTest::newRow("RSET") << QByteArray("rset") << QByteArray("+OK 3 messages, no message marked for delete\r\n")
                          << none;
    QTest::newRow("empty line") << QByteArray() << QByteArray("-ERR The command last received was unknown.\r\n")
                                << none;
    // USER and PASS after login are refused and leave the session logged in.
    QTest::newRow("USER again") << QByteArray("USER bob") << QByteArray("-ERR Already logged in\r\n") << none;
    QTest::newRow("PASS again") << QByteArray("PASS x") << QByteArray("-ERR Already logged in\r\n") << none;
    // QUIT is the only row whose action is not None.
    QTest::newRow("QUIT") << QByteArray("QUIT") << QByteArray("+OK KorvaMAIL over and out\r\n") << Action::Quit;
}

void TestPop3Dialect::transaction() {
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, answer);
    QFETCH(Action, action);
    Rig rig;
    const Pop3Dialect::Reply reply = rig.dialect.handleLine(command);
    QCOMPARE(reply.chunks.join(), answer);
    QCOMPARE(reply.action, action);
}

// Before login every mailbox command answers "Not logged in". NOOP works in both states, and PASS
// needs a USER first.
void TestPop3Dialect::authorization_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("USER") << QByteArray("user Alice") << QByteArray("+OK Password Required for account Alice\r\n");
    QTest::newRow("USER without name") << QByteArray("USER") << QByteArray("-ERR Missing user name\r\n");
    QTest::newRow("USER blank") << QByteArray("USER ") << QByteArray("-ERR Missing user name\r\n");
    // PASS with no earlier USER is refused without a pass being started.
    QTest::newRow("PASS first") << QByteArray("PASS x") << QByteArray("-ERR Send USER first\r\n");
    QTest::newRow("STAT") << QByteArray("STAT") << QByteArray("-ERR Not logged in\r\n");
    QTest::newRow("LIST") << QByteArray("LIST") << QByteArray("-ERR Not logged in\r\n");
    QTest::newRow("UIDL") << QByteArray("UIDL") << QByteArray("-ERR Not logged in\r\n");
    QTest::newRow("RETR") << QByteArray("RETR 1") << QByteArray("-ERR Not logged in\r\n");
    QTest::newRow("TOP") << QByteArray("TOP 1 0") << QByteArray("-ERR Not logged in\r\n");
    QTest::newRow("DELE") << QByteArray("DELE 1") << QByteArray("-ERR Not logged in\r\n");
    QTest::newRow("RSET") << QByteArray("RSET") << QByteArray("-ERR Not logged in\r\n");
    QTest::newRow("NOOP") << QByteArray("NOOP") << QByteArray("+OK Nooped\r\n");
    QTest::newRow("unknown") << QByteArray("APOP a b")
                             << QByteArray("-ERR The command last received was unknown.APOP a b\r\n");
}

void TestPop3Dialect::authorization() {
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, answer);
    Pop3Dialect dialect;
    const Pop3Dialect::Reply reply = dialect.handleLine(command);
    QCOMPARE(reply.chunks.join(), answer);
    QVERIFY(reply.events.isEmpty()); // nothing to show before the login
}

// "-ERR" to PASS only for a refused name or password; otherwise "+OK", and the mailbox commands say why there is
// no mail (never an empty mailbox: a mail program would forget what it left on the server).
void TestPop3Dialect::passOutcome_data() {
    QTest::addColumn<QByteArray>("passLine");
    QTest::addColumn<PassOutcome>("outcome");
    QTest::addColumn<QByteArray>("code"); // the host's response code with its refusal
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("stat"); // the answer to STAT then
    const QByteArray none;
    const QByteArray accepted = "+OK Password for account is correct\r\n";
    const QByteArray auth = "-ERR [AUTH] The mail service refused the user name or password\r\n";
    const QByteArray incorrect = "-ERR Password for user alice was incorrect\r\n";
    const QByteArray notLoggedIn = "-ERR Not logged in\r\n";
    // Only a LoggedIn outcome from a real password attaches the mailbox. Its answer starts with
    // "+OK SERVER", which the test uses as the sign that the mailbox is attached. The box in this
    // test is empty, so STAT reports 0 0.
    QTest::newRow("logged in") << QByteArray("PASS secret") << PassOutcome::LoggedIn << none
                               << QByteArray("+OK SERVER+OK Password for account is correct\r\n")
                               << QByteArray("+OK 0 0\r\n");
    // A refusal with no code or with AUTH gets the AUTH refusal, and the session stays logged out.
    QTest::newRow("refused") << QByteArray("PASS secret") << PassOutcome::Refused << none << auth << notLoggedIn;
    QTest::newRow("refused, AUTH") << QByteArray("PASS secret") << PassOutcome::Refused << QByteArray("AUTH") << auth
                                   << notLoggedIn;
    // With a temporary or permanent host code, PASS still gets +OK, and STAT then carries the
    // host's reason.
    QTest::newRow("refused, SYS/TEMP")
        << QByteArray("PASS secret") << PassOutcome::Refused << QByteArray("SYS/TEMP") << accepted
        << QByteArray("-ERR [SYS/TEMP] The mail service cannot open the mailbox now; try again later\r\n");
    QTest::newRow("refused, SYS/PERM") << QByteArray("PASS secret") << PassOutcome::Refused << QByteArray("SYS/PERM")
                                       << accepted
                                       << QByteArray("-ERR [SYS/PERM] The mail service cannot open this mailbox\r\n");
    QTest::newRow("refused, IN-USE")
        << QByteArray("PASS secret") << PassOutcome::Refused << QByteArray("IN-USE") << accepted
        << QByteArray("-ERR [IN-USE] The mail service says another program is using this mailbox; try again later\r\n");
    // LOGIN-DELAY is answered with the same SYS/TEMP text as SYS/TEMP itself.
    QTest::newRow("refused, LOGIN-DELAY")
        << QByteArray("PASS secret") << PassOutcome::Refused << QByteArray("LOGIN-DELAY") << accepted
        << QByteArray("-ERR [SYS/TEMP] The mail service cannot open the mailbox now; try again later\r\n");
    // Failing to reach the host or to secure the connection also answers PASS with +OK and reports
    // the failure on STAT.
    QTest::newRow("unreachable") << QByteArray("PASS secret") << PassOutcome::Unreachable << none << accepted
                                 << QByteArray("-ERR [SYS/TEMP] The mail service could not be reached; try again "
                                               "later\r\n");
    QTest::newRow("not encrypted")
        << QByteArray("PASS secret") << PassOutcome::TlsFailed << none << accepted
        << QByteArray("-ERR [SYS/TEMP] The connection to the mail service could not be secured\r\n");
    // An empty password is answered "incorrect", even when the host sent SYS/TEMP.
    QTest::newRow("empty password") << QByteArray("PASS ") << PassOutcome::Refused << none << incorrect << notLoggedIn;
    QTest::newRow("empty password, host busy")
        << QByteArray("PASS ") << PassOutcome::Refused << QByteArray("SYS/TEMP") << incorrect << notLoggedIn;
    // A bare PASS still starts the pass, but even a LoggedIn outcome is answered "incorrect" and
    // leaves no mailbox.
    QTest::newRow("no password, host let it in")
        << QByteArray("PASS") << PassOutcome::LoggedIn << none << incorrect << notLoggedIn;
}

void TestPop3Dialect::passOutcome() {
    QFETCH(QByteArray, passLine);
    QFETCH(PassOutcome, outcome);
    QFETCH(QByteArray, code);
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, stat);
    Pop3Dialect dialect;
    Mailbox box;
    dialect.handleLine("USER alice");
    const Pop3Dialect::Reply pass = dialect.handleLine(passLine);
    // Every row, including an empty or missing password, is handed on to the pass.
    QCOMPARE(pass.action, Action::StartPass);
    QVERIFY(pass.chunks.isEmpty()); // answered when the pass has run
    QCOMPARE(dialect.state(), Pop3Dialect::State::AwaitingPass);
    // The code is the host's response code, and rows without one pass an empty array.
    QCOMPARE(dialect.passFinished(outcome, &box, code).chunks.join(), answer);
    // The mailbox is attached exactly when the answer starts with "+OK SERVER".
    QCOMPARE(dialect.mailbox() != nullptr, answer.startsWith("+OK SERVER"));
    QCOMPARE(dialect.handleLine("STAT").chunks.join(), stat);
    // This covers the rows where PASS was answered +OK but no mailbox is open.
    if (answer.startsWith("+OK") && !stat.startsWith("+OK")) {
        // Every mailbox command gives the reason; QUIT is answered and ends the session with nothing to delete.
        for (const char* command : {"LIST", "UIDL", "RETR 1", "TOP 1 1", "DELE 1", "RSET"})
            QCOMPARE(dialect.handleLine(command).chunks.join(), stat);
        // No mailbox is open, so QUIT has nothing to delete.
        QCOMPARE(dialect.handleLine("QUIT").action, Action::Quit);
        QVERIFY(!dialect.mailbox());
    }
}

// The password is everything after "PASS ", so its inner and trailing blanks reach the pass
// unchanged.
void TestPop3Dialect::passTakesTheRestOfTheLine() {
    Pop3Dialect dialect;
    dialect.handleLine("USER alice");
    QCOMPARE(dialect.handleLine("PASS correct horse  battery ").action, Action::StartPass);
    QCOMPARE(dialect.password(), QByteArray("correct horse  battery "));
    QCOMPARE(dialect.user(), QByteArray("alice"));
}

void TestPop3Dialect::unsafeCredentialsNeverGoUpstream() {
    Pop3Dialect dialect;
    // A user name with a CR is refused and not stored, so a later PASS would still need a fresh
    // USER.
    QCOMPARE(dialect.handleLine("USER al\rice").chunks.join(), QByteArray("-ERR Invalid user name\r\n"));
    QVERIFY(dialect.user().isEmpty());
    dialect.handleLine("USER alice");
    // The explicit length of 12 keeps the NUL and the bytes after it in the line.
    const Pop3Dialect::Reply reply = dialect.handleLine(QByteArray("PASS se\0cret", 12));
    QCOMPARE(reply.chunks.join(), QByteArray("-ERR Invalid password\r\n"));
    QCOMPARE(reply.action, Action::None);
    // No StartPass is returned, and the dialect stays in Authorization, so the rejected password
    // is never handed on.
    QCOMPARE(dialect.state(), Pop3Dialect::State::Authorization);
}

void TestPop3Dialect::mailboxHeldByAnotherSession() {
    Pop3Dialect dialect;
    dialect.handleLine("USER alice");
    dialect.handleLine("PASS secret");
    // mailboxBusy stands in for passFinished when another session holds the mailbox. PASS is still
    // answered +OK.
    QCOMPARE(dialect.mailboxBusy().chunks.join(), QByteArray("+OK Password for account is correct\r\n"));
    // This IN-USE text is the dialect's own and differs from the text used when the host reports
    // IN-USE.
    QCOMPARE(dialect.handleLine("STAT").chunks.join(),
             QByteArray("-ERR [IN-USE] Another mail program is checking this mailbox; try again later\r\n"));
}

// Only DELE makes a message one that the delete pass may remove, and RSET takes back every mark given so far.
void TestPop3Dialect::deletionMarks_data() {
    // purged is compared in ascending order whatever order the DELE commands came in.
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QList<int>>("purged");
    QTest::newRow("read, not deleted") << QByteArrayList{"RETR 1", "RETR 2", "TOP 3 0", "LIST 1", "UIDL 1"}
                                       << QList<int>{};
    // DELE 3 then DELE 1 yields {1, 3}, and reading a message is not needed before deleting it.
    QTest::newRow("deleted unread") << QByteArrayList{"DELE 3", "DELE 1"} << QList<int>{1, 3};
    // Reading marks nothing, and DELE of a number past the last adds no item.
    QTest::newRow("read and some deleted")
        << QByteArrayList{"RETR 1", "RETR 2", "RETR 3", "DELE 2", "RETR 9", "DELE 9"} << QList<int>{2};
    // RSET clears both marks, including one made on a message that was also read.
    QTest::newRow("RSET") << QByteArrayList{"RETR 1", "DELE 1", "DELE 2", "RSET"} << QList<int>{};
    QTest::newRow("DELE after RSET") << QByteArrayList{"DELE 1", "RSET", "DELE 3"} << QList<int>{3};
}

void TestPop3Dialect::deletionMarks() {
    QFETCH(QByteArrayList, lines);
    QFETCH(QList<int>, purged);
    Rig rig;
    // The replies are ignored, and only the marks left on rig.box are checked.
    for (const QByteArray& line : lines)
        rig.dialect.handleLine(line);
    QList<int> numbers;
    // Collects the upstream number of each item that the delete pass would remove.
    for (const PurgeItem& item : rig.box.purgeItems())
        numbers.append(item.upstreamNumber);
    QCOMPARE(numbers, purged);
    // DELE leaves the message where it is: STAT, LIST and RETR go on seeing it.
    QVERIFY(rig.say("STAT").startsWith("+OK 3 "));
    QVERIFY(rig.say("RETR 3").startsWith("+OK "));
}

// Events come only from commands that show mailbox content, and failed lookups mostly emit none.
void TestPop3Dialect::events_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("STAT") << QByteArray("STAT") << QStringList{QStringLiteral("has 3")};
    // A full LIST emits three events: the listing starts, the listing covers all 3 messages, and
    // the mailbox has 3.
    QTest::newRow("LIST") << QByteArray("LIST")
                          << QStringList{QStringLiteral("listing"), QStringLiteral("listing all 3"),
                                         QStringLiteral("has 3")};
    // LIST n emits "listing" even when n is past the last message.
    QTest::newRow("LIST n") << QByteArray("LIST 2") << QStringList{QStringLiteral("listing")};
    QTest::newRow("LIST past the last") << QByteArray("LIST 4") << QStringList{QStringLiteral("listing")};
    QTest::newRow("UIDL") << QByteArray("UIDL") << QStringList{QStringLiteral("has 3")};
    // A full UIDL reports the message count, but UIDL n emits nothing.
    QTest::newRow("UIDL n") << QByteArray("UIDL 2") << QStringList{};
    QTest::newRow("RETR") << QByteArray("RETR 2") << QStringList{QStringLiteral("retrieving 2/3")};
    QTest::newRow("RETR 4") << QByteArray("RETR 4") << QStringList{};
    QTest::newRow("TOP") << QByteArray("TOP 1 5") << QStringList{QStringLiteral("top 1 5")};
    // TOP reports its number and k even when k is 0, and emits nothing when k is missing.
    QTest::newRow("TOP 0") << QByteArray("TOP 3 0") << QStringList{QStringLiteral("top 3 0")};
    QTest::newRow("TOP without k") << QByteArray("TOP 1") << QStringList{};
    // DELE, RSET, NOOP and QUIT change or end the session without an event.
    QTest::newRow("DELE") << QByteArray("DELE 1") << QStringList{};
    QTest::newRow("RSET") << QByteArray("RSET") << QStringList{};
    QTest::newRow("NOOP") << QByteArray("NOOP") << QStringList{};
    QTest::newRow("QUIT") << QByteArray("QUIT") << QStringList{};
}

void TestPop3Dialect::events() {
    QFETCH(QByteArray, command);
    QFETCH(QStringList, events);
    Rig rig;
    QCOMPARE(texts(rig.dialect.handleLine(command)), events);
}

// An empty list makes fill add nothing, so the login attaches an empty mailbox.
void TestPop3Dialect::emptyStat() {
    Rig rig(QList<QByteArray>{});
    const Pop3Dialect::Reply stat = rig.dialect.handleLine("STAT");
    QCOMPARE(stat.chunks.join(), QByteArray("+OK 0 0\r\n"));
    // An empty mailbox emits "no messages" instead of "has 0".
    QCOMPARE(texts(stat), QStringList{QStringLiteral("no messages")});
    // LIST of an empty mailbox still sends a header and the terminator.
    QCOMPARE(rig.say("LIST"), QByteArray("+OK 0 messages (0 Octets)\r\n.\r\n"));
    QCOMPARE(rig.say("RETR 1"), QByteArray("-ERR Could not retrieve message (Non existent)\r\n"));
}

void TestPop3Dialect::lineTooLong() {
    Rig rig;
    // lineTooLong is called by the owner of the scan when scanCommandLine reports TooLong, and it
    // needs no line text.
    QCOMPARE(rig.dialect.lineTooLong().chunks.join(), QByteArray("-ERR Line too long\r\n"));
    // An overlong line does not end the session or drop the login.
    QCOMPARE(rig.dialect.state(), Pop3Dialect::State::Transaction);
}

QTEST_APPLESS_MAIN(TestPop3Dialect)
#include "tst_pop3dialect.moc"
