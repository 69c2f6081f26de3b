#pragma once

#include "ReportTables.h"

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <functional>

class QPagedPaintDevice;
class QPainter;

// Printed pages: blocks laid out top to bottom on the pages of a printer or PDF writer, then
// painted page by page. Nothing is cut at a page edge: a block that does not fit on what is left
// of a page goes to the next, a table breaks only between its rows and repeats its header row at
// the top of each page it runs onto, and a text too wide for its column wraps onto more lines.
// All texts are drawn as text, so that a PDF can be searched and copied.
class PrintLayout {
public:
    // What a page's header and footer show; `decorate` draws them around the body.
    struct Page {
        int number = 1; // from 1
        int count = 1;
        QRectF header; // above the body
        QRectF body;
        QRectF footer; // below the body
    };
    using Decoration = std::function<void(QPainter&, const Page&)>;
    using Drawing = std::function<void(QPainter&, const QRectF&)>;

    // Pages of `device`, whose page layout (size, orientation, margins) is set already, with
    // bands of `headerMm` and `footerMm` inside the margins for the header and footer.
    PrintLayout(QPagedPaintDevice& device, qreal headerMm, qreal footerMm);
    ~PrintLayout();
    PrintLayout(const PrintLayout&) = delete;
    PrintLayout& operator=(const PrintLayout&) = delete;

    // The printing font, at `points` points: one whose PDF text copies as the characters shown
    // (see printFontFamily()).
    static QFont font(qreal points, bool bold = false);

    // Millimetres in the device's units.
    qreal mm(qreal millimetres) const;
    qreal bodyWidth() const;

    // A centred title in large type, and a line below it.
    void addTitle(const QString& title, const QString& subtitle);
    // A paragraph of body text, wrapped to the body's width.
    void addParagraph(const QString& text, qreal points = 9);
    // A table under a heading (none when empty); its numbers right-aligned. Columns share the
    // width by what they hold: numbers and short texts get their own width, long texts wrap.
    // With `shares` (one per column) the columns get those parts of the width where what they
    // hold fits, so that tables of the same kind line up.
    void addTable(const QString& heading, const TextTable& table, qreal points = 8,
                  const QList<qreal>& shares = {});
    // A drawing `heightMm` high across the body under a heading, kept on one page.
    void addDrawing(const QString& heading, qreal heightMm, Drawing draw);
    // What follows starts on a new page.
    void startNewPage();

    int pageCount() const;
    // Paints every page onto the device. Returns false when the device could not be painted on
    // (a printer that failed).
    bool paint(const Decoration& decorate) const;

private:
    using Item = std::function<void(QPainter&)>;

    qreal spaceLeft() const;
    // Moves to a new page unless `height` fits in what is left of this one (or the page is new).
    void ensureSpace(qreal height);
    void place(qreal height, Item item);
    qreal headingHeight(const QString& heading) const;
    void placeHeading(const QString& heading);

    QPagedPaintDevice& device_;
    QRectF header_;
    QRectF body_;
    QRectF footer_;
    QList<QList<Item>> pages_;
    qreal y_ = 0; // where the next block begins on the last page, from the body's top
};

// The family that printed texts use. Noto CJK, the windows' font, draws a Kangxi radical and
// the ideograph it looks like (⼀ and 一, ⽉ and 月) with one glyph, and Qt's PDF writer records
// the first code point of a glyph: text copied from such a PDF would read "2024年3⽉". This family
// draws them apart.
extern const char* const PrintFontFamily;
