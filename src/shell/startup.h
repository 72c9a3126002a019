#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QSocketNotifier;

namespace postern {

class SettingsStore;
class SingleInstance;

// What the single-instance test decided for this copy.
enum class StartDecision {
    Run,      // this copy holds the lock and runs
    Answered, // another copy runs and has shown its options window: this one ends quietly
    Refused,  // another copy holds the lock but did not answer: refuse has been called
};

// The single-instance test, run before any window exists. Run when this copy may run (it then holds the lock).
// When another running copy holds it, that copy is asked to show its options window (through
// instance.socketPath(), waiting at most answerTimeoutMs); when it does not answer, refuse is called with
// msgAnotherCopyRunning in the stored language (English when none is stored). Nothing is written to the settings.
StartDecision SingleInstanceTest(const SettingsStore& settings, SingleInstance& instance,
                                 const std::function<void(const QString&)>& refuse, int answerTimeoutMs = 3000);

// Asks the copy listening on socketPath to show its options window: sends the activation request and waits, at
// most timeoutMs in all, for its answer. True when it answered. Blocks the calling thread: meant for a second
// start, which has no window yet.
bool AskRunningCopyToShow(const QString& socketPath, int timeoutMs);

// The session as it bears on the choice of Qt's platform plugin.
struct SessionPlatform {
    QByteArray qpaPlatform;    // QT_QPA_PLATFORM
    QByteArray waylandDisplay; // WAYLAND_DISPLAY
    QByteArray display;        // DISPLAY
    bool xcbPluginFound = false;
};
// True when the program should run on XWayland: a Wayland session with an X server beside it and Qt's xcb
// plugin installed, and the user has not chosen a platform. Under Wayland a program cannot place its own
// windows, and the options window, the popup and the progress window each have their place on the screen.
bool PreferXWayland(const SessionPlatform& session);
// Reads the environment and, when PreferXWayland says so, sets QT_QPA_PLATFORM=xcb. Before QApplication.
void ChoosePlatform();

// The refusal as the program shows it: a modal message box with the critical icon, before the event loop runs.
void ShowAnotherCopyRunning(const QString& text);

// Turns SIGTERM, SIGINT and SIGHUP (the desktop session ending, a service manager stopping the program) into a
// signal on the event loop, so the program ends as its Exit entry ends it. One object per process.
class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signalNumber);

private:
    void readPipe();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace postern
