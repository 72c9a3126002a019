#pragma once

#include <QByteArray>
#include <QIcon>
#include <QLocalSocket>
#include <QObject>
#include <QString>
#include <QTimer>

class QSocketNotifier;

namespace postern {

class SettingsStore;
class SingleInstance;

// Asks the copy listening on socketPath to show its options window: connects, writes the one request line and
// waits for the answer, at most timeoutMs from start() in all. finished() follows once, always from the event
// loop and never inside start(), so the caller may quit the loop from it.
class RunningCopyRequest final : public QObject {
    Q_OBJECT

public:
    RunningCopyRequest(QString socketPath, int timeoutMs, QObject* parent = nullptr);
    void start();

signals:
    // shown: the running copy answered and shows its options window.
    void finished(bool shown);

private:
    enum class State { Idle, Connecting, AwaitingAnswer, Done };
    void onConnected();
    void onReadyRead();
    // The socket failed or closed: an answer already in its buffer still counts.
    void onSocketEnded();
    void finish(bool shown);

    QString m_path;
    QLocalSocket m_socket;
    QTimer m_deadline;
    QByteArray m_answer;
    State m_state = State::Idle;
};

// The single-instance test, run before any window exists. Nothing is written to the settings.
class SingleInstanceTest final : public QObject {
    Q_OBJECT

public:
    SingleInstanceTest(const SettingsStore& settings, SingleInstance& instance, int answerTimeoutMs = 3000,
                       QObject* parent = nullptr);

    // True when this copy takes the lock and runs. False when another running copy holds it: that copy is asked
    // (through instance.socketPath()) to show its options window, and answered() or refused() follows.
    bool start();

signals:
    // The running copy shows its options window: this copy ends quietly.
    void answered();
    // It did not answer: text is msgAnotherCopyRunning in the stored language (English when none is stored).
    void refused(const QString& text);

private:
    const SettingsStore& m_settings;
    SingleInstance& m_instance;
    RunningCopyRequest m_request;
    QString m_language;
};

// The session as it bears on the choice of Qt's platform plugin.
struct SessionPlatform {
    QByteArray qpaPlatform;    // QT_QPA_PLATFORM
    QByteArray waylandDisplay; // WAYLAND_DISPLAY
    QByteArray display;        // DISPLAY
    bool xcbPluginFound = false;
    QByteArray sessionType = {}; // XDG_SESSION_TYPE, by which Qt picks Wayland when no platform is set
};
// True when the program should run on XWayland: a Wayland session with an X server beside it and Qt's xcb
// plugin installed, and the user has not chosen a platform. Under Wayland a program cannot place its own
// windows, and the options window, the popup and the progress window each have their place on the screen.
bool PreferXWayland(const SessionPlatform& session);
// The QT_QPA_PLATFORM the program starts with, or an empty text to leave it as it is: "xcb" where PreferXWayland
// says so; where the user chose Wayland and an X server with the xcb plugin is there too, Wayland with X11 to
// fall back on ("wayland;xcb"), so that a missing Wayland plugin or compositor does not end the program.
QByteArray ChosenPlatform(const SessionPlatform& session);
// Reads the environment and sets QT_QPA_PLATFORM as ChosenPlatform says. Before QApplication.
void ChoosePlatform();

// The program's icon in every size it ships; every window carries it (the application's default window icon).
QIcon ProgramIcon();

// The refusal as the program shows it: a modal message box with the critical icon, before any other window.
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
