/*
 * Data-driven QtTest checks for the catalogue's Lookup, which returns a fixed text for a key and a
 * language code, and LookupCount, which returns a sentence built around a count. Each _data slot
 * calls the catalogue while it builds its rows, so the matching test slot only receives finished
 * strings and decides pass or fail. In edgeCases each row carries a Check value, and that value
 * gives the row's "expected" string its meaning: an exact text, a substring, a step count or the
 * English text whose edge blanks must match. mendedTexts compares exact wording,
 * punctuationAndSpacing scans every line of every key, and counts checks the singular and plural
 * forms for 0, 1, 2 and 21. The anonymous-namespace helpers hold the expected setup lines and the
 * exemptions that decide which keys skip which checks.
 */
#include "catalogue/catalogue.h"

#include <QStringList>
#include <QTest>

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;
using postern::Count;
using postern::Lookup;
using postern::LookupCount;
using postern::Msg;
using postern::MsgCount;

namespace {

// Sets how edgeCases judges a row's text; the meaning of the "expected" column changes with it,
// and some checks, such as NonEmpty and NoTrailingBreak, ignore it and get an empty QString.
enum class Check {
    Equals,          // the text is exactly the expected one
    NonEmpty,        // the text is not empty
    NoTrailingBreak, // the text does not end with CR or LF
    AllowedChars,    // printable ASCII, CR LF and the few accented letters of a Western code page only
    SameEdgeBlanks,  // the same leading and trailing blanks as the expected (English) text
    Contains,        // the expected text occurs in the text (letter case counts)
    Lacks,           // the expected text does not occur in the text (letter case counts)
    LacksAnyCase,    // the expected text does not occur in the text in any letter case
    NumberedSteps,   // name, heading, an empty line, then the steps "1. " to "N. ", N being the expected number
};

// Every per-language loop walks these three codes in this order, so rows for one key appear as es,
// en, de; any other code is expected to give an empty text.
const QStringList codes{u"es"_s, u"en"_s, u"de"_s};

// Builds a unique, readable row name; for example key 5, "de" and "non-empty" give key 5 "de"
// non-empty. The key is printed as its integer value.
QString rowName(Msg key, const QString& code, const char* what) {
    return u"key %1 \"%2\" %3"_s.arg(static_cast<int>(key)).arg(code, QString::fromLatin1(what));
}

// Summarises the blanks at both ends of a text as one string, so a failing comparison in
// SameEdgeBlanks prints both counts side by side.
QString edgeBlanks(const QString& text) {
    // Only the space character counts here; tabs or other whitespace at the ends are not measured.
    qsizetype lead = 0;
    while (lead < text.size() && text.at(lead) == u' ')
        ++lead;
    qsizetype trail = 0;
    // The bound size - lead keeps an all-blank text from being counted twice: "   " gives 3
    // leading and 0 trailing, not 3 and 3.
    while (trail < text.size() - lead && text.at(text.size() - 1 - trail) == u' ')
        ++trail;
    return u"%1 leading, %2 trailing"_s.arg(lead).arg(trail);
}

// Each setup entry's lines, as the user reads them.
std::vector<std::pair<Msg, QStringList>> setupEntries() {
    // The heading shared by most entries, with its single leading blank; entries whose heading
    // differs spell it out inline.
    const QString heading = u" Configuring My Email Program for KorvaMail"_s;
    return {
        {Msg::msgSetupOutlook97,
         {u"Microsoft Outlook 97 (Windows)"_s, u"Configuring My Email Program for KorvaMail"_s, QString(),
          u"1. Open the Tools -> Services menu."_s, u"2. Select Internet Mail and click properties."_s,
          u"3. On the Servers tab, change the Incoming mail (POP3) server to 'localhost."_s,
          u"4. Change the Account name to your KorvaMail login."_s,
          u"5. Change the Password to your KorvaMail password."_s}},
        {Msg::msgSetupOutlook2000,
         {u"Microsoft Outlook 2000 (Windows)"_s, u"Configuring My Email Program for KorvaMail "_s, QString(),
          u"1. Open the Tools -> Accounts menu."_s,
          u"2. On the Mail tab, choose the account you will be using with KorvaMail, and click the Properties "
          u"button."_s,
          u"3. On the Servers tab, change the Incoming mail (POP3) server to 'localhost.'."_s,
          u"4. Change the Account name to your KorvaMail login."_s,
          u"5. Change the Password to your KorvaMail password."_s}},
        {Msg::msgSetupOutlook2002,
         {u" Microsoft Outlook 2002 (Windows)"_s, heading, QString(), u"1. Open the Tools -> Email Accounts menu."_s,
          u"2. Select View or Change existing... and click Next."_s,
          u"3. Select the account to configure and click the Change button."_s,
          u"4. Change the Incoming Mail Server (POP3) server to 'localhost.'."_s,
          u"5. Change the Account name to your KorvaMail login."_s,
          u"6. Change the Password to your KorvaMail password."_s}},
        {Msg::msgSetupOutlookExpress,
         {u" Microsoft Outlook Express 5. 6. (Windows)"_s, heading, u"1. Open the Tools -> Accounts menu."_s,
          u"2. On the Mail tab, choose the account you will be using with KorvaMail, and click the Properties "
          u"button."_s,
          u"3. On the Servers tab, change the Incoming mail (POP3) server to 'localhost.'."_s,
          u"4. Change the Account name to your KorvaMail login."_s,
          u"5. Change the Password to your KorvaMail password."_s}},
        {Msg::msgSetupEudoraWindows,
         {u" Qualcomm Eudora 5 (Windows)"_s, heading, QString(), u"1. Open the Tools -> Options menu."_s,
          u"2. Choose Checking Mail from the categories on the left."_s,
          u"3. Change the Incoming mail (POP3) server to KorvaMail."_s,
          u"4. Change the Login name to your KorvaMail login."_s,
          u"5. Choose Incoming Mail from the categories on the left."_s,
          u"6. Confirm that Server Configuration is set to POP."_s,
          u"7. Confirm that Authentication style is set to Passwords."_s}},
        {Msg::msgSetupEudoraMac,
         {u"Qualcomm Eudora 5 (Mac)"_s, u"Configuring My Email Program for KorvaMail"_s, QString(),
          u"1. Open the Special -> Settings menu."_s, u"2. Choose Getting Started from the categories on the left."_s,
          u"3. Change the Username to your KorvaMail login."_s, u"4. Change the Mail Server to 'localhost:61110'."_s,
          u"5. Choose Checking Mail from the categories on the left."_s,
          u"6. Confirm that Server Configuration is set to POP."_s,
          u"7. Confirm that Authentication style is set to Passwords."_s}},
        {Msg::msgSetupNetscape4,
         {u" Netscape Communicator 4.x (Windows) "_s, u" Configuring My Email Program for KorvaMail "_s, QString(),
          u"1. Open the Edit -> Preferences menu. "_s,
          u"2. Select Mail & Newsgroups > Mail Servers from the box on the left."_s,
          u"3. Select the Incoming Mail Server for the account you are using with KorvaMail, and click the Edit "
          u"button."_s,
          u"4. On the General tab, change the Server Name to 'localhost.'."_s,
          u"5. Change the User Name to your KorvaMail login."_s,
          u"6. Change the Password to your KorvaMail password."_s, u"7. Do not change any of the other options."_s,
          u"NOTE: Due to a bug in Netscape 4.x, you may need to make a modification to your preferences file if you "
          u"have the @ symbol in your POP user name. Follow the link below for details on how to do this."_s,
          u"http://help.netscape.com/kb/consumer/19981212-1.html"_s}},
        {Msg::msgSetupNetscape7,
         {u" Netscape Communicator 7.x (Windows)"_s, heading, QString(),
          u"1. Open the Edit -> Mail and Newsgroups account setting menu."_s,
          u"2. Select Server Settings from the box on the left."_s,
          u"3. On the right hand side change the Server Name to 'localhost.'."_s,
          u"4. On the right hand side change the User Name to your KorvaMail login."_s,
          u"5. Change the Password to your KorvaMail password."_s, u"6. Do not change any of the other options."_s}},
        {Msg::msgSetupIncredimail,
         {u" Incredimail (Windows)"_s, heading, QString(), u"1. Open the Tools -> Accounts menu."_s,
          u"2. Choose the account you will be using with KorvaMail, and click the Properties button."_s,
          u"3. On the Servers tab, change the Incoming Mail Server server to 'localhost.'."_s,
          u"4. Change the User Name to your KorvaMail login."_s,
          u"5. Change the Password to your KorvaMail password."_s}},
        {Msg::msgSetupPocomail,
         {u" Pocomail (Windows)"_s, heading, QString(), u"1. Open the Tools -> Accounts menu."_s,
          u"2. Select the correct account from the list of accounts on the left."_s,
          u"3. In the General Tab change the POP/IMAP Server to 'localhost.'."_s,
          u"4. In the General Tab change theUser Name to your KorvaMail login."_s,
          u"5. In the General Tab change thePassword to your KorvaMail password."_s}},
    };
}

// The instructions written for each language: "Other / Not Listed" and the Linux mail programs.
const std::vector<Msg> localisedSetupKeys{Msg::msgSetupOther, Msg::msgSetupThunderbird, Msg::msgSetupEvolution,
                                          Msg::msgSetupKMail, Msg::msgSetupClawsMail};

// How each language's instructions point at the line with the local server and port, shown below them.
QString portBelow(const QString& code) {
    // Each phrase must appear verbatim in that language's text; any code other than es and de
    // falls back to the English phrase.
    if (code == u"es")
        return u"puerto indicado abajo"_s;
    if (code == u"de")
        return u"unten angezeigten Port"_s;
    return u"the port shown below"_s;
}

// The number of numbered steps, counted as the lines after the name, the heading and the empty line.
int stepCount(const QString& text) {
    // The lines are split on CRLF, and the name, the heading and the empty line are subtracted. A
    // text of 8 lines therefore yields 5 steps. This assumes the English text has that three-line
    // head, which the NumberedSteps rows check for each language.
    return static_cast<int>(text.split(u"\r\n"_s).size()) - 3;
}

// Texts whose leading or trailing blanks deliberately differ from the English ones.
bool blanksDifferOnPurpose(Msg key, const QString& code) {
    // Only this single key and language pair is exempt; it matches the edge-case row that expects
    // the Spanish text without a trailing blank.
    return key == Msg::msgDeletingMessages && code == u"es";
}

// The Windows and Mac programs' instructions, kept as they were written (one English text for every language).
bool keptAsWritten(Msg key) {
    // Relies on the declaration order of Msg: every key whose value lies between the first and
    // last setup keys counts as kept, so a new key declared inside that range would also skip the
    // punctuation checks.
    return key >= Msg::msgSetupOutlook97 && key <= Msg::msgSetupPocomail;
}

} // namespace

// Registers Check with Qt's metatype system so that it can serve as a QTest column type and be
// read back with QFETCH.
Q_DECLARE_METATYPE(Check)

class TestCatalogue : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs each private slot as a test function. When a slot has a matching _data slot,
    // that slot runs first and the test runs once for each row it adds.
    void edgeCases_data();
    void edgeCases();
    void mendedTexts_data();
    void mendedTexts();
    void punctuationAndSpacing_data();
    void punctuationAndSpacing();
    void counts_data();
    void counts();
};

// Builds rows of (text, check, expected). Every Lookup runs here, so a lookup that crashes fails
// while rows are being built, not inside a single named row.
void TestCatalogue::edgeCases_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Check>("check");
    QTest::addColumn<QString>("expected");

    // Fragments keep their blanks: callers join them with nothing in between.
    QTest::newRow("you have 3 new messages, en")
        << Lookup(Msg::msgYouHave, u"en") + QString::number(3) + Lookup(Msg::msgNewMessages, u"en") << Check::Equals
        << u"You have 3 new message(s) "_s;
    // The fragments are joined with no separator, so the blanks must come from the fragments
    // themselves: " has " + "3" + " message(s) " gives the expected line.
    QTest::newRow("has 3 messages, en") << Lookup(Msg::msgHas, u"en") + QString::number(3) +
                                               Lookup(Msg::msgMessageWord, u"en")
                                        << Check::Equals << u" has 3 message(s) "_s;
    // The address is inserted between the prefix and the suffix, which shows that the prefix ends
    // and the suffix begins with the one blank each side needs.
    QTest::newRow("email address is now protected, de")
        << Lookup(Msg::msgYourEmailAddressPrefix, u"de") + u"anna@mail.example"_s +
               Lookup(Msg::msgIsNowProtected, u"de")
        << Check::Equals << u"Ihre E-Mail-Adresse anna@mail.example ist jetzt geschützt"_s;

    // Short connecting words are pinned to their exact form for the two translated languages.
    QTest::newRow("msgOf, es") << Lookup(Msg::msgOf, u"es") << Check::Equals << u"de"_s;
    QTest::newRow("msgOf, de") << Lookup(Msg::msgOf, u"de") << Check::Equals << u"von"_s;
    // The row name itself records that the Spanish text ends without a blank, which is why
    // blanksDifferOnPurpose exempts this pair from the blank comparison.
    QTest::newRow("msgDeletingMessages, es: no trailing blank")
        << Lookup(Msg::msgDeletingMessages, u"es") << Check::Equals << u" Eliminando mensajes"_s;

    // Example addresses stay under the reserved .example domain.
    for (const QString& code : codes) {
        // Each language's example must contain the domain followed directly by the closing
        // parenthesis, so the check also pins the example's position at the end of the
        // parentheses.
        QTest::newRow(qPrintable(rowName(Msg::msgDesiredUsername, code, "example domain")))
            << Lookup(Msg::msgDesiredUsername, code) << Check::Contains << u"@korvamail.example)"_s;
    }

    // Setup instructions: the same lines for every language, nothing for any other code.
    for (const auto& [key, lines] : setupEntries()) {
        // The expected text is the listed lines joined by CRLF with nothing after the last one,
        // which is what the Equals row compares against for every code.
        const QString joined = lines.join(u"\r\n"_s);
        // The same joined text is required for all three codes, because these entries carry one
        // English text for every language.
        for (const QString& code : codes) {
            // Looked up once and reused for both the exact-text row and the trailing-break row.
            const QString text = Lookup(key, code);
            // Equals compares the whole text, so a changed word, blank or line break anywhere
            // fails this row.
            QTest::newRow(qPrintable(rowName(key, code, "setup lines"))) << text << Check::Equals << joined;
            // This is redundant after an exact match, but it still names the trailing-break rule
            // directly when a failure occurs.
            QTest::newRow(qPrintable(rowName(key, code, "setup no break at end")))
                << text << Check::NoTrailingBreak << QString();
        }
        // An empty line after the heading, except in the Outlook Express entry.
        QTest::newRow(qPrintable(rowName(key, u"en"_s, "setup third line")))
            << Lookup(key, u"en").split(u"\r\n"_s).value(2) << Check::Equals
            << (key == Msg::msgSetupOutlookExpress ? u"1. Open the Tools -> Accounts menu."_s : QString());
        // "fr" is not a catalogue language, so even these shared entries must return an empty text
        // for it.
        QTest::newRow(qPrintable(rowName(key, u"fr"_s, "setup"))) << Lookup(key, u"fr") << Check::Equals << QString();
    }

    // Instructions in three languages: the local address and the port line below, numbered steps, and as many
    // steps in every language as in English.
    for (const Msg key : localisedSetupKeys) {
        // English sets the step count that each language's NumberedSteps row must reach. A
        // translation with one step more or fewer fails, even if its own numbering is consistent.
        const int englishSteps = stepCount(Lookup(key, u"en"));
        for (const QString& code : codes) {
            const QString text = Lookup(key, code);
            // Translated instructions must give the numeric local address and never the host name;
            // the last row in this loop checks the second half.
            QTest::newRow(qPrintable(rowName(key, code, "local address"))) << text << Check::Contains << u"127.0.0.1"_s;
            // The phrase from portBelow must appear as written, which ties each translation to the
            // port line that the program shows under it.
            QTest::newRow(qPrintable(rowName(key, code, "points at the port line")))
                << text << Check::Contains << portBelow(code);
            // The expected step count is passed as a string because the expected column is a
            // QString; NumberedSteps compares it with QString::number of the counted lines.
            QTest::newRow(qPrintable(rowName(key, code, "steps")))
                << text << Check::NumberedSteps << QString::number(englishSteps);
            QTest::newRow(qPrintable(rowName(key, code, "no break at end")))
                << text << Check::NoTrailingBreak << QString();
            // Lacks is case-sensitive, so only the lower-case spelling is ruled out here.
            QTest::newRow(qPrintable(rowName(key, code, "no localhost"))) << text << Check::Lacks << u"localhost"_s;
        }
    }
    // "Other / Not Listed" is headed by the option's own label, with the blanks of the English heading.
    for (const QString& code : codes) {
        // The first line must be the menu label padded with one blank on each side. If the label
        // changes, the heading must change with it.
        QTest::newRow(qPrintable(rowName(Msg::msgSetupOther, code, "heading")))
            << Lookup(Msg::msgSetupOther, code).split(u"\r\n"_s).value(0) << Check::Equals
            << u' ' + Lookup(Msg::msgOtherNotListed, code) + u' ';
    }

    // No guide names "korvamail" as a server: that host name does not resolve.
    std::vector<Msg> guides = localisedSetupKeys;
    // The kept setup keys are appended after the translated ones, so one loop covers every guide
    // in every language.
    for (const auto& [key, lines] : setupEntries())
        guides.push_back(key);
    // Lacks is case-sensitive, so a mixed-case product name elsewhere in a guide does not trip
    // this check; only the all-lower-case host spelling does.
    for (const Msg key : guides) {
        for (const QString& code : codes) {
            QTest::newRow(qPrintable(rowName(key, code, "no korvamail host")))
                << Lookup(key, code) << Check::Lacks << u"korvamail"_s;
        }
    }

    // The start-up box names what a Linux desktop does: start at log-in, not a Windows start-up folder.
    for (const QString& code : codes) {
        // LacksAnyCase rejects the word in any capitalisation, including as part of a longer word.
        QTest::newRow(qPrintable(rowName(Msg::msgLoadAtStartup, code, "no windows")))
            << Lookup(Msg::msgLoadAtStartup, code) << Check::LacksAnyCase << u"windows"_s;
    }

    // The local server's line: the address, and the port filled in where its one placeholder stands.
    for (const QString& code : codes) {
        // Each line is checked raw for its placeholder and then again after filling, using the
        // same sample port.
        const QString line = Lookup(Msg::msgLocalServerLine, code);
        QTest::newRow(qPrintable(rowName(Msg::msgLocalServerLine, code, "address")))
            << line << Check::Contains << u"127.0.0.1"_s;
        // Counting occurrences turns "exactly one %1" into an Equals row: the count is rendered as
        // text and compared with "1".
        QTest::newRow(qPrintable(rowName(Msg::msgLocalServerLine, code, "one placeholder")))
            << QString::number(line.count(u"%1"_s)) << Check::Equals << u"1"_s;
        // arg fills the lowest-numbered placeholder, so 6110 lands where %1 stands. The required
        // blank before the number also checks the spacing around it.
        QTest::newRow(qPrintable(rowName(Msg::msgLocalServerLine, code, "port filled in")))
            << line.arg(6110) << Check::Contains << u" 6110"_s;
        // After filling, any remaining '%' means a second placeholder or a stray percent sign was
        // left unfilled.
        QTest::newRow(qPrintable(rowName(Msg::msgLocalServerLine, code, "nothing left to fill")))
            << line.arg(6110) << Check::Lacks << u"%"_s;
    }

    // The port notice: the port that failed and the one in use, each where its placeholder stands.
    for (const QString& code : codes) {
        // The notice takes two values: the first arg call fills %1 with the port that failed, and
        // the second fills %2 with the port in use.
        const QString notice = Lookup(Msg::msgPortFallback, code);
        QTest::newRow(qPrintable(rowName(Msg::msgPortFallback, code, "failed port")))
            << QString::number(notice.count(u"%1"_s)) << Check::Equals << u"1"_s;
        // Unlike the %1 row, this only checks that %2 is present: the comparison gives a bool,
        // which QString::number renders as "1" or "0".
        QTest::newRow(qPrintable(rowName(Msg::msgPortFallback, code, "port in use")))
            << QString::number(notice.count(u"%2"_s) > 0) << Check::Equals << u"1"_s;
        // Sample values: 2110 must replace %1 and 6110 must replace %2; each is required to follow
        // a blank.
        QTest::newRow(qPrintable(rowName(Msg::msgPortFallback, code, "failed port filled in")))
            << notice.arg(2110).arg(6110) << Check::Contains << u" 2110"_s;
        QTest::newRow(qPrintable(rowName(Msg::msgPortFallback, code, "port in use filled in")))
            << notice.arg(2110).arg(6110) << Check::Contains << u" 6110"_s;
        QTest::newRow(qPrintable(rowName(Msg::msgPortFallback, code, "nothing left to fill")))
            << notice.arg(2110).arg(6110) << Check::Lacks << u"%"_s;
    }

    // The count of messages left on the host, where its one placeholder stands.
    for (const QString& code : codes) {
        // One placeholder is expected for the count of messages left on the host, filled with a
        // four-digit sample.
        const QString text = Lookup(Msg::msgMessagesWaiting, code);
        QTest::newRow(qPrintable(rowName(Msg::msgMessagesWaiting, code, "one placeholder")))
            << QString::number(text.count(u"%1"_s)) << Check::Equals << u"1"_s;
        // The blank after the number checks that the text goes on with a word right after the
        // count.
        QTest::newRow(qPrintable(rowName(Msg::msgMessagesWaiting, code, "count filled in")))
            << text.arg(1500) << Check::Contains << u"1500 "_s;
        QTest::newRow(qPrintable(rowName(Msg::msgMessagesWaiting, code, "nothing left to fill")))
            << text.arg(1500) << Check::Lacks << u"%"_s;
    }

    // The message left on the host for its size: its number and the bound, each where its placeholder stands.
    for (const QString& code : codes) {
        // The number 7 fills %1 and the bound 1024 fills %2. The expected " 1024 MB" shows that
        // the text supplies the unit right after the bound.
        const QString text = Lookup(Msg::msgMessageTooLarge, code).arg(7).arg(1024);
        QTest::newRow(qPrintable(rowName(Msg::msgMessageTooLarge, code, "number filled in")))
            << text << Check::Contains << u" 7 "_s;
        // The unit and its blank come from the catalogue text, not from the caller.
        QTest::newRow(qPrintable(rowName(Msg::msgMessageTooLarge, code, "bound filled in")))
            << text << Check::Contains << u" 1024 MB"_s;
        QTest::newRow(qPrintable(rowName(Msg::msgMessageTooLarge, code, "nothing left to fill")))
            << text << Check::Lacks << u"%"_s;
    }

    // The messages the size bound holds back, and the bound, each where its placeholder stands.
    for (const QString& code : codes) {
        // The count 30 fills %1 and the bound 2 fills %2; the same "N MB" shape as the previous
        // text is required.
        const QString text = Lookup(Msg::msgMessagesHeldBack, code).arg(30).arg(2);
        QTest::newRow(qPrintable(rowName(Msg::msgMessagesHeldBack, code, "count filled in")))
            << text << Check::Contains << u"30 "_s;
        QTest::newRow(qPrintable(rowName(Msg::msgMessagesHeldBack, code, "bound filled in")))
            << text << Check::Contains << u" 2 MB"_s;
        QTest::newRow(qPrintable(rowName(Msg::msgMessagesHeldBack, code, "nothing left to fill")))
            << text << Check::Lacks << u"%"_s;
    }

    // The other user's name, where its one placeholder stands.
    for (const QString& code : codes) {
        // The name is filled in first; the expected substring then requires that the text wraps
        // the placeholder in parentheses.
        const QString text = Lookup(Msg::msgForeignConnection, code).arg(u"bob"_s);
        QTest::newRow(qPrintable(rowName(Msg::msgForeignConnection, code, "name filled in")))
            << text << Check::Contains << u"(bob)"_s;
        QTest::newRow(qPrintable(rowName(Msg::msgForeignConnection, code, "nothing left to fill")))
            << text << Check::Lacks << u"%"_s;
    }

    // Every key: three non-empty texts in the allowed characters, nothing for "EN" or "".
    for (int i = 0; i < MsgCount; ++i) {
        // Treats every integer from 0 up to MsgCount - 1 as a key, so each key receives these rows
        // without being listed by name.
        const auto key = static_cast<Msg>(i);
        for (const QString& code : codes) {
            const QString text = Lookup(key, code);
            // Every key must have a non-empty text in each of the three languages.
            QTest::newRow(qPrintable(rowName(key, code, "non-empty"))) << text << Check::NonEmpty << QString();
            // Rejects any character outside printable ASCII, CR, LF and the small accented set in
            // edgeCases, in every language.
            QTest::newRow(qPrintable(rowName(key, code, "characters"))) << text << Check::AllowedChars << QString();
            // Only the texts that carry a value have a placeholder; a '%' anywhere else would be a stray one.
            if (key != Msg::msgLocalServerLine && key != Msg::msgPortFallback && key != Msg::msgMessagesWaiting &&
                key != Msg::msgMessageTooLarge && key != Msg::msgNoPort && key != Msg::msgPortHeldByOtherUser &&
                key != Msg::msgPortHeldByUser && key != Msg::msgPortNotAllowed && key != Msg::msgForeignConnection &&
                key != Msg::msgMessagesHeldBack)
                QTest::newRow(qPrintable(rowName(key, code, "no placeholder"))) << text << Check::Lacks << u"%"_s;
            // Compared with the English text of the same key, so fragments keep the blanks that
            // callers rely on when joining them.
            if (!blanksDifferOnPurpose(key, code)) {
                QTest::newRow(qPrintable(rowName(key, code, "blanks as in English")))
                    << text << Check::SameEdgeBlanks << Lookup(key, u"en");
            }
        }
        // Codes are matched exactly: an upper-case code, the empty code and a code with a trailing
        // blank must all give an empty text.
        for (const QString& code : {u"EN"_s, QString(), u"ES"_s, u"es "_s}) {
            QTest::newRow(qPrintable(rowName(key, code, "unknown code")))
                << Lookup(key, code) << Check::Equals << QString();
        }
    }
}

// Reads one row and applies the check it names. Nothing is compared outside the switch, so a Check
// with no case would pass silently.
void TestCatalogue::edgeCases() {
    QFETCH(QString, text);
    QFETCH(Check, check);
    QFETCH(QString, expected);

    // Each Check enumerator has a case; the QVERIFY2 forms print the text, or the missing or
    // unwanted part, on failure.
    switch (check) {
    case Check::Equals:
        QCOMPARE(text, expected);
        break;
    case Check::NonEmpty:
        QVERIFY(!text.isEmpty());
        break;
    case Check::NoTrailingBreak:
        // A text ending in CR or LF would add a blank line wherever the caller appends more text.
        QVERIFY(!text.endsWith(u'\n') && !text.endsWith(u'\r'));
        break;
    case Check::AllowedChars: {
        // The capital Ä is for a German button label ("Ändern ...") in the mail-program instructions.
        static const QString accented = u"¡¿áäéíñóöúüÄß"_s;
        for (const QChar c : text) {
            // The range from blank through tilde is printable ASCII; CR and LF are allowed for
            // multi-line texts, and anything else must appear in the accented list.
            const bool ok = (c >= u' ' && c <= u'~') || c == u'\r' || c == u'\n' || accented.contains(c);
            // The failure names the code point as four zero-padded hexadecimal digits; a euro
            // sign, for example, is reported as U+20ac.
            QVERIFY2(ok, qPrintable(u"unexpected character U+%1"_s.arg(uint(c.unicode()), 4, 16, QChar(u'0'))));
        }
        break;
    }
    case Check::SameEdgeBlanks:
        // Both sides are reduced to their blank-count summaries, so only the number of spaces at
        // each end matters, not the words in between.
        QCOMPARE(edgeBlanks(text), edgeBlanks(expected));
        break;
    case Check::Contains:
        // Contains is case-sensitive here; the message shows the missing part and the whole text.
        QVERIFY2(text.contains(expected), qPrintable(u"\"%1\" not in: %2"_s.arg(expected, text)));
        break;
    case Check::Lacks:
        QVERIFY2(!text.contains(expected), qPrintable(u"\"%1\" in: %2"_s.arg(expected, text)));
        break;
    case Check::LacksAnyCase:
        QVERIFY2(!text.contains(expected, Qt::CaseInsensitive), qPrintable(u"\"%1\" in: %2"_s.arg(expected, text)));
        break;
    case Check::NumberedSteps: {
        // Lines are split on CRLF only; a lone LF would leave two lines joined and break the
        // numbering check.
        const QStringList lines = text.split(u"\r\n"_s);
        // More than three lines means at least one step follows the head.
        QVERIFY2(lines.size() > 3, qPrintable(text));
        // The name and the heading may carry edge blanks but must not be blank once trimmed.
        QVERIFY(!lines.at(0).trimmed().isEmpty());
        QVERIFY(!lines.at(1).trimmed().isEmpty());
        // The third line must be empty.
        QCOMPARE(lines.at(2), QString());
        for (qsizetype i = 3; i < lines.size(); ++i)
            QVERIFY2(lines.at(i).startsWith(u"%1. "_s.arg(i - 2)), qPrintable(lines.at(i)));
        // The step count must equal the English count carried in expected.
        QCOMPARE(QString::number(lines.size() - 3), expected);
        break;
    }
    }
}

// The texts that were mended for spelling, spacing, number agreement and untranslated words, as they now read.
void TestCatalogue::mendedTexts_data() {
    // Each row pairs a looked-up text with the exact wording it must have.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // One expected wording per key and language; languages that are not listed for a key are not
    // pinned by this test.
    struct Row {
        Msg key;
        QString code;
        QString text;
    };
    // clang-format off
    const std::vector<Row> rows{
        {Msg::msgWizardTitle, u"de"_s, u"KorvaMAIL-Kontoassistent"_s},
        {Msg::msgHaveAccountQuestion, u"en"_s, u"Do you have a KorvaMAIL account?"_s},
        {Msg::msgIdentifyYou, u"es"_s, u"Por favor, díganos cómo identificarlo:"_s},
        {Msg::msgIdentifyYou, u"de"_s, u"Bitte teilen Sie uns mit, wie wir Sie identifizieren können:"_s},
        {Msg::msgDesiredUsername, u"es"_s, u"Nombre de usuario deseado (p. ej. juan@korvamail.example):"_s},
        {Msg::msgDesiredUsername, u"en"_s, u"Desired username (e.g. john@korvamail.example):"_s},
        {Msg::msgDesiredUsername, u"de"_s, u"Gewünschter Benutzername (z. B. hans@korvamail.example):"_s},
        {Msg::msgAccountPasswordVerify, u"en"_s, u"Confirm KorvaMail account password:"_s},
        {Msg::msgFullName, u"es"_s, u"Nombre completo (en caso de que nuestro soporte necesite contactarlo):"_s},
        {Msg::msgSteps, u"de"_s, u"Schritte"_s},
        {Msg::msgPop3Username, u"es"_s, u"Usuario POP3:"_s},
        {Msg::msgPop3Username, u"en"_s, u"POP3 username:"_s},
        {Msg::msgPop3Username, u"de"_s, u"POP3-Benutzername:"_s},
        {Msg::msgPop3Password, u"es"_s, u"Contraseña POP3:"_s},
        {Msg::msgPop3Password, u"en"_s, u"POP3 password:"_s},
        {Msg::msgPop3Password, u"de"_s, u"POP3-Passwort:"_s},
        {Msg::msgPop3IncomingServer, u"es"_s, u"Servidor de correo entrante POP3:"_s},
        {Msg::msgPop3IncomingServer, u"en"_s, u"POP3 incoming mail server:"_s},
        {Msg::msgPop3IncomingServer, u"de"_s, u"POP3-Posteingangsserver:"_s},
        {Msg::msgYourEmailAddress, u"es"_s, u"Su dirección de correo electrónico:"_s},
        {Msg::msgYourEmailAddress, u"en"_s, u"Your email address:"_s},
        {Msg::msgYourEmailAddress, u"de"_s, u"Ihre E-Mail-Adresse:"_s},
        {Msg::msgErrUserExists, u"en"_s, u"ERROR: The user already exists, try another one"_s},
        {Msg::msgErrMailAccountProtected, u"en"_s, u"ERROR: This mail account is already protected"_s},
        {Msg::msgErrCannotConnectCheckLogin, u"es"_s, u"ERROR: No se puede iniciar sesión, compruebe el usuario y la contraseña"_s},
        {Msg::msgErrCannotConnectCheckLogin, u"en"_s, u"ERROR: KorvaMAIL can't connect to your mail server. Please verify the username and password"_s},
        {Msg::msgErrCannotConnectCheckLogin, u"de"_s, u"FEHLER: KorvaMAIL kann nicht mit Ihrem Mailserver kommunizieren. Bitte überprüfen Sie den eingegebenen Benutzernamen und das Passwort"_s},
        {Msg::msgErrCannotConnectCheckInput, u"en"_s, u"ERROR: KorvaMAIL can't connect to your mail server. Please verify your input"_s},
        {Msg::msgErrCannotConnectCheckInput, u"de"_s, u"FEHLER: KorvaMAIL kann nicht mit Ihrem Mailserver kommunizieren. Bitte überprüfen Sie den eingegebenen E-Mail-Server"_s},
        {Msg::msgYourServiceUsername, u"es"_s, u"Su usuario de KorvaMAIL es: "_s},
        {Msg::msgYourServiceUsername, u"en"_s, u"Your KorvaMAIL username: "_s},
        {Msg::msgYourServiceUsername, u"de"_s, u"Ihr KorvaMAIL-Benutzername: "_s},
        {Msg::msgYourServicePassword, u"es"_s, u"y su contraseña: "_s},
        {Msg::msgYourServicePassword, u"en"_s, u"Your KorvaMAIL password: "_s},
        {Msg::msgYourServicePassword, u"de"_s, u"Ihr KorvaMAIL-Passwort: "_s},
        {Msg::msgNoInternet, u"en"_s, u"No Internet connection detected, check your connection and try again"_s},
        {Msg::msgClientHelpClickHere, u"es"_s, u"Ahora, para terminar de configurar su cliente de correo, haga clic aquí"_s},
        {Msg::msgClientHelpClickHere, u"en"_s, u"For help on how to configure your mail client, please click here"_s},
        {Msg::msgClientHelpClickHere, u"de"_s, u"Für Hilfe beim Einrichten Ihres E-Mail-Programms bitte hier klicken"_s},
        {Msg::msgPort110Unavailable, u"es"_s, u"No se puede inicializar el puerto 110. Cambie el puerto del servidor de correo en su cliente por el alternativo, 6110."_s},
        {Msg::msgPort110Unavailable, u"en"_s, u"Port 110 cannot be initialized. Change the mail server port in your email client to the alternative, 6110."_s},
        {Msg::msgPort110Unavailable, u"de"_s, u"Port 110 ist nicht frei. Das Programm wechselt jetzt zu Port 6110. Bitte ändern Sie die Konfiguration Ihres E-Mail-Programms."_s},
        {Msg::msgUpgradeFromHere, u"es"_s, u"Por favor, actualícela desde aquí"_s},
        {Msg::msgUpgradeFromHere, u"en"_s, u"Please upgrade from here"_s},
        {Msg::msgLatestVersion, u"es"_s, u"Usted tiene la última versión"_s},
        {Msg::msgLatestVersion, u"de"_s, u"Kein Upgrade notwendig. Sie haben die neueste Version"_s},
        {Msg::msgUpgrade, u"es"_s, u"Actualización"_s},
        {Msg::msgTakeControl, u"es"_s, u"¡Tome el control de su correo ahora!"_s},
        {Msg::msgTakeControl, u"de"_s, u"Die perfekte E-Mail-Kontrolle!"_s},
        {Msg::msgClientConfiguredQuestion, u"es"_s, u"¿Ya ha configurado su cliente de correo para KorvaMAIL?"_s},
        {Msg::msgClientConfiguredQuestion, u"en"_s, u"Have you already configured your email client for KorvaMAIL?"_s},
        {Msg::msgClientConfiguredQuestion, u"de"_s, u"Haben Sie Ihr E-Mail-Programm schon für KorvaMAIL konfiguriert?"_s},
        {Msg::msgYourClientIs, u"en"_s, u"Which email client do you use?"_s},
        {Msg::msgThankYou, u"es"_s, u"¡Gracias por elegir KorvaMail!"_s},
        {Msg::msgThankYou, u"en"_s, u"Thank you for choosing KorvaMail!"_s},
        {Msg::msgThankYou, u"de"_s, u"Danke, dass Sie KorvaMail gewählt haben!"_s},
        {Msg::msgConnectingTo, u"en"_s, u"Connecting to "_s},
        {Msg::msgReceivingMail, u"es"_s, u"Recibiendo correo"_s},
        {Msg::msgReceivingMail, u"en"_s, u"Receiving mail"_s},
        {Msg::msgReceivingMail, u"de"_s, u"E-Mails empfangen"_s},
        {Msg::msgAuthenticatingPassword, u"es"_s, u"Autenticando contraseña "_s},
        {Msg::msgAuthenticatingPassword, u"de"_s, u"Passwort wird überprüft "_s},
        {Msg::msgPleaseWait, u"es"_s, u"Por favor, espere"_s},
        {Msg::msgNewMessages, u"es"_s, u" mensaje(s) nuevo(s) "_s},
        {Msg::msgNewMessages, u"en"_s, u" new message(s) "_s},
        {Msg::msgNewMessages, u"de"_s, u" neue Nachricht(en) "_s},
        {Msg::msgDownloadingMessage, u"es"_s, u"Descargando mensaje "_s},
        {Msg::msgDownloadingMessage, u"de"_s, u"Lade Nachricht "_s},
        {Msg::msgTimeOut, u"es"_s, u"Tiempo agotado"_s},
        {Msg::msgTimeOut, u"en"_s, u"Time out"_s},
        {Msg::msgTimeOut, u"de"_s, u"Zeitüberschreitung"_s},
        {Msg::msgHasNoMessages, u"de"_s, u" hat keine Nachrichten"_s},
        {Msg::msgHas, u"es"_s, u" hay "_s},
        {Msg::msgHas, u"en"_s, u" has "_s},
        {Msg::msgHas, u"de"_s, u" hat "_s},
        {Msg::msgMessageWord, u"es"_s, u" mensaje(s) "_s},
        {Msg::msgMessageWord, u"en"_s, u" message(s) "_s},
        {Msg::msgMessageWord, u"de"_s, u" Nachricht(en) "_s},
        {Msg::msgIsRetrievingMessage, u"es"_s, u" recibiendo mensaje "_s},
        {Msg::msgIsRetrievingMessage, u"de"_s, u" lädt Nachricht "_s},
        {Msg::msgDeletingMessages, u"de"_s, u" Nachrichten werden gelöscht "_s},
        {Msg::msgIsDeletingMessages, u"es"_s, u" está eliminando mensajes "_s},
        {Msg::msgIsDeletingMessages, u"de"_s, u" löscht Nachrichten "_s},
        {Msg::msgDownloadComplete, u"es"_s, u"Descarga completa"_s},
        {Msg::msgDownloadComplete, u"de"_s, u"E-Mails sind geladen"_s},
        {Msg::msgClose, u"de"_s, u"Schließen"_s},
        {Msg::msgExit, u"de"_s, u"Beenden"_s},
        {Msg::msgAnotherCopyRunning, u"es"_s, u"Ya se está ejecutando otra copia de esta aplicación"_s},
        {Msg::msgAnotherCopyRunning, u"en"_s, u"Another copy of the application is already running!"_s},
        {Msg::msgCheckingForUpdate, u"en"_s, u"Checking for updates "_s},
        {Msg::msgLanguageEnglish, u"es"_s, u"Inglés"_s},
        {Msg::msgLanguageSpanish, u"es"_s, u"Español"_s},
        {Msg::msgLanguageGerman, u"es"_s, u"Alemán"_s},
        {Msg::msgLanguageEnglish, u"en"_s, u"English"_s},
        {Msg::msgLanguageSpanish, u"en"_s, u"Spanish"_s},
        {Msg::msgLanguageGerman, u"en"_s, u"German"_s},
        {Msg::msgLanguageEnglish, u"de"_s, u"Englisch"_s},
        {Msg::msgLanguageSpanish, u"de"_s, u"Spanisch"_s},
        {Msg::msgLanguageGerman, u"de"_s, u"Deutsch"_s},
    };
    // clang-format on
    for (const Row& row : rows)
        QTest::newRow(qPrintable(rowName(row.key, row.code, "mended"))) << Lookup(row.key, row.code) << row.text;

    // Fragments as the progress window and the popup join them: a blank on each side of the count, and a form
    // that agrees with any count.
    const auto has = [](const QString& code, int count) -> QString {
        // Joins the fragments the way the progress window does. The count sits between two blanks
        // that come from the fragments themselves.
        return Lookup(Msg::msgHas, code) + QString::number(count) + Lookup(Msg::msgMessageWord, code);
    };
    // With a count of one, the text still reads "mensaje(s)": the fragments use a form that fits
    // any count, not a singular.
    QTest::newRow("has 1, es") << has(u"es"_s, 1) << u" hay 1 mensaje(s) "_s;
    QTest::newRow("has 3, en") << has(u"en"_s, 3) << u" has 3 message(s) "_s;
    QTest::newRow("has 1, de") << has(u"de"_s, 1) << u" hat 1 Nachricht(en) "_s;
    const auto newMessages = [](const QString& code, int count) -> QString {
        return Lookup(Msg::msgYouHave, code) + QString::number(count) + Lookup(Msg::msgNewMessages, code);
    };
    // The three languages differ in order: in Spanish the adjective follows the noun, while in
    // English and German it precedes it.
    QTest::newRow("you have 1 new, es") << newMessages(u"es"_s, 1) << u"Usted tiene 1 mensaje(s) nuevo(s) "_s;
    QTest::newRow("you have 1 new, en") << newMessages(u"en"_s, 1) << u"You have 1 new message(s) "_s;
    QTest::newRow("you have 2 new, de") << newMessages(u"de"_s, 2) << u"Sie haben 2 neue Nachricht(en) "_s;
    // A number is appended directly, so the fragment must end in exactly one blank and must not
    // start with one.
    QTest::newRow("downloading 2, de") << Lookup(Msg::msgDownloadingMessage, u"de") + u"2"_s << u"Lade Nachricht 2"_s;
    // The leading blank in this fragment is kept so that it can follow a name; the expected text
    // preserves it.
    QTest::newRow("retrieving 2, es") << Lookup(Msg::msgIsRetrievingMessage, u"es") + u"2"_s
                                      << u" recibiendo mensaje 2"_s;

    // The consent in German now says all that the others say: consent to the transfer included.
    QTest::newRow("consent, de: transfer")
        << QString::number(Lookup(Msg::msgRegistrationConsent, u"de").contains(u"Vereinigten Staaten"_s)) << u"1"_s;
}

// An exact match; the expected column holds the full text, including its edge blanks.
void TestCatalogue::mendedTexts() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

// Across every text but the Windows programs' kept instructions: no doubled blank inside a text, no blank before
// a colon, question mark or exclamation mark, and in Spanish every question and exclamation opens with its
// inverted mark. Leading and trailing blanks are the joins of fragments and are left alone.
void TestCatalogue::punctuationAndSpacing_data() {
    // The code is carried with each row because the inverted-mark rule applies to Spanish only.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code");
    // Every key is walked by integer value, as in edgeCases, except the setup range that
    // keptAsWritten covers.
    for (int i = 0; i < MsgCount; ++i) {
        const auto key = static_cast<Msg>(i);
        if (keptAsWritten(key))
            continue;
        for (const QString& code : codes)
            QTest::newRow(qPrintable(rowName(key, code, "punctuation"))) << Lookup(key, code) << code;
    }
}

// Applies the spacing rules to each line of a text separately, after trimming the line's ends.
void TestCatalogue::punctuationAndSpacing() {
    QFETCH(QString, text);
    QFETCH(QString, code);
    // Multi-line texts are split on CRLF, so the trimming below removes the edge blanks of each
    // line, not just those of the whole text.
    for (const QString& line : text.split(u"\r\n"_s)) {
        const QString inner = line.trimmed();
        // A doubled blank inside a line means a word is missing or two fragments were joined
        // twice.
        QVERIFY2(!inner.contains(u"  "_s), qPrintable(line));
        // No blank may come before a colon, question mark or exclamation mark; other punctuation
        // is not checked.
        for (const QString& bad : {u" :"_s, u" ?"_s, u" !"_s})
            QVERIFY2(!inner.contains(bad), qPrintable(line));
        if (code == u"es") {
            // The check works per line: a line with any '?' must contain at least one '¿'
            // somewhere, and is not matched sentence by sentence.
            QVERIFY2(!inner.contains(u'?') || inner.contains(u'¿'), qPrintable(line));
            QVERIFY2(!inner.contains(u'!') || inner.contains(u'¡'), qPrintable(line));
        }
    }
}

// The sentences that count: singular for one, plural for the rest, zero included, each a whole sentence.
void TestCatalogue::counts_data() {
    // The key is stored as an int so that Count needs no metatype registration; counts() casts it
    // back.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");
    struct Row {
        Count key;
        int n;
        // Raw UTF-16 literals keep the table compact; they are converted to QString once, when
        // each row is added.
        const char16_t* code;
        const char16_t* expected;
    };
    // clang-format off
    const Row rows[] = {
        {Count::MailboxHas, 0, u"en", u"The mailbox has no messages"},
        {Count::MailboxHas, 1, u"en", u"The mailbox has 1 message"},
        {Count::MailboxHas, 2, u"en", u"The mailbox has 2 messages"},
        {Count::MailboxHas, 21, u"en", u"The mailbox has 21 messages"},
        {Count::MailboxHas, 0, u"es", u"El buzón no tiene mensajes"},
        {Count::MailboxHas, 1, u"es", u"El buzón tiene 1 mensaje"},
        {Count::MailboxHas, 2, u"es", u"El buzón tiene 2 mensajes"},
        {Count::MailboxHas, 21, u"es", u"El buzón tiene 21 mensajes"},
        {Count::MailboxHas, 0, u"de", u"Das Postfach hat keine Nachrichten"},
        {Count::MailboxHas, 1, u"de", u"Das Postfach hat 1 Nachricht"},
        {Count::MailboxHas, 2, u"de", u"Das Postfach hat 2 Nachrichten"},
        {Count::MailboxHas, 21, u"de", u"Das Postfach hat 21 Nachrichten"},
        {Count::NewMessages, 0, u"en", u"You have 0 new messages"},
        {Count::NewMessages, 1, u"en", u"You have 1 new message"},
        {Count::NewMessages, 2, u"en", u"You have 2 new messages"},
        {Count::NewMessages, 21, u"en", u"You have 21 new messages"},
        {Count::NewMessages, 0, u"es", u"Usted tiene 0 mensajes nuevos"},
        {Count::NewMessages, 1, u"es", u"Usted tiene 1 mensaje nuevo"},
        {Count::NewMessages, 2, u"es", u"Usted tiene 2 mensajes nuevos"},
        {Count::NewMessages, 21, u"es", u"Usted tiene 21 mensajes nuevos"},
        {Count::NewMessages, 0, u"de", u"Sie haben 0 neue Nachrichten"},
        {Count::NewMessages, 1, u"de", u"Sie haben 1 neue Nachricht"},
        {Count::NewMessages, 2, u"de", u"Sie haben 2 neue Nachrichten"},
        {Count::NewMessages, 21, u"de", u"Sie haben 21 neue Nachrichten"},
        {Count::Found, 0, u"en", u"Found 0 messages..."},
        {Count::Found, 1, u"en", u"Found 1 message..."},
        {Count::Found, 2, u"en", u"Found 2 messages..."},
        {Count::Found, 21, u"en", u"Found 21 messages..."},
        {Count::Found, 0, u"es", u"Encontrados 0 mensajes..."},
        {Count::Found, 1, u"es", u"Encontrado 1 mensaje..."},
        {Count::Found, 2, u"es", u"Encontrados 2 mensajes..."},
        {Count::Found, 21, u"es", u"Encontrados 21 mensajes..."},
        {Count::Found, 0, u"de", u"0 Nachrichten gefunden..."},
        {Count::Found, 1, u"de", u"1 Nachricht gefunden..."},
        {Count::Found, 2, u"de", u"2 Nachrichten gefunden..."},
        {Count::Found, 21, u"de", u"21 Nachrichten gefunden..."},
        {Count::MessagesWaiting, 0, u"en", u"0 messages wait on the server for the next check"},
        {Count::MessagesWaiting, 1, u"en", u"1 message waits on the server for the next check"},
        {Count::MessagesWaiting, 2, u"en", u"2 messages wait on the server for the next check"},
        {Count::MessagesWaiting, 21, u"en", u"21 messages wait on the server for the next check"},
        {Count::MessagesWaiting, 0, u"es", u"0 mensajes esperan en el servidor hasta la próxima revisión"},
        {Count::MessagesWaiting, 1, u"es", u"1 mensaje espera en el servidor hasta la próxima revisión"},
        {Count::MessagesWaiting, 2, u"es", u"2 mensajes esperan en el servidor hasta la próxima revisión"},
        {Count::MessagesWaiting, 21, u"es", u"21 mensajes esperan en el servidor hasta la próxima revisión"},
        {Count::MessagesWaiting, 0, u"de", u"0 Nachrichten warten auf dem Server auf den nächsten Abruf"},
        {Count::MessagesWaiting, 1, u"de", u"1 Nachricht wartet auf dem Server auf den nächsten Abruf"},
        {Count::MessagesWaiting, 2, u"de", u"2 Nachrichten warten auf dem Server auf den nächsten Abruf"},
        {Count::MessagesWaiting, 21, u"de", u"21 Nachrichten warten auf dem Server auf den nächsten Abruf"},
    };
    // clang-format on
    for (const Row& r : rows) {
        // Converts the UTF-16 literal to a QString, so that accented letters in Spanish and German
        // survive into the row and its name.
        const QString code = QString::fromUtf16(r.code);
        // A printf-style row name, for example "0 1 en" for the first key with n equal to 1.
        QTest::addRow("%d %d %s", int(r.key), r.n, qPrintable(code))
            << int(r.key) << r.n << code << QString::fromUtf16(r.expected);
    }
}

// Each row's count sentence must match exactly and must also meet the general rules checked below.
void TestCatalogue::counts() {
    QFETCH(int, key);
    QFETCH(int, n);
    QFETCH(QString, code);
    QFETCH(QString, expected);
    // The same call that the program would make, with the integer turned back into the Count
    // enumerator.
    const QString text = LookupCount(Count(key), n, code);
    QCOMPARE(text, expected);
    // A whole sentence carries no edge blanks, unlike the fragments checked in mendedTexts.
    QCOMPARE(text.trimmed(), text);
    // The plural is chosen, not written out as "(s)" or "(en)", and the parts are joined without a
    // doubled blank.
    QVERIFY(!text.contains(u"  "_s) && !text.contains(u"(s)"_s) && !text.contains(u"(en)"_s));
    // Codes are case-sensitive here too: an upper-case "EN" must give an empty text for any count.
    QVERIFY(LookupCount(Count(key), n, u"EN").isEmpty());
}

// Generates main() without creating a QApplication, which these checks do not need because they
// only handle strings.
QTEST_APPLESS_MAIN(TestCatalogue)

#include "tst_catalogue.moc"
