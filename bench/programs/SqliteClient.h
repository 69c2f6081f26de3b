#pragma once

#include "BareRows.h"

#include <QHash>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

// A plain SQLite client on an embedded store's database file, with the page cache the programs'
// connections keep: the reference the statements on the embedded store are measured against.
class SqliteClient {
public:
    explicit SqliteClient(const QString& databaseFile);
    ~SqliteClient();
    SqliteClient(const SqliteClient&) = delete;
    SqliteClient& operator=(const SqliteClient&) = delete;

    // The rows of a select with ":name" placeholders bound to `values` (as text), prepared the
    // first time and kept for the next, every value read as text.
    BareRows select(const QString& sql, const BareValues& values);
    // A statement that changes rows, with ":name" placeholders as select(), in a transaction of
    // its own; returns how many rows it changed.
    int execute(const QString& sql, const BareValues& values);

private:
    sqlite3_stmt* prepared(const QString& sql);

    sqlite3* connection_ = nullptr;
    QHash<QString, sqlite3_stmt*> statements_;
};
