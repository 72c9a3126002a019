/*
 * Maps the stored settings onto the local POP3 service's configuration. Also keeps the hosts seen
 * with TLS as one space-separated setting.
 */
#include "shell/service_settings.h"

#include "platform/hostport.h"
#include "platform/settings.h"

namespace postern {

Pop3ServiceConfig ServiceConfigFromSettings(Pop3ServiceConfig config, const SettingsStore& settings) {
    config.upstreamSecurity = settings.popSecurity();
    config.caFile = settings.caFile();
    HostPort host = settings.popHost();
    // With TLS from the first byte, a host named without a port is reached on the POP3S port.
    if (config.upstreamSecurity == PopSecurity::Tls && parseHostPort(settings.text(Setting::PopHost), 0).port == 0)
        host.port = PopsPort;
    config.upstreamHost = host.host;
    config.upstreamPort = host.port;
    config.commandPacingMs = settings.commandPacingMs();
    config.passBudgetSeconds = settings.passBudgetSeconds();
    config.maxMailboxMB = settings.maxMailboxMB();
    config.keepMessages = settings.keepMessages();
    return config;
}

bool SettingsTlsMemory::seen(const QString& hostPort) const {
    return m_settings.text(Setting::TlsHosts).split(u' ', Qt::SkipEmptyParts).contains(hostPort);
}

void SettingsTlsMemory::remember(const QString& hostPort) {
    QStringList hosts = m_settings.text(Setting::TlsHosts).split(u' ', Qt::SkipEmptyParts);
    // Duplicates are skipped, so each host and port appears at most once. Empty pieces from stray
    // spaces are dropped on reading.
    if (hosts.contains(hostPort))
        return;
    hosts.append(hostPort);
    m_settings.set(Setting::TlsHosts, hosts.join(u' '));
}

} // namespace postern
