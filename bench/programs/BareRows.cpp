/*
 * Finds columns by name and turns raw result bytes into whole numbers, read as decimal text when
 * no column types are recorded and as big-endian binary otherwise.
 */
#include "BareRows.h"

#include "BenchRun.h"

#include <QtEndian>

namespace {

// PostgreSQL's types of whole numbers (pg_type.dat).
constexpr unsigned Int8Oid = 20;
constexpr unsigned Int2Oid = 21;
constexpr unsigned Int4Oid = 23;

} // namespace

int BareRows::column(const QByteArray& name) const {
    const int index = int(columns.indexOf(name));
    Bench::require(index >= 0, QStringLiteral("no column %1").arg(QString::fromUtf8(name)));
    return index;
}

qint64 BareRows::integer(int row, int column) const {
    const QByteArray& value = rows.at(row).at(column);
    if (types.isEmpty()) {
        bool ok = false;
        const qint64 number = value.toLongLong(&ok);
        Bench::require(ok, QStringLiteral("not a whole number: %1").arg(QString::fromUtf8(value)));
        return number;
    }
    const unsigned type = types.at(column);
    // The size is checked before the pointer is handed out, because qFromBigEndian reads a fixed
    // number of bytes whatever the array holds. An int4 of 00 00 01 02 becomes 258.
    const auto binary = [&](qsizetype size) {
        Bench::require(value.size() == size, QStringLiteral("a whole number of a wrong size"));
        return value.constData();
    };
    if (type == Int8Oid)
        return qFromBigEndian<qint64>(binary(8));
    if (type == Int4Oid)
        return qFromBigEndian<qint32>(binary(4));
    if (type == Int2Oid)
        return qFromBigEndian<qint16>(binary(2));
    Bench::fail(QStringLiteral("column %1 is of type %2, not a whole number")
                    .arg(QString::fromUtf8(columns.at(column)))
                    .arg(type));
}

qint64 BareRows::sum(const QByteArray& name) const {
    // Looked up once, ahead of the loop, so a wrong name fails even without rows; a known column
    // without rows sums to 0.
    const int index = column(name);
    qint64 total = 0;
    for (int row = 0; row < rows.size(); ++row)
        total += integer(row, index);
    return total;
}
