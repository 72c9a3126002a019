#pragma once

#include "platform/views.h"

#include <QString>

namespace postern {

class SettingsStore;

// What the progress window and the popups would show, as log lines ("postern.shell"): the run without windows.
class LogViews final : public ProgressView, public PopupView {
public:
    void ShowProgressStep(const QString& step, double done, double total) override;
    void setStepLabel(const QString& text) override { m_label = text; }
    QString stepLabel() const override { return m_label; }
    void beginPass(const QString& title) override;
    bool passShowing() const override { return false; }
    void closeWindow() override {}
    void ClosePopup() override {}
    void load(const QString& Text1, const QString& Text2, const QString& Text3, int Opcion, int Duracion,
              int Sound) override;

private:
    QString m_label;
    QString m_lastStep;
};

// Exit codes of the run without windows besides 0 (ended when asked to).
enum class HeadlessExit {
    NoPort = 1,      // the local server could listen on none of its ports
    NotSetUp = 2,    // the account wizard has not been completed ("2" is not set)
    AnotherCopy = 3, // another copy of the program runs for this user (on the desktop or as a service)
};

// The local POP3 server and the mail checks with no window at all, until SIGTERM, SIGINT or SIGHUP. Needs a
// QCoreApplication; stateFolder and cacheFolder as for the desktop program. Returns the exit code.
int RunWithoutWindows(SettingsStore& settings, const QString& stateFolder, const QString& cacheFolder);

} // namespace postern
