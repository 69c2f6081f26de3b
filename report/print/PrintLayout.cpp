/*
 * Measures blocks first and paints them later. Each add method measures its block with the
 * device's font metrics, finds room for it and stores closures holding fixed positions on the last
 * page; paint() then runs them page by page. The methods share the list of pages and y_, the depth
 * used on the last page, so blocks appear in the order they are added. A table's texts are
 * measured once, its column widths chosen from that, and its rows given heights before the first
 * is placed. The device's page layout and resolution must stay the same from construction to
 * painting.
 */
#include "PrintLayout.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <memory>
#include <numeric>

// The extern declaration in the header gives this constant external linkage; without that include,
// a const at namespace scope would stay private to its source file.
const char* const PrintFontFamily = "WenQuanYi Micro Hei";

namespace {

constexpr qreal MillimetresPerInch = 25.4;
constexpr qreal HeadingPoints = 11;
constexpr qreal TitlePoints = 18;
constexpr qreal SubtitlePoints = 11;
// Around a table's cells, in millimetres.
constexpr qreal CellPaddingX = 1.2;
constexpr qreal CellPaddingY = 0.6;
// Between blocks, in millimetres.
constexpr qreal BlockGap = 4;
// A column of text keeps room for this many characters before it wraps.
const QString ShortestTextColumn = QStringLiteral("国国国国");

const QColor RuleColour(150, 150, 150);
const QColor HeaderFill(230, 233, 238);

// Shared by measuring and painting, so that both break a text at the same places. A word longer
// than the line is broken inside instead of running out of its cell.
QTextOption wrapping(Qt::Alignment alignment) {
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// The height of `text` wrapped to `width`, as the painter wraps it with wrapping().
qreal wrappedHeight(const QString& text, const QFont& font, QPaintDevice* device, qreal width) {
    // The device is passed so that the heights come out in its units and not in the screen's.
    QTextLayout layout(text, font, device);
    layout.setTextOption(wrapping(Qt::AlignLeft));
    layout.beginLayout();
    qreal height = 0;
    // createLine() returns an invalid line once the text is used up. A line needs its width before
    // its height is read, because the width decides what goes on it.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height += line.height();
    }
    layout.endLayout();
    return height;
}

// The columns' widths within `available`: each its natural width where all fit, the room left to
// the texts (or to all where there are only numbers). Otherwise the columns of numbers keep theirs,
// and the texts share the rest fairly: a text narrower than its share keeps its width, the widest
// wrap, none below its shortest. Where even that does not fit, every column shrinks in proportion.
QList<qreal> fitColumns(const QList<qreal>& natural, const QList<qreal>& shortest,
                        const QList<bool>& numbers, qreal available) {
    const qreal total = std::accumulate(natural.cbegin(), natural.cend(), qreal(0));
    QList<qreal> widths = natural;
    // The spare width goes out in proportion to the natural widths. With 100 available, a number
    // column of 20 and two texts of 30 leave 20 over, so the texts become 40 each and the numbers
    // stay at 20.
    if (total <= available) {
        qreal texts = 0;
        for (qsizetype i = 0; i < widths.size(); ++i)
            texts += numbers[i] ? 0 : widths[i];
        for (qsizetype i = 0; i < widths.size(); ++i) {
            if (texts == 0 || !numbers[i])
                widths[i] += (available - total) * widths[i] / (texts == 0 ? total : texts);
        }
        return widths;
    }
    // With 100 available, a number column of 20 and texts of 30 and 90, the texts have a room of
    // 80. The first share is 40, of which the narrow text takes 30; the other then gets the
    // remaining 50 and wraps.
    qreal room = available;
    QList<qsizetype> texts;
    for (qsizetype i = 0; i < natural.size(); ++i) {
        if (numbers[i])
            room -= natural[i];
        else
            texts << i;
    }
    // The narrowest goes first, so that what it leaves of its share raises the share of the wider
    // ones after it. In another order that width would stay unused.
    std::sort(texts.begin(), texts.end(),
              [&natural](qsizetype a, qsizetype b) { return natural[a] < natural[b]; });
    for (qsizetype n = 0; n < texts.size(); ++n) {
        const qsizetype column = texts[n];
        const qreal share = room / qreal(texts.size() - n);
        // The shortest width wins over the share, so a column can take more than its part, and
        // room can fall below zero.
        widths[column] = std::max(shortest[column], std::min(natural[column], share));
        room -= widths[column];
    }
    // The fixed numbers and the shortest texts together are too wide. Two columns of 60 in an
    // available 100 are both scaled to 50; number columns shrink as well, so even their texts may
    // wrap.
    if (room < 0) {
        const qreal wide = std::accumulate(widths.cbegin(), widths.cend(), qreal(0));
        for (qreal& width : widths)
            width *= available / wide;
    }
    return widths;
}

// How a table is drawn, shared by all its rows.
struct TableStyle {
    QFont font;
    QFont headerFont;
    // Taken from the body font, and used for the header row's smallest height and baseline too.
    qreal ascent = 0;
    qreal lineHeight = 0;
    qreal padX = 0;
    qreal padY = 0;
    // Filled by setColumns(), which has to run before a row is measured or painted.
    QList<qreal> left; // each column's left edge
    QList<qreal> widths;
    QList<bool> numbers;
    qreal right = 0;
};

// One row of a table: its texts, and each text's width (on one line) or none where it wraps.
struct TableRow {
    QStringList texts;
    QList<qreal> singleLine; // the text's width, or -1 when it wraps
    // Includes the padding above and below the text.
    qreal height = 0;
};

// `textWidths` must have been measured in `font`, one for each text. A row may have fewer texts
// than the table has columns, but not more, since the style's widths are read by the same index.
TableRow measureRow(const QStringList& texts, const QList<qreal>& textWidths,
                    const TableStyle& style, const QFont& font, QPaintDevice* device) {
    TableRow row;
    row.texts = texts;
    row.height = style.lineHeight;
    for (qsizetype column = 0; column < texts.size(); ++column) {
        const qreal inner = style.widths[column] - 2 * style.padX;
        if (textWidths[column] <= inner) {
            row.singleLine << textWidths[column];
            continue;
        }
        row.singleLine << -1;
        // The tallest wrapped cell sets the height of the whole row, which is never less than one
        // line.
        row.height = std::max(row.height, wrappedHeight(texts[column], font, device, inner));
    }
    row.height += 2 * style.padY;
    return row;
}

// Every text of a table measured once: for the columns' widths, and to draw it on one line.
struct TableTexts {
    QList<qreal> headerWidths;
    QList<QList<qreal>> rowWidths; // per row, per column
    QList<qreal> natural;          // each column's widest text, with the cell's padding
    QList<qreal> shortest;         // the least a column may have before its text wraps too often
};

// The headers count towards the natural widths as well as the rows, so a column is never planned
// narrower than its header needs on one line.
TableTexts measureTexts(const TextTable& table, const QFontMetricsF& metrics,
                        const QFontMetricsF& headerMetrics, qreal padX) {
    const qsizetype columns = table.headers.size();
    TableTexts texts;
    for (const QString& header : table.headers) {
        texts.headerWidths << headerMetrics.horizontalAdvance(header);
        texts.natural << texts.headerWidths.last();
    }
    texts.rowWidths.reserve(table.rows.size());
    for (const QStringList& row : table.rows) {
        QList<qreal> widths;
        widths.reserve(columns);
        for (qsizetype column = 0; column < columns; ++column) {
            // A row that is too short yields an empty text here, so every list of widths has one
            // entry per column.
            widths << metrics.horizontalAdvance(row.value(column));
            texts.natural[column] = std::max(texts.natural[column], widths.last());
        }
        texts.rowWidths << widths;
    }
    const qreal shortestText = metrics.horizontalAdvance(ShortestTextColumn);
    for (qsizetype column = 0; column < columns; ++column) {
        texts.natural[column] += 2 * padX;
        // Capped at the natural width: a column holding only short texts is not forced wider than
        // it needs.
        texts.shortest << std::min(texts.natural[column], shortestText + 2 * padX);
    }
    return texts;
}

// The columns' widths within `available` (fitColumns), or the parts `shares` (one per column)
// give them where what each holds fits in its part.
QList<qreal> columnWidths(const TableTexts& texts, const QList<bool>& numbers,
                          const QList<qreal>& shares, qreal available) {
    const QList<qreal> fitted = fitColumns(texts.natural, texts.shortest, numbers, available);
    // No shares, or a number of them that does not match the columns, means the widths by content.
    if (shares.size() != texts.natural.size())
        return fitted;
    const qreal sum = std::accumulate(shares.cbegin(), shares.cend(), qreal(0));
    QList<qreal> shared;
    for (qsizetype column = 0; column < shares.size(); ++column) {
        // Shares are relative: 1, 1 and 2 of a width of 100 give 25, 25 and 50. If one column
        // needs 30 but gets 25, the whole table falls back to the fitted widths and not just that
        // column.
        shared << available * shares[column] / sum;
        if (texts.natural[column] > shared.last())
            return fitted;
    }
    return shared;
}

// The columns of `style`: their widths, and their edges from `left` on.
void setColumns(TableStyle& style, const QList<qreal>& widths, qreal left) {
    // The edges are appended, so this must be called once on a fresh style.
    style.widths = widths;
    qreal x = left;
    for (qreal width : widths) {
        style.left << x;
        x += width;
    }
    style.right = x;
}

// The rows of `table`, measured; a table without rows shows one that says so.
QList<TableRow> measureRows(const TextTable& table, const TableTexts& texts,
                            const TableStyle& style, const QFontMetricsF& metrics,
                            QPaintDevice* device) {
    QList<TableRow> rows;
    rows.reserve(table.rows.size());
    for (qsizetype i = 0; i < table.rows.size(); ++i)
        rows << measureRow(table.rows[i], texts.rowWidths[i], style, style.font, device);
    // The result therefore holds at least one row, which addTable() relies on when it reads the
    // first row's height. The table must have at least one header.
    if (rows.isEmpty()) {
        const qsizetype columns = table.headers.size();
        QStringList none(columns, QString());
        none[0] = QStringLiteral("（无）");
        // Widths of 0 keep the placeholder on one line however narrow its column is. Its real
        // width is put in afterwards, because a right-aligned column needs it to find the starting
        // point.
        rows << measureRow(none, QList<qreal>(columns, 0), style, style.font, device);
        rows.last().singleLine[0] = metrics.horizontalAdvance(none[0]);
    }
    return rows;
}

void paintRow(QPainter& painter, const TableStyle& style, const TableRow& row, qreal top,
              bool header) {
    if (header) {
        painter.fillRect(
            QRectF(style.left.first(), top, style.right - style.left.first(), row.height),
            HeaderFill);
    }
    painter.setFont(header ? style.headerFont : style.font);
    painter.setPen(Qt::black);
    for (qsizetype column = 0; column < row.texts.size(); ++column) {
        const QRectF cell(style.left[column] + style.padX, top + style.padY,
                          style.widths[column] - 2 * style.padX, row.height - 2 * style.padY);
        const Qt::Alignment alignment = style.numbers[column] ? Qt::AlignRight : Qt::AlignLeft;
        const qreal width = row.singleLine[column];
        // A negative width marks a text that wraps. The painter breaks it again inside the same
        // width as when it was measured, so it fills the height reserved for it.
        if (width < 0) {
            painter.drawText(cell, row.texts[column], wrapping(alignment));
            continue;
        }
        // One line, drawn at its place directly: the quickest way to put text on a page.
        const qreal x = style.numbers[column] ? cell.right() - width : cell.left();
        // Centres the single line in a row made taller by a wrapped neighbour. With a cell 30
        // high, a line height of 10 and an ascent of 8, the baseline lies 10 + 8 = 18 below the
        // cell's top.
        const qreal baseline = cell.top() + (cell.height() - style.lineHeight) / 2 + style.ascent;
        painter.drawText(QPointF(x, baseline), row.texts[column]);
    }
    // A pen of width 0 is cosmetic: one device pixel wide under any scaling.
    painter.setPen(QPen(RuleColour, 0));
    const qreal bottom = top + row.height;
    painter.drawLine(QPointF(style.left.first(), bottom), QPointF(style.right, bottom));
    // Only the header draws a line above itself; every other row has the bottom line of the row
    // before it.
    if (header)
        painter.drawLine(QPointF(style.left.first(), top), QPointF(style.right, top));
}

} // namespace

PrintLayout::PrintLayout(QPagedPaintDevice& device, qreal headerMm, qreal footerMm)
    : device_(device) {
    // The paint rectangle leaves out the margins, and only its size is used: positions count from
    // 0,0 at its top left corner.
    const QSizeF paper =
        device_.pageLayout().paintRectPixels(device_.logicalDpiX()).size().toSizeF();
    header_ = QRectF(0, 0, paper.width(), mm(headerMm));
    // The body gets what the two bands leave. With a height of 1000, a header of 100 and a footer
    // of 80, it runs from 100 to 920.
    footer_ = QRectF(0, paper.height() - mm(footerMm), paper.width(), mm(footerMm));
    body_ = QRectF(0, header_.bottom(), paper.width(), footer_.top() - header_.bottom());
    // There is a page from the start, so pages_.last() is valid in every method and an empty
    // layout still counts one page.
    pages_.append(QList<Item>());
}

PrintLayout::~PrintLayout() = default;

QFont PrintLayout::font(qreal points, bool bold) {
    QFont font(QString::fromLatin1(PrintFontFamily));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// The horizontal resolution serves both directions: at 300 dots per inch, 25.4 mm become 300
// units, across or down.
qreal PrintLayout::mm(qreal millimetres) const {
    return millimetres * device_.logicalDpiX() / MillimetresPerInch;
}

qreal PrintLayout::bodyWidth() const {
    return body_.width();
}

// Can be negative, since the gap after a block is added to y_ without a check; the next block then
// moves to a new page.
qreal PrintLayout::spaceLeft() const {
    return body_.height() - y_;
}

// A block higher than the whole body is placed from the top of an empty page instead of being
// moved on again.
void PrintLayout::ensureSpace(qreal height) {
    if (y_ > 0 && height > spaceLeft())
        startNewPage();
}

// Checks no space itself. Callers ask for room first and work out their positions from y_ before
// the call, because y_ moves on here.
void PrintLayout::place(qreal height, Item item) {
    pages_.last().append(std::move(item));
    y_ += height;
}

void PrintLayout::startNewPage() {
    // A page with nothing on it is used as it is, so repeated calls leave no blank pages.
    if (y_ == 0 && pages_.last().isEmpty())
        return;
    pages_.append(QList<Item>());
    y_ = 0;
}

// Must match what placeHeading() uses up, because tables and drawings reserve their room with it.
qreal PrintLayout::headingHeight(const QString& heading) const {
    if (heading.isEmpty())
        return 0;
    return QFontMetricsF(font(HeadingPoints, true), &device_).height() + mm(1.5);
}

// Does not look for room: the caller has reserved it together with what follows, so a heading is
// not left alone at the foot of a page.
void PrintLayout::placeHeading(const QString& heading) {
    if (heading.isEmpty())
        return;
    const QFont headingFont = font(HeadingPoints, true);
    const qreal top = body_.top() + y_;
    const qreal ascent = QFontMetricsF(headingFont, &device_).ascent();
    const qreal left = body_.left();
    // Everything is captured by value, since the closure runs in paint(), long after these locals
    // are gone.
    place(headingHeight(heading), [=](QPainter& painter) {
        painter.setFont(headingFont);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(left, top + ascent), heading);
    });
}

void PrintLayout::addTitle(const QString& title, const QString& subtitle) {
    const QFont titleFont = font(TitlePoints, true);
    const QFont subtitleFont = font(SubtitlePoints);
    const QFontMetricsF titleMetrics(titleFont, &device_);
    const QFontMetricsF subtitleMetrics(subtitleFont, &device_);
    // The title line, 2 mm, the subtitle line and 2 mm lead down to the rule; the block gap is the
    // space below it. The drawing code adds up the same parts and must change along with this sum.
    const qreal height =
        titleMetrics.height() + mm(2) + subtitleMetrics.height() + mm(2) + mm(BlockGap);
    ensureSpace(height);
    const QRectF area(body_.left(), body_.top() + y_, body_.width(), height);
    const qreal gap = mm(2);
    place(height, [=](QPainter& painter) {
        painter.setPen(Qt::black);
        painter.setFont(titleFont);
        painter.drawText(QRectF(area.left(), area.top(), area.width(), titleMetrics.height()),
                         Qt::AlignHCenter | Qt::AlignTop, title);
        painter.setFont(subtitleFont);
        const qreal subtitleTop = area.top() + titleMetrics.height() + gap;
        painter.drawText(QRectF(area.left(), subtitleTop, area.width(), subtitleMetrics.height()),
                         Qt::AlignHCenter | Qt::AlignTop, subtitle);
        const qreal rule = subtitleTop + subtitleMetrics.height() + gap;
        painter.setPen(QPen(Qt::black, 0));
        painter.drawLine(QPointF(area.left(), rule), QPointF(area.right(), rule));
    });
}

void PrintLayout::addParagraph(const QString& text, qreal points) {
    const QFont paragraphFont = font(points);
    // Line by line, so that a long paragraph runs on over the page.
    auto layout = std::make_shared<QTextLayout>(text, paragraphFont, &device_);
    layout->setTextOption(wrapping(Qt::AlignLeft));
    layout->beginLayout();
    QList<QTextLine> lines;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(body_.width());
        lines << line;
    }
    layout->endLayout();
    // Each line asks for its own room and is stored as its own item, so the page can change
    // between any two lines.
    for (QTextLine line : lines) {
        ensureSpace(line.height());
        // The line's own offset within the layout is taken off, so that it lands at y_ even on a
        // later page.
        const QPointF at(body_.left(), body_.top() + y_ - line.y());
        // A QTextLine only refers to its layout. The closure therefore keeps the number and a
        // shared pointer, and the layout lives until the last of its lines is gone.
        const int number = line.lineNumber();
        place(line.height(), [layout, at, number](QPainter& painter) {
            painter.setPen(Qt::black);
            layout->lineAt(number).draw(&painter, at);
        });
    }
    y_ += mm(BlockGap) / 2;
}

void PrintLayout::addTable(const QString& heading, const TextTable& table, qreal points,
                           const QList<qreal>& shares) {
    // Shared by the closures of all the table's rows, which outlive this call.
    auto style = std::make_shared<TableStyle>();
    style->font = font(points);
    style->headerFont = font(points, true);
    const QFontMetricsF metrics(style->font, &device_);
    style->ascent = metrics.ascent();
    style->lineHeight = metrics.height();
    style->padX = mm(CellPaddingX);
    style->padY = mm(CellPaddingY);
    style->numbers = table.numbers;
    const TableTexts texts =
        measureTexts(table, metrics, QFontMetricsF(style->headerFont, &device_), style->padX);
    setColumns(*style, columnWidths(texts, table.numbers, shares, body_.width()), body_.left());

    const TableRow header =
        measureRow(table.headers, texts.headerWidths, *style, style->headerFont, &device_);
    // Reads y_ at each call, so the header gets the right position on every page it is repeated
    // on.
    const auto placeHeader = [&] {
        const qreal top = body_.top() + y_;
        place(header.height, [style, header, top](QPainter& painter) {
            paintRow(painter, *style, header, top, true);
        });
    };
    // Measured before anything is placed, because the height of the first row decides where the
    // table begins.
    const QList<TableRow> rows = measureRows(table, texts, *style, metrics, &device_);

    // The heading and the header row stay with the first row.
    ensureSpace(headingHeight(heading) + header.height + rows.first().height);
    placeHeading(heading);
    placeHeader();
    for (const TableRow& row : rows) {
        // Checked here and not by ensureSpace(), because a new page needs the header row again
        // before the row itself.
        if (row.height > spaceLeft()) {
            startNewPage();
            placeHeader();
        }
        const qreal top = body_.top() + y_;
        place(row.height,
              [style, row, top](QPainter& painter) { paintRow(painter, *style, row, top, false); });
    }
    y_ += mm(BlockGap);
}

void PrintLayout::addDrawing(const QString& heading, qreal heightMm, Drawing draw) {
    // Limited so that heading and drawing share one page: with a body of 800 and a heading of 60,
    // a drawing of 900 is reduced to 740.
    const qreal height = std::min(mm(heightMm), body_.height() - headingHeight(heading));
    ensureSpace(headingHeight(heading) + height);
    placeHeading(heading);
    const QRectF area(body_.left(), body_.top() + y_, body_.width(), height);
    // `draw` is called only in paint(), so whatever it refers to must live until then. Saving and
    // restoring the painter keeps its pen, clipping or scaling from reaching later items.
    place(height, [area, draw = std::move(draw)](QPainter& painter) {
        painter.save();
        draw(painter, area);
        painter.restore();
    });
    y_ += mm(BlockGap);
}

int PrintLayout::pageCount() const {
    return int(pages_.size());
}

// Call it after the last block is added: the page count given to the decoration is the one at this
// moment.
bool PrintLayout::paint(const Decoration& decorate) const {
    QPainter painter;
    if (!painter.begin(&device_))
        return false;
    for (int i = 0; i < pageCount(); ++i) {
        // begin() has already opened the first page, so a new one is asked for only from the
        // second on.
        if (i > 0 && !device_.newPage())
            return false;
        // The decoration is drawn first, so the body's items lie over it where they meet.
        decorate(painter, Page{i + 1, pageCount(), header_, body_, footer_});
        for (const Item& item : pages_[i])
            item(painter);
    }
    return painter.end();
}
