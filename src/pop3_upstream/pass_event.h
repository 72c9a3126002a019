#pragma once

#include <QString>

namespace postern {

enum class PassKind { Retrieve, Purge };

enum class PassOutcome {
    LoggedIn,    // the pass logged in; a retrieval pass stored what it could fetch
    Refused,     // the host refused the user name or password
    Unreachable, // no connection, a refused greeting, silence, a dropped line or a malformed reply
    TlsFailed,   // the encrypted connection could not be set up or not be trusted: see TlsFailure
};

// How the connection to the host is protected (the setting "PopSecurity").
enum class PopSecurity {
    Auto,     // TLS from the first byte on port 995; elsewhere STLS when the host offers it, plain when not
    StartTls, // STLS required
    Tls,      // TLS from the first byte
    None,     // plain: STLS is never sent
};

enum class TlsFailure {
    Handshake,  // the handshake failed
    Untrusted,  // the certificate chain is not trusted
    Expired,    // the certificate has expired or is not yet valid
    HostName,   // the certificate names another host
    NotOffered, // STLS required, but the host's capabilities do not list it
    Refused,    // the host answered STLS with "-ERR"
};

// What an upstream pass reports as it goes: facts about the dialogue with the host, in the order they
// happen. The pass shows nothing itself; a presenter decides what each event means on screen.
struct PassEvent {
    enum class Type {
        Connecting,             // the connection to `host` is being opened
        AuthenticatingUser,     // the host greeted: the user name goes out
        AuthenticatingPassword, // the user name was accepted: the password goes out
        CheckingForMessages,    // logged in: counting the messages begins
        Counted,                // the host lists message `number`
        Found,                  // the count is final: `total` messages
        Downloading,            // message `number` of `total` is fetched next
        Deleting,               // the host's message `number` (of `total` it listed) is being deleted
        DeletionsEnded,         // nothing more to delete, or the line broke while deleting: QUIT follows
        Failed,                 // the pass failed for `reason` (and `tlsFailure` when that is TlsFailed)
    };

    Type type = Type::Connecting;
    PassKind kind = PassKind::Retrieve;
    // What the type names: the host (Connecting), a message number (Counted, Downloading, Deleting), a
    // count (Found, Downloading, Deleting), why the pass failed (Failed).
    QString host;
    int number = 0;
    int total = 0;
    PassOutcome reason = PassOutcome::LoggedIn;
    TlsFailure tlsFailure = TlsFailure::Handshake;

    friend bool operator==(const PassEvent&, const PassEvent&) = default;
};

} // namespace postern
