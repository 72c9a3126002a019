/*
 * Checks CLSCMD5's lowercase hex MD5 digest two ways: against the standard MD5 test messages and
 * against QCryptographicHash, for both QString and byte input. It also checks that RequestToken
 * digests the clock's date as dd-MM-yyyy followed by a fixed ten-character text. A FakeClock
 * supplies that date, so the tests can cross the day boundary by stepping one millisecond.
 */
#include "fakes/fake_services.h"
#include "platform/clscmd5.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTest>

using namespace postern;
using postern::test::FakeClock;

namespace {

// Reference digest from Qt's own MD5, as lowercase hex to match the form CLSCMD5 returns.
QString reference(QByteArrayView bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

} // namespace

class TestClscmd5 : public QObject {
    Q_OBJECT

private slots:
    void rfc1321Suite_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("digest");
        QTest::newRow("empty") << QString() << u"d41d8cd98f00b204e9800998ecf8427e"_qs;
        QTest::newRow("a") << u"a"_qs << u"0cc175b9c0f1b6a831c399e269772661"_qs;
        QTest::newRow("abc") << u"abc"_qs << u"900150983cd24fb0d6963f7d28e17f72"_qs;
        QTest::newRow("message digest") << u"message digest"_qs << u"f96b697d7cb7938d525a2f31aaf161d0"_qs;
        QTest::newRow("alphabet") << u"abcdefghijklmnopqrstuvwxyz"_qs << u"c3fcd3d76192e4007dfb496cca67e13b"_qs;
        QTest::newRow("alnum") << u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"_qs
                               << u"d174ab98d277d9f5a5611c2c9f419d9f"_qs;
        QTest::newRow("digits")
            << u"12345678901234567890123456789012345678901234567890123456789012345678901234567890"_qs
            << u"57edf4a22be3c955ac49da2e2107b67a"_qs;
    }

    void rfc1321Suite() {
        QFETCH(QString, message);
        QFETCH(QString, digest);
        CLSCMD5 md5;
        QCOMPARE(md5.MD5(message), digest);
        // The same message given as Latin-1 bytes must produce the same digest as the QString
        // form.
        QCOMPARE(md5.MD5(QByteArrayView(message.toLatin1())), digest);
    }

    // Lengths around the padding boundaries (55/56/63/64 octets) are where a padding fault shows.
    void randomInputsMatchReference() {
        // A fixed seed feeds the same bytes on every run, so any failure repeats exactly.
        QRandomGenerator rng(20240601);
        CLSCMD5 md5;
        for (int length : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 4096, 65537}) {
            for (int round = 0; round < 4; ++round) {
                QByteArray bytes(length, Qt::Uninitialized);
                for (char& c : bytes)
                    c = static_cast<char>(rng.bounded(256));
                QCOMPARE(md5.MD5(QByteArrayView(bytes)), reference(bytes));
                // fromLatin1 turns each byte into one character below 256, so the string path must
                // digest exactly the same bytes as the byte path.
                QCOMPARE(md5.MD5(QString::fromLatin1(bytes)), reference(bytes));
            }
        }
    }

    void charactersAbove255DigestAsLowByte() {
        CLSCMD5 md5;
        // U+0141 and U+0241 share the low byte 0x41 ('A').
        const QString high = u"x"_qs + QChar(0x0141) + u"y"_qs;
        const QString other = u"x"_qs + QChar(0x0241) + u"y"_qs;
        QCOMPARE(md5.MD5(high), md5.MD5(other));
        QCOMPARE(md5.MD5(high), reference("xAy"));
        // A character outside the BMP is two UTF-16 units, each contributing its low byte.
        const QString emoji = QString::fromUcs4(U"\U0001F600");
        // U+1F600 is the UTF-16 surrogate pair D83D DE00, whose low bytes are 0x3D and 0x00.
        QCOMPARE(md5.MD5(emoji), reference(QByteArray("\x3d\x00", 2)));
    }

    void tokenText_data() {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("text");
        QTest::newRow("padded") << QDate(2024, 3, 7) << u"07-03-2024abcdefghij"_qs;
        QTest::newRow("two digits") << QDate(2023, 12, 31) << u"31-12-2023abcdefghij"_qs;
    }

    void tokenText() {
        QFETCH(QDate, date);
        QFETCH(QString, text);
        QCOMPARE(RequestTokenText(date, u"abcdefghij"_qs), text);
        // Ten characters of date plus the ten-character text give twenty.
        QCOMPARE(text.size(), 20);
        const FakeClock clock(QDateTime(date, QTime(12, 0)));
        // Noon keeps the clock far from midnight, so the token is built from the row's date.
        QCOMPARE(RequestToken(clock, u"abcdefghij"_qs), reference(text.toLatin1()));
    }

    void tokenChangesAtLocalMidnight() {
        FakeClock clock(QDateTime(QDate(2024, 2, 28), QTime(23, 59, 59, 999)));
        const QString before = RequestToken(clock, u"servicewrd"_qs);
        QCOMPARE(before, reference("28-02-2024servicewrd"));
        // 23:59:59.999 plus one millisecond is midnight of 29 February, since 2024 is a leap year.
        clock.advance(std::chrono::milliseconds(1));
        const QString after = RequestToken(clock, u"servicewrd"_qs);
        QCOMPARE(after, reference("29-02-2024servicewrd"));
        QVERIFY(before != after);
        // Whatever the date, the token is a 32-digit lowercase hex digest.
        static const QRegularExpression hex(u"^[0-9a-f]{32}$"_qs);
        QVERIFY(hex.match(after).hasMatch());
    }
};

QTEST_GUILESS_MAIN(TestClscmd5)
#include "tst_clscmd5.moc"
