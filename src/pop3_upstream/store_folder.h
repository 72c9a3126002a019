#pragma once

#include "pop3_upstream/pack_file.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace postern::store {

// <cacheRoot>/messages: the folder that holds one folder per account.
QString storeRoot(const QString& cacheRoot);
// An account's folder name: the hex SHA-256 of host (letter case aside), port and user, never the password.
QString accountFolderName(const QString& host, quint16 port, const QString& user);
// Opens <cacheRoot>/messages/<name>, creating what is missing 0700, and never through a symbolic link at the cache
// folder, the store's folder or the account's: nothing is written or has its mode changed outside them.
FileDescriptor openAccountFolder(const QString& cacheRoot, const QString& name);
// The names of the files in the folder dirFd, in order.
QList<QByteArray> entryNames(int dirFd);
// Whether the folder dirFd is still the one at path (not removed, nor replaced by another).
bool isStillAt(int dirFd, const QString& path);
// When the account was last used: the folder's modification time; invalid when there is none.
QDateTime lastUsed(const QString& folder);
// Removes the account folders under storeRoot(cacheRoot) unused for maxAgeDays or more; how many went.
int sweep(const QString& cacheRoot, int maxAgeDays, const QDateTime& now);

// The room the store leaves on its file system: 5 % of it, at most 200 MB.
qint64 freeSpaceMargin(qint64 fileSystemBytes);
// Whether bytes more may be written in the folder dirFd and still leave the margin free.
bool leavesMargin(int dirFd, qint64 bytes);

} // namespace postern::store
