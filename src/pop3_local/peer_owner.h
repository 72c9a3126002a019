#pragma once

#include <QByteArrayView>
#include <QHostAddress>
#include <QString>

#include <optional>

namespace postern {

// The two ends of an accepted loopback TCP connection, as this side sees them.
struct ConnectionEnds {
    QHostAddress local;
    quint16 localPort = 0;
    QHostAddress peer;
    quint16 peerPort = 0;
};

// Which local user owns the other end of a loopback connection: the system lists every TCP socket of this network
// namespace with the user who made it (/proc/net/tcp and tcp6), and the peer's socket is the one whose own end is
// our peer's address and whose far end is ours.
struct PeerOwner {
    enum class Lookup {
        Found,      // uid holds the owner
        NotFound,   // the tables were read and list no such socket (the peer has gone)
        Unreadable, // the tables cannot be read here
    };
    Lookup lookup = Lookup::Unreadable;
    uint uid = 0;
};

PeerOwner loopbackPeerOwner(const ConnectionEnds& ends, const QString& procNet = QStringLiteral("/proc/net"));

// The owner of the peer's socket in the text of one table (/proc/net/tcp for IPv4, tcp6 for IPv6).
std::optional<uint> peerOwnerInTable(QByteArrayView table, const ConnectionEnds& ends);

} // namespace postern
