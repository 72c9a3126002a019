#include "shell/application.h"

#include "catalogue/catalogue.h"
#include "notify/placement.h"
#include "platform/log_file.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "pop3_upstream/message_store.h"
#include "pop3_upstream/upstream_client.h"
#include "shell/frm_port.h"
#include "shell/no_port_window.h"
#include "shell/service_settings.h"
#include "shell/shell_logging.h"
#include "wizard/frm_wizard.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTcpServer>
#include <QUrl>

#include <utility>

namespace postern {

namespace {

Pop3ServiceConfig serviceConfig(const ShellServices& services, const ShellTimings& timings) {
    Pop3ServiceConfig config;
    config.stateFolder = services.stateFolder;
    config.cacheFolder = services.cacheFolder;
    config.replyTimeoutMs = timings.replyTimeoutMs;
    config.progressCloseDelayMs = timings.progressCloseDelayMs;
    return config;
}

} // namespace

Application::OpenWizard::~OpenWizard() {
    delete window.data();
}

Application::Application(const ShellServices& services, const ShellTimings& timings, QObject* parent)
    : QObject(parent), m_services(services), m_timings(timings), m_web(services.saveFolder),
      m_language(services.settings), m_options(services.settings, m_language, services.random, services.programDir),
      m_progress(services.online, services.random, formatWebOrigin(services.settings.webHost()), m_language,
                 [this] { return m_pop3.upstreamPassRunning(); }),
      m_popups(services.random, services.sound, m_language),
      m_pop3(serviceConfig(services, timings), &m_progress, &m_popups, &services.online, UpstreamClient::factory()),
      m_updates(UpdateSchedule::Services{m_web, services.settings, services.clock, services.online, services.browser,
                                         services.random, m_popups},
                timings.updateDelayMs, m_language, [this] { return m_options.automaticUpdatesTicked(); }),
      m_tray(m_popups, m_progress, m_language, m_options.windowIcon(), timings.hoverDelayMs) {
    // The program lives on without its windows: closing the last one must not end it; only Exit does (or the
    // desktop session ending).
    QGuiApplication::setQuitOnLastWindowClosed(false);
    m_web.setPollInterval(m_timings.pollIntervalMs);
    m_web.setCaFileSource([this] { return m_services.settings.caFile(); });

    connect(&m_options, &Frm_main::wizardRequested, this, &Application::showWizard);
    connect(&m_options, &Frm_main::reloadRequested, this, [this] {
        reloadALL(QStringLiteral("110"));
        keepReachable();
    });
    connect(&m_options, &Frm_main::exitRequested, this, &Application::endProgram);
    connect(&m_options, &Frm_main::logFolderRequested, this, [this] {
        const QString log = LogFile::path();
        m_services.browser.open(QUrl::fromLocalFile(log.isEmpty() ? LogFile::defaultFolder() : QFileInfo(log).path()));
    });
    m_options.setTrayPresent([this] { return m_tray.present(); });
    // A popup (the version check's, say) rises above the options window rather than over its OK button.
    m_popups.setKeepClear(
        [this] { return m_options.isVisible() && !m_options.isMinimized() ? m_options.frameGeometry() : QRect(); });

    connect(&m_tray, &Tray::optionsRequested, this, &Application::showOptions);
    connect(&m_tray, &Tray::upgradeRequested, &m_updates, &UpdateSchedule::mnu_upg_Click);
    connect(&m_tray, &Tray::exitRequested, this, &Application::endProgram);
    connect(&m_updates, &UpdateSchedule::upgradeEntryEnabled, &m_tray, &Tray::setUpgradeEnabled);
    connect(&m_updates, &UpdateSchedule::noInternetNotice, this,
            [this](const QString& text) { portWindow()->showNoInternetNotice(text); });

    m_pop3.setTlsMemory(&m_tlsMemory);
    m_pop3.setLanguage(m_language.code());
    connect(&m_language, &LanguageSetting::changed, &m_pop3, &Pop3Service::setLanguage);
    applyServiceConfig();
    connect(&m_pop3, &Pop3Service::reloaded, &m_updates, &UpdateSchedule::serviceReloaded);
    // The fall-back port is tried right after portFallback; the notice names it once the reload is over.
    connect(&m_pop3, &Pop3Service::portFallback, this, [this] { m_fellBack = true; });
    connect(&m_pop3, &Pop3Service::reloaded, this, [this] {
        if (std::exchange(m_fellBack, false))
            showPortNotice(m_listenPort);
    });
    connect(&m_pop3, &Pop3Service::listenFailed, this, &Application::showNoPort);
}

Application::~Application() = default;

void Application::startUp() {
    // Kept messages of accounts unused for a month go; with keeping turned off, every kept message goes.
    if (!m_services.cacheFolder.isEmpty())
        MessageStore::sweep(m_services.cacheFolder, m_services.settings.keepMessages() ? 30 : 0);
    m_tray.show();
    m_options.load();
    const QString language = CurrentLanguage();
    if (!language.isEmpty()) {
        if (!m_services.settings.flag(Setting::WizardDone)) {
            showWizard();
            return;
        }
        m_popups.ClosePopup();
        m_popups.load(QStringLiteral("KorvaMAIL"), QStringLiteral("KorvaMAIL POP3Retriever"),
                      Lookup(Msg::msgWelcome, language), 0, 5, 0);
        reloadALL(QStringLiteral("110"));
        showWithoutTray();
        return;
    }

    // The first start: the defaults, then the options window in English for the user to choose a language.
    m_services.settings.setFlag(Setting::LoadAtStartup, true);
    m_services.settings.setFlag(Setting::ShowPortNotice, true);
    m_services.settings.setFlag(Setting::AutoUpdate, true);
    m_options.showFirstStart();
    showOptions();
}

void Application::applyServiceConfig() {
    m_pop3.setConfig(ServiceConfigFromSettings(m_pop3.config(), m_services.settings));
}

void Application::reloadALL(const QString& port) {
    if (m_ended)
        return;
    applyServiceConfig();
    bool ok = false;
    quint16 number = port.toUShort(&ok);
    if (port == u"110" || !ok)
        number = m_services.settings.listenPort();
    m_listenPort = number;
    m_pop3.reloadALL(number);
}

quint16 Application::mailProgramPort() const {
    if (m_pop3.isListening())
        return m_pop3.serverPort();
    // Not started yet (the wizard of a first start): the port the service will take when it starts, which is
    // the fall-back when the configured one cannot be listened on now.
    const quint16 configured = m_services.settings.listenPort();
    QTcpServer trial;
    return trial.listen(QHostAddress::LocalHost, configured) ? configured : m_pop3.config().fallbackPort;
}

void Application::showPortNotice(quint16 failedPort) {
    if (m_ended || !m_pop3.isListening() || m_pop3.serverPort() == failedPort)
        return;
    portWindow()->portFallback(CurrentLanguage(), failedPort, m_pop3.serverPort());
}

void Application::showNoPort() {
    QList<quint16> ports{m_listenPort};
    if (m_pop3.config().fallbackPort != m_listenPort)
        ports << m_pop3.config().fallbackPort;
    const auto holder = [](quint16 port) { return FindPortHolder(port); };
    qCWarning(lcShell).noquote() << NoPortText(QStringLiteral("en"), ports, holder, m_services.settings.filePath());
    if (m_ended)
        return;
    if (m_noPort)
        m_noPort->close();
    m_noPort = ShowNoPortWindow(NoPortText(CurrentLanguage(), ports, holder, m_services.settings.filePath()));
}

void Application::showOptions() {
    if (m_ended)
        return;
    m_options.showOptions();
}

void Application::activate() {
    if (m_ended)
        return;
    qCInfo(lcShell) << "another start of the program asks for this one";
    if (Frm_wizard* wizard = m_wizard.window; wizard && wizard->isVisible()) {
        wizard->setWindowState(wizard->windowState() & ~Qt::WindowMinimized);
        ShowInFront(*wizard, false, {});
        return;
    }
    showOptions();
}

void Application::keepReachable() {
    if (!m_ended && !m_tray.present() && !m_options.isVisible())
        m_options.putAway();
}

void Application::showWithoutTray() {
    if (!m_ended && !m_tray.present())
        showOptions();
}

void Application::wizardClosed(bool completed) {
    if (m_ended)
        return;
    // The last page has named the server and port for the mail program: they must answer now, not after a
    // restart or OK.
    if (completed && !m_pop3.isListening())
        reloadALL(QStringLiteral("110"));
    showWithoutTray();
}

void Application::showWizard() {
    m_options.hide();
    if (!m_wizard.window) {
        auto* wizard = new Frm_wizard(WizardServices{m_services.settings, m_web, m_services.clock, m_services.online,
                                                     m_services.browser, m_services.random, m_wizardState,
                                                     [this] { return mailProgramPort(); },
                                                     [] { return InstalledMailProgram(SessionMailProgramSearch()); }},
                                      m_language);
        connect(wizard, &Frm_wizard::optionsRequested, this, &Application::showOptions);
        connect(wizard, &Frm_wizard::wizardClosed, wizard, &QObject::deleteLater);
        connect(wizard, &Frm_wizard::wizardClosed, this, &Application::wizardClosed);
        wizard->setWindowIcon(m_options.windowIcon());
        m_wizard.window = wizard;
    }
    ShowInFront(*m_wizard.window, false, {});
}

Frm_wizard* Application::wizard() const {
    return m_wizard.window.data();
}

Frm_Port* Application::portWindow() {
    if (!m_port)
        m_port = std::make_unique<Frm_Port>(m_services.settings, m_services.random);
    return m_port.get();
}

void Application::endProgram() {
    if (m_ended)
        return;
    m_ended = true;
    m_tray.end();
    m_options.stopTimers();
    // Nothing waiting may start once the running request is given up.
    m_web.StopAll();
    m_updates.stop();
    m_pop3.close();
    if (m_wizard.window)
        m_wizard.window->hide();
    if (m_port)
        m_port->hide();
    if (m_noPort)
        m_noPort->close();
    m_progress.hide();
    m_options.hide();
    // A delete pass under way (the mail program's QUIT just before the logout, say) gets a moment to finish; what
    // it has not committed by then is kept on disk for the next run.
    connect(&m_pop3, &Pop3Service::deletionsSettled, this, [this] {
        qCInfo(lcShell) << "the program ends";
        emit ended();
    });
    m_pop3.finishDeletions(m_timings.deletionGraceMs);
}

} // namespace postern
