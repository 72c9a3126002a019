#include "pop3_upstream/upstream_reply.h"

#include <QTest>

using namespace postern;

class TestUpstreamReply : public QObject {
    Q_OBJECT
private slots:
    void statusLine_data();
    void statusLine();
    void listedSize_data();
    void listedSize();
    void octetsHint_data();
    void octetsHint();
    void multiline_data();
    void multiline();
    void multilineEverySplit();
    void unstuff_data();
    void unstuff();
};

void TestUpstreamReply::statusLine_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("status");
    const int ok = int(ReplyStatus::Ok), err = int(ReplyStatus::Err), bad = int(ReplyStatus::Malformed);
    QTest::newRow("ok") << QByteArray("+OK ready\r\n") << ok;
    QTest::newRow("ok bare") << QByteArray("+OK") << ok;
    QTest::newRow("lower case") << QByteArray("+ok dovecot\r\n") << ok;
    QTest::newRow("ok then -ERR text") << QByteArray("+OK fine, no -ERR here\r\n") << ok;
    QTest::newRow("err") << QByteArray("-ERR [AUTH] Authentication failed.\r\n") << err;
    QTest::newRow("err lower") << QByteArray("-err no\r\n") << err;
    QTest::newRow("garbage") << QByteArray("HELLO\r\n") << bad;
    QTest::newRow("ok not at start") << QByteArray(" +OK\r\n") << bad;
    QTest::newRow("empty") << QByteArray("\r\n") << bad;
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
    QTest::newRow("dovecot") << QByteArray("+OK 3 1520\r\n") << 3 << qint64(1520);
    QTest::newRow("extra blanks") << QByteArray("+OK  3   1520\r\n") << 3 << qint64(1520);
    QTest::newRow("other message") << QByteArray("+OK 4 1520\r\n") << 3 << qint64(-1);
    QTest::newRow("no size") << QByteArray("+OK 3\r\n") << 3 << qint64(-1);
    QTest::newRow("no numbers") << QByteArray("+OK\r\n") << 1 << qint64(-1);
    QTest::newRow("err") << QByteArray("-ERR 3 1520\r\n") << 3 << qint64(-1);
    QTest::newRow("glued") << QByteArray("+OK 31520\r\n") << 3 << qint64(-1);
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

void TestUpstreamReply::multiline_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<qsizetype>("linesLength"); // bytes before the end line
    QTest::addColumn<qsizetype>("stuffed");
    QTest::newRow("plain") << QByteArray("Subject: a\r\n\r\nbody\r\n.\r\n") << true << qsizetype(20) << qsizetype(0);
    QTest::newRow("empty message") << QByteArray(".\r\n") << true << qsizetype(0) << qsizetype(0);
    QTest::newRow("bare LF end") << QByteArray("a\n.\n") << true << qsizetype(2) << qsizetype(0);
    QTest::newRow("stuffed dot line") << QByteArray("a\r\n..\r\n.\r\n") << true << qsizetype(7) << qsizetype(1);
    QTest::newRow("stuffed text line") << QByteArray("..x\r\n...\r\n.\r\n") << true << qsizetype(10) << qsizetype(2);
    QTest::newRow("dot blank is not the end") << QByteArray(". \r\n.\r\n") << true << qsizetype(4) << qsizetype(1);
    QTest::newRow("no end yet") << QByteArray("a\r\n..\r\n") << false << qsizetype(-1) << qsizetype(1);
    QTest::newRow("end line half there") << QByteArray("a\r\n.\r") << false << qsizetype(-1) << qsizetype(0);
    QTest::newRow("dot in line") << QByteArray("a.\r\n.\r\n") << true << qsizetype(4) << qsizetype(0);
    QTest::newRow("CR dot CR LF in a line") << QByteArray("a\r.\r\nb\r\n.\r\n") << true << qsizetype(8) << qsizetype(0);
    QTest::newRow("after the end") << QByteArray("a\r\n.\r\nXYZ") << true << qsizetype(3) << qsizetype(0);
}

void TestUpstreamReply::multiline() {
    QFETCH(QByteArray, body);
    QFETCH(bool, complete);
    QFETCH(qsizetype, linesLength);
    QFETCH(qsizetype, stuffed);
    MultilineScan scan;
    QCOMPARE(scanMultiline(body, scan), complete);
    QCOMPARE(scan.terminatorStart, linesLength);
    QCOMPARE(scan.stuffedLines, stuffed);
}

// The scan resumes where it stopped: any split of the arriving bytes gives the same result as one piece,
// and no byte is looked at twice (searchFrom never goes back).
void TestUpstreamReply::multilineEverySplit() {
    const QByteArray body = "Subject: x\r\n\r\n..\r\n..a\r\nb\n.\r\ntrailing";
    MultilineScan whole;
    QVERIFY(scanMultiline(body, whole));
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
    QTest::newRow("leading dots") << QByteArray("...x\r\n") << QByteArray("..x\r\n");
    QTest::newRow("dot inside") << QByteArray("a.b\r\n") << QByteArray("a.b\r\n");
    QTest::newRow("last line open") << QByteArray("a\r\n..b") << QByteArray("a\r\n.b");
    QTest::newRow("8-bit") << QByteArray("\xe9\xff\r\n..\x80\r\n") << QByteArray("\xe9\xff\r\n.\x80\r\n");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestUpstreamReply::unstuff() {
    QFETCH(QByteArray, lines);
    QFETCH(QByteArray, message);
    QCOMPARE(postern::unstuff(lines), message);
}

QTEST_APPLESS_MAIN(TestUpstreamReply)
#include "tst_upstreamreply.moc"
