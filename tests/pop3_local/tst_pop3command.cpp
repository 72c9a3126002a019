/*
 * Table-driven checks of the helpers that turn client bytes into POP3 commands. scanCommandLine
 * finds line ends in a growing buffer, parseCommand splits one line into an upper-cased verb and
 * its arguments, parseMessageNumber and parseLineCount read numeric arguments, and
 * isSafeCredential screens user names and passwords. Each _data slot builds named rows, and its
 * partner slot fetches one row and compares every field of the result. scanResumes covers the one
 * case with state carried between calls: a later scan starts at the offset an earlier scan
 * returned.
 */
#include "pop3_local/pop3_command.h"

#include <QTest>

using namespace postern;
using Kind = CommandLineScan::Kind;
// Lets QTest keep CommandLineScan::Kind in a data column and hand it back through QFETCH.
Q_DECLARE_METATYPE(CommandLineScan::Kind)

class TestPop3Command : public QObject {
    Q_OBJECT
private slots:
    void scanLine_data();
    void scanLine();
    void scanResumes();
    void parse_data();
    void parse();
    void messageNumber_data();
    void messageNumber();
    void lineCount_data();
    void lineCount();
    void credentials_data();
    void credentials();
};

// lineLength counts the line without its terminator, and consumed counts through it, so "NOOP\r\n"
// gives 4 and 6 while a bare LF gives 4 and 5.
void TestPop3Command::scanLine_data() {
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<qsizetype>("lineLength");
    QTest::addColumn<qsizetype>("consumed");
    QTest::addColumn<bool>("complete");
    // Exactly 1000 octets before the terminator is the longest accepted line, and one more octet
    // makes it TooLong.
    const QByteArray max(1000, 'x');
    QTest::newRow("CRLF") << QByteArray("NOOP\r\nSTAT\r\n") << Kind::Line << qsizetype(4) << qsizetype(6) << true;
    QTest::newRow("bare LF") << QByteArray("NOOP\nSTAT\n") << Kind::Line << qsizetype(4) << qsizetype(5) << true;
    QTest::newRow("empty line") << QByteArray("\r\n") << Kind::Line << qsizetype(0) << qsizetype(2) << true;
    QTest::newRow("half a command") << QByteArray("NO") << Kind::NeedMore << qsizetype(0) << qsizetype(0) << false;
    // A trailing CR alone is not a line end yet, because an LF may still arrive in the next read.
    QTest::newRow("CR not yet LF") << QByteArray("NOOP\r") << Kind::NeedMore << qsizetype(0) << qsizetype(0) << false;
    QTest::newRow("1000 octets") << max + "\r\n" << Kind::Line << qsizetype(1000) << qsizetype(1002) << true;
    QTest::newRow("1000 octets, LF to come") << max + "\r" << Kind::NeedMore << qsizetype(0) << qsizetype(0) << false;
    // The 1001-octet line and its CRLF are consumed together (1000 + 1 + 2 = 1003), which leaves
    // the following NOOP line in the buffer for the next scan.
    QTest::newRow("1001 octets") << max + "y\r\nNOOP\r\n" << Kind::TooLong << qsizetype(0) << qsizetype(1003) << true;
    // With no terminator yet, all 1002 octets are consumed and complete stays false, so an
    // overlong line is dropped as it arrives instead of growing the buffer.
    QTest::newRow("1002 octets, no end yet") << max + "yz" << Kind::TooLong << qsizetype(0) << qsizetype(1002) << false;
    // Only a CR directly before the LF is stripped, so "US\rER" keeps its inner CR and has length
    // 5.
    QTest::newRow("inner CR kept") << QByteArray("US\rER\r\n") << Kind::Line << qsizetype(5) << qsizetype(7) << true;
}

void TestPop3Command::scanLine() {
    QFETCH(QByteArray, buffer);
    QFETCH(Kind, kind);
    QFETCH(qsizetype, lineLength);
    QFETCH(qsizetype, consumed);
    QFETCH(bool, complete);
    // Every row scans from offset 0, so each case starts with nothing carried over.
    const CommandLineScan scan = scanCommandLine(buffer, 0);
    QCOMPARE(scan.kind, kind);
    QCOMPARE(scan.lineLength, lineLength);
    QCOMPARE(scan.consumed, consumed);
    QCOMPARE(scan.complete, complete);
}

// A line that arrives in pieces is searched from where the last search stopped.
void TestPop3Command::scanResumes() {
    QByteArray buffer = "RETR";
    CommandLineScan scan = scanCommandLine(buffer, 0);
    QCOMPARE(scan.kind, Kind::NeedMore);
    // After "RETR" the next search starts at 4, the end of what has been seen, so the next scan
    // need not read those four octets again.
    QCOMPARE(scan.nextSearch, qsizetype(4));
    buffer += " 12\r\n";
    // The scan resumes at 4 and finds the CRLF after " 12", but lineLength is still measured from
    // the start of the buffer, giving the 7 octets of "RETR 12".
    scan = scanCommandLine(buffer, scan.nextSearch);
    QCOMPARE(scan.kind, Kind::Line);
    QCOMPARE(buffer.first(scan.lineLength), QByteArray("RETR 12"));
}

// arg1 and arg2 are the first two fields after the verb, split at single blanks. rest is
// everything after the first blank, kept as it stands. hasArgument is true as soon as a blank
// follows the verb.
void TestPop3Command::parse_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QByteArray>("arg1");
    QTest::addColumn<QByteArray>("arg2");
    QTest::addColumn<QByteArray>("rest");
    QTest::addColumn<bool>("hasArgument");
    QTest::newRow("lower case") << QByteArray("user Alice") << QByteArray("USER") << QByteArray("Alice") << QByteArray()
                                << QByteArray("Alice") << true;
    QTest::newRow("no argument") << QByteArray("STAT") << QByteArray("STAT") << QByteArray() << QByteArray()
                                 << QByteArray() << false;
    QTest::newRow("one blank") << QByteArray("PASS ") << QByteArray("PASS") << QByteArray() << QByteArray()
                               << QByteArray() << true;
    // The password keeps its double and trailing blanks in rest, while arg1 holds only the first
    // word.
    QTest::newRow("password with blanks") << QByteArray("PASS my  pass word ") << QByteArray("PASS") << QByteArray("my")
                                          << QByteArray() << QByteArray("my  pass word ") << true;
    QTest::newRow("two arguments") << QByteArray("TOP 3 10") << QByteArray("TOP") << QByteArray("3") << QByteArray("10")
                                   << QByteArray("3 10") << true;
    // Two blanks make an empty first field, so arg1 is empty, arg2 is "3" and rest begins with a
    // blank.
    QTest::newRow("double blank") << QByteArray("TOP  3") << QByteArray("TOP") << QByteArray() << QByteArray("3")
                                  << QByteArray(" 3") << true;
    QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray() << QByteArray() << QByteArray() << false;
    QTest::newRow("mixed case") << QByteArray("rEtR 1") << QByteArray("RETR") << QByteArray("1") << QByteArray()
                                << QByteArray("1") << true;
}

void TestPop3Command::parse() {
    QFETCH(QByteArray, line);
    const Pop3Command command = parseCommand(line);
    QTEST(command.verb, "verb");
    QTEST(command.arg1, "arg1");
    QTEST(command.arg2, "arg2");
    QTEST(command.rest, "rest");
    QTEST(command.hasArgument, "hasArgument");
}

// The second argument to parseMessageNumber is the message count (3 here). Only plain decimal
// digits naming 1 to 3 are accepted, and anything else gives -1.
void TestPop3Command::messageNumber_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("n");
    QTest::newRow("first") << QByteArray("1") << qint64(1);
    QTest::newRow("last") << QByteArray("3") << qint64(3);
    QTest::newRow("leading zero") << QByteArray("03") << qint64(3);
    QTest::newRow("past the last") << QByteArray("4") << qint64(-1);
    QTest::newRow("zero") << QByteArray("0") << qint64(-1);
    QTest::newRow("negative") << QByteArray("-1") << qint64(-1);
    QTest::newRow("plus") << QByteArray("+1") << qint64(-1);
    QTest::newRow("word") << QByteArray("abc") << qint64(-1);
    QTest::newRow("fraction") << QByteArray("1.5") << qint64(-1);
    QTest::newRow("empty") << QByteArray() << qint64(-1);
    QTest::newRow("huge") << QByteArray("99999999999999999999999999") << qint64(-1);
    // 65537 is 1 modulo 65536, so this row fails if the number is cut to 16 bits before the range
    // check.
    QTest::newRow("past 16 bits wraps to 1") << QByteArray("65537") << qint64(-1);
}

void TestPop3Command::messageNumber() {
    QFETCH(QByteArray, text);
    QFETCH(qint64, n);
    // The count of 3 makes "3" the last valid number and "4" the first invalid one.
    QCOMPARE(parseMessageNumber(text, 3), n);
}

// A line count has no upper bound tied to the mailbox: 0 and large values are accepted, and only
// missing or negative text gives -1.
void TestPop3Command::lineCount_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("k");
    QTest::newRow("zero") << QByteArray("0") << qint64(0);
    QTest::newRow("fetchmail") << QByteArray("99999999") << qint64(99999999);
    QTest::newRow("past 16 bits") << QByteArray("70000") << qint64(70000);
    // Digits past the qint64 range clamp to its maximum instead of failing.
    QTest::newRow("saturates") << QByteArray("999999999999999999999999") << std::numeric_limits<qint64>::max();
    QTest::newRow("missing") << QByteArray() << qint64(-1);
    QTest::newRow("negative") << QByteArray("-2") << qint64(-1);
}

void TestPop3Command::lineCount() {
    QFETCH(QByteArray, text);
    QFETCH(qint64, k);
    QCOMPARE(parseLineCount(text), k);
}

// isSafeCredential turns down CR, LF and NUL, while blanks and bytes above 127 pass.
void TestPop3Command::credentials_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << QByteArray("alice") << true;
    QTest::newRow("blanks and 8-bit") << QByteArray("p w \xe9") << true;
    QTest::newRow("CR") << QByteArray("a\rb") << false;
    QTest::newRow("LF") << QByteArray("a\nb") << false;
    // The explicit length of 3 keeps the NUL and the byte after it, which a plain char*
    // constructor would stop at.
    QTest::newRow("NUL") << QByteArray("a\0b", 3) << false;
}

void TestPop3Command::credentials() {
    QFETCH(QByteArray, text);
    QFETCH(bool, safe);
    QCOMPARE(isSafeCredential(text), safe);
}

QTEST_APPLESS_MAIN(TestPop3Command)
#include "tst_pop3command.moc"
