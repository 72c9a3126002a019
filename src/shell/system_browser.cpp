#include "shell/system_browser.h"

#include "shell/shell_logging.h"

#include <QDesktopServices>

namespace postern {

void SystemBrowserOpener::open(const QUrl& address) {
    // Only the host and path are logged: addresses of the service may carry parameters.
    if (!QDesktopServices::openUrl(address))
        qCInfo(lcShell) << "the desktop could not open" << address.adjusted(QUrl::RemoveQuery).toDisplayString();
}

} // namespace postern
