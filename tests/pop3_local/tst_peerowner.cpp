// Who owns the other end of a loopback connection, read from the system's TCP tables: the row whose own end is our
// peer and whose far end is us. The rows below are as a little-endian machine prints them.
#include "pop3_local/peer_owner.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <unistd.h>

using namespace postern;

class TestPeerOwner : public QObject {
    Q_OBJECT
private slots:
    void rowsOfTheTable_data();
    void rowsOfTheTable();
    void ownConnection();
};

namespace {

const QByteArray Heading = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
                           "inode\n";

// 127.0.0.1:40000 (0x9C40) connected to 127.0.0.1:6110 (0x17DE), and our side of it; a listener; another pair.
const QByteArray Tcp4 =
    Heading + "   0: 0100007F:17DE 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 1\n"
              "   1: 0100007F:9C40 0100007F:17DE 01 00000000:00000000 00:00000000 00000000  1001        0 2\n"
              "   2: 0100007F:17DE 0100007F:9C40 01 00000000:00000000 00:00000000 00000000  1000        0 3\n"
              "   3: 0100007F:9C41 0100007F:0050 01 00000000:00000000 00:00000000 00000000  1002        0 4\n";
// [::1]:40000 connected to [::1]:6110.
const QByteArray Tcp6 = Heading +
                        "   0: 00000000000000000000000001000000:9C40 00000000000000000000000001000000:17DE 01 "
                        "00000000:00000000 00:00000000 00000000  1003        0 5\n";

} // namespace

void TestPeerOwner::rowsOfTheTable_data() {
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("peerPort");
    QTest::addColumn<int>("localPort");
    QTest::addColumn<int>("owner"); // -1: not listed
    const QString v4 = QStringLiteral("127.0.0.1"), v6 = QStringLiteral("::1");
    QTest::newRow("the peer's row, not ours") << Tcp4 << v4 << 40000 << 6110 << 1001;
    QTest::newRow("another connection's port") << Tcp4 << v4 << 40001 << 6110 << -1;
    QTest::newRow("to another port of ours") << Tcp4 << v4 << 40000 << 110 << -1;
    QTest::newRow("IPv6") << Tcp6 << v6 << 40000 << 6110 << 1003;
    QTest::newRow("IPv6 peer in the IPv4 table") << Tcp4 << v6 << 40000 << 6110 << -1;
    QTest::newRow("nothing but the heading") << Heading << v4 << 40000 << 6110 << -1;
    QTest::newRow("cut short") << Tcp4.left(Heading.size() + 60) << v4 << 40000 << 6110 << -1;
}

void TestPeerOwner::rowsOfTheTable() {
    QFETCH(QByteArray, table);
    QFETCH(QString, address);
    QFETCH(int, peerPort);
    QFETCH(int, localPort);
    QFETCH(int, owner);
    const QHostAddress host(address);
    const ConnectionEnds ends{host, quint16(localPort), host, quint16(peerPort)};
    const std::optional<uint> found = peerOwnerInTable(table, ends);
    QCOMPARE(found.has_value(), owner >= 0);
    if (found)
        QCOMPARE(*found, uint(owner));
}

// The real tables: a connection of this process is owned by its user; without the tables, nothing is known.
void TestPeerOwner::ownConnection() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(server.waitForNewConnection(30000));
    QTcpSocket* accepted = server.nextPendingConnection();
    QVERIFY(accepted);
    const ConnectionEnds ends{accepted->localAddress(), accepted->localPort(), accepted->peerAddress(),
                              accepted->peerPort()};
    const PeerOwner owner = loopbackPeerOwner(ends);
    QCOMPARE(owner.lookup, PeerOwner::Lookup::Found);
    QCOMPARE(owner.uid, uint(::geteuid()));
    QCOMPARE(loopbackPeerOwner(ends, QStringLiteral("/nonexistent")).lookup, PeerOwner::Lookup::Unreadable);
}

QTEST_GUILESS_MAIN(TestPeerOwner)
#include "tst_peerowner.moc"
