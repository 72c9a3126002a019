#pragma once

#include "pop3_local/pop3_command.h"
#include "pop3_local/session_event.h"
#include "pop3_upstream/pass_event.h"

#include <QByteArrayList>
#include <QList>

namespace postern {

class Mailbox;

// The command dialect of one local session, without its socket or windows: a line in; the answer
// bytes, what the session must do next and what happened (for the windows) out.
class Pop3Dialect {
public:
    enum class State {
        Authorization, // before a successful PASS
        AwaitingPass,  // PASS given; the retrieval pass decides the answer
        Transaction,   // logged in: answers from the mailbox its own pass filled, or, when the mailbox could not be
                       // had, the reason with each mailbox command
        Ended,         // QUIT answered
    };
    enum class Action { None, StartPass, Quit };
    struct Reply {
        QByteArrayList chunks; // written in this order; the session joins small answers into one write
        Action action = Action::None;
        QList<SessionEvent> events; // in the order they happened, all before the answer goes out
    };

    Reply handleLine(QByteArrayView received);
    Reply lineTooLong();
    // The end of this session's retrieval pass. box is the mailbox the pass filled; responseCode the code
    // the host gave with its refusal, if any ("SYS/TEMP", "IN-USE", ...). Mail programs take "-ERR" to PASS for a
    // wrong password (they ask for it again, and may forget the saved one), so PASS is refused only when the host
    // refused the name or password; any other failure is "+OK", and every mailbox command then answers with the
    // reason.
    Reply passFinished(PassOutcome outcome, Mailbox* box, QByteArrayView responseCode = {});
    // Another session of the same account held the mailbox for as long as this one could wait.
    Reply mailboxBusy();

    State state() const { return m_state; }
    bool loggedIn() const { return m_state == State::Transaction; }
    // The mailbox this session logged in to; kept after QUIT for the delete pass.
    Mailbox* mailbox() const { return m_box; }
    const QByteArray& user() const { return m_user; }
    const QByteArray& password() const { return m_password; }

private:
    Reply answerUser(const Pop3Command& command);
    Reply answerPass(const Pop3Command& command);
    Reply answerStat();
    Reply answerList(const Pop3Command& command);
    Reply answerUidl(const Pop3Command& command);
    Reply answerRetr(const Pop3Command& command);
    Reply answerTop(const Pop3Command& command);
    Reply answerDele(const Pop3Command& command);

    SessionEvent hasMessages() const;
    Reply loggedInWithout(const QByteArray& reason);

    State m_state = State::Authorization;
    QByteArray m_user;
    QByteArray m_password;
    Mailbox* m_box = nullptr;
    QByteArray m_unavailable; // logged in without a mailbox: the answer to each mailbox command
};

} // namespace postern
