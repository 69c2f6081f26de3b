#pragma once

#include "ReportFigures.h"

#include <QChart>

// The charts of the statistics window. Chart texts are rich text, so every text that comes from
// the database is escaped before it is shown.

// The most members the average chart shows; beyond that the bars would be unreadable.
inline constexpr int AverageChartLimit = 30;

// A chart in the colours of the current skin, without legend or animation.
QChart* makeReportChart();

// Average score of each rated member, in ranking order (the first AverageChartLimit).
void showAverages(QChart* chart, const ReportFigures& figures);

// How many ratings of each score 0 to 5 `member` has; an empty chart for nobody.
void showDistribution(QChart* chart, const StaffFigures* member);
