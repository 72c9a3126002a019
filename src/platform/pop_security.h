#pragma once

namespace postern {

// How the connection to the POP3 host is protected (the setting "PopSecurity").
enum class PopSecurity {
    Auto,     // TLS from the first byte on port 995; elsewhere STLS when the host offers it, plain when not
    StartTls, // STLS required
    Tls,      // TLS from the first byte
    None,     // plain: STLS is never sent
};

} // namespace postern
