#pragma once

#include "pop3_upstream/mailbox.h"

#include <QHash>
#include <QList>
#include <QString>

namespace postern {

// Deletions a delete pass could not get committed (the host gone, the line dropped, QUIT unanswered), per
// account (host, port and user): the next check of that account does them first, so that delivered mail is
// not delivered again. With a folder they outlive the program: one private file per account (0600 in a 0700
// folder), named by a hash of the account, never holding the password; each change replaces the file whole.
class KeptDeletions {
public:
    explicit KeptDeletions(QString folder = {}); // empty: kept in memory only

    static QString accountKey(const QString& host, quint16 port, const QByteArray& user);

    // The account's kept deletions, now no longer kept: whoever takes them keeps what stays undone again.
    QList<PurgeItem> take(const QString& account);
    // Adds items to what is kept for the account (a doubtful copy of one already kept wins, see mergeDeletions).
    void keep(const QString& account, const QList<PurgeItem>& items);

    // The file's text for items, and back; lines that cannot be read are skipped.
    static QByteArray encode(const QList<PurgeItem>& items);
    static QList<PurgeItem> decode(const QByteArray& text);

private:
    QString fileOf(const QString& account) const;
    QList<PurgeItem> load(const QString& account) const;
    bool save(const QString& account, const QList<PurgeItem>& items) const;

    QString m_folder;
    QHash<QString, QList<PurgeItem>> m_memory; // without a folder, or when the file cannot be written
};

} // namespace postern
