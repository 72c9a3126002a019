// What a screen reader hears of every window: walked through Qt's accessibility interface from inside the program,
// as at-spi would see it.
#include "shell_fixture.h"
#include "widgets/accessibility_walk.h"

#include "notify/frm_progress.h"
#include "notify/popup_manager.h"
#include "shell/frm_port.h"
#include "wizard/frm_wizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>

using namespace postern;
using namespace postern::test;

namespace {

QString nameOf(QWidget* w) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// Walks every node AccessibleNodes collects under the window and needs an exact match on both role
// and name.
bool reaches(QWidget* window, QAccessible::Role role, const QString& name) {
    const QList<AccessibleNode> nodes = AccessibleNodes(window);
    return std::any_of(nodes.begin(), nodes.end(),
                       [&](const AccessibleNode& n) { return n.role == role && n.name == name; });
}

// The user's choice in the options window's list: the whole program, the wizard too, speaks code.
void chooseLanguage(Application& app, const QString& code) {
    // A code's position in this list is its index in Combo1, so code must be one of these three,
    // in this order.
    const QStringList order{QStringLiteral("en"), QStringLiteral("es"), QStringLiteral("de")};
    app.options().findChild<QComboBox*>(QStringLiteral("Combo1"))->setCurrentIndex(int(order.indexOf(code)));
    // QTRY_COMPARE polls until the language takes effect. If it fails, it returns from this helper
    // only, and the caller's loop goes on.
    QTRY_COMPARE(app.CurrentLanguage(), code);
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    void optionsWindow_data();
    void optionsWindow();
    void wizardPages_data();
    void wizardPages();
    void popupAndProgress();
    void portNotice();
};

void TestAccessibility::optionsWindow_data() {
    QTest::addColumn<QString>("code");
    // Spanish comes first, so the first row already checks a window whose language is not English.
    for (const char* code : {"es", "en", "de"})
        QTest::newRow(code) << QString::fromLatin1(code);
}

void TestAccessibility::optionsWindow() {
    QFETCH(QString, code);
    ShellFixture f;
    f.trayHost = false; // Exit stands on the window
    f.set(Setting::Language, code);
    Application& app = f.make();
    // Only the checks below depend on the options window; the wizard opening alongside it does
    // not.
    app.startUp(); // loads the options window (and opens the wizard)
    Frm_main& w = app.options();
    app.showOptions();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Each entry describes one accessibility problem in the window, so an empty list is a pass and
    // the joined list is the failure text.
    const QStringList problems = AccessibilityProblems(&w);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    // The boxes are named by their labels, in the window's language, and the link is a link.
    QCOMPARE(nameOf(w.findChild<QCheckBox*>(QStringLiteral("Check_LOAD"))), Lookup(Msg::msgLoadAtStartup, code));
    QCOMPARE(nameOf(w.findChild<QCheckBox*>(QStringLiteral("Check1"))), Lookup(Msg::msgAutoDownloadUpdates, code));
    QVERIFY(reaches(&w, QAccessible::Link, Lookup(Msg::msgCreateNewAccount, code)));
    // A list is named by what it shows, and labelled by its caption through the relation at-spi reports.
    auto* combo = w.findChild<QComboBox*>(QStringLiteral("Combo1"));
    QVERIFY(reaches(&w, QAccessible::ComboBox, combo->currentText()));
    // Each relation pairs the related interface with its relation type; the caption must be among
    // the interfaces that label the combo box.
    const auto labels = QAccessible::queryAccessibleInterface(combo)->relations(QAccessible::Label);
    QVERIFY(std::any_of(labels.begin(), labels.end(), [&](const auto& relation) {
        return relation.first->text(QAccessible::Name) == Lookup(Msg::msgSelectLanguage, code);
    }));
}

void TestAccessibility::wizardPages_data() {
    QTest::addColumn<int>("page");
    // One row for each entry of WizardPages, named by the page's numeric value.
    for (WizardPage page : WizardPages)
        QTest::newRow(qPrintable(QStringLiteral("page %1").arg(int(page)))) << int(page);
}

void TestAccessibility::wizardPages() {
    QFETCH(int, page);
    ShellFixture f;
    f.set(Setting::Language, QStringLiteral("de"));
    Application& app = f.make();
    app.startUp(); // no account yet: the wizard opens
    Frm_wizard* wizard = app.wizard();
    QVERIFY(wizard);
    QVERIFY(QTest::qWaitForWindowExposed(wizard));
    // The Result and Final pages are reached through the actions that lead to them; any other page
    // is shown directly through RefreshPic.
    if (WizardPage(page) == WizardPage::Result)
        wizard->accountCreated(); // the page shows only with an account, its reveal button with it
    else if (WizardPage(page) == WizardPage::Final)
        wizard->findChild<QPushButton*>(QStringLiteral("cmd_step7"))->click(); // the instructions shown
    else
        wizard->RefreshPic(WizardPage(page));
    // Confirms the page was reached before its names are checked.
    QCOMPARE(int(wizard->currentPage()), page);

    // Every language is tried on the same wizard, so each change must relabel the live controls;
    // Spanish, set last, is the language the switch below expects.
    for (const QString& code : {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("es")}) {
        chooseLanguage(app, code);
        const QStringList problems = AccessibilityProblems(wizard);
        QVERIFY2(problems.isEmpty(), qPrintable(code + u'\n' + problems.join(u'\n')));
        QVERIFY(reaches(wizard, QAccessible::Link, Lookup(Msg::msgFaqHelp, code)));
    }
    // Names follow the language: one control of each page, in the last language set (Spanish).
    const auto named = [&](const char* object, Msg key) {
        auto* w = wizard->findChild<QWidget*>(QLatin1StringView(object));
        QVERIFY2(w, object);
        QCOMPARE(nameOf(w), Lookup(key, u"es"));
    };
    switch (WizardPage(page)) {
    case WizardPage::AccountQuestion:
        named("Opc_Step1(0)", Msg::msgYes);
        break;
    case WizardPage::Identity:
        named("UserSPAM", Msg::msgDesiredUsername);
        named("PassSPAMT", Msg::msgAccountPasswordVerify);
        break;
    case WizardPage::MailAccount:
        named("Pop3Server", Msg::msgPop3IncomingServer);
        break;
    case WizardPage::Terms:
        QVERIFY(reaches(wizard, QAccessible::Link, Lookup(Msg::msgPrivacyPolicy, u"es")));
        break;
    case WizardPage::Result:
        named("cmd_showPass", Msg::msgShowPassword);
        QCOMPARE(wizard->findChild<QToolButton*>(QStringLiteral("cmd_showPass"))->toolTip(),
                 Lookup(Msg::msgShowPassword, u"es"));
        break;
    case WizardPage::SetupQuestion:
        named("Opt_step6(1)", Msg::msgNo);
        break;
    case WizardPage::MailProgram:
        named("Opt_step7(10)", Msg::msgOtherNotListed);
        break;
    case WizardPage::Final:
        named("cmd_step8", Msg::msgFinished);
        break;
    }
}

void TestAccessibility::popupAndProgress() {
    ShellFixture f;
    Application& app = f.makeSetUp(QStringLiteral("de"));
    // The popup must show the three-new-messages text in German; the checks below look for that
    // exact string as static text.
    app.popups()->load(QStringLiteral("KorvaMAIL"), LookupCount(Count::NewMessages, 3, u"de"), QString(), 0, 5, 0);
    Ven* popup = app.popups()->CurrentPopup();
    QVERIFY(popup);
    QTRY_VERIFY(popup->isVisible());
    QStringList problems = AccessibilityProblems(popup);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    QVERIFY(reaches(popup, QAccessible::StaticText, LookupCount(Count::NewMessages, 3, u"de")));

    Frm_progress* progress = app.progress();
    // loadWindow comes before ShowProgressStep so the step text lands in a window that is built
    // and shown.
    progress->loadWindow();
    progress->show();
    progress->ShowProgressStep(LookupCount(Count::Found, 2, u"de"), 1, 2);
    QVERIFY(QTest::qWaitForWindowExposed(progress));
    problems = AccessibilityProblems(progress);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    QVERIFY(reaches(progress, QAccessible::StaticText, LookupCount(Count::Found, 2, u"de")));
}

// The notice is opened directly through portFallback, not through a real fallback of the service,
// so no port is actually taken.
void TestAccessibility::portNotice() {
    ShellFixture f;
    Application& app = f.makeSetUp(QStringLiteral("de"));
    Frm_Port* notice = app.portWindow();
    notice->portFallback(QStringLiteral("de"), 110, 6110);
    QVERIFY(QTest::qWaitForWindowExposed(notice));
    const QStringList problems = AccessibilityProblems(notice);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    QCOMPARE(nameOf(notice->Check1()), Lookup(Msg::msgShowMessageNextTime, u"de"));
    QCOMPARE(nameOf(notice->closeButton()), Lookup(Msg::msgClose, u"de"));
}

// QTEST_MAIN supplies a widget application, which the windows and the accessibility interfaces
// need.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
