#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

// The rows of a select as a bare client of an engine's own library reads them: each value's bytes
// as the library hands them over, taken out of the result (text on the embedded store, binary on
// PostgreSQL).
struct BareRows {
    QList<QByteArray> columns;
    QList<QList<QByteArray>> rows;
    // The type of each column on PostgreSQL (its oid); empty where the values are text.
    QList<unsigned> types;

    // The column named `name`; fails the benchmark when there is none.
    int column(const QByteArray& name) const;
    // The whole number in row `row`, column `column`; fails the benchmark when it is none.
    qint64 integer(int row, int column) const;
    // The sum of a column of whole numbers over every row.
    qint64 sum(const QByteArray& name) const;
};

// Values for ":name" placeholders, as text.
using BareValues = QList<std::pair<QString, QByteArray>>;
