#pragma once

#include "pop3_upstream/mailbox.h"
#include "pop3_upstream/upstream_reply.h"

#include <QByteArray>
#include <QtGlobal>

namespace postern::test {

// A mailbox entry as the retrieval pass stores it: the message's dot-stuffed lines as the host sent them, and the
// size of the message itself (without the stuffing dots). listed is the size the host's LIST gave, -1 for none.
inline MailboxEntry storedEntry(const QByteArray& stuffedLines, int upstreamNumber, qint64 listed = -1) {
    MultilineScan scan;
    const QByteArray body = stuffedLines + ".\r\n";
    if (!scanMultiline(body, scan))
        qFatal("test entry without end");
    MailboxEntry e;
    e.lines = stuffedLines;
    e.stuffedLines = scan.stuffedLines;
    e.size = stuffedLines.size() - scan.stuffedLines;
    e.upstreamNumber = upstreamNumber;
    e.listedSize = listed;
    return e;
}

} // namespace postern::test
