// CurrentLanguage: read from the settings once, changed by a choice that is stored and announced.
#include "platform/language_setting.h"
#include "platform/settings.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace postern;
using namespace Qt::StringLiterals;

class TestLanguageSetting : public QObject {
    Q_OBJECT

private slots:
    void startsWithTheStoredLanguage_data();
    void startsWithTheStoredLanguage();
    void choiceIsStoredAndAnnounced();
    void selectionIsStoredWithoutBeingSpoken();
};

// Only a stored code the program knows is taken up. "EN" in capitals and the unknown "fr" both
// give an empty code, so the match is case-sensitive.
void TestLanguageSetting::startsWithTheStoredLanguage_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("code");
    QTest::newRow("German") << u"de"_s << u"de"_s;
    QTest::newRow("nothing stored") << QString() << QString();
    QTest::newRow("capitals: none") << u"EN"_s << QString();
    QTest::newRow("unknown: none") << u"fr"_s << QString();
}

void TestLanguageSetting::startsWithTheStoredLanguage() {
    QFETCH(QString, stored);
    QFETCH(QString, code);
    // Each row gets a fresh temporary folder for the settings file and the autostart file, so no
    // row sees another row's stored language.
    QTemporaryDir dir;
    SettingsStore settings(dir.filePath(u"settings.reg"_s), dir.filePath(u"auto.desktop"_s));
    // A null row leaves the setting unset instead of storing a value.
    if (!stored.isNull())
        settings.set(Setting::Language, stored);
    // LanguageSetting reads the stored code when it is constructed, so the setting must be written
    // before this line.
    const LanguageSetting language(settings);
    QCOMPARE(language.code(), code);
}

void TestLanguageSetting::choiceIsStoredAndAnnounced() {
    QTemporaryDir dir;
    SettingsStore settings(dir.filePath(u"settings.reg"_s), dir.filePath(u"auto.desktop"_s));
    settings.set(Setting::Language, u"en"_s);
    LanguageSetting language(settings);
    // The spy is attached after construction, so it counts only the calls to choose.
    QSignalSpy changed(&language, &LanguageSetting::changed);

    language.choose(u"es"_s);
    QCOMPARE(language.code(), u"es"_s);
    QCOMPARE(settings.text(Setting::Language), u"es"_s);
    QCOMPARE(changed.count(), 1);
    // The changed signal carries the new code as its first argument.
    QCOMPARE(changed.at(0).at(0).toString(), u"es"_s);

    // Confirming the language already spoken is announced too: the readers put their texts up again.
    language.choose(u"es"_s);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(settings.text(Setting::Language), u"es"_s);
}

void TestLanguageSetting::selectionIsStoredWithoutBeingSpoken() {
    QTemporaryDir dir;
    SettingsStore settings(dir.filePath(u"settings.reg"_s), dir.filePath(u"auto.desktop"_s));
    LanguageSetting language(settings);
    QSignalSpy changed(&language, &LanguageSetting::changed);

    // store writes the setting, but code() stays as it was and no changed signal is sent. Only a
    // LanguageSetting constructed later reads the new value.
    language.store(u"en"_s);
    QCOMPARE(settings.text(Setting::Language), u"en"_s);
    QVERIFY(language.code().isEmpty());
    QCOMPARE(changed.count(), 0);
    // The next start takes the stored code up.
    QCOMPARE(LanguageSetting(settings).code(), u"en"_s);
}

QTEST_GUILESS_MAIN(TestLanguageSetting)
#include "tst_language_setting.moc"
