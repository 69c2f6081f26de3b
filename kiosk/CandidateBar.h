#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

class QPainter;
class QPalette;

namespace Pemberlo {

// The on-screen keyboard's candidate bar: the spelling being composed at its left, then the page
// of candidates that fits beside it, one after the other. The keyboard fills it page by page and
// paints it in its place; the bar lays its words out, says which one a point is on and paints
// them. It is no widget of its own: a key press repaints the bar within the keyboard's one paint.
class CandidateBar {
public:
    // The spelling's part of the bar, before the first candidate.
    static constexpr int SpellingWidth = 160;
    // Room beside a candidate's text, and the least width of a candidate: a finger's.
    static constexpr int CandidatePadding = 24;
    static constexpr int LeastCandidateWidth = 48;
    static constexpr int Gap = 4;

    // A bar in `place` (of the keyboard) that writes in `font`.
    CandidateBar(const QRect& place, const QFont& font);

    // Starts a page: `spelling` shown at the left (its end, where the customer types, when it is
    // too long), no candidates yet.
    void startPage(const QString& spelling);
    // Adds a candidate after the others; false, leaving the page as it is, when it does not fit.
    // The first always fits, cut short if it must be.
    bool add(const QString& candidate);

    QStringList candidates() const;
    qsizetype size() const { return cells_.size(); }
    // The place of candidate `n` of the page; a null rectangle when there is none.
    QRect candidatePlace(qsizetype n) const;
    // The candidate at `point`, or -1.
    qsizetype candidateAt(const QPoint& point) const;

    // Paints the spelling and the candidates; candidate `pressed` (or none: -1) as held down.
    void paint(QPainter& painter, const QPalette& palette, qsizetype pressed) const;

private:
    struct Cell {
        QString text;  // the candidate
        QString shown; // the candidate as shown: cut short when it does not fit the bar
        QRect place;
        int textLeft;
    };
    int widthOf(const QString& text);

    QRect place_;
    QFont font_;
    QFontMetrics metrics_;
    int baseline_;
    QString spelling_;
    QList<Cell> cells_;
    // The widths of the words met so far: the same words come back key after key, and measuring
    // Chinese text is the bar's costliest step.
    QHash<QString, int> widths_;
};

} // namespace Pemberlo
