/*
 * Lays out one page of candidates from left to right and keeps the result in cells_, which
 * painting and hit testing both read, so what is drawn and what a point finds agree. A page begins
 * with startPage, which empties the cells, and grows by add until that returns false. The measured
 * widths outlive the page, since the font is fixed at construction.
 */
#include "CandidateBar.h"

#include <QPainter>
#include <QPalette>
#include <algorithm>

namespace Pemberlo {

namespace {

// The most widths kept: far more than the words of a comment, little memory.
constexpr qsizetype WidthsKept = 4096;

} // namespace

// The baseline centres the text: with height 40, ascent 16 and descent 4 it is 26 below the top,
// so the text spans 10 to 30. metrics_ must stay declared before baseline_, which reads it.
CandidateBar::CandidateBar(const QRect& place, const QFont& font)
    : place_(place), font_(font), metrics_(font),
      baseline_(place.top() + (place.height() + metrics_.ascent() - metrics_.descent()) / 2) {}

void CandidateBar::startPage(const QString& spelling) {
    cells_.clear();
    // Measured only when it may not fit: most spellings are a few letters.
    if (spelling.size() * metrics_.maxWidth() <= SpellingWidth)
        spelling_ = spelling;
    else
        spelling_ = metrics_.elidedText(spelling, Qt::ElideLeft, SpellingWidth);
}

bool CandidateBar::add(const QString& candidate) {
    // QRect::right() is the last pixel inside, hence the + 1. In a bar from 0, 800 wide, the first
    // cell starts at 164; a text of 60 makes it 84 wide, and the next starts at 252.
    const int left = cells_.isEmpty() ? place_.left() + SpellingWidth + Gap
                                      : cells_.last().place.right() + 1 + Gap;
    const int room = place_.right() + 1 - left;
    const int advance = widthOf(candidate);
    const int width = std::max(LeastCandidateWidth, advance + CandidatePadding);
    if (width > room && !cells_.isEmpty())
        return false;
    Cell cell{candidate, candidate,
              QRect(left, place_.top(), std::min(width, room), place_.height()), 0};
    int shownAdvance = advance;
    if (width > room) {
        cell.shown = metrics_.elidedText(candidate, Qt::ElideRight, room - CandidatePadding);
        shownAdvance = metrics_.horizontalAdvance(cell.shown);
    }
    cell.textLeft = left + (cell.place.width() - shownAdvance) / 2;
    cells_.append(std::move(cell));
    return true;
}

int CandidateBar::widthOf(const QString& text) {
    if (const auto known = widths_.constFind(text); known != widths_.cend())
        return *known;
    // Emptied whole when full; cells keep their own places, so the page shown is unaffected.
    if (widths_.size() >= WidthsKept)
        widths_.clear();
    const int width = metrics_.horizontalAdvance(text);
    widths_.insert(text, width);
    return width;
}

QStringList CandidateBar::candidates() const {
    QStringList texts;
    for (const Cell& cell : cells_)
        texts.append(cell.text);
    return texts;
}

QRect CandidateBar::candidatePlace(qsizetype n) const {
    return n >= 0 && n < cells_.size() ? cells_[n].place : QRect();
}

qsizetype CandidateBar::candidateAt(const QPoint& point) const {
    // A point in a gap or on the spelling is in no cell and gives -1.
    for (qsizetype n = 0; n < cells_.size(); ++n) {
        if (cells_[n].place.contains(point))
            return n;
    }
    return -1;
}

void CandidateBar::paint(QPainter& painter, const QPalette& palette, qsizetype pressed) const {
    painter.setFont(font_);
    const QColor text = palette.color(QPalette::WindowText);
    painter.setPen(text);
    painter.drawText(QPoint(place_.left(), baseline_), spelling_);
    for (qsizetype n = 0; n < cells_.size(); ++n) {
        const Cell& cell = cells_[n];
        if (n == pressed) {
            painter.fillRect(cell.place, palette.highlight());
            painter.setPen(palette.color(QPalette::HighlightedText));
            painter.drawText(QPoint(cell.textLeft, baseline_), cell.shown);
            // The next candidates and the next spelling need the ordinary pen again.
            painter.setPen(text);
        } else {
            painter.drawText(QPoint(cell.textLeft, baseline_), cell.shown);
        }
    }
}

} // namespace Pemberlo
