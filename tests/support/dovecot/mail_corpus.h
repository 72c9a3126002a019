#pragma once

#include <QByteArray>
#include <QList>

namespace postern::test {

// One stored message and a name for it in failure messages.
struct CorpusMessage {
    QByteArray name;
    QByteArray content; // as stored on the server: CRLF line ends, ending with CRLF
};

// The messages a POP3 relay most easily gets wrong, in this order: lines that begin with "." (one is only "."),
// a message that ends with a "." line, body lines that look like status lines, 8-bit bytes, 998-octet lines, an
// empty body, two messages of the same size, two identical messages and a multi-megabyte attachment.
QList<CorpusMessage> hardCorpus();

QList<QByteArray> contentsOf(const QList<CorpusMessage>& corpus);

// A plain message of exactly `size` octets (at least 200) whose content differs with `index`.
QByteArray sizedMessage(int index, qsizetype size);
// `count` messages of `size` octets each.
QList<QByteArray> uniformCorpus(int count, qsizetype size);

} // namespace postern::test
