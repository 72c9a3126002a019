#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace postern {

// Pure reading of what a POP3 host sends. Every function works on bytes and keeps no state of its
// own, so each can be tested with a table of cases and fuzzed without a socket.

enum class ReplyStatus { Ok, Err, Malformed };

// A status line ("+OK ...", "-ERR ..."), with or without its line end. Letter case is ignored.
ReplyStatus classifyStatusLine(QByteArrayView line);

// The size in "+OK <number> <size>", the answer to "list <number>"; -1 when the line has no such
// pair or names another message.
qint64 listedSize(QByteArrayView line, int number);

// The first number after "+OK" in a "retr" status line ("+OK 1520 octets"); -1 when there is none.
// Only a hint for reserving memory: the message is read to its end line whatever it says.
qint64 octetsHint(QByteArrayView statusLine);

// The RFC 2449 response code of a status line ("-ERR [SYS/TEMP] try later" gives "SYS/TEMP"), in capitals;
// empty when the text after the status word does not start with a bracketed code.
QByteArray responseCode(QByteArrayView statusLine);

// The capability a line of a CAPA answer names: its first word in capitals ("pipelining" gives
// "PIPELINING"); empty for an empty line.
QByteArray capabilityName(QByteArrayView line);

// The longest unique-id the program takes from a host (RFC 1939: 1 to 70 printable characters), and so the
// longest the message store and the kept deletions hold.
constexpr qsizetype MaxUniqueIdLength = 70;

// A line of a multi-line UIDL answer, "<number> <unique-id>": false when it is not one. The id is 1 to
// MaxUniqueIdLength printable characters.
bool parseUidlLine(QByteArrayView line, int& number, QByteArray& uid);

// Incremental scan of a multi-line answer body (the part after the status line). Each call goes on
// from where the previous one stopped, so a message is never rescanned as more of it arrives.
struct MultilineScan {
    qsizetype lineStart = 0;    // start of the line being scanned
    qsizetype searchFrom = 0;   // where the search for the next line end resumes
    qsizetype stuffedLines = 0; // complete lines that start with "." (each carries one stuffing dot)
    qsizetype terminatorStart = -1;
    qsizetype terminatorLength = 0;
};

// True once the end line ("." CR LF) has been found: the message lines are then the first terminatorStart
// bytes. False while more is needed. Lines end with CR LF only: a bare LF is part of its line, so a "." LF
// line is content, not the end, and a "." after a bare LF is no stuffing dot.
bool scanMultiline(QByteArrayView body, MultilineScan& scan);

// Calls f with each line of a multi-line answer body (a CAPA, LIST or UIDL listing), line ends taken off.
template <typename F> void forEachLine(QByteArrayView body, F f) {
    qsizetype start = 0;
    while (start < body.size()) {
        qsizetype end = body.indexOf('\n', start);
        end = end < 0 ? body.size() : end + 1;
        QByteArrayView line = body.sliced(start, end - start);
        while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r'))
            line.chop(1);
        f(line);
        start = end;
    }
}

// The index of the next CR LF at or after from, or -1: QByteArray::indexOf("\r\n") without its byte-at-a-time
// search (a line end is found with memchr).
qsizetype findCrlf(QByteArrayView text, qsizetype from = 0);

// The message itself: the message lines with the stuffing dot of each line (ended by CR LF, as in
// scanMultiline) that starts with "." taken off.
QByteArray unstuff(QByteArrayView lines);

} // namespace postern
