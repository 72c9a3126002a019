/*
 * Splits host-and-port text and web origins into parts and formats them back. parseWebOrigin
 * strips the scheme and trailing slashes and then defers to parseHostPort, which falls back to a
 * default port. The formatters bracket any host holding a colon.
 */
#include "platform/hostport.h"

namespace postern {

namespace {

quint16 parsePort(QStringView text, quint16 defaultPort) {
    // More than five characters cannot be a port, and the limit keeps the digit sum at most 99999,
    // well within uint.
    if (text.isEmpty() || text.size() > 5)
        return defaultPort;
    uint port = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return defaultPort;
        port = port * 10 + uint(c.unicode() - u'0');
    }
    // 0 and anything above 65535, such as 70000, give the default port.
    return port >= 1 && port <= 65535 ? quint16(port) : defaultPort;
}

} // namespace

HostPort parseHostPort(QStringView text, quint16 defaultPort) {
    text = text.trimmed();
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0) // "[::1" : take what there is as the host
            return {text.mid(1).toString(), defaultPort};
        const QStringView host = text.mid(1, close - 1);
        const QStringView rest = text.mid(close + 1);
        // Text after the bracket that does not start with a colon is ignored: "[::1]x" gives ::1
        // with the default port.
        const quint16 port = rest.startsWith(u':') ? parsePort(rest.mid(1), defaultPort) : defaultPort;
        return {host.toString(), port};
    }
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0)
        return {text.toString(), defaultPort};
    if (text.indexOf(u':', colon + 1) >= 0) // a bare IPv6 address
        return {text.toString(), defaultPort};
    // "host:" gives host with the default port, since parsePort rejects the empty text.
    return {text.left(colon).toString(), parsePort(text.mid(colon + 1), defaultPort)};
}

QString formatHostPort(const HostPort& hp) {
    const QString host = hp.host.contains(u':') ? u'[' + hp.host + u']' : hp.host;
    return host + u':' + QString::number(hp.port);
}

WebOrigin parseWebOrigin(QStringView text) {
    text = text.trimmed();
    // https is tried first, and either scheme matches in any letter case.
    for (const bool secure : {true, false}) {
        const QStringView scheme = secure ? QStringView(u"https://") : QStringView(u"http://");
        if (!text.startsWith(scheme, Qt::CaseInsensitive))
            continue;
        QStringView rest = text.mid(scheme.size());
        while (rest.endsWith(u'/'))
            rest.chop(1);
        return {secure, parseHostPort(rest, secure ? HttpsPort : HttpPort)};
    }
    return {true, parseHostPort(text, HttpsPort)};
}

QString formatWebOrigin(const WebOrigin& origin) {
    const HostPort& hp = origin.hostPort;
    const QString scheme = origin.secure ? QStringLiteral("https://") : QStringLiteral("http://");
    if (hp.port == (origin.secure ? HttpsPort : HttpPort))
        return scheme + (hp.host.contains(u':') ? u'[' + hp.host + u']' : hp.host);
    return scheme + formatHostPort(hp);
}

} // namespace postern
