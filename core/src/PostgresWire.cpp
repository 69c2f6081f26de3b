#include "PostgresWire.h"

#include "Engines.h"
#include "Errors.h"
#include "SqlText.h"

#include <QHash>
#include <QLocale>
#include <QSqlDriver>
#include <QSqlError>
#include <QtEndian>
#include <atomic>
#include <cstring>
#include <libpq-fe.h>
#include <memory>
#include <vector>

namespace PostgresWire {
namespace {

// Type numbers of the server's catalogue (pg_type), which are fixed.
enum TypeOid : Oid {
    BoolOid = 16,
    ByteaOid = 17,
    CharOid = 18,
    NameOid = 19,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    TextOid = 25,
    Float4Oid = 700,
    Float8Oid = 701,
    UnknownOid = 705,
    BpcharOid = 1042,
    VarcharOid = 1043,
    VoidOid = 2278,
};

// The type Qt's driver gives a value of a column type, so that a row reads the same whichever way
// it came: the query object and the programs see no difference.
QMetaType valueType(Oid type) {
    switch (type) {
    case BoolOid:
        return QMetaType::fromType<bool>();
    case ByteaOid:
        return QMetaType::fromType<QByteArray>();
    case Int8Oid:
        return QMetaType::fromType<qlonglong>();
    case Int2Oid:
    case Int4Oid:
    case VoidOid:
        return QMetaType::fromType<int>();
    case Float4Oid:
    case Float8Oid:
        return QMetaType::fromType<double>();
    default:
        return QMetaType::fromType<QString>();
    }
}

bool readableInBinary(Oid type) {
    switch (type) {
    case BoolOid:
    case ByteaOid:
    case CharOid:
    case NameOid:
    case Int8Oid:
    case Int2Oid:
    case Int4Oid:
    case TextOid:
    case Float4Oid:
    case Float8Oid:
    case UnknownOid:
    case BpcharOid:
    case VarcharOid:
    case VoidOid:
        return true;
    default:
        return false;
    }
}

template <typename T> T bigEndian(const char* data, int length) {
    if (length != int(sizeof(T)))
        throw DatabaseError(QStringLiteral("The server sent a value of an unexpected size."));
    return qFromBigEndian<T>(data);
}

// A value in the server's binary form; the text types are UTF-8, as the connection is set to.
QVariant binaryValue(Oid type, const char* data, int length) {
    switch (type) {
    case BoolOid:
        return bigEndian<quint8>(data, length) != 0;
    case ByteaOid:
        return QByteArray(data, length);
    case Int8Oid: {
        // Qt's driver reads a number that is not negative as unsigned.
        const qint64 number = bigEndian<qint64>(data, length);
        return number < 0 ? QVariant(qlonglong(number)) : QVariant(qulonglong(number));
    }
    case Int2Oid:
        return int(bigEndian<qint16>(data, length));
    case Int4Oid:
        return int(bigEndian<qint32>(data, length));
    case Float4Oid: {
        const quint32 bits = bigEndian<quint32>(data, length);
        float number;
        std::memcpy(&number, &bits, sizeof number);
        return double(number);
    }
    case Float8Oid: {
        const quint64 bits = bigEndian<quint64>(data, length);
        double number;
        std::memcpy(&number, &bits, sizeof number);
        return number;
    }
    case VoidOid:
        return 0;
    default:
        return QString::fromUtf8(data, length);
    }
}

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

PGconn* connectionOf(QSqlDatabase& db) {
    // Qt names the type as libpq declares it: PGconn is struct pg_conn.
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        throw DatabaseError(QStringLiteral("The connection is not a PostgreSQL connection."));
    return *static_cast<PGconn* const*>(handle.data());
}

// The failure of `result` as Qt's driver words it, so that a message reads the same whichever
// way the statement went.
QString failureText(PGconn* connection, const PGresult* result) {
    QString text =
        QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(connection));
    if (const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr)
        text += QStringLiteral("(%1)").arg(QString::fromLatin1(state));
    return Engines::errorText(QSqlError(QStringLiteral("QPSQL: Unable to create query"), text,
                                        QSqlError::StatementError));
}

[[noreturn]] void fail(PGconn* connection, const PGresult* result) {
    throw DatabaseError(failureText(connection, result));
}

// The index of each placeholder's value in a list of bindings.
using BindingIndex = QHash<QString, int>;

BindingIndex indexOf(const Bindings& bindings) {
    BindingIndex index;
    index.reserve(bindings.size());
    for (int i = int(bindings.size()) - 1; i >= 0; --i)
        index.insert(bindings[i].first, i);
    return index;
}

// A statement as the server takes it: its placeholders numbered ($1, $2, ...), and for each
// number the index of its value in the bindings. A name not bound is left as it stands.
struct Numbered {
    QByteArray text;
    QList<int> order;
};

Numbered numbered(const QString& text, const BindingIndex& bindings) {
    Numbered result;
    QHash<int, qsizetype> positionOf; // of a binding among the numbers
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    for (const SqlText::Placeholder& placeholder : SqlText::placeholders(text)) {
        const auto bound = bindings.constFind(placeholder.name);
        if (bound == bindings.constEnd())
            continue;
        auto known = positionOf.constFind(*bound);
        if (known == positionOf.constEnd()) {
            known = positionOf.insert(*bound, result.order.size());
            result.order << *bound;
        }
        const qsizetype position = *known;
        out += QStringView(text).sliced(copied, placeholder.start - copied);
        out += QLatin1Char('$') + QString::number(position + 1);
        copied = placeholder.end;
    }
    out += QStringView(text).sliced(copied);
    result.text = out.toUtf8();
    return result;
}

// A value as the text the server reads; byte arrays go as they are.
QByteArray parameterText(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        return value.toByteArray();
    case QMetaType::Bool:
        return value.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
        return QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return value.toString().toUtf8();
    }
}

struct Parameters {
    std::vector<QByteArray> values;
    std::vector<const char*> pointers;
    std::vector<int> lengths;
    std::vector<int> formats;
    std::vector<Oid> types;
};

Parameters parameters(const Bindings& bindings, const QList<int>& order) {
    Parameters p;
    p.values.reserve(order.size());
    for (int index : order) {
        const QVariant& value = bindings.at(index).second;
        const bool bytes = value.typeId() == QMetaType::QByteArray;
        p.values.push_back(isNull(value) ? QByteArray() : parameterText(value));
        p.pointers.push_back(isNull(value) ? nullptr : p.values.back().constData());
        p.lengths.push_back(int(p.values.back().size()));
        p.formats.push_back(bytes ? 1 : 0);
        p.types.push_back(bytes ? Oid(ByteaOid) : Oid(0));
    }
    return p;
}

// The statements prepared by name on a connection, by their numbered text and parameter types.
// Kept on the connection's driver object, so that they go when the connection goes, as they go on
// the server.
using PreparedNames = QHash<QByteArray, QByteArray>;
const char* const PreparedNamesProperty = "ratingPreparedStatements";
// More than the programs' fixed batches will ever need; past it, statements go unnamed.
constexpr qsizetype PreparedLimit = 100;

PreparedNames preparedNames(QSqlDatabase& db) {
    return db.driver()->property(PreparedNamesProperty).value<PreparedNames>();
}

void rememberPreparedNames(QSqlDatabase& db, const PreparedNames& names) {
    db.driver()->setProperty(PreparedNamesProperty, QVariant::fromValue(names));
}

// What a connection knows of the rows of its statements, by numbered text, kept on its driver
// object like the prepared statements: a connection made later (to a database since dropped and
// made again, say) asks afresh. Kept as flags: a shape the server described, or only that rows
// read through Qt's driver held bytes.
using KnownShapes = QHash<QByteArray, int>;
const char* const KnownShapesProperty = "ratingStatementShapes";
constexpr int Described = 1;
constexpr int HoldsBytes = 2;
constexpr int ReadableInBinary = 4;
constexpr int SeenBytes = 8;

KnownShapes knownShapes(QSqlDatabase& db) {
    return db.driver()->property(KnownShapesProperty).value<KnownShapes>();
}

void remember(QSqlDatabase& db, const QByteArray& statement, int flags) {
    KnownShapes known = knownShapes(db);
    if (!known.contains(statement) && known.size() >= PreparedLimit)
        return;
    known.insert(statement, flags);
    db.driver()->setProperty(KnownShapesProperty, QVariant::fromValue(known));
}

std::atomic<int> describes{0};

// Every batch is one transaction that reads what others committed before each statement and may
// write, whatever the login's defaults say.
const QString BatchBegin = QStringLiteral("begin isolation level read committed read write");

} // namespace

bool isNull(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return true;
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray().isNull();
    if (value.typeId() == QMetaType::QString)
        return value.toString().isNull();
    return false;
}

std::optional<Shape> describe(QSqlDatabase& db, const QString& text, const Bindings& bindings,
                              bool ask) {
    PGconn* connection = connectionOf(db);
    const Numbered statement = numbered(text, indexOf(bindings));
    int flags = knownShapes(db).value(statement.text, 0);
    if (!(flags & Described)) {
        // A statement that fails to parse would end a transaction in progress.
        if (!(ask || (flags & SeenBytes)) || PQtransactionStatus(connection) != PQTRANS_IDLE)
            return std::nullopt;
        ++describes;
        const Result prepared(PQprepare(connection, "", statement.text.constData(),
                                        int(statement.order.size()), nullptr),
                              PQclear);
        const Result described(PQresultStatus(prepared.get()) == PGRES_COMMAND_OK
                                   ? PQdescribePrepared(connection, "")
                                   : nullptr,
                               PQclear);
        // A statement the server cannot describe now (a table not made yet) is asked about again
        // the next time.
        if (!described || PQresultStatus(described.get()) != PGRES_COMMAND_OK)
            return std::nullopt;
        flags = Described | ReadableInBinary;
        for (int column = 0; column < PQnfields(described.get()); ++column) {
            const Oid type = PQftype(described.get(), column);
            if (type == ByteaOid)
                flags |= HoldsBytes;
            if (!readableInBinary(type))
                flags &= ~ReadableInBinary;
        }
        remember(db, statement.text, flags);
    }
    return Shape{bool(flags & HoldsBytes), bool(flags & ReadableInBinary)};
}

void noteBytesSeen(QSqlDatabase& db, const QString& text, const Bindings& bindings) {
    const QByteArray statement = numbered(text, indexOf(bindings)).text;
    if (!(knownShapes(db).value(statement, 0) & Described))
        remember(db, statement, SeenBytes);
}

int describeCount() {
    return describes;
}

Rows run(QSqlDatabase& db, const QString& text, const Bindings& bindings, bool readRows) {
    PGconn* connection = connectionOf(db);
    const auto [statement, order] = numbered(text, indexOf(bindings));
    const Parameters p = parameters(bindings, order);
    const Result result(PQexecParams(connection, statement.constData(), int(order.size()),
                                     p.types.data(), p.pointers.data(), p.lengths.data(),
                                     p.formats.data(), readRows ? 1 : 0),
                        PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        fail(connection, result.get());

    Rows rows;
    if (status == PGRES_COMMAND_OK) {
        rows.rowsAffected = QByteArray(PQcmdTuples(result.get())).toInt();
        return rows;
    }
    if (!readRows)
        return rows;
    const int columns = PQnfields(result.get());
    QList<Oid> types;
    for (int column = 0; column < columns; ++column) {
        rows.columns << QString::fromUtf8(PQfname(result.get(), column));
        types << PQftype(result.get(), column);
        // Described on this very connection, so the shape cannot have changed but for a table
        // altered in the meantime; the connection, discarded after the failure, takes the old
        // description with it.
        if (!readableInBinary(types.last()))
            throw DatabaseError(QStringLiteral("The table changed while it was read; "
                                               "please try again."));
    }
    const int count = PQntuples(result.get());
    rows.rows.reserve(count);
    for (int row = 0; row < count; ++row) {
        QList<QVariant> values;
        values.reserve(columns);
        for (int column = 0; column < columns; ++column) {
            if (PQgetisnull(result.get(), row, column))
                values << QVariant(valueType(types[column]), nullptr);
            else
                values << binaryValue(types[column], PQgetvalue(result.get(), row, column),
                                      PQgetlength(result.get(), row, column));
        }
        rows.rows << values;
    }
    return rows;
}

int runBatch(QSqlDatabase& db, const QStringList& statements, const Bindings& bindings) {
    PGconn* connection = connectionOf(db);
    if (PQenterPipelineMode(connection) != 1)
        fail(connection, nullptr);
    // Sent one after the other without waiting, between begin and commit: a failure makes the
    // server pass over what follows up to the synchronisation point, the commit included, and
    // the connection, which the caller then closes, takes the transaction with it. A statement
    // the connection has run before goes by name, prepared: the server neither parses nor plans
    // it again. The transaction states its isolation and that it writes, so that no default of
    // the login's changes what the batch does.
    PreparedNames names = preparedNames(db);
    const qsizetype known = names.size();
    const BindingIndex index = indexOf(bindings);
    bool sent = true;
    for (const QString& text :
         QStringList{BatchBegin} + statements + QStringList{QStringLiteral("commit")}) {
        const auto [statement, order] = numbered(text, index);
        const Parameters p = parameters(bindings, order);
        const int count = int(order.size());
        const QByteArray key = statement + QByteArray(reinterpret_cast<const char*>(p.types.data()),
                                                      qsizetype(p.types.size() * sizeof(Oid)));
        QByteArray name = names.value(key);
        if (name.isEmpty() && names.size() < PreparedLimit) {
            name = "rating_batch_" + QByteArray::number(names.size() + 1);
            if (PQsendPrepare(connection, name.constData(), statement.constData(), count,
                              p.types.data()) != 1) {
                sent = false;
                break;
            }
            names.insert(key, name);
        }
        const int queued =
            name.isEmpty()
                ? PQsendQueryParams(connection, statement.constData(), count, p.types.data(),
                                    p.pointers.data(), p.lengths.data(), p.formats.data(), 0)
                : PQsendQueryPrepared(connection, name.constData(), count, p.pointers.data(),
                                      p.lengths.data(), p.formats.data(), 0);
        if (queued != 1) {
            sent = false;
            break;
        }
    }
    // A batch that could not be sent whole never reaches its synchronisation point: no result
    // would ever end the wait for it. The connection, in a state nobody can tell, is closed by
    // the caller; on the server the transaction, never committed, goes with it.
    if (!sent || PQpipelineSync(connection) != 1)
        fail(connection, nullptr);

    // Every result is read up to the synchronisation point, so that the connection is left
    // ready for its next statement whatever happened.
    int affected = 0;
    QString failure;
    bool synchronised = false;
    for (int ends = 0; ends < 2;) {
        const Result result(PQgetResult(connection), PQclear);
        // One end marks each statement's results; two in a row, a connection with nothing more.
        if (!result) {
            ++ends;
            continue;
        }
        ends = 0;
        const ExecStatusType status = PQresultStatus(result.get());
        if (status == PGRES_PIPELINE_SYNC) {
            synchronised = true;
            break;
        }
        if (status == PGRES_COMMAND_OK)
            affected += QByteArray(PQcmdTuples(result.get())).toInt();
        else if (status != PGRES_TUPLES_OK && status != PGRES_PIPELINE_ABORTED && failure.isEmpty())
            failure = failureText(connection, result.get());
        if (PQstatus(connection) == CONNECTION_BAD)
            break;
    }
    PQexitPipelineMode(connection);
    // Without its synchronisation point the commit cannot be known to have taken effect.
    if (failure.isEmpty() && (!synchronised || PQstatus(connection) == CONNECTION_BAD))
        failure = failureText(connection, nullptr);
    if (!failure.isEmpty())
        throw DatabaseError(failure);
    if (names.size() != known)
        rememberPreparedNames(db, names);
    return affected;
}

} // namespace PostgresWire
