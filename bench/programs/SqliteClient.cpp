/*
 * Runs SQL on one SQLite connection and returns the rows as text. prepared() compiles a statement
 * on first use and keeps it until the destructor; select() resets it, binds the values and steps
 * it to the end, and execute() is a select() whose rows are dropped.
 */
#include "SqliteClient.h"

#include "BenchRun.h"

#include <sqlite3.h>

namespace {

// The programs' connections keep up to 16 MB of pages (core/src/Engines.cpp), so that a reload
// reads the pages of the last one from memory; the reference keeps as many.
constexpr int PageCacheKiB = 16384;

} // namespace

SqliteClient::SqliteClient(const QString& databaseFile) {
    // Without the create flag, a missing file is an error instead of a new empty database.
    const int opened = sqlite3_open_v2(databaseFile.toUtf8().constData(), &connection_,
                                       SQLITE_OPEN_READWRITE, nullptr);
    if (opened != SQLITE_OK)
        Bench::fail(QStringLiteral("sqlite3: cannot open %1: %2")
                        .arg(databaseFile, QString::fromUtf8(sqlite3_errmsg(connection_))));
    // A negative cache_size is a size in KiB; a positive one would count pages.
    const QByteArray cache = "pragma cache_size=-" + QByteArray::number(PageCacheKiB);
    Bench::require(sqlite3_exec(connection_, cache.constData(), nullptr, nullptr, nullptr) ==
                       SQLITE_OK,
                   QStringLiteral("sqlite3: cannot set the page cache"));
}

SqliteClient::~SqliteClient() {
    // Statements go first: sqlite3_close() refuses to close a connection that still has some.
    for (sqlite3_stmt* statement : std::as_const(statements_))
        sqlite3_finalize(statement);
    sqlite3_close(connection_);
}

sqlite3_stmt* SqliteClient::prepared(const QString& sql) {
    // A reference into the hash, so the prepare below stores the new statement there directly.
    sqlite3_stmt*& statement = statements_[sql];
    if (statement == nullptr) {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v3(connection_, text.constData(), int(text.size()),
                               SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
            Bench::fail(QStringLiteral("sqlite3: %1: %2")
                            .arg(sql, QString::fromUtf8(sqlite3_errmsg(connection_))));
    }
    return statement;
}

BareRows SqliteClient::select(const QString& sql, const BareValues& values) {
    sqlite3_stmt* statement = prepared(sql);
    sqlite3_reset(statement);
    // Bindings survive a reset; cleared, a placeholder missing from `values` is NULL and not the
    // last call's value.
    sqlite3_clear_bindings(statement);
    for (const auto& [name, value] : values) {
        const int index = sqlite3_bind_parameter_index(statement, name.toUtf8().constData());
        Bench::require(index > 0, QStringLiteral("sqlite3: no placeholder %1").arg(name));
        // SQLITE_STATIC means no copy is made: `values` must outlive the stepping below.
        sqlite3_bind_text(statement, index, value.constData(), int(value.size()), SQLITE_STATIC);
    }
    BareRows rows;
    const int columns = sqlite3_column_count(statement);
    for (int column = 0; column < columns; ++column)
        rows.columns << QByteArray(sqlite3_column_name(statement, column));
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        QList<QByteArray> row;
        row.reserve(columns);
        for (int column = 0; column < columns; ++column) {
            // The text is asked for before its length, since reading a number as text converts it
            // and settles the byte count.
            const auto* text =
                reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            row << QByteArray(text, sqlite3_column_bytes(statement, column));
        }
        rows.rows << std::move(row);
    }
    Bench::require(
        step == SQLITE_DONE,
        QStringLiteral("sqlite3: %1: %2").arg(sql, QString::fromUtf8(sqlite3_errmsg(connection_))));
    // Ends the statement's run now, so that it holds no lock on the database between calls.
    sqlite3_reset(statement);
    return rows;
}

int SqliteClient::execute(const QString& sql, const BareValues& values) {
    select(sql, values);
    return sqlite3_changes(connection_);
}
