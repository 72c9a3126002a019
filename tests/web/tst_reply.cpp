/*
 * Checks the reply helpers against tables of raw reply bytes: FirstReplyField cuts the first field
 * out of the content, InterpretReplyText turns that field and a language into a ReplyVerdict, and
 * ReadReplyText gives no value for a path it cannot read as a file. The meaning test feeds
 * InterpretReplyText through FirstReplyField, so its rows exercise the field rule as well as the
 * meaning. Expected label texts are built with Lookup on the same catalogue keys and language, so
 * the rows hold whatever the translations say.
 */
#include "web/reply.h"

#include "catalogue/catalogue.h"

#include <QTemporaryDir>
#include <QTest>

using namespace postern;

// Lets QTest data columns carry ReplyVerdict values; the addColumn<ReplyVerdict> and QFETCH in the
// meaning test need it.
Q_DECLARE_METATYPE(postern::ReplyVerdict)

// The list-input rule for the reply's first field, and what each reply means; tst_web_requests serves a few of
// them over HTTP to the windows.
class TestReply : public QObject {
    Q_OBJECT

private slots:
    // The field ends at the first CR, LF or comma outside quotes, and blanks and tabs around it
    // are dropped, so " \t 97" gives "97". A leading quote makes commas part of the field until
    // the closing quote, or until the line ends when no quote closes it. An empty first line gives
    // an empty field: later lines are never searched. The bytes are read as UTF-8.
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

    // Every reply text of the service, as the file holds it, to what it means: success, and what the wizard's error
    // label does.
    void meaning_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("language");
        QTest::addColumn<ReplyVerdict>("verdict");
        using L = ReplyVerdict::Label;
        // A failed verdict whose label shows the catalogue text for key in the given language,
        // English by default.
        const auto shown = [](Msg key, QStringView language = u"en") {
            return ReplyVerdict{false, L::Shown, Lookup(key, language)};
        };
        // A failed verdict for a reply the service table does not know: the unknown-error text,
        // one space, then the field as received. For an empty field the text ends with the space.
        const auto unknown = [](const QString& reply, QStringView language = u"en") {
            return ReplyVerdict{false, L::Shown, Lookup(Msg::msgUnknownError, language) + u' ' + reply};
        };
        // Success that hides the label and carries no text.
        const ReplyVerdict hidden{true, L::Hidden, {}};
        const QString en = u"en"_qs;
        QTest::newRow("login mismatch") << QByteArray("-ERR Username/Password Mismatch perhaps test@example.com ?")
                                        << en << shown(Msg::msgErrCannotConnectCheckLogin);
        QTest::newRow("invalid server") << QByteArray("Invalid Mail Server Name") << en
                                        << shown(Msg::msgErrCannotConnectCheckInput);
        // The one success in the table that leaves the label as it is.
        QTest::newRow("latest version") << QByteArray("OK: You have the latest version") << en
                                        << ReplyVerdict{true, L::Unchanged, {}};
        QTest::newRow("created") << QByteArray("OK: CREATED") << en << hidden;
        QTest::newRow("new user") << QByteArray("OK: NEW USER\r\n") << en << hidden;
        QTest::newRow("user exists") << QByteArray("ERROR: user exists") << en << shown(Msg::msgErrUserExists);
        QTest::newRow("connection refused")
            << QByteArray("111 Connection refused") << en << shown(Msg::msgErrCannotConnectCheckInput);
        QTest::newRow("login failed") << QByteArray("-ERR Login failed.") << en
                                      << shown(Msg::msgErrCannotConnectCheckLogin);
        QTest::newRow("email exists") << QByteArray("ERROR: email exists\n") << en
                                      << shown(Msg::msgErrMailAccountProtected);
        // Bare numeric codes map to the login error, not to the unknown text.
        QTest::newRow("22") << QByteArray("22") << en << shown(Msg::msgErrCannotConnectCheckLogin);
        QTest::newRow("97") << QByteArray("97") << en << shown(Msg::msgErrCannotConnectCheckLogin);
        QTest::newRow("unknown") << QByteArray("Service down") << en << unknown(u"Service down"_qs);
        // Matching is case-sensitive: the lower-case form of a known success reply is treated as
        // unknown.
        QTest::newRow("letter case counts") << QByteArray("ok: created") << en << unknown(u"ok: created"_qs);
        // Text after the known start still maps to the login error, so these replies are not
        // matched as a whole field.
        QTest::newRow("error logging in, more text")
            << QByteArray("-ERR Error logging in. (bad password)") << en << shown(Msg::msgErrCannotConnectCheckLogin);
        QTest::newRow("field ends at comma") << QByteArray("OK: CREATED,user 12") << en << hidden;
        QTest::newRow("blanks around") << QByteArray("  OK: NEW USER \t\r\nmore") << en << hidden;
        QTest::newRow("quoted") << QByteArray("\"ERROR: user exists\", 3") << en << shown(Msg::msgErrUserExists);
        // The first line is empty, so the field is empty and the verdict is unknown with nothing
        // after the space.
        QTest::newRow("second line only") << QByteArray("\r\nOK: CREATED") << en << unknown({});
        QTest::newRow("spanish") << QByteArray("ERROR: email exists") << u"es"_qs
                                 << shown(Msg::msgErrMailAccountProtected, u"es");
        QTest::newRow("german unknown") << QByteArray("503") << u"de"_qs << unknown(u"503"_qs, u"de");
    }

    void meaning() {
        QFETCH(QByteArray, content);
        QFETCH(QString, language);
        QFETCH(ReplyVerdict, verdict);
        const ReplyVerdict got = InterpretReplyText(FirstReplyField(content), language);
        QCOMPARE(got.success, verdict.success);
        // Compared member by member, the label as its int value, so a failure names the member
        // that differs.
        QCOMPARE(int(got.label), int(verdict.label));
        QCOMPARE(got.text, verdict.text);
    }

    // A missing file, an empty path and a directory each give an empty optional rather than empty
    // text.
    void unreadableFile() {
        QTemporaryDir dir;
        QVERIFY(!ReadReplyText(dir.filePath(u"missing"_qs)).has_value());
        QVERIFY(!ReadReplyText(QString()).has_value());
        QVERIFY(!ReadReplyText(dir.path()).has_value());
    }
};

QTEST_GUILESS_MAIN(TestReply)
#include "tst_reply.moc"
