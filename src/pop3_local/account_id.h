#pragma once

#include <QByteArray>
#include <QString>

#include <compare>

namespace postern {

// Which upstream account a mail program logs in to: the service's host (letter case aside), its port and the user
// name as the mail program sent it, byte for byte. Never the password. Each account has its own mailbox, message
// store, kept deletions and TLS memory; everything the program keeps for an account is named from this value.
class AccountId {
public:
    AccountId() = default;
    AccountId(const QString& host, quint16 port, const QByteArray& user);

    const QString& host() const { return m_host; } // in lower case
    quint16 port() const { return m_port; }
    const QByteArray& user() const { return m_user; }

    // "host:port": the key of the TLS memory ("TlsHosts"), shared by every user of the host.
    QString tlsKey() const;
    // The name of the account's message store folder (a SHA-256 in hex).
    QString folderName() const;
    // The key of the account's kept deletions (their file is named by its hash).
    QString deletionsKey() const;

    friend bool operator==(const AccountId&, const AccountId&) = default;
    friend std::strong_ordering operator<=>(const AccountId& a, const AccountId& b);

private:
    QString m_host;
    quint16 m_port = 0;
    QByteArray m_user;
};

} // namespace postern
