/*
 * Asks the system for an unused loopback port by binding port 0.
 */
#include "net/free_port.h"

#include <QTcpServer>

namespace postern::test {

quint16 freePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : quint16(0);
}

} // namespace postern::test
