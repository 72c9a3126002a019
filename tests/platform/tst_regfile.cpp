// The registry export text: parsing, string data, rewriting in place. Pure functions, no files.
#include "platform/regfile.h"

#include <QStringEncoder>
#include <QTest>

using namespace postern;
using namespace Qt::StringLiterals;

namespace {

const QString Key = u"HKEY_CURRENT_USER\\Software\\KorvaMAIL"_s;

QByteArray utf16le(const QString& text) {
    QStringEncoder enc(QStringConverter::Utf16LE);
    return QByteArray("\xFF\xFE", 2) + QByteArray(enc(text));
}

} // namespace

class TstRegFile : public QObject {
    Q_OBJECT
private slots:
    void stringData_data();
    void stringData();
    void headers_data();
    void headers();
    void encodings_data();
    void encodings();
    void continuationLines();
    void continuationStopsAtSection();
    void keysAndNamesIgnoreCase();
    void lastOccurrenceWins();
    void setStringReplacesInPlace();
    void setStringAddsToExistingSection();
    void newDocumentLayout();
    void formatStringWrapsHex();
    void formatStringRoundTrip_data();
    void formatStringRoundTrip();
    void removeValue();
    void untouchedLinesSurviveRewrite();
};

void TstRegFile::stringData_data() {
    QTest::addColumn<QString>("data");
    QTest::addColumn<bool>("isString");
    QTest::addColumn<QString>("text");

    QTest::newRow("plain") << u"\"en\""_s << true << u"en"_s;
    QTest::newRow("empty") << u"\"\""_s << true << QString();
    QTest::newRow("escaped backslash") << u"\"C:\\\\Program Files\\\\\""_s << true << u"C:\\Program Files\\"_s;
    QTest::newRow("escaped quote") << u"\"say \\\"hi\\\"\""_s << true << u"say \"hi\""_s;
    QTest::newRow("other backslash kept") << u"\"a\\nb\""_s << true << u"a\\nb"_s;
    QTest::newRow("trailing blanks") << u"\"x\"   "_s << true << u"x"_s;
    // The literal keeps its NUL, so the string is seven characters long; only the "ab" before the
    // NUL comes back.
    QTest::newRow("embedded NUL") << QString(u"\"ab\0cd\""_s) << true << u"ab"_s;
    // Text must end at a closing quote, and only blanks may follow that quote.
    QTest::newRow("unterminated") << u"\"abc"_s << false << QString();
    QTest::newRow("junk after quote") << u"\"abc\" x"_s << false << QString();
    // dword, binary, hex(2) and the delete marker have no string reading, so readString gives an
    // empty text for such values.
    QTest::newRow("dword") << u"dword:00000001"_s << false << QString();
    QTest::newRow("binary") << u"hex:01,02"_s << false << QString();
    QTest::newRow("expand string") << u"hex(2):41,00,00,00"_s << false << QString();
    QTest::newRow("delete marker") << u"-"_s << false << QString();
    QTest::newRow("hex(1)") << u"hex(1):41,00,42,00"_s << true << u"AB"_s;
    QTest::newRow("hex(1) upper case") << u"HEX(1):41,00,42,00"_s << true << u"AB"_s;
    QTest::newRow("hex(1) terminating zero") << u"hex(1):31,00,00,00"_s << true << u"1"_s;
    QTest::newRow("hex(1) NUL inside") << u"hex(1):41,00,00,00,42,00"_s << true << u"A"_s;
    QTest::newRow("hex(1) empty") << u"hex(1):"_s << true << QString();
    QTest::newRow("hex(1) odd byte dropped") << u"hex(1):41,00,42"_s << true << u"A"_s;
    QTest::newRow("hex(1) non-ASCII") << u"hex(1):fc,00,ac,20"_s << true << u"\u00FC\u20AC"_s;
    QTest::newRow("hex(1) bad byte") << u"hex(1):41,zz"_s << false << QString();
    QTest::newRow("hex(1) three digits") << u"hex(1):041,00"_s << false << QString();
}

void TstRegFile::stringData() {
    QFETCH(QString, data);
    QFETCH(bool, isString);
    QFETCH(QString, text);
    // Every row calls stringData with true as its second argument. A value with no string reading
    // must come back as an empty optional, not as an empty string.
    const auto got = regfile::stringData(data, true);
    QCOMPARE(got.has_value(), isString);
    if (isString)
        QCOMPARE(*got, text);
}

// Rows pair raw file bytes with the expected valid flag and the text of value "1". A file is valid
// with the version 5 header or REGEDIT4, also after leading blank lines, and also when it holds
// nothing but blank space. Any other first line makes it invalid.
void TstRegFile::headers_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("value1");

    const QByteArray body = "\n[HKEY_CURRENT_USER\\Software\\KorvaMAIL]\n\"1\"=\"de\"\n";
    QTest::newRow("version 5") << QByteArray("Windows Registry Editor Version 5.00\n" + body) << true << u"de"_s;
    QTest::newRow("REGEDIT4") << QByteArray("REGEDIT4\n" + body) << true << u"de"_s;
    QTest::newRow("blank lines first") << QByteArray("\n\nWindows Registry Editor Version 5.00\n" + body) << true
                                       << u"de"_s;
    QTest::newRow("no header") << QByteArray(body) << false << QString();
    QTest::newRow("other header") << QByteArray("[Desktop Entry]\n" + body) << false << QString();
    QTest::newRow("binary") << QByteArray("\x7f"
                                          "ELF\x02\x01\x01\0\0\0",
                                          10)
                            << false << QString();
    QTest::newRow("empty") << QByteArray() << true << QString();
    QTest::newRow("blank only") << QByteArray("\n \r\n") << true << QString();
    // The header alone, with no line end, still counts as valid, and a valid file without a
    // section reads "1" as empty.
    QTest::newRow("header only, no line end")
        << QByteArray("Windows Registry Editor Version 5.00") << true << QString();
}

// readString must agree with the valid flag: in an invalid document it finds nothing, even though
// the body holds "1"="de".
void TstRegFile::headers() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QFETCH(QString, value1);
    const regfile::Document doc = regfile::parse(bytes);
    QCOMPARE(doc.valid, valid);
    QCOMPARE(regfile::readString(doc, Key, u"1"), value1);
}

// The same text must parse to the same values in five encodings and line end styles. The path
// holds non-ASCII letters and escaped backslashes, so a wrong decoding or unescaping shows up when
// it is compared. The Latin-1 row works only because every character of the text fits in Latin-1.
void TstRegFile::encodings_data() {
    QTest::addColumn<QByteArray>("bytes");

    const QString text = u"Windows Registry Editor Version 5.00\n\n"
                         "[HKEY_CURRENT_USER\\Software\\KorvaMAIL]\n"
                         "\"Path\"=\"C:\\\\Programme\\\\Grüße\\\\\"\n"
                         "\"1\"=\"es\"\n\n"_s;
    QString crlf = text;
    crlf.replace(u"\n"_s, u"\r\n"_s);
    QTest::newRow("UTF-8, LF") << text.toUtf8();
    QTest::newRow("UTF-8, CR LF") << crlf.toUtf8();
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF" + crlf.toUtf8());
    QTest::newRow("UTF-16LE with BOM, CR LF (regedit)") << utf16le(crlf);
    QTest::newRow("Latin-1 (hand-edited)") << crlf.toLatin1();
}

void TstRegFile::encodings() {
    QFETCH(QByteArray, bytes);
    const regfile::Document doc = regfile::parse(bytes);
    QVERIFY(doc.valid);
    QCOMPARE(regfile::readString(doc, Key, u"Path"), u"C:\\Programme\\Grüße\\"_s);
    QCOMPARE(regfile::readString(doc, Key, u"1"), u"es"_s);
}

// A value line ending in a backslash goes on in the next line, and that line's leading blanks are
// skipped. The two lines of "Long" join into five UTF-16LE characters that read as "Hello". The
// hex(2) value is joined the same way but is not text to readString, and the value after it must
// still be found.
void TstRegFile::continuationLines() {
    const QByteArray bytes = "Windows Registry Editor Version 5.00\r\n\r\n"
                             "[HKEY_CURRENT_USER\\Software\\KorvaMAIL]\r\n"
                             "\"Long\"=hex(1):48,00,65,00,6c,00,\\\r\n"
                             "  6c,00,6f,00\r\n"
                             "\"Exp\"=hex(2):25,00,\\\r\n"
                             "  41,00,00,00\r\n"
                             "\"After\"=\"ok\"\r\n";
    const regfile::Document doc = regfile::parse(bytes);
    QCOMPARE(regfile::readString(doc, Key, u"Long"), u"Hello"_s);
    QCOMPARE(regfile::readString(doc, Key, u"Exp"), QString());
    QCOMPARE(regfile::readString(doc, Key, u"After"), u"ok"_s);
    // Both continued values and "After" stay in one section. The entry for "Exp" keeps its two raw
    // lines without their CR LF, which is what serialize needs to write untouched entries back
    // unchanged.
    QCOMPARE(doc.sections.size(), 1);
    QCOMPARE(doc.sections[0].entries[1].lines, (QStringList{u"\"Exp\"=hex(2):25,00,\\"_s, u"  41,00,00,00"_s}));
}

// A trailing backslash just before a section header does not swallow the header: the hex value
// ends there, the next section is counted, and its value is read.
void TstRegFile::continuationStopsAtSection() {
    const QByteArray bytes = "Windows Registry Editor Version 5.00\n\n"
                             "[HKEY_CURRENT_USER\\Software\\Other]\n"
                             "\"Bin\"=hex:01,02,\\\n"
                             "[HKEY_CURRENT_USER\\Software\\KorvaMAIL]\n"
                             "\"1\"=\"en\"\n";
    const regfile::Document doc = regfile::parse(bytes);
    QCOMPARE(doc.sections.size(), 2);
    QCOMPARE(regfile::readString(doc, Key, u"1"), u"en"_s);
}

// Key paths match regardless of case, a trailing backslash, or the HKCU and HKLM short forms, but
// the root itself must agree. Value names also match regardless of case. Neither "@" nor an empty
// name reaches the default value line.
void TstRegFile::keysAndNamesIgnoreCase() {
    const QByteArray bytes = "Windows Registry Editor Version 5.00\n\n"
                             "[hkey_current_user\\SOFTWARE\\korvamail\\]\n"
                             "\"pophost\"=\"pop.example\"\n"
                             "@=\"the default value\"\n";
    regfile::Document doc = regfile::parse(bytes);
    QCOMPARE(regfile::readString(doc, Key, u"PopHost"), u"pop.example"_s);
    QCOMPARE(regfile::readString(doc, u"HKCU\\Software\\KorvaMAIL"_s, u"POPHOST"), u"pop.example"_s);
    QCOMPARE(regfile::readString(doc, Key, u"@"), QString());
    QCOMPARE(regfile::readString(doc, Key, u""), QString());
    QVERIFY(regfile::sameKey(u"HKLM\\Software\\x", u"HKEY_LOCAL_MACHINE\\software\\X\\"));
    QVERIFY(!regfile::sameKey(u"HKEY_CURRENT_USER\\Software\\x", u"HKEY_LOCAL_MACHINE\\Software\\x"));

    // Rewriting keeps the spelling found in the file.
    regfile::setString(doc, Key, u"PopHost"_s, u"other.example"_s);
    // The rewritten line keeps the name as spelled in the file, "pophost". The header and the
    // default value line come out unchanged.
    const QByteArray out = regfile::serialize(doc);
    QVERIFY2(out.contains("\"pophost\"=\"other.example\"\n"), out.constData());
    QVERIFY(out.contains("[hkey_current_user\\SOFTWARE\\korvamail\\]\n"));
    QVERIFY(out.contains("@=\"the default value\"\n"));
}

// The key appears twice, and the later "1" wins on reading. setString then keeps a single line for
// that name: it drops the earlier "1" in the first section and replaces the later one where it
// stands, so the first section keeps only "3".
void TstRegFile::lastOccurrenceWins() {
    const QByteArray bytes = "Windows Registry Editor Version 5.00\n\n"
                             "[HKEY_CURRENT_USER\\Software\\KorvaMAIL]\n"
                             "\"1\"=\"es\"\n"
                             "\"3\"=\"1\"\n\n"
                             "[HKEY_CURRENT_USER\\Software\\KorvaMAIL]\n"
                             "\"1\"=\"de\"\n";
    regfile::Document doc = regfile::parse(bytes);
    QCOMPARE(regfile::readString(doc, Key, u"1"), u"de"_s);
    regfile::setString(doc, Key, u"1"_s, u"en"_s);
    QCOMPARE(regfile::serialize(doc), QByteArray("Windows Registry Editor Version 5.00\n\n"
                                                 "[HKEY_CURRENT_USER\\Software\\KorvaMAIL]\n"
                                                 "\"3\"=\"1\"\n\n"
                                                 "[HKEY_CURRENT_USER\\Software\\KorvaMAIL]\n"
                                                 "\"1\"=\"en\"\n"));
}

// The value is written first with a line break and then as plain text. The file must end up as
// before except for the changed word, so the line made for the multi-line text is itself replaced
// in place, not left behind or moved.
void TstRegFile::setStringReplacesInPlace() {
    const QByteArray bytes = "Windows Registry Editor Version 5.00\n\n"
                             "[HKEY_CURRENT_USER\\Software\\KorvaMAIL]\n"
                             "\"1\"=\"en\"\n"
                             "\"2\"=\"True\"\n"
                             "\"3\"=\"1\"\n\n";
    regfile::Document doc = regfile::parse(bytes);
    regfile::setString(doc, Key, u"2"_s, u"line\nbreak"_s);
    regfile::setString(doc, Key, u"2"_s, u"False"_s);
    QCOMPARE(regfile::serialize(doc), QByteArray(bytes).replace("True", "False"));
}

// A new name in an existing section goes after that section's last line, here the comment, and
// before the blank line that ends the section. The other key's section is not touched.
void TstRegFile::setStringAddsToExistingSection() {
    const QByteArray bytes = "Windows Registry Editor Version 5.00\n\n"
                             "[HKEY_CURRENT_USER\\Software\\KorvaMAIL]\n"
                             "\"1\"=\"en\"\n"
                             "; a comment\n\n"
                             "[HKEY_LOCAL_MACHINE\\Software\\Other]\n"
                             "\"x\"=dword:00000000\n";
    regfile::Document doc = regfile::parse(bytes);
    regfile::setString(doc, Key, u"4"_s, u"0"_s);
    QCOMPARE(regfile::serialize(doc), QByteArray("Windows Registry Editor Version 5.00\n\n"
                                                 "[HKEY_CURRENT_USER\\Software\\KorvaMAIL]\n"
                                                 "\"1\"=\"en\"\n"
                                                 "; a comment\n"
                                                 "\"4\"=\"0\"\n\n"
                                                 "[HKEY_LOCAL_MACHINE\\Software\\Other]\n"
                                                 "\"x\"=dword:00000000\n"));
    // A new key goes at the end, set off by a blank line.
    regfile::setString(doc, u"HKEY_CURRENT_USER\\Software\\New"_s, u"a"_s, u"b"_s);
    QVERIFY(regfile::serialize(doc).endsWith(
        "\"x\"=dword:00000000\n\n[HKEY_CURRENT_USER\\Software\\New]\n\"a\"=\"b\"\n\n"));
}

// setString on an empty parsed document produces the header, a blank line, then the section and
// its values, with a blank line after the section. Quotes and backslashes in the text get a
// backslash in front: a "b" \c is written as a \"b\" \\c.
void TstRegFile::newDocumentLayout() {
    regfile::Document doc = regfile::parse(QByteArray());
    regfile::setString(doc, Key, u"1"_s, u"en"_s);
    regfile::setString(doc, Key, u"q"_s, u"a \"b\" \\c"_s);
    QCOMPARE(regfile::serialize(doc), QByteArray("Windows Registry Editor Version 5.00\n\n"
                                                 "[HKEY_CURRENT_USER\\Software\\KorvaMAIL]\n"
                                                 "\"1\"=\"en\"\n"
                                                 "\"q\"=\"a \\\"b\\\" \\\\c\"\n\n"));
}

// Forty x and a line break come out as a hex(1) value, split into several lines when the third
// argument is true. Each x becomes 78,00, so 41 characters take 82 bytes, roughly 246 characters
// of hex: far past the 80 allowed on one line. Every line but the last ends in ",\", every line
// after the first starts with two blanks, and the last bytes are the line break's, with no
// terminating zero appended.
void TstRegFile::formatStringWrapsHex() {
    const QString text(40, u'x');
    const QStringList lines = regfile::formatString(u"Long", QString(text + u'\n'), true);
    QVERIFY(lines.size() > 1);
    QVERIFY(lines.first().startsWith(u"\"Long\"=hex(1):78,00,"_s));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QVERIFY2(lines[i].size() <= 80, qPrintable(lines[i]));
        if (i + 1 < lines.size())
            QVERIFY(lines[i].endsWith(u",\\"_s));
        if (i > 0)
            QVERIFY(lines[i].startsWith(u"  "_s));
    }
    QVERIFY(lines.last().endsWith(u"0a,00"_s));
}

// Each text is written into a new document and read back, then serialized, reparsed and read
// again; it must come back unchanged both times. A lone surrogate has no well-formed UTF-8 form,
// and the 301-character row needs wrapped continuation lines.
void TstRegFile::formatStringRoundTrip_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << u"en"_s;
    QTest::newRow("empty") << QString();
    QTest::newRow("quotes and backslashes") << u"\\\"\\\\\"end\\"_s;
    QTest::newRow("tab") << u"a\tb"_s;
    QTest::newRow("CR LF") << u"a\r\nb"_s;
    QTest::newRow("non-ASCII") << u"Grüße € 😀"_s;
    QTest::newRow("lone surrogate") << QString(QChar(0xD800));
    QTest::newRow("long with line break") << QString(QString(300, u'z') + u'\n');
}

void TstRegFile::formatStringRoundTrip() {
    QFETCH(QString, text);
    // A default-constructed Document, not one made by parse, is enough for setString and
    // readString.
    regfile::Document doc;
    regfile::setString(doc, Key, u"v"_s, text);
    QCOMPARE(regfile::readString(doc, Key, u"v"), text);
    const regfile::Document reparsed = regfile::parse(regfile::serialize(doc));
    QCOMPARE(regfile::readString(reparsed, Key, u"v"), text);
}

// removeValue reports whether it removed anything: true the first time, false once the value is
// gone, and false for a key that does not exist. Only the dword line disappears from the output.
void TstRegFile::removeValue() {
    regfile::Document doc = regfile::parse("Windows Registry Editor Version 5.00\n\n"
                                           "[HKEY_CURRENT_USER\\Software\\KorvaMAIL]\n"
                                           "\"1\"=\"en\"\n\"3\"=dword:00000001\n");
    QVERIFY(regfile::removeValue(doc, Key, u"3"));
    QVERIFY(!regfile::removeValue(doc, Key, u"3"));
    QVERIFY(!regfile::removeValue(doc, u"HKEY_CURRENT_USER\\Software\\Nothing", u"1"));
    QCOMPARE(regfile::serialize(doc), QByteArray("Windows Registry Editor Version 5.00\n\n"
                                                 "[HKEY_CURRENT_USER\\Software\\KorvaMAIL]\n"
                                                 "\"1\"=\"en\"\n"));
}

// The file holds a comment, a default value, a binary value over two lines, a multi-string, a
// delete marker, an unterminated string, a line that is no value, an indented value with blanks
// around the equals sign, and a delete-key section. The indented value is still read, while the
// unterminated string and the delete marker read as empty.
void TstRegFile::untouchedLinesSurviveRewrite() {
    const QByteArray bytes = "Windows Registry Editor Version 5.00\n\n"
                             "; settings of KorvaMAIL\n"
                             "[HKEY_CURRENT_USER\\Software\\KorvaMAIL]\n"
                             "@=\"\"\n"
                             "\"3\"=dword:00000001\n"
                             "\"Bin\"=hex:00,ff,\\\n"
                             "  10\n"
                             "\"Multi\"=hex(7):41,00,00,00,00,00\n"
                             "\"Gone\"=-\n"
                             "\"Broken\"=\"no end\n"
                             "junk line\n"
                             "  \"Indented\" = \"yes\"\n\n"
                             "[-HKEY_CURRENT_USER\\Software\\Removed]\n\n";
    regfile::Document doc = regfile::parse(bytes);
    QCOMPARE(regfile::readString(doc, Key, u"Indented"), u"yes"_s);
    QCOMPARE(regfile::readString(doc, Key, u"Broken"), QString());
    QCOMPARE(regfile::readString(doc, Key, u"Gone"), QString());
    // An unchanged document serializes to exactly its input bytes.
    QCOMPARE(regfile::serialize(doc), bytes);
    // The new value goes after the indented line, which is the last line of the key's section, and
    // before the blank line. The delete-key section after it belongs to a different key and stays
    // as it was.
    regfile::setString(doc, Key, u"1"_s, u"en"_s);
    QByteArray expected = bytes;
    expected.replace("  \"Indented\" = \"yes\"\n", "  \"Indented\" = \"yes\"\n\"1\"=\"en\"\n");
    QCOMPARE(regfile::serialize(doc), expected);
}

QTEST_GUILESS_MAIN(TstRegFile)
#include "tst_regfile.moc"
