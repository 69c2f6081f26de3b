/*
 * Computes what the reports show: the ranked staff table, the job totals, the comments and the
 * ratings per week or month. The sums come from the summary when RatingSummary calls it complete
 * and otherwise from the ratings themselves; both ways yield the same row types, so the steps
 * after them do not differ. FiguresBuilder joins the sums with the staff and job lists, and
 * loadTrend lays them out over an unbroken run of periods. The loaders share one query object:
 * each sets the connection first, and each read closes the query before the next statement.
 */
#include "ReportFigures.h"

#include "Errors.h"
#include "FollowUp.h"
#include "Query.h"
#include "RatingSummary.h"
#include "ReportSql.h"
#include "SharedSql.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace {

// Numbers compare without regard to case on both engines, so the figures join them the same way.
QString key(const QString& number) {
    return number.toCaseFolded();
}

QString dayText(const QDate& day) {
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

// One row of the grouping: the ratings of one staff member under one job.
struct RatingGroup {
    QString wkNum;
    QString jobNum;
    int ratings = 0;
    double total = 0;
    ScoreCounts perScore{};
    QDateTime lastRating;
};

// The rows of an opened grouping, closed afterwards.
QList<RatingGroup> readGroupRows(Query& query) {
    // The columns of the counts per score, named once: a name made per row and score cost a third
    // of reading the rows.
    static const std::array<QString, 6> scoreColumns = [] {
        std::array<QString, 6> columns;
        for (int score = 0; score <= 5; ++score)
            columns[score] = QStringLiteral("score%1").arg(score);
        return columns;
    }();
    QList<RatingGroup> groups;
    for (; !query.eof(); query.next()) {
        RatingGroup group;
        group.wkNum = query.fieldText(QStringLiteral("wknum"));
        group.jobNum = query.fieldText(QStringLiteral("jobnum"));
        group.ratings = query.fieldInt(QStringLiteral("ratings"));
        // Read as text and converted, because a sum of scores may have decimals that fieldInt
        // could not give.
        group.total = query.fieldText(QStringLiteral("total")).toDouble();
        for (int score = 0; score <= 5; ++score)
            group.perScore[score] = query.fieldInt(scoreColumns[score]);
        group.lastRating = query.fieldDateTime(QStringLiteral("lastrating"));
        groups << group;
    }
    query.close();
    return groups;
}

// Groups straight from the ratings. conditionsOf and bindFilter test the same three fields, so the
// conditions switched on in the statement and the values bound to it agree; change one only with
// the other. setAsideKnown uses the same query and is asked before the statement is set.
QList<RatingGroup> readRatingGroups(Query& query, const ReportFilter& filter) {
    ReportSql::Conditions conditions = conditionsOf(filter);
    conditions.setAsideKnown = FollowUp::setAsideKnown(query);
    query.setSql(ReportSql::ratingGroups(query.engine(), conditions));
    bindFilter(query, filter);
    query.open();
    return readGroupRows(query);
}

// What of the summary a filter reads: the whole months within its days, and the days before and
// after them; each "to" is the first day after.
struct SummaryPlan {
    ReportSql::SummaryParts parts;
    // Placeholders with their days, in step with `parts`: a part switched on there needs its bound
    // here.
    QList<std::pair<QString, QDate>> bounds;
};

QDate firstOfMonth(const QDate& day) {
    return QDate(day.year(), day.month(), 1);
}

// Splits the filter's days so that whole months can be read as months. 2024-01-15 to 2024-03-10
// becomes the months from 2024-02-01 to before 2024-03-01, a first run of days from 2024-01-15 to
// before 2024-02-01 and a second from 2024-03-01 to before 2024-03-11.
SummaryPlan planSummary(const ReportFilter& filter) {
    SummaryPlan plan;
    plan.parts.job = !filter.jobNum.isEmpty();
    const QDate start = filter.from;
    // With the day after as the end, a range up to the last of a month needs no extra days:
    // 2024-03-31 becomes 2024-04-01, which is already the first of a month.
    const QDate end = filter.to.isValid() ? filter.to.addDays(1) : QDate();
    // The first month wholly in the range, and the month after the last one.
    const QDate wholeFrom =
        !start.isValid() || start.day() == 1 ? start : firstOfMonth(start).addMonths(1);
    const QDate wholeTo = end.isValid() ? firstOfMonth(end) : QDate();
    const auto addDays = [&](const QDate& from, const QDate& to) {
        // An empty run is left out altogether. Numbers are given only to runs that are added, so
        // they go up from 1 without a gap even when the days before the months are missing.
        if (from >= to)
            return;
        const int run = ++plan.parts.dayRuns;
        plan.bounds << std::pair{QStringLiteral(":dayFrom%1").arg(run), from}
                    << std::pair{QStringLiteral(":dayTo%1").arg(run), to};
    };
    // No whole month fits, so one run of days covers everything. Without this return, 2024-01-10
    // to 2024-01-20 would be split into 01-10 to 02-01 and 01-01 to 01-21, two runs that overlap
    // and reach beyond the filter.
    if (start.isValid() && end.isValid() && wholeFrom >= wholeTo) {
        addDays(start, end);
        return plan;
    }
    plan.parts.months = true;
    // A filter without a first day has no days before its months; the months are then open at the
    // start, and likewise at the end below.
    if (wholeFrom.isValid()) {
        plan.parts.monthFrom = true;
        plan.bounds << std::pair{QStringLiteral(":monthFrom"), wholeFrom};
        addDays(start, wholeFrom);
    }
    if (wholeTo.isValid()) {
        plan.parts.monthTo = true;
        plan.bounds << std::pair{QStringLiteral(":monthTo"), wholeTo};
        addDays(wholeTo, end);
    }
    return plan;
}

// Leaves out the staff number: a caller that sets `parts.staff` binds it with bindStaff.
void bindPlan(Query& query, const SummaryPlan& plan, const ReportFilter& filter) {
    for (const auto& [placeholder, day] : plan.bounds)
        query.bind(placeholder, day.toString(QStringLiteral("yyyy-MM-dd")));
    if (plan.parts.job)
        query.bind(QStringLiteral(":jobNum"), filter.jobNum);
}

// Gives the same kind of rows as readRatingGroups, but from the summary, so it is called only when
// the summary is complete.
QList<RatingGroup> readSummedGroups(Query& query, const ReportFilter& filter) {
    const SummaryPlan plan = planSummary(filter);
    query.setSql(ReportSql::summedRatingGroups(query.engine(), plan.parts));
    bindPlan(query, plan, filter);
    query.open();
    return readGroupRows(query);
}

// A row of WkInfo.
struct StaffRow {
    QString wkNum;
    QString name;
    QString jobNum;
};

// Reads the whole list before returning, since the callers need the query free for their next
// statement.
QList<StaffRow> readStaffRows(Query& query) {
    query.setSql(ReportSql::staffMembers());
    query.open();
    QList<StaffRow> rows;
    for (; !query.eof(); query.next())
        rows << StaffRow{query.fieldText(QStringLiteral("wknum")),
                         query.fieldText(QStringLiteral("wkname")),
                         query.fieldText(QStringLiteral("jobnum"))};
    query.close();
    return rows;
}

QList<JobTitle> readJobTitles(Query& query) {
    query.setSql(ReportSql::jobTitles());
    query.open();
    QList<JobTitle> titles;
    for (; !query.eof(); query.next())
        titles << JobTitle{query.fieldText(QStringLiteral("jobnum")),
                           query.fieldText(QStringLiteral("jobname"))};
    query.close();
    return titles;
}

// Builds the figures from the three reads; the lists keep the order in which members and jobs
// were first seen.
class FiguresBuilder {
public:
    // A name has to be stored before job() is called for its number, because job() takes a number
    // without a name for a deleted job. Of titles with the same number the first keeps its name.
    // Making every job here also puts the known ones ahead of the deleted ones.
    explicit FiguresBuilder(const QList<JobTitle>& titles) {
        for (const JobTitle& title : titles) {
            if (!jobNames_.contains(key(title.jobNum)))
                jobNames_.insert(key(title.jobNum), title.jobName);
            job(title.jobNum);
        }
    }

    // A member of WkInfo; `listed` lists them even without ratings.
    void addStaffMember(const StaffRow& row, bool listed) {
        // All members have to be added before the first ratings: staffMember() consults the roster
        // only when it makes a line, and a member who came later would stay marked as deleted. The
        // job's headcount includes members who are not listed.
        roster_.insert(key(row.wkNum), row);
        ++job(row.jobNum).staffCount;
        if (listed)
            staffMember(row.wkNum);
    }

    void addRatings(const RatingGroup& group) {
        // This reference points into staff_ and has to outlast the whole method. That holds
        // because nothing below adds a member; job() appends to jobs_ only.
        StaffFigures& member = staffMember(group.wkNum);
        // A member who is gone shows the job of the latest rating; of jobs rated at the same
        // latest moment, the one with the lowest number, whichever order the groups came in.
        const bool newer = group.lastRating > member.lastRating;
        const bool asNew =
            group.lastRating == member.lastRating && key(group.jobNum) < key(member.jobNum);
        // Decided before addTo, which moves the count and the latest time on. The test for no
        // ratings lets the first group set the job even when its time is invalid. Members found in
        // WkInfo keep the job they have there.
        if (member.deletedStaff && (member.ratings == 0 || newer || asNew))
            setJob(member, group.jobNum);
        addTo(member, group);

        // A member rated under two jobs has one line with both sums, while each job receives only
        // its own group.
        JobFigures& jobFigures = job(group.jobNum);
        jobFigures.ratings += group.ratings;
        jobFigures.total += group.total;
        jobFigures.lastRating = later(jobFigures.lastRating, group.lastRating);
        // An engine may group spellings of one number apart; the member counts once all the same.
        QSet<QString>& rated = ratedStaff_[key(group.jobNum)];
        rated.insert(key(group.wkNum));
        jobFigures.ratedStaff = int(rated.size());
    }

    // Moves the staff list out, so a builder can be finished only once. The overall mean has to be
    // known before ranking, as every fair score is drawn towards it.
    ReportFigures finish(const QList<JobTitle>& titles, const ReportFilter& filter) {
        ReportFigures figures;
        figures.jobTitles = titles;
        double total = 0;
        for (const StaffFigures& member : std::as_const(staff_)) {
            figures.totalRatings += member.ratings;
            total += member.total;
        }
        // Without ratings the mean is 0 rather than a division by zero.
        figures.overallMean = figures.totalRatings > 0 ? total / figures.totalRatings : 0;
        figures.staff = std::move(staff_);
        rank(figures.staff, figures.overallMean);
        for (const JobFigures& jobFigures : std::as_const(jobs_)) {
            // The other jobs are in the list too, made from the titles and the staff rows, and are
            // dropped only here.
            if (filter.jobNum.isEmpty() || key(jobFigures.jobNum) == key(filter.jobNum))
                figures.jobs << jobFigures;
        }
        return figures;
    }

private:
    // A valid time wins over an invalid one, whichever side it is on.
    static QDateTime later(const QDateTime& a, const QDateTime& b) {
        if (!a.isValid())
            return b;
        return b.isValid() && b > a ? b : a;
    }

    static void addTo(StaffFigures& member, const RatingGroup& group) {
        member.ratings += group.ratings;
        member.total += group.total;
        int whole = 0;
        for (int score = 0; score <= 5; ++score) {
            member.perScore[score] += group.perScore[score];
            whole += group.perScore[score];
        }
        // What the six counts do not cover: a group of 10 ratings with 9 counted at scores 0 to 5
        // adds 1.
        member.otherScores += group.ratings - whole;
        member.lastRating = later(member.lastRating, group.lastRating);
    }

    // Fair scores in ranking order; a score that is no number (a NaN stored by an earlier
    // version makes every sum NaN) comes after every number, and two of them tie, so that the
    // order is the same whichever order the members came in.
    static bool sameScore(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }
    // A plain a > b is false both ways when one side is NaN, which would make NaN equal to every
    // number and break the consistent ordering that std::stable_sort requires.
    static bool betterScore(double a, double b) {
        if (std::isnan(a) || std::isnan(b))
            return !std::isnan(a) && std::isnan(b);
        return a > b;
    }

    // The fair scores are set before the sort that uses them. Members without ratings go to the
    // end, which lets the numbering stop at the first of them.
    static void rank(QList<StaffFigures>& staff, double overallMean) {
        for (StaffFigures& member : staff) {
            if (member.rated())
                member.fairScore = fairScore(member.total, member.ratings, overallMean);
        }
        std::stable_sort(staff.begin(), staff.end(),
                         [](const StaffFigures& a, const StaffFigures& b) {
                             if (a.rated() != b.rated())
                                 return a.rated();
                             if (!sameScore(a.fairScore, b.fairScore))
                                 return betterScore(a.fairScore, b.fairScore);
                             if (a.ratings != b.ratings)
                                 return a.ratings > b.ratings;
                             return key(a.wkNum) < key(b.wkNum);
                         });
        // Equal fair scores share a rank and the next rank skips ahead: 4.6, 4.5, 4.5, 4.2 are
        // ranked 1, 2, 2, 4. The number of ratings settles the order among ties, not their rank.
        for (int i = 0; i < staff.size() && staff[i].rated(); ++i) {
            const bool tied = i > 0 && sameScore(staff[i].fairScore, staff[i - 1].fairScore);
            staff[i].rank = tied ? staff[i - 1].rank : i + 1;
        }
    }

    // Sets number, name and deleted mark together, so that they do not drift apart.
    void setJob(StaffFigures& member, const QString& jobNum) {
        member.jobNum = jobNum;
        member.deletedJob = !jobNames_.contains(key(jobNum));
        member.jobName = member.deletedJob ? DeletedJobName : jobNames_.value(key(jobNum));
    }

    // The member's line, made on first use from WkInfo, or as a deleted member.
    StaffFigures& staffMember(const QString& wkNum) {
        auto found = staffIndex_.constFind(key(wkNum));
        if (found != staffIndex_.constEnd())
            return staff_[*found];
        // The size before the append is the position the new line will get. The reference returned
        // holds only until another member is added, when the list may move its elements.
        staffIndex_.insert(key(wkNum), int(staff_.size()));
        StaffFigures member;
        auto row = roster_.constFind(key(wkNum));
        if (row != roster_.constEnd()) {
            member.wkNum = row->wkNum;
            member.name = row->name;
            setJob(member, row->jobNum);
        } else {
            member.wkNum = wkNum;
            member.name = DeletedStaffName;
            member.deletedStaff = true;
        }
        staff_ << member;
        return staff_.last();
    }

    // Works as staffMember() does, with the same limit on the reference returned. A number that no
    // title has still gets a line, marked as deleted, so its ratings are not lost from the job
    // totals.
    JobFigures& job(const QString& jobNum) {
        auto found = jobIndex_.constFind(key(jobNum));
        if (found != jobIndex_.constEnd())
            return jobs_[*found];
        jobIndex_.insert(key(jobNum), int(jobs_.size()));
        JobFigures figures;
        figures.jobNum = jobNum;
        figures.deletedJob = !jobNames_.contains(key(jobNum));
        figures.jobName = figures.deletedJob ? DeletedJobName : jobNames_.value(key(jobNum));
        jobs_ << figures;
        return jobs_.last();
    }

    // The hashes here are keyed by key(), so a lookup with a number as it was read can miss. The
    // two index maps hold positions in the lists, which stay right because lines are only appended
    // until finish().
    QHash<QString, QString> jobNames_;
    QHash<QString, StaffRow> roster_;
    QHash<QString, QSet<QString>> ratedStaff_; // by job
    QList<StaffFigures> staff_;
    QHash<QString, int> staffIndex_;
    QList<JobFigures> jobs_;
    QHash<QString, int> jobIndex_;
};

} // namespace

// Covers only what the filter itself says; an invalid day means no bound. Callers add `staff` and
// `setAsideKnown` themselves.
ReportSql::Conditions conditionsOf(const ReportFilter& filter) {
    ReportSql::Conditions conditions;
    conditions.from = filter.from.isValid();
    conditions.to = filter.to.isValid();
    conditions.job = !filter.jobNum.isEmpty();
    return conditions;
}

// The upper bound is the day after the last one, so that ratings made during that last day come
// before it: a filter to 2024-05-31 binds 2024-06-01.
void bindFilter(Query& query, const ReportFilter& filter) {
    if (filter.from.isValid())
        query.bind(QStringLiteral(":fromTime"), dayText(filter.from));
    if (filter.to.isValid())
        query.bind(QStringLiteral(":toTime"), dayText(filter.to.addDays(1)));
    if (!filter.jobNum.isEmpty())
        query.bind(QStringLiteral(":jobNum"), filter.jobNum);
}

// Counts as if each member had PriorWeight more ratings at the overall mean, so a few ratings stay
// near the mean and many outweigh it. Were the weight 10 and the mean 4, two ratings of 5 would
// give (40 + 10) / 12 = 4.17 and a hundred of them (40 + 500) / 110 = 4.91.
double fairScore(double total, int ratings, double overallMean) {
    const double weight = ReportFigures::PriorWeight;
    return (weight * overallMean + total) / (weight + ratings);
}

ReportFigures loadReportFigures(Query& query, const QString& dbConnStr,
                                const ReportFilter& filter) {
    query.setConnStr(dbConnStr);
    // The order of the reads matters: the builder needs the titles to name jobs and the staff rows
    // to recognise members before it is given ratings.
    const QList<JobTitle> titles = readJobTitles(query);
    FiguresBuilder builder(titles);

    // Members without ratings in the filter are listed when they hold the job filtered for.
    for (const StaffRow& row : readStaffRows(query)) {
        const bool listed = filter.jobNum.isEmpty() || key(row.jobNum) == key(filter.jobNum);
        builder.addStaffMember(row, listed);
    }

    // Asked once and kept, so that `fromSummary` tells which source the sums really came from.
    const bool summed = RatingSummary::state(query) == RatingSummary::State::Complete;
    for (const RatingGroup& group :
         summed ? readSummedGroups(query, filter) : readRatingGroups(query, filter))
        builder.addRatings(group);
    ReportFigures figures = builder.finish(titles, filter);
    figures.fromSummary = summed;
    return figures;
}

QList<JobTitle> loadJobTitles(Query& query, const QString& dbConnStr) {
    query.setConnStr(dbConnStr);
    return readJobTitles(query);
}

QString jobNameOf(const QList<JobTitle>& titles, const QString& jobNum) {
    for (const JobTitle& title : titles) {
        if (title.jobNum.toCaseFolded() == jobNum.toCaseFolded())
            return title.jobName;
    }
    return DeletedJobName;
}

// Numbers are tried over the whole list before any name, so a text that is one job's number and
// another job's title finds the number. Names may repeat, and only a name held by exactly one job
// is accepted.
JobTitle findJob(const QList<JobTitle>& titles, const QString& name) {
    for (const JobTitle& title : titles) {
        if (key(title.jobNum) == key(name))
            return title;
    }
    QList<JobTitle> named;
    QStringList numbers;
    for (const JobTitle& title : titles) {
        if (key(title.jobName) == key(name)) {
            named << title;
            numbers << title.jobNum;
        }
    }
    if (named.isEmpty())
        throw AppError(QStringLiteral("没有名为“%1”的职务").arg(name));
    // Both texts go in with a single arg call, so that something like “%3” inside the name typed
    // is not itself replaced.
    if (named.size() > 1)
        throw AppError(QStringLiteral("有 %1 个职务都叫“%2”（编号 %3），请用职务编号指定")
                           .arg(named.size())
                           .arg(name, numbers.join(QStringLiteral("、"))));
    return named.first();
}

// An empty result means that the number is not in WkInfo, which is different from a member whose
// name is empty.
std::optional<QString> staffMemberName(Query& query, const QString& dbConnStr,
                                       const QString& wkNum) {
    query.setConnStr(dbConnStr);
    for (const StaffRow& row : readStaffRows(query)) {
        if (key(row.wkNum) == key(wkNum))
            return row.name;
    }
    return std::nullopt;
}

QDate loadServerToday(Query& query, const QString& dbConnStr) {
    query.setConnStr(dbConnStr);
    query.setSql(SharedSql::serverToday(query.engine()));
    query.open();
    const QDate today =
        QDate::fromString(query.fieldText(QStringLiteral("today")), QStringLiteral("yyyy-MM-dd"));
    query.close();
    // A text in another form fails here, so a caller that gets a date has a valid one.
    if (!today.isValid())
        throw DatabaseError(QStringLiteral("The server did not tell its date."));
    return today;
}

QList<RatingComment> loadComments(Query& query, const QString& dbConnStr, const QString& wkNum,
                                  const ReportFilter& filter) {
    ReportSql::Conditions conditions = conditionsOf(filter);
    conditions.staff = !wkNum.isEmpty();
    query.setConnStr(dbConnStr);
    conditions.setAsideKnown = FollowUp::setAsideKnown(query);
    // Asks for one character more than is shown. A memo longer than MemoLength is thereby known to
    // be cut, without reading the rest of it.
    query.setSql(ReportSql::comments(query.engine(), conditions, CommentLimit, MemoLength + 1));
    bindFilter(query, filter);
    if (conditions.staff)
        query.bind(QStringLiteral(":wkNum"), wkNum);
    query.open();
    QList<RatingComment> comments;
    for (; !query.eof(); query.next()) {
        RatingComment comment;
        comment.ratedAt = query.fieldDateTime(QStringLiteral("ratedat"));
        comment.score = query.fieldText(QStringLiteral("score")).toDouble();
        comment.wkNum = query.fieldText(QStringLiteral("wknum"));
        comment.jobNum = query.fieldText(QStringLiteral("jobnum"));
        comment.memo = query.fieldText(QStringLiteral("memo"));
        comment.rating = {comment.wkNum, query.fieldText(QStringLiteral("clientip")),
                          query.fieldText(QStringLiteral("ratedatkey"))};
        // Goes by whether the column is null, not by its text: a reason that is present but empty
        // still marks the rating as set aside.
        comment.setAside = !query.fieldIsNull(QStringLiteral("setasidereason"));
        comment.setAsideReason = query.fieldText(QStringLiteral("setasidereason"));
        if (comment.memo.size() > MemoLength) {
            comment.memo.truncate(MemoLength);
            comment.memoCut = true;
        }
        comments << comment;
    }
    query.close();
    return comments;
}

QString setAsideMark(const QString& reason) {
    return QStringLiteral("〔已作废：%1〕").arg(reason);
}

QString formatAverage(double value) {
    return QString::number(value, 'f', 2);
}

// Whole scores are written without decimals, others with two: 4 gives “4” and 3.5 gives “3.50”.
QString formatScore(double score) {
    if (score == double(qint64(score)))
        return QString::number(qint64(score));
    return QString::number(score, 'f', 2);
}

QString formatTime(const QDateTime& time) {
    if (!time.isValid())
        return {};
    // "yyyy-MM-dd HH:mm:ss" written directly: Qt's writers of a format text, or of ISO days and
    // times, cost several times as much, and the staff table shows a time in every row.
    const QDate day = time.date();
    const QTime clock = time.time();
    // A time with a four-digit year takes 19 characters, so it fits with room to spare.
    char text[32];
    const int length =
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", day.year(), day.month(),
                      day.day(), clock.hour(), clock.minute(), clock.second());
    return QString::fromLatin1(text, length);
}

QString formatDay(const QDate& day) {
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

// --- Trends -------------------------------------------------------------------------------------

namespace {

// Weeks start on Monday, day 1 in Qt. Thursday 2024-05-09 is day 4, and 1 - 4 = -3 days leads to
// Monday 2024-05-06.
QDate periodStart(const QDate& day, TrendStep step) {
    return step == TrendStep::Month ? firstOfMonth(day) : day.addDays(1 - day.dayOfWeek());
}

// Expects the first day of a period; starting from another day would miss the keys that
// readPeriods makes.
QDate nextPeriod(const QDate& start, TrendStep step) {
    return step == TrendStep::Month ? start.addMonths(1) : start.addDays(7);
}

struct PeriodSums {
    int ratings = 0;
    double total = 0;
};

// The rows of an opened statement of ratings over time, added up by the week or month of each
// row's period; closed afterwards. A period that is no day (a rating stored by hand with a time
// that is no time) belongs to no week or month.
QMap<QDate, PeriodSums> readPeriods(Query& query, TrendStep step) {
    // An ordered map, because loadTrend takes the first and last key as the ends of an open range.
    QMap<QDate, PeriodSums> sums;
    for (; !query.eof(); query.next()) {
        const QDate day =
            QDate::fromString(query.fieldText(QStringLiteral("period")).left(10), Qt::ISODate);
        if (!day.isValid())
            continue;
        // A row may stand for a day or a whole month; each is added under the first day of its
        // period, so loose days join the rest of their month.
        PeriodSums& period = sums[periodStart(day, step)];
        period.ratings += query.fieldInt(QStringLiteral("ratings"));
        period.total += query.fieldText(QStringLiteral("total")).toDouble();
    }
    query.close();
    return sums;
}

// Binds under the same test, a number that is not empty, by which the callers switch the staff
// condition on.
void bindStaff(Query& query, const QString& wkNum) {
    if (!wkNum.isEmpty())
        query.bind(QStringLiteral(":wkNum"), wkNum);
}

// Whole months and the days around them from the summary, as the staff table reads it.
QMap<QDate, PeriodSums> readSummedMonths(Query& query, const ReportFilter& filter,
                                         const QString& wkNum) {
    SummaryPlan plan = planSummary(filter);
    plan.parts.staff = !wkNum.isEmpty();
    query.setSql(ReportSql::summedRatingsOverTime(query.engine(), plan.parts));
    bindPlan(query, plan, filter);
    bindStaff(query, wkNum);
    query.open();
    // Fixed to months, since the sum of a whole month cannot be divided into weeks.
    return readPeriods(query, TrendStep::Month);
}

// Weeks cut across months, so this asks for sums per day. The statement's bounds are named
// :fromDay and :toDay, which is why bindFilter does not serve here.
QMap<QDate, PeriodSums> readSummedWeeks(Query& query, const ReportFilter& filter,
                                        const QString& wkNum) {
    ReportSql::Conditions conditions = conditionsOf(filter);
    conditions.staff = !wkNum.isEmpty();
    conditions.setAsideKnown = FollowUp::setAsideKnown(query);
    query.setSql(ReportSql::summedRatingsPerDay(query.engine(), conditions));
    if (filter.from.isValid())
        query.bind(QStringLiteral(":fromDay"), formatDay(filter.from));
    if (filter.to.isValid())
        query.bind(QStringLiteral(":toDay"), formatDay(filter.to.addDays(1)));
    if (conditions.job)
        query.bind(QStringLiteral(":jobNum"), filter.jobNum);
    bindStaff(query, wkNum);
    query.open();
    return readPeriods(query, TrendStep::Week);
}

// Works for both steps, as it starts from days and leaves the grouping to readPeriods.
QMap<QDate, PeriodSums> readRatingDays(Query& query, const ReportFilter& filter, TrendStep step,
                                       const QString& wkNum) {
    ReportSql::Conditions conditions = conditionsOf(filter);
    conditions.staff = !wkNum.isEmpty();
    conditions.setAsideKnown = FollowUp::setAsideKnown(query);
    query.setSql(ReportSql::ratingsPerDay(query.engine(), conditions));
    bindFilter(query, filter);
    bindStaff(query, wkNum);
    query.open();
    return readPeriods(query, step);
}

} // namespace

TrendFigures loadTrend(Query& query, const QString& dbConnStr, const ReportFilter& filter,
                       TrendStep step, const QString& wkNum) {
    query.setConnStr(dbConnStr);
    const bool summed = RatingSummary::state(query) == RatingSummary::State::Complete;
    QMap<QDate, PeriodSums> sums;
    if (!summed)
        sums = readRatingDays(query, filter, step, wkNum);
    else if (step == TrendStep::Month)
        sums = readSummedMonths(query, filter, wkNum);
    else
        sums = readSummedWeeks(query, filter, wkNum);

    TrendFigures trend;
    trend.step = step;
    trend.fromSummary = summed;
    // An end that the filter leaves open is taken from the first or last period with ratings.
    const QDate first = filter.from.isValid() ? periodStart(filter.from, step)
                                              : (sums.isEmpty() ? QDate() : sums.firstKey());
    const QDate last = filter.to.isValid() ? periodStart(filter.to, step)
                                           : (sums.isEmpty() ? QDate() : sums.lastKey());
    // Reached when an end is open and there are no ratings to supply it. With both days given, the
    // loop below still makes its points, all of them zero.
    if (!first.isValid() || !last.isValid())
        return trend;
    for (QDate start = first; start <= last; start = nextPeriod(start, step)) {
        TrendPoint point;
        // The outer periods shrink to the filter: months from 2024-01-15 to 2024-03-10 give
        // January from the 15th, the whole of February and March up to the 10th.
        point.from = filter.from.isValid() ? std::max(start, filter.from) : start;
        const QDate end = nextPeriod(start, step).addDays(-1);
        point.to = filter.to.isValid() ? std::min(end, filter.to) : end;
        // A period without ratings is not in the map and yields zero sums, so it keeps its point
        // and the line of periods has no gaps.
        const PeriodSums found = sums.value(start);
        point.ratings = found.ratings;
        point.total = found.total;
        trend.points << point;
    }
    return trend;
}
