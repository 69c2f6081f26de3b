#pragma once

#include "ReportFigures.h"

#include <QChart>
#include <QColor>
#include <QFont>

class QPainter;

// The charts of the statistics program, in the window and on printed pages. Chart texts are rich
// text, so every text that comes from the database is escaped before it is shown.

// The most members the average chart shows; beyond that the bars would be unreadable.
inline constexpr int AverageChartLimit = 30;

// The colours and the font of a chart.
struct ChartLook {
    QFont font; // every text; titles in bold
    QColor text;
    QColor background;
    QColor frame;
    QColor grid;
    QColor bars;
    QColor line; // the trend's average

    // The window's: the skin's palette and font.
    static ChartLook screen();
    // Printed: black on white in `font`.
    static ChartLook print(const QFont& font);
};

// A chart without legend or animation.
QChart* makeReportChart(const ChartLook& look);

// Average score of each rated member, in ranking order (the first AverageChartLimit).
void showAverages(QChart* chart, const ReportFigures& figures, const ChartLook& look);

// How many ratings of each score 0 to 5 `member` has; an empty chart for nobody.
void showDistribution(QChart* chart, const StaffFigures* member, const ChartLook& look);

// The average score (left axis) and the number of ratings (right axis) of each week or month of
// `trend`, with `subject` (whose ratings) in the title.
void showTrend(QChart* chart, const TrendFigures& trend, const QString& subject,
               const ChartLook& look);

// Draws `chart` (taken over) into `target` of a printer's or PDF writer's painter as shapes and
// text, not as a picture. `dotsPerInch` is the painter's device's.
void paintChart(QPainter& painter, const QRectF& target, qreal dotsPerInch, QChart* chart);
