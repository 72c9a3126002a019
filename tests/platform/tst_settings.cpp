// The settings store over its file: round trips, tolerance of hand-edited and damaged files, atomic writes.
#include "files/files.h"
#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace postern;
using postern::test::readAll;
using namespace Qt::StringLiterals;

namespace {

// The key path the Setting values are stored under. Tests pass it to ReadStringValue,
// WriteStringValue and DeleteValue to reach those same values by name.
const QString Key = QString::fromUtf16(SettingsKey);

// Writes the bytes as the whole file, creating missing parent folders first, so tests can put
// hand-made or damaged content where the store would look.
void writeRaw(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Returns the permission bits, following a link as stat does. It returns 0 when stat fails, so a
// missing path fails any comparison with 0600 or 0700.
unsigned modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Returns the inode number, or 0 when stat fails. A file replaced by rename gets a new inode, so
// an unchanged number shows the file was neither replaced nor recreated.
ino_t inodeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Content in the form a hand edit might have: CR LF line ends, a comment, a dword, escaped
// backslashes and quotes, a hex(2) value continued over two lines, and a default value line.
const QByteArray HandEdited = "Windows Registry Editor Version 5.00\r\n"
                              "\r\n"
                              "; KorvaMAIL settings, edited by hand\r\n"
                              "[HKEY_CURRENT_USER\\Software\\KorvaMAIL]\r\n"
                              "\"1\"=\"de\"\r\n"
                              "\"3\"=dword:00000001\r\n"
                              "\"Path\"=\"C:\\\\Program Files\\\\KorvaMAIL\\\\\"\r\n"
                              "\"Quote\"=\"he said \\\"hello\\\"\"\r\n"
                              "\"Expand\"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,\\\r\n"
                              "  00,00\r\n"
                              "@=\"ignored\"\r\n"
                              "\r\n";

} // namespace

class TstSettings : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void defaultLocation();
    void roundTrip_data();
    void roundTrip();
    void fileLayoutAndModes();
    void laterWritesKeepEarlierValues();
    void readingNeverCreatesAKey();
    void dwordReadsEmptyAndSurvivesRewrite();
    void embeddedNul_data();
    void embeddedNul();
    void writeTextWithNul();
    void handEditedFileWithEscapes_data();
    void handEditedFileWithEscapes();
    void namesAndKeysIgnoreCase();
    void deleteValue();
    void deleteMissingValueLeavesFileAlone();
    void failedWriteHalfWayKeepsOldFile();
    void squattedTemporaryNameKeepsOldFile();
    void leftoverTemporaryFileIsReplaced();
    void damagedFileReadsEmpty_data();
    void damagedFileReadsEmpty();
    void pathThatIsNotAFile();
    void symlinkedFileStaysLinked();
    void otherRootsAndKeys();
    void unusableNames();
    void implementerValuesAndDefaults();
    void storedNamesNeverChange();
    void flagsReadByTheirRows_data();
    void flagsReadByTheirRows();
    void listenPort_data();
    void listenPort();
    void popSecurity_data();
    void popSecurity();
    void languageOnlyOfTheThree_data();
    void languageOnlyOfTheThree();
    void everyReadGoesToTheFile();

private:
    // The path the store should use by default, inside the XDG_CONFIG_HOME that init sets.
    QString settingsPath() const { return m_dir->path() + u"/config/KorvaMAIL/settings.reg"; }

    // Made anew by init and deleted by cleanup, so no test sees another test's files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Points XDG_CONFIG_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR into the fresh folder before each
// test. A default-constructed SettingsStore then finds its file there and not in the user's home.
void TstSettings::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->path() + u"/config"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir->path() + u"/cache"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir->path()));
}

void TstSettings::cleanup() {
    m_dir.reset();
}

// With the environment set by init, the settings file and the autostart entry both resolve below
// the temporary config folder.
void TstSettings::defaultLocation() {
    const SettingsStore store;
    QCOMPARE(store.filePath(), settingsPath());
    QCOMPARE(store.autostartPath(), QString(m_dir->path() + u"/config/autostart/KorvaMAIL.desktop"));
}

void TstSettings::roundTrip_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("language") << u"en"_s;
    QTest::newRow("one") << u"1"_s;
    QTest::newRow("wizard done") << u"True"_s;
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks kept") << u"  both ends  "_s;
    QTest::newRow("quotes") << u"\"quoted\" and \"more\""_s;
    QTest::newRow("backslashes") << u"C:\\dir\\sub\\"_s;
    QTest::newRow("trailing backslash") << u"ends with \\"_s;
    QTest::newRow("brackets and equals") << u"[x]=\"y\""_s;
    QTest::newRow("non-ASCII") << u"Grüße, ¿qué tal? €"_s;
    QTest::newRow("emoji") << u"📬"_s;
    QTest::newRow("tab") << u"a\tb"_s;
    QTest::newRow("line breaks") << u"one\r\ntwo\nthree"_s;
    QTest::newRow("long") << QString(5000, u'k');
    QTest::newRow("long with line break") << QString(QString(500, u'k') + u'\n' + QString(500, u'm'));
}

// The writer and the reader are two separate stores on one path, so the value has to come back
// from the file, not from memory. Writing the same text again through a default store must leave
// the file byte for byte the same: the line is replaced by an identical one, not added twice or
// reformatted.
void TstSettings::roundTrip() {
    QFETCH(QString, text);
    SettingsStore(settingsPath()).WriteStringValue(Root::CurrentUser, Key, u"v"_s, text);
    const SettingsStore reader(settingsPath());
    QCOMPARE(reader.ReadStringValue(Root::CurrentUser, Key, u"v"_s), text);
    // Written once more, the same text gives the same file.
    const QByteArray first = readAll(settingsPath());
    SettingsStore().WriteStringValue(Root::CurrentUser, Key, u"v"_s, text);
    QCOMPARE(readAll(settingsPath()), first);
}

// setFlag with true stores the text "1". Lines appear in the order the values were first written,
// not sorted by name. The file is created 0600, each folder the store creates is 0700, and no
// temporary file is left behind.
void TstSettings::fileLayoutAndModes() {
    SettingsStore store;
    store.setFlag(Setting::LoadAtStartup, true);
    store.setFlag(Setting::ShowPortNotice, true);
    store.setFlag(Setting::AutoUpdate, true);
    store.set(Setting::Language, u"en"_s);
    QCOMPARE(readAll(settingsPath()), QByteArray("Windows Registry Editor Version 5.00\n"
                                                 "\n"
                                                 "[HKEY_CURRENT_USER\\Software\\KorvaMAIL]\n"
                                                 "\"3\"=\"1\"\n"
                                                 "\"5\"=\"1\"\n"
                                                 "\"4\"=\"1\"\n"
                                                 "\"1\"=\"en\"\n"
                                                 "\n"));
    QCOMPARE(modeOf(settingsPath()), 0600u);
    QCOMPARE(modeOf(m_dir->path() + u"/config/KorvaMAIL"), 0700u);
    QCOMPARE(modeOf(m_dir->path() + u"/config"), 0700u); // created by us, so private too
    QVERIFY(!QFileInfo::exists(atomicTempPath(settingsPath())));

    // A folder made wider by someone else is narrowed again on the next write; so is the file.
    ::chmod(QFile::encodeName(m_dir->path() + u"/config/KorvaMAIL").constData(), 0755);
    ::chmod(QFile::encodeName(settingsPath()).constData(), 0644);
    // The chmod calls above widened the folder to 0755 and the file to 0644; this write must bring
    // them back to 0700 and 0600.
    store.set(Setting::Language, u"es"_s);
    QCOMPARE(modeOf(m_dir->path() + u"/config/KorvaMAIL"), 0700u);
    QCOMPARE(modeOf(settingsPath()), 0600u);
}

// Setting the language twice keeps a single "1" line, and that line stays where it was first
// written, ahead of "2".
void TstSettings::laterWritesKeepEarlierValues() {
    SettingsStore store;
    store.set(Setting::Language, u"en"_s);
    store.set(Setting::WizardDone, u"True"_s);
    store.set(Setting::Language, u"de"_s);
    QCOMPARE(store.text(Setting::Language), u"de"_s);
    QCOMPARE(store.text(Setting::WizardDone), u"True"_s);
    QCOMPARE(readAll(settingsPath()).count("\"1\"="), 1);
    QVERIFY(readAll(settingsPath()).indexOf("\"1\"=") < readAll(settingsPath()).indexOf("\"2\"="));
}

// Reads never create the file, not even the config folder. Once a file exists, reading a key it
// lacks, here a subkey of a key that does exist, leaves its bytes and inode as they were.
void TstSettings::readingNeverCreatesAKey() {
    const SettingsStore store;
    QCOMPARE(store.text(Setting::Language), QString());
    QCOMPARE(store.ReadStringValue(Root::LocalMachine, u"Software\\Anything"_s, u"x"_s), QString());
    QCOMPARE(store.text(Setting::WizardDone), QString());
    QVERIFY(!QFileInfo::exists(settingsPath()));
    QVERIFY(!QFileInfo::exists(m_dir->path() + u"/config"));

    const QByteArray other =
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Other]\n\"a\"=\"b\"\n";
    writeRaw(settingsPath(), other);
    const ino_t inode = inodeOf(settingsPath());
    QCOMPARE(store.text(Setting::Language), QString());
    QCOMPARE(store.ReadStringValue(Root::CurrentUser, u"Software\\Other\\Sub"_s, u"a"_s), QString());
    QCOMPARE(readAll(settingsPath()), other);
    QCOMPARE(inodeOf(settingsPath()), inode);
}

// dword, binary, hex(2) and hex(b) values all read as empty text. The first set adds "1" after the
// section's last value. lastIndexOf finds the blank line that ends the section, and the insert
// goes after the first of its two line breaks, right after the Qword line.
void TstSettings::dwordReadsEmptyAndSurvivesRewrite() {
    const QByteArray before = "Windows Registry Editor Version 5.00\n\n"
                              "[HKEY_CURRENT_USER\\Software\\KorvaMAIL]\n"
                              "\"3\"=dword:00000001\n"
                              "\"Bin\"=hex:de,ad,be,ef\n"
                              "\"Expand\"=hex(2):25,00,41,00,25,00,\\\n"
                              "  00,00\n"
                              "\"Qword\"=hex(b):01,00,00,00,00,00,00,00\n\n";
    writeRaw(settingsPath(), before);
    SettingsStore store;
    QCOMPARE(store.text(Setting::LoadAtStartup), QString());
    QCOMPARE(store.ReadStringValue(Root::CurrentUser, Key, u"Bin"_s), QString());
    QCOMPARE(store.ReadStringValue(Root::CurrentUser, Key, u"Expand"_s), QString());
    QCOMPARE(store.ReadStringValue(Root::CurrentUser, Key, u"Qword"_s), QString());

    store.set(Setting::Language, u"en"_s);
    QByteArray expected = before;
    expected.insert(expected.lastIndexOf("\n\n") + 1, "\"1\"=\"en\"\n");
    QCOMPARE(readAll(settingsPath()), expected);
    QCOMPARE(store.text(Setting::Language), u"en"_s);
    QCOMPARE(store.text(Setting::LoadAtStartup), QString());

    // Written as a string, the value takes the dword's place.
    store.set(Setting::LoadAtStartup, u"0"_s);
    // The flag now reads the text as stored, and the file differs from before in that one line
    // only.
    QCOMPARE(store.text(Setting::LoadAtStartup), u"0"_s);
    QCOMPARE(readAll(settingsPath()), QByteArray(expected).replace("\"3\"=dword:00000001", "\"3\"=\"0\""));
}

// Rows give a line for value "1" and the text ReadStringValue must return. hex(1) text ends at its
// first zero pair, so a leading zero pair reads as empty, and a raw NUL inside quotes ends the
// text there. The raw-zero row is built with an explicit length of 11 so that its NUL and the
// bytes after it stay in the line.
void TstSettings::embeddedNul_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("text");
    QTest::newRow("terminating zero, hex(1)") << QByteArray("\"1\"=hex(1):65,00,6e,00,00,00") << u"en"_s;
    QTest::newRow("zero inside, hex(1)") << QByteArray("\"1\"=hex(1):65,00,00,00,6e,00") << u"e"_s;
    QTest::newRow("zero first, hex(1)") << QByteArray("\"1\"=hex(1):00,00,65,00") << QString();
    QTest::newRow("raw zero byte in quotes") << QByteArray("\"1\"=\"de\0xx\"", 11) << u"de"_s;
}

void TstSettings::embeddedNul() {
    QFETCH(QByteArray, line);
    QFETCH(QString, text);
    // The "2" line after the tested one shows that parsing goes on past a NUL in the line before
    // it.
    writeRaw(settingsPath(), "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\KorvaMAIL]\n" +
                                 line + "\n\"2\"=\"True\"\n");
    const SettingsStore store;
    // The text as the file holds it; as a language, only "en" and "de" of these are of use.
    QCOMPARE(store.ReadStringValue(Root::CurrentUser, Key, u"1"_s), text);
    // text(Language) accepts only es, en and de. So the "e" row reads empty here, while
    // ReadStringValue above still returns "e".
    QCOMPARE(store.text(Setting::Language), text == u"e" ? QString() : text);
    QCOMPARE(store.text(Setting::WizardDone), u"True"_s);
}

// A text holding a NUL is written as hex(1) with every character, NUL included, yet reading stops
// at the NUL and gives "en".
void TstSettings::writeTextWithNul() {
    SettingsStore store;
    store.set(Setting::Language, QString(u"en\0garbage"_s));
    QCOMPARE(store.text(Setting::Language), u"en"_s);
    QVERIFY(readAll(settingsPath()).contains("\"1\"=hex(1):65,00,6e,00,00,00,67,00"));
}

// The same hand-edited content as UTF-8 with CR LF, UTF-8 with LF, UTF-8 with a byte order mark,
// and UTF-16LE with its byte order mark.
void TstSettings::handEditedFileWithEscapes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QStringEncoder utf16(QStringConverter::Utf16LE);
    QTest::newRow("UTF-8, CR LF") << HandEdited;
    QTest::newRow("UTF-8, LF") << QByteArray(HandEdited).replace("\r\n", "\n");
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF" + HandEdited);
    QTest::newRow("UTF-16LE with BOM (regedit)")
        << QByteArray(QByteArray("\xFF\xFE", 2) + QByteArray(utf16(QString::fromUtf8(HandEdited))));
}

// Every encoding must give the same values. The hex(2) value and the dword stored for
// LoadAtStartup read as empty.
void TstSettings::handEditedFileWithEscapes() {
    QFETCH(QByteArray, bytes);
    writeRaw(settingsPath(), bytes);
    SettingsStore store;
    QCOMPARE(store.text(Setting::Language), u"de"_s);
    QCOMPARE(store.ReadStringValue(Root::CurrentUser, Key, u"Path"_s), u"C:\\Program Files\\KorvaMAIL\\"_s);
    QCOMPARE(store.ReadStringValue(Root::CurrentUser, Key, u"Quote"_s), u"he said \"hello\""_s);
    QCOMPARE(store.ReadStringValue(Root::CurrentUser, Key, u"Expand"_s), QString());
    QCOMPARE(store.text(Setting::LoadAtStartup), QString());

    // A rewrite (UTF-8, LF) keeps every line it did not change.
    store.WriteStringValue(Root::CurrentUser, Key, u"Quote"_s, u"she said \"bye\""_s);
    // Whatever the input encoding, the rewrite comes out as UTF-8 with LF and no byte order mark,
    // so all four rows expect the same bytes. Only the Quote line differs, escaped again.
    QByteArray expected = QByteArray(HandEdited).replace("\r\n", "\n");
    expected.replace("\"Quote\"=\"he said \\\"hello\\\"\"", "\"Quote\"=\"she said \\\"bye\\\"\"");
    QCOMPARE(readAll(settingsPath()), expected);
    QCOMPARE(store.ReadStringValue(Root::CurrentUser, Key, u"Path"_s), u"C:\\Program Files\\KorvaMAIL\\"_s);
    QCOMPARE(store.ReadStringValue(Root::CurrentUser, Key, u"Quote"_s), u"she said \"bye\""_s);
}

// Key and value names in other cases are found both by setting and by name. A rewrite keeps the
// file's own spellings and adds no new section or line.
void TstSettings::namesAndKeysIgnoreCase() {
    writeRaw(settingsPath(), "Windows Registry Editor Version 5.00\n\n"
                             "[hkey_current_user\\software\\KORVAMAIL]\n"
                             "\"pophost\"=\"pop.test.example:2110\"\n");
    SettingsStore store;
    QCOMPARE(store.text(Setting::PopHost), u"pop.test.example:2110"_s);
    QCOMPARE(store.ReadStringValue(Root::CurrentUser, u"SOFTWARE\\korvamail"_s, u"POPHOST"_s),
             u"pop.test.example:2110"_s);
    store.set(Setting::PopHost, u"other.example"_s);
    QCOMPARE(readAll(settingsPath()), QByteArray("Windows Registry Editor Version 5.00\n\n"
                                                 "[hkey_current_user\\software\\KORVAMAIL]\n"
                                                 "\"pophost\"=\"other.example\"\n"));
}

// Deleting LoadAtStartup removes its line, leaving "1" as the section's only value, and the
// rewritten file keeps mode 0600.
void TstSettings::deleteValue() {
    SettingsStore store;
    store.set(Setting::Language, u"en"_s);
    store.set(Setting::LoadAtStartup, u"1"_s);
    store.DeleteValue(Root::CurrentUser, Key, settingName(Setting::LoadAtStartup));
    QCOMPARE(store.text(Setting::LoadAtStartup), QString());
    QCOMPARE(store.text(Setting::Language), u"en"_s);
    QVERIFY(readAll(settingsPath()).contains("[HKEY_CURRENT_USER\\Software\\KorvaMAIL]\n\"1\"=\"en\"\n"));
    QCOMPARE(modeOf(settingsPath()), 0600u);
}

// DeleteValue with no file creates neither file nor folder. With a file, deleting a value or key
// that is not there does not rewrite it, so inode and bytes stay the same.
void TstSettings::deleteMissingValueLeavesFileAlone() {
    SettingsStore store;
    store.DeleteValue(Root::CurrentUser, Key, settingName(Setting::LoadAtStartup)); // no file at all
    QVERIFY(!QFileInfo::exists(m_dir->path() + u"/config"));

    store.set(Setting::Language, u"en"_s);
    const ino_t inode = inodeOf(settingsPath());
    const QByteArray before = readAll(settingsPath());
    store.DeleteValue(Root::CurrentUser, Key, settingName(Setting::LoadAtStartup));
    store.DeleteValue(Root::CurrentUser, u"Software\\Nowhere"_s, settingName(Setting::Language));
    QCOMPARE(inodeOf(settingsPath()), inode); // not even rewritten
    QCOMPARE(readAll(settingsPath()), before);
}

// The temporary file runs into the file-size limit part of the way through (as on a full disk). This works for
// root too, which permission bits would not stop.
void TstSettings::failedWriteHalfWayKeepsOldFile() {
    SettingsStore store;
    store.set(Setting::Language, u"es"_s);
    store.set(Setting::WizardDone, u"True"_s);
    const QByteArray before = readAll(settingsPath());
    const ino_t inode = inodeOf(settingsPath());

    // Going past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process; with the signal
    // ignored, the oversized write fails with an error instead. 100000 characters are far beyond
    // the 4096-byte limit. Limit and handler are put back right after that one write, before the
    // checks.
    struct rlimit old {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    store.WriteStringValue(Root::CurrentUser, Key, u"Big"_s, QString(100000, u'x'));
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, oldHandler);

    // The failed write leaves the old bytes and the same inode, removes its temporary file, and
    // stores nothing: Language still reads es and Big reads empty.
    QCOMPARE(readAll(settingsPath()), before);
    QCOMPARE(inodeOf(settingsPath()), inode);
    QVERIFY(!QFileInfo::exists(atomicTempPath(settingsPath())));
    QCOMPARE(store.text(Setting::Language), u"es"_s);
    QCOMPARE(store.ReadStringValue(Root::CurrentUser, Key, u"Big"_s), QString());

    // With room again, the same write goes through.
    store.WriteStringValue(Root::CurrentUser, Key, u"Big"_s, QString(100000, u'x'));
    QCOMPARE(store.ReadStringValue(Root::CurrentUser, Key, u"Big"_s), QString(100000, u'x'));
}

// A folder at the temporary file's name makes both the set and the delete fail. The file keeps
// "de", and the folder stays with its content.
void TstSettings::squattedTemporaryNameKeepsOldFile() {
    SettingsStore store;
    store.set(Setting::Language, u"de"_s);
    const QByteArray before = readAll(settingsPath());
    QVERIFY(QDir().mkpath(atomicTempPath(settingsPath()) + u"/inside"));

    store.set(Setting::Language, u"en"_s);
    store.DeleteValue(Root::CurrentUser, Key, settingName(Setting::Language));
    QCOMPARE(readAll(settingsPath()), before);
    QCOMPARE(store.text(Setting::Language), u"de"_s);
    QVERIFY(QFileInfo(atomicTempPath(settingsPath()) + u"/inside").isDir()); // not ours to remove
}

// A regular file left at the temporary name does not block the write and is gone afterwards.
void TstSettings::leftoverTemporaryFileIsReplaced() {
    writeRaw(atomicTempPath(settingsPath()), "half a file from an interrupted write");
    const QString elsewhere = m_dir->path() + u"/elsewhere";
    writeRaw(elsewhere, "not to be touched");
    SettingsStore store;
    store.set(Setting::Language, u"en"_s);
    QCOMPARE(store.text(Setting::Language), u"en"_s);
    QVERIFY(!QFileInfo::exists(atomicTempPath(settingsPath())));

    // A link in the temporary file's place is not written through.
    QVERIFY(QFile::link(elsewhere, atomicTempPath(settingsPath())));
    // The write still succeeds, and the file the link points to keeps its bytes.
    store.set(Setting::Language, u"es"_s);
    QCOMPARE(store.text(Setting::Language), u"es"_s);
    QCOMPARE(readAll(elsewhere), QByteArray("not to be touched"));
}

// No row may be treated as a settings file: one lacks the header, one is random bytes, one is
// UTF-16 without a byte order mark, one has a cut-off header. The last is a valid file padded past
// 2 MiB, which reads empty although its start is valid, so a size limit at or below that size
// rejects it.
void TstSettings::damagedFileReadsEmpty_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("no header") << QByteArray("[HKEY_CURRENT_USER\\Software\\KorvaMAIL]\n\"1\"=\"en\"\n");
    QTest::newRow("binary") << QByteArray("\0\x01\x02\xff\xfe\x80garbage\0\0", 15);
    QTest::newRow("UTF-16 without BOM") << QByteArray("W\0i\0n\0d\0o\0w\0s\0 \0R\0e\0g\0i\0s\0t\0r\0y\0", 32);
    QTest::newRow("truncated header") << QByteArray("Windows Regis");
    QTest::newRow("far too large") << QByteArray("Windows Registry Editor Version 5.00\n\n"
                                                 "[HKEY_CURRENT_USER\\Software\\KorvaMAIL]\n\"1\"=\"en\"\n" +
                                                 QByteArray(2 * 1024 * 1024, ';'));
}

// A damaged file is neither read nor changed by a delete. The first set moves its bytes aside to
// the same name plus ".damaged", then writes a new file holding only the new value, so Language
// stays empty.
void TstSettings::damagedFileReadsEmpty() {
    QFETCH(QByteArray, bytes);
    writeRaw(settingsPath(), bytes);
    SettingsStore store;
    QCOMPARE(store.text(Setting::Language), QString());
    store.DeleteValue(Root::CurrentUser, Key, settingName(Setting::Language));
    QCOMPARE(readAll(settingsPath()), bytes); // nothing to delete in a file that is not ours

    // The first write starts afresh and keeps the damaged file beside it.
    store.set(Setting::LoadAtStartup, u"1"_s);
    QCOMPARE(store.text(Setting::LoadAtStartup), u"1"_s);
    QCOMPARE(store.text(Setting::Language), QString());
    QCOMPARE(readAll(settingsPath() + u".damaged"), bytes);
    QVERIFY(readAll(settingsPath()).startsWith("Windows Registry Editor Version 5.00\n"));
}

void TstSettings::pathThatIsNotAFile() {
    // A folder in the file's place: reads are empty, writes change nothing, nothing crashes.
    QVERIFY(QDir().mkpath(settingsPath()));
    SettingsStore store;
    QCOMPARE(store.text(Setting::Language), QString());
    store.set(Setting::Language, u"en"_s);
    store.DeleteValue(Root::CurrentUser, Key, settingName(Setting::Language));
    QVERIFY(QFileInfo(settingsPath()).isDir());
    QVERIFY(QDir().rmdir(settingsPath()));

    // A named pipe is neither opened (which would block) nor replaced.
    QCOMPARE(::mkfifo(QFile::encodeName(settingsPath()).constData(), 0600), 0);
    QCOMPARE(store.text(Setting::Language), QString());
    store.set(Setting::Language, u"en"_s);
    // lstat does not follow links, so S_ISFIFO checks that the entry itself is still the pipe
    // after the write.
    struct stat st {};
    QCOMPARE(::lstat(QFile::encodeName(settingsPath()).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
}

// Through a symbolic link the store reads the target, and its write updates the target's content
// while the link itself stays a link.
void TstSettings::symlinkedFileStaysLinked() {
    const QString real = m_dir->path() + u"/dotfiles/settings.reg";
    writeRaw(real, "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\KorvaMAIL]\n\"1\"=\"es\"\n");
    QVERIFY(QDir().mkpath(QFileInfo(settingsPath()).absolutePath()));
    QVERIFY(QFile::link(real, settingsPath()));
    SettingsStore store;
    QCOMPARE(store.text(Setting::Language), u"es"_s);
    store.set(Setting::Language, u"de"_s);
    QVERIFY(QFileInfo(settingsPath()).isSymLink());
    QCOMPARE(store.text(Setting::Language), u"de"_s);
    QVERIFY(readAll(real).contains("\"1\"=\"de\""));
}

// A value under the machine root, one in a subkey and the run list all go into the same file, each
// in its own section, and each reads back only under its own root and key. No autostart entry is
// made.
void TstSettings::otherRootsAndKeys() {
    SettingsStore store;
    store.WriteStringValue(Root::LocalMachine, u"Software\\KorvaMAIL"_s, settingName(Setting::Language), u"machine"_s);
    store.set(Setting::Language, u"user"_s);
    store.WriteStringValue(Root::CurrentUser, u"Software\\KorvaMAIL\\Sub"_s, settingName(Setting::Language), u"sub"_s);
    // The Run list of the current user is an ordinary key of the file; only the machine's is the autostart entry.
    store.WriteStringValue(Root::CurrentUser, QString::fromUtf16(RunKey), QString::fromUtf16(RunValue), u"/x"_s);
    QCOMPARE(store.ReadStringValue(Root::LocalMachine, Key, settingName(Setting::Language)), u"machine"_s);
    QCOMPARE(store.ReadStringValue(Root::CurrentUser, Key, settingName(Setting::Language)), u"user"_s);
    QCOMPARE(store.ReadStringValue(Root::CurrentUser, u"Software\\KorvaMAIL\\Sub"_s, settingName(Setting::Language)),
             u"sub"_s);
    QCOMPARE(store.ReadStringValue(Root::CurrentUser, QString::fromUtf16(RunKey), QString::fromUtf16(RunValue)),
             u"/x"_s);
    QVERIFY(!QFileInfo::exists(store.autostartPath()));
    const QByteArray file = readAll(settingsPath());
    QVERIFY(file.contains("[HKEY_LOCAL_MACHINE\\Software\\KorvaMAIL]\n\"1\"=\"machine\"\n"));
    QVERIFY(file.contains("[HKEY_CURRENT_USER\\Software\\KorvaMAIL\\Sub]\n\"1\"=\"sub\"\n"));
}

// An empty name, a name with a line break and a key with brackets are all refused. None of them
// creates the file, and the empty name reads nothing.
void TstSettings::unusableNames() {
    SettingsStore store;
    store.WriteStringValue(Root::CurrentUser, Key, QString(), u"default value"_s);
    store.WriteStringValue(Root::CurrentUser, Key, u"two\nlines"_s, u"x"_s);
    store.WriteStringValue(Root::CurrentUser, u"Software\\[odd]"_s, settingName(Setting::Language), u"x"_s);
    QVERIFY(!QFileInfo::exists(settingsPath()));
    QCOMPARE(store.ReadStringValue(Root::CurrentUser, Key, QString()), QString());

    // A name with quotes and backslashes is escaped like a text.
    store.WriteStringValue(Root::CurrentUser, Key, u"a \"b\" \\c"_s, u"d"_s);
    QCOMPARE(store.ReadStringValue(Root::CurrentUser, Key, u"a \"b\" \\c"_s), u"d"_s);
    QVERIFY(readAll(settingsPath()).contains("\"a \\\"b\\\" \\\\c\"=\"d\""));
}

// With nothing stored, every accessor gives its default, and the default service word is ten
// lower-case letters. Reading a default does not write it to the file.
void TstSettings::implementerValuesAndDefaults() {
    SettingsStore store;
    QCOMPARE(store.popHost(), (HostPort{u"pop.korvamail.example"_s, 110}));
    QCOMPARE(store.webHost(), (WebOrigin{true, {u"www.korvamail.example"_s, 443}}));
    QCOMPARE(store.commandPacingMs(), 500);
    QCOMPARE(store.caFile(), QString());
    QCOMPARE(store.serviceWord(), defaultServiceWord());
    QCOMPARE(defaultServiceWord().size(), 10);
    for (QChar c : defaultServiceWord())
        QVERIFY(c >= u'a' && c <= u'z');
    QCOMPARE(store.text(Setting::PopHost), defaultPopHost());
    QVERIFY(!QFileInfo::exists(settingsPath())); // defaults are not written

    store.set(Setting::PopHost, u"127.0.0.1:2110"_s);
    store.set(Setting::WebHost, u"[::1]:8080"_s);
    store.set(Setting::ServiceWord, u"abcdefghij"_s);
    store.set(Setting::CommandPacingMs, u"0"_s);
    store.set(Setting::CaFile, u"/etc/ssl/private CA.pem"_s);
    // A port after the host is split off, and the brackets around the IPv6 address are removed;
    // the CA path keeps its blank.
    QCOMPARE(store.popHost(), (HostPort{u"127.0.0.1"_s, 2110}));
    QCOMPARE(store.webHost(), (WebOrigin{true, {u"::1"_s, 8080}}));
    QCOMPARE(store.caFile(), u"/etc/ssl/private CA.pem"_s);
    QCOMPARE(store.serviceWord(), u"abcdefghij"_s);
    QCOMPARE(store.commandPacingMs(), 0);

    // An unusable port falls back to 110 but keeps the host. An empty host takes the default web
    // host, keeps the stored port 8080, and stays HTTPS.
    store.set(Setting::PopHost, u"pop.example:notaport"_s);
    store.set(Setting::WebHost, u":8080"_s);
    QCOMPARE(store.popHost(), (HostPort{u"pop.example"_s, 110}));
    QCOMPARE(store.webHost(), (WebOrigin{true, {u"www.korvamail.example"_s, 8080}}));
    // Without a host the default host is used, with the scheme and port as stored.
    store.set(Setting::WebHost, u"http://"_s);
    QCOMPARE(store.webHost(), (WebOrigin{false, {u"www.korvamail.example"_s, 80}}));
    store.set(Setting::WebHost, u"http://web.example:8080"_s);
    QCOMPARE(store.webHost(), (WebOrigin{false, {u"web.example"_s, 8080}}));

    // Text, a negative, 60001, a fraction and an 11-digit number each fall back to 500. Blanks
    // around a number in range are allowed, as 250 shows.
    const QStringList badPacing{u"abc"_s, u"-1"_s, u"60001"_s, u"1.5"_s, u"99999999999"_s};
    for (const QString& bad : badPacing) {
        store.set(Setting::CommandPacingMs, bad);
        QCOMPARE(store.commandPacingMs(), 500);
    }
    store.set(Setting::CommandPacingMs, u" 250 "_s);
    QCOMPARE(store.commandPacingMs(), 250);

    // The bounds of a mail check: 0 seconds means none; a mailbox of 0 MB would hold nothing.
    QCOMPARE(store.passBudgetSeconds(), 45);
    QCOMPARE(store.maxMailboxMB(), 1024);
    // So the budget keeps 0 but the mailbox goes back to 1024. A negative budget goes back to 45,
    // and the blanks around 64 are trimmed.
    store.set(Setting::PassBudgetSeconds, u"0"_s);
    store.set(Setting::MaxMailboxMB, u"0"_s);
    QCOMPARE(store.passBudgetSeconds(), 0);
    QCOMPARE(store.maxMailboxMB(), 1024);
    store.set(Setting::PassBudgetSeconds, u"-5"_s);
    store.set(Setting::MaxMailboxMB, u" 64 "_s);
    QCOMPARE(store.passBudgetSeconds(), 45);
    QCOMPARE(store.maxMailboxMB(), 64);
}

// Settings files written so far name their values so; a rename would silently lose them.
void TstSettings::storedNamesNeverChange() {
    // The stored names in settingRows order: the first five are digits, the rest spell out the
    // setting. settingRow must find, for each setting, the row that lists it.
    QStringList names;
    for (const SettingRow& row : settingRows())
        names.append(row.name.toString());
    QCOMPARE(names,
             (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"PopHost"_s, u"WebHost"_s, u"ServiceWord"_s,
                          u"CommandPacingMs"_s, u"ListenPort"_s, u"CaFile"_s, u"PopSecurity"_s, u"PassBudgetSeconds"_s,
                          u"MaxMailboxMB"_s, u"TlsHosts"_s, u"KeepMessages"_s, u"DebugLog"_s}));
    for (const SettingRow& row : settingRows())
        QCOMPARE(settingRow(row.setting).name, row.name);
}

// Each row picks a setting, the text stored for it, and a code for what storedFlag and flag must
// give. A box is on for any number but 0 and off for other text. The port notice is on only for
// exactly "1". The wizard marker is on for any stored text. KeepMessages and the port notice read
// as on when nothing is stored.
void TstSettings::flagsReadByTheirRows_data() {
    QTest::addColumn<int>("setting");
    QTest::addColumn<QString>("stored"); // null: nothing stored
    QTest::addColumn<int>("expected");   // -1: nothing stored, reads off; 0: off; 1: on; 2: nothing stored, reads on
    const int box = int(Setting::LoadAtStartup);
    const int onlyOne = int(Setting::ShowPortNotice);
    const int marker = int(Setting::WizardDone);
    QTest::newRow("box, 1") << box << u"1"_s << 1;
    QTest::newRow("box, 0") << box << u"0"_s << 0;
    QTest::newRow("box, any other number ticks") << box << u"2"_s << 1;
    QTest::newRow("box, not a number") << box << u"yes"_s << 0;
    QTest::newRow("box, nothing stored") << box << QString() << -1;
    QTest::newRow("update box, 0") << int(Setting::AutoUpdate) << u"0"_s << 0;
    QTest::newRow("port notice, 1") << onlyOne << u"1"_s << 1;
    QTest::newRow("port notice, 0") << onlyOne << u"0"_s << 0;
    QTest::newRow("port notice, only 1 itself is on") << onlyOne << u"2"_s << 0;
    QTest::newRow("port notice, 1 with a blank") << onlyOne << u" 1"_s << 0;
    QTest::newRow("port notice, nothing stored: the README's default") << onlyOne << QString() << 2;
    QTest::newRow("wizard, True") << marker << u"True"_s << 1;
    QTest::newRow("wizard, any text counts") << marker << u"0"_s << 1;
    QTest::newRow("wizard, nothing stored") << marker << QString() << -1;
    // On unless turned off: anything that does not read as on keeps mail off the disk.
    const int keep = int(Setting::KeepMessages);
    QTest::newRow("keep messages, nothing stored") << keep << QString() << 2;
    QTest::newRow("keep messages, 1") << keep << u"1"_s << 1;
    QTest::newRow("keep messages, 0") << keep << u"0"_s << 0;
    QTest::newRow("keep messages, not a number") << keep << u"no"_s << 0;
}

// storedFlag has a value whenever something was stored, even text that reads as off. flag adds in
// the default, so it is true for codes 1 and 2.
void TstSettings::flagsReadByTheirRows() {
    QFETCH(int, setting);
    QFETCH(QString, stored);
    QFETCH(int, expected);
    SettingsStore store;
    if (!stored.isNull())
        store.set(Setting(setting), stored);
    const std::optional<bool> flag = store.storedFlag(Setting(setting));
    QCOMPARE(flag.has_value(), expected == 0 || expected == 1);
    QCOMPARE(store.flag(Setting(setting)), expected >= 1);
    if (Setting(setting) == Setting::KeepMessages)
        QCOMPARE(store.keepMessages(), expected >= 1);
}

// A stored port counts only from 1 to 65535, with blanks around it allowed. Anything else, or
// nothing stored, gives 110.
void TstSettings::listenPort_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("port");
    QTest::newRow("nothing stored") << QString() << 110;
    QTest::newRow("a port") << u"2110"_s << 2110;
    QTest::newRow("blanks around it") << u" 995 "_s << 995;
    QTest::newRow("highest") << u"65535"_s << 65535;
    QTest::newRow("zero") << u"0"_s << 110;
    QTest::newRow("too high") << u"65536"_s << 110;
    QTest::newRow("negative") << u"-1"_s << 110;
    QTest::newRow("not a number") << u"pop3"_s << 110;
}

void TstSettings::listenPort() {
    QFETCH(QString, stored);
    QFETCH(int, port);
    SettingsStore store;
    if (!stored.isNull())
        store.set(Setting::ListenPort, stored);
    QCOMPARE(int(store.listenPort()), port);
}

// Only the exact words auto, starttls, tls and none count, in any case and with surrounding
// blanks. Anything else reads as auto: part of a word, a longer word, two words, a bare "|", an
// inner blank.
void TstSettings::popSecurity_data() {
    QTest::addColumn<QString>("stored"); // null: nothing stored
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("security");
    const int autoMode = int(PopSecurity::Auto);
    QTest::newRow("nothing stored") << QString() << u"auto"_s << autoMode;
    QTest::newRow("auto") << u"auto"_s << u"auto"_s << autoMode;
    QTest::newRow("starttls") << u"starttls"_s << u"starttls"_s << int(PopSecurity::StartTls);
    QTest::newRow("tls") << u"tls"_s << u"tls"_s << int(PopSecurity::Tls);
    QTest::newRow("none") << u"none"_s << u"none"_s << int(PopSecurity::None);
    QTest::newRow("capitals") << u"TLS"_s << u"tls"_s << int(PopSecurity::Tls);
    QTest::newRow("blanks around") << u" StartTLS "_s << u"starttls"_s << int(PopSecurity::StartTls);
    QTest::newRow("blank") << u" "_s << u"auto"_s << autoMode;
    QTest::newRow("unknown word") << u"ssl"_s << u"auto"_s << autoMode;
    QTest::newRow("part of a word") << u"start"_s << u"auto"_s << autoMode;
    QTest::newRow("word and more") << u"tlsv1"_s << u"auto"_s << autoMode;
    QTest::newRow("two words") << u"tls|none"_s << u"auto"_s << autoMode;
    QTest::newRow("the separator") << u"|"_s << u"auto"_s << autoMode;
    QTest::newRow("blank inside") << u"start tls"_s << u"auto"_s << autoMode;
}

// choice gives the recognised word in lower case and popSecurity the matching enum. text gives the
// stored text unchanged, or "auto" when nothing was stored.
void TstSettings::popSecurity() {
    QFETCH(QString, stored);
    QFETCH(QString, word);
    QFETCH(int, security);
    SettingsStore store;
    if (!stored.isNull())
        store.set(Setting::PopSecurity, stored);
    QCOMPARE(store.choice(Setting::PopSecurity), word);
    QCOMPARE(int(store.popSecurity()), security);
    QCOMPARE(store.text(Setting::PopSecurity), stored.isEmpty() ? u"auto"_s : stored); // the text stays as stored
}

// A language without texts would leave every window blank: it reads as none chosen, and stays in the file until
// the first-start window stores a choice over it.
void TstSettings::languageOnlyOfTheThree_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("read");
    QTest::newRow("es") << u"es"_s << u"es"_s;
    QTest::newRow("en") << u"en"_s << u"en"_s;
    QTest::newRow("de") << u"de"_s << u"de"_s;
    QTest::newRow("nothing stored") << QString() << QString();
    QTest::newRow("capitals") << u"EN"_s << QString();
    QTest::newRow("blank after it") << u"de "_s << QString();
    QTest::newRow("two of them") << u"es en"_s << QString();
    QTest::newRow("another language") << u"fr"_s << QString();
    QTest::newRow("a name") << u"English"_s << QString();
    QTest::newRow("part of one") << u"e"_s << QString();
}

// Each row is compared twice. Through text, which accepts only an exact es, en or de. And raw,
// through ReadStringValue under name "1".
void TstSettings::languageOnlyOfTheThree() {
    QFETCH(QString, stored);
    QFETCH(QString, read);
    SettingsStore store;
    if (!stored.isNull())
        store.set(Setting::Language, stored);
    QCOMPARE(store.text(Setting::Language), read);
    // Reading leaves the hand-made text where it is.
    QCOMPARE(store.ReadStringValue(Root::CurrentUser, Key, u"1"_s), stored.isNull() ? QString() : stored);
}

// The file may be edited by hand while the program runs: nothing read earlier is remembered.
void TstSettings::everyReadGoesToTheFile() {
    // After three writes through the store, the file is replaced from outside with other values
    // and no "2" line. Each later read must show the new file: another language, the wizard flag
    // off, the new host and port, and a pacing of 40.
    SettingsStore store;
    store.set(Setting::Language, u"en"_s);
    store.setFlag(Setting::WizardDone, true);
    store.set(Setting::PopHost, u"pop.one.example"_s);
    QCOMPARE(store.text(Setting::Language), u"en"_s);
    QVERIFY(store.flag(Setting::WizardDone));
    QCOMPARE(store.popHost(), (HostPort{u"pop.one.example"_s, 110}));
    // setFlag on WizardDone stores the text True, not "1".
    QVERIFY(readAll(settingsPath()).contains("\"2\"=\"True\"\n"));

    writeRaw(settingsPath(), "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\KorvaMAIL]\n"
                             "\"1\"=\"de\"\n\"PopHost\"=\"pop.two.example:2110\"\n\"CommandPacingMs\"=\"40\"\n");
    QCOMPARE(store.text(Setting::Language), u"de"_s);
    QVERIFY(!store.flag(Setting::WizardDone));
    QCOMPARE(store.popHost(), (HostPort{u"pop.two.example"_s, 2110}));
    QCOMPARE(store.commandPacingMs(), 40);
}

QTEST_GUILESS_MAIN(TstSettings)
#include "tst_settings.moc"
