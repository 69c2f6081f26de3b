/*
 * Turns tables into CSV bytes and saves report files. tableCsv makes each cell ready, through
 * textField for texts and field for number columns, and hands the finished rows to document, which
 * only joins them and adds the byte-order mark and line ends. Saving is a separate step:
 * saveReportFile takes bytes that are already complete.
 */
#include "CsvExport.h"

#include "Errors.h"
#include "SafeFile.h"

#include <QDir>

#include <algorithm>

namespace Csv {

QString field(const QString& text) {
    static const QString special = QStringLiteral(",\"\r\n");
    const bool quoted =
        std::any_of(text.cbegin(), text.cend(), [](QChar c) { return special.contains(c); }) ||
        (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    if (!quoted)
        return text;
    QString inner = text;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString textField(const QString& text) {
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    // The apostrophe goes on before the quoting, so it lands inside the quotes: =1,2 becomes
    // "'=1,2".
    if (!text.isEmpty() && formulaStarts.contains(text.front()))
        return field(QLatin1Char('\'') + text);
    return field(text);
}

QByteArray document(const QList<QStringList>& rows) {
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QStringList& row : rows)
        bytes += row.join(QLatin1Char(',')).toUtf8() + "\r\n";
    return bytes;
}

} // namespace Csv

QByteArray tableCsv(const TextTable& table) {
    QList<QStringList> rows;
    QStringList header;
    for (const QString& text : table.headers)
        header << Csv::field(text);
    rows << header;
    for (const QStringList& cells : table.rows) {
        QStringList row;
        // A number column skips the apostrophe, which would turn -5 into the text '-5.
        for (qsizetype column = 0; column < cells.size(); ++column)
            row << (table.numbers.value(column) ? Csv::field(cells[column])
                                                : Csv::textField(cells[column]));
        rows << row;
    }
    return Csv::document(rows);
}

void saveReportFile(const QString& path, const QByteArray& bytes) {
    try {
        replaceFileContents(path, bytes, 0666);
    } catch (const FileWriteError& error) {
        // The two-value arg() fills both places at once, so a %2 within the path is left alone.
        throw AppError(QStringLiteral("无法写入文件“%1”：%2。")
                           .arg(QDir::toNativeSeparators(path), error.text()));
    }
}
