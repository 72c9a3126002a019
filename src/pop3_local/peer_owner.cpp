#include "pop3_local/peer_owner.h"

#include <QFile>

#include <cstring>

namespace postern {

namespace {

// An address as the table prints it: its bytes in groups of four, each group as the hex of a 32-bit number in the
// machine's own byte order.
std::optional<QByteArray> addressBytes(QByteArrayView hex) {
    if (hex.size() != 8 && hex.size() != 32)
        return std::nullopt;
    QByteArray bytes;
    for (qsizetype at = 0; at < hex.size(); at += 8) {
        bool ok = false;
        const quint32 word = hex.sliced(at, 8).toByteArray().toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        char raw[4];
        std::memcpy(raw, &word, 4);
        bytes.append(raw, 4);
    }
    return bytes;
}

QByteArray addressBytes(const QHostAddress& address) {
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 host = address.toIPv4Address();
        const char raw[4] = {char(host >> 24), char(host >> 16), char(host >> 8), char(host)};
        return QByteArray(raw, 4);
    }
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    return QByteArray(reinterpret_cast<const char*>(v6.c), 16);
}

// "ADDRESS:PORT" in hex.
bool sameEnd(const QByteArray& field, const QByteArray& address, quint16 port) {
    const qsizetype colon = field.indexOf(':');
    if (colon < 0)
        return false;
    bool ok = false;
    const uint fieldPort = field.sliced(colon + 1).toUInt(&ok, 16);
    const std::optional<QByteArray> bytes = addressBytes(field.first(colon));
    return ok && fieldPort == port && bytes && *bytes == address;
}

} // namespace

std::optional<uint> peerOwnerInTable(QByteArrayView table, const ConnectionEnds& ends) {
    const QByteArray peer = addressBytes(ends.peer);
    const QByteArray local = addressBytes(ends.local);
    qsizetype at = table.indexOf('\n') + 1; // past the heading
    while (at > 0 && at < table.size()) {
        qsizetype end = table.indexOf('\n', at);
        if (end < 0)
            end = table.size();
        // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ...
        QList<QByteArray> fields = table.sliced(at, end - at).toByteArray().split(' ');
        fields.removeAll(QByteArray());
        at = end + 1;
        if (fields.size() < 8)
            continue;
        if (!sameEnd(fields.at(1), peer, ends.peerPort) || !sameEnd(fields.at(2), local, ends.localPort))
            continue;
        bool ok = false;
        const uint uid = fields.at(7).toUInt(&ok);
        if (ok)
            return uid;
    }
    return std::nullopt;
}

PeerOwner loopbackPeerOwner(const ConnectionEnds& ends, const QString& procNet) {
    const bool v6 = ends.peer.protocol() == QAbstractSocket::IPv6Protocol;
    QFile file(procNet + (v6 ? QStringLiteral("/tcp6") : QStringLiteral("/tcp")));
    if (!file.open(QIODevice::ReadOnly))
        return {PeerOwner::Lookup::Unreadable, 0};
    // A file of the proc file system has no size to read up to: read until its end.
    const QByteArray table = file.readAll();
    if (const std::optional<uint> uid = peerOwnerInTable(table, ends))
        return {PeerOwner::Lookup::Found, *uid};
    return {PeerOwner::Lookup::NotFound, 0};
}

} // namespace postern
