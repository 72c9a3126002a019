/*
 * Checks how host-and-port text and web origins are parsed and formatted, using Qt Test
 * data-driven slots. Each _data slot fills a table of input text and expected parts. Its paired
 * slot then fetches one row at a time, parses the text and compares each part. The formatting
 * checks also feed the formatted text back through the parser, so parsing and formatting must stay
 * exact inverses of each other.
 */
#include "platform/hostport.h"

#include <QTest>

using namespace postern;
using namespace Qt::StringLiterals;

class TstHostPort : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void format();
    void webOrigin_data();
    void webOrigin();
};

// Any port text that is empty, not all digits, signed, spaced, zero, above 65535 or longer than
// five digits falls back to the default port, while the host part is still kept. For example,
// "host:65536" with default 110 gives host "host" and port 110, but "host:65535" keeps 65535.
void TstHostPort::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("defaultPort");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    QTest::newRow("host") << u"pop.korvamail.example"_s << 110 << u"pop.korvamail.example"_s << 110;
    QTest::newRow("host:port") << u"127.0.0.1:2110"_s << 110 << u"127.0.0.1"_s << 2110;
    QTest::newRow("blanks") << u"  mail.example:995 "_s << 110 << u"mail.example"_s << 995;
    QTest::newRow("web default") << u"www.korvamail.example"_s << 80 << u"www.korvamail.example"_s << 80;
    // Brackets are stripped from an IPv6 host. An unclosed "[::1" still yields "::1", and text
    // after the closing bracket that is not ":port" is dropped.
    QTest::newRow("v6 bracketed with port") << u"[::1]:8080"_s << 80 << u"::1"_s << 8080;
    QTest::newRow("v6 bracketed") << u"[fe80::1]"_s << 110 << u"fe80::1"_s << 110;
    // A bare address with several colons is taken whole as the host rather than split at a colon.
    QTest::newRow("v6 bare") << u"::1"_s << 110 << u"::1"_s << 110;
    QTest::newRow("v6 unclosed") << u"[::1"_s << 110 << u"::1"_s << 110;
    QTest::newRow("v6 junk after bracket") << u"[::1]x"_s << 110 << u"::1"_s << 110;
    QTest::newRow("port empty") << u"host:"_s << 110 << u"host"_s << 110;
    QTest::newRow("port letters") << u"host:abc"_s << 110 << u"host"_s << 110;
    QTest::newRow("port zero") << u"host:0"_s << 110 << u"host"_s << 110;
    QTest::newRow("port too big") << u"host:65536"_s << 110 << u"host"_s << 110;
    QTest::newRow("port largest") << u"host:65535"_s << 110 << u"host"_s << 65535;
    QTest::newRow("port six digits") << u"host:000110"_s << 110 << u"host"_s << 110;
    QTest::newRow("port signed") << u"host:+25"_s << 110 << u"host"_s << 110;
    QTest::newRow("port negative") << u"host:-25"_s << 110 << u"host"_s << 110;
    QTest::newRow("port with blank") << u"host: 25"_s << 110 << u"host"_s << 110;
    QTest::newRow("empty") << QString() << 110 << QString() << 110;
    // The host may come out empty while a valid port is still taken from the text.
    QTest::newRow("port only") << u":2110"_s << 110 << QString() << 2110;
}

void TstHostPort::parse() {
    QFETCH(QString, text);
    QFETCH(int, defaultPort);
    QFETCH(QString, host);
    QFETCH(int, port);
    // The default is narrowed to quint16 here; every row uses 80 or 110, which fit.
    const HostPort hp = parseHostPort(text, quint16(defaultPort));
    QCOMPARE(hp.host, host);
    // The port is widened to int so that QCOMPARE sees the same type as the int column.
    QCOMPARE(int(hp.port), port);
}

void TstHostPort::format() {
    QCOMPARE(formatHostPort({u"pop.example"_s, 110}), u"pop.example:110"_s);
    // A host containing colons is bracketed so that its colons are not read as the port separator.
    QCOMPARE(formatHostPort({u"::1"_s, 8080}), u"[::1]:8080"_s);
    // Port 995 differs from the default 110, so equality proves the port came back from the
    // formatted text.
    QCOMPARE(parseHostPort(formatHostPort({u"fe80::2"_s, 995}), 110), (HostPort{u"fe80::2"_s, 995}));
}

// An https origin defaults to port 443 and an http origin to port 80. Formatting omits the port
// only when it equals its scheme's default, so "https on 80" keeps ":80" while "https v6, own
// port" drops ":443".
void TstHostPort::webOrigin_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("secure");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("formatted");

    // A bare host, the only form of earlier settings files, is https.
    QTest::newRow("bare host") << u"www.korvamail.example"_s << true << u"www.korvamail.example"_s << 443
                               << u"https://www.korvamail.example"_s;
    QTest::newRow("bare host:port") << u"h:8443"_s << true << u"h"_s << 8443 << u"https://h:8443"_s;
    QTest::newRow("bare host on 8080 stays https")
        << u"127.0.0.1:8080"_s << true << u"127.0.0.1"_s << 8080 << u"https://127.0.0.1:8080"_s;
    QTest::newRow("bare v6") << u"[::1]:8080"_s << true << u"::1"_s << 8080 << u"https://[::1]:8080"_s;
    QTest::newRow("https") << u"https://h"_s << true << u"h"_s << 443 << u"https://h"_s;
    QTest::newRow("https:port") << u"https://h:8443"_s << true << u"h"_s << 8443 << u"https://h:8443"_s;
    QTest::newRow("https on 80") << u"https://h:80"_s << true << u"h"_s << 80 << u"https://h:80"_s;
    QTest::newRow("http") << u"http://h"_s << false << u"h"_s << 80 << u"http://h"_s;
    QTest::newRow("http:port") << u"http://h:8080"_s << false << u"h"_s << 8080 << u"http://h:8080"_s;
    QTest::newRow("http on 443") << u"http://h:443"_s << false << u"h"_s << 443 << u"http://h:443"_s;
    QTest::newRow("http v6") << u"http://[::1]:8080"_s << false << u"::1"_s << 8080 << u"http://[::1]:8080"_s;
    QTest::newRow("https v6, own port") << u"https://[fe80::1]:443"_s << true << u"fe80::1"_s << 443
                                        << u"https://[fe80::1]"_s;
    // The scheme is matched regardless of case and a trailing slash is dropped, but the host keeps
    // its capitals.
    QTest::newRow("scheme in capitals, slash")
        << u"HTTPS://H.example/"_s << true << u"H.example"_s << 443 << u"https://H.example"_s;
    QTest::newRow("blanks around") << u" http://h:81 "_s << false << u"h"_s << 81 << u"http://h:81"_s;
    // An invalid port falls back to the scheme's default, here 80, so the formatted origin shows
    // no port.
    QTest::newRow("http, bad port") << u"http://h:99999"_s << false << u"h"_s << 80 << u"http://h"_s;
    QTest::newRow("https, no host") << u"https://:8443"_s << true << QString() << 8443 << u"https://:8443"_s;
    QTest::newRow("empty") << QString() << true << QString() << 443 << u"https://"_s;
    // Anything else is read as a host and port, as before.
    QTest::newRow("other scheme") << u"ftp://h"_s << true << u"ftp"_s << 443 << u"https://ftp"_s;
    // With two colons the whole text is taken as the host, as with a bare "::1", and formatting
    // then brackets it like an IPv6 host.
    QTest::newRow("other scheme with port")
        << u"ftp://h:21"_s << true << u"ftp://h:21"_s << 443 << u"https://[ftp://h:21]"_s;
    // Without "//" the text is not read as a scheme, so the origin is a bare host and port and
    // defaults to https.
    QTest::newRow("no slashes") << u"http:8080"_s << true << u"http"_s << 8080 << u"https://http:8080"_s;
}

void TstHostPort::webOrigin() {
    QFETCH(QString, text);
    QFETCH(bool, secure);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, formatted);
    const WebOrigin origin = parseWebOrigin(text);
    QCOMPARE(origin.secure, secure);
    QCOMPARE(origin.hostPort.host, host);
    QCOMPARE(int(origin.hostPort.port), port);
    // Every row is checked both ways: formatting must give the expected text, and reparsing that
    // text must give an equal WebOrigin, even for an empty host or empty input.
    QCOMPARE(formatWebOrigin(origin), formatted);
    QCOMPARE(parseWebOrigin(formatted), origin);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TstHostPort)
#include "tst_hostport.moc"
