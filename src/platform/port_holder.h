#pragma once

#include <QString>

namespace postern {

// Why a local TCP port could not be listened on, where the system tells.
enum class PortHolder {
    Unknown,    // nothing the system shows explains it
    ThisUser,   // a listening socket of this user holds it
    OtherUser,  // a listening socket of another user holds it
    NotAllowed, // nothing holds it, but the port is below the first one this user may open
};

// Looks for a listening TCP socket on port in procNet's tcp and tcp6 tables (their uid column names its owner),
// then at the first unprivileged port (procSys's net/ipv4/ip_unprivileged_port_start, 1024 when unreadable).
// uid is this user's; privileged: the process may open any port.
PortHolder FindPortHolder(quint16 port, uint uid, bool privileged, const QString& procNet = QStringLiteral("/proc/net"),
                          const QString& procSys = QStringLiteral("/proc/sys"));
// The same for this process.
PortHolder FindPortHolder(quint16 port);

} // namespace postern
