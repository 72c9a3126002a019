#include "shell/startup.h"

#include "catalogue/catalogue.h"
#include "platform/settings.h"
#include "platform/singleinstance.h"
#include "shell/shell_logging.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMessageBox>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace postern {

StartDecision SingleInstanceTest(const SettingsStore& settings, SingleInstance& instance,
                                 const std::function<void(const QString&)>& refuse, int answerTimeoutMs) {
    QString language = settings.text(Setting::Language);
    if (language.isEmpty())
        language = QStringLiteral("en");
    if (instance.tryLock())
        return StartDecision::Run;
    if (AskRunningCopyToShow(instance.socketPath(), answerTimeoutMs)) {
        qCInfo(lcShell) << "another copy of the program is running and shows its options window; this one ends";
        return StartDecision::Answered;
    }
    qCInfo(lcShell) << "another copy of the program is running but does not answer; this one ends";
    if (refuse)
        refuse(Lookup(Msg::msgAnotherCopyRunning, language));
    return StartDecision::Refused;
}

bool AskRunningCopyToShow(const QString& socketPath, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
    socket.write(ActivationRequest.data(), ActivationRequest.size());
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return false;
    QByteArray answer;
    while (answer.size() < ActivationAnswer.size()) {
        answer += socket.read(ActivationAnswer.size() - answer.size());
        if (answer.size() >= ActivationAnswer.size() || deadline.hasExpired())
            break;
        if (!socket.waitForReadyRead(int(deadline.remainingTime())) && socket.bytesAvailable() == 0)
            break;
    }
    return answer == ActivationAnswer;
}

bool PreferXWayland(const SessionPlatform& session) {
    return session.qpaPlatform.isEmpty() && !session.waylandDisplay.isEmpty() && !session.display.isEmpty() &&
           session.xcbPluginFound;
}

void ChoosePlatform() {
    SessionPlatform session;
    session.qpaPlatform = qgetenv("QT_QPA_PLATFORM");
    session.waylandDisplay = qgetenv("WAYLAND_DISPLAY");
    session.display = qgetenv("DISPLAY");
    if (!session.waylandDisplay.isEmpty() && session.qpaPlatform.isEmpty()) {
        // Where QGuiApplication will look for its platform plugins.
        for (const QString& folder : QCoreApplication::libraryPaths()) {
            if (QFileInfo::exists(folder + QStringLiteral("/platforms/libqxcb.so"))) {
                session.xcbPluginFound = true;
                break;
            }
        }
    }
    if (PreferXWayland(session)) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        qCInfo(lcShell) << "Wayland session: running on XWayland, where the program can place its windows";
    }
}

void ShowAnotherCopyRunning(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("KorvaMAIL POP3Retriever "), text, QMessageBox::Ok);
    box.exec();
}

namespace {

// The write end of the pipe that the handler writes the signal number to; the only thing the handler touches.
int g_signalPipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int number) {
    const unsigned char byte = static_cast<unsigned char>(number);
    // Nothing to do when the pipe is full: one byte already waiting ends the program just as well.
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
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
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    if (!m_notifier)
        return;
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
    if (::read(g_signalPipe[0], &byte, 1) == 1) {
        qCInfo(lcShell) << "signal" << byte << "received: the program ends";
        emit received(byte);
    }
}

} // namespace postern
