#pragma once

#include <QByteArrayView>
#include <QString>

namespace postern {

// Replaces the file at path with data, all or nothing: the data goes into path + ".tmp" (created anew with
// the given mode, never through a file or link already there), is flushed to disk, and is then renamed over
// path. When any step fails the temporary file is removed, path is left exactly as it was, and false is returned.
// keepOldAs, when given, receives the old file (a hard link, made just before the rename).
bool writeFileAtomically(const QString& path, QByteArrayView data, unsigned mode, const QString& keepOldAs = {});

// Writes all size bytes to the file descriptor, going on after a write that was interrupted or partial; false on
// an error.
bool writeAll(int fd, const char* data, qsizetype size);

// The temporary name that writeFileAtomically uses for path.
QString atomicTempPath(const QString& path);

} // namespace postern
