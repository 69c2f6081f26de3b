#pragma once

#include "ConnStr.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <utility>

// The window's one query object, used the one way: set the connection string, set the statement,
// bind values, open (rows) or execute (no rows), read rows forwards, close.
// An opened statement's rows are all read into memory, so the row count is exact and no connection
// outlives the statement. Fields are looked up by name without regard to case.
// A statement naming its tables with the prefix "score.dbo." reaches the tables of score
// whichever of the two connection-string forms is set.
// Every failure throws DatabaseError, whose text never holds the password or connection string.
class Query {
public:
    Query() = default;
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Closes the query first. The string is read once, here; one that is not of the two forms is
    // reported by the next statement (or by target()).
    void setConnStr(const QString& connStr);
    const QString& connStr() const { return connStr_; }
    // Where the connection string set leads; throws DatabaseError for a string of neither form.
    const ConnectionTarget& target() const;
    EngineKind engine() const { return target().engine; }

    void setSql(const QString& sql); // closes the query first and forgets bound values
    const QString& sql() const { return sql_; }
    // Binds a value to ":name" (again: replaces it). A null QString binds the empty text, a null
    // QVariant or QByteArray binds NULL, a QDateTime binds the local time.
    void bind(const QString& placeholder, const QVariant& value);

    void open();    // a statement that returns rows
    void execute(); // a statement without rows
    // Several statements without rows, in one transaction on one connection: all take effect or
    // none. Each statement takes the bound values whose placeholders it names. sql() holds them
    // joined by CR LF afterwards.
    void executeBatch(const QStringList& statements);
    void close();
    bool isOpen() const { return open_; }

    bool eof() const;
    void next();
    int recordCount() const { return int(rows_.size()); }
    int rowsAffected() const { return rowsAffected_; }

    QString fieldText(const QString& name) const;
    int fieldInt(const QString& name) const; // throws DatabaseError when not a whole number
    bool fieldIsNull(const QString& name) const;
    QByteArray fieldBytes(const QString& name) const;
    // A time as the server stored it (local time); invalid for NULL and for a text that is no
    // time (a row written by hand).
    QDateTime fieldDateTime(const QString& name) const;

private:
    QVariant field(const QString& name) const;
    void run(bool wantRows);
    QDateTime localTime(const QDate& day, const QTime& time) const;

    QString connStr_;
    std::optional<ConnectionTarget> target_; // none when connStr_ is of neither form
    QString connStrError_;
    QString sql_;
    QList<std::pair<QString, QVariant>> bindings_;
    QStringList columns_;
    QList<QList<QVariant>> rows_;
    int current_ = 0;
    // The offset from UTC of each day that the open rows' times were read on and that has one
    // offset throughout; none for a day on which the clocks change.
    mutable QHash<QDate, std::optional<int>> dayOffsets_;
    int rowsAffected_ = 0;
    bool open_ = false;
};

// Closes this thread's idle connections (they close by themselves after a while, and at the
// program's end): the next statement opens a new session, which takes the login's defaults as
// they are now.
void closeIdleConnections();
