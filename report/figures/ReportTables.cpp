/*
 * Turns computed figures for staff, jobs, trends, counters and follow-up cases into table text.
 * For the first four kinds, separate functions switch on a column index to give the header, the
 * cell text, the sort key and whether the column holds numbers. The table functions further down
 * hand the header, cell and number functions to one template, which asks them column by column, so
 * an index must mean the same thing in each of them. Sort keys stay out of these text tables: they
 * are typed values, so that rows can be ordered by quantity rather than by the digits shown.
 */
#include "ReportTables.h"

#include <algorithm>
#include <limits>

namespace {

// lowest() is the most negative double, whereas min() would be the smallest positive one. A
// missing average therefore sorts below a real average of 0.
constexpr double NoValue = std::numeric_limits<double>::lowest();

// Both branches give a 64-bit integer, so the keys of one column compare with each other. An
// invalid time gets the smallest such value and comes before any real time in ascending order.
QVariant timeKey(const QDateTime& time) {
    return time.isValid() ? QVariant(time.toMSecsSinceEpoch())
                          : QVariant(std::numeric_limits<qint64>::min());
}

} // namespace

QString staffHeader(int column) {
    switch (column) {
    case StaffColumn::Rank:
        return QStringLiteral("排名");
    case StaffColumn::Number:
        return QStringLiteral("工号");
    case StaffColumn::Name:
        return QStringLiteral("姓名");
    case StaffColumn::Job:
        return QStringLiteral("职务");
    case StaffColumn::Ratings:
        return QStringLiteral("评分次数");
    case StaffColumn::Average:
        return QStringLiteral("平均分");
    case StaffColumn::FairScore:
        return QStringLiteral("公平排名分");
    case StaffColumn::OtherScores:
        return QStringLiteral("其他分值");
    case StaffColumn::LastRating:
        return QStringLiteral("最近评分时间");
    default:
        // The score columns run from Score0 (7) to Score5 (12), so column 9 gives “2分”. A new
        // column needs a case of its own above, or it ends up here as a score.
        return QStringLiteral("%1分").arg(column - StaffColumn::Score0);
    }
}

// Values that need at least one rating (rank, average, fair score) are left blank for an unrated
// member, so that nobody reads them as a real 0. Counts are still written as 0.
QString staffCell(const StaffFigures& member, int column) {
    switch (column) {
    case StaffColumn::Rank:
        return member.rated() ? QString::number(member.rank) : QString();
    case StaffColumn::Number:
        return member.wkNum;
    case StaffColumn::Name:
        return member.name;
    case StaffColumn::Job:
        return member.jobName;
    case StaffColumn::Ratings:
        return QString::number(member.ratings);
    case StaffColumn::Average:
        return member.rated() ? formatAverage(member.average()) : QString();
    case StaffColumn::FairScore:
        return member.rated() ? formatAverage(member.fairScore) : QString();
    case StaffColumn::OtherScores:
        return QString::number(member.otherScores);
    case StaffColumn::LastRating:
        return formatTime(member.lastRating);
    default:
        // Only Score0 to Score5 may arrive here: the difference is used directly as an index, 0 to
        // 5, without a check.
        return QString::number(member.perScore[column - StaffColumn::Score0]);
    }
}

QVariant staffSortKey(const StaffFigures& member, int column) {
    switch (column) {
    case StaffColumn::Rank:
        // Unrated members have no rank and come after the last one.
        return member.rated() ? member.rank : std::numeric_limits<int>::max();
    // These columns are text, so what is shown is also what is sorted.
    case StaffColumn::Number:
    case StaffColumn::Name:
    case StaffColumn::Job:
        return staffCell(member, column);
    case StaffColumn::Ratings:
        return member.ratings;
    case StaffColumn::Average:
        // The blank cell of an unrated member becomes NoValue here, which keeps the column's keys
        // numeric and puts such members below those with an average.
        return member.rated() ? member.average() : NoValue;
    case StaffColumn::FairScore:
        return member.rated() ? member.fairScore : NoValue;
    case StaffColumn::OtherScores:
        return member.otherScores;
    case StaffColumn::LastRating:
        return timeKey(member.lastRating);
    default:
        return member.perScore[column - StaffColumn::Score0];
    }
}

// Works by exclusion: rank, counts, averages and the score columns are numbers because they are
// not listed. A new text column must be added here. The staff number is an identifier kept as
// text, even if it consists of digits.
bool isStaffNumberColumn(int column) {
    return column != StaffColumn::Number && column != StaffColumn::Name &&
           column != StaffColumn::Job && column != StaffColumn::LastRating;
}

QString jobHeader(int column) {
    switch (column) {
    case JobColumn::Number:
        return QStringLiteral("职务编号");
    case JobColumn::Name:
        return QStringLiteral("职务");
    case JobColumn::StaffCount:
        return QStringLiteral("在职员工");
    case JobColumn::RatedStaff:
        return QStringLiteral("被评员工");
    case JobColumn::Ratings:
        return QStringLiteral("评分次数");
    case JobColumn::Average:
        return QStringLiteral("平均分");
    // Stands for LastRating, the one column without a case; the default branches of jobCell and
    // jobSortKey do the same and have to stay in step.
    default:
        return QStringLiteral("最近评分时间");
    }
}

QString jobCell(const JobFigures& job, int column) {
    switch (column) {
    case JobColumn::Number:
        return job.jobNum;
    case JobColumn::Name:
        return job.jobName;
    case JobColumn::StaffCount:
        return QString::number(job.staffCount);
    case JobColumn::RatedStaff:
        return QString::number(job.ratedStaff);
    case JobColumn::Ratings:
        return QString::number(job.ratings);
    case JobColumn::Average:
        // A job without ratings has no average, so the cell stays blank and average() is not
        // called. jobSortKey tests the same condition, so blank cells and NoValue keys go
        // together.
        return job.ratings > 0 ? formatAverage(job.average()) : QString();
    default:
        return formatTime(job.lastRating);
    }
}

QVariant jobSortKey(const JobFigures& job, int column) {
    switch (column) {
    case JobColumn::Number:
    case JobColumn::Name:
        return jobCell(job, column);
    case JobColumn::StaffCount:
        return job.staffCount;
    case JobColumn::RatedStaff:
        return job.ratedStaff;
    case JobColumn::Ratings:
        return job.ratings;
    case JobColumn::Average:
        return job.ratings > 0 ? job.average() : NoValue;
    default:
        return timeKey(job.lastRating);
    }
}

// By exclusion, as for the staff columns: what is not named here counts as a number.
bool isJobNumberColumn(int column) {
    return column != JobColumn::Number && column != JobColumn::Name &&
           column != JobColumn::LastRating;
}

QString trendHeader(int column) {
    switch (column) {
    case TrendColumn::Period:
        return QStringLiteral("期间");
    case TrendColumn::From:
        return QStringLiteral("起始日期");
    case TrendColumn::To:
        return QStringLiteral("截止日期");
    case TrendColumn::Ratings:
        return QStringLiteral("评分次数");
    default:
        return QStringLiteral("平均分");
    }
}

QString trendPeriodName(const TrendPoint& point, TrendStep step) {
    if (step == TrendStep::Month)
        return QStringLiteral("%1年%2月").arg(point.from.year()).arg(point.from.month());
    // The year has to come from weekNumber(), since an ISO week at the turn of the year can belong
    // to the other year. For example, 30 December 2024 lies in week 1 of 2025 and gives
    // “2025年第1周”; point.from.year() would give 2024.
    int year = 0;
    const int week = point.from.weekNumber(&year);
    return QStringLiteral("%1年第%2周").arg(year).arg(week);
}

// `step` matters only for the name of the period; the other columns read the same for months and
// weeks.
QString trendCell(const TrendPoint& point, TrendStep step, int column) {
    switch (column) {
    case TrendColumn::Period:
        return trendPeriodName(point, step);
    case TrendColumn::From:
        return formatDay(point.from);
    case TrendColumn::To:
        return formatDay(point.to);
    case TrendColumn::Ratings:
        return QString::number(point.ratings);
    default:
        return point.rated() ? formatAverage(point.average()) : QString();
    }
}

QVariant trendSortKey(const TrendPoint& point, int column) {
    switch (column) {
    case TrendColumn::Ratings:
        return point.ratings;
    case TrendColumn::Average:
        return point.rated() ? point.average() : NoValue;
    case TrendColumn::To:
        return point.to.toJulianDay();
    // Period shares the key of From, so periods sort by time. Sorted by their names, “2024年10月”
    // would come before “2024年3月”.
    default:
        return point.from.toJulianDay();
    }
}

bool isTrendNumberColumn(int column) {
    return column == TrendColumn::Ratings || column == TrendColumn::Average;
}

QString counterHeader(int column) {
    switch (column) {
    case CounterColumn::Address:
        return QStringLiteral("终端地址");
    case CounterColumn::Ratings:
        return QStringLiteral("评分次数");
    case CounterColumn::Today:
        return QStringLiteral("今天");
    case CounterColumn::LastSevenDays:
        return QStringLiteral("最近 7 天");
    case CounterColumn::LastRating:
        return QStringLiteral("最近评分时间");
    // Stands for State, as do the default branches of counterCell and counterSortKey.
    default:
        return QStringLiteral("状态");
    }
}

QString counterCell(const CounterFigures& counter, int column) {
    switch (column) {
    case CounterColumn::Address:
        return counter.address;
    case CounterColumn::Ratings:
        return QString::number(counter.ratings);
    case CounterColumn::Today:
        return QString::number(counter.today);
    case CounterColumn::LastSevenDays:
        return QString::number(counter.lastSevenDays);
    case CounterColumn::LastRating:
        return formatTime(counter.lastRating);
    default:
        // The length of the silence is written with one decimal: 3.46 working days read “已 3.5
        // 个工作日没有评分”.
        return counter.silent ? QStringLiteral("已 %1 个工作日没有评分")
                                    .arg(QString::number(counter.silentWorkingDays, 'f', 1))
                              : QStringLiteral("正常");
    }
}

QVariant counterSortKey(const CounterFigures& counter, int column) {
    switch (column) {
    case CounterColumn::Address:
        return counterCell(counter, column);
    case CounterColumn::Ratings:
        return counter.ratings;
    case CounterColumn::Today:
        return counter.today;
    case CounterColumn::LastSevenDays:
        return counter.lastSevenDays;
    case CounterColumn::LastRating:
        return timeKey(counter.lastRating);
    default:
        // Silent counters are ordered by how long they have been silent, and the others share
        // NoValue. Sorted in descending order, the longest silence comes first and the normal
        // counters last.
        return counter.silent ? counter.silentWorkingDays : NoValue;
    }
}

// State is not listed although its sort key is a number, because its cell is a phrase.
bool isCounterNumberColumn(int column) {
    return column == CounterColumn::Ratings || column == CounterColumn::Today ||
           column == CounterColumn::LastSevenDays;
}

QString fairScoreExplanation() {
    // A single arg() call replaces all three %1, so the text follows PriorWeight by itself. If the
    // weight were 10 and the overall average 4, a member with two ratings of 5 would get (10 × 4 +
    // 10) ÷ (10 + 2), about 4.17.
    return QStringLiteral("公平排名分 = (%1 × 总平均分 + 个人总分) ÷ (%1 + 个人评分次数)\n"
                          "相当于先给每位员工加上 %1 次“总平均分”的评分再求平均："
                          "评分次数少时接近总平均分，评分越多越接近本人的平均分。\n"
                          "这样只有两三次满分的员工不会排在长期稳定好评的员工前面。")
        .arg(ReportFigures::PriorWeight);
}

namespace {

// A table of `count` columns over `items`, with the texts of `header` and `cell`.
template <typename Item, typename Header, typename Cell, typename IsNumber>
TextTable makeTable(const QList<Item>& items, const QList<int>& columns, Header header, Cell cell,
                    IsNumber isNumber) {
    TextTable table;
    // Headers and number flags are filled in the same pass, so both have one entry per column in
    // the order of `columns`. They are there even when `items` is empty.
    for (int column : columns) {
        table.headers << header(column);
        table.numbers << isNumber(column);
    }
    table.rows.reserve(items.size());
    // Rows keep the order of `items`, and each gets a cell for every column, blank ones included,
    // so that cells stay under their headers.
    for (const Item& item : items) {
        QStringList row;
        row.reserve(columns.size());
        for (int column : columns)
            row << cell(item, column);
        table.rows << row;
    }
    return table;
}

// Gives 0 to count - 1. This relies on the column enums starting at 0, having no gaps and ending
// with Count: JobColumn::Count is 7 and yields 0 to 6.
QList<int> allColumns(int count) {
    QList<int> columns;
    for (int column = 0; column < count; ++column)
        columns << column;
    return columns;
}

} // namespace

// The caller chooses the columns, and their order in the list is their order in the table.
TextTable staffTable(const QList<StaffFigures>& staff, const QList<int>& columns) {
    return makeTable(staff, columns, staffHeader, staffCell, isStaffNumberColumn);
}

TextTable jobTable(const QList<JobFigures>& jobs) {
    return makeTable(jobs, allColumns(JobColumn::Count), jobHeader, jobCell, isJobNumberColumn);
}

// The list is taken by value, so the caller's own order is untouched. Numbers are compared as
// text, which puts “10” before “9”; jobs that compare equal keep their order.
QList<JobFigures> jobsByNumber(QList<JobFigures> jobs) {
    std::stable_sort(jobs.begin(), jobs.end(), [](const JobFigures& a, const JobFigures& b) {
        return QString::localeAwareCompare(a.jobNum, b.jobNum) < 0;
    });
    return jobs;
}

TextTable trendTable(const TrendFigures& trend) {
    // Binds the step, because makeTable calls a cell function with an item and a column only.
    // Capturing by reference is enough: makeTable is done with the lambda before `trend` can go.
    const auto cell = [&trend](const TrendPoint& point, int column) {
        return trendCell(point, trend.step, column);
    };
    return makeTable(trend.points, allColumns(TrendColumn::Count), trendHeader, cell,
                     isTrendNumberColumn);
}

QString caseStateName(const QString& state) {
    if (state == FollowUp::OpenState)
        return QStringLiteral("待处理");
    if (state == FollowUp::WorkingState)
        return QStringLiteral("处理中");
    if (state == FollowUp::ClosedState)
        return QStringLiteral("已办结");
    if (state == FollowUp::SetAsideState)
        return QStringLiteral("已作废");
    // An unknown code is shown as it is rather than as a blank.
    return state;
}

TextTable caseTable(const QList<FollowUpCase>& cases,
                    const std::function<QString(const QString&)>& staffName,
                    const std::function<QString(const QString&)>& jobName) {
    // Indexed by CaseColumn, so the eleven texts must stay in the order of that enum and match its
    // Count.
    static const QStringList headers{
        QStringLiteral("员工编号"), QStringLiteral("姓名"),          QStringLiteral("评分时间"),
        QStringLiteral("评分终端"), QStringLiteral("职务"),          QStringLiteral("分数"),
        QStringLiteral("留言"),     QStringLiteral("状态"),          QStringLiteral("到期日"),
        QStringLiteral("超期"),     QStringLiteral("原因或处理情况")};
    const auto cell = [&](const FollowUpCase& item, int column) -> QString {
        switch (column) {
        case CaseColumn::Number:
            return item.rating.wkNum;
        case CaseColumn::Name:
            return staffName(item.rating.wkNum);
        case CaseColumn::RatedAt:
            return formatTime(item.ratedAt);
        case CaseColumn::Address:
            return item.rating.clientIp;
        case CaseColumn::Job:
            return jobName(item.jobNum);
        case CaseColumn::Score:
            return formatScore(item.score);
        case CaseColumn::Comment:
            // Line breaks and runs of spaces become single spaces, so a comment of several lines
            // stays on one line in its cell.
            return item.memo.simplified();
        case CaseColumn::State:
            return caseStateName(item.state);
        case CaseColumn::Due:
            // A rating that was set aside has no date to be met, so the cell stays blank.
            return item.state == FollowUp::SetAsideState
                       ? QString()
                       : item.due.toString(QStringLiteral("yyyy-MM-dd"));
        case CaseColumn::Overdue:
            return item.overdue ? QStringLiteral("是") : QString();
        case CaseColumn::Note:
            return item.note;
        }
        // Reached only for an index outside CaseColumn, since each of its columns returns above.
        return {};
    };
    return makeTable(
        cases, allColumns(CaseColumn::Count), [](int column) { return headers[column]; }, cell,
        [](int column) { return column == CaseColumn::Score; });
}

TextTable counterTable(const QList<CounterFigures>& counters) {
    return makeTable(counters, allColumns(CounterColumn::Count), counterHeader, counterCell,
                     isCounterNumberColumn);
}
