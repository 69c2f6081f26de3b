#pragma once

#include "ReportTables.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

// Tables written as CSV that spreadsheet programs open with the Chinese text intact: UTF-8 with a
// byte-order mark, lines ended by CR LF, fields quoted as RFC 4180 says.
namespace Csv {

// The field as given, in quotes (inner quotes doubled) when it holds a comma, a quote, a line
// break, or blanks at either end.
QString field(const QString& text);

// A text that came from the database. One beginning with = + - @, a tab or a carriage return
// would be run as a formula by spreadsheet programs, so it is written with a leading apostrophe.
QString textField(const QString& text);

QByteArray document(const QList<QStringList>& rows);

} // namespace Csv

// A table, its header line first; texts that came from the database guarded against formulas.
QByteArray tableCsv(const TextTable& table);

// Writes the whole file or nothing; throws AppError with a message for the user.
void saveReportFile(const QString& path, const QByteArray& bytes);
