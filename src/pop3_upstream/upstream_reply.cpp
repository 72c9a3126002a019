/*
 * Reads what a POP3 host sends, working only on byte views: it sorts status lines, takes numbers
 * out of LIST and RETR answers, and pulls out bracketed response codes, CAPA names and UIDL pairs.
 * The small helpers share a position passed by reference, so each parser walks its line in one
 * pass. scanMultiline keeps its progress in a MultilineScan between calls until it finds the end
 * line. unstuff is then given the first terminatorStart bytes of the body.
 */
#include "pop3_upstream/upstream_reply.h"

#include <cstring>
#include <limits>

namespace postern {

namespace {

bool startsWithNoCase(QByteArrayView text, QByteArrayView prefix) {
    // The length test comes first, so first() is never asked for more bytes than the view holds.
    return text.size() >= prefix.size() && text.first(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

// Reads a run of decimal digits at pos; -1 when there is none or it does not fit.
qint64 readNumber(QByteArrayView text, qsizetype& pos) {
    qint64 value = 0;
    const qsizetype start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // Checked before each digit: value * 10 + 9 must still fit, so the sum below cannot
        // overflow; on failure pos is left inside the number.
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10)
            return -1;
        value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    // With no digit pos has not moved, so "+OK  " gives -1 rather than 0.
    return pos == start ? -1 : value;
}

void skipBlanks(QByteArrayView text, qsizetype& pos) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
}

} // namespace

ReplyStatus classifyStatusLine(QByteArrayView line) {
    if (startsWithNoCase(line, "+OK"))
        return ReplyStatus::Ok;
    if (startsWithNoCase(line, "-ERR"))
        return ReplyStatus::Err;
    return ReplyStatus::Malformed;
}

qint64 listedSize(QByteArrayView line, int number) {
    if (!startsWithNoCase(line, "+OK"))
        return -1;
    // Starts past the three bytes of "+OK" that the prefix test has just matched.
    qsizetype pos = 3;
    skipBlanks(line, pos);
    if (readNumber(line, pos) != number)
        return -1;
    const qsizetype afterNumber = pos;
    skipBlanks(line, pos);
    // A blank must follow the number: "+OK 2x" asked for message 2 reads 2, finds no blank and
    // gives -1.
    if (pos == afterNumber)
        return -1;
    // Text after the size is ignored: "+OK 2 320 extra" gives 320.
    return readNumber(line, pos);
}

qint64 octetsHint(QByteArrayView statusLine) {
    if (!startsWithNoCase(statusLine, "+OK"))
        return -1;
    qsizetype pos = 3;
    skipBlanks(statusLine, pos);
    // "+OK 1520 octets" gives 1520; "+OK message follows" gives -1.
    return readNumber(statusLine, pos);
}

QByteArray responseCode(QByteArrayView statusLine) {
    qsizetype pos = 0;
    // Skips the status word whatever it is, since the status itself is not checked here.
    while (pos < statusLine.size() && statusLine[pos] != ' ' && statusLine[pos] != '\t')
        ++pos;
    skipBlanks(statusLine, pos);
    if (pos >= statusLine.size() || statusLine[pos] != '[')
        return {};
    const qsizetype start = ++pos;
    while (pos < statusLine.size() && statusLine[pos] != ']') {
        const char c = statusLine[pos];
        // Any byte other than a letter, digit, "/", "-" or "." before the closing bracket means
        // there is no code.
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
                             c == '-' || c == '.';
        if (!allowed)
            return {};
        ++pos;
    }
    // A missing "]" or an empty "[]" gives no code.
    if (pos >= statusLine.size() || pos == start)
        return {};
    return statusLine.sliced(start, pos - start).toByteArray().toUpper();
}

QByteArray capabilityName(QByteArrayView line) {
    qsizetype pos = 0;
    skipBlanks(line, pos);
    const qsizetype start = pos;
    // A line that is empty or holds only blanks gives an empty slice, and so an empty name.
    while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t' && line[pos] != '\r' && line[pos] != '\n')
        ++pos;
    return line.sliced(start, pos - start).toByteArray().toUpper();
}

bool parseUidlLine(QByteArrayView line, int& number, QByteArray& uid) {
    qsizetype pos = 0;
    skipBlanks(line, pos);
    const qint64 n = readNumber(line, pos);
    // A missing number (-1), 0, or one too large for int is refused.
    if (n < 1 || n > std::numeric_limits<int>::max())
        return false;
    const qsizetype afterNumber = pos;
    skipBlanks(line, pos);
    if (pos == afterNumber)
        return false;
    const qsizetype start = pos;
    // The id runs over printable ASCII; a byte of 0x80 or above is negative as a signed char and
    // so stops it too.
    while (pos < line.size() && line[pos] >= 0x21 && line[pos] <= 0x7e)
        ++pos;
    const qsizetype length = pos - start;
    skipBlanks(line, pos);
    // Only trailing blanks and then CR or LF may follow the id, so "1 abc def" fails the pos test
    // below.
    while (pos < line.size() && (line[pos] == '\r' || line[pos] == '\n'))
        ++pos;
    if (length < 1 || length > MaxUniqueIdLength || pos != line.size())
        return false;
    number = int(n);
    uid = line.sliced(start, length).toByteArray();
    return true;
}

bool scanMultiline(QByteArrayView body, MultilineScan& scan) {
    // Once the end line is found, later calls return at once without scanning again.
    if (scan.terminatorStart >= 0)
        return true;
    const char* data = body.data();
    const qsizetype size = body.size();
    while (scan.searchFrom < size) {
        const void* hit = std::memchr(data + scan.searchFrom, '\n', size_t(size - scan.searchFrom));
        if (!hit) {
            // With no LF, the next call searches from here; lineStart stays, so the partial line
            // is checked once it is complete.
            scan.searchFrom = size;
            return false;
        }
        const qsizetype lineEnd = static_cast<const char*>(hit) - data; // index of the LF
        scan.searchFrom = lineEnd + 1;
        // Only CR LF ends a line: a bare LF is part of the line, and a "." after it starts nothing.
        if (lineEnd == scan.lineStart || data[lineEnd - 1] != '\r')
            continue;
        if (data[scan.lineStart] == '.') {
            // The line is exactly "." CR LF: with lineStart 10 and the LF at 12, 12 + 1 - 10 is 3.
            if (lineEnd + 1 - scan.lineStart == 3) {
                scan.terminatorStart = scan.lineStart;
                scan.terminatorLength = 3;
                return true;
            }
            ++scan.stuffedLines;
        }
        scan.lineStart = lineEnd + 1;
    }
    return false;
}

qsizetype findCrlf(QByteArrayView text, qsizetype from) {
    const char* data = text.data();
    const qsizetype size = text.size();
    // The LF of a CR LF that starts at from or later is at from + 1 or later.
    for (qsizetype at = qMax<qsizetype>(from, 0) + 1; at < size;) {
        const void* hit = std::memchr(data + at, '\n', size_t(size - at));
        if (!hit)
            return -1;
        const qsizetype lf = static_cast<const char*>(hit) - data;
        // lf is at least from + 1, and so at least 1, so the byte before it is in range and the CR
        // is at from or later.
        if (data[lf - 1] == '\r')
            return lf - 1;
        // A bare LF is skipped and the search goes on after it.
        at = lf + 1;
    }
    return -1;
}

QByteArray unstuff(QByteArrayView lines) {
    QByteArray out;
    // The output is never longer than the input, so one reservation is enough.
    out.reserve(lines.size());
    qsizetype lineStart = 0;
    while (lineStart < lines.size()) {
        const qsizetype crlf = findCrlf(lines, lineStart);
        // A last line with no CR LF runs to the end of the view.
        const qsizetype lineEnd = crlf < 0 ? lines.size() : crlf + 2;
        // One leading dot is dropped from each line, so ".." CR LF becomes "." CR LF; the line end
        // is kept.
        const qsizetype skip = lines[lineStart] == '.' ? 1 : 0;
        out.append(lines.sliced(lineStart + skip, lineEnd - lineStart - skip));
        lineStart = lineEnd;
    }
    return out;
}

} // namespace postern
