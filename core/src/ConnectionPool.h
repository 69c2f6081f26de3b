#pragma once

#include "ConnStr.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <chrono>
#include <memory>

// The connections behind the query objects. A statement borrows a connection and gives it back
// when it has run; the next statement with exactly the same connection string and database reuses
// it, so a PostgreSQL statement does not pay for a new server process each time. Idle connections
// are closed after a minute. A connection on which a statement failed is discarded, never given
// back. Internal to the shared library; the query object and the database operations use it.
//
// Connections belong to the thread that opened them; a thread only ever reuses its own, and a
// thread's idle connections are closed when it ends.

// Statements prepared on one connection, by their text: they stay with it while it is pooled, so
// that a statement run again is not prepared again. Gone before the connection goes.
using PreparedStatements = QHash<QString, std::shared_ptr<QSqlQuery>>;

// One borrowed connection. Destroyed without release(), it is discarded.
class PooledConnection {
public:
    // Made by ConnectionPool::acquire().
    PooledConnection(QSqlDatabase db, QString key, QString server, QString database,
                     QString fileIdentity, std::shared_ptr<PreparedStatements> statements);
    PooledConnection(PooledConnection&& other) noexcept;
    PooledConnection& operator=(PooledConnection&&) = delete;
    PooledConnection(const PooledConnection&) = delete;
    ~PooledConnection();

    QSqlDatabase& db() { return db_; }
    // `text` prepared on this connection, as it was the last time or afresh; `key` tells apart
    // the ways one text is bound. Throws DatabaseError when it cannot be prepared.
    QSqlQuery& prepared(const QString& text, const QString& key);
    // Gives the connection back for reuse: only after its statement ran without failure.
    void release();
    // Closes the connection for good (a statement on it failed, or its state is unknown).
    void discard();

private:
    QSqlDatabase db_;
    QString key_;
    QString server_;
    QString database_;
    QString fileIdentity_;
    std::shared_ptr<PreparedStatements> statements_;
};

namespace ConnectionPool {

// A connection to `target` for the connection string `connStr`: an idle one with the same string
// and database when there is one still alive, else a new one. Throws DatabaseError when no
// connection can be opened. An idle connection found dead (a restarted server, a dropped and
// recreated embedded database) is closed and replaced before any statement is sent on it.
PooledConnection acquire(const QString& connStr, const ConnectionTarget& target);

// Closes this thread's idle connections to target.database (any login) on target's server or
// store: before that database is dropped.
void closeConnectionsTo(const ConnectionTarget& target);

// Closes every idle connection of this thread.
void closeAll();

// The number of idle connections this thread holds.
int idleCount();

// Tuning, for tests: how long an idle connection is kept, and how long a PostgreSQL connection
// may lie idle before it is checked for life on reuse.
void setIdleTimeout(std::chrono::milliseconds timeout);
void setCheckAfter(std::chrono::milliseconds idle);

} // namespace ConnectionPool
