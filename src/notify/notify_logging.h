#pragma once

#include <QLoggingCategory>

namespace postern {

Q_DECLARE_LOGGING_CATEGORY(lcNotify) // "postern.notify": popups, progress window, sound

} // namespace postern
