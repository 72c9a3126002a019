#include "pop3_local/account_id.h"

#include "pop3_upstream/message_store.h"

namespace postern {

AccountId::AccountId(const QString& host, quint16 port, const QByteArray& user)
    : m_host(host.toLower()), m_port(port), m_user(user) {}

QString AccountId::tlsKey() const {
    return m_host + u':' + QString::number(m_port);
}

// The user name goes in as the store has always named its folders (each byte one character), so that the folders
// of earlier runs are found again.
QString AccountId::folderName() const {
    return MessageStore::accountFolderName(m_host, m_port, QString::fromLatin1(m_user));
}

QString AccountId::deletionsKey() const {
    return m_host + u' ' + QString::number(m_port) + u' ' + QString::fromLatin1(m_user.toHex());
}

std::strong_ordering operator<=>(const AccountId& a, const AccountId& b) {
    if (const int host = a.m_host.compare(b.m_host); host != 0)
        return host <=> 0;
    if (a.m_port != b.m_port)
        return a.m_port <=> b.m_port;
    return a.m_user.compare(b.m_user) <=> 0;
}

} // namespace postern
