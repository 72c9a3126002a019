#pragma once

#include <QLoggingCategory>

namespace postern {

// "postern.web": downloads and service requests. Addresses carry passwords and the token: never log them.
Q_DECLARE_LOGGING_CATEGORY(lcWeb)

} // namespace postern
