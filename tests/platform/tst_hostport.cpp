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
};

void TstHostPort::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("defaultPort");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    QTest::newRow("host") << u"pop.korvamail.example"_s << 110 << u"pop.korvamail.example"_s << 110;
    QTest::newRow("host:port") << u"127.0.0.1:2110"_s << 110 << u"127.0.0.1"_s << 2110;
    QTest::newRow("blanks") << u"  mail.example:995 "_s << 110 << u"mail.example"_s << 995;
    QTest::newRow("web default") << u"www.korvamail.example"_s << 80 << u"www.korvamail.example"_s << 80;
    QTest::newRow("v6 bracketed with port") << u"[::1]:8080"_s << 80 << u"::1"_s << 8080;
    QTest::newRow("v6 bracketed") << u"[fe80::1]"_s << 110 << u"fe80::1"_s << 110;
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
    QTest::newRow("port only") << u":2110"_s << 110 << QString() << 2110;
}

void TstHostPort::parse() {
    QFETCH(QString, text);
    QFETCH(int, defaultPort);
    QFETCH(QString, host);
    QFETCH(int, port);
    const HostPort hp = parseHostPort(text, quint16(defaultPort));
    QCOMPARE(hp.host, host);
    QCOMPARE(int(hp.port), port);
}

void TstHostPort::format() {
    QCOMPARE(formatHostPort({u"pop.example"_s, 110}), u"pop.example:110"_s);
    QCOMPARE(formatHostPort({u"::1"_s, 8080}), u"[::1]:8080"_s);
    QCOMPARE(parseHostPort(formatHostPort({u"fe80::2"_s, 995}), 110), (HostPort{u"fe80::2"_s, 995}));
}

QTEST_GUILESS_MAIN(TstHostPort)
#include "tst_hostport.moc"
