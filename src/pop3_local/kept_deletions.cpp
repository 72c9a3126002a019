#include "pop3_local/kept_deletions.h"

#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "pop3_local/pop3_logging.h"
#include "pop3_upstream/deletion_plan.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace postern {

namespace {

constexpr QByteArrayView Header = "postern kept deletions 1\n";

} // namespace

KeptDeletions::KeptDeletions(QString folder) : m_folder(std::move(folder)) {}

QString KeptDeletions::accountKey(const QString& host, quint16 port, const QByteArray& user) {
    return host.toLower() + u' ' + QString::number(port) + u' ' + QString::fromLatin1(user.toHex());
}

QList<PurgeItem> KeptDeletions::take(const QString& account) {
    QList<PurgeItem> items = m_memory.take(account);
    if (!m_folder.isEmpty()) {
        const QString path = fileOf(account);
        if (QFile::exists(path)) {
            items = mergeDeletions(load(account), items);
            QFile::remove(path);
        }
    }
    return items;
}

void KeptDeletions::keep(const QString& account, const QList<PurgeItem>& items) {
    if (items.isEmpty())
        return;
    const QList<PurgeItem> all = mergeDeletions(take(account), items);
    if (m_folder.isEmpty() || !save(account, all))
        m_memory.insert(account, all);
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
        if (!numberOk || !sizeOk || (flag != "0" && flag != "1") || uid.isEmpty() || uid.size() > 70)
            continue;
        item.mayBeCommitted = flag == "1";
        if (uid != "-")
            item.uid = uid;
        items.append(item);
    }
    return items;
}

QString KeptDeletions::fileOf(const QString& account) const {
    const QByteArray hash = QCryptographicHash::hash(account.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return m_folder + u'/' + QString::fromLatin1(hash) + QStringLiteral(".deletions");
}

QList<PurgeItem> KeptDeletions::load(const QString& account) const {
    QFile file(fileOf(account));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return decode(file.readAll());
}

bool KeptDeletions::save(const QString& account, const QList<PurgeItem>& items) const {
    if (paths::ensurePrivateDir(m_folder) && writeFileAtomically(fileOf(account), encode(items), 0600))
        return true;
    qCWarning(lcPop3) << "cannot keep" << items.size() << "undone deletions in" << m_folder
                      << "- they are kept until the program ends";
    return false;
}

} // namespace postern
