/*
 * Turns each command line of one local session into a Reply: answer chunks, an action for the
 * session and events for the windows. handleLine dispatches by verb and state. PASS only stores
 * the credentials and asks the session to start a retrieval pass, whose end comes back through
 * passFinished or mailboxBusy and moves the state to Transaction or back to Authorization. In
 * Transaction, mailbox commands read and mark the Mailbox handed over there, or answer with a
 * stored reason when there is none. While AwaitingPass or Ended, lines get no answer at all.
 */
#include "pop3_local/pop3_dialect.h"

#include "pop3_upstream/mailbox.h"

namespace postern {

namespace {

// One whole answer line: CRLF is appended here, with no action and no events.
Pop3Dialect::Reply line(const QByteArray& text) {
    return {{text + "\r\n"}, Pop3Dialect::Action::None, {}};
}

// Unlike line, nothing is appended to the chunks.
Pop3Dialect::Reply answer(QByteArrayList chunks, QList<SessionEvent> events = {}) {
    return {std::move(chunks), Pop3Dialect::Action::None, std::move(events)};
}

const QByteArray NotLoggedIn = QByteArrayLiteral("-ERR Not logged in");
const QByteArray NoSuchMessage = QByteArrayLiteral("-ERR No such message");
// RETR and TOP both answer a bad message number with this.
const QByteArray CannotRetrieve = QByteArrayLiteral("-ERR Could not retrieve message (Non existent)");
// The kept copy of a message failed its checksum: it has been dropped and is fetched again at the next check.
const QByteArray CopyDamaged =
    QByteArrayLiteral("-ERR [SYS/TEMP] Message unavailable now; try again at the next check");

} // namespace

Pop3Dialect::Reply Pop3Dialect::handleLine(QByteArrayView received) {
    // An empty Reply writes nothing and starts nothing: lines received while the pass decides the
    // PASS answer, or after QUIT, are dropped.
    if (m_state == State::Ended || m_state == State::AwaitingPass)
        return {};
    const Pop3Command command = parseCommand(received);
    const QByteArray& verb = command.verb;
    // These four verbs are taken whether or not the user is logged in; USER and PASS check the
    // state themselves.
    if (verb == "USER")
        return answerUser(command);
    if (verb == "PASS")
        return answerPass(command);
    if (verb == "NOOP")
        return line("+OK Nooped");
    if (verb == "QUIT") {
        m_state = State::Ended;
        return {{"+OK KorvaMAIL over and out\r\n"}, Action::Quit, {}};
    }
    const bool mailboxCommand = verb == "STAT" || verb == "LIST" || verb == "UIDL" || verb == "RETR" || verb == "TOP" ||
                                verb == "DELE" || verb == "RSET";
    // These two checks split the mailbox commands: logged in without a mailbox gives the reason
    // loggedInWithout stored, and not logged in gives NotLoggedIn. Past them, m_box is never null.
    if (mailboxCommand && m_state == State::Transaction && !m_box)
        return line(m_unavailable);
    if (mailboxCommand && m_state != State::Transaction)
        return line(NotLoggedIn);
    if (verb == "STAT")
        return answerStat();
    if (verb == "LIST")
        return answerList(command);
    if (verb == "UIDL")
        return answerUidl(command);
    if (verb == "RETR")
        return answerRetr(command);
    if (verb == "TOP")
        return answerTop(command);
    if (verb == "DELE")
        return answerDele(command);
    if (verb == "RSET") {
        m_box->unmarkAll();
        return line("+OK " + QByteArray::number(m_box->count()) + " messages, no message marked for delete");
    }
    // The line as received is echoed after the message.
    return line("-ERR The command last received was unknown." + received.toByteArray());
}

Pop3Dialect::Reply Pop3Dialect::lineTooLong() {
    if (m_state == State::Ended || m_state == State::AwaitingPass)
        return {};
    return line("-ERR Line too long");
}

Pop3Dialect::Reply Pop3Dialect::answerUser(const Pop3Command& command) {
    if (m_state == State::Transaction)
        return line("-ERR Already logged in");
    // A lone "USER" and "USER  bob" both leave arg1 empty and end here.
    if (command.arg1.isEmpty())
        return line("-ERR Missing user name");
    if (!isSafeCredential(command.arg1))
        return line("-ERR Invalid user name");
    // Another USER sent before PASS replaces the name.
    m_user = command.arg1;
    return line("+OK Password Required for account " + m_user);
}

Pop3Dialect::Reply Pop3Dialect::answerPass(const Pop3Command& command) {
    if (m_state == State::Transaction)
        return line("-ERR Already logged in");
    if (m_user.isEmpty())
        return line("-ERR Send USER first");
    // The password is the rest of the line: RFC 1939 allows blanks in it.
    if (!isSafeCredential(command.rest))
        return line("-ERR Invalid password");
    m_password = command.rest;
    // No answer goes out yet: StartPass asks the session for the retrieval pass, and passFinished
    // writes the PASS answer. The password is stored even when empty.
    m_state = State::AwaitingPass;
    return {{}, Action::StartPass, {}};
}

Pop3Dialect::Reply Pop3Dialect::passFinished(PassOutcome outcome, Mailbox* box, QByteArrayView responseCode) {
    // A call after mailboxBusy has already answered PASS gets an empty Reply.
    if (m_state != State::AwaitingPass)
        return {};
    // A PASS without a password is refused here whatever the pass did; m_user is kept, so PASS may
    // follow again without USER.
    if (m_password.isEmpty()) {
        m_state = State::Authorization;
        return line("-ERR Password for user " + m_user + " was incorrect");
    }
    if (outcome == PassOutcome::LoggedIn && box) {
        m_state = State::Transaction;
        m_box = box;
        // The pass's marker and the PASS answer share one line, as they always have.
        return answer({"+OK SERVER+OK Password for account is correct\r\n"});
    }
    // These codes say that the host cannot open the mailbox now, not that the credentials are
    // wrong.
    const bool hostBusy =
        responseCode.startsWith("SYS/") || responseCode.startsWith("IN-USE") || responseCode.startsWith("LOGIN-DELAY");
    // Only a plain refusal goes back to Authorization with "-ERR".
    if (outcome == PassOutcome::Refused && !hostBusy) {
        m_state = State::Authorization;
        return line("-ERR [AUTH] The mail service refused the user name or password");
    }
    // IN-USE is tested before the SYS codes; SYS/TEMP and LOGIN-DELAY fall through to the general
    // refusal line below.
    if (outcome == PassOutcome::Refused && responseCode.startsWith("IN-USE"))
        return loggedInWithout("-ERR [IN-USE] The mail service says another program is using this mailbox; try again "
                               "later");
    if (outcome == PassOutcome::Refused && responseCode.startsWith("SYS/PERM"))
        return loggedInWithout("-ERR [SYS/PERM] The mail service cannot open this mailbox");
    if (outcome == PassOutcome::Refused)
        return loggedInWithout("-ERR [SYS/TEMP] The mail service cannot open the mailbox now; try again later");
    if (outcome == PassOutcome::TlsFailed)
        return loggedInWithout("-ERR [SYS/TEMP] The connection to the mail service could not be secured");
    // Any outcome not matched above ends here, LoggedIn with a null box among them.
    return loggedInWithout("-ERR [SYS/TEMP] The mail service could not be reached; try again later");
}

Pop3Dialect::Reply Pop3Dialect::mailboxBusy() {
    if (m_state != State::AwaitingPass)
        return {};
    // The waiting PASS is answered "+OK", and each mailbox command then gets the IN-USE reason.
    return loggedInWithout("-ERR [IN-USE] Another mail program is checking this mailbox; try again later");
}

// "+OK" to PASS, and the reason to every mailbox command: the mail program reports a failed check and keeps its
// password. QUIT then deletes nothing.
Pop3Dialect::Reply Pop3Dialect::loggedInWithout(const QByteArray& reason) {
    m_state = State::Transaction;
    // With m_box null, handleLine answers every mailbox command with m_unavailable.
    m_box = nullptr;
    m_unavailable = reason;
    return line("+OK Password for account is correct");
}

Pop3Dialect::Reply Pop3Dialect::answerStat() {
    // An empty mailbox answers "+OK 0 0" and reports NoMessages instead of HasMessages.
    if (m_box->count() == 0) {
        Reply reply = line("+OK 0 0");
        reply.events.append({SessionEvent::Type::NoMessages});
        return reply;
    }
    return answer({m_box->statLine()}, {hasMessages()});
}

Pop3Dialect::Reply Pop3Dialect::answerList(const Pop3Command& command) {
    const SessionEvent listing{SessionEvent::Type::Listing};
    // An empty arg1, as after a lone trailing blank, gives the full listing. Listing is reported
    // after the single line's answer is chosen, for a bad number as well.
    if (!command.arg1.isEmpty()) {
        // One line for message n: a full listing here would be read as the answers to later commands.
        const qint64 n = parseMessageNumber(command.arg1, m_box->count());
        Reply reply = n < 0 ? line(NoSuchMessage) : answer({m_box->listLine(int(n))});
        reply.events.append(listing);
        return reply;
    }
    // The full listing reports Listing, then ListingAll and HasMessages, both carrying the message
    // count.
    const SessionEvent all{SessionEvent::Type::ListingAll, 0, m_box->count()};
    return answer({m_box->AnswerList()}, {listing, all, hasMessages()});
}

Pop3Dialect::Reply Pop3Dialect::answerUidl(const Pop3Command& command) {
    if (!command.arg1.isEmpty()) {
        const qint64 n = parseMessageNumber(command.arg1, m_box->count());
        // A single UIDL line reports no event.
        return n < 0 ? line(NoSuchMessage) : answer({m_box->uidlLine(int(n))});
    }
    return answer({m_box->AnswerUidl()}, {hasMessages()});
}

Pop3Dialect::Reply Pop3Dialect::answerRetr(const Pop3Command& command) {
    // A missing number leaves arg1 empty, which readDigits reads as -1.
    const qint64 n = parseMessageNumber(command.arg1, m_box->count());
    if (n < 0)
        return line(CannotRetrieve);
    QByteArrayList chunks = m_box->retrAnswer(int(n));
    // An empty chunk list is taken to mean that the kept copy is damaged.
    if (chunks.isEmpty())
        return line(CopyDamaged);
    return answer(std::move(chunks), {{SessionEvent::Type::Retrieving, int(n), m_box->count()}});
}

Pop3Dialect::Reply Pop3Dialect::answerTop(const Pop3Command& command) {
    const qint64 n = parseMessageNumber(command.arg1, m_box->count());
    if (n < 0)
        return line(CannotRetrieve);
    // A missing line count, as in "TOP 1", is refused; a count beyond the qint64 range is pinned
    // to its maximum instead.
    const qint64 k = parseLineCount(command.arg2);
    if (k < 0)
        return line("-ERR Invalid number of lines");
    QByteArrayList chunks = m_box->topAnswer(int(n), k);
    if (chunks.isEmpty())
        return line(CopyDamaged);
    return answer(std::move(chunks), {{SessionEvent::Type::Top, int(n), 0, k}});
}

Pop3Dialect::Reply Pop3Dialect::answerDele(const Pop3Command& command) {
    const qint64 n = parseMessageNumber(command.arg1, m_box->count());
    if (n < 0)
        return line("-ERR Message does not exist according to our records. If you can retrieve it");
    // This only marks the message in the mailbox; the answer echoes the parsed number, so "DELE
    // 007" answers "Message 7".
    m_box->markForDelete(int(n));
    return line("+OK Message " + QByteArray::number(n) + " marked for delete");
}

SessionEvent Pop3Dialect::hasMessages() const {
    // The full answers to STAT, LIST and UIDL all add this event.
    return {SessionEvent::Type::HasMessages, 0, m_box->count()};
}

} // namespace postern
