/*
 * Splits what the mail program sends into command lines and cuts each line into a verb and
 * arguments, with no socket involved. scanCommandLine tells where the first line ends and how many
 * bytes to drop, and the caller hands back nextSearch so that later scans skip bytes already
 * searched. The number readers and the credential check then judge single arguments.
 */
#include "pop3_local/pop3_command.h"

#include <cstring>
#include <limits>

namespace postern {

CommandLineScan scanCommandLine(QByteArrayView buffer, qsizetype searchFrom, qsizetype maxLength) {
    CommandLineScan scan;
    const qsizetype from = qBound(qsizetype(0), searchFrom, buffer.size());
    const void* hit =
        from < buffer.size() ? std::memchr(buffer.data() + from, '\n', size_t(buffer.size() - from)) : nullptr;
    if (hit) {
        const qsizetype lf = static_cast<const char*>(hit) - buffer.data();
        // "USER a\r\n" gives lf 7, length 6 and consumed 8; the CR is found even when it lies
        // before from.
        const qsizetype length = (lf > 0 && buffer[lf - 1] == '\r') ? lf - 1 : lf;
        scan.consumed = lf + 1;
        scan.complete = true;
        if (length > maxLength) {
            scan.kind = CommandLineScan::Kind::TooLong;
        } else {
            scan.kind = CommandLineScan::Kind::Line;
            scan.lineLength = length;
        }
        return scan;
    }
    // maxLength + 1 bytes may still be a full-length line whose LF is to come after its CR.
    if (buffer.size() > maxLength + 1) {
        // Every byte held so far is dropped and complete stays false, so the rest of the line must
        // be dropped as it arrives; with maxLength 1000, 1001 bytes still wait, while 1002 are too
        // long.
        scan.kind = CommandLineScan::Kind::TooLong;
        scan.consumed = buffer.size();
        return scan;
    }
    scan.nextSearch = buffer.size();
    return scan;
}

Pop3Command parseCommand(QByteArrayView line) {
    Pop3Command command;
    const qsizetype blank = line.indexOf(' ');
    command.verb = (blank < 0 ? line : line.first(blank)).toByteArray().toUpper();
    if (blank < 0)
        return command;
    command.hasArgument = true;
    command.rest = line.sliced(blank + 1).toByteArray();
    const QByteArrayView rest = line.sliced(blank + 1);
    const qsizetype second = rest.indexOf(' ');
    // Blanks are not merged: "DELE  3" gives an empty arg1 and an arg2 of "3".
    command.arg1 = (second < 0 ? rest : rest.first(second)).toByteArray();
    if (second >= 0) {
        const QByteArrayView after = rest.sliced(second + 1);
        const qsizetype third = after.indexOf(' ');
        command.arg2 = (third < 0 ? after : after.first(third)).toByteArray();
    }
    return command;
}

namespace {

// Digits only; saturates at the largest qint64. -1 for anything else.
qint64 readDigits(QByteArrayView text) {
    if (text.isEmpty())
        return -1;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return -1;
        // Past this bound the value sticks at the maximum; a sign still gives -1.
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10)
            value = std::numeric_limits<qint64>::max();
        else
            value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

qint64 parseMessageNumber(QByteArrayView text, qint64 count) {
    const qint64 n = readDigits(text);
    // A count of 0 makes every number fail.
    return (n >= 1 && n <= count) ? n : -1;
}

qint64 parseLineCount(QByteArrayView text) {
    return readDigits(text);
}

bool isSafeCredential(QByteArrayView text) {
    for (const char c : text) {
        if (c == '\r' || c == '\n' || c == '\0')
            return false;
    }
    return true;
}

} // namespace postern
