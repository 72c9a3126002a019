#pragma once

#include "pop3_local/pop3_service.h"

namespace postern {

class SettingsStore;

// The local POP3 service's configuration as the settings give it (host, port, security, bounds, store), on top
// of config, which keeps what the settings do not name (folders, timings).
Pop3ServiceConfig ServiceConfigFromSettings(Pop3ServiceConfig config, const SettingsStore& settings);

// The POP3 hosts seen with TLS, in the settings ("TlsHosts").
class SettingsTlsMemory final : public TlsMemory {
public:
    explicit SettingsTlsMemory(SettingsStore& settings) : m_settings(settings) {}
    bool seen(const QString& hostPort) const override;
    void remember(const QString& hostPort) override;

private:
    SettingsStore& m_settings;
};

} // namespace postern
