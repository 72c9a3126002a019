/*
 * Keeps one account's uncommitted deletions in memory and, given a folder, in a file rewritten
 * whole at each change. The constructor loads that file; passStarting and passEnded replace the
 * list and rewrite it, and an empty list removes the file. encode and decode convert between the
 * list and the header-led text.
 */
#include "pop3_local/kept_deletions.h"

#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "pop3_local/pop3_logging.h"
#include "pop3_upstream/deletion_plan.h"
#include "pop3_upstream/upstream_reply.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace postern {

namespace {

// decode rejects any text not starting with exactly this line, so a file of another format loads
// as no items.
constexpr QByteArrayView Header = "postern kept deletions 1\n";

} // namespace

KeptDeletions::KeptDeletions(const QString& folder, const AccountId& account) : m_folder(folder) {
    if (m_folder.isEmpty())
        return;
    // The name is the first 32 hex digits of the SHA-256 of deletionsKey: it depends on host, port
    // and user but shows none of them.
    const QByteArray hash =
        QCryptographicHash::hash(account.deletionsKey().toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    m_file = m_folder + u'/' + QString::fromLatin1(hash) + QStringLiteral(".deletions");
    QFile file(m_file);
    // A missing or unreadable file leaves the list empty.
    if (file.open(QIODevice::ReadOnly))
        m_items = decode(file.readAll());
}

void KeptDeletions::passStarting(const QList<PurgeItem>& items) {
    m_items = items;
    // Only the written copy is marked as possibly committed; m_items keeps the flags as given.
    QList<PurgeItem> onDisk = items;
    for (PurgeItem& item : onDisk) {
        if (item.uid.isEmpty())
            item.mayBeCommitted = true;
    }
    write(onDisk);
}

void KeptDeletions::passEnded(const QList<PurgeItem>& undone) {
    m_items = undone;
    write(undone);
}

void KeptDeletions::write(const QList<PurgeItem>& items) const {
    if (m_file.isEmpty())
        return;
    if (items.isEmpty()) {
        // A failed remove of a file that is already gone is not warned about.
        if (!QFile::remove(m_file) && QFile::exists(m_file))
            qCWarning(lcPop3) << "cannot remove the kept deletions" << m_file;
        return;
    }
    if (!paths::ensurePrivateDir(m_folder) || !writeFileAtomically(m_file, encode(items), 0600))
        qCWarning(lcPop3) << "cannot keep" << items.size() << "deletions in" << m_folder
                          << "- they are kept until the program ends";
}

// A line per item: "<number> <listed size> <0|1: may be committed> <unique-id, or - for none>". A unique-id is
// printable ASCII without blanks, so it needs no quoting.
QByteArray KeptDeletions::encode(const QList<PurgeItem>& items) {
    QByteArray text = Header.toByteArray();
    for (const PurgeItem& item : items) {
        text += QByteArray::number(item.upstreamNumber) + ' ' + QByteArray::number(item.listedSize) + ' ' +
                (item.mayBeCommitted ? '1' : '0') + ' ' + (item.uid.isEmpty() ? QByteArray("-") : item.uid) + '\n';
    }
    return text;
}

QList<PurgeItem> KeptDeletions::decode(const QByteArray& text) {
    QList<PurgeItem> items;
    if (!text.startsWith(Header))
        return items;
    // Blank lines, such as the one after the final newline, split into one field and are skipped
    // below.
    const QList<QByteArray> lines = text.sliced(Header.size()).split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 4)
            continue;
        bool numberOk = false;
        bool sizeOk = false;
        PurgeItem item;
        item.upstreamNumber = fields.at(0).toInt(&numberOk);
        item.listedSize = fields.at(1).toLongLong(&sizeOk);
        const QByteArray& flag = fields.at(2);
        const QByteArray& uid = fields.at(3);
        if (!numberOk || !sizeOk || (flag != "0" && flag != "1") || uid.isEmpty() || uid.size() > MaxUniqueIdLength)
            continue;
        item.mayBeCommitted = flag == "1";
        // "-" stands for no unique-id, which is what encode writes for an empty one.
        if (uid != "-")
            item.uid = uid;
        items.append(item);
    }
    return items;
}

} // namespace postern
