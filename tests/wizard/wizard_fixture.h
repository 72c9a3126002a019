#pragma once

#include "platform/services.h"
#include "platform/settings.h"
#include "web/web_requests.h"
#include "wizard/frm_wizard.h"
#include "wizard/wizard_services.h"

#include <QAbstractButton>
#include <QList>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

namespace postern::test {

class FixedClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2024, 3, 5), QTime(10, 0)); }
};

class SwitchOnline final : public OnlineCheck {
public:
    bool online = true;
    bool isOnline() const override { return online; }
};

class RecordingBrowser final : public BrowserOpener {
public:
    QList<QUrl> opened;
    void open(const QUrl& address) override { opened.append(address); }
};

class FixedRandom final : public RandomSource {
public:
    double next() override { return 0.5; }
};

// Everything a wizard needs, in a temporary folder: the settings file, the reply folder and recording services.
struct WizardFixture {
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath(QStringLiteral("settings.reg")), dir.filePath(QStringLiteral("auto.desktop"))};
    WebRequests web{dir.filePath(QStringLiteral("replies"))};
    FixedClock clock;
    SwitchOnline online;
    RecordingBrowser browser;
    FixedRandom random;
    WizardState state;

    WizardServices services() { return WizardServices{settings, web, clock, online, browser, random, state}; }

    std::unique_ptr<Frm_wizard> makeWizard(const QString& language = QStringLiteral("en")) {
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
