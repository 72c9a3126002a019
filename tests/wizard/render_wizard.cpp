// Writes each wizard page to PNG, for looking at the layout in every language:
//   QT_QPA_PLATFORM=offscreen postern_render_wizard <folder> [es|en|de]
// Files: wizard-<language>-<page>[-<variant>].png

#include "wizard_fixture.h"

#include "catalogue/catalogue.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextStream>

#include <cstdio>

using namespace postern;
using namespace postern::test;

namespace {

bool save(QWidget* wizard, const QString& folder, const QString& language, const QString& name) {
    const QString path = QDir(folder).filePath(QStringLiteral("wizard-%1-%2.png").arg(language, name));
    // Let pending layout requests run, as they would before the screen is painted.
    QApplication::processEvents();
    if (!wizard->grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

void setBox(QWidget* wizard, const char* name, const QString& text) {
    control<QLineEdit>(wizard, QString::fromLatin1(name))->setText(text);
}

} // namespace

namespace {

bool renderLanguage(const QString& folder, const QString& language) {
    WizardFixture f;
    // A closed port: the requests that filling the result page starts fail at once.
    f.setSetting(Setting::WebHost, QStringLiteral("127.0.0.1:1"));
    auto wizard = f.makeWizard(language);
    QWidget* w = wizard.get();
    setBox(w, "UserSPAM", QStringLiteral("maria.gonzalez"));
    setBox(w, "FullName", QStringLiteral("María González Fernández"));
    setBox(w, "Phonenumber", QStringLiteral("+34 600 123 456"));
    setBox(w, "PassSPAM", QStringLiteral("secret-word"));
    setBox(w, "PassSPAMT", QStringLiteral("secret-word"));
    setBox(w, "Email", QStringLiteral("maria.gonzalez@correo.example"));
    setBox(w, "Pop3User", QStringLiteral("mgonzalez"));
    setBox(w, "Pop3Pass", QStringLiteral("pop-secret"));
    setBox(w, "Pop3Server", QStringLiteral("pop.correo.example"));

    bool ok = true;
    using enum WizardPage;
    for (WizardPage page : {AccountQuestion, Identity, MailAccount, Terms, SetupQuestion, MailProgram}) {
        wizard->RefreshPic(page);
        ok = save(w, folder, language, QString::number(pageIndex(page))) && ok;
    }

    // The longest error of the header, with a field marked red.
    wizard->RefreshPic(MailAccount);
    setBox(w, "Pop3User", QString());
    control<QPushButton>(w, QStringLiteral("cmd_step3"))->click();
    wizard->showRequestError(Lookup(Msg::msgErrCannotConnectCheckLogin, language));
    ok = save(w, folder, language, QStringLiteral("2-error")) && ok;
    setBox(w, "Pop3User", QStringLiteral("mgonzalez"));
    wizard->hideRequestError();

    // The result page, as an account creation leaves it.
    control<QPushButton>(w, QStringLiteral("cmd_step3"))->click();
    wizard->requestControls().Timer1.setEnabled(false);
    wizard->enableMailAccountButtons();
    wizard->accountCreated();
    ok = save(w, folder, language, QStringLiteral("4")) && ok;

    // The final page with each kind of text: no connection, and the longest instructions.
    wizard->requestTimedOut(Lookup(Msg::msgNoInternet, language));
    ok = save(w, folder, language, QStringLiteral("7")) && ok;
    wizard->RefreshPic(MailProgram);
    control<QRadioButton>(w, QStringLiteral("Opt_step7(6)"))->setChecked(true);
    control<QPushButton>(w, QStringLiteral("cmd_step7"))->click();
    ok = save(w, folder, language, QStringLiteral("7-instructions")) && ok;
    return ok;
}

} // namespace

// postern_render_wizard <folder> [es|en|de]: every page in one language, or in all three.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: postern_render_wizard <folder> [es|en|de]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    const QStringList languages = argc == 3
                                      ? QStringList{QString::fromLocal8Bit(argv[2])}
                                      : QStringList{QStringLiteral("es"), QStringLiteral("en"), QStringLiteral("de")};
    bool ok = true;
    for (const QString& language : languages)
        ok = renderLanguage(folder, language) && ok;
    return ok ? 0 : 1;
}
