// The program with the keyboard alone: both wizard paths and every action of the options window, by Tab, Enter,
// Escape, Space, arrows and mnemonics, sent to whatever has the focus.
#include "shell_fixture.h"

#include "notify/access.h"
#include "shell/frm_port.h"
#include "wizard/frm_wizard.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace postern;
using namespace postern::test;

namespace {

// A key as the user types it: to the widget that has the focus in window.
void press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QTest::keyClick(target, key, modifiers);
}

// Alt and the letter a control's caption marks.
void mnemonic(QWidget* window, const QString& caption) {
    const qsizetype at = caption.indexOf(u'&');
    QVERIFY2(at >= 0 && at + 1 < caption.size(), qPrintable(caption));
    QTest::keyClick(window, caption[at + 1].toLower().toLatin1(), Qt::AltModifier);
}

template <typename T = QWidget> T* find(const QWidget* window, const char* name) {
    auto* w = window->findChild<T*>(QLatin1StringView(name));
    if (!w)
        qWarning("no control %s", name);
    return w;
}

// Tab until `wanted` has the focus; false when the chain comes round without it.
bool tabTo(QWidget* window, QWidget* wanted) {
    for (int i = 0; i < 40; ++i) {
        if (window->focusWidget() == wanted)
            return true;
        press(window, Qt::Key_Tab);
    }
    return window->focusWidget() == wanted;
}

void activate(QWidget* window) {
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
}

} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT

private slots:
    void wizardWithAccount();
    void wizardNewAccount();
    void wizardEscapeAsks();
    void optionsWindowActions();
    void noticeCloses();
    void mnemonicsUnique_data();
    void mnemonicsUnique();
};

// "I have an account": Yes, the setup question, the preselected mail program, the instructions scrolled, Finish.
void TestKeyboard::wizardWithAccount() {
    ShellFixture f;
    f.set(Setting::Language, QStringLiteral("en"));
    Application& app = f.make();
    app.startUp(); // no account yet: the wizard opens
    Frm_wizard* w = app.wizard();
    activate(w);
    // The focus starts on the answer already chosen (No); the arrow up chooses Yes, Enter is Next.
    QCOMPARE(w->focusWidget(), find(w, "Opc_Step1(1)"));
    press(w, Qt::Key_Up);
    QCOMPARE(w->focusWidget(), find(w, "Opc_Step1(0)"));
    QVERIFY(find<QRadioButton>(w, "Opc_Step1(0)")->isChecked());
    press(w, Qt::Key_Return);
    QCOMPARE(w->currentPage(), WizardPage::SetupQuestion);
    // "Not set up yet" is chosen; Enter goes on to the mail programs with the focus on the preselected one.
    QCOMPARE(w->focusWidget(), find(w, "Opt_step6(1)"));
    press(w, Qt::Key_Enter);
    QCOMPARE(w->currentPage(), WizardPage::MailProgram);
    auto* preselected = qobject_cast<QRadioButton*>(w->focusWidget());
    QVERIFY(preselected && preselected->isChecked());
    // The header's FAQ link is reached by Tab and opened by Enter.
    QVERIFY(tabTo(w, find(w, "Lab_Pic")));
    press(w, Qt::Key_Return);
    QCOMPARE(f.browser.opened.size(), 1);
    QVERIFY(f.browser.opened.last().toString().endsWith(u"/faq.php"));
    QCOMPARE(w->currentPage(), WizardPage::MailProgram);
    // Next by its mnemonic (a button so pressed comes up a moment later).
    mnemonic(w, find<QPushButton>(w, "cmd_step7")->text());
    QTRY_COMPARE(w->currentPage(), WizardPage::Final);
    // The instructions scroll by keyboard once the text has the focus.
    auto* area = find<QScrollArea>(w, "Lab_step8Area");
    QVERIFY(tabTo(w, area));
    QTRY_VERIFY(area->verticalScrollBar()->maximum() > 0); // once the text has been laid out
    press(w, Qt::Key_PageDown);
    QVERIFY(area->verticalScrollBar()->value() > 0);
    QSignalSpy closed(w, &Frm_wizard::wizardClosed);
    press(w, Qt::Key_Return); // Finish
    QCOMPARE(closed.size(), 1);
    QCOMPARE(closed.first().first().toBool(), true);
}

// "Create an account now": terms (a link opened by Space), identity and mail account filled by typing, Enter from
// the last field landing on Next, never on Back.
void TestKeyboard::wizardNewAccount() {
    ShellFixture f;
    f.set(Setting::Language, QStringLiteral("en"));
    Application& app = f.make();
    app.startUp(); // no account yet: the wizard opens
    Frm_wizard* w = app.wizard();
    activate(w);
    press(w, Qt::Key_Return);
    QCOMPARE(w->currentPage(), WizardPage::Terms);
    QVERIFY(tabTo(w, find(w, "Lab_Step4(1)")));
    press(w, Qt::Key_Space);
    QCOMPARE(f.browser.opened.size(), 1);
    QVERIFY(f.browser.opened.last().toString().endsWith(u"/legal.php"));
    press(w, Qt::Key_Return); // a link has the focus: it opens again, the page stays
    QCOMPARE(w->currentPage(), WizardPage::Terms);
    QVERIFY(tabTo(w, find(w, "cmd_step4")));
    press(w, Qt::Key_Return);
    QCOMPARE(w->currentPage(), WizardPage::Identity);
    QCOMPARE(w->focusWidget(), find(w, "UserSPAM"));
    for (const char* text : {"newuser", "New User", "555", "secret", "secret"}) {
        QTest::keyClicks(w->focusWidget(), QString::fromLatin1(text));
        press(w, Qt::Key_Return);
    }
    // Enter in the last box went to Next; the next Enter presses it (the account test goes out).
    QCOMPARE(w->focusWidget(), find(w, "cmd_Step2"));
    press(w, Qt::Key_Return);
    QVERIFY(!find<QPushButton>(w, "cmd_Step2")->isEnabled());
    w->accountTestSucceeded(); // what the service's answer does
    QCOMPARE(w->currentPage(), WizardPage::MailAccount);
    QCOMPARE(w->focusWidget(), find(w, "Email"));
    for (const char* text : {"me@example.org", "me", "pw", "pop.example.org"}) {
        QTest::keyClicks(w->focusWidget(), QString::fromLatin1(text));
        press(w, Qt::Key_Return);
    }
    QCOMPARE(w->focusWidget(), find(w, "cmd_step3"));
    // Back by its mnemonic, and forward again by Next's.
    mnemonic(w, find<QPushButton>(w, "cmd2_step3")->text());
    QTRY_COMPARE(w->currentPage(), WizardPage::Identity);
    mnemonic(w, find<QPushButton>(w, "cmd_Step2")->text());
    QTRY_VERIFY(!find<QPushButton>(w, "cmd_Step2")->isEnabled());
    w->accountTestSucceeded();
    QVERIFY(tabTo(w, find(w, "cmd_step3"))); // the boxes kept what was typed
    press(w, Qt::Key_Return);
    QVERIFY(!find<QPushButton>(w, "cmd_step3")->isEnabled()); // the account is being created
    w->accountCreated();
    QCOMPARE(w->currentPage(), WizardPage::Result);
    auto* reveal = find<QToolButton>(w, "cmd_showPass");
    QVERIFY(tabTo(w, reveal));
    press(w, Qt::Key_Space);
    QVERIFY(reveal->isChecked());
    QVERIFY(find<QLabel>(w, "Lab_step5(3)")->text().endsWith(u"secret"));
    QVERIFY(tabTo(w, find(w, "cmd_step5")));
    press(w, Qt::Key_Return);
    QCOMPARE(w->currentPage(), WizardPage::SetupQuestion);
    press(w, Qt::Key_Up); // the arrows move the choice to "set up already"
    QVERIFY(find<QRadioButton>(w, "Opt_step6(0)")->isChecked());
    press(w, Qt::Key_Return);
    QCOMPARE(w->currentPage(), WizardPage::Final);
    QSignalSpy closed(w, &Frm_wizard::wizardClosed);
    press(w, Qt::Key_Return);
    QCOMPARE(closed.size(), 1);
}

// Escape asks before the wizard is left: No (or Escape) keeps it, Yes closes it.
void TestKeyboard::wizardEscapeAsks() {
    ShellFixture f;
    f.set(Setting::Language, QStringLiteral("en"));
    Application& app = f.make();
    app.startUp(); // no account yet: the wizard opens
    Frm_wizard* w = app.wizard();
    activate(w);
    QSignalSpy closed(w, &Frm_wizard::wizardClosed);
    press(w, Qt::Key_Escape);
    auto* box = w->findChild<QMessageBox*>(QStringLiteral("leaveQuestion"));
    QVERIFY(box);
    QTRY_VERIFY(box->isVisible());
    QTest::keyClick(box, Qt::Key_Escape);
    QTRY_VERIFY(!w->findChild<QMessageBox*>(QStringLiteral("leaveQuestion")));
    QCOMPARE(closed.size(), 0);
    QVERIFY(w->isVisible());

    press(w, Qt::Key_Escape);
    box = w->findChild<QMessageBox*>(QStringLiteral("leaveQuestion"));
    QVERIFY(box);
    QTRY_VERIFY(box->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(box));
    const QList<QAbstractButton*> buttons = box->buttons();
    const auto yes = std::find_if(buttons.begin(), buttons.end(),
                                  [box](QAbstractButton* b) { return box->buttonRole(b) == QMessageBox::YesRole; });
    QVERIFY(yes != buttons.end());
    QCOMPARE(WithoutMnemonic((*yes)->text()), QStringLiteral("Yes"));
    mnemonic(box, (*yes)->text());
    QTRY_COMPARE(closed.size(), 1);
}

// The options window: the language by arrow keys, both boxes by their mnemonics, the link by Enter, OK by Enter,
// Escape puts it away, Exit by its mnemonic.
void TestKeyboard::optionsWindowActions() {
    ShellFixture f;
    f.trayHost = false;
    f.set(Setting::Language, QStringLiteral("en"));
    f.set(Setting::WizardDone, QStringLiteral("True"));
    Application& app = f.make();
    app.startUp();
    Frm_main& w = app.options();
    app.showOptions();
    activate(&w);
    QVERIFY(tabTo(&w, find<QComboBox>(&w, "Combo1")));

    auto* load = find<QCheckBox>(&w, "Check_LOAD");
    auto* updates = find<QCheckBox>(&w, "Check1");
    const bool loadBefore = load->isChecked();
    const bool updatesBefore = updates->isChecked();
    mnemonic(&w, find<QLabel>(&w, "Lab_inicio")->text());
    QTRY_COMPARE(load->isChecked(), !loadBefore);
    mnemonic(&w, find<QLabel>(&w, "Lab_Update")->text());
    QTRY_COMPARE(updates->isChecked(), !updatesBefore);
    QCOMPARE(f.settings.flag(Setting::AutoUpdate), !updatesBefore);
    press(&w, Qt::Key_Space); // the box has the focus now
    QCOMPARE(updates->isChecked(), updatesBefore);

    QSignalSpy wizard(&w, &Frm_main::wizardRequested);
    QVERIFY(tabTo(&w, find(&w, "Lab_Step1(1)")));
    press(&w, Qt::Key_Return);
    QCOMPARE(wizard.size(), 1);

    QSignalSpy reload(&w, &Frm_main::reloadRequested);
    QVERIFY(tabTo(&w, load));
    press(&w, Qt::Key_Return); // OK, the default button, from a box
    QCOMPARE(reload.size(), 1);

    w.showOptions();
    activate(&w);
    press(&w, Qt::Key_Escape);
    QTRY_VERIFY(w.isMinimized() || !w.isVisible());

    w.showOptions();
    activate(&w);
    QSignalSpy exit(&w, &Frm_main::exitRequested);
    mnemonic(&w, find<QPushButton>(&w, "Cmd_exit")->text());
    QTRY_COMPARE(exit.size(), 1);
}

// The port notice takes the focus when the user goes to it, and Escape or its button closes it.
void TestKeyboard::noticeCloses() {
    ShellFixture f;
    Application& app = f.makeSetUp(QStringLiteral("en"));
    Frm_Port* notice = app.portWindow();
    notice->portFallback(QStringLiteral("en"), 110, 6110);
    QVERIFY(QTest::qWaitForWindowExposed(notice));
    activate(notice);
    QVERIFY(tabTo(notice, notice->Check1()));
    press(notice, Qt::Key_Space);
    QVERIFY(!f.settings.flag(Setting::ShowPortNotice));
    press(notice, Qt::Key_Escape);
    QTRY_VERIFY(!notice->isVisible());
}

void TestKeyboard::mnemonicsUnique_data() {
    QTest::addColumn<QString>("code");
    for (const char* code : {"es", "en", "de"})
        QTest::newRow(code) << QString::fromLatin1(code);
}

// In every window and language no two captions share a letter.
void TestKeyboard::mnemonicsUnique() {
    QFETCH(QString, code);
    ShellFixture f;
    f.trayHost = false;
    f.set(Setting::Language, code);
    Application& app = f.make();
    app.startUp();
    const auto letters = [](const QList<QWidget*>& controls) {
        QString taken;
        for (QWidget* c : controls) {
            QString text;
            if (auto* b = qobject_cast<QAbstractButton*>(c))
                text = b->text();
            else if (auto* l = qobject_cast<QLabel*>(c); l && l->buddy())
                text = l->text();
            const qsizetype at = text.indexOf(QRegularExpression(QStringLiteral("&[^&]")));
            if (at >= 0)
                taken += text[at + 1].toLower();
        }
        return taken;
    };
    const auto unique = [](const QString& taken) {
        return QSet<QChar>(taken.begin(), taken.end()).size() == taken.size();
    };
    const QString options = letters(app.options().findChildren<QWidget*>());
    QCOMPARE(options.size(), 5); // OK, both boxes, Exit, Diagnostics
    QVERIFY2(unique(options), qPrintable(options));
    for (WizardPage page : WizardPages) {
        app.wizard()->RefreshPic(page); // a page takes its texts when it is shown
        QWidget* widget = app.wizard()->findChild<QWidget*>(QStringLiteral("Pic_step(%1)").arg(int(page)));
        const QString taken = letters(widget->findChildren<QWidget*>());
        QVERIFY2(taken.size() >= 1, qPrintable(QString::number(int(page))));
        QVERIFY2(unique(taken), qPrintable(taken));
    }
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
