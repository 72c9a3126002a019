/*
 * Defines the shell's logging category, declared in shell_logging.h.
 */
#include "shell/shell_logging.h"

namespace postern {

Q_LOGGING_CATEGORY(lcShell, "postern.shell")

} // namespace postern
