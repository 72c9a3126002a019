/*
 * Defines the platform and settings logging categories the header declares.
 */
#include "platform/logging.h"

namespace postern {

Q_LOGGING_CATEGORY(lcPlatform, "postern.platform")
Q_LOGGING_CATEGORY(lcSettings, "postern.settings")

} // namespace postern
