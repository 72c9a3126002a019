/*
 * Checks how Mailbox turns stored entries into POP3 answers for the mail program: octet counts
 * that leave out stuffing dots, the LIST, UIDL, STAT and single-line replies, and unique ids built
 * from an MD5 of the unstuffed message or of the host's own id. RETR and TOP answers are checked
 * to reuse the stored line buffer rather than build a new one, and topLength is checked to cut
 * after the headers plus k body lines. Marks for deletion become purge items carrying the host's
 * number and listed size, RSET-style unmarking clears them, and appends stop at MaxMessages.
 */
#include "pop3/stored_entry.h"
#include "pop3_upstream/mailbox.h"

#include <QCryptographicHash>
#include <QTest>

using namespace postern;
using postern::test::storedEntry;

namespace {

// Lowercase hex of the MD5 digest, the form uniqueId is expected to return.
QString md5Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

} // namespace

class TestMailbox : public QObject {
    Q_OBJECT
private slots:
    void sizesAndListing();
    void emptyMailbox();
    void uniqueIds();
    void retrSharesTheStoredLines();
    void topLength_data();
    void topLength();
    void topAnswer();
    void purgeItems();
    void holdsAtMostTenThousand();
};

void TestMailbox::sizesAndListing() {
    Mailbox box;
    // 1520 and 830 octets; the first has a stuffed line, which does not count.
    QByteArray first = QByteArray(1510, 'a') + "\r\n..xxxxx\r\n";
    QCOMPARE(first.size(), 1521);
    box.append(storedEntry(first, 1));
    box.append(storedEntry(QByteArray(828, 'b') + "\r\n", 2));
    QCOMPARE(box.MessageSize(1), qint64(1520));
    QCOMPARE(box.MessageSize(2), qint64(830));
    QCOMPARE(box.MailboxTotalSize(), qint64(2350));
    QCOMPARE(box.AnswerList(), QByteArray("+OK 2 messages (2350 Octets)\r\n1 1520\r\n2 830\r\n.\r\n"));
    QCOMPARE(box.statLine(), QByteArray("+OK 2 2350\r\n"));
    QCOMPARE(box.listLine(2), QByteArray("+OK 2 830\r\n"));
    // The id part depends on content, so only the header, which matches LIST's, and the terminator
    // are compared.
    QVERIFY(box.AnswerUidl().startsWith("+OK 2 messages (2350 Octets)\r\n1 "));
    QVERIFY(box.AnswerUidl().endsWith("\r\n.\r\n"));
}

void TestMailbox::emptyMailbox() {
    Mailbox box;
    QCOMPARE(box.AnswerList(), QByteArray("+OK 0 messages (0 Octets)\r\n.\r\n"));
    QCOMPARE(box.AnswerUidl(), QByteArray("+OK 0 messages (0 Octets)\r\n.\r\n"));
    QCOMPARE(box.MailboxTotalSize(), qint64(0));
    // Numbers start at 1, so 0 is never a message, even in a full mailbox.
    QVERIFY(!box.isMessage(1));
    QVERIFY(!box.isMessage(0));
}

void TestMailbox::uniqueIds() {
    Mailbox box;
    const QByteArray a = "Subject: a\r\n\r\nsame size\r\n";
    const QByteArray b = "Subject: b\r\n\r\nsame size\r\n"; // same size as a, other content
    const QByteArray stuffed = "Subject: c\r\n\r\n..dot\r\n";
    box.append(storedEntry(a, 1));
    box.append(storedEntry(b, 2));
    box.append(storedEntry(a, 3)); // identical to 1
    box.append(storedEntry(stuffed, 4));
    box.append(storedEntry(a, 5)); // identical to 1 and 3

    QCOMPARE(box.uniqueId(1), md5Hex(a));
    QCOMPARE(box.uniqueId(2), md5Hex(b));
    // Later copies of identical bytes get their own number appended, so 1, 3 and 5 still have
    // three distinct ids while the first keeps the bare hash.
    QCOMPARE(box.uniqueId(3), md5Hex(a) + QStringLiteral("-3"));
    // The entry is stored as "..dot", yet the hash is taken over the single-dot text.
    QCOMPARE(box.uniqueId(4), md5Hex("Subject: c\r\n\r\n.dot\r\n")); // the message, not its stuffed form
    QCOMPARE(box.uniqueId(5), md5Hex(a) + QStringLiteral("-5"));
    QCOMPARE(box.uidlLine(2), "+OK 2 " + md5Hex(b).toLatin1() + "\r\n");

    // The same message gets the same id in another session's mailbox.
    Mailbox later;
    later.append(storedEntry(b, 1));
    QCOMPARE(later.uniqueId(1), box.uniqueId(2));

    // Where the host gave its own id, the local one follows it, not the bytes: a host that rewrites a message
    // for each session (a new MIME boundary, status headers) does not make it new to the mail program.
    Mailbox withIds;
    MailboxEntry first = storedEntry(a, 1);
    first.upstreamUid = "UID87-1797193308";
    MailboxEntry rewritten = storedEntry(b, 2);
    rewritten.upstreamUid = "UID87-1797193308";
    withIds.append(first);
    withIds.append(rewritten);
    // A repeated host id is treated like repeated bytes: the later entry takes the "-2" suffix.
    QCOMPARE(withIds.uniqueId(1), md5Hex("UID87-1797193308"));
    QCOMPARE(withIds.uniqueId(2), md5Hex("UID87-1797193308") + QStringLiteral("-2"));
}

void TestMailbox::retrSharesTheStoredLines() {
    Mailbox box;
    const QByteArray lines = "Subject: x\r\n\r\n..\r\nend\r\n";
    box.append(storedEntry(lines, 1));
    const QByteArrayList answer = box.retrAnswer(1);
    // The stored 23 bytes (12 + 2 + 4 + 5) hold one stuffing dot, so the announced size is 22.
    QCOMPARE(answer.join(), QByteArray("+OK 22 octets\r\n") + lines + ".\r\n");
    // Equal data pointers prove the second list element is the entry's own buffer.
    QCOMPARE(answer.at(1).constData(), box.entry(1).lines.constData()); // shared, not copied
}

void TestMailbox::topLength_data() {
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<qint64>("k");
    QTest::addColumn<QByteArray>("sent");
    // Two header lines, the blank separator, then three body lines.
    const QByteArray msg = "A: 1\r\nB: 2\r\n\r\nl1\r\nl2\r\nl3\r\n";
    QTest::newRow("headers only") << msg << qint64(0) << QByteArray("A: 1\r\nB: 2\r\n\r\n");
    QTest::newRow("two lines") << msg << qint64(2) << QByteArray("A: 1\r\nB: 2\r\n\r\nl1\r\nl2\r\n");
    QTest::newRow("all lines") << msg << qint64(3) << msg;
    // Any k at or past the body's line count, including values above 65535, yields the whole
    // message.
    QTest::newRow("beyond the body") << msg << qint64(99999999) << msg;
    QTest::newRow("past 16 bits") << msg << qint64(70000) << msg;
    QTest::newRow("no blank line") << QByteArray("A: 1\r\nB: 2\r\n") << qint64(0) << QByteArray("A: 1\r\nB: 2\r\n");
    QTest::newRow("empty body") << QByteArray("A: 1\r\n\r\n") << qint64(5) << QByteArray("A: 1\r\n\r\n");
    // A bare LF counts as a line end, for the blank separator as well.
    QTest::newRow("bare LF") << QByteArray("A: 1\n\nl1\nl2\n") << qint64(1) << QByteArray("A: 1\n\nl1\n");
    // The stuffed line counts as one body line and stays stuffed in what is sent.
    QTest::newRow("stuffed body line") << QByteArray("A: 1\r\n\r\n..\r\nx\r\n") << qint64(1)
                                       << QByteArray("A: 1\r\n\r\n..\r\n");
    QTest::newRow("empty message") << QByteArray() << qint64(0) << QByteArray();
}

void TestMailbox::topLength() {
    QFETCH(QByteArray, lines);
    QFETCH(qint64, k);
    QFETCH(QByteArray, sent);
    // topLength returns a byte count into the stored lines; the prefix of that length is compared.
    QCOMPARE(lines.first(postern::topLength(lines, k)), sent);
}

void TestMailbox::topAnswer() {
    Mailbox box;
    const QByteArray lines = "A: 1\r\n\r\nbody\r\n";
    box.append(storedEntry(lines, 1));
    // Six header bytes, two for the blank line and six of body make 14 with no stuffing.
    QCOMPARE(box.topAnswer(1, 0).join(), QByteArray("+OK 14 octets\r\nA: 1\r\n\r\n.\r\n"));
    const QByteArrayList whole = box.topAnswer(1, 99999999);
    QCOMPARE(whole.join(), QByteArray("+OK 14 octets\r\n") + lines + ".\r\n");
    QCOMPARE(whole.at(1).constData(), box.entry(1).lines.constData());
}

void TestMailbox::purgeItems() {
    Mailbox box;
    for (int i = 1; i <= 5; ++i)
        box.append(storedEntry("m" + QByteArray::number(i) + "\r\n", i + 10, 100 + i));
    box.markForDelete(4);
    box.markForDelete(2);
    // Marking 4 again adds no item; items come out in message order, 2 then 4, hence host numbers
    // 12 and 14.
    box.markForDelete(4);
    QList<PurgeItem> items = box.purgeItems();
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.at(0).upstreamNumber, 12);
    QCOMPARE(items.at(0).listedSize, qint64(102));
    QCOMPARE(items.at(1).upstreamNumber, 14);
    // RSET takes every mark back; marks given after it count again.
    box.unmarkAll();
    QVERIFY(box.purgeItems().isEmpty());
    box.markForDelete(5);
    items = box.purgeItems();
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.at(0).upstreamNumber, 15);
    box.clear();
    QCOMPARE(box.count(), 0);
    QVERIFY(box.purgeItems().isEmpty());
}

void TestMailbox::holdsAtMostTenThousand() {
    Mailbox box;
    // Every append up to MaxMessages succeeds; the next is refused and the count stays at 10000.
    for (int i = 1; i <= Mailbox::MaxMessages; ++i)
        QVERIFY(box.append(storedEntry("x\r\n", i)));
    QVERIFY(box.isFull());
    QVERIFY(!box.append(storedEntry("x\r\n", 10001)));
    QCOMPARE(box.count(), 10000);
}

QTEST_APPLESS_MAIN(TestMailbox)
#include "tst_mailbox.moc"
