#pragma once

#include "catalogue/catalogue.h"
#include "fakes/fake_services.h"
#include "net/free_port.h"
#include "notify/sound.h"
#include "notify/ven.h"
#include "platform/settings.h"
#include "platform/systemservices.h"
#include "shell/application.h"

#include <QLabel>
#include <QTemporaryDir>

#include <memory>

// What the shell's tests share: a temporary settings store and autostart entry, stand-ins for the platform
// services, and the application built on them.
namespace postern::test {

inline QString popupLabel(const Ven* popup, const char* name) {
    const auto* label = popup ? popup->findChild<QLabel*>(QLatin1StringView(name)) : nullptr;
    return label ? label->text() : QStringLiteral("<no popup>");
}

struct ShellFixture {
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath(QStringLiteral("config/KorvaMAIL/settings.reg")),
                           dir.filePath(QStringLiteral("config/autostart/KorvaMAIL.desktop"))};
    FakeOnlineCheck online;
    RecordingBrowser browser;
    SteppingRandom random;
    SilentSoundPlayer sound;
    SystemClock clock;
    const QString programDir = QStringLiteral("/opt/postern test/bin");
    ShellTimings timings;
    // Whether the desktop has a tray host. The offscreen platform has none; the tests of a desktop with one
    // (the real one is tried under Xvfb with trayer) say it has.
    bool trayHost = true;
    // The cache folder the message store lives under; empty: no store, as before it was set.
    QString messageCache;
    std::unique_ptr<Application> app;

    ShellFixture() {
        // Short waits: the tests wait for what happens, never for a set time.
        timings.updateDelayMs = 60;
        timings.hoverDelayMs = 30;
        timings.pollIntervalMs = 40;
        timings.progressCloseDelayMs = 200;
        timings.replyTimeoutMs = 2000;
    }

    void set(Setting setting, const QString& text) { settings.set(setting, text); }
    QString get(Setting setting) const { return settings.text(setting); }
    QString runEntry() const { return settings.runEntry(); }

    // The application on these services; the local POP3 service is kept off port 110.
    Application& make(quint16 listenPort = 0) {
        set(Setting::ListenPort, QString::number(listenPort ? listenPort : freePort()));
        app = std::make_unique<Application>(ShellServices{settings,
                                                          online,
                                                          browser,
                                                          random,
                                                          sound,
                                                          clock,
                                                          programDir,
                                                          dir.filePath(QStringLiteral("cache")),
                                                          {},
                                                          messageCache},
                                            timings);
        app->tray().setHostCheck([host = trayHost] { return host; });
        return *app;
    }

    // The application for an account already set up (the wizard done) in `language`.
    Application& makeSetUp(const QString& language = QStringLiteral("en"), quint16 listenPort = 0) {
        set(Setting::Language, language);
        set(Setting::WizardDone, QStringLiteral("True"));
        return make(listenPort);
    }
};

} // namespace postern::test
