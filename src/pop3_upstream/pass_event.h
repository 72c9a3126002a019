#pragma once

#include "platform/pop_security.h"

#include <QByteArray>
#include <QString>

namespace postern {

enum class PassKind { Retrieve, Purge };

enum class PassOutcome {
    LoggedIn,    // the pass logged in; a retrieval pass stored what it could fetch
    Refused,     // the host refused the user name or password
    Unreachable, // no connection, a refused greeting, silence, a dropped line or a malformed reply
    TlsFailed,   // the encrypted connection could not be set up or not be trusted: see TlsFailure
};

enum class TlsFailure {
    Handshake,  // the handshake failed
    Untrusted,  // the certificate chain is not trusted
    Expired,    // the certificate has expired or is not yet valid
    HostName,   // the certificate names another host
    NotOffered, // STLS required, but the host's capabilities do not list it
    Refused,    // the host answered STLS with "-ERR"
    Downgraded, // the host was seen with TLS before and now offers none: no login in the clear (PopSecurity auto)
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
        Downloading,            // the `number`th message of this pass (of `total` listed) is fetched next
        Deleting,               // the host's message `number` (of `total` it listed) is being deleted
        DeletionsEnded,         // nothing more to delete, or the line broke while deleting: QUIT follows
        Failed,                 // the pass failed for `reason` (and `tlsFailure` when that is TlsFailed, the
                                // host's `responseCode` when it is Refused)
        LeftUpstream,           // the retrieval pass stopped at its time bound: `total` messages wait
                                // upstream for the next check
        HeldBack,               // it stopped at the mailbox's byte bound of `number` MB: `total` older messages stay
                                // upstream (for good, while the mail program leaves the newer on the server)
        PlainLogin,             // the login goes out unencrypted (no TLS asked for, or the host offers none)
        TooLarge,               // message `number` alone passes the mailbox bound of `total` MB: left upstream
    };

    Type type = Type::Connecting;
    PassKind kind = PassKind::Retrieve;
    // What the type names: the host (Connecting), a message number (Counted, Downloading, Deleting), a
    // count (Found, Downloading, Deleting, LeftUpstream), why the pass failed (Failed).
    QString host;
    int number = 0;
    int total = 0;
    PassOutcome reason = PassOutcome::LoggedIn;
    TlsFailure tlsFailure = TlsFailure::Handshake;
    QByteArray responseCode = {}; // Refused: the host's response code ("AUTH", "IN-USE", "SYS/TEMP"), or empty

    friend bool operator==(const PassEvent&, const PassEvent&) = default;
};

} // namespace postern
