#pragma once

#include <QByteArray>
#include <QString>
#include <sys/types.h>

// Replaces the file at `path` with `bytes` so that it is, at every moment, either the old file or
// the whole new one: the bytes go to a new file beside it, are written completely and synced to
// the disk, and only then is the new file renamed over the old one. A file that exists keeps its
// mode and, where the writer may, its owner and group (a writer who may not keep the owner keeps
// at least the group, when it is a member of it); a new file gets `newFileMode` less the
// process's umask.
// A path that is a link replaces the file it leads to.
//
// Throws FileWriteError with the system's reason (a full disk, no permission, ...); the old file
// is then exactly as it was and no temporary file is left behind.
void replaceFileContents(const QString& path, const QByteArray& bytes, mode_t newFileMode);
