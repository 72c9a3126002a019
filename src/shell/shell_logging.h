#pragma once

#include <QLoggingCategory>

namespace postern {

Q_DECLARE_LOGGING_CATEGORY(lcShell) // "postern.shell": start-up, options window, tray, update check

} // namespace postern
