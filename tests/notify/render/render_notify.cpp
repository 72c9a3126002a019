// Renders the notification windows to PNG files in the folder given as the first argument:
// the popup in each language and while rising, the progress window with and without its bar, and a shot of
// the whole screen with both windows in their places. Run under a real X server (scripts/render-windows.sh).
#include "catalogue/catalogue.h"
#include "fakes/fake_services.h"
#include "notify/frm_progress.h"
#include "notify/popup_manager.h"
#include "notify/sound.h"
#include "notify/ven.h"
#include "platform/language_setting.h"
#include "widgets/render.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>

using namespace postern;
using namespace postern::test;

namespace {

bool closeAndWait(PopupManager& popups) {
    QPointer<Ven> old = popups.CurrentPopup();
    popups.ClosePopup();
    return QTest::qWaitFor([&] { return old.isNull(); }, 2000);
}

void settle() {
    QTest::qWait(80);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = renderFolder(argc, argv);
    bool ok = true;

    SteppingRandom random;
    SilentSoundPlayer sound;
    FakeOnlineCheck online;
    QString language = QStringLiteral("en");
    LanguageSetting spoken(language);
    PopupManager popups(random, sound, spoken);

    struct Notice {
        const char* language;
        Msg text2;
        Msg text3;
    };
    for (const Notice& notice :
         {Notice{"en", Msg::msgHasNoMessages, Msg::msgWelcome}, Notice{"es", Msg::msgNoInternet, Msg::msgWelcome},
          Notice{"de", Msg::msgDownloadComplete, Msg::msgWelcome}}) {
        language = QLatin1StringView(notice.language);
        spoken.choose(language);
        popups.ClosePopup();
        // The no-messages notice follows the account name, as the mail check writes it.
        const QString text2 = (notice.text2 == Msg::msgHasNoMessages ? QStringLiteral("alice") : QString()) +
                              Lookup(notice.text2, language);
        popups.load(QStringLiteral("KorvaMAIL"), text2, Lookup(notice.text3, language), 0, 5, 0);
        Ven* popup = popups.CurrentPopup();
        ok &= waitShown(popup);
        for (int i = 0; i < 7; ++i)
            popup->openTick();
        settle();
        ok &= savePicture(popup, out + QStringLiteral("/popup-%1.png").arg(language));
    }

    // The welcome popup of a start-up, an empty headline, and the popup half risen.
    language = QStringLiteral("en");
    spoken.choose(language);
    popups.ClosePopup();
    popups.load(QStringLiteral("KorvaMAIL"), QStringLiteral("KorvaMAIL POP3Retriever"),
                Lookup(Msg::msgWelcome, language), 0, 5, 0);
    Ven* welcome = popups.CurrentPopup();
    ok &= waitShown(welcome);
    for (int i = 0; i < 7; ++i)
        welcome->openTick();
    settle();
    ok &= savePicture(welcome, out + QStringLiteral("/popup-welcome.png"));

    ok &= closeAndWait(popups); // so the next one rises at once
    popups.load(QStringLiteral("KorvaMAIL"), LookupCount(Count::NewMessages, 12, language), QString(), 0, 5, 0);
    Ven* rising = popups.CurrentPopup();
    rising->findChild<QTimer*>(QStringLiteral("Timer_open"))->stop(); // stepped by hand below
    ok &= waitShown(rising);
    for (int i = 0; i < 3; ++i)
        rising->openTick();
    settle();
    ok &= savePicture(rising, out + QStringLiteral("/popup-rising.png"));
    for (int i = 0; i < 4; ++i)
        rising->openTick();
    settle();
    ok &= savePicture(rising, out + QStringLiteral("/popup-no-headline.png"));

    // The progress window: a step with its bar, in each language, and a step without one.
    bool passRunning = true;
    Frm_progress progress(online, random, QStringLiteral("www.korvamail.example"), spoken, [&] { return passRunning; });
    for (const char* code : {"es", "de", "en"}) {
        language = QLatin1StringView(code);
        spoken.choose(language);
        progress.closeWindow();
        passRunning = false;
        progress.closeWindow(); // unloaded: the banner follows the new language on the next load
        passRunning = true;
        progress.beginPass(Lookup(Msg::msgReceivingMail, language));
        progress.ShowProgressStep(Lookup(Msg::msgDownloadingMessage, language) + QStringLiteral("2"), 2, 5);
        settle();
        ok &= savePicture(&progress, out + QStringLiteral("/progress-%1.png").arg(language));
    }
    progress.ShowProgressStep(Lookup(Msg::msgAuthenticatingUser, language), 0, 0);
    settle();
    ok &= savePicture(&progress, out + QStringLiteral("/progress-no-bar.png"));

    // Both in their places on the screen.
    language = QStringLiteral("en");
    spoken.choose(language);
    progress.ShowProgressStep(Lookup(Msg::msgCheckingForMessages, language), 1, 3);
    welcome = nullptr;
    popups.ClosePopup();
    popups.load(QStringLiteral("KorvaMAIL"), QStringLiteral("KorvaMAIL POP3Retriever"),
                Lookup(Msg::msgWelcome, language), 0, 5, 0);
    Ven* last = popups.CurrentPopup();
    ok &= waitShown(last);
    for (int i = 0; i < 7; ++i)
        last->openTick();
    QTest::qWait(300);
    ok &= savePicture(QGuiApplication::primaryScreen()->grabWindow(0), out + QStringLiteral("/notify-screen.png"));

    popups.ClosePopup();
    passRunning = false;
    progress.closeWindow();
    return ok ? 0 : 1;
}
