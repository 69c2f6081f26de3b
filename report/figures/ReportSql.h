#pragma once

#include "ConnStr.h"

#include <QString>

// The statements of the statistics program. They only read. Values are always bound:
// :fromTime and :toTime as the text of a day, "yyyy-MM-dd" (the first day, and the day after the
// last), :jobNum, :wkNum.
namespace ReportSql {

// Which of the optional conditions a statement carries.
struct Conditions {
    bool from = false;  // dtDateTime >= :fromTime
    bool to = false;    // dtDateTime < :toTime
    bool job = false;   // the rating's job is :jobNum
    bool staff = false; // the rated staff member is :wkNum
    // The ratings set aside (FollowUp.h) are known: they are left out of every figure. False for
    // a database without the table of them, where none can be set aside.
    bool setAsideKnown = false;
};

// The grouping of the ratings on the server: one row per staff number and job number of the
// rating, with wknum, jobnum, ratings, total, score0 ... score5 (how many ratings of each whole
// score) and lastrating.
QString ratingGroups(EngineKind engine, Conditions conditions);

// Which rows of the summary of the ratings (RatingSummary.h, which names its tables and columns) a
// grouping reads: whole months, and
// up to two runs of days around them. Bound values as "yyyy-MM-dd" text: :monthFrom, :monthTo,
// :dayFrom1, :dayTo1, :dayFrom2, :dayTo2 (each "to" the first day after), :jobNum.
struct SummaryParts {
    bool months = false;    // rows of RatingMonths ...
    bool monthFrom = false; // ... from the month :monthFrom on
    bool monthTo = false;   // ... before the month :monthTo
    int dayRuns = 0;        // rows of RatingDays from :dayFromN to before :dayToN, N = 1, 2
    bool job = false;       // only the ratings made under :jobNum
    bool staff = false;     // only the ratings of :wkNum
};

// The same rows as ratingGroups(), summed from the summary instead of every rating.
QString summedRatingGroups(EngineKind engine, SummaryParts parts);

// The ratings over time, for the trends: one row per period with period (a day, or the first day
// of a month, as "yyyy-MM-dd" text or a date), ratings and total.
// From the summary: the whole months and the days of `parts`, each month or day a period of its
// own.
QString summedRatingsOverTime(EngineKind engine, SummaryParts parts);
// From the summary, day by day, from the day :fromDay (conditions.from) to before the day :toDay
// (conditions.to), under :jobNum: RatingDays of :wkNum (conditions.staff), else the days of each
// job, less the ratings set aside (conditions.setAsideKnown).
QString summedRatingsPerDay(EngineKind engine, Conditions conditions);
// From every rating, day by day, for a database without the summary.
QString ratingsPerDay(EngineKind engine, Conditions conditions);

// The ratings per counter address: address, ratings (within :fromTime and :toTime as the
// conditions say, every rating otherwise), recent (since :recentTime), today (since :todayTime)
// and lastrating, one row per address.
QString ratingsPerAddress(EngineKind engine, Conditions conditions);

// The rules of RatingFlags.h, each over the ratings of the conditions that have a time, on the
// server: only the ratings a rule finds come back, whatever the number of ratings. The thresholds
// are whole numbers written in.

// The ratings of one staff member from one counter (both without regard to case, as the columns
// compare) that follow the one
// before within `openingMinutes` to `openingMinutes + slackMinutes`: wknum, clientip, prevat (the
// time of the one before), ratedat and rn (the rating's place in the pair's time order), in that
// order.
QString flagRhythms(EngineKind engine, Conditions conditions, int openingMinutes, int slackMinutes);

// The ratings of a counter that lie in some span of `minutes` minutes holding at least `ratings`
// of its ratings: clientip, ratedat and rn (the rating's place in the counter's time order), in
// that order.
QString flagBursts(EngineKind engine, Conditions conditions, int ratings, int minutes);

// The ratings of score 0, by the index of low ratings: wknum, clientip, ratedat and memo cut to
// `memoLength` characters.
QString flagZeros(EngineKind engine, Conditions conditions, int memoLength);

// The counters with at least `ratings` ratings of which at least `percent` % score 5: clientip,
// ratings, fives, firstat, lastat.
QString flagTopCounters(EngineKind engine, Conditions conditions, int ratings, int percent);

// The database server's clock: now, as local time in the server's time zone (the clock the
// kiosk stamps its ratings with).
QString serverTime(EngineKind engine);

// Every staff member, without the photo: wknum, wkname, jobnum.
QString staffMembers();

// Every job title: jobnum, jobname, in the order the server returns them.
QString jobTitles();

// The newest `limit` ratings that carry a comment, of :wkNum when the conditions say so: ratedat,
// score, wknum, jobnum, and memo cut to its first `memoLength` characters (huge comments are never
// read whole), with what refers to the rating (clientip, and ratedatkey: its time as the server's
// text, FollowUp::RatingKey) and, where the ratings set aside are known, setasidereason: the
// reason of a rating set aside, NULL for one that counts. Ratings set aside are listed too.
QString comments(EngineKind engine, Conditions conditions, int limit, int memoLength);

// Which of the optional conditions the list of cases carries, besides those of Conditions (from,
// to, job, staff, which it names by the rating's alias s).
struct CaseConditions {
    Conditions rating;
    bool state = false;   // the case's state is :state
    bool overdue = false; // not closed, and rated before :overdueBefore ("yyyy-MM-dd")
};

// The ratings scoring at most `lowScore` that count (none set aside), each a case to follow up,
// of the conditions' state and overdue, oldest first, each a row of kind 0: wknum, clientip,
// ratedatkey (the time as the server's text, FollowUp::RatingKey), ratedat, jobnum, score, memo cut
// to `memoLength` characters, state (the case's state code, FollowUp::OpenState for a case nobody
// took up) and note. Then one row of kind 1: how many cases of the rating conditions, whatever
// their state, are opened (FollowUp::OpenState), working, closed and overdue.
QString lowRatingCases(EngineKind engine, CaseConditions conditions, int lowScore, int memoLength);

// The ratings set aside (any score) of the same conditions (rating conditions only), oldest first:
// the columns of lowRatingCases, with state FollowUp::SetAsideState and note the reason.
QString setAsideRatings(EngineKind engine, CaseConditions conditions, int memoLength);

// The photo of staff member :wkNum: WkPhoto, NULL when there is none.
QString staffPhoto();

} // namespace ReportSql
