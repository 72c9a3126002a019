#pragma once

#include <QString>

#include <optional>

namespace postern {

// What the command line asks of a run that goes on past it.
struct RunOptions {
    bool verbose = false;   // --verbose: the log takes the debug level (the protocol traffic, passwords masked)
    bool noTray = false;    // --no-tray: the local server and the mail checks only, no window at all
    bool check = false;     // --check: test the connection to the service and end
    QString checkUser = {}; // --user: the user name --check logs in with (the password is asked for)
};

// Reads the command line before any window exists, so it needs no display. Answers --help and --version on
// standard output and refuses an unknown option on standard error; Qt's own options (-platform, -style,
// -session, ...) are accepted and left for QApplication. Returns the exit code when the program ends here,
// nothing when it starts as usual (options, when given, then says how).
std::optional<int> HandleCommandLine(int argc, char* argv[], RunOptions* options = nullptr);

} // namespace postern
