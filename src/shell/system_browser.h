#pragma once

#include "platform/services.h"

namespace postern {

// Opens addresses in the user's default browser through the desktop (xdg-open and its kin). The result is
// not looked at beyond a log line: a desktop without a browser simply shows nothing.
class SystemBrowserOpener final : public BrowserOpener {
public:
    void open(const QUrl& address) override;
};

} // namespace postern
