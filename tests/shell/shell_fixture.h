#pragma once

#include "catalogue/catalogue.h"
#include "fakes/fake_services.h"
#include "net/free_port.h"
#include "notify/sound.h"
#include "notify/ven.h"
#include "platform/settings.h"
#include "platform/systemservices.h"
#include "shell/frm_main.h"

#include <QLabel>
#include <QTemporaryDir>

#include <memory>

// What the shell's tests share: a temporary settings store and autostart entry, stand-ins for the platform
// services, and a main window built on them.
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
    std::unique_ptr<Frm_main> window;

    ShellFixture() {
        // Short waits: the tests wait for what happens, never for a set time.
        timings.updateDelayMs = 60;
        timings.hoverDelayMs = 30;
        timings.pollIntervalMs = 40;
        timings.progressCloseDelayMs = 200;
        timings.replyTimeoutMs = 2000;
    }

    void set(const QString& name, const QString& text) {
        settings.WriteStringValue(Root::CurrentUser, QString::fromUtf16(SettingsKey), name, text);
    }
    QString get(const QString& name) const {
        return settings.ReadStringValue(Root::CurrentUser, QString::fromUtf16(SettingsKey), name);
    }
    QString runEntry() const {
        return settings.ReadStringValue(Root::LocalMachine, QString::fromUtf16(RunKey), QString::fromUtf16(RunValue));
    }

    // A main window on these services; the local POP3 service is kept off port 110.
    Frm_main& make(quint16 listenPort = 0) {
        set(QString::fromUtf16(ListenPortValue), QString::number(listenPort ? listenPort : freePort()));
        window = std::make_unique<Frm_main>(ShellServices{settings, online, browser, random, sound, clock, programDir,
                                                          dir.filePath(QStringLiteral("cache"))},
                                            timings);
        return *window;
    }
};

} // namespace postern::test
