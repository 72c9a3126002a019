#pragma once

#include <QLoggingCategory>

namespace postern {

// "postern.pop3": local sessions, traffic at debug level (off unless enabled); passwords as ***
Q_DECLARE_LOGGING_CATEGORY(lcPop3)

} // namespace postern
