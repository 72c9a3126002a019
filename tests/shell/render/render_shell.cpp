// Renders the shell's windows to PNG files in the folder given as the first argument: the options window in
// each language, the port warning and the no-Internet notice, and the update window with and without its link.
// Run under a real X server (scripts/render-windows.sh).
#include "shell_fixture.h"

#include "pop3_local/pop3_service.h"
#include "shell/frm_port.h"
#include "shell/frm_update.h"
#include "widgets/render.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>

using namespace postern;
using namespace postern::test;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = renderFolder(argc, argv);
    bool ok = true;

    ShellFixture f;
    f.timings.updateDelayMs = 3600000; // no version check while the pictures are taken
    f.set(Setting::Language, QStringLiteral("en"));
    f.set(Setting::WizardDone, QStringLiteral("True"));
    f.set(Setting::AutoUpdate, QStringLiteral("1"));
    Application& program = f.make();
    Frm_main& w = program.options();
    program.startUp();
    program.pop3()->close();

    const struct {
        int position;
        const char* code;
    } languages[] = {{0, "en"}, {1, "es"}, {2, "de"}};
    auto* combo = w.findChild<QComboBox*>(QStringLiteral("Combo1"));
    for (const auto& language : languages) {
        const QString code = QString::fromLatin1(language.code);
        combo->setCurrentIndex(language.position);
        ok = QTest::qWaitFor([&] { return w.CurrentLanguage() == code; }, 2000) && ok;
        program.showOptions();
        ok = waitShown(&w) && ok;
        QTest::qWait(100);
        ok = savePicture(&w, out + QStringLiteral("/options-%1.png").arg(code)) && ok;
    }
    combo->setCurrentIndex(0);
    ok = QTest::qWaitFor([&] { return w.CurrentLanguage() == u"en"; }, 2000) && ok;
    w.hide();

    f.set(Setting::ShowPortNotice, QStringLiteral("1"));
    Frm_Port* port = program.portWindow();
    port->portFallback(QStringLiteral("en"), 110, 6110);
    ok = waitShown(port) && ok;
    ok = savePicture(port, out + QStringLiteral("/port-warning.png")) && ok;
    port->showNoInternetNotice(Lookup(Msg::msgNoInternet, u"en"));
    QTest::qWait(50);
    ok = savePicture(port, out + QStringLiteral("/port-no-internet.png")) && ok;
    port->hide();

    Frm_update* update = program.updateWindow();
    update->showOutcome(Lookup(Msg::msgNewVersionFound, u"en"), Lookup(Msg::msgUpgradeFromHere, u"en"));
    ok = waitShown(update) && ok;
    ok = savePicture(update, out + QStringLiteral("/update-new-version.png")) && ok;
    update->showOutcome(Lookup(Msg::msgLatestVersion, u"de"), QString());
    QTest::qWait(50);
    ok = savePicture(update, out + QStringLiteral("/update-latest-de.png")) && ok;

    program.endProgram();
    return ok ? 0 : 1;
}
