#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace postern {

// Pure reading of what the mail program sends, testable by tables and fuzzed without a socket.

// Longest command line accepted, line end not counted.
inline constexpr qsizetype MaxCommandLine = 1000;

struct CommandLineScan {
    enum class Kind { NeedMore, Line, TooLong };
    Kind kind = Kind::NeedMore;
    qsizetype lineLength = 0; // the line without its line end (Kind::Line)
    qsizetype consumed = 0;   // bytes to take off the buffer, line end included
    bool complete = false;    // TooLong: the line end was seen (else the rest of the line is still to come)
    qsizetype nextSearch = 0; // NeedMore: where the next scan resumes
};

// Takes the first line of buffer, searching for its line end (LF, or CR LF) from searchFrom, where an
// earlier scan stopped. A line longer than maxLength is reported as soon as that is certain.
CommandLineScan scanCommandLine(QByteArrayView buffer, qsizetype searchFrom, qsizetype maxLength = MaxCommandLine);

struct Pop3Command {
    QByteArray verb;          // the text before the first blank, in capitals
    QByteArray arg1;          // between the first and second blank
    QByteArray arg2;          // between the second and third blank
    QByteArray rest;          // everything after the first blank (PASS takes it whole)
    bool hasArgument = false; // a blank follows the verb
};

Pop3Command parseCommand(QByteArrayView line);

// A message number: decimal digits only, 1 to count; -1 otherwise.
qint64 parseMessageNumber(QByteArrayView text, qint64 count);

// A line count for TOP: decimal digits only, any size (values past the range saturate); -1 otherwise.
qint64 parseLineCount(QByteArrayView text);

// True when text may be sent upstream as a user name or password: no CR, LF or NUL.
bool isSafeCredential(QByteArrayView text);

} // namespace postern
