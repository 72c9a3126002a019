#pragma once

#include "pop3_local/account_id.h"
#include "pop3_upstream/mailbox.h"

#include <QList>
#include <QString>

namespace postern {

// The deletions of one account (host, port and user) that the host has not yet committed: those the mail program
// asked for at its QUIT, from before the delete pass logs in until the host has answered its QUIT, and those a
// delete pass could not get committed (the host gone, the line dropped, QUIT unanswered), which the account's next
// check does first so that delivered mail is not delivered again.
//
// With a folder they outlive the program, which may end at any moment (logout, power): one private file (0600 in a
// 0700 folder), named by a hash of the account, never holding the password, replaced whole at each change. While a
// pass is under way, the file marks deletions without a unique-id as possibly committed: the host may commit them
// before the program hears of it, and after that their numbers name other messages.
class KeptDeletions {
public:
    KeptDeletions(const QString& folder, const AccountId& account); // empty folder: kept in memory only

    const QList<PurgeItem>& items() const { return m_items; }
    bool isEmpty() const { return m_items.isEmpty(); }

    // A delete pass of these items is about to log in: they are kept until it has ended.
    void passStarting(const QList<PurgeItem>& items);
    // The delete pass has ended and these are what the host did not commit; none: nothing is kept.
    void passEnded(const QList<PurgeItem>& undone);

    // The file's text for items, and back; lines that cannot be read are skipped.
    static QByteArray encode(const QList<PurgeItem>& items);
    static QList<PurgeItem> decode(const QByteArray& text);

private:
    void write(const QList<PurgeItem>& items) const;

    QString m_folder;
    QString m_file;
    QList<PurgeItem> m_items;
};

} // namespace postern
