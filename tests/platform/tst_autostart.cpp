// RunEntry: the desktop's autostart entry that stands in for the machine-wide Run value.
#include "files/files.h"
#include "platform/atomicfile.h"
#include "platform/autostart.h"
#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace postern;
using postern::test::readAll;
using namespace Qt::StringLiterals;

namespace {

// The key and value names the tests hand to the store, converted once from the library's UTF-16
// constants.
const QString Run = QString::fromUtf16(RunKey);
const QString Name = QString::fromUtf16(RunValue);

// The keys of the [Desktop Entry] group, each once.
QMap<QString, QString> keysOf(const QByteArray& entry) {
    QMap<QString, QString> keys;
    const QStringList lines = QString::fromUtf8(entry).split(u'\n', Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype eq = lines[i].indexOf(u'=');
        if (eq > 0 && !keys.contains(lines[i].left(eq)))
            keys.insert(lines[i].left(eq), lines[i].mid(eq + 1));
        else
            keys.insert(u"!bad line "_s + QString::number(i), lines[i]);
    }
    return keys;
}

} // namespace

class TstAutostart : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void execArgument_data();
    void execArgument();
    void execArgumentsOfHandWrittenValues_data();
    void execArgumentsOfHandWrittenValues();
    void runEntryCreatesAndRemovesTheFile();
    void runEntryWithBlanksInThePath();
    void runEntryIsValidDesktopEntry();
    void runKeyComparesWithoutCase();
    void deletingAMissingEntryChangesNothing();
    void rewriteReplacesAtomically();
    void handEditedEntryReadsItsProgram();
    void folderInThePlaceOfTheEntry();

private:
    // Where the entry must land, given the XDG_CONFIG_HOME that init sets.
    QString autostartPath() const { return m_dir->path() + u"/config/autostart/KorvaMAIL.desktop"; }
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Each test gets a fresh temporary folder, and the XDG variables point inside it. The store
// therefore puts its settings, cache and autostart entry there and nowhere else; cleanup deletes
// the folder.
void TstAutostart::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->path() + u"/config"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir->path() + u"/cache"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir->path()));
}

void TstAutostart::cleanup() {
    m_dir.reset();
}

// Rows give each program path and its Exec argument as written in the file. A path with blanks or
// reserved characters is double-quoted. Inside quotes, $, backslash, double quote and backtick get
// a backslash, and the desktop-file string escaping doubles that backslash again, so "/srv/$x" is
// written with two backslashes before the $. Percent is doubled whether quoted or not; a single
// quote only forces quoting.
void TstAutostart::execArgument_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("inFile");

    QTest::newRow("plain") << u"/opt/korvamail/postern"_s << u"/opt/korvamail/postern"_s;
    QTest::newRow("blank") << u"/home/ana/My Apps/postern"_s << u"\"/home/ana/My Apps/postern\""_s;
    QTest::newRow("dollar") << u"/srv/$x/postern"_s << u"\"/srv/\\\\$x/postern\""_s;
    QTest::newRow("backslash") << u"/a\\b/postern"_s << u"\"/a\\\\\\\\b/postern\""_s;
    QTest::newRow("double quote") << u"/a\"b/postern"_s << u"\"/a\\\\\"b/postern\""_s;
    QTest::newRow("backtick") << u"/a`b/postern"_s << u"\"/a\\\\`b/postern\""_s;
    QTest::newRow("single quote") << u"/o'neil/postern"_s << u"\"/o'neil/postern\""_s;
    QTest::newRow("percent") << u"/100%/postern"_s << u"/100%%/postern"_s;
    QTest::newRow("percent quoted") << u"/100% sure/postern"_s << u"\"/100%% sure/postern\""_s;
    // Tab and line break are written as the string escapes \t and \n inside quotes.
    QTest::newRow("tab") << u"/a\tb/postern"_s << u"\"/a\\tb/postern\""_s;
    QTest::newRow("line break") << u"/a\nb/postern"_s << u"\"/a\\nb/postern\""_s;
    // Non-ASCII letters, like '=' below, need no quoting.
    QTest::newRow("non-ASCII") << u"/home/jörg/postern"_s << u"/home/jörg/postern"_s;
    QTest::newRow("reserved mix") << u"/x (1)/a&b;c|d<e>f~g*h?i#j/postern"_s
                                  << u"\"/x (1)/a&b;c|d<e>f~g*h?i#j/postern\""_s;
    QTest::newRow("equals sign") << u"/a=b/postern"_s << u"/a=b/postern"_s;
}

// Each row is checked three ways: quoting, parsing the quoted form back to the one program, and
// reading the program out of a whole generated entry.
void TstAutostart::execArgument() {
    QFETCH(QString, program);
    QFETCH(QString, inFile);
    QCOMPARE(autostart::execArgument(program), inFile);
    QCOMPARE(autostart::execArguments(inFile), QStringList{program});
    QCOMPARE(autostart::programOf(autostart::desktopEntry(program)), program);
}

// Values a person might write by hand. Arguments after the program are split off and surrounding
// blanks are ignored. \s stands for a blank, and an unbalanced quote or an empty value yields no
// arguments at all.
void TstAutostart::execArgumentsOfHandWrittenValues_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("with arguments") << u"/usr/bin/postern --hidden"_s
                                    << QStringList{u"/usr/bin/postern"_s, u"--hidden"_s};
    QTest::newRow("extra blanks") << u"  /usr/bin/postern   "_s << QStringList{u"/usr/bin/postern"_s};
    QTest::newRow("\\s escape") << u"\"/a\\sb/postern\""_s << QStringList{u"/a b/postern"_s};
    QTest::newRow("unbalanced quote") << u"\"/a b/postern"_s << QStringList{};
    QTest::newRow("empty") << QString() << QStringList{};
}

void TstAutostart::execArgumentsOfHandWrittenValues() {
    QFETCH(QString, value);
    QFETCH(QStringList, args);
    QCOMPARE(autostart::execArguments(value), args);
}

// Writing the machine-wide Run value creates the autostart file rather than a settings entry. The
// atomic write leaves no temporary file behind, and deleting the value removes the file again.
void TstAutostart::runEntryCreatesAndRemovesTheFile() {
    SettingsStore store;
    QCOMPARE(store.autostartPath(), autostartPath());
    const QString program = u"/opt/korvamail/bin"_s + u"/postern"_s;

    store.WriteStringValue(Root::LocalMachine, Run, Name, program);
    QVERIFY(QFileInfo(autostartPath()).isFile());
    QCOMPARE(store.ReadStringValue(Root::LocalMachine, Run, Name), program);
    QVERIFY(readAll(autostartPath()).contains("\nExec=/opt/korvamail/bin/postern\n"));
    QVERIFY(!QFileInfo::exists(store.filePath())); // the Run value is not a value of the settings file
    QVERIFY(!QFileInfo::exists(atomicTempPath(autostartPath())));

    store.DeleteValue(Root::LocalMachine, Run, Name);
    QVERIFY(!QFileInfo::exists(autostartPath()));
    QCOMPARE(store.ReadStringValue(Root::LocalMachine, Run, Name), QString());
    QVERIFY(QFileInfo(m_dir->path() + u"/config/autostart"_s).isDir()); // the desktop's folder stays
}

void TstAutostart::runEntryWithBlanksInThePath() {
    SettingsStore store;
    const QString program = u"/home/ana/Mis programas/KorvaMAIL $1/postern"_s;
    store.WriteStringValue(Root::LocalMachine, Run, Name, program);
    // Blanks force quotes and the $ gets its doubled backslash, yet reading the value back returns
    // the path unchanged.
    QVERIFY(readAll(autostartPath()).contains("\nExec=\"/home/ana/Mis programas/KorvaMAIL \\\\$1/postern\"\n"));
    // TryExec is a plain path, not an Exec argument: no quotes.
    QVERIFY(readAll(autostartPath()).contains("\nTryExec=/home/ana/Mis programas/KorvaMAIL $1/postern\n"));
    QCOMPARE(store.ReadStringValue(Root::LocalMachine, Run, Name), program);
}

// The entry must open with its single group header and end in a newline. Checked by keysOf, every
// other line must be a unique key=value pair.
void TstAutostart::runEntryIsValidDesktopEntry() {
    SettingsStore store;
    store.WriteStringValue(Root::LocalMachine, Run, Name, u"/opt/k/postern"_s);
    const QByteArray entry = readAll(autostartPath());
    QVERIFY(entry.startsWith("[Desktop Entry]\n"));
    QVERIFY(entry.endsWith("\n"));
    QCOMPARE(entry.count('['), 1);
    const auto keys = keysOf(entry);
    for (auto it = keys.begin(); it != keys.end(); ++it)
        QVERIFY2(!it.key().startsWith(u'!'), qPrintable(it.value()));
    QCOMPARE(keys.value(u"Type"_s), u"Application"_s);
    QCOMPARE(keys.value(u"Name"_s), u"KorvaMAIL"_s);
    QCOMPARE(keys.value(u"Exec"_s), u"/opt/k/postern"_s);
    // Without the program file the desktop skips the entry.
    QCOMPARE(keys.value(u"TryExec"_s), u"/opt/k/postern"_s);
    QCOMPARE(keys.value(u"Terminal"_s), u"false"_s);
    QVERIFY(!keys.contains(u"Hidden"_s)); // Hidden=true would mean "do not start"
}

// Key and value names are matched without regard to case, and a trailing backslash on the key
// still names the same key.
void TstAutostart::runKeyComparesWithoutCase() {
    SettingsStore store;
    store.WriteStringValue(Root::LocalMachine, u"software\\microsoft\\windows\\currentversion\\run"_s, u"korvamail"_s,
                           u"/x/postern"_s);
    QVERIFY(QFileInfo(autostartPath()).isFile());
    QCOMPARE(store.ReadStringValue(Root::LocalMachine, Run, Name), u"/x/postern"_s);
    store.DeleteValue(Root::LocalMachine, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\"_s, u"KORVAMAIL"_s);
    QVERIFY(!QFileInfo::exists(autostartPath()));
}

// Deleting an entry that was never written must not even create the config folder.
void TstAutostart::deletingAMissingEntryChangesNothing() {
    SettingsStore store;
    store.DeleteValue(Root::LocalMachine, Run, Name);
    QVERIFY(!QFileInfo::exists(m_dir->path() + u"/config"_s));
    QCOMPARE(store.ReadStringValue(Root::LocalMachine, Run, Name), QString());
}

// The first write succeeds; the folder then blocks the temporary path, and once it is removed the
// same write goes through.
void TstAutostart::rewriteReplacesAtomically() {
    SettingsStore store;
    store.WriteStringValue(Root::LocalMachine, Run, Name, u"/old/postern"_s);
    // A squatter on the temporary name makes the write fail; the old entry stays whole.
    QVERIFY(QDir().mkpath(atomicTempPath(autostartPath())));
    const QByteArray before = readAll(autostartPath());
    store.WriteStringValue(Root::LocalMachine, Run, Name, u"/new/postern"_s);
    QCOMPARE(readAll(autostartPath()), before);
    QVERIFY(QDir().rmdir(atomicTempPath(autostartPath())));
    store.WriteStringValue(Root::LocalMachine, Run, Name, u"/new/postern"_s);
    QCOMPARE(store.ReadStringValue(Root::LocalMachine, Run, Name), u"/new/postern"_s);
}

// Reading tolerates a hand-edited file: CRLF line ends, a comment before the group, blanks around
// '=' and arguments after the quoted program. The Exec in a later action group is ignored.
void TstAutostart::handEditedEntryReadsItsProgram() {
    QVERIFY(QDir().mkpath(QFileInfo(autostartPath()).absolutePath()));
    QFile f(autostartPath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("# edited\r\n[Desktop Entry]\r\nName=KorvaMAIL\r\nExec = \"/my apps/postern\" --quiet\r\n"
            "Type=Application\r\n\r\n[Desktop Action x]\r\nExec=/other\r\n");
    f.close();
    QCOMPARE(SettingsStore().ReadStringValue(Root::LocalMachine, Run, Name), u"/my apps/postern"_s);
}

// A folder where the entry file should be reads as no value, and neither a write nor a delete
// replaces or removes it.
void TstAutostart::folderInThePlaceOfTheEntry() {
    QVERIFY(QDir().mkpath(autostartPath()));
    SettingsStore store;
    QCOMPARE(store.ReadStringValue(Root::LocalMachine, Run, Name), QString());
    store.WriteStringValue(Root::LocalMachine, Run, Name, u"/x/postern"_s);
    store.DeleteValue(Root::LocalMachine, Run, Name);
    QVERIFY(QFileInfo(autostartPath()).isDir());
}

// No GUI is needed, so the test runs without a display.
QTEST_GUILESS_MAIN(TstAutostart)
#include "tst_autostart.moc"
