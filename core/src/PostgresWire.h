#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <utility>

// Statements on a PostgreSQL connection of Qt's driver, sent through libpq on that same
// connection. For the byte columns: Qt's driver writes a byte array into the statement as escaped
// text and reads one back as escaped text, several times its size each way; here a byte array goes
// to the server as a binary parameter and comes back as a binary result, at the speed of the wire.
// For batches: Qt's driver sends each bound statement as PREPARE, EXECUTE and DEALLOCATE, one
// exchange with the server each; here a whole batch is one exchange. Internal to the shared
// library: the query object decides which statements go this way.
namespace PostgresWire {

// Values by ":name" placeholder, already in the form they are stored in (times as text).
using Bindings = QList<std::pair<QString, QVariant>>;

struct Rows {
    QStringList columns;
    QList<QList<QVariant>> rows;
    int rowsAffected = 0;
};

// What a statement's rows hold, as the server describes them.
struct Shape {
    bool bytes = false;    // a column of bytes
    bool readable = false; // every column of a type that run() reads in binary
};

// Whether `value` binds NULL.
bool isNull(const QVariant& value);

// The shape of the rows of `text` (whose placeholders are those of `bindings`), as far as the
// connection knows it. Unknown, it is asked of the server when `ask` says so or when rows of the
// text read earlier held bytes, and remembered with the connection once the server described it.
// Nothing when it stays unknown: not asked, the server cannot describe the statement (it is then
// best run as it always was, to fail with its own message; asked again next time), or the
// connection is inside a transaction.
std::optional<Shape> describe(QSqlDatabase& db, const QString& text, const Bindings& bindings,
                              bool ask);

// Remembers that the rows of `text`, read through Qt's driver, held bytes: the next run asks
// for the statement's shape.
void noteBytesSeen(QSqlDatabase& db, const QString& text, const Bindings& bindings);

// How many times this process has asked the server to describe a statement, for tests.
int describeCount();

// Runs `text` with `bindings`: byte arrays as binary parameters, every other value as text that
// the server reads as the type the statement needs. With `readRows` the rows are read, in binary;
// only for a statement whose shape is readable. Throws DatabaseError.
Rows run(QSqlDatabase& db, const QString& text, const Bindings& bindings, bool readRows);

// Runs `statements` as one transaction in one exchange with the server: all are sent at once
// (libpq's pipeline) and take effect together or not at all. The transaction reads committed
// data and writes, whatever the login's defaults. Each statement takes the values of `bindings`
// whose placeholders it names. Returns the rows the statements changed, together. Throws
// DatabaseError with the first failure, without waiting for any result when the batch could not
// be sent whole; the connection is then in an unknown state, inside a failed or unfinished
// transaction, and is to be closed, which rolls it back.
int runBatch(QSqlDatabase& db, const QStringList& statements, const Bindings& bindings);

} // namespace PostgresWire
