#pragma once

#include <QString>

namespace postern::paths {

// $XDG_CONFIG_HOME/KorvaMAIL (~/.config/KorvaMAIL when unset); not created.
QString configDir();
// $XDG_CONFIG_HOME/autostart/KorvaMAIL.desktop
QString autostartFile();
// $XDG_CACHE_HOME/KorvaMAIL (~/.cache/KorvaMAIL when unset), created 0700. Stands in for the Windows directory.
QString cacheDir();
// $XDG_RUNTIME_DIR, or cacheDir() when unset.
QString runtimeDir();
// Creates dir (and parents) and makes it 0700. Returns false when it cannot.
bool ensurePrivateDir(const QString& dir);

} // namespace postern::paths
