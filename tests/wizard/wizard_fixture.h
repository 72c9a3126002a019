#pragma once

#include "fakes/fake_services.h"
#include "platform/language_setting.h"
#include "platform/settings.h"
#include "web/web_requests.h"
#include "widgets/wizard_form.h"
#include "wizard/frm_wizard.h"
#include "wizard/wizard_services.h"

#include <QAbstractButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace postern::test {

// Everything a wizard needs, in a temporary folder: the settings file, the reply folder and recording services.
struct WizardFixture {
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath(QStringLiteral("settings.reg")), dir.filePath(QStringLiteral("auto.desktop"))};
    WebRequests web{dir.filePath(QStringLiteral("replies"))};
    FakeClock clock{QDateTime(QDate(2024, 3, 5), QTime(10, 0))};
    FakeOnlineCheck online;
    RecordingBrowser browser;
    ScriptedRandom random{0.5};
    WizardState state;
    // Where the local POP3 service is taken to listen.
    quint16 localPort = 6110;
    // CurrentLanguage, held in memory.
    LanguageSetting language;

    WizardServices services() {
        return WizardServices{settings, web, clock, online, browser, random, state, [this] { return localPort; }, {}};
    }

    std::unique_ptr<Frm_wizard> makeWizard(const QString& code = QStringLiteral("en")) {
        language.choose(code);
        auto wizard = std::make_unique<Frm_wizard>(services(), language);
        wizard->show();
        return wizard;
    }

    QString setting(Setting setting) const { return settings.text(setting); }
    void setSetting(Setting setting, const QString& value) { settings.set(setting, value); }
};

template <typename T = QWidget> T* control(const QWidget* wizard, const QString& name) {
    return wizard->findChild<T*>(name);
}

} // namespace postern::test
