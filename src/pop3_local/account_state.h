#pragma once

#include "pop3_local/account_id.h"
#include "pop3_local/kept_deletions.h"
#include "pop3_upstream/mailbox.h"
#include "pop3_upstream/message_store.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>

#include <memory>

namespace postern {

class Pop3Session;

// What the local service holds for one account: its mailbox and the session that holds it, the sessions of the
// same account waiting for it, its message store and its kept deletions. Accounts never wait for each other.
struct AccountState {
    AccountState(const AccountId& account, const QString& stateFolder) : id(account), kept(stateFolder, account) {}

    AccountId id;
    std::unique_ptr<MessageStore> store; // opened at the first check that keeps messages; outlives the mailbox
    Mailbox mailbox;
    KeptDeletions kept;
    QPointer<Pop3Session> holder;         // whose pass fills the mailbox, or who reads it
    QList<QPointer<Pop3Session>> waiting; // sessions whose PASS waits for the holder to end, oldest first
    bool releaseAfterPass = false;        // the holder went while its pass ran: the pass's end frees the mailbox
    // The holder's logins the host answered "busy" or "try later", and since when its check has been trying.
    int loginAttempts = 0;
    QElapsedTimer since;
};

} // namespace postern
