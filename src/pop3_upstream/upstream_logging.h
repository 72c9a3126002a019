#pragma once

#include <QLoggingCategory>

namespace postern {

// "postern.upstream": the upstream dialogue, at debug level (off unless enabled); passwords as ***
Q_DECLARE_LOGGING_CATEGORY(lcUpstream)

} // namespace postern
