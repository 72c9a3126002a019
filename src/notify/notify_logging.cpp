/*
 * Defines the lcNotify logging category, named postern.notify, for notify messages.
 */
#include "notify/notify_logging.h"

namespace postern {

Q_LOGGING_CATEGORY(lcNotify, "postern.notify")

} // namespace postern
