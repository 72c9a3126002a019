/*
 * Runs data-driven Qt Test cases for the POP3 upstream reply helpers. The cases cover status-line
 * classification, LIST sizes and octet hints, the ReplyReader's read room and buffer recycling,
 * incremental multiline scanning with dot-stuffing, stuff/unstuff round trips, bracketed response
 * codes, capability names and UIDL lines. Each slot named X_data builds a table of rows, and QTest
 * runs the matching slot X once per row, where QFETCH pulls the row's values and QCOMPARE checks
 * the helper's result. The tests share no state: each one builds its own ReplyReader,
 * MultilineScan or output variables.
 */
#include "pop3_upstream/mailbox.h"
#include "pop3_upstream/reply_reader.h"
#include "pop3_upstream/upstream_reply.h"

#include <QTest>

#include <limits>

using namespace postern;

// QTest finds these private slots through moc and runs them in declaration order, feeding each X
// the rows from X_data.
class TestUpstreamReply : public QObject {
    Q_OBJECT
private slots:
    void statusLine_data();
    void statusLine();
    void listedSize_data();
    void listedSize();
    void octetsHint_data();
    void octetsHint();
    void readTarget_data();
    void readTarget();
    void recycledBufferIsReadIntoAgain();
    void multiline_data();
    void multiline();
    void multilineEverySplit();
    void unstuff_data();
    void unstuff();
    void responseCode_data();
    void responseCode();
    void capabilityName_data();
    void capabilityName();
    void uidlLine_data();
    void uidlLine();
};

void TestUpstreamReply::statusLine_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("status");
    // Statuses are compared as plain ints so the fetched int column and a mismatch report both
    // work with the enum class values.
    const int ok = int(ReplyStatus::Ok), err = int(ReplyStatus::Err), bad = int(ReplyStatus::Malformed);
    QTest::newRow("ok") << QByteArray("+OK ready\r\n") << ok;
    QTest::newRow("ok bare") << QByteArray("+OK") << ok;
    // The status word is matched without regard to case.
    QTest::newRow("lower case") << QByteArray("+ok dovecot\r\n") << ok;
    // Only the start of the line decides, so "-ERR" later in the text leaves the reply Ok.
    QTest::newRow("ok then -ERR text") << QByteArray("+OK fine, no -ERR here\r\n") << ok;
    QTest::newRow("err") << QByteArray("-ERR [AUTH] Authentication failed.\r\n") << err;
    QTest::newRow("err lower") << QByteArray("-err no\r\n") << err;
    QTest::newRow("garbage") << QByteArray("HELLO\r\n") << bad;
    // A leading blank is not skipped, so the line counts as Malformed.
    QTest::newRow("ok not at start") << QByteArray(" +OK\r\n") << bad;
    QTest::newRow("empty") << QByteArray("\r\n") << bad;
    // "+O" is too short to hold the status word, while bare "+OK" above needs no line end to be
    // Ok.
    QTest::newRow("truncated") << QByteArray("+O") << bad;
}

void TestUpstreamReply::statusLine() {
    QFETCH(QByteArray, line);
    QFETCH(int, status);
    QCOMPARE(int(classifyStatusLine(line)), status);
}

void TestUpstreamReply::listedSize_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("number");
    QTest::addColumn<qint64>("size");
    // listedSize gives the size only when the first number equals the message number asked for:
    // "+OK 3 1520" with 3 yields 1520, and a failure yields -1.
    QTest::newRow("dovecot") << QByteArray("+OK 3 1520\r\n") << 3 << qint64(1520);
    QTest::newRow("extra blanks") << QByteArray("+OK  3   1520\r\n") << 3 << qint64(1520);
    // A reply about another message gives -1 rather than that message's size.
    QTest::newRow("other message") << QByteArray("+OK 4 1520\r\n") << 3 << qint64(-1);
    QTest::newRow("no size") << QByteArray("+OK 3\r\n") << 3 << qint64(-1);
    QTest::newRow("no numbers") << QByteArray("+OK\r\n") << 1 << qint64(-1);
    QTest::newRow("err") << QByteArray("-ERR 3 1520\r\n") << 3 << qint64(-1);
    // "31520" is one number with no size after it, so the result is -1.
    QTest::newRow("glued") << QByteArray("+OK 31520\r\n") << 3 << qint64(-1);
    // A size too large for qint64 gives -1 instead of a wrapped value.
    QTest::newRow("overflow") << QByteArray("+OK 1 99999999999999999999999\r\n") << 1 << qint64(-1);
}

void TestUpstreamReply::listedSize() {
    QFETCH(QByteArray, line);
    QFETCH(int, number);
    QFETCH(qint64, size);
    QCOMPARE(postern::listedSize(line, number), size);
}

void TestUpstreamReply::octetsHint_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<qint64>("hint");
    // The number before "octets" is the hint, and 0 is a real hint kept apart from the -1 for no
    // hint or -ERR.
    QTest::newRow("octets") << QByteArray("+OK 1520 octets\r\n") << qint64(1520);
    QTest::newRow("none") << QByteArray("+OK message follows\r\n") << qint64(-1);
    QTest::newRow("err") << QByteArray("-ERR 12\r\n") << qint64(-1);
    QTest::newRow("zero") << QByteArray("+OK 0 octets\r\n") << qint64(0);
}

void TestUpstreamReply::octetsHint() {
    QFETCH(QByteArray, line);
    QFETCH(qint64, hint);
    QCOMPARE(postern::octetsHint(line), hint);
}

// Reads of a message stop where it was announced to end, never past MaxReserve, whatever size the host announced.
void TestUpstreamReply::readTarget_data() {
    QTest::addColumn<qint64>("hint");
    QTest::addColumn<qint64>("least"); // the room to read before the next scan lies between these
    QTest::addColumn<qint64>("most");
    constexpr qint64 reserve = ReplyReader::MaxReserve;
    // Without a hint (-1) the room is exactly 0, which this row calls no limit.
    QTest::newRow("no size: no limit") << qint64(-1) << qint64(0) << qint64(0);
    // For 100 announced octets the room is at least the hint plus three bytes and at most
    // MaxUpfront.
    QTest::newRow("100 octets") << qint64(100) << qint64(100 + 3) << qint64(ReplyReader::MaxUpfront);
    // Any hint past MaxReserve pins the room to exactly MaxReserve.
    QTest::newRow("just past the bound") << reserve + 1 << reserve << reserve;
    QTest::newRow("nineteen digits") << qint64(8955976040786689908) << reserve << reserve;
    // Even the largest qint64 gives MaxReserve, so adding room beyond the hint must not overflow.
    QTest::newRow("the largest number") << std::numeric_limits<qint64>::max() << reserve << reserve;
}

void TestUpstreamReply::readTarget() {
    QFETCH(qint64, hint);
    QFETCH(qint64, least);
    QFETCH(qint64, most);
    ReplyReader reader;
    // beginBody sets the read room from the hint before any byte of the body arrives.
    reader.beginBody(ReplyReader::Body::Message, hint);
    QVERIFY2(reader.readRoom() >= least && reader.readRoom() <= most, qPrintable(QString::number(reader.readRoom())));
    // Whatever the hint, the buffer reserved up front stays within MaxUpfront plus 64 bytes.
    QVERIFY(reader.buffer().capacity() <= ReplyReader::MaxUpfront + 64);
}

// A message's buffer whose bytes went to disk is read into again, with the start of the next answer kept in front;
// one still shared with anything is left alone.
void TestUpstreamReply::recycledBufferIsReadIntoAgain() {
    // The first pass hands the lines back as their only owner; the second keeps a copy in holder
    // so the data is shared.
    for (const bool shared : {false, true}) {
        ReplyReader reader;
        // 200000 bytes plus CR LF, announced with exactly its own size of 200002.
        const QByteArray body = QByteArray(200000, 'x') + "\r\n";
        reader.beginBody(ReplyReader::Body::Message, body.size());
        // The body, the end line and the start of the next reply arrive in one piece, as from a
        // single read.
        reader.buffer() += body + ".\r\n+OK next";
        QVERIFY(reader.scanBody());
        ReplyReader::Message message = reader.takeMessage();
        // The taken lines end before the end line; "+OK next" stays behind in the reader.
        QCOMPARE(message.lines, body);
        // The address lets the test tell whether recycle reuses this very allocation.
        const char* allocation = message.lines.constData();
        const QByteArray holder = shared ? message.lines : QByteArray();
        reader.recycle(std::move(message.lines));
        QCOMPARE(reader.buffer(), QByteArray("+OK next"));
        // Unshared, the buffer now lives in the message's old allocation; shared, it does not, and
        // holder still reads the whole body.
        QCOMPARE(reader.buffer().constData() == allocation, !shared);
        if (shared)
            QCOMPARE(holder, body);
    }
}

void TestUpstreamReply::multiline_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<qsizetype>("linesLength"); // bytes before the end line
    // Counts lines that begin with a dot but are not the end line.
    QTest::addColumn<qsizetype>("stuffed");
    // "Subject: a\r\n" (12) + "\r\n" (2) + "body\r\n" (6) puts the end line at offset 20.
    QTest::newRow("plain") << QByteArray("Subject: a\r\n\r\nbody\r\n.\r\n") << true << qsizetype(20) << qsizetype(0);
    // A message with no lines ends at offset 0.
    QTest::newRow("empty message") << QByteArray(".\r\n") << true << qsizetype(0) << qsizetype(0);
    // A host that stuffs only CR LF lines: the "." after a bare LF is content, and the message goes on.
    QTest::newRow("dot after a bare LF is content")
        << QByteArray("first\n.\nsecond\r\n.\r\n") << true << qsizetype(16) << qsizetype(0);
    // Only ".\r\n" after a CR LF ends the message, and an incomplete scan leaves terminatorStart
    // at -1.
    QTest::newRow("dot LF alone is not the end") << QByteArray("a\r\n.\n") << false << qsizetype(-1) << qsizetype(0);
    // The ".." after the bare LF is not counted; the one after CR LF is, and the end line starts
    // at 2 + 4 + 4 = 10.
    QTest::newRow("dot line after a bare LF, then a stuffed line")
        << QByteArray("a\n..\r\n..\r\n.\r\n") << true << qsizetype(10) << qsizetype(1);
    QTest::newRow("stuffed dot line") << QByteArray("a\r\n..\r\n.\r\n") << true << qsizetype(7) << qsizetype(1);
    // A dot at the very start counts as a line start too, giving two stuffed lines and the end at
    // 5 + 5 = 10.
    QTest::newRow("stuffed text line") << QByteArray("..x\r\n...\r\n.\r\n") << true << qsizetype(10) << qsizetype(2);
    // ". \r\n" begins with a dot, so it counts as stuffed, yet it is not the end.
    QTest::newRow("dot blank is not the end") << QByteArray(". \r\n.\r\n") << true << qsizetype(4) << qsizetype(1);
    QTest::newRow("no end yet") << QByteArray("a\r\n..\r\n") << false << qsizetype(-1) << qsizetype(1);
    // A CR still waiting for its LF leaves the scan incomplete.
    QTest::newRow("end line half there") << QByteArray("a\r\n.\r") << false << qsizetype(-1) << qsizetype(0);
    QTest::newRow("dot in line") << QByteArray("a.\r\n.\r\n") << true << qsizetype(4) << qsizetype(0);
    // A dot after a bare CR is not at a line start, so ".\r\n" there ends nothing; the real end is
    // at 8.
    QTest::newRow("CR dot CR LF in a line") << QByteArray("a\r.\r\nb\r\n.\r\n") << true << qsizetype(8) << qsizetype(0);
    // Bytes after the end line do not move terminatorStart from 3.
    QTest::newRow("after the end") << QByteArray("a\r\n.\r\nXYZ") << true << qsizetype(3) << qsizetype(0);
}

void TestUpstreamReply::multiline() {
    QFETCH(QByteArray, body);
    QFETCH(bool, complete);
    QFETCH(qsizetype, linesLength);
    QFETCH(qsizetype, stuffed);
    // The scan state carries over between calls, so it must start fresh for each row.
    MultilineScan scan;
    QCOMPARE(scanMultiline(body, scan), complete);
    QCOMPARE(scan.terminatorStart, linesLength);
    QCOMPARE(scan.stuffedLines, stuffed);
}

// The scan resumes where it stopped: any split of the arriving bytes gives the same result as one piece,
// and no byte is looked at twice (searchFrom never goes back).
void TestUpstreamReply::multilineEverySplit() {
    // Mixes stuffed lines, dot lines after bare LFs and bytes after the end line, so that every
    // kind of split point gets tried.
    const QByteArray body = "Subject: x\r\n\r\n..\r\n..a\r\nb\n.\n.c\r\n.\r\ntrailing";
    MultilineScan whole;
    QVERIFY(scanMultiline(body, whole));
    // Each pair a <= b feeds three growing prefixes, the first a bytes, then the first b bytes,
    // then all of them, always from the buffer's start.
    for (qsizetype a = 0; a <= body.size(); ++a) {
        for (qsizetype b = a; b <= body.size(); ++b) {
            MultilineScan scan;
            qsizetype lastSearch = 0;
            bool done = scanMultiline(QByteArrayView(body).first(a), scan);
            QVERIFY(scan.searchFrom >= lastSearch);
            lastSearch = scan.searchFrom;
            if (!done)
                done = scanMultiline(QByteArrayView(body).first(b), scan);
            QVERIFY(scan.searchFrom >= lastSearch);
            if (!done)
                done = scanMultiline(body, scan);
            QVERIFY(done);
            // Every split must match the one-piece result in start, length and stuffed count.
            QCOMPARE(scan.terminatorStart, whole.terminatorStart);
            QCOMPARE(scan.terminatorLength, whole.terminatorLength);
            QCOMPARE(scan.stuffedLines, whole.stuffedLines);
        }
    }
}

void TestUpstreamReply::unstuff_data() {
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("nothing stuffed") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n");
    QTest::newRow("dot line") << QByteArray("a\r\n..\r\n") << QByteArray("a\r\n.\r\n");
    // Only one leading dot is removed: "...x" becomes "..x".
    QTest::newRow("leading dots") << QByteArray("...x\r\n") << QByteArray("..x\r\n");
    QTest::newRow("dot inside") << QByteArray("a.b\r\n") << QByteArray("a.b\r\n");
    // A last line with no line end still loses its extra dot.
    QTest::newRow("last line open") << QByteArray("a\r\n..b") << QByteArray("a\r\n.b");
    // As in the scan, a dot after a bare LF is content and stays.
    QTest::newRow("dot after a bare LF stays") << QByteArray("a\n..\r\n..\r\n") << QByteArray("a\n..\r\n.\r\n");
    // Bytes above 0x7f pass through untouched.
    QTest::newRow("8-bit") << QByteArray("\xe9\xff\r\n..\x80\r\n") << QByteArray("\xe9\xff\r\n.\x80\r\n");
    // A dot after an empty line is a line start, and a lone CR at the end is kept.
    QTest::newRow("empty line, then a dot; a CR at the end")
        << QByteArray("\r\n..x\r\n\r") << QByteArray("\r\n.x\r\n\r");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

// And back: stuff() gives the host's lines again (the mailbox serves stored messages so).
void TestUpstreamReply::unstuff() {
    QFETCH(QByteArray, lines);
    QFETCH(QByteArray, message);
    QCOMPARE(postern::unstuff(lines), message);
    // Each row checks both directions, so stuff must undo unstuff exactly on these inputs.
    QCOMPARE(postern::stuff(message), lines);
}

void TestUpstreamReply::responseCode_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("code");
    QTest::newRow("SYS/TEMP") << QByteArray("-ERR [SYS/TEMP] try later\r\n") << QByteArray("SYS/TEMP");
    // The code comes back upper-cased: "in-use" becomes "IN-USE".
    QTest::newRow("lower case") << QByteArray("-err [in-use] locked\r\n") << QByteArray("IN-USE");
    QTest::newRow("deeper") << QByteArray("-ERR [SYS/TEMP/DB] down\r\n") << QByteArray("SYS/TEMP/DB");
    QTest::newRow("blanks before") << QByteArray("-ERR   [AUTH] no\r\n") << QByteArray("AUTH");
    // The closing bracket is enough; no text or line end is needed after it.
    QTest::newRow("nothing after") << QByteArray("-ERR [LOGIN-DELAY]") << QByteArray("LOGIN-DELAY");
    QTest::newRow("no code") << QByteArray("-ERR wrong password\r\n") << QByteArray();
    // A code counts only right after the status word and any blanks.
    QTest::newRow("later in the text") << QByteArray("-ERR wrong [AUTH]\r\n") << QByteArray();
    QTest::newRow("not closed") << QByteArray("-ERR [SYS/TEMP try later\r\n") << QByteArray();
    // Empty brackets, or a blank inside them, give an empty result.
    QTest::newRow("empty") << QByteArray("-ERR [] x\r\n") << QByteArray();
    QTest::newRow("blank inside") << QByteArray("-ERR [SYS TEMP] x\r\n") << QByteArray();
    QTest::newRow("status word only") << QByteArray("-ERR") << QByteArray();
}

void TestUpstreamReply::responseCode() {
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, code);
    QCOMPARE(postern::responseCode(line), code);
}

void TestUpstreamReply::capabilityName_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("bare") << QByteArray("PIPELINING") << QByteArray("PIPELINING");
    // The first word is upper-cased and the line end dropped.
    QTest::newRow("lower case, line end") << QByteArray("uidl\r\n") << QByteArray("UIDL");
    // Arguments after the name are left out.
    QTest::newRow("with arguments") << QByteArray("SASL PLAIN LOGIN") << QByteArray("SASL");
    QTest::newRow("leading blank") << QByteArray(" STLS") << QByteArray("STLS");
    QTest::newRow("empty") << QByteArray("") << QByteArray();
}

void TestUpstreamReply::capabilityName() {
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, name);
    QCOMPARE(postern::capabilityName(line), name);
}

void TestUpstreamReply::uidlLine_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("number");
    QTest::addColumn<QByteArray>("uid");
    QTest::newRow("dovecot") << QByteArray("3 00000001575fdd6b") << true << 3 << QByteArray("00000001575fdd6b");
    // Blanks around both fields and the line end are trimmed.
    QTest::newRow("line end and blanks") << QByteArray(" 12  a.b-c \r\n") << true << 12 << QByteArray("a.b-c");
    // A uid of 70 characters passes; 71 is rejected.
    QTest::newRow("70 characters") << "1 " + QByteArray(70, 'x') << true << 1 << QByteArray(70, 'x');
    QTest::newRow("71 characters") << "1 " + QByteArray(71, 'x') << false << 0 << QByteArray();
    QTest::newRow("no id") << QByteArray("1") << false << 0 << QByteArray();
    // Message number 0 is rejected.
    QTest::newRow("zero") << QByteArray("0 abc") << false << 0 << QByteArray();
    QTest::newRow("two ids") << QByteArray("1 abc def") << false << 0 << QByteArray();
    // A control byte or a byte above 0x7f in the uid rejects the line.
    QTest::newRow("control character") << QByteArray("1 ab\x01") << false << 0 << QByteArray();
    QTest::newRow("8-bit") << QByteArray("1 ab\xe9") << false << 0 << QByteArray();
    QTest::newRow("glued") << QByteArray("1abc") << false << 0 << QByteArray();
    // A message number too large for int rejects the line.
    QTest::newRow("overflow") << QByteArray("99999999999 abc") << false << 0 << QByteArray();
}

void TestUpstreamReply::uidlLine() {
    QFETCH(QByteArray, line);
    QFETCH(bool, valid);
    QFETCH(int, number);
    QFETCH(QByteArray, uid);
    // Failing rows expect these starting values back, so a rejected line must not leave a partial
    // number or uid behind.
    int gotNumber = 0;
    QByteArray gotUid;
    QCOMPARE(parseUidlLine(line, gotNumber, gotUid), valid);
    QCOMPARE(gotNumber, number);
    QCOMPARE(gotUid, uid);
}

// Builds main without an application object, and the moc include is needed because the Q_OBJECT
// class is declared in this file.
QTEST_APPLESS_MAIN(TestUpstreamReply)
#include "tst_upstreamreply.moc"
