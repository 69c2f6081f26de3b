// The reference of the printed staff table at ten million ratings: a bare program that paints the
// rows of the staff table with QPdfWriter and nothing else, as the statistics program prints
// them: A4 landscape, the printing font, the columns as wide as their texts, numbers
// right-aligned, the header row at the top of each page, a rule under each row, each page's
// number. It reads the rows from the staff table's CSV, made beforehand, so that its time is the
// painting alone.
//   bench_pdf_bare STAFF_CSV OUT_PDF

#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <cstdio>

namespace {

constexpr qreal MillimetresPerInch = 25.4;

QList<QStringList> readRows(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll().mid(3)); // after the byte-order mark
    text.chop(2);
    QList<QStringList> rows;
    for (const QString& line : text.split(QStringLiteral("\r\n")))
        rows << line.split(QLatin1Char(','));
    return rows;
}

bool isNumber(const QString& text) {
    bool number = false;
    text.toDouble(&number);
    return number || text.isEmpty();
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s STAFF_CSV OUT_PDF\n", argv[0]);
        return 1;
    }
    QGuiApplication app(argc, argv);
    const QList<QStringList> rows = readRows(QString::fromLocal8Bit(argv[1]));
    if (rows.size() < 2)
        return 2;

    QPdfWriter writer(QString::fromLocal8Bit(argv[2]));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                     QMarginsF(12, 10, 12, 10), QPageLayout::Millimeter));
    const qreal mm = writer.logicalDpiX() / MillimetresPerInch;
    const QSizeF page = writer.pageLayout().paintRectPixels(writer.logicalDpiX()).size();
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPointSizeF(8);
    QFont bold = font;
    bold.setBold(true);
    const QFontMetricsF metrics(font, &writer);
    const qreal padding = 1.2 * mm;
    const qreal rowHeight = metrics.height() + 1.2 * mm;

    // Each column as wide as its widest text; numbers are the columns whose texts all are.
    const qsizetype columns = rows.first().size();
    QList<qreal> widths(columns, 0);
    QList<bool> numbers(columns, true);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        for (qsizetype column = 0; column < columns; ++column) {
            const QString& text = rows[i].value(column);
            widths[column] =
                std::max(widths[column], metrics.horizontalAdvance(text) + 2 * padding);
            if (i > 0)
                numbers[column] = numbers[column] && isNumber(text);
        }
    }

    QPainter painter(&writer);
    int pageNumber = 1;
    qreal y = 0;
    const qreal bottom = page.height() - 8 * mm;
    const auto drawRow = [&](const QStringList& row, bool header) {
        painter.setFont(header ? bold : font);
        qreal x = 0;
        for (qsizetype column = 0; column < columns; ++column) {
            const QString& text = row.value(column);
            const qreal left = numbers[column] && !header
                                   ? x + widths[column] - padding - metrics.horizontalAdvance(text)
                                   : x + padding;
            painter.drawText(QPointF(left, y + 0.6 * mm + metrics.ascent()), text);
            x += widths[column];
        }
        y += rowHeight;
        painter.drawLine(QPointF(0, y), QPointF(x, y));
    };
    const auto finishPage = [&] {
        painter.setFont(font);
        painter.drawText(QRectF(0, bottom, page.width(), 8 * mm), Qt::AlignRight | Qt::AlignBottom,
                         QStringLiteral("第 %1 页").arg(pageNumber));
    };
    drawRow(rows.first(), true);
    for (qsizetype i = 1; i < rows.size(); ++i) {
        if (y + rowHeight > bottom) {
            finishPage();
            writer.newPage();
            ++pageNumber;
            y = 0;
            drawRow(rows.first(), true);
        }
        drawRow(rows[i], false);
    }
    finishPage();
    return painter.end() ? 0 : 3;
}
