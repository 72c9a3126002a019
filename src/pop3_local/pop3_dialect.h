#pragma once

#include "pop3_local/pop3_command.h"
#include "pop3_upstream/upstream_pass.h"

#include <QByteArrayList>
#include <QString>

#include <functional>

namespace postern {

class Mailbox;
class ProgressView;
class PopupView;

// The command dialect of one local session, without its socket: a line in, the answer bytes out,
// and what the session must do next. Progress steps and popups go to the views it is given.
class Pop3Dialect {
public:
    enum class State {
        Authorization, // before a successful PASS
        AwaitingPass,  // PASS given; the retrieval pass decides the answer
        Transaction,   // logged in: answers from the mailbox its own pass filled
        Ended,         // QUIT answered
    };
    enum class Action { None, StartPass, Quit };
    struct Reply {
        QByteArrayList chunks; // written in this order; the session joins small answers into one write
        Action action = Action::None;
    };
    struct Env {
        ProgressView* progress = nullptr;
        PopupView* popup = nullptr;
        const QString* language = nullptr; // CurrentLanguage, read at each use
        std::function<void()> startTimerDelay;
    };

    explicit Pop3Dialect(Env env) : m_env(std::move(env)) {}

    Reply handleLine(QByteArrayView received);
    Reply lineTooLong();
    // The end of this session's retrieval pass. box is the mailbox the pass filled.
    Reply passFinished(PassOutcome outcome, Mailbox* box);
    // Another session holds the mailbox.
    Reply passRefusedInUse();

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

    QString text(int key) const;
    void step(const QString& text, double done, double total) const;
    QString hasMessagesText() const;

    Env m_env;
    State m_state = State::Authorization;
    QByteArray m_user;
    QByteArray m_password;
    Mailbox* m_box = nullptr;
};

} // namespace postern
