/*
 * Fills the bar charts for average scores and for the score distribution of one member. A chart is
 * made once by makeReportChart and can then be filled again and again: showAverages and
 * showDistribution first empty it, then set a title and, if there is something to show, add one
 * bar series with fresh axes. Colours come from the application palette at the moment of each
 * call, so bars and axes follow a changed skin at the next filling, whereas background and title
 * colours are set only when the chart is made.
 */
#include "ReportCharts.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QPalette>
#include <QValueAxis>

#include <algorithm>

namespace {

QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}

// Removing the series also deletes them, but removeAxis hands the axis back to the caller, so it
// has to be deleted here. Without this, each filling would add another pair of axes.
void clearChart(QChart* chart) {
    chart->removeAllSeries();
    const auto axes = chart->axes();
    for (QAbstractAxis* axis : axes) {
        chart->removeAxis(axis);
        delete axis;
    }
}

void styleAxis(QAbstractAxis* axis) {
    const QPalette palette = QApplication::palette();
    axis->setLabelsBrush(palette.text());
    axis->setGridLineColor(palette.color(QPalette::Mid));
    axis->setLinePenColor(palette.color(QPalette::Mid));
}

QBarSeries* barSeries(const QString& name, const QList<qreal>& values, int precision) {
    auto* set = new QBarSet(name);
    set->append(values);
    set->setColor(QApplication::palette().color(QPalette::Highlight));
    set->setBorderColor(QApplication::palette().color(QPalette::Highlight).darker(120));
    set->setLabelColor(QApplication::palette().color(QPalette::Text));
    auto* series = new QBarSeries;
    series->append(set);
    series->setBarWidth(0.6);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    // The precision counts significant digits, not decimals: with 3, an average of 4.567 is
    // labelled 4.57.
    series->setLabelsPrecision(precision);
    return series;
}

// The series and both axes must be in the chart before attachAxis ties them together. The chart
// owns all three afterwards. `categories` needs one entry per bar value, in the same order.
void attach(QChart* chart, QBarSeries* series, const QStringList& categories,
            QValueAxis* valueAxis) {
    chart->addSeries(series);
    auto* categoryAxis = new QBarCategoryAxis;
    categoryAxis->append(categories);
    styleAxis(categoryAxis);
    styleAxis(valueAxis);
    chart->addAxis(categoryAxis, Qt::AlignBottom);
    chart->addAxis(valueAxis, Qt::AlignLeft);
    series->attachAxis(categoryAxis);
    series->attachAxis(valueAxis);
}

// A bar's label for a member: the name, and the number below it (names need not be unique).
QString memberLabel(const StaffFigures& member) {
    // The line break is the only markup here, so name and number are escaped separately before
    // they are joined.
    return escaped(member.name) + QStringLiteral("<br>") + escaped(member.wkNum);
}

} // namespace

// The chart has no parent, so it belongs to the caller until a view or scene takes it over.
QChart* makeReportChart() {
    const QPalette palette = QApplication::palette();
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundBrush(palette.base());
    chart->setBackgroundPen(QPen(palette.color(QPalette::Mid)));
    chart->setBackgroundRoundness(4);
    chart->setTitleBrush(palette.text());
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    chart->setTitleFont(titleFont);
    chart->setMargins(QMargins(6, 6, 6, 6));
    return chart;
}

void showAverages(QChart* chart, const ReportFigures& figures) {
    clearChart(chart);
    QStringList categories;
    QList<qreal> averages;
    // The axis covers at least 0 to 5 and widens for averages outside that: a highest average of
    // 6.2 makes it end at 6.7.
    qreal lowest = 0;
    qreal highest = 5;
    for (const StaffFigures& member : figures.staff) {
        // Stopping at the first unrated member relies on the list being in ranking order with the
        // unrated members at its end.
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
    // Only a rated member beyond the limit counts as cut off. With 31 members of whom 30 are
    // rated, the title still speaks of all. The size test must precede the access to the 31st
    // entry.
    const bool cut = categories.size() == AverageChartLimit &&
                     figures.staff.size() > AverageChartLimit &&
                     figures.staff[AverageChartLimit].rated();
    chart->setTitle((cut ? QStringLiteral("平均分（公平排名前 %1 名）").arg(AverageChartLimit)
                         : QStringLiteral("各员工平均分（按公平排名）")) +
                    QStringLiteral("　总平均分 %1").arg(formatAverage(figures.overallMean)));

    auto* valueAxis = new QValueAxis;
    // Room above the highest bar for its label.
    valueAxis->setRange(lowest, highest + 0.5);
    // Ticks are counted from 0 in steps of 1, so they stay on whole numbers although the axis may
    // end at 5.5.
    valueAxis->setTickType(QValueAxis::TicksDynamic);
    valueAxis->setTickAnchor(0);
    valueAxis->setTickInterval(1);
    valueAxis->setLabelFormat(QStringLiteral("%d"));
    attach(chart, barSeries(QStringLiteral("平均分"), averages, 3), categories, valueAxis);
}

void showDistribution(QChart* chart, const StaffFigures* member) {
    clearChart(chart);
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
    // Only the whole scores 0 to 5 get a bar; `otherScores` is not drawn.
    for (int score = 0; score <= 5; ++score) {
        categories << QStringLiteral("%1分").arg(score);
        counts << member->perScore[score];
        most = std::max(most, member->perScore[score]);
    }
    auto* valueAxis = new QValueAxis;
    valueAxis->setLabelFormat(QStringLiteral("%d"));
    // Small counts get one tick per whole number: with a highest count of 5 the axis runs from 0
    // to 6 with 7 ticks, and with no ratings from 0 to 1 with 2.
    if (most <= 5) {
        valueAxis->setRange(0, most + 1);
        valueAxis->setTickCount(most + 2);
    } else {
        // Leaves 15 percent of room for the labels, so 20 gives 23, before the end and the ticks
        // are rounded to even steps.
        valueAxis->setRange(0, most * 1.15);
        valueAxis->applyNiceNumbers();
    }
    // Ten significant digits keep counts of a million and more from being rounded in their labels.
    attach(chart, barSeries(QStringLiteral("评分次数"), counts, 10), categories, valueAxis);
}
