#pragma once

#include "BareRows.h"
#include "BenchData.h"

#include <QString>
#include <memory>

class LibpqClient;
class SqliteClient;

// The bare client of the engine's own library on an open connection to score: SQLite's library
// on the embedded store, libpq on PostgreSQL. The reference side of the figures that compare a
// window or a program of ours with the statements it stands for.
class BareClient {
public:
    explicit BareClient(const BenchData::Target& target);
    ~BareClient();
    BareClient(const BareClient&) = delete;
    BareClient& operator=(const BareClient&) = delete;

    // The rows of the select `sql`, with ":name" placeholders bound to `values`, every value read.
    BareRows select(const QString& sql, const BareValues& values);
    // How many rows `sql` changes, run in a transaction of its own.
    int change(const QString& sql, const BareValues& values);
    // How many rows the statements change together, run in one transaction.
    int changeAll(const QStringList& statements, const BareValues& values);

private:
    std::unique_ptr<SqliteClient> sqlite_;
    std::unique_ptr<LibpqClient> libpq_;
};
