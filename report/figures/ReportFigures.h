#pragma once

#include "FollowUpActions.h"
#include "ReportSql.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <optional>

class Query;

// The figures of the statistics program, loaded from the database into plain values. Nothing here
// knows about windows; the window only shows what these functions return.

// The ratings a report covers: whole days from `from` to `to`, both included (a null date leaves
// that end open), and the ratings made under one job (`jobNum`; empty for every job).
struct ReportFilter {
    QDate from;
    QDate to;
    QString jobNum;
};

// The conditions `filter` puts on the Report's statements (ReportSql.h), the ratings set aside not
// yet known; and their values, bound to a statement made with them.
ReportSql::Conditions conditionsOf(const ReportFilter& filter);
void bindFilter(Query& query, const ReportFilter& filter);

// How many ratings of each whole score 0 to 5.
using ScoreCounts = std::array<int, 6>;

struct StaffFigures {
    QString wkNum;
    QString name;
    QString jobNum;
    QString jobName;
    bool deletedStaff = false; // rated, but no longer in WkInfo
    bool deletedJob = false;   // the job number has no row in Jobs
    int ratings = 0;
    double total = 0; // sum of the scores
    ScoreCounts perScore{};
    int otherScores = 0; // ratings whose score is not a whole number from 0 to 5
    QDateTime lastRating;
    double fairScore = 0; // only meaningful when rated
    int rank = 0;         // 1 for the best fair score, equal scores share a rank; 0 when not rated

    bool rated() const { return ratings > 0; }
    double average() const { return ratings > 0 ? total / ratings : 0; }
};

struct JobFigures {
    QString jobNum;
    QString jobName;
    bool deletedJob = false;
    int staffCount = 0; // staff members in WkInfo with this job now
    int ratedStaff = 0; // staff members rated while in this job
    int ratings = 0;
    double total = 0;
    QDateTime lastRating;

    double average() const { return ratings > 0 ? total / ratings : 0; }
};

struct JobTitle {
    QString jobNum;
    QString jobName;
};

struct ReportFigures {
    // The fair ranking score is a Bayesian average: every member's ratings are counted together
    // with PriorWeight ratings at the overall mean, so a handful of top scores does not outrank a
    // long record of good ones: (PriorWeight × mean + total) / (PriorWeight + ratings).
    static constexpr double PriorWeight = 10;

    QList<StaffFigures> staff; // ranked: best fair score first, unrated members last
    QList<JobFigures> jobs;    // the job titles in the server's order, then jobs that are gone
    QList<JobTitle> jobTitles; // every row of Jobs, whatever the filter
    int totalRatings = 0;
    double overallMean = 0;
    // Read from the summary of the ratings; otherwise grouped from the ratings themselves, which
    // gives the same figures, only slower.
    bool fromSummary = false;
};

struct RatingComment {
    QDateTime ratedAt;
    double score = 0;
    QString wkNum;
    QString jobNum;
    QString memo;
    bool memoCut = false; // longer than MemoLength; memo holds the beginning
    FollowUp::RatingKey rating;
    bool setAside = false; // set aside for setAsideReason: it counts in no figure
    QString setAsideReason;
};

inline const QString DeletedStaffName = QStringLiteral("（已删除）");
inline const QString DeletedJobName = QStringLiteral("（已删除职务）");

// Reads the figures of `filter` through `query` on the database form `dbConnStr`: from the
// summary of the ratings that the database keeps (RatingSummary.h) where it is complete, otherwise
// by grouping every rating. Throws DatabaseError as the query does.
ReportFigures loadReportFigures(Query& query, const QString& dbConnStr, const ReportFilter& filter);

// Today by the database server's clock, in its time zone: the day the ratings stored now belong to,
// whatever the clock and time zone of the computer the statistics run on. Throws DatabaseError.
QDate loadServerToday(Query& query, const QString& dbConnStr);

// Every row of Jobs, in the order the server returns them. Throws DatabaseError.
QList<JobTitle> loadJobTitles(Query& query, const QString& dbConnStr);

// The job that `name` names among `titles`: a job number (without regard to case), or else a job
// title. Throws AppError, in words for the user, when none does or when several jobs bear the
// title.
JobTitle findJob(const QList<JobTitle>& titles, const QString& name);

// The title of job `jobNum` (without regard to case) among `titles`; DeletedJobName when none has
// the number.
QString jobNameOf(const QList<JobTitle>& titles, const QString& jobNum);

// The name of staff member `wkNum` in WkInfo; none when WkInfo has no such number.
std::optional<QString> staffMemberName(Query& query, const QString& dbConnStr,
                                       const QString& wkNum);

// The newest comments of staff member `wkNum` within `filter` (of everyone within it when
// `wkNum` is empty), at most CommentLimit, each cut to MemoLength characters.
inline constexpr int CommentLimit = 500;
inline constexpr int MemoLength = 4000;
QList<RatingComment> loadComments(Query& query, const QString& dbConnStr, const QString& wkNum,
                                  const ReportFilter& filter);

// --- Trends -------------------------------------------------------------------------------------

// Weeks run from Monday to Sunday.
enum class TrendStep { Week, Month };

// The ratings of one week or month, within the filter's days.
struct TrendPoint {
    QDate from; // the first day of the week or month, or of the filter when it begins later
    QDate to;   // the last day, or the filter's when it ends earlier
    int ratings = 0;
    double total = 0;

    bool rated() const { return ratings > 0; }
    double average() const { return ratings > 0 ? total / ratings : 0; }
};

struct TrendFigures {
    TrendStep step = TrendStep::Month;
    // Every week or month of the filter (of the ratings when it leaves an end open), those without
    // ratings as well, in order.
    QList<TrendPoint> points;
    // Read from the summary of the ratings; grouped from the ratings themselves otherwise (the
    // same figures, only slower).
    bool fromSummary = false;
};

// The trend of the ratings within `filter`: of staff member `wkNum`, or of everyone within the
// filter's job when it is empty. Read from the summary of the ratings where it is complete, so that
// it costs no more than the staff table: whole months for a monthly trend; for a weekly one the
// member's days, or the days of each job; otherwise grouped from the ratings themselves, day by
// day.
TrendFigures loadTrend(Query& query, const QString& dbConnStr, const ReportFilter& filter,
                       TrendStep step, const QString& wkNum = {});

double fairScore(double total, int ratings, double overallMean);

// Texts as the table and the export show them.
QString formatAverage(double value); // two decimals
QString formatScore(double score);   // whole scores without decimals
QString formatTime(const QDateTime& time);
// What precedes the comment of a rating set aside wherever comments are listed or printed.
QString setAsideMark(const QString& reason);
QString formatDay(const QDate& day); // yyyy-MM-dd
