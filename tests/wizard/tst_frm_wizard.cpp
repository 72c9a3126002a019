// The wizard window on its own: page transitions, validation of the account pages, keyboard, links, texts
// and what closing stores. The web requests' outcomes are driven through the window's request view here; the
// request tests drive them through a real HTTP server.

#include "wizard_fixture.h"

#include "catalogue/catalogue.h"
#include "notify/access.h"
#include "notify/look.h"
#include "wizard/wizard_widgets.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace postern;
using namespace postern::test;
using namespace Qt::StringLiterals;

namespace {

// Not a page: the path closes the window.
constexpr auto Closed = static_cast<WizardPage>(-1);

// Reference colours for label text: Blue for a label in its normal state, Red for one marked in
// error. Both are read through VbColor, so the tests follow whatever the palette constants hold.
const QColor Blue = VbColor(ColorLabelBlue);
const QColor Red = VbColor(ColorErrorText);

// Only WizardLabel controls have a text colour here. Any other name, or a missing control, yields
// an invalid QColor, and a QCOMPARE against Blue or Red then fails instead of dereferencing null.
QColor colourOf(const QWidget* wizard, const QString& name) {
    auto* label = control<WizardLabel>(wizard, name);
    return label ? label->textColor() : QColor();
}

// Labels are tried before buttons. A button's text has its mnemonic removed, so it can be compared
// directly with a catalogue text. An unknown name gives a placeholder that names the control,
// which shows up in the failure message.
QString textOf(const QWidget* wizard, const QString& name) {
    if (auto* label = control<QLabel>(wizard, name))
        return label->text();
    if (auto* button = control<QAbstractButton>(wizard, name))
        return WithoutMnemonic(button->text());
    return QStringLiteral("<no control %1>").arg(name);
}

// Carries out one step of a path: a control's name clicks it (a label by mouse, an option by selecting it),
// "!test-ok", "!create-ok" and "!timeout" report a request outcome as the web requests do, "close" closes.
bool perform(Frm_wizard* wizard, const QString& step) {
    // The outcomes stop the poll first, as the web requests do.
    if (step.startsWith(u'!'))
        wizard->requestControls().Timer1.setEnabled(false);
    // Re-enables the identity page's buttons and hides the request error before reporting success.
    // With these steps the simulated outcome leaves the page as an answered request would.
    if (step == u"!test-ok") {
        wizard->enableIdentityButtons();
        wizard->hideRequestError();
        wizard->accountTestSucceeded();
        return true;
    }
    // Mirrors "!test-ok" for the mail account page: its buttons come back, the error hides, and
    // accountCreated moves to the result page.
    if (step == u"!create-ok") {
        wizard->enableMailAccountButtons();
        wizard->hideRequestError();
        wizard->accountCreated();
        return true;
    }
    // The text is always the English no-internet message. This is why the finalText column in
    // transitions_data uses the English catalogue.
    if (step == u"!timeout") {
        wizard->requestTimedOut(Lookup(Msg::msgNoInternet, u"en"));
        return true;
    }
    // Closing goes through QWidget::close, so whatever the window does on close runs as it would
    // for a user. This includes the wizardClosed signal and the WizardDone setting.
    if (step == u"close") {
        wizard->close();
        return true;
    }
    // Any other step names a control. A missing, hidden or disabled control returns false, so a
    // path that has wandered onto the wrong page stops at the first step that page does not offer.
    QWidget* w = control(wizard, step);
    if (!w || !w->isVisible() || !w->isEnabled())
        return false;
    // A real mouse click at the control's centre. Radio buttons become checked this way, and
    // labels receive the same press and release a user's click would send.
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    return true;
}

} // namespace

// Registers LinuxMailProgram with the meta-type system so that installedProgramIsPreselected_data
// can use it as a QTest data column.
Q_DECLARE_METATYPE(postern::LinuxMailProgram)

class TestFrmWizard : public QObject {
    Q_OBJECT

private slots:
    // Each *_data slot fills the table of rows that QTest runs the slot of the same name with,
    // once per row.
    void transitions_data();
    void transitions();
    void linuxProgramGuides_data();
    void linuxProgramGuides();
    void programsInTheirPlaces_data();
    void programsInTheirPlaces();
    void installedProgramIsPreselected_data();
    void installedProgramIsPreselected();
    void everyProgramHasRoom_data();
    void everyProgramHasRoom();
    void guideNamesTheListeningPort_data();
    void guideNamesTheListeningPort();
    void identityValidation_data();
    void identityValidation();
    void mailAccountValidation_data();
    void mailAccountValidation();
    void validationWhileErrorHidden();
    void backKeepsPasswordLabelRed();
    void enterMovesFocus_data();
    void enterMovesFocus();
    void tabStopsFollowThePage();
    void links_data();
    void links();
    void optionsLink();
    void resultPageMasksPassword();
    void languageSwitch();
    void loadState();
    void frameLayout();
};

// Each row is a path of steps for perform. The expected page, LastPage and SetupBackPage are then
// compared after the whole path, not after each step.
void TestFrmWizard::transitions_data() {
    QTest::addColumn<QString>("path");
    // Copied into the fixture before the wizard is built; it decides whether a new account goes to
    // the terms page or straight to the final page.
    QTest::addColumn<bool>("online");
    // Seeds f.state.LastPage before the wizard opens. The wizard always starts on AccountQuestion
    // whatever this holds, but the value can decide what a close at once stores.
    QTest::addColumn<WizardPage>("startLastPage");
    QTest::addColumn<WizardPage>("page"); // or Closed
    QTest::addColumn<WizardPage>("lastPage");
    QTest::addColumn<WizardPage>("setupBackPage");
    QTest::addColumn<QString>("finalText"); // expected Lab_step8, or empty to skip
    QTest::addColumn<QString>("setting2");  // expected WizardDone after the path, or "-" to skip

    // The expected texts are looked up once, in English, because every row runs with the default
    // language.
    const QString noInternet = Lookup(Msg::msgNoInternet, u"en");
    const QString thanks = Lookup(Msg::msgThankYou, u"en");
    const QString thunderbird = Lookup(Msg::msgSetupThunderbird, u"en");
    const QString other = Lookup(Msg::msgSetupOther, u"en");
    const QString netscape4 = Lookup(Msg::msgSetupNetscape4, u"en");
    // With no answer clicked, the question's preselected option leads to the terms page (loadState
    // shows Opc_Step1(1) checked). Next on terms then reaches identity, and the two simulated
    // outcomes reach the result page.
    const QString toResult = QStringLiteral("cmd_Step1 cmd_step4 !test-ok !create-ok");
    // Adds Next on the result page, which lands on the setup question with SetupBackPage set to
    // Result.
    const QString toSetup = toResult + QStringLiteral(" cmd_step5");
    using enum WizardPage;

    // clang-format off
    QTest::newRow("has account: question leads to setup question") << u"Opc_Step1(0) cmd_Step1"_s << true << Terms << SetupQuestion << AccountQuestion << AccountQuestion << u""_s << u"-"_s;
    // Offline does not matter on this branch: answering "has account" goes to the setup question,
    // and its Back returns to the question.
    QTest::newRow("has account: setup question back to question") << u"Opc_Step1(0) cmd_Step1 cmd2_step6"_s << false << AccountQuestion << AccountQuestion << AccountQuestion << AccountQuestion << u""_s << u"-"_s;
    QTest::newRow("option label selects its option") << u"Lab_Step1(1) cmd_Step1"_s << true << AccountQuestion << SetupQuestion << AccountQuestion << AccountQuestion << u""_s << u"-"_s;
    QTest::newRow("question label selects nothing") << u"Lab_Step1(0) cmd_Step1"_s << true << AccountQuestion << Terms << AccountQuestion << AccountQuestion << u""_s << u"-"_s;
    QTest::newRow("new account online: terms") << u"cmd_Step1"_s << true << MailProgram << Terms << AccountQuestion << AccountQuestion << u""_s << u"-"_s;
    // Offline, a new account skips terms and lands on the final page with the no-internet text;
    // LastPage stays AccountQuestion.
    QTest::newRow("new account offline: final page") << u"cmd_Step1"_s << false << AccountQuestion << Final << AccountQuestion << AccountQuestion << noInternet << u"-"_s;
    QTest::newRow("offline final page back to question") << u"cmd_Step1 cmd2_step8"_s << false << AccountQuestion << AccountQuestion << AccountQuestion << AccountQuestion << u""_s << u"-"_s;
    // Finish on that no-internet page counts as completion: WizardDone becomes True and
    // wizardClosed carries true.
    QTest::newRow("finish with no internet completes") << u"cmd_Step1 cmd_step8"_s << false << AccountQuestion << Closed << AccountQuestion << AccountQuestion << u""_s << u"True"_s;
    QTest::newRow("terms back") << u"cmd_Step1 cmd2_step4"_s << true << AccountQuestion << AccountQuestion << AccountQuestion << AccountQuestion << u""_s << u"-"_s;
    QTest::newRow("terms next: identity") << u"cmd_Step1 cmd_step4"_s << true << AccountQuestion << Identity << Terms << AccountQuestion << u""_s << u"-"_s;
    QTest::newRow("identity back") << u"cmd_Step1 cmd_step4 cmd2_step2"_s << true << AccountQuestion << Terms << Terms << AccountQuestion << u""_s << u"-"_s;
    QTest::newRow("account test passed: mail account") << u"cmd_Step1 cmd_step4 !test-ok"_s << true << AccountQuestion << MailAccount << Identity << AccountQuestion << u""_s << u"-"_s;
    QTest::newRow("mail account back") << u"cmd_Step1 cmd_step4 !test-ok cmd2_step3"_s << true << AccountQuestion << Identity << Identity << AccountQuestion << u""_s << u"-"_s;
    // After the create outcome LastPage is MailAccount, the page Back on the result page returns
    // to (next row).
    QTest::newRow("account created: result") << toResult << true << AccountQuestion << Result << MailAccount << AccountQuestion << u""_s << u"-"_s;
    QTest::newRow("result back") << toResult + u" cmd2_step5"_s << true << AccountQuestion << MailAccount << MailAccount << AccountQuestion << u""_s << u"-"_s;
    QTest::newRow("result next: setup question") << toSetup << true << AccountQuestion << SetupQuestion << Result << AccountQuestion << u""_s << u"-"_s;
    QTest::newRow("setup back before its next: question") << toSetup + u" cmd2_step6"_s << true << AccountQuestion << AccountQuestion << Result << AccountQuestion << u""_s << u"-"_s;
    QTest::newRow("setup no: mail programs") << toSetup + u" cmd_step6"_s << true << AccountQuestion << MailProgram << SetupQuestion << Result << u""_s << u"-"_s;
    // After one Next from the setup question and back from the program list, SetupBackPage is
    // Result, so Back on the setup question goes to the result page.
    QTest::newRow("setup back after one next: result") << toSetup + u" cmd_step6 Cmd2_step7 cmd2_step6"_s << true << AccountQuestion << Result << SetupQuestion << Result << u""_s << u"-"_s;
    // After a second Next from the setup question, SetupBackPage becomes SetupQuestion itself, so
    // Back there leaves the window on the setup question.
    QTest::newRow("setup back after second next stays") << toSetup + u" cmd_step6 Cmd2_step7 cmd_step6 Cmd2_step7 cmd2_step6"_s << true << AccountQuestion << SetupQuestion << SetupQuestion << SetupQuestion << u""_s << u"-"_s;
    QTest::newRow("setup yes: thanks") << u"Opc_Step1(0) cmd_Step1 Opt_step6(0) cmd_step6"_s << true << AccountQuestion << Final << SetupQuestion << AccountQuestion << thanks << u"-"_s;
    QTest::newRow("setup yes by its label") << u"Opc_Step1(0) cmd_Step1 Lab_step6(1) cmd_step6"_s << true << AccountQuestion << Final << SetupQuestion << AccountQuestion << thanks << u"-"_s;
    QTest::newRow("thanks back: setup question") << u"Opc_Step1(0) cmd_Step1 Opt_step6(0) cmd_step6 cmd2_step8"_s << true << AccountQuestion << SetupQuestion << SetupQuestion << AccountQuestion << u""_s << u"-"_s;
    QTest::newRow("Thunderbird preselected") << u"Opc_Step1(0) cmd_Step1 cmd_step6 cmd_step7"_s << true << AccountQuestion << Final << MailProgram << AccountQuestion << thunderbird << u"-"_s;
    QTest::newRow("other, not listed") << u"Opc_Step1(0) cmd_Step1 cmd_step6 Opt_step7(10) cmd_step7"_s << true << AccountQuestion << Final << MailProgram << AccountQuestion << other << u"-"_s;
    // Clicks a program's label, whose prefix is Lab_stp7 and not Lab_step7. Index 6 picks the
    // option whose instructions are msgSetupNetscape4.
    QTest::newRow("program chosen by its label") << u"Opc_Step1(0) cmd_Step1 cmd_step6 Lab_stp7(6) cmd_step7"_s << true << AccountQuestion << Final << MailProgram << AccountQuestion << netscape4 << u"-"_s;
    QTest::newRow("instructions back: mail programs") << u"Opc_Step1(0) cmd_Step1 cmd_step6 cmd_step7 cmd2_step8"_s << true << AccountQuestion << MailProgram << MailProgram << AccountQuestion << u""_s << u"-"_s;
    QTest::newRow("mail programs back: setup question") << u"Opc_Step1(0) cmd_Step1 cmd_step6 Cmd2_step7"_s << true << AccountQuestion << SetupQuestion << SetupQuestion << AccountQuestion << u""_s << u"-"_s;
    // A timeout on the account test shows the no-internet final page with LastPage Identity, so
    // Back from it returns to identity.
    QTest::newRow("timeout: final page, back to identity") << u"cmd_Step1 cmd_step4 !timeout"_s << true << AccountQuestion << Final << Identity << AccountQuestion << noInternet << u"-"_s;
    QTest::newRow("timeout of create: back to identity") << u"cmd_Step1 cmd_step4 !test-ok !timeout cmd2_step8"_s << true << AccountQuestion << Identity << Identity << AccountQuestion << u""_s << u"-"_s;
    QTest::newRow("finish after instructions") << u"Opc_Step1(0) cmd_Step1 cmd_step6 cmd_step7 cmd_step8"_s << true << AccountQuestion << Closed << MailProgram << AccountQuestion << u""_s << u"True"_s;
    // Reaching the instructions once is enough: closing later from the program list, after going
    // back, still stores True.
    QTest::newRow("close after instructions, gone back since") << u"Opc_Step1(0) cmd_Step1 cmd_step6 cmd_step7 cmd2_step8 Cmd2_step7 close"_s << true << AccountQuestion << Closed << MailProgram << AccountQuestion << u""_s << u"True"_s;
    // Closing on the thanks text of the "already set up" branch stores an empty WizardDone, and
    // wizardClosed carries false.
    QTest::newRow("close on thanks: not completed") << u"Opc_Step1(0) cmd_Step1 Opt_step6(0) cmd_step6 close"_s << true << AccountQuestion << Closed << SetupQuestion << AccountQuestion << u""_s << u""_s;
    QTest::newRow("close at once: not completed") << u"close"_s << true << AccountQuestion << Closed << AccountQuestion << AccountQuestion << u""_s << u""_s;
    // A stored LastPage of MailProgram counts as completion on its own. Closing at once stores
    // True and keeps LastPage MailProgram.
    QTest::newRow("close at once, last wizard ended on the mail programs") << u"close"_s << true << MailProgram << Closed << MailProgram << AccountQuestion << u""_s << u"True"_s;
    // clang-format on
}

void TestFrmWizard::transitions() {
    QFETCH(QString, path);
    QFETCH(bool, online);
    QFETCH(WizardPage, startLastPage);
    QFETCH(WizardPage, page);
    QFETCH(WizardPage, lastPage);
    QFETCH(WizardPage, setupBackPage);
    QFETCH(QString, finalText);
    QFETCH(QString, setting2);

    WizardFixture f;
    // Set before makeWizard so the window is built with this connection state already in place.
    f.online.online = online;
    f.state.LastPage = startLastPage;
    auto wizard = f.makeWizard();
    // The spy exists before the path runs, so a close caused by any step is counted.
    QSignalSpy closed(wizard.get(), &Frm_wizard::wizardClosed);
    // Every row starts on the question page, whatever LastPage the fixture carried in.
    QCOMPARE(wizard->currentPage(), WizardPage::AccountQuestion);

    for (const QString& step : path.split(u' '))
        QVERIFY2(perform(wizard.get(), step), qPrintable(QStringLiteral("cannot perform %1").arg(step)));

    if (page != Closed) {
        QCOMPARE(wizard->currentPage(), page);
        QVERIFY(wizard->isVisible());
    } else {
        // A closed wizard is hidden rather than destroyed; the unique_ptr still owns it, so the
        // text checks below can read its controls.
        QVERIFY(!wizard->isVisible());
        QCOMPARE(closed.size(), 1);
    }
    QCOMPARE(f.state.LastPage, lastPage);
    QCOMPARE(f.state.SetupBackPage, setupBackPage);
    if (!finalText.isEmpty()) {
        QCOMPARE(textOf(wizard.get(), QStringLiteral("Lab_step8")), finalText);
        QVERIFY(control(wizard.get(), QStringLiteral("Lab_step8"))->isVisible());
    }
    // "-" skips both checks. Otherwise the stored WizardDone must match, and the signal's first
    // argument must be true exactly when that setting is non-empty. Rows with "True" give true;
    // rows with "" give false.
    if (setting2 != u"-") {
        QCOMPARE(f.setting(Setting::WizardDone), setting2);
        QCOMPARE(closed.first().first().toBool(), !setting2.isEmpty());
    }
}

// Three languages times four Linux programs give twelve rows, each naming the control to click and
// the catalogue key whose text the final page must show.
void TestFrmWizard::linuxProgramGuides_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("choose"); // the option or its label
    QTest::addColumn<Msg>("instructions");

    const struct {
        int index;
        Msg instructions;
    } programs[] = {
        {11, Msg::msgSetupThunderbird},
        {12, Msg::msgSetupEvolution},
        {13, Msg::msgSetupKMail},
        {14, Msg::msgSetupClawsMail},
    };
    for (const QString& language : {u"es"_s, u"en"_s, u"de"_s}) {
        for (const auto& p : programs) {
            // The label is clicked for the last of them: it chooses its option as the designed ones do.
            const QString choose = (p.index == 14 ? u"Lab_stp7(%1)"_s : u"Opt_step7(%1)"_s).arg(p.index);
            QTest::addRow("%s %s", qPrintable(language), qPrintable(choose)) << language << choose << p.instructions;
        }
    }
}

// The path answers "has account", moves past the setup question with its preselected answer, picks
// the program and presses Next on the program list.
void TestFrmWizard::linuxProgramGuides() {
    QFETCH(QString, language);
    QFETCH(QString, choose);
    QFETCH(Msg, instructions);

    WizardFixture f;
    auto wizard = f.makeWizard(language);
    for (const QString& step : {u"Opc_Step1(0)"_s, u"cmd_Step1"_s, u"cmd_step6"_s, choose, u"cmd_step7"_s})
        QVERIFY2(perform(wizard.get(), step), qPrintable(step));

    QCOMPARE(wizard->currentPage(), WizardPage::Final);
    QCOMPARE(f.state.LastPage, WizardPage::MailProgram);
    QCOMPARE(textOf(wizard.get(), u"Lab_step8"_s), Lookup(instructions, language));
    // Keeps the previous comparison from passing on two empty strings when a language lacks this
    // text.
    QVERIFY(!Lookup(instructions, language).isEmpty());
    QVERIFY(control(wizard.get(), u"Lab_step8"_s)->isVisible());
}

// Every program keeps its option's name and its caption; the Linux programs stand first, down the left column,
// the Windows and Mac ones after them and "other" last, in the order the keyboard takes them too.
void TestFrmWizard::programsInTheirPlaces_data() {
    // One row per program option, numbered as in the object names Opt_step7(n) and Lab_stp7(n).
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("caption"); // empty: "other", which is translated
    // Rectangle and width in the units PxRect takes, converted to pixels when compared.
    QTest::addColumn<QRect>("optionTw");
    QTest::addColumn<int>("labelWidthTw");

    // Indexed by option number. Index 10, with an empty caption, is the "other" entry whose
    // caption comes from the catalogue.
    const struct {
        const char* caption;
        int left;
        int top;
    } programs[] = {
        {"Microsoft Outlook 97 (Windows)", 210, 1710},
        {"Microsoft Outlook 2000 (Windows)", 210, 2010},
        {"Microsoft Outlook 2002 (Windows)", 210, 2310},
        {"Microsoft Outlook Express 5. 6. (Windows)", 210, 2610},
        {"Qualcomm Eudora 5 (Windows)", 3840, 450},
        {"Qualcomm Eudora 5 (Mac)", 3840, 765},
        {"Netscape Communicator 4.x (Windows)", 3840, 1080},
        {"Netscape Communicator 7.x (Windows)", 3840, 1395},
        {"Incredimail (Windows)", 3840, 1665},
        {"Pocomail (Windows)", 3840, 1935},
        {"", 3840, 2205},
        {"Mozilla Thunderbird (Linux)", 210, 450},
        {"Evolution (Linux)", 210, 765},
        {"KMail (Linux)", 210, 1080},
        {"Claws Mail (Linux)", 210, 1395},
    };
    // The label sits 270 units right of its option and is 3330 wide in the left column or 2955 in
    // the right one. For example, index 4 at (3840, 450) expects the option at (3840, 450, 255,
    // 255) and the label at (4110, 450, 2955, 255).
    for (int i = 0; i < 15; ++i) {
        const auto& d = programs[i];
        QTest::addRow("Opt_step7(%d)", i)
            << i << QString::fromLatin1(d.caption) << QRect(d.left, d.top, 255, 255) << (d.left == 210 ? 3330 : 2955);
    }
}

void TestFrmWizard::programsInTheirPlaces() {
    QFETCH(int, index);
    QFETCH(QString, caption);
    QFETCH(QRect, optionTw);
    QFETCH(int, labelWidthTw);

    WizardFixture f;
    // Built in German so the "other" caption is compared against the German catalogue entry.
    auto wizard = f.makeWizard(u"de"_s);
    // Shows the program list page so its controls have their geometry and checked state.
    wizard->RefreshPic(WizardPage::MailProgram);
    auto* option = control<QRadioButton>(wizard.get(), u"Opt_step7(%1)"_s.arg(index));
    auto* label = control<WizardLabel>(wizard.get(), u"Lab_stp7(%1)"_s.arg(index));
    QVERIFY(option && label);
    QCOMPARE(option->geometry(), PxRect(optionTw.x(), optionTw.y(), optionTw.width(), optionTw.height()));
    QCOMPARE(label->geometry(), PxRect(optionTw.x() + 270, optionTw.y(), labelWidthTw, 255));
    QCOMPARE(label->text(), caption.isEmpty() ? Lookup(Msg::msgOtherNotListed, u"de") : caption);
    // Thunderbird unless another program is found on the machine.
    QCOMPARE(option->isChecked(), index == 11);

    // The keyboard goes down the left column, then down the right one.
    const QList<int> order{11, 12, 13, 14, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Walks the focus chain from option 11 and records the index of each program option in the
    // order met. The 200-step cap ends the loop if the chain cycles before all fifteen are seen.
    QList<int> seen;
    QWidget* w = control<QRadioButton>(wizard.get(), u"Opt_step7(11)"_s);
    for (int step = 0; step < 200 && seen.size() < order.size(); ++step, w = w->nextInFocusChain()) {
        const QString name = w->objectName();
        // "Opt_step7(" is 10 characters long. For "Opt_step7(12)", of size 13, mid(10, 2) yields
        // "12".
        if (name.startsWith(u"Opt_step7("))
            seen.append(name.mid(10, name.size() - 11).toInt());
    }
    QCOMPARE(seen, order);
}

// The program the machine has is chosen when the page opens.
void TestFrmWizard::installedProgramIsPreselected_data() {
    // Each row fakes the installed program and names the one option that must be checked when the
    // list opens.
    QTest::addColumn<LinuxMailProgram>("installed");
    QTest::addColumn<int>("option");
    QTest::newRow("Thunderbird") << LinuxMailProgram::Thunderbird << 11;
    QTest::newRow("Evolution") << LinuxMailProgram::Evolution << 12;
    QTest::newRow("KMail") << LinuxMailProgram::KMail << 13;
    QTest::newRow("Claws Mail") << LinuxMailProgram::ClawsMail << 14;
}

// The window is built by hand instead of through makeWizard so that installedMailProgram can be
// replaced first; the language is chosen before construction for the same reason.
void TestFrmWizard::installedProgramIsPreselected() {
    QFETCH(LinuxMailProgram, installed);
    QFETCH(int, option);
    WizardFixture f;
    WizardServices services = f.services();
    // Captures the row's value by copy, so the service returns it however late the wizard asks.
    services.installedMailProgram = [installed] { return installed; };
    f.language.choose(u"en"_s);
    Frm_wizard wizard(services, f.language);
    wizard.show();
    for (const QString& step : {u"Opc_Step1(0)"_s, u"cmd_Step1"_s, u"cmd_step6"_s})
        QVERIFY2(perform(&wizard, step), qPrintable(step));
    QCOMPARE(wizard.currentPage(), WizardPage::MailProgram);
    // Exactly one of the fifteen options may be checked, and it must be the row's option.
    for (int i = 0; i < 15; ++i)
        QCOMPARE(control<QRadioButton>(&wizard, u"Opt_step7(%1)"_s.arg(i))->isChecked(), i == option);
}

// Each program's option and label lie inside the page, clear of every other program and of Back and Next, and its
// name is not cut, in every language.
void TestFrmWizard::everyProgramHasRoom_data() {
    // One row per shipped language, since caption widths differ between translations.
    QTest::addColumn<QString>("language");
    for (const char* language : {"es", "en", "de"})
        QTest::newRow(language) << QString::fromLatin1(language);
}

void TestFrmWizard::everyProgramHasRoom() {
    QFETCH(QString, language);
    WizardFixture f;
    auto wizard = f.makeWizard(language);
    wizard->RefreshPic(WizardPage::MailProgram);
    // The page widget whose rectangle every option and label must lie inside.
    QWidget* page = control(wizard.get(), u"Pic_step(6)"_s);
    QList<QPair<QString, QRect>> taken;
    // Back and Next are placed first, so each program control is also checked against both
    // buttons.
    for (const char* button : {"Cmd2_step7", "cmd_step7"})
        taken.append({QString::fromLatin1(button), control(wizard.get(), QString::fromLatin1(button))->geometry()});
    for (int i = 0; i < 15; ++i) {
        auto* option = control<QRadioButton>(wizard.get(), u"Opt_step7(%1)"_s.arg(i));
        auto* label = control<QLabel>(wizard.get(), u"Lab_stp7(%1)"_s.arg(i));
        QVERIFY2(option && label && option->isVisible() && label->isVisible(), qPrintable(QString::number(i)));
        // The caption's drawn width must not exceed the label's width, or its end would be cut
        // off.
        QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(), qPrintable(label->text()));
        // Option first, then label. The label is therefore checked against its own option as well
        // as every earlier program and the buttons, and each is added once checked.
        for (const QPair<QString, QRect>& place : {QPair<QString, QRect>{option->objectName(), option->geometry()},
                                                   {label->objectName(), label->geometry()}}) {
            QVERIFY2(page->rect().contains(place.second), qPrintable(place.first));
            for (const auto& other : std::as_const(taken))
                QVERIFY2(!place.second.intersects(other.second), qPrintable(place.first + u" on "_s + other.first));
            taken.append(place);
        }
    }
}

// A port of 0 means the final page must hide its server line.
void TestFrmWizard::guideNamesTheListeningPort_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("path");
    QTest::addColumn<quint16>("port"); // 0: no server line
    // The shared prefix reaches the program list through the "has account" branch, which works
    // offline.
    const QString guide = u"Opc_Step1(0) cmd_Step1 cmd_step6 "_s;
    QTest::newRow("fall-back port, designed program") << u"en"_s << guide + u"cmd_step7"_s << quint16(6110);
    QTest::newRow("port 110, Linux program") << u"de"_s << guide + u"Opt_step7(12) cmd_step7"_s << quint16(110);
    QTest::newRow("a set port, other") << u"es"_s << guide + u"Opt_step7(10) cmd_step7"_s << quint16(2110);
    QTest::newRow("thanks: no line") << u"en"_s << u"Opc_Step1(0) cmd_Step1 Opt_step6(0) cmd_step6"_s << quint16(0);
    QTest::newRow("no internet: no line") << u"en"_s << u"cmd_Step1"_s << quint16(0);
    // Going back from the instructions and choosing "already set up" must hide the line shown
    // before.
    QTest::newRow("instructions, then thanks: line gone")
        << u"en"_s << guide + u"cmd_step7 cmd2_step8 Cmd2_step7 Opt_step6(0) cmd_step6"_s << quint16(0);
}

void TestFrmWizard::guideNamesTheListeningPort() {
    QFETCH(QString, language);
    QFETCH(QString, path);
    QFETCH(quint16, port);

    WizardFixture f;
    f.online.online = false;
    // What the service listened on when the wizard opened does not count: the port is read at Next.
    f.localPort = 1;
    auto wizard = f.makeWizard(language);
    // The port the wizard reads when Next is pressed on the program list.
    f.localPort = port;
    for (const QString& step : path.split(u' '))
        QVERIFY2(perform(wizard.get(), step), qPrintable(step));

    QCOMPARE(wizard->currentPage(), WizardPage::Final);
    auto* line = control<QLabel>(wizard.get(), u"Lab_step8Server"_s);
    QVERIFY(line);
    // The line is visible exactly when a port is expected.
    QCOMPARE(line->isVisible(), port != 0);
    if (port != 0) {
        // The catalogue's server line with %1 replaced by the port. For example, the German row
        // expects it filled with 110.
        QCOMPARE(line->text(), Lookup(Msg::msgLocalServerLine, language).arg(port));
        QVERIFY(line->text().contains(QString::number(port)));
        // A line of its own, under the instructions.
        QVERIFY(line->geometry().top() >= control(wizard.get(), u"Lab_step8Area"_s)->geometry().bottom());
        // The filled line must fit its label without being cut.
        QVERIFY(line->fontMetrics().horizontalAdvance(line->text()) <= line->width());
    }
}

void TestFrmWizard::identityValidation_data() {
    QTest::addColumn<QStringList>("fields"); // user, full name, phone, password, verification
    // Lab_step2(1) marks the user name, (2) the full name and (5) the password pair; these three
    // are the only ones compared.
    QTest::addColumn<QList<int>>("red");     // indices of Lab_step2 that turn red
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("sent");

    const QString invalidUser = Lookup(Msg::msgInvalidUser, u"en");
    const QString passwordError = Lookup(Msg::msgPasswordError, u"en");
    // clang-format off
    QTest::newRow("all empty: only the user name") << QStringList{u""_s, u""_s, u""_s, u""_s, u""_s} << QList<int>{1} << invalidUser << false;
    QTest::newRow("empty user name") << QStringList{u""_s, u"Ann Smith"_s, u""_s, u"pw"_s, u"pw"_s} << QList<int>{1} << invalidUser << false;
    // Passwords differing only in case fail, so the comparison is case-sensitive.
    QTest::newRow("passwords differ in case") << QStringList{u"ann"_s, u"Ann Smith"_s, u""_s, u"Secret"_s, u"secret"_s} << QList<int>{5} << passwordError << false;
    QTest::newRow("verification empty") << QStringList{u"ann"_s, u"Ann Smith"_s, u""_s, u"Secret"_s, u""_s} << QList<int>{5} << passwordError << false;
    // Both the full name and the password are empty, yet only the password label is red. The
    // password rule is therefore checked before the full name rule.
    QTest::newRow("password empty") << QStringList{u"ann"_s, u""_s, u""_s, u""_s, u"x"_s} << QList<int>{5} << passwordError << false;
    // A missing full name marks its label but leaves the error text empty.
    QTest::newRow("full name empty: no message") << QStringList{u"ann"_s, u""_s, u""_s, u"pw"_s, u"pw"_s} << QList<int>{2} << u""_s << false;
    QTest::newRow("valid, phone empty: sent") << QStringList{u"ann"_s, u"Ann Smith"_s, u""_s, u"pw"_s, u"pw"_s} << QList<int>{} << u""_s << true;
    // clang-format on
}

// Each row fills the five identity fields, presses Next and checks the label colours, the error
// text and whether the account test was sent.
void TestFrmWizard::identityValidation() {
    QFETCH(QStringList, fields);
    QFETCH(QList<int>, red);
    QFETCH(QString, error);
    QFETCH(bool, sent);

    WizardFixture f;
    // A closed port: a request that is sent fails without waiting for anything.
    f.setSetting(Setting::WebHost, QStringLiteral("127.0.0.1:1"));
    auto wizard = f.makeWizard();
    wizard->RefreshPic(WizardPage::Identity);
    // A previous attempt left every label red: each Next starts from blue.
    for (int i : {1, 2, 5})
        control<WizardLabel>(wizard.get(), QStringLiteral("Lab_step2(%1)").arg(i))->setTextColor(Red);
    // Arguments in the order of the "fields" column: user, full name, phone, password,
    // verification.
    fillIdentity(wizard.get(), fields[0], fields[1], fields[2], fields[3], fields[4]);
    QVERIFY(perform(wizard.get(), QStringLiteral("cmd_Step2")));

    for (int i : {1, 2, 5})
        QCOMPARE(colourOf(wizard.get(), QStringLiteral("Lab_step2(%1)").arg(i)), red.contains(i) ? Red : Blue);
    QCOMPARE(textOf(wizard.get(), QStringLiteral("Lab_Err")), error);
    QCOMPARE(wizard->currentPage(), WizardPage::Identity);
    // The request state records a pending account test only when validation passed.
    QCOMPARE(f.web.state().AccountTestPending, sent);
    // Sending starts the poll timer and disables both buttons until an outcome arrives. The
    // "!test-ok" step re-enables them through enableIdentityButtons.
    QCOMPARE(wizard->requestControls().Timer1.isEnabled(), sent);
    QCOMPARE(control(wizard.get(), QStringLiteral("cmd_Step2"))->isEnabled(), !sent);
    QCOMPARE(control(wizard.get(), QStringLiteral("cmd2_step2"))->isEnabled(), !sent);
}

void TestFrmWizard::mailAccountValidation_data() {
    QTest::addColumn<QStringList>("fields"); // e-mail, POP3 user, POP3 password, POP3 server
    // Labels 1, 2, 3 and 5 mark the e-mail, POP3 user, POP3 password and POP3 server fields.
    QTest::addColumn<int>("red");            // index of the red Lab_step3 label, 0 for none
    QTest::addColumn<bool>("sent");

    // As on the identity page, only the first failing field turns red, and the e-mail is checked
    // first.
    QTest::newRow("all empty: only the e-mail") << QStringList{u""_s, u""_s, u""_s, u""_s} << 1 << false;
    QTest::newRow("user empty") << QStringList{u"a@b.example"_s, u""_s, u"pw"_s, u"pop.b.example"_s} << 2 << false;
    QTest::newRow("password empty") << QStringList{u"a@b.example"_s, u"a"_s, u""_s, u"pop.b.example"_s} << 3 << false;
    QTest::newRow("server empty") << QStringList{u"a@b.example"_s, u"a"_s, u"pw"_s, u""_s} << 5 << false;
    QTest::newRow("complete: sent") << QStringList{u"a@b.example"_s, u"a"_s, u"pw"_s, u"pop.b.example"_s} << 0 << true;
}

void TestFrmWizard::mailAccountValidation() {
    QFETCH(QStringList, fields);
    QFETCH(int, red);
    QFETCH(bool, sent);

    WizardFixture f;
    f.setSetting(Setting::WebHost, QStringLiteral("127.0.0.1:1"));
    auto wizard = f.makeWizard();
    wizard->RefreshPic(WizardPage::MailAccount);
    // An error shown beforehand lets the check at the end prove that this page's validation does
    // not overwrite Lab_Err.
    wizard->showRequestError(QStringLiteral("earlier error"));
    fillMailAccount(wizard.get(), fields[0], fields[1], fields[2], fields[3]);
    for (int i : {1, 2, 3, 5})
        control<WizardLabel>(wizard.get(), QStringLiteral("Lab_step3(%1)").arg(i))->setTextColor(Red);
    QVERIFY(perform(wizard.get(), QStringLiteral("cmd_step3")));

    for (int i : {1, 2, 3, 5})
        QCOMPARE(colourOf(wizard.get(), QStringLiteral("Lab_step3(%1)").arg(i)), i == red ? Red : Blue);
    // This page leaves the error label as it was.
    QCOMPARE(textOf(wizard.get(), QStringLiteral("Lab_Err")), QStringLiteral("earlier error"));
    // AccountCreatePending is set only for a complete form, and the page's Back and Next are then
    // disabled while the request runs.
    QCOMPARE(f.web.state().AccountCreatePending, sent);
    QCOMPARE(control(wizard.get(), QStringLiteral("cmd_step3"))->isEnabled(), !sent);
    QCOMPARE(control(wizard.get(), QStringLiteral("cmd2_step3"))->isEnabled(), !sent);
}

// Validation writes its message into Lab_Err even while the label is hidden, and does not show it;
// a later showRequestError reveals the label again.
void TestFrmWizard::validationWhileErrorHidden() {
    WizardFixture f;
    auto wizard = f.makeWizard();
    wizard->RefreshPic(WizardPage::Identity);
    wizard->hideRequestError();
    QVERIFY(perform(wizard.get(), QStringLiteral("cmd_Step2")));
    auto* err = control<QLabel>(wizard.get(), QStringLiteral("Lab_Err"));
    QCOMPARE(err->text(), Lookup(Msg::msgInvalidUser, u"en"));
    QVERIFY(err->isHidden());
    QCOMPARE(colourOf(wizard.get(), QStringLiteral("Lab_step2(1)")), Red);
    wizard->showRequestError(QStringLiteral("shown again"));
    QVERIFY(!err->isHidden());
}

void TestFrmWizard::backKeepsPasswordLabelRed() {
    WizardFixture f;
    auto wizard = f.makeWizard();
    wizard->RefreshPic(WizardPage::Identity);
    // Passwords "a" and "b" differ, so Next marks the password label red.
    fillIdentity(wizard.get(), QStringLiteral("ann"), QString(), QString(), QStringLiteral("a"), QStringLiteral("b"));
    QVERIFY(perform(wizard.get(), QStringLiteral("cmd_Step2")));
    QCOMPARE(colourOf(wizard.get(), QStringLiteral("Lab_step2(5)")), Red);
    // Turning the user name label red by hand lets the Back step show which labels it resets.
    control<WizardLabel>(wizard.get(), QStringLiteral("Lab_step2(1)"))->setTextColor(Red);

    // Back clears the error text and returns the user name label to blue, but the password label
    // keeps its red.
    QVERIFY(perform(wizard.get(), QStringLiteral("cmd2_step2")));
    QCOMPARE(wizard->currentPage(), WizardPage::Terms);
    QCOMPARE(textOf(wizard.get(), QStringLiteral("Lab_Err")), QString());
    QCOMPARE(colourOf(wizard.get(), QStringLiteral("Lab_step2(1)")), Blue);
    QCOMPARE(colourOf(wizard.get(), QStringLiteral("Lab_step2(5)")), Red);
}

void TestFrmWizard::enterMovesFocus_data() {
    QTest::addColumn<WizardPage>("page");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");

    QTest::newRow("user name to full name") << WizardPage::Identity << u"UserSPAM"_s << u"FullName"_s;
    QTest::newRow("phone to password") << WizardPage::Identity << u"Phonenumber"_s << u"PassSPAM"_s;
    QTest::newRow("last identity field to Next") << WizardPage::Identity << u"PassSPAMT"_s << u"cmd_Step2"_s;
    QTest::newRow("e-mail to POP3 user") << WizardPage::MailAccount << u"Email"_s << u"Pop3User"_s;
    QTest::newRow("last mail field to Next") << WizardPage::MailAccount << u"Pop3Server"_s << u"cmd_step3"_s;
}

void TestFrmWizard::enterMovesFocus() {
    QFETCH(WizardPage, page);
    QFETCH(QString, from);
    QFETCH(QString, to);

    WizardFixture f;
    auto wizard = f.makeWizard();
    // The window must be active before focus can be given to a line edit inside it.
    wizard->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(wizard.get()));
    wizard->RefreshPic(page);
    auto* box = control<QLineEdit>(wizard.get(), from);
    box->setFocus();
    // Focus changes arrive through the event loop, so QTRY_COMPARE polls until the box has it.
    QTRY_COMPARE(QApplication::focusWidget(), box);
    // Return moves focus along the page's field order: to the next box, or from the last box to
    // Next.
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), control(wizard.get(), to));
    // Enter on the widget reached. In the last-field rows this presses Next with empty boxes, so
    // validation fails and no poll starts.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter); // Next with empty boxes: nothing is sent
    QCOMPARE(wizard->currentPage(), page);
    QVERIFY(!wizard->requestControls().Timer1.isEnabled());
}

void TestFrmWizard::tabStopsFollowThePage() {
    WizardFixture f;
    auto wizard = f.makeWizard();
    // A control is a tab stop when its focus policy includes the TabFocus bit.
    const auto tabStop = [&](const char* name) {
        return (control(wizard.get(), QString::fromLatin1(name))->focusPolicy() & Qt::TabFocus) != 0;
    };
    QVERIFY(tabStop("cmd_Step1"));
    // While the question page shows, the identity boxes are not tab stops.
    QVERIFY(!tabStop("UserSPAM"));
    // Both answers are tab stops, so that the keyboard can choose either.
    QVERIFY(tabStop("Opc_Step1(0)") && tabStop("Opc_Step1(1)"));
    // Opening identity removes the question page's controls from the tab order and adds all seven
    // identity controls.
    wizard->RefreshPic(WizardPage::Identity);
    QVERIFY(!tabStop("cmd_Step1"));
    QVERIFY(!tabStop("Opc_Step1(0)"));
    for (const char* name : {"UserSPAM", "FullName", "Phonenumber", "PassSPAM", "PassSPAMT", "cmd2_step2", "cmd_Step2"})
        QVERIFY2(tabStop(name), name);
    QVERIFY(!tabStop("Email"));
    // The mail account page in turn drops the identity boxes and adds its own.
    wizard->RefreshPic(WizardPage::MailAccount);
    QVERIFY(!tabStop("UserSPAM"));
    QVERIFY(tabStop("Pop3Server"));
    // The setup pages leave the tab stops as the account pages last set them.
    wizard->RefreshPic(WizardPage::MailProgram);
    QVERIFY(tabStop("Pop3Server"));
    QVERIFY(tabStop("cmd_step7"));
}

void TestFrmWizard::links_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("address"); // empty: nothing opens

    // Addresses are built from the WebHost set in links(). The Spanish row expects the folder
    // "esp" instead of the language code.
    QTest::newRow("faq, English") << u"en"_s << u"Lab_Pic"_s << int(Qt::LeftButton)
                                  << u"https://help.test/en/faq.php"_s;
    QTest::newRow("faq, Spanish folder") << u"es"_s << u"Lab_Pic"_s << int(Qt::LeftButton)
                                         << u"https://help.test/esp/faq.php"_s;
    // Only the left button opens a link; a right click opens nothing.
    QTest::newRow("faq, right button") << u"en"_s << u"Lab_Pic"_s << int(Qt::RightButton) << u""_s;
    QTest::newRow("terms") << u"de"_s << u"Lab_Step4(1)"_s << int(Qt::LeftButton)
                           << u"https://help.test/de/legal.php"_s;
    QTest::newRow("privacy") << u"en"_s << u"Lab_Step4(2)"_s << int(Qt::LeftButton)
                             << u"https://help.test/en/privacy.php"_s;
    QTest::newRow("consent text is no link") << u"en"_s << u"Lab_Step4(0)"_s << int(Qt::LeftButton) << u""_s;
}

void TestFrmWizard::links() {
    QFETCH(QString, language);
    QFETCH(QString, label);
    QFETCH(int, button);
    QFETCH(QString, address);

    WizardFixture f;
    // The host every expected address in links_data is built on.
    f.setSetting(Setting::WebHost, QStringLiteral("help.test"));
    auto wizard = f.makeWizard(language);
    wizard->RefreshPic(WizardPage::Terms);
    auto* w = control(wizard.get(), label);
    QVERIFY(w);
    // Press and release are sent separately at a point just inside the label's top-left corner, so
    // a label that reacts to either event gets it.
    QTest::mousePress(w, Qt::MouseButton(button), {}, QPoint(2, 2));
    QTest::mouseRelease(w, Qt::MouseButton(button), {}, QPoint(2, 2));
    if (address.isEmpty()) {
        // opened holds each address the wizard handed to the fixture's browser; none may appear
        // for rows with an empty address.
        QVERIFY(f.browser.opened.isEmpty());
    } else {
        QCOMPARE(f.browser.opened.size(), 1);
        QCOMPARE(f.browser.opened.first().toString(), address);
    }
    // Following a link leaves the wizard on the terms page.
    QCOMPARE(wizard->currentPage(), WizardPage::Terms);
}

void TestFrmWizard::optionsLink() {
    WizardFixture f;
    auto wizard = f.makeWizard();
    QSignalSpy options(wizard.get(), &Frm_wizard::optionsRequested);
    // The options label emits optionsRequested once and leaves the wizard open.
    QVERIFY(perform(wizard.get(), QStringLiteral("Lab_OPC")));
    QCOMPARE(options.size(), 1);
    QVERIFY(wizard->isVisible());
}

void TestFrmWizard::resultPageMasksPassword() {
    WizardFixture f;
    // A closed port lets the real send at cmd_step3 fail at once, while the outcomes are given by
    // "!test-ok" and "!create-ok".
    f.setSetting(Setting::WebHost, QStringLiteral("127.0.0.1:1"));
    auto wizard = f.makeWizard();
    for (const QString& step : QStringList{u"cmd_Step1"_s, u"cmd_step4"_s})
        QVERIFY(perform(wizard.get(), step));
    fillIdentity(wizard.get(), QStringLiteral("Ann.Smith"), QStringLiteral("Ann Smith"), QString(),
                 QStringLiteral("Tr0ub4dor"), QStringLiteral("Tr0ub4dor"));
    QVERIFY(perform(wizard.get(), QStringLiteral("!test-ok")));
    fillMailAccount(wizard.get(), QStringLiteral("Ann@Mail.example"), QStringLiteral("ann"),
                    QStringLiteral("PopSecret"), QStringLiteral("pop.mail.example"));
    QVERIFY(perform(wizard.get(), QStringLiteral("cmd_step3")));
    QVERIFY(perform(wizard.get(), QStringLiteral("!create-ok")));

    QCOMPARE(wizard->currentPage(), WizardPage::Result);
    QCOMPARE(textOf(wizard.get(), QStringLiteral("Lab_step5(0)")), QStringLiteral("Ann Smith"));
    QCOMPARE(textOf(wizard.get(), QStringLiteral("Lab_step5(1)")),
             QStringLiteral("Your email address Ann@Mail.example is now protected"));
    QCOMPARE(textOf(wizard.get(), QStringLiteral("Lab_step5(2)")),
             QStringLiteral("Your KorvaMAIL username: Ann.Smith"));
    // The password appears as asterisks until the reveal button is pressed.
    QCOMPARE(textOf(wizard.get(), QStringLiteral("Lab_step5(3)")),
             QStringLiteral("Your KorvaMAIL password: *********"));
    auto* reveal = control<QToolButton>(wizard.get(), QStringLiteral("cmd_showPass"));
    QVERIFY(reveal && reveal->isVisible());
    // The first click shows the typed password; the second click below hides it again.
    QTest::mouseClick(reveal, Qt::LeftButton);
    QCOMPARE(textOf(wizard.get(), QStringLiteral("Lab_step5(3)")),
             QStringLiteral("Your KorvaMAIL password: Tr0ub4dor"));
    QTest::mouseClick(reveal, Qt::LeftButton);
    QVERIFY(!textOf(wizard.get(), QStringLiteral("Lab_step5(3)")).contains(u"Tr0ub4dor"));

    // Completing the wizard stores its completion and nothing typed on the pages.
    for (const QString& step : QStringList{u"cmd_step5"_s, u"cmd_step6"_s, u"cmd_step7"_s, u"cmd_step8"_s})
        QVERIFY(perform(wizard.get(), step));
    QCOMPARE(f.setting(Setting::WizardDone), QStringLiteral("True"));
    QFile file(f.settings.filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    // The raw bytes of the settings file are searched, so none of these strings may appear
    // anywhere in it.
    for (const char* secret : {"Tr0ub4dor", "PopSecret", "Ann.Smith", "ann@mail"})
        QVERIFY2(!stored.contains(secret), secret);
}

void TestFrmWizard::languageSwitch() {
    WizardFixture f;
    auto wizard = f.makeWizard(QStringLiteral("en"));
    // The title is kept so that the check after the switch can show it stays in English.
    const QString title = wizard->windowTitle();
    QCOMPARE(title, Lookup(Msg::msgWizardTitle, u"en"));
    for (const QString& step : QStringList{u"cmd_Step1"_s, u"cmd_step4"_s})
        QVERIFY(perform(wizard.get(), step));
    fillIdentity(wizard.get(), QStringLiteral("ann"), QStringLiteral("Ann"), QString(), QStringLiteral("p"),
                 QStringLiteral("p"));
    for (const QString& step :
         QStringList{u"!test-ok"_s, u"!create-ok"_s, u"cmd_step5"_s, u"Opt_step6(0)"_s, u"cmd_step6"_s})
        QVERIFY(perform(wizard.get(), step));
    // Captured in English before the switch, to prove the result line and final text are not
    // retranslated.
    const QString resultLine = textOf(wizard.get(), QStringLiteral("Lab_step5(2)"));
    const QString finalText = textOf(wizard.get(), QStringLiteral("Lab_step8"));
    // A failed request's reply is still on disk: its error follows the language.
    QFile reply(f.web.saveFolder() + QStringLiteral("/Wizard.Log"));
    QVERIFY(reply.open(QIODevice::WriteOnly));
    reply.write("ERROR: user exists\r\n");
    reply.close();
    // Points the request state at the file just written, so refreshing the language reads the
    // error from that reply.
    f.web.state().ReplyFile = reply.fileName();

    f.language.choose(QStringLiteral("de"));
    // AllPages retranslates every page at once, including pages not currently shown.
    wizard->RefreshLenguaje(Frm_wizard::AllPages);

    const struct {
        const char* control;
        Msg key;
    } translated[] = {
        {"Lab_Pic", Msg::msgFaqHelp},
        {"Lab_OPC", Msg::msgOptions},
        {"Lab_take(0)", Msg::msgTakeControl},
        {"Lab_take(1)", Msg::msgTakeControl},
        {"Lab_Step1(0)", Msg::msgHaveAccountQuestion},
        {"Lab_Step1(2)", Msg::msgNoCreateAccountNow},
        {"cmd_Step1", Msg::msgNext},
        {"Lab_step2(1)", Msg::msgDesiredUsername},
        {"Lab_step2(6)", Msg::msgAccountPasswordVerify},
        {"cmd2_step2", Msg::msgBack},
        {"Lab_step3(5)", Msg::msgPop3IncomingServer},
        {"Lab_Step4(0)", Msg::msgRegistrationConsent},
        {"Lab_Step4(2)", Msg::msgPrivacyPolicy},
        {"cmd_step5", Msg::msgNext},
        {"Lab_step6(0)", Msg::msgClientConfiguredQuestion},
        {"Lab_step6(2)", Msg::msgNo},
        {"Lab_step7I", Msg::msgYourClientIs},
        {"Lab_stp7(10)", Msg::msgOtherNotListed},
        {"cmd_step8", Msg::msgFinished},
        {"Lab_Err", Msg::msgErrUserExists},
    };
    // Each control listed must now show its German catalogue text, including Lab_Err built from
    // the stored reply.
    for (const auto& t : translated)
        QCOMPARE(textOf(wizard.get(), QString::fromLatin1(t.control)), Lookup(t.key, u"de"));
    QVERIFY(!control(wizard.get(), QStringLiteral("Lab_Err"))->isHidden());
    // The caption, the result page and the final page keep the language they were set in.
    QCOMPARE(wizard->windowTitle(), title);
    QCOMPARE(textOf(wizard.get(), QStringLiteral("Lab_step5(2)")), resultLine);
    QCOMPARE(textOf(wizard.get(), QStringLiteral("Lab_step8")), finalText);
    // Program captions are not catalogue texts and stay the same in every language.
    QCOMPARE(textOf(wizard.get(), QStringLiteral("Lab_stp7(0)")), QStringLiteral("Microsoft Outlook 97 (Windows)"));
}

void TestFrmWizard::loadState() {
    WizardFixture f;
    // Request state set before construction, to be checked as cleared after the load.
    f.web.state().AutoUpdatePending = true;
    f.web.state().PollTicks = 5;
    // Wizard state set before construction, to be checked as kept after the load.
    f.state.LastPage = WizardPage::Result;
    f.state.SetupBackPage = WizardPage::MailAccount;
    auto wizard = f.makeWizard();
    // The load clears the request state but not the wizard's own, which lives for the whole run.
    QCOMPARE(f.web.state().PollTicks, qint16(0));
    QVERIFY(!f.web.state().AutoUpdatePending);
    QCOMPARE(f.state.LastPage, WizardPage::Result);
    QCOMPARE(f.state.SetupBackPage, WizardPage::MailAccount);
    QCOMPARE(wizard->currentPage(), WizardPage::AccountQuestion);
    for (const char* name : {"Lab_Step1(0)", "Lab_Step1(1)", "Opc_Step1(0)", "Opc_Step1(1)", "cmd_Step1", "Pic"})
        QVERIFY2(control(wizard.get(), QString::fromLatin1(name))->isVisible(), name);
    // The defaults after a load: the second answer on the question page, the second on the setup
    // question and option 11 on the program list.
    QVERIFY(control<QRadioButton>(wizard.get(), QStringLiteral("Opc_Step1(1)"))->isChecked());
    QVERIFY(control<QRadioButton>(wizard.get(), QStringLiteral("Opt_step6(1)"))->isChecked());
    QVERIFY(control<QRadioButton>(wizard.get(), QStringLiteral("Opt_step7(11)"))->isChecked());
    // The result page's lines stay hidden until an account is created.
    QVERIFY(control(wizard.get(), QStringLiteral("Lab_step5(0)"))->isHidden());
    // Eight circles in the banner, drifting on the circle timer.
    auto* banner = control(wizard.get(), QStringLiteral("Picture1"));
    // The banner holds eight children, named Obj(0) through Obj(7).
    for (int i = 0; i < 8; ++i)
        QVERIFY(banner->findChild<QWidget*>(QStringLiteral("Obj(%1)").arg(i)));
    auto* circle = banner->findChild<QWidget*>(QStringLiteral("Obj(0)"));
    const QPoint start = circle->pos();
    // QTRY_VERIFY keeps the event loop running until the circle's timer has moved it, or the wait
    // runs out.
    QTRY_VERIFY(circle->pos() != start);
}

void TestFrmWizard::frameLayout() {
    WizardFixture f;
    auto wizard = f.makeWizard();
    const QRect screen = wizard->screen()->geometry();
    const QRect frame = wizard->frameGeometry();
    // The window's frame touches the screen's right edge and ends Px(400) above its bottom edge.
    QCOMPARE(frame.right(), screen.right());
    QCOMPARE(frame.bottom(), screen.bottom() - Px(400));
    QCOMPARE(wizard->width(), Px(7140));

    // Every one of the PageCount pages shares the same rectangle below the banner.
    for (int i = 0; i < Frm_wizard::PageCount; ++i)
        QCOMPARE(control(wizard.get(), QStringLiteral("Pic_step(%1)").arg(i))->geometry(), PxRect(0, 795, 7155, 2895));
    // Every Next at cmd_Step1's place, every Back directly left of it.
    const QRect next = PxRect(6270, 2505, 810, 345);
    for (const char* name :
         {"cmd_Step1", "cmd_Step2", "cmd_step3", "cmd_step4", "cmd_step5", "cmd_step6", "cmd_step7", "cmd_step8"})
        QCOMPARE(control(wizard.get(), QString::fromLatin1(name))->geometry(), next);
    for (const char* name :
         {"cmd2_step2", "cmd2_step3", "cmd2_step4", "cmd2_step5", "cmd2_step6", "Cmd2_step7", "cmd2_step8"})
        QCOMPARE(control(wizard.get(), QString::fromLatin1(name))->geometry(), next.translated(-next.width(), 0));
    QCOMPARE(control(wizard.get(), QStringLiteral("UserSPAM"))->geometry(), PxRect(3555, 465, 2430, 240));
    // The default label blue, compared against an explicit RGB value.
    QCOMPARE(colourOf(wizard.get(), QStringLiteral("Lab_step3(1)")), QColor(33, 109, 171));
    // Error texts in a red that reads on white at 4.5 : 1; the required-field marks in the design's red.
    QCOMPARE(colourOf(wizard.get(), QStringLiteral("Lab_Err")), QColor(200, 0, 0));
    QCOMPARE(colourOf(wizard.get(), QStringLiteral("Lab_step2err(1)")), QColor(255, 0, 0));
    // The pages fade from white at the top.
    const QImage page = control(wizard.get(), QStringLiteral("Pic_step(0)"))->grab().toImage();
    // The top pixel row must be near white (red channel at least 250) and the bottom row darker
    // (below 230), which shows the vertical fade.
    QVERIFY(page.pixelColor(2, 0).red() >= 250);
    QVERIFY(page.pixelColor(2, page.height() - 1).red() < 230);
}

// QTEST_MAIN supplies main and the application object for these widget tests. The .moc include
// compiles the meta-object code for the Q_OBJECT class declared in this file.
QTEST_MAIN(TestFrmWizard)
#include "tst_frm_wizard.moc"
