/*
 * Fills a QChart with the report's figures, for the window or for paper. A chart is made once with
 * its look, and each show function then clears it and builds new series and axes, so the same
 * chart can be filled again and again. The functions keep no state of their own: everything lives
 * in the chart, which owns the series and axes added to it. paintChart() is the last step for a
 * printed chart, since it takes the chart over and destroys it.
 */
#include "ReportCharts.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QGraphicsScene>
#include <QLegend>
#include <QLineSeries>
#include <QPainter>
#include <QPalette>
#include <QValueAxis>

#include <algorithm>
#include <memory>

namespace {

// The screen's pixels per inch, in which a chart lays itself out.
constexpr qreal ChartDotsPerInch = 96;
// At most this many labels along a trend's axis.
constexpr int TrendLabels = 12;
// A period's point, visible also when it stands alone.
constexpr qreal TrendMarkerSize = 7;

// Chart titles and axis labels are read as HTML, so a name with "<" or "&" would otherwise be
// taken for markup.
QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}

QFont boldFont(const QFont& font) {
    QFont bold = font;
    bold.setBold(true);
    return bold;
}

void clearChart(QChart* chart) {
    chart->removeAllSeries();
    // A copy of the list, because the loop takes axes out of the chart.
    const auto axes = chart->axes();
    for (QAbstractAxis* axis : axes) {
        // removeAxis() hands the ownership back to the caller, hence the delete; without it, every
        // refill would leak the old axes.
        chart->removeAxis(axis);
        delete axis;
    }
}

// Sets every label colour, so an axis that needs its own must get it after this call.
void styleAxis(QAbstractAxis* axis, const ChartLook& look) {
    axis->setLabelsBrush(look.text);
    axis->setLabelsFont(look.font);
    axis->setTitleBrush(look.text);
    axis->setTitleFont(look.font);
    axis->setGridLineColor(look.grid);
    axis->setLinePenColor(look.grid);
}

// The series owns its set, and has no owner itself until attach() adds it to a chart.
QBarSeries* barSeries(const QString& name, const QList<qreal>& values, int precision,
                      const ChartLook& look) {
    auto* set = new QBarSet(name);
    set->append(values);
    set->setColor(look.bars);
    set->setBorderColor(look.bars.darker(120));
    set->setLabelColor(look.text);
    set->setLabelFont(look.font);
    auto* series = new QBarSeries;
    series->append(set);
    series->setBarWidth(0.6);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    // Counts significant digits, not decimals: with 3, 4.256 is shown as 4.26. Counts need a
    // larger value, or 1234 would lose its last digit.
    series->setLabelsPrecision(precision);
    return series;
}

// The order matters: a series can be attached only to an axis of the same chart, so both are added
// first. The chart then owns all three.
void attach(QChart* chart, QBarSeries* series, const QStringList& categories, QValueAxis* valueAxis,
            const ChartLook& look) {
    chart->addSeries(series);
    auto* categoryAxis = new QBarCategoryAxis;
    // Categories must be unique on their axis; a repeated one would put the labels out of step
    // with the bars.
    categoryAxis->append(categories);
    styleAxis(categoryAxis, look);
    styleAxis(valueAxis, look);
    chart->addAxis(categoryAxis, Qt::AlignBottom);
    chart->addAxis(valueAxis, Qt::AlignLeft);
    series->attachAxis(categoryAxis);
    series->attachAxis(valueAxis);
}

// A bar's label for a member: the name, and the number below it (names need not be unique).
QString memberLabel(const StaffFigures& member) {
    return escaped(member.name) + QStringLiteral("<br>") + escaped(member.wkNum);
}

// The label of the trend's point `index`: a month as "2024-03"; a week by its Monday, the year
// only on the first label and where it changes ("2024-12-30", "01-06"). Labels are the axis' keys,
// so one that is taken already is written whole.
QString periodLabel(const TrendFigures& trend, int index, int labelEvery,
                    const QStringList& taken) {
    // For a month, the year is always part of the label, so months cannot collide.
    const QDate day = trend.points[index].from;
    if (trend.step == TrendStep::Month)
        return day.toString(QStringLiteral("yyyy-MM"));
    // Compares with the point of the previous label and not with the point just before: with a
    // label every 4 points, point 8 looks at point 4.
    const bool newYear =
        index < labelEvery || trend.points[index - labelEvery].from.year() != day.year();
    const QString label =
        day.toString(newYear ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("MM-dd"));
    // Over several years a day can return: 4 March is a Monday in both 2019 and 2024, so "03-04"
    // may be taken.
    return taken.contains(label) ? formatDay(day) : label;
}

} // namespace

// Needs the application object. The values are given by position, here and in print(), so they
// must follow the order of the fields in ChartLook.
ChartLook ChartLook::screen() {
    const QPalette palette = QApplication::palette();
    return {QApplication::font(),
            palette.color(QPalette::Text),
            palette.color(QPalette::Base),
            palette.color(QPalette::Mid),
            palette.color(QPalette::Mid),
            palette.color(QPalette::Highlight),
            QColor(200, 90, 40)};
}

// Fixed colours, so that a dark desktop palette does not reach the paper.
ChartLook ChartLook::print(const QFont& font) {
    return {font,
            Qt::black,
            Qt::white,
            QColor(150, 150, 150),
            QColor(200, 200, 200),
            QColor(74, 120, 181),
            QColor(200, 90, 40)};
}

QChart* makeReportChart(const ChartLook& look) {
    auto* chart = new QChart;
    // Hidden by default, as a single set of bars needs no legend; showTrend() turns it on for its
    // two lines.
    chart->legend()->hide();
    chart->legend()->setFont(look.font);
    chart->legend()->setLabelColor(look.text);
    // A chart may be rendered as soon as it is filled; an animation would be caught halfway.
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundBrush(look.background);
    chart->setBackgroundPen(QPen(look.frame));
    chart->setBackgroundRoundness(4);
    chart->setTitleBrush(look.text);
    chart->setTitleFont(boldFont(look.font));
    chart->setMargins(QMargins(6, 6, 6, 6));
    return chart;
}

void showAverages(QChart* chart, const ReportFigures& figures, const ChartLook& look) {
    clearChart(chart);
    QStringList categories;
    QList<qreal> averages;
    // The axis covers 0 to 5 at least, so charts stay comparable, and widens only for an average
    // outside that range.
    qreal lowest = 0;
    qreal highest = 5;
    for (const StaffFigures& member : figures.staff) {
        // Stopping at the first member without ratings relies on the staff being sorted with the
        // rated ones first.
        if (!member.rated() || categories.size() == AverageChartLimit)
            break;
        categories << memberLabel(member);
        averages << member.average();
        lowest = std::min(lowest, qreal(member.average()));
        highest = std::max(highest, qreal(member.average()));
    }
    if (categories.isEmpty()) {
        chart->setTitle(QStringLiteral("平均分：没有评分"));
        return;
    }
    // True only if a rated member was left out. The size is tested before the index is used, so a
    // list of exactly the limit is not read past its end.
    const bool cut = categories.size() == AverageChartLimit &&
                     figures.staff.size() > AverageChartLimit &&
                     figures.staff[AverageChartLimit].rated();
    chart->setTitle((cut ? QStringLiteral("平均分（公平排名前 %1 名）").arg(AverageChartLimit)
                         : QStringLiteral("各员工平均分（按公平排名）")) +
                    QStringLiteral("　总平均分 %1").arg(formatAverage(figures.overallMean)));

    auto* valueAxis = new QValueAxis;
    // Room above the highest bar for its label.
    valueAxis->setRange(lowest, highest + 0.5);
    // Ticks are counted from 0 in steps of 1 whatever the range: for 0 to 5.5 they stand at 0 to
    // 5. A fixed number of ticks would divide the range into fractions, which "%d" cannot show.
    valueAxis->setTickType(QValueAxis::TicksDynamic);
    valueAxis->setTickAnchor(0);
    valueAxis->setTickInterval(1);
    valueAxis->setLabelFormat(QStringLiteral("%d"));
    attach(chart, barSeries(QStringLiteral("平均分"), averages, 3, look), categories, valueAxis,
           look);
}

void showDistribution(QChart* chart, const StaffFigures* member, const ChartLook& look) {
    clearChart(chart);
    // No member chosen: the chart keeps only a title that asks for one.
    if (member == nullptr) {
        chart->setTitle(QStringLiteral("评分分布：请在上方表格中选择一位员工"));
        return;
    }
    chart->setTitle(QStringLiteral("%1（%2）的评分分布　共 %3 次")
                        .arg(escaped(member->name), escaped(member->wkNum))
                        .arg(member->ratings));
    QStringList categories;
    QList<qreal> counts;
    int most = 0;
    // All six scores get a bar, also those with a count of 0, so the axis looks the same for every
    // member.
    for (int score = 0; score <= 5; ++score) {
        categories << QStringLiteral("%1分").arg(score);
        counts << member->perScore[score];
        most = std::max(most, member->perScore[score]);
    }
    auto* valueAxis = new QValueAxis;
    valueAxis->setLabelFormat(QStringLiteral("%d"));
    // Small counts get one tick per whole number: with a highest count of 3, the range 0 to 4 has
    // 5 ticks. Steps smaller than one would show as repeated numbers under "%d".
    if (most <= 5) {
        valueAxis->setRange(0, most + 1);
        valueAxis->setTickCount(most + 2);
    } else {
        // 15 percent of room for the label above the highest bar, 20 giving 23, before the range
        // is rounded to even steps.
        valueAxis->setRange(0, most * 1.15);
        valueAxis->applyNiceNumbers();
    }
    attach(chart, barSeries(QStringLiteral("评分次数"), counts, 10, look), categories, valueAxis,
           look);
}

void showTrend(QChart* chart, const TrendFigures& trend, const QString& subject,
               const ChartLook& look) {
    clearChart(chart);
    const QString step =
        trend.step == TrendStep::Month ? QStringLiteral("按月") : QStringLiteral("按周");
    chart->setTitle(QStringLiteral("%1的评分趋势（%2）").arg(escaped(subject), step));
    if (trend.points.isEmpty()) {
        // The legend may still be visible from an earlier trend in the same chart.
        chart->legend()->hide();
        chart->setTitle(chart->title() + QStringLiteral("：没有评分"));
        return;
    }
    // The periods along the axis one after another, labelled by their first day; with many, a
    // label every few periods.
    auto* averages = new QLineSeries;
    averages->setName(QStringLiteral("平均分"));
    averages->setColor(look.line);
    averages->setPointsVisible(true);
    averages->setMarkerSize(TrendMarkerSize);
    auto* counts = new QLineSeries;
    counts->setName(QStringLiteral("评分次数"));
    counts->setColor(look.bars);
    counts->setPointsVisible(true);
    counts->setMarkerSize(TrendMarkerSize);
    auto* periodAxis = new QCategoryAxis;
    // By default a category's label stands in the middle of its range; here it belongs exactly
    // under its point.
    periodAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    const int points = int(trend.points.size());
    // Rounded up, so the labels stay within the limit: 12 points give 1, 13 give 2, and 30 give 3,
    // with labels at 0, 3 and so on up to 27.
    const int labelEvery = std::max(1, (points + TrendLabels - 1) / TrendLabels);
    int most = 0;
    for (int i = 0; i < points; ++i) {
        const TrendPoint& point = trend.points[i];
        // The index is the horizontal position in both lines, so a period missing from the
        // averages does not shift the ones after it.
        counts->append(i, point.ratings);
        most = std::max(most, point.ratings);
        // A period without ratings has no average: the line leaves it out.
        if (point.rated())
            averages->append(i, point.average());
        if (i % labelEvery == 0)
            periodAxis->append(periodLabel(trend, i, labelEvery, periodAxis->categoriesLabels()),
                               i);
    }
    chart->addSeries(counts);
    chart->addSeries(averages);
    // Half a period of room on both sides keeps the outer points off the edges, and gives a single
    // point a range to stand in.
    periodAxis->setRange(-0.5, points - 0.5);
    auto* averageAxis = new QValueAxis;
    averageAxis->setRange(0, 5);
    averageAxis->setTickCount(6);
    averageAxis->setLabelFormat(QStringLiteral("%.0f"));

    auto* countAxis = new QValueAxis;
    // At least 1, because a trend whose periods all lack ratings would otherwise have a range of
    // no height.
    countAxis->setRange(0, std::max(1, most) * 1.15);
    countAxis->applyNiceNumbers();
    countAxis->setLabelFormat(QStringLiteral("%d"));

    for (QAbstractAxis* axis :
         {static_cast<QAbstractAxis*>(periodAxis), static_cast<QAbstractAxis*>(averageAxis),
          static_cast<QAbstractAxis*>(countAxis)})
        styleAxis(axis, look);
    // Each value axis in the colour of its line, which the legend names.
    averageAxis->setLabelsBrush(look.line);
    countAxis->setLabelsBrush(look.bars);
    chart->addAxis(periodAxis, Qt::AlignBottom);
    chart->addAxis(averageAxis, Qt::AlignLeft);
    chart->addAxis(countAxis, Qt::AlignRight);
    // Both lines share the periods, but each has its own vertical scale: averages on the left,
    // counts on the right.
    averages->attachAxis(periodAxis);
    averages->attachAxis(averageAxis);
    counts->attachAxis(periodAxis);
    counts->attachAxis(countAxis);
    chart->legend()->setAlignment(Qt::AlignTop);
    chart->legend()->show();
}

// The chart is deleted when the scene goes at the end, so the caller must not use or delete it
// afterwards.
void paintChart(QPainter& painter, const QRectF& target, qreal dotsPerInch, QChart* chart) {
    // The scene owns the chart from here and lays it out at the screen's size of the target, so
    // that its fonts come out at their sizes in points.
    QGraphicsScene scene;
    scene.addItem(chart);
    // A target of 2400 by 1200 units at 300 dots per inch becomes a chart of 768 by 384.
    const QSizeF size = target.size() * (ChartDotsPerInch / dotsPerInch);
    chart->resize(size);
    // Set explicitly, so that the area rendered is exactly the chart's size and has the target's
    // proportions; render() keeps the aspect ratio and would otherwise leave part of the target
    // empty.
    scene.setSceneRect(QRectF(QPointF(0, 0), size));
    scene.render(&painter, target, scene.sceneRect());
}
