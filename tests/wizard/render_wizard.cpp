// Writes each wizard page to PNG, for looking at the layout in every language:
//   QT_QPA_PLATFORM=offscreen postern_render_wizard <folder> [es|en|de]
// Files: wizard-<language>-<page>[-<variant>].png

#include "wizard_fixture.h"

#include "catalogue/catalogue.h"
#include "widgets/render.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>

using namespace postern;
using namespace postern::test;

namespace {

bool save(QWidget* wizard, const QString& folder, const QString& language, const QString& name) {
    return savePicture(wizard, QDir(folder).filePath(QStringLiteral("wizard-%1-%2.png").arg(language, name)));
}

} // namespace

namespace {

bool renderLanguage(const QString& folder, const QString& language) {
    WizardFixture f;
    // A closed port: the requests that filling the result page starts fail at once.
    f.setSetting(Setting::WebHost, QStringLiteral("127.0.0.1:1"));
    auto wizard = f.makeWizard(language);
    QWidget* w = wizard.get();
    fillIdentity(w, QStringLiteral("maria.gonzalez"), QStringLiteral("María González Fernández"),
                 QStringLiteral("+34 600 123 456"), QStringLiteral("secret-word"), QStringLiteral("secret-word"));
    fillMailAccount(w, QStringLiteral("maria.gonzalez@correo.example"), QStringLiteral("mgonzalez"),
                    QStringLiteral("pop-secret"), QStringLiteral("pop.correo.example"));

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
    // A Linux program's instructions, with the line of the server and port they point to.
    wizard->RefreshPic(MailProgram);
    control<QRadioButton>(w, QStringLiteral("Opt_step7(11)"))->setChecked(true);
    control<QPushButton>(w, QStringLiteral("cmd_step7"))->click();
    ok = save(w, folder, language, QStringLiteral("7-thunderbird")) && ok;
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
    const QString folder = renderFolder(argc, argv);
    const QStringList languages = argc == 3
                                      ? QStringList{QString::fromLocal8Bit(argv[2])}
                                      : QStringList{QStringLiteral("es"), QStringLiteral("en"), QStringLiteral("de")};
    bool ok = true;
    for (const QString& language : languages)
        ok = renderLanguage(folder, language) && ok;
    return ok ? 0 : 1;
}
