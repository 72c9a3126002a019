#include "platform/port_holder.h"

#include <QFile>
#include <QList>

#include <optional>
#include <unistd.h>

namespace postern {

namespace {

// The owner of a socket listening on port in one /proc/net table ("  sl  local_address rem_address st ... uid").
std::optional<uint> listenerOwner(const QString& table, quint16 port) {
    QFile file(table);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    file.readLine(); // the heading
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().simplified().split(' ');
        if (fields.size() < 8 || fields.at(3) != "0A") // 0A: listening
            continue;
        const QByteArray& local = fields.at(1);
        bool ok = false;
        const uint localPort = local.mid(local.lastIndexOf(':') + 1).toUInt(&ok, 16);
        if (!ok || localPort != port)
            continue;
        const uint owner = fields.at(7).toUInt(&ok);
        if (ok)
            return owner;
    }
    return std::nullopt;
}

} // namespace

PortHolder FindPortHolder(quint16 port, uint uid, bool privileged, const QString& procNet, const QString& procSys) {
    std::optional<uint> owner;
    for (const char* table : {"/tcp", "/tcp6"}) {
        const std::optional<uint> found = listenerOwner(procNet + QLatin1String(table), port);
        // Another user's socket tells more than one's own: it is the one the user cannot close.
        if (found && (!owner || *found != uid))
            owner = found;
    }
    if (owner)
        return *owner == uid ? PortHolder::ThisUser : PortHolder::OtherUser;
    uint firstOpen = 1024;
    QFile start(procSys + QStringLiteral("/net/ipv4/ip_unprivileged_port_start"));
    if (start.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const uint value = start.readAll().trimmed().toUInt(&ok);
        if (ok)
            firstOpen = value;
    }
    if (!privileged && port < firstOpen)
        return PortHolder::NotAllowed;
    return PortHolder::Unknown;
}

PortHolder FindPortHolder(quint16 port) {
    return FindPortHolder(port, ::getuid(), ::geteuid() == 0);
}

} // namespace postern
