#pragma once

#include "BareRows.h"
#include "BenchData.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>
#include <utility>

struct pg_conn;

// A plain libpq client on the database score of a PostgreSQL target, sending bytes as binary
// parameters and reading results in binary, and transactions as one pipeline of prepared
// statements: the reference the figures on PostgreSQL are measured against, the wire's own speed.
class LibpqClient {
public:
    explicit LibpqClient(const BenchData::Target& target);
    ~LibpqClient();
    LibpqClient(const LibpqClient&) = delete;
    LibpqClient& operator=(const LibpqClient&) = delete;

    // A statement without parameters.
    void exec(const QByteArray& sql);
    // A statement with $1 a text and $2 bytes.
    void execWithBytes(const QByteArray& sql, const QByteArray& text, const QByteArray& bytes);
    // The column `column` of the first row of a select with $1 a text, read in binary.
    QByteArray selectBytes(const QByteArray& sql, const QByteArray& text, int column);

    // The column `column` of every row of a select without parameters, prepared the first time
    // and by name after, its rows read in binary.
    QList<QByteArray> selectColumn(const QByteArray& sql, int column);

    // The rows of a select with ":name" placeholders (as the programs write them) bound to
    // `values`, prepared the first time and by name after, every value read in binary.
    BareRows select(const QString& sql, const BareValues& values);

    // `statements` (with ":name" placeholders, as the programs write them) run as one transaction
    // in one exchange with the server: begin (read committed, read write), the statements and
    // commit sent at once (libpq's pipeline), each prepared the first time and by name after.
    // `values` are the placeholders' values, as text. Returns the rows the statements changed,
    // together.
    using Values = BareValues;
    int runTransaction(const QStringList& statements, const Values& values);

private:
    // The name of `sql` prepared on the connection: prepared now when it is new.
    QByteArray preparedName(const QByteArray& sql, int parameterCount);
    // The values of `names` among `values`, in that order; fails the benchmark when one is missing.
    static QList<const char*> valuesOf(const QStringList& names, const Values& values);

    pg_conn* connection_ = nullptr;
    QHash<QByteArray, QByteArray> prepared_; // statement name by numbered text
};
