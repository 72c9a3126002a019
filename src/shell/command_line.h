#pragma once

#include <optional>

namespace postern {

// Reads the command line before any window exists, so it needs no display. Answers --help and --version on
// standard output and refuses an unknown option on standard error; Qt's own options (-platform, -style,
// -session, ...) are accepted and left for QApplication. Returns the exit code when the program ends here,
// nothing when it starts as usual.
std::optional<int> HandleCommandLine(int argc, char* argv[]);

} // namespace postern
