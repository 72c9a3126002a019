#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

namespace postern {

struct HostPort {
    QString host; // without brackets for an IPv6 address
    quint16 port = 0;

    friend bool operator==(const HostPort&, const HostPort&) = default;
};

// Parses "host", "host:port", "[v6]" or "[v6]:port" (blanks around the text are ignored). A missing, empty or
// unusable port (not 1 to 65535 in decimal digits) gives defaultPort; an address with several colons and no
// brackets is taken as an IPv6 host without a port. The host may come back empty (for "" or ":110").
HostPort parseHostPort(QStringView text, quint16 defaultPort);

// "host:port", with brackets around an IPv6 host.
QString formatHostPort(const HostPort& hp);

} // namespace postern
