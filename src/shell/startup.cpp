/*
 * Holds the start-up steps that come before any window. The single-instance test either takes the
 * lock or asks the running copy, through its local socket, to show itself. Other steps choose the
 * Qt platform plugin on Wayland sessions, build the program icon and watch the termination
 * signals. RunningCopyRequest moves once from Idle through Connecting and AwaitingAnswer to Done,
 * and reports through a queued finished signal. TerminationSignals turns SIGTERM, SIGINT and
 * SIGHUP into a Qt signal through a socket pair that the handler writes to.
 */
#include "shell/startup.h"

#include "catalogue/catalogue.h"
#include "notify/look.h"
#include "platform/settings.h"
#include "platform/singleinstance.h"
#include "shell/shell_logging.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMessageBox>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace postern {

RunningCopyRequest::RunningCopyRequest(QString socketPath, int timeoutMs, QObject* parent)
    : QObject(parent), m_path(std::move(socketPath)) {
    // One deadline covers connecting and answering together, from start() until finish() stops it.
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(timeoutMs);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        qCInfo(lcShell) << "the running copy has not answered in time";
        finish(false);
    });
    connect(&m_socket, &QLocalSocket::connected, this, &RunningCopyRequest::onConnected);
    connect(&m_socket, &QLocalSocket::readyRead, this, &RunningCopyRequest::onReadyRead);
    connect(&m_socket, &QLocalSocket::errorOccurred, this, &RunningCopyRequest::onSocketEnded);
    connect(&m_socket, &QLocalSocket::disconnected, this, &RunningCopyRequest::onSocketEnded);
}

void RunningCopyRequest::start() {
    // A request runs at most once; a second start() is ignored.
    if (m_state != State::Idle)
        return;
    m_state = State::Connecting;
    m_deadline.start();
    // May fail (or connect) before it returns: finish() emits through the event loop either way.
    m_socket.connectToServer(m_path);
}

void RunningCopyRequest::onConnected() {
    if (m_state != State::Connecting)
        return;
    m_state = State::AwaitingAnswer;
    m_socket.write(ActivationRequest.data(), ActivationRequest.size());
}

void RunningCopyRequest::onReadyRead() {
    if (m_state != State::AwaitingAnswer)
        return;
    // Reads no more than the answer still lacks. If the answer were 8 bytes long and 3 had
    // arrived, at most 5 are read, so nothing past the answer is taken.
    m_answer += m_socket.read(ActivationAnswer.size() - m_answer.size());
    // Any byte that departs from the expected answer fails at once; a partial match waits for
    // more.
    if (!ActivationAnswer.startsWith(m_answer))
        finish(false);
    else if (m_answer.size() == ActivationAnswer.size())
        finish(true);
}

void RunningCopyRequest::onSocketEnded() {
    // Bytes that came with the close are read first, so an answer sent just before the running
    // copy hung up still counts. finish(false) then does nothing if the request already finished.
    onReadyRead();
    finish(false);
}

void RunningCopyRequest::finish(bool shown) {
    if (m_state == State::Done)
        return;
    m_state = State::Done;
    m_deadline.stop();
    // Nothing more from the socket: aborting it inside its own signal must not come back here.
    m_socket.disconnect(this);
    m_socket.abort();
    // Queued, so finished is never emitted from inside start() or from inside a socket signal.
    QMetaObject::invokeMethod(
        this, [this, shown] { emit finished(shown); }, Qt::QueuedConnection);
}

SingleInstanceTest::SingleInstanceTest(const SettingsStore& settings, SingleInstance& instance, int answerTimeoutMs,
                                       QObject* parent)
    : QObject(parent), m_settings(settings), m_instance(instance), m_request(instance.socketPath(), answerTimeoutMs) {
    connect(&m_request, &RunningCopyRequest::finished, this, [this](bool shown) {
        if (shown) {
            qCInfo(lcShell) << "another copy of the program is running and shows its options window; this one ends";
            emit answered();
            return;
        }
        qCInfo(lcShell) << "another copy of the program is running but does not answer; this one ends";
        // The language was read in start(), before the request began.
        emit refused(Lookup(Msg::msgAnotherCopyRunning, m_language));
    });
}

bool SingleInstanceTest::start() {
    m_language = m_settings.text(Setting::Language);
    if (m_language.isEmpty())
        m_language = QStringLiteral("en");
    // true means this copy holds the lock and goes on. false means the outcome arrives later as
    // answered or refused.
    if (m_instance.tryLock())
        return true;
    m_request.start();
    return false;
}

bool PreferXWayland(const SessionPlatform& session) {
    // A Wayland session is known by WAYLAND_DISPLAY or by XDG_SESSION_TYPE. XWayland is preferred
    // only when the user set no platform, an X display exists and the xcb plugin was found.
    const bool wayland = !session.waylandDisplay.isEmpty() || session.sessionType == "wayland";
    return session.qpaPlatform.isEmpty() && wayland && !session.display.isEmpty() && session.xcbPluginFound;
}

QByteArray ChosenPlatform(const SessionPlatform& session) {
    if (PreferXWayland(session))
        return QByteArrayLiteral("xcb");
    // Only a plain choice of Wayland is widened; a list, or a platform with arguments, is the user's to keep.
    if (session.qpaPlatform == "wayland" && !session.display.isEmpty() && session.xcbPluginFound)
        return QByteArrayLiteral("wayland;xcb");
    // An empty result leaves QT_QPA_PLATFORM as it is.
    return {};
}

void ChoosePlatform() {
    SessionPlatform session;
    session.qpaPlatform = qgetenv("QT_QPA_PLATFORM");
    session.waylandDisplay = qgetenv("WAYLAND_DISPLAY");
    session.display = qgetenv("DISPLAY");
    session.sessionType = qgetenv("XDG_SESSION_TYPE");
    // The plugin search matters only when DISPLAY is set, since both xcb choices require it.
    if (!session.display.isEmpty()) {
        // Where QGuiApplication will look for its platform plugins.
        for (const QString& folder : QCoreApplication::libraryPaths()) {
            if (QFileInfo::exists(folder + QStringLiteral("/platforms/libqxcb.so"))) {
                session.xcbPluginFound = true;
                break;
            }
        }
    }
    const QByteArray chosen = ChosenPlatform(session);
    if (chosen.isEmpty())
        return;
    // Qt reads this variable when the GUI application is created, so ChoosePlatform has to run
    // before that.
    qputenv("QT_QPA_PLATFORM", chosen);
    if (chosen == "xcb")
        qCInfo(lcShell) << "Wayland session: running on XWayland, where the program can place its windows";
    else
        qCInfo(lcShell) << "Wayland chosen: X11 stands by in case Wayland cannot be used";
}

QIcon ProgramIcon() {
    QIcon icon;
    // Several sizes let QIcon pick the nearest picture for each place the icon is drawn.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(Picture(QStringLiteral("icon-%1.png").arg(size)));
    return icon;
}

void ShowAnotherCopyRunning(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("KorvaMAIL POP3Retriever"), text, QMessageBox::Ok);
    box.setWindowIcon(ProgramIcon());
    // exec() blocks until the user closes the box.
    box.exec();
}

namespace {

// The write end of the pipe that the handler writes the signal number to; the only thing the handler touches.
int g_signalPipe[2] = {-1, -1};

// Runs inside the signal handler. It only writes one byte, the signal number, because write is
// async-signal-safe and Qt calls are not.
extern "C" void onTerminationSignal(int number) {
    const unsigned char byte = static_cast<unsigned char>(number);
    // Nothing to do when the pipe is full: one byte already waiting ends the program just as well.
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    // Only one object installs the handlers. When the pair already exists or cannot be made, a
    // warning is logged, m_notifier stays null, and the signals keep their previous handling.
    if (g_signalPipe[0] != -1 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) {
        qCWarning(lcShell) << "termination signals are not watched";
        return;
    }
    ::fcntl(g_signalPipe[1], F_SETFL, ::fcntl(g_signalPipe[1], F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls interrupted by the signal instead of failing them.
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    // An object that installed nothing has nothing to undo.
    if (!m_notifier)
        return;
    // Default handling is restored before the pair is closed, so the handler never writes to a
    // closed descriptor.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    g_signalPipe[0] = g_signalPipe[1] = -1;
}

void TerminationSignals::readPipe() {
    unsigned char byte = 0;
    // One byte is read per activation; any further bytes keep the notifier active and are read on
    // later activations.
    if (::read(g_signalPipe[0], &byte, 1) == 1) {
        qCInfo(lcShell) << "signal" << byte << "received: the program ends";
        emit received(byte);
    }
}

} // namespace postern
