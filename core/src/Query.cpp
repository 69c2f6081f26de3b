#include "Query.h"

#include "ConnectionPool.h"
#include "Engines.h"
#include "Errors.h"
#include "PostgresWire.h"
#include "SqlText.h"

#include <QDateTime>
#include <QSet>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

const QString kNoCurrentRow =
    QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. "
                   "Requested operation requires a current record.");

// The time format of the embedded store, which keeps times as text in local time; PostgreSQL
// reads the same text as a timestamp.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

using Bindings = PostgresWire::Bindings;

// A time as the programs store it, "yyyy-MM-dd HH:mm:ss.zzz", or without its milliseconds, read by
// Qt's ISO parsers: the statistics read hundreds of times at each load, and the parser of a format
// text costs several times as much. None for any other text.
std::optional<std::pair<QDate, QTime>> storedTime(const QString& text) {
    constexpr qsizetype DayLength = 10;
    constexpr qsizetype SecondsLength = 19; // "yyyy-MM-dd HH:mm:ss"
    if (text.size() < SecondsLength || text.at(DayLength) != u' ')
        return std::nullopt;
    const QDate day = QDate::fromString(QStringView(text).first(DayLength), Qt::ISODate);
    const QTime time =
        QTime::fromString(QStringView(text).sliced(DayLength + 1), Qt::ISODateWithMs);
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    return std::pair{day, time};
}

// The offset from UTC of local time on `day` when it is the same all day; none on a day on which
// the clocks change, also where they change at midnight and the day begins later.
std::optional<int> steadyOffset(const QDate& day) {
    const QDateTime start = day.startOfDay();
    const int offset = start.offsetFromUtc();
    if (start.time() != QTime(0, 0) || day.addDays(1).startOfDay().offsetFromUtc() != offset)
        return std::nullopt;
    return offset;
}

// A statement as it runs: where it goes and its text. The prefix score.dbo. sends it to the
// database score whichever form the connection string has, and is taken out of the text.
struct Statement {
    ConnectionTarget target;
    QString text;
};

bool isAsciiWordCharacter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_';
}

// `sql` without every "score.dbo." (any case) that begins a word; empty when there is none. By
// hand rather than a regular expression: the kiosk runs its first statement as it starts, and
// compiling an expression costs more than the statement's look for the prefix.
std::optional<QString> withoutScorePrefix(const QString& sql) {
    static const QString prefix = QStringLiteral("score.dbo.");
    std::optional<QString> text;
    qsizetype copied = 0;
    for (qsizetype at = sql.indexOf(prefix, 0, Qt::CaseInsensitive); at >= 0;
         at = sql.indexOf(prefix, at + 1, Qt::CaseInsensitive)) {
        if (at < copied || (at > 0 && isAsciiWordCharacter(sql.at(at - 1))))
            continue;
        if (!text)
            text.emplace();
        *text += QStringView(sql).sliced(copied, at - copied);
        copied = at + prefix.size();
    }
    if (text)
        *text += QStringView(sql).sliced(copied);
    return text;
}

Statement resolve(const ConnectionTarget& target, const QString& sql) {
    Statement statement{target, sql};
    if (std::optional<QString> text = withoutScorePrefix(sql)) {
        statement.text = std::move(*text);
        statement.target.database = QStringLiteral("score");
    }
    return statement;
}

// Values as both engines store them: times as local-time text; a text is never NULL by accident
// (an empty field's text may be a null QString, which the drivers would send as NULL).
QVariant storedValue(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime().toLocalTime().toString(kTimeFormat);
    case QMetaType::QDate:
        return value.toDate().startOfDay().toString(kTimeFormat);
    case QMetaType::QString:
        if (value.toString().isNull())
            return QString(QLatin1String(""));
        return value;
    default:
        return value;
    }
}

using Result = PostgresWire::Rows;

// Whether the rows of a statement may hold bytes: it names a column of bytes, or takes every
// column of a table that has one. Only the staff photo (WkPhoto of WkInfo) is such a column.
bool mayHoldBytes(const QString& text) {
    const QStringList words = SqlText::words(text);
    return words.contains(QLatin1String("wkphoto")) ||
           (words.contains(QLatin1String("*")) && words.contains(QLatin1String("wkinfo")));
}

// Whether a statement on PostgreSQL goes through libpq rather than Qt's driver: one that binds
// bytes, or one whose rows hold bytes. Rows are read that way only when every column can be. The
// server is asked for the shape of the rows only where they may hold bytes (or did): every other
// statement saves the two exchanges a description costs.
bool goesByWire(QSqlDatabase& db, const Statement& statement, const Bindings& used, bool wantRows) {
    if (statement.target.engine != EngineKind::PostgreSql)
        return false;
    const bool bindsBytes = std::any_of(used.cbegin(), used.cend(), [](const auto& binding) {
        return binding.second.typeId() == QMetaType::QByteArray &&
               !PostgresWire::isNull(binding.second);
    });
    if (!wantRows)
        return bindsBytes;
    const auto shape = PostgresWire::describe(db, statement.text, used,
                                              bindsBytes || mayHoldBytes(statement.text));
    return shape && shape->readable && (bindsBytes || shape->bytes);
}

// Whether rows read through Qt's driver hold a column of bytes.
bool holdsBytes(const QSqlRecord& record) {
    for (int i = 0; i < record.count(); ++i) {
        if (record.field(i).metaType().id() == QMetaType::QByteArray)
            return true;
    }
    return false;
}

// Reads what a statement run through Qt's driver gave, or throws the reason it failed.
void collect(QSqlQuery& query, bool ok, Result& result) {
    if (ok && query.isSelect()) {
        const QSqlRecord record = query.record();
        const int count = record.count();
        for (int i = 0; i < count; ++i)
            result.columns << record.fieldName(i);
        while (query.next()) {
            QList<QVariant> row;
            row.reserve(count);
            for (int i = 0; i < count; ++i)
                row << query.value(i);
            result.rows << row;
        }
        ok = !query.lastError().isValid();
    }
    if (!ok)
        throw DatabaseError(Engines::errorText(query.lastError()));
    // Only the rows a statement changed count; a select changes none.
    result.rowsAffected = query.isSelect() ? 0 : query.numRowsAffected();
}

void bindAll(QSqlQuery& query, const Bindings& used) {
    for (const auto& [placeholder, value] : used)
        query.bindValue(placeholder, value);
}

// Runs one statement on a borrowed connection; throws the reason of a failure. The rows are kept
// only when `wantRows`.
void runOn(PooledConnection& connection, const Statement& statement, const Bindings& bindings,
           bool wantRows, Result& result) {
    QSqlDatabase& db = connection.db();
    // The statement's placeholders read once, not once for each value bound.
    QSet<QString> named;
    for (const SqlText::Placeholder& placeholder : SqlText::placeholders(statement.text))
        named.insert(placeholder.name);
    Bindings used;
    QStringList placeholders;
    for (const auto& [placeholder, value] : bindings) {
        if (named.contains(placeholder)) {
            used << std::pair{placeholder, storedValue(value)};
            placeholders << placeholder;
        }
    }
    if (goesByWire(db, statement, used, wantRows)) {
        result = PostgresWire::run(db, statement.text, used, wantRows);
        return;
    }
    const auto noteBytes = [&](const QSqlQuery& query) {
        if (statement.target.engine == EngineKind::PostgreSql && wantRows &&
            holdsBytes(query.record()))
            PostgresWire::noteBytesSeen(db, statement.text, used);
    };
    if (used.isEmpty()) {
        // Sent as it stands: some statements (create database) cannot be prepared.
        QSqlQuery query(db);
        query.setForwardOnly(true);
        collect(query, query.exec(statement.text), result);
        noteBytes(query);
        return;
    }
    if (statement.target.engine == EngineKind::Embedded) {
        // Preparing is a good part of a statement's cost on the embedded store (the triggers of
        // the table are compiled into it): the connection keeps it prepared for the next run.
        QSqlQuery& query = connection.prepared(statement.text, placeholders.join(QLatin1Char(',')));
        bindAll(query, used);
        collect(query, query.exec(), result);
        // Done with: the store no longer holds the rows read for it.
        query.finish();
        return;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    const bool prepared = query.prepare(statement.text);
    bindAll(query, used);
    collect(query, prepared && query.exec(), result);
    noteBytes(query);
}

Result runStatement(const QString& connStr, const ConnectionTarget& target, const QString& sql,
                    const Bindings& bindings, bool wantRows) {
    const Statement statement = resolve(target, sql);
    PooledConnection connection = ConnectionPool::acquire(connStr, statement.target);
    Result result;
    try {
        runOn(connection, statement, bindings, wantRows, result);
    } catch (...) {
        connection.discard();
        throw;
    }
    connection.release();
    return result;
}

// A batch on the embedded store. Its transaction takes the write lock at once, so that the batch
// never meets another writer halfway through. Returns the rows changed.
int runEmbeddedBatch(PooledConnection& connection, const QList<Statement>& statements,
                     const Bindings& bindings) {
    const ConnectionTarget& target = statements.first().target;
    Result result;
    runOn(connection, {target, QStringLiteral("begin immediate")}, {}, false, result);
    int affected = 0;
    for (const Statement& statement : statements) {
        result = Result();
        runOn(connection, statement, bindings, false, result);
        affected += std::max(0, result.rowsAffected);
    }
    runOn(connection, {target, QStringLiteral("commit")}, {}, false, result);
    return affected;
}

// A batch on PostgreSQL: one exchange with the server for the whole transaction, which matters
// when many kiosks submit at the same moment. Returns the rows changed.
int runPostgresBatch(QSqlDatabase& db, const QList<Statement>& statements,
                     const Bindings& bindings) {
    QStringList texts;
    for (const Statement& statement : statements)
        texts << statement.text;
    Bindings values;
    for (const auto& [placeholder, value] : bindings)
        values << std::pair{placeholder, storedValue(value)};
    return PostgresWire::runBatch(db, texts, values);
}

QString textOf(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime().toString(kTimeFormat);
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        return value.toString();
    }
}

} // namespace

Query::~Query() = default;

void closeIdleConnections() {
    ConnectionPool::closeAll();
}

void Query::setConnStr(const QString& connStr) {
    close();
    connStr_ = connStr;
    target_.reset();
    connStrError_.clear();
    try {
        target_ = parseConnStr(connStr);
    } catch (const DatabaseError& error) {
        connStrError_ = error.text();
    }
}

const ConnectionTarget& Query::target() const {
    if (!target_)
        throw DatabaseError(connStrError_);
    return *target_;
}

void Query::setSql(const QString& sql) {
    close();
    sql_ = sql;
    bindings_.clear();
}

void Query::bind(const QString& placeholder, const QVariant& value) {
    for (auto& binding : bindings_) {
        if (binding.first == placeholder) {
            binding.second = value;
            return;
        }
    }
    bindings_.append({placeholder, value});
}

void Query::open() {
    run(true);
}

void Query::execute() {
    run(false);
}

void Query::run(bool wantRows) {
    close();
    rowsAffected_ = 0;
    Result result = runStatement(connStr_, target(), sql_, bindings_, wantRows);
    rowsAffected_ = result.rowsAffected;
    if (!wantRows)
        return;
    columns_ = result.columns;
    rows_ = std::move(result.rows);
    current_ = 0;
    open_ = true;
}

void Query::executeBatch(const QStringList& statements) {
    close();
    sql_ = statements.join(QStringLiteral("\r\n"));
    rowsAffected_ = 0;
    if (statements.isEmpty())
        return;

    QList<Statement> resolved;
    for (const QString& text : statements) {
        resolved << resolve(target(), text);
        if (resolved.last().target.database != resolved.first().target.database)
            throw DatabaseError(
                QStringLiteral("The statements of one batch must reach one database."));
    }
    const ConnectionTarget& target = resolved.first().target;
    PooledConnection connection = ConnectionPool::acquire(connStr_, target);
    try {
        rowsAffected_ = target.engine == EngineKind::PostgreSql
                            ? runPostgresBatch(connection.db(), resolved, bindings_)
                            : runEmbeddedBatch(connection, resolved, bindings_);
    } catch (...) {
        // The connection goes with its unfinished transaction: closing it rolls it back.
        connection.discard();
        throw;
    }
    connection.release();
}

void Query::close() {
    open_ = false;
    columns_.clear();
    rows_.clear();
    current_ = 0;
    // Asked again with the next rows, so that a change of the computer's zone is seen.
    dayOffsets_.clear();
}

bool Query::eof() const {
    return !open_ || current_ >= rows_.size();
}

void Query::next() {
    if (eof())
        throw DatabaseError(kNoCurrentRow);
    ++current_;
}

QVariant Query::field(const QString& name) const {
    if (eof())
        throw DatabaseError(kNoCurrentRow);
    // The name as the statement spells it first: a plain comparison, where the statistics read
    // tens of thousands of fields per load.
    auto column = std::find(columns_.cbegin(), columns_.cend(), name);
    if (column == columns_.cend())
        column = std::find_if(columns_.cbegin(), columns_.cend(), [&](const QString& c) {
            return c.compare(name, Qt::CaseInsensitive) == 0;
        });
    if (column == columns_.cend())
        throw DatabaseError(QStringLiteral("Item cannot be found in the collection "
                                           "corresponding to the requested name or ordinal."));
    return rows_.at(current_).at(column - columns_.cbegin());
}

QString Query::fieldText(const QString& name) const {
    const QVariant value = field(name);
    return value.isNull() ? QString(QLatin1String("")) : textOf(value);
}

int Query::fieldInt(const QString& name) const {
    const QVariant value = field(name);
    if (value.isNull())
        return 0;
    bool ok = false;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = std::round(value.toDouble());
        if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
            return int(number);
        break;
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const int number = textOf(value).trimmed().toInt(&ok);
        if (ok)
            return number;
        break;
    }
    default: {
        const int number = value.toInt(&ok);
        if (ok)
            return number;
        break;
    }
    }
    throw DatabaseError(QStringLiteral("'%1' is not a valid integer value").arg(textOf(value)));
}

bool Query::fieldIsNull(const QString& name) const {
    return field(name).isNull();
}

QByteArray Query::fieldBytes(const QString& name) const {
    const QVariant value = field(name);
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    return textOf(value).toUtf8();
}

QDateTime Query::fieldDateTime(const QString& name) const {
    const QVariant value = field(name);
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    const QString text = textOf(value);
    if (const auto time = storedTime(text))
        return localTime(time->first, time->second);
    for (const QString& format :
         {kTimeFormat, QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd")}) {
        const QDateTime time = QDateTime::fromString(text, format);
        if (time.isValid())
            return time;
    }
    // Written by other programs as ISO 8601, with "T" between day and time; invalid when the
    // text is no time at all.
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

// The local time of `day` at `time`, the same as QDateTime(day, time). Through the day's offset
// from UTC, asked once per day of the rows: each conversion of the C library looks at the time
// zone's file again, which costs more than reading the time. A day on which the clocks change is
// converted time by time, as its times may lie in the hour skipped or the hour repeated.
QDateTime Query::localTime(const QDate& day, const QTime& time) const {
    auto offset = dayOffsets_.constFind(day);
    if (offset == dayOffsets_.cend())
        offset = dayOffsets_.insert(day, steadyOffset(day));
    if (!offset->has_value())
        return QDateTime(day, time);
    return QDateTime(day, time, Qt::OffsetFromUTC, **offset);
}
