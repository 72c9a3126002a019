#include "web/reply.h"

#include <QTemporaryDir>
#include <QTest>

using namespace postern;

// The list-input rule for the reply's first field; the meaning of each reply is tested against a real server.
class TestReply : public QObject {
    Q_OBJECT

private slots:
    void firstField_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("field");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("plain") << QByteArray("OK: CREATED") << u"OK: CREATED"_qs;
        QTest::newRow("crlf") << QByteArray("OK: CREATED\r\nnext") << u"OK: CREATED"_qs;
        QTest::newRow("lone cr") << QByteArray("22\rOK") << u"22"_qs;
        QTest::newRow("comma") << QByteArray("ERROR: user exists,more,fields") << u"ERROR: user exists"_qs;
        QTest::newRow("leading blanks and tab") << QByteArray(" \t 97") << u"97"_qs;
        QTest::newRow("trailing blanks") << QByteArray("OK: NEW USER \t ,x") << u"OK: NEW USER"_qs;
        QTest::newRow("quoted with comma") << QByteArray("\"a, b\",c") << u"a, b"_qs;
        QTest::newRow("quoted after blanks") << QByteArray("  \"OK: CREATED\"  ") << u"OK: CREATED"_qs;
        QTest::newRow("unterminated quote") << QByteArray("\"OK: CREATED\nx\"") << u"OK: CREATED"_qs;
        QTest::newRow("first line empty") << QByteArray("\nOK: CREATED") << QString();
        QTest::newRow("utf-8") << QByteArray("Fehler \xc3\xbc") << u"Fehler ü"_qs;
    }

    void firstField() {
        QFETCH(QByteArray, content);
        QFETCH(QString, field);
        QCOMPARE(FirstReplyField(content), field);
    }

    void unreadableFile() {
        QTemporaryDir dir;
        QVERIFY(!ReadReplyText(dir.filePath(u"missing"_qs)).has_value());
        QVERIFY(!ReadReplyText(QString()).has_value());
        QVERIFY(!ReadReplyText(dir.path()).has_value());
    }
};

QTEST_GUILESS_MAIN(TestReply)
#include "tst_reply.moc"
