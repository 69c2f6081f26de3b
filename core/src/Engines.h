#pragma once

#include "ConnStr.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

// The two database engines as the query object and the pool see them: opening a connection to a
// target, and the embedded store's database file. Internal to the shared library.
namespace Engines {

// Adds and opens the connection `connectionName` for `target` (server level when
// target.database is empty, else the database score). Throws DatabaseError, with the connection
// already removed, when it cannot be opened.
QSqlDatabase open(const ConnectionTarget& target, const QString& connectionName);

// Closes and removes a connection by name; nothing else may still hold it.
void remove(const QString& connectionName);

// The text of a driver error, the password masked where the driver quotes its connection options.
QString errorText(const QSqlError& error);

// Identifies the file an embedded connection to score opened (device and inode), so that a
// pooled connection to a file since dropped or replaced is never used again. Empty when the
// target is not an embedded database or the file does not exist.
QString fileIdentity(const ConnectionTarget& target);

// The embedded store's server-level operations. Each fails like an unreachable server when the
// store's folder does not exist (the default folder is made on first use).
bool embeddedScoreExists(const ConnectionTarget& server);
void createEmbeddedScore(const ConnectionTarget& server);
void dropEmbeddedScore(const ConnectionTarget& server);

} // namespace Engines
