#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace postern {

// Keeps credentials out of the debug log of a POP3 dialogue, on either side. The command word is
// matched in any letter case, as the server matches it:
//   PASS <password>     logged as "PASS ***" (the command word as it was written)
//   AUTH <mech> <data>  logged as "AUTH <mech> ***" when it carries an initial response
//   the lines after AUTH: its continuation lines (for LOGIN, the user name and then the password),
//                         logged as "***" until a line starts with a POP3 command again
// The answer to a masked line is logged by its status word only: an unknown-command answer repeats
// the line it refuses.
class CredentialMask {
public:
    // The command line as the log may show it. Call it for every command line, in order.
    QByteArray command(QByteArrayView line);
    // The status line answering the last command, as the log may show it.
    QByteArray answer(QByteArrayView line) const;

private:
    bool m_afterAuth = false; // SASL continuation lines may follow
    bool m_masked = false;    // the last command line carried a credential
};

} // namespace postern
