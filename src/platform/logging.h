#pragma once

#include <QLoggingCategory>

namespace postern {

Q_DECLARE_LOGGING_CATEGORY(lcPlatform) // "postern.platform": paths, single instance, online check
Q_DECLARE_LOGGING_CATEGORY(lcSettings) // "postern.settings": settings store and autostart; never logs values

} // namespace postern
