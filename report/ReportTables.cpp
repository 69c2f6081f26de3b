/*
 * Translates the figures of a staff member or a job into table columns. For a column number there
 * is a heading, the text of the cell, a key to sort by and the answer whether it holds numbers.
 * Text and key are kept apart so that rows are ordered by the value itself and not by its
 * formatted text. The switches of each table depend on the same column numbers, and their default
 * branches stand for real columns: the score columns for staff, the last rating for jobs. A new
 * column therefore needs its own case in each of them.
 */
#include "ReportTables.h"

#include <limits>

namespace {

// lowest() is the most negative double; min() would be the smallest positive one and would sort
// above an average of 0.
constexpr double NoValue = std::numeric_limits<double>::lowest();

// A missing time becomes the smallest 64-bit number, the same type as a real key, so the column
// compares as numbers throughout.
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
        // Covers Score0 to Score5 by their distance from Score0, so Score0 + 3 is headed as score
        // 3.
        return QStringLiteral("%1分").arg(column - StaffColumn::Score0);
    }
}

// An unrated member gets blank cells for rank, average and fair score, but a plain 0 for the
// number of ratings, because a count of none is a real value and an average of none is not.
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
        // The column must lie between Score0 and Score5 here, since the difference is used as an
        // index without a check. Count is not a valid column.
        return QString::number(member.perScore[column - StaffColumn::Score0]);
    }
}

// Each column yields keys of a single type, also for unrated members, so that two rows can be
// compared directly.
QVariant staffSortKey(const StaffFigures& member, int column) {
    switch (column) {
    case StaffColumn::Rank:
        // Unrated members have no rank and come after the last one.
        return member.rated() ? member.rank : std::numeric_limits<int>::max();
    case StaffColumn::Number:
    case StaffColumn::Name:
    case StaffColumn::Job:
        return staffCell(member, column);
    case StaffColumn::Ratings:
        return member.ratings;
    case StaffColumn::Average:
        // Uses the unformatted average, so a difference that the cell text does not show can still
        // decide the order.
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

// Lists the text and time columns and takes the rest as numbers, so a new text column has to be
// added here.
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
        // The test on the number of ratings comes first, so that no average is asked of a job
        // without ratings.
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

bool isJobNumberColumn(int column) {
    return column != JobColumn::Number && column != JobColumn::Name &&
           column != JobColumn::LastRating;
}

// A single arg() call replaces all places marked %1, so the text follows a change of PriorWeight
// by itself. To see the effect, take a weight of 10 and an overall mean of 4: a member with two
// ratings of 5 gets (10 × 4 + 10) ÷ (10 + 2), about 4.17, and one with ninety ratings of 5 gets
// (40 + 450) ÷ 100 = 4.9.
QString fairScoreExplanation() {
    return QStringLiteral("公平排名分 = (%1 × 总平均分 + 个人总分) ÷ (%1 + 个人评分次数)\n"
                          "相当于先给每位员工加上 %1 次“总平均分”的评分再求平均："
                          "评分次数少时接近总平均分，评分越多越接近本人的平均分。\n"
                          "这样只有两三次满分的员工不会排在长期稳定好评的员工前面。")
        .arg(ReportFigures::PriorWeight);
}
