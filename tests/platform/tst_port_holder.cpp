/*
 * Checks how FindPortHolder decides who holds a TCP port from the system's socket tables.
 * fromTheTables writes small tcp and tcp6 files into a temporary folder and points FindPortHolder
 * at that folder, for uid 1000 and a given privileged flag. aRealListener instead opens a real
 * loopback listener and reads the system's own tables.
 */
#include "platform/port_holder.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace postern;

// Registering PortHolder as a metatype lets it be used as a QTest data column.
Q_DECLARE_METATYPE(PortHolder)

namespace {

// The heading line is written before each body so that the parser meets the same layout as the
// real table and has to skip it.
const QByteArray Heading =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

// A /proc/net/tcp line: a socket on local port (hex), in state st, owned by uid.
QByteArray tcpLine(const char* local, const char* state, int uid) {
    // Only the local address, state and uid vary; the other fields are fixed so that each one
    // lands in its column of the real format.
    return QByteArray("   0: ") + local + " 00000000:0000 " + state + " 00000000:00000000 00:00000000 00000000  " +
           QByteArray::number(uid) + "        0 12345 1 0000000000000000 100 0 0 10 0\n";
}

} // namespace

class TestPortHolder : public QObject {
    Q_OBJECT
private slots:
    void fromTheTables_data();
    void fromTheTables();
    void aRealListener();
};

// What the tables say about port 6110 (17DE) for user 1000; 110 (006E) below the first open port.
void TestPortHolder::fromTheTables_data() {
    QTest::addColumn<QByteArray>("tcp");
    QTest::addColumn<QByteArray>("tcp6");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("privileged");
    QTest::addColumn<PortHolder>("expected");
    const QByteArray none;
    QTest::newRow("another user's loopback listener")
        << tcpLine("0100007F:17DE", "0A", 1001) << none << 6110 << false << PortHolder::OtherUser;
    QTest::newRow("this user's, on every address")
        << tcpLine("00000000:17DE", "0A", 1000) << none << 6110 << false << PortHolder::ThisUser;
    QTest::newRow("another user's, IPv6 only")
        << none
        << QByteArray("   0: 00000000000000000000000001000000:17DE 00000000000000000000000000000000:0000 0A "
                      "00000000:00000000 00:00000000 00000000  1002        0 1 1 0 100 0 0 10 0\n")
        << 6110 << false << PortHolder::OtherUser;
    // When both tables list a listener on the port, the other user's listener decides the result
    // over this user's.
    QTest::newRow("another user's beside this user's: the other tells more")
        << tcpLine("0100007F:17DE", "0A", 1000) << tcpLine("00000000000000000000000001000000:17DE", "0A", 1001) << 6110
        << false << PortHolder::OtherUser;
    // Only sockets in state 0A on exactly the asked port count; a connection in state 01, or a
    // listener on 17DF, leaves the answer Unknown.
    QTest::newRow("only a connection on that port, not a listener")
        << tcpLine("0100007F:17DE", "01", 1001) << none << 6110 << false << PortHolder::Unknown;
    QTest::newRow("a listener on another port")
        << tcpLine("0100007F:17DF", "0A", 1001) << none << 6110 << false << PortHolder::Unknown;
    // With nothing listening on port 110, an unprivileged caller gets NotAllowed and a privileged
    // one gets Unknown. A listener there still gives OtherUser.
    QTest::newRow("110, nothing listening, unprivileged") << none << none << 110 << false << PortHolder::NotAllowed;
    QTest::newRow("110, nothing listening, privileged") << none << none << 110 << true << PortHolder::Unknown;
    QTest::newRow("110 held, unprivileged")
        << tcpLine("0100007F:006E", "0A", 0) << none << 110 << false << PortHolder::OtherUser;
}

void TestPortHolder::fromTheTables() {
    QFETCH(QByteArray, tcp);
    QFETCH(QByteArray, tcp6);
    QFETCH(int, port);
    QFETCH(bool, privileged);
    QFETCH(PortHolder, expected);
    QTemporaryDir proc;
    for (const auto& [name, body] : {std::pair{"/tcp", tcp}, std::pair{"/tcp6", tcp6}}) {
        QFile file(proc.path() + QLatin1String(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(Heading + body);
    }
    // The same temporary folder is passed for both table locations, so the tcp and tcp6 files
    // written above are the ones read.
    QCOMPARE(FindPortHolder(quint16(port), 1000, privileged, proc.path(), proc.path()), expected);
}

// The system's own tables name this process's listener as this user's.
void TestPortHolder::aRealListener() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    // Without the extra arguments, the current uid and the system tables are used. Passing a uid
    // one above the real one turns the same listener into OtherUser.
    QCOMPARE(FindPortHolder(server.serverPort()), PortHolder::ThisUser);
    QCOMPARE(FindPortHolder(server.serverPort(), ::getuid() + 1, false), PortHolder::OtherUser);
}

QTEST_GUILESS_MAIN(TestPortHolder)
#include "tst_port_holder.moc"
