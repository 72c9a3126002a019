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

// A web site: scheme, host and port.
struct WebOrigin {
    bool secure = true; // https; false for plain http
    HostPort hostPort;

    friend bool operator==(const WebOrigin&, const WebOrigin&) = default;
};

inline constexpr quint16 HttpsPort = 443;
inline constexpr quint16 HttpPort = 80;

// Parses "https://" or "http://" (in any letter case) followed by a host and port as parseHostPort reads them,
// with slashes at the end ignored; the port defaults to the scheme's own. Any other text, a bare "host" or
// "host:port" among them, is a host and port as parseHostPort reads them, for https on port 443.
WebOrigin parseWebOrigin(QStringView text);

// "https://host" or "http://host:8080": the port only when it is not the scheme's own, brackets around an IPv6
// host. parseWebOrigin reads it back as it was.
QString formatWebOrigin(const WebOrigin& origin);

} // namespace postern
