#pragma once

#include <QString>

namespace postern::paths {

// $XDG_CONFIG_HOME (~/.config when unset, empty or not absolute); not created.
QString configHome();
// $XDG_CONFIG_HOME/KorvaMAIL (~/.config/KorvaMAIL when unset); not created.
QString configDir();
// configDir()/settings.reg: the settings store.
QString settingsFile();
// $XDG_CONFIG_HOME/autostart/KorvaMAIL.desktop
QString autostartFile();
// $XDG_CACHE_HOME/KorvaMAIL (~/.cache/KorvaMAIL when unset), created 0700. Stands in for the Windows directory.
QString cacheDir();
// $XDG_RUNTIME_DIR, or cacheDir() when unset or not an existing folder.
QString runtimeDir();
// Creates dir (and parents) and makes it 0700. Returns false when it cannot. dir is the program's own: where a
// symbolic link (or anything but a folder of this user's) stands at its name, it is refused with a log line, and
// nothing is created or has its mode changed through it. Parents that exist are the user's, taken as they are.
bool ensurePrivateDir(const QString& dir);
// ensurePrivateDir(), and the folder opened (O_DIRECTORY, never through a link at its name): the descriptor, or -1.
int openPrivateDir(const QString& dir);
// The same for the folder name (one path component) in the folder parentFd.
int openPrivateSubdir(int parentFd, const QString& name);
// Creates dir and any missing parents, each new one 0700 (as the XDG base directory rules ask); folders that
// exist are left as they are. Returns whether dir is a folder afterwards.
bool ensureDir(const QString& dir);

} // namespace postern::paths
