/*
 * Runs the program with no window at all. LogViews turns progress steps and popups into log lines.
 * RunWithoutWindows checks the setup and the single-instance lock, builds the local POP3 service
 * from the settings, wires its failures and the termination signals to the event loop's exit, then
 * runs that loop. A listen failure ends the run with HeadlessExit::NoPort; SIGTERM, SIGINT or
 * SIGHUP end it with 0 once pending deletions have settled.
 */
#include "shell/headless_run.h"

#include "platform/paths.h"
#include "platform/settings.h"
#include "platform/singleinstance.h"
#include "platform/systemservices.h"
#include "pop3_local/pop3_service.h"
#include "pop3_upstream/message_store.h"
#include "pop3_upstream/upstream_client.h"
#include "shell/application.h"
#include "shell/no_port_window.h"
#include "shell/service_settings.h"
#include "shell/shell_logging.h"
#include "shell/startup.h"

#include <QCoreApplication>
#include <QStringList>

namespace postern {

void LogViews::ShowProgressStep(const QString& step, double done, double total) {
    // The bar's movement alone is no news; a repeated step text is not either.
    if (step.isEmpty() || step == m_lastStep)
        return;
    m_lastStep = step;
    // Example: done 3 and total 10 log "(3/10)" after the step. A total of 0 or less logs the step
    // alone.
    if (total > 0)
        qCInfo(lcShell).noquote() << "progress:" << step.trimmed() << QStringLiteral("(%1/%2)").arg(done).arg(total);
    else
        qCInfo(lcShell).noquote() << "progress:" << step.trimmed();
}

void LogViews::beginPass(const QString& title) {
    // A new pass may begin with the same step text the last one ended with; clearing the last step
    // lets that text be logged again.
    m_lastStep.clear();
    qCInfo(lcShell).noquote() << "progress:" << title.trimmed();
}

void LogViews::load(const QString& Text1, const QString& Text2, const QString& Text3, int, int, int) {
    Q_UNUSED(Text1)
    QStringList lines;
    for (const QString& text : {Text2, Text3}) {
        if (!text.trimmed().isEmpty())
            lines << text.simplified();
    }
    qCInfo(lcShell).noquote() << "popup:" << lines.join(QStringLiteral(" / "));
}

int RunWithoutWindows(SettingsStore& settings, const QString& stateFolder, const QString& cacheFolder) {
    if (!settings.flag(Setting::WizardDone)) {
        qCCritical(lcShell).noquote() << "the account is not set up: finish the account wizard once, or write"
                                      << "\"2\"=\"True\" and \"PopHost\" into" << paths::settingsFile();
        return int(HeadlessExit::NotSetUp);
    }
    // The lock is tried only after the setup check, so a run that is not set up never takes it.
    SingleInstance instance;
    if (!instance.tryLock()) {
        qCCritical(lcShell) << "another copy of the program is running for this user (on the desktop or as the"
                            << "postern service); this one ends";
        return int(HeadlessExit::AnotherCopy);
    }
    QString language = settings.text(Setting::Language);
    if (language.isEmpty())
        language = QStringLiteral("en");

    if (!cacheFolder.isEmpty())
        MessageStore::sweep(cacheFolder, settings.keepMessages() ? 30 : 0);
    Pop3ServiceConfig base;
    base.stateFolder = stateFolder;
    base.cacheFolder = cacheFolder;
    LogViews views;
    NetworkOnlineCheck online;
    // The one LogViews object serves as both the progress view and the popup view.
    Pop3Service pop3(ServiceConfigFromSettings(base, settings), &views, &views, &online, UpstreamClient::factory());
    SettingsTlsMemory tlsMemory(settings);
    pop3.setTlsMemory(&tlsMemory);
    pop3.setLanguage(language);

    int exitCode = 0;
    const quint16 port = settings.listenPort();
    QObject::connect(&pop3, &Pop3Service::listenFailed, &pop3, [&] {
        // The fallback port is added only when it differs from the configured one, so no port is
        // listed twice. The text is always in English, since it goes to the log.
        QList<quint16> ports{port};
        if (pop3.config().fallbackPort != port)
            ports << pop3.config().fallbackPort;
        qCCritical(lcShell).noquote() << NoPortText(
            QStringLiteral("en"), ports, [](quint16 p) { return FindPortHolder(p); }, settings.filePath());
        exitCode = int(HeadlessExit::NoPort);
        QCoreApplication::exit(exitCode);
    });
    QObject::connect(&pop3, &Pop3Service::portFallback, &pop3, [&] {
        qCInfo(lcShell) << "port" << port << "cannot be used; trying" << pop3.config().fallbackPort;
    });
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &pop3, [&] {
        // A delete pass under way gets a moment to finish; what it has not committed stays kept for the next run.
        QObject::connect(&pop3, &Pop3Service::deletionsSettled, &pop3, [] {
            qCInfo(lcShell) << "the program ends";
            QCoreApplication::exit(0);
        });
        pop3.finishDeletions(ShellTimings().deletionGraceMs);
    });
    pop3.reloadALL(port);
    // listenFailed can be emitted inside reloadALL, before the event loop runs, and
    // QCoreApplication::exit does nothing while no loop runs. The recorded exit code ends the run
    // here instead.
    if (exitCode != 0)
        return exitCode;
    qCInfo(lcShell) << "running without windows; the local POP3 server listens on 127.0.0.1 port" << pop3.serverPort();
    return QCoreApplication::exec();
}

} // namespace postern
