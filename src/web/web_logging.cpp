/*
 * Defines the postern.web logging category that the header declares.
 */
#include "web/web_logging.h"

namespace postern {

Q_LOGGING_CATEGORY(lcWeb, "postern.web")

} // namespace postern
