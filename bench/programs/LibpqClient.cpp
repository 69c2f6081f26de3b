/*
 * Talks to PostgreSQL through libpq over one connection that lives as long as the object. Results
 * pass through checked(), which owns them and fails the benchmark on a bad status;
 * runTransaction() reads its own from the pipeline instead. Text with named placeholders goes
 * through numbered(), and valuesOf() then lines the values up with the numbers. preparedName() and
 * runTransaction() share one table keyed by SQL text, so a statement prepared by either is run by
 * name in both.
 */
#include "LibpqClient.h"

#include "BenchRun.h"

#include <algorithm>
#include <libpq-fe.h>
#include <memory>

namespace {

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// Takes ownership of `raw` at once, so callers have nothing to clear. A null result needs no test
// of its own: PQresultStatus() reports it as a fatal error.
Result checked(PGconn* connection, PGresult* raw, const QByteArray& sql) {
    Result result(raw, PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        Bench::fail(
            QStringLiteral("libpq: %1: %2")
                .arg(QString::fromUtf8(sql), QString::fromUtf8(PQerrorMessage(connection))));
    return result;
}

// `text` with its ":name" placeholders numbered as the server takes them ($1, $2, ...; one number
// a name), and the names in the order of their numbers. Quoted text and "::" casts stay as they
// are.
std::pair<QByteArray, QStringList> numbered(const QString& text) {
    QString out;
    QStringList names;
    const auto isNamePart = [](QChar c) {
        return c.isLetterOrNumber() || c == u'_';
    };
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        // A doubled quote needs no case of its own: 'it''s' is copied as two quoted runs side by
        // side. A quote that never closes takes the rest of the text.
        if (c == u'\'') {
            const qsizetype end = text.indexOf(u'\'', i + 1);
            const qsizetype after = end < 0 ? text.size() : end + 1;
            out += QStringView(text).sliced(i, after - i);
            i = after;
        } else if (c == u':' && i + 1 < text.size() && text.at(i + 1) == u':') {
            // Both colons are taken together; otherwise the second one of "::date" would be read
            // as a placeholder ":date".
            out += QStringLiteral("::");
            i += 2;
        } else if (c == u':' && i + 1 < text.size() && isNamePart(text.at(i + 1))) {
            qsizetype end = i + 1;
            while (end < text.size() && isNamePart(text.at(end)))
                ++end;
            // The name keeps its colon, so the keys in the caller's values must have it too.
            const QString name = text.mid(i, end - i);
            if (!names.contains(name))
                names << name;
            // "a = :x or b = :y or c = :x" becomes "a = $1 or b = $2 or c = $1", with the names
            // ":x" and ":y".
            out += QStringLiteral("$%1").arg(names.indexOf(name) + 1);
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return {out.toUtf8(), names};
}

} // namespace

LibpqClient::LibpqClient(const BenchData::Target& target) {
    // "db:5433" gives host "db" and port "5433"; without a colon the port is empty and libpq uses
    // its default.
    const QByteArray host = target.serverIP.section(u':', 0, 0).toUtf8();
    const QByteArray port = target.serverIP.section(u':', 1).toUtf8();
    const QByteArray user = target.user.toUtf8();
    const QByteArray password = target.password.toUtf8();
    const char* keywords[] = {"host", "port", "dbname", "user", "password", nullptr};
    const char* values[] = {host.constData(), port.constData(),     "score",
                            user.constData(), password.constData(), nullptr};
    connection_ = PQconnectdbParams(keywords, values, 0);
    if (PQstatus(connection_) != CONNECTION_OK)
        Bench::fail(QStringLiteral("libpq: cannot connect: %1")
                        .arg(QString::fromUtf8(PQerrorMessage(connection_))));
}

LibpqClient::~LibpqClient() {
    PQfinish(connection_);
}

void LibpqClient::exec(const QByteArray& sql) {
    checked(connection_, PQexec(connection_, sql.constData()), sql);
}

void LibpqClient::execWithBytes(const QByteArray& sql, const QByteArray& text,
                                const QByteArray& bytes) {
    const char* values[] = {text.constData(), bytes.constData()};
    // The binary parameter needs its length, as it may hold zero bytes; for the text one libpq
    // ignores the length and reads to the terminating zero.
    const int lengths[] = {int(text.size()), int(bytes.size())};
    const int formats[] = {0, 1};
    const Oid types[] = {0, 17}; // bytea
    checked(connection_,
            PQexecParams(connection_, sql.constData(), 2, types, values, lengths, formats, 0), sql);
}

QByteArray LibpqClient::selectBytes(const QByteArray& sql, const QByteArray& text, int column) {
    const char* values[] = {text.constData()};
    const int lengths[] = {int(text.size())};
    const int formats[] = {0};
    const Result result = checked(
        connection_,
        PQexecParams(connection_, sql.constData(), 1, nullptr, values, lengths, formats, 1), sql);
    Bench::require(PQntuples(result.get()) == 1, QStringLiteral("libpq: no row"));
    // Copied by length, since the value may contain zero bytes, and copied at all because the
    // result is freed on return. A NULL comes back as an empty array.
    return QByteArray(PQgetvalue(result.get(), 0, column), PQgetlength(result.get(), 0, column));
}

QByteArray LibpqClient::preparedName(const QByteArray& sql, int parameterCount) {
    // operator[] adds the entry before size() is read, so the first statement is "bench_1" and the
    // next new one "bench_2". Entries are not removed, which keeps the names unique.
    QByteArray& name = prepared_[sql];
    if (name.isEmpty()) {
        name = "bench_" + QByteArray::number(prepared_.size());
        checked(connection_,
                PQprepare(connection_, name.constData(), sql.constData(), parameterCount, nullptr),
                sql);
    }
    return name;
}

QList<QByteArray> LibpqClient::selectColumn(const QByteArray& sql, int column) {
    const QByteArray name = preparedName(sql, 0);
    const Result result = checked(
        connection_, PQexecPrepared(connection_, name.constData(), 0, nullptr, nullptr, nullptr, 1),
        sql);
    QList<QByteArray> values;
    for (int row = 0; row < PQntuples(result.get()); ++row)
        values << QByteArray(PQgetvalue(result.get(), row, column),
                             PQgetlength(result.get(), row, column));
    return values;
}

// The pointers borrow from `values`, which must stay alive and unchanged until the libpq call that
// takes them has returned.
QList<const char*> LibpqClient::valuesOf(const QStringList& names, const Values& values) {
    QList<const char*> pointers;
    for (const QString& name : names) {
        const auto value = std::find_if(values.begin(), values.end(),
                                        [&](const auto& each) { return each.first == name; });
        Bench::require(value != values.end(), QStringLiteral("libpq: %1 not bound").arg(name));
        pointers << value->second.constData();
    }
    return pointers;
}

BareRows LibpqClient::select(const QString& text, const BareValues& values) {
    const auto [sql, names] = numbered(text);
    // Looked up by the numbered text, so selects that differ only in their placeholder names share
    // one statement.
    const QByteArray name = preparedName(sql, int(names.size()));
    const QList<const char*> pointers = valuesOf(names, values);
    const Result result = checked(connection_,
                                  PQexecPrepared(connection_, name.constData(), int(names.size()),
                                                 pointers.constData(), nullptr, nullptr, 1),
                                  sql);
    BareRows rows;
    const int columns = PQnfields(result.get());
    for (int column = 0; column < columns; ++column) {
        rows.columns << QByteArray(PQfname(result.get(), column));
        rows.types << PQftype(result.get(), column);
    }
    const int count = PQntuples(result.get());
    rows.rows.reserve(count);
    for (int row = 0; row < count; ++row) {
        QList<QByteArray> values;
        values.reserve(columns);
        for (int column = 0; column < columns; ++column)
            values << QByteArray(PQgetvalue(result.get(), row, column),
                                 PQgetlength(result.get(), row, column));
        rows.rows << std::move(values);
    }
    return rows;
}

int LibpqClient::runTransaction(const QStringList& statements, const Values& values) {
    Bench::require(PQenterPipelineMode(connection_) == 1, QStringLiteral("libpq: no pipeline"));
    // The transaction begins as the query object's batches begin theirs, stating its isolation.
    const QString begin = QStringLiteral("begin isolation level read committed read write");
    for (const QString& text :
         QStringList{begin} + statements + QStringList{QStringLiteral("commit")}) {
        const auto [sql, names] = numbered(text);
        const QList<const char*> pointers = valuesOf(names, values);
        // preparedName() cannot serve here: it calls PQprepare, which libpq refuses in pipeline
        // mode. The prepare is queued just ahead of the first execution instead, so two new
        // statements with a new begin and commit queue eight commands the first time and four
        // after.
        QByteArray& statementName = prepared_[sql];
        if (statementName.isEmpty()) {
            statementName = "bench_" + QByteArray::number(prepared_.size());
            Bench::require(PQsendPrepare(connection_, statementName.constData(), sql.constData(),
                                         int(names.size()), nullptr) == 1,
                           QStringLiteral("libpq: cannot send %1").arg(text));
        }
        Bench::require(PQsendQueryPrepared(connection_, statementName.constData(),
                                           int(names.size()), pointers.constData(), nullptr,
                                           nullptr, 0) == 1,
                       QStringLiteral("libpq: cannot send %1").arg(text));
    }
    Bench::require(PQpipelineSync(connection_) == 1, QStringLiteral("libpq: cannot send"));
    int affected = 0;
    // A null ends the results of one command, not of the pipeline; only two in a row mean that
    // nothing more comes. The usual way out is the sync result, queued last.
    for (int ends = 0; ends < 2;) {
        const Result result(PQgetResult(connection_), PQclear);
        if (!result) {
            ++ends;
            continue;
        }
        ends = 0;
        const ExecStatusType status = PQresultStatus(result.get());
        if (status == PGRES_PIPELINE_SYNC)
            break;
        Bench::require(
            status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK,
            QStringLiteral("libpq: %1").arg(QString::fromUtf8(PQresultErrorMessage(result.get()))));
        // Prepares, begin and commit carry an empty count, which toInt() turns into 0; an insert
        // of one row and an update of three give 4. Statements that return rows have the other
        // status and add nothing.
        if (status == PGRES_COMMAND_OK)
            affected += QByteArray(PQcmdTuples(result.get())).toInt();
    }
    PQexitPipelineMode(connection_);
    return affected;
}
