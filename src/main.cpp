#include "notify/look.h"
#include "notify/sound.h"
#include "platform/log_file.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "platform/singleinstance.h"
#include "platform/systemservices.h"
#include "shell/application.h"
#include "shell/command_line.h"
#include "shell/connection_check.h"
#include "shell/headless_run.h"
#include "shell/shell_logging.h"
#include "shell/startup.h"
#include "shell/system_browser.h"
#include "web/service_addresses.h"

#include <QApplication>

#include <memory>

namespace {

// The log file at info level, or debug with --verbose or the DebugLog setting; under systemd the same lines go to
// the journal with their priority.
void startLog(const postern::RunOptions& options, const postern::SettingsStore& settings) {
    postern::LogConfig log;
    log.folder = postern::LogFile::defaultFolder();
    log.debug = options.verbose || settings.flag(postern::Setting::DebugLog);
    log.journalStream = qgetenv("JOURNAL_STREAM");
    postern::LogFile::install(log);
    qCInfo(postern::lcShell).noquote() << "postern" << postern::ProgramVersion.toString()
                                       << (options.noTray ? "starts without windows" : "starts");
}

} // namespace

int main(int argc, char* argv[]) {
    postern::RunOptions options;
    if (const auto exitCode = postern::HandleCommandLine(argc, argv, &options))
        return *exitCode;
    if (options.check || options.noTray) {
        // No display needed, and nothing of a running copy is touched by the check.
        QCoreApplication core(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("postern"));
        if (options.check)
            return postern::RunConnectionCheck(options.checkUser);
        postern::SettingsStore settings;
        startLog(options, settings);
        return postern::RunWithoutWindows(settings, postern::paths::configDir() + QStringLiteral("/deletions"),
                                          postern::paths::cacheDir());
    }
    postern::ChoosePlatform();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("postern"));
    // Ties the windows to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("postern"));
    postern::InitPictures();
    // The default of every window, the message boxes and popups included.
    QApplication::setWindowIcon(postern::ProgramIcon());

    postern::SettingsStore settings;
    startLog(options, settings);
    postern::SingleInstance instance;
    // Before any window: when another copy runs, its answer ends this one quietly, and no answer with the box.
    postern::SingleInstanceTest singleInstance(settings, instance);
    QObject::connect(&singleInstance, &postern::SingleInstanceTest::answered, &app, [] { QCoreApplication::exit(0); });
    QObject::connect(&singleInstance, &postern::SingleInstanceTest::refused, &app, [](const QString& text) {
        postern::ShowAnotherCopyRunning(text);
        QCoreApplication::exit(1);
    });
    if (!singleInstance.start())
        return app.exec();
    // A later start of the program asks this copy, through a socket beside the lock, to show its options window.
    // Listening from now on: a request that comes in while the windows are being built waits for the event loop.
    postern::ActivationServer activation(instance.socketPath());
    if (instance.isLocked())
        activation.listen();

    postern::SystemClock clock;
    postern::NetworkOnlineCheck online;
    postern::SystemBrowserOpener browser;
    postern::SystemRandomSource random;
    // A platform without a screen has no one to hear the alert either.
    const bool headless =
        QGuiApplication::platformName() == u"offscreen" || QGuiApplication::platformName() == u"minimal";
    std::unique_ptr<postern::SoundPlayer> sound;
    if (headless)
        sound = std::make_unique<postern::SilentSoundPlayer>();
    else
        sound = std::make_unique<postern::AlertSoundPlayer>();

    const postern::ShellServices services{settings,
                                          online,
                                          browser,
                                          random,
                                          *sound,
                                          clock,
                                          QCoreApplication::applicationDirPath(),
                                          {},
                                          postern::paths::configDir() + QStringLiteral("/deletions"),
                                          postern::paths::cacheDir()};
    postern::Application application(services);
    QObject::connect(&activation, &postern::ActivationServer::activationRequested, &application,
                     &postern::Application::activate);
    postern::TerminationSignals termination;
    QObject::connect(&termination, &postern::TerminationSignals::received, &application,
                     &postern::Application::endProgram);
    // Leaving at once: quit() would first ask every window to close, and a popup or the progress window may
    // decline (they hide or shrink instead), which would keep an ended program running.
    QObject::connect(
        &application, &postern::Application::ended, &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);

    application.startUp();
    const int exitCode = app.exec();
    postern::LogFile::uninstall();
    return exitCode;
}
