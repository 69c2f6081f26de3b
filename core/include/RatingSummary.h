#pragma once

#include "ConnStr.h"

#include <QString>
#include <QStringList>

class Query;

// The ratings summed up by the database itself, so that the statistics need not read every rating
// on each load: per staff number, job number and day (table RatingDays, column day) and per staff
// number, job number and month (table RatingMonths, column month: the first day of the month).
// Each row holds the number of ratings, the sum of their scores, how many of them scored each
// whole score 0 to 5 (score0 ... score5) and the time of the latest (lastRating).
//
// A third table, per job number and day (RatingJobDays, column day), holds only the number of
// ratings and the sum of their scores, of every rating stored, set aside or not: the weekly trends
// of everyone or of a job read a few rows a day there instead of one per staff member, and take
// the ratings set aside, few, off as they read it. So setting a rating aside never changes it.
//
// Triggers on Scores keep both tables exact whoever inserts, deletes or changes ratings: the kiosk,
// the administration program's deletions, an older version of either, or a person with a query
// tool. On PostgreSQL the triggers run with the rights of the summary's owner, so that a kiosk
// login that may only read and insert ratings keeps the summary without any right on it.
//
// The summary is a convenience, never a condition. A rating never waits for it: a database without
// it gets it in short steps beside the kiosks (startBuild, buildStep), and the statistics group the
// ratings themselves until it is complete. A summary that is damaged (a table dropped by hand, a
// partial restore) stops no rating either: on PostgreSQL the triggers pass over a summary table
// that is gone, and on the embedded store, which compiles the triggers into every statement that
// changes ratings, executeRatingsBatch takes the triggers off when such a statement fails for it.
//
// The days and months hold the ratings that count: a rating set aside (FollowUp.h) is taken out of
// them in the transaction that sets it aside, and counted again in the one that restores it; the
// triggers on Scores pass over it, and a build leaves it out.
//
// A rating belongs to the day and month that its stored time begins with, as the day filters of
// the statistics compare it. None of the names is one of the three tables' names, which the
// statistics check counts.
namespace RatingSummary {

// --- Names, for the statements that read the summary ---------------------------------------

inline const QString DaysTable = QStringLiteral("RatingDays");
inline const QString MonthsTable = QStringLiteral("RatingMonths");
inline const QString JobDaysTable = QStringLiteral("RatingJobDays");
inline const QString DayColumn = QStringLiteral("day");
inline const QString MonthColumn = QStringLiteral("month");
// The staff and job numbers are in columns named as those of Scores: sWkNum and sWkJobNum.
inline const QString RatingsColumn = QStringLiteral("ratings");
inline const QString TotalColumn = QStringLiteral("total");
inline const QString LastRatingColumn = QStringLiteral("lastRating");
// score0 ... score5: how many ratings scored `score`.
QString scoreCountColumn(int score);

// --- State ------------------------------------------------------------------------------------

enum class State {
    Complete,   // exact and kept exact: the statistics read it
    Building,   // being built step by step; every rating is counted once it is complete
    Missing,    // none of it: a database of an earlier version, or one laid out by hand
    Damaged,    // some of it gone: to be taken out (remove) and built again
    Unreadable, // there, but the login may not read it
};

// The state of the summary of the database score of the query's connection string, from its
// catalogue. Throws DatabaseError when score cannot be reached.
State state(Query& query);

// How much of a build is done, from 0 to 1 (1 for a complete summary, 0 when none is built).
double buildProgress(Query& query);

// --- Making it ----------------------------------------------------------------------------------

// The statements that make the summary, complete, in a database without ratings: part of the
// initialisation batch. They include the check that refuses a score that is not a number from
// 0 to 5 (NaN, infinite, out of range), whoever writes it: every program of ours writes only
// those, and the summary's arithmetic stays exact.
QStringList definition(EngineKind engine);

// Starts building the summary of a database that has none (State::Missing): makes the tables,
// empty, and the triggers, in one short transaction, after which every change of a rating is
// counted as soon as the build has reached it. Throws DatabaseError, with nothing changed, when it
// cannot: the login may not make tables, the store is read-only, a writer held the ratings for
// more than a moment, the ratings compare their numbers by rules of their own (a table laid out by
// hand on PostgreSQL), or the summary is there already.
void startBuild(Query& query);

// Counts the next `rows` ratings the build has not reached (all the rest when 0) in one short
// transaction; writers of ratings wait for it at most that long. On PostgreSQL a step that runs
// longer than `limitMs` (when above 0) is cancelled, nothing of it kept: a server slower than the
// step's size assumed never holds the kiosks for longer than that. Returns true once the summary
// is complete. Throws DatabaseError when the step cannot be taken (a writer held the summary for
// more than a moment, or the step ran out of time: try again later, smaller); what earlier steps
// counted stays counted.
bool buildStep(Query& query, int rows, int limitMs = 0);

// The whole build at once, for a database nobody rates meanwhile (its writers would wait for all
// of it): startBuild and one step for every rating.
void build(Query& query);

// Makes the tables of the follow-up (FollowUp.h) that are missing, in one short transaction. A
// complete summary of an earlier version, which counts every rating, passes over the ratings set
// aside from the same step on (none can be set aside before it), and stays complete; a summary in
// any other state is left to its build. Throws DatabaseError, with nothing changed, when the tables
// cannot be made.
void addFollowUp(Query& query);

// Takes every part of the summary out, whatever is left of it: the database is then as an earlier
// version left it (State::Missing), to be built again. The check of the scores stays.
void remove(Query& query);

// --- Writing ratings ---------------------------------------------------------------------------

// Runs a batch that changes ratings (the kiosk's submission, the administration program's
// deletions) as Query::executeBatch does. Should it fail on the embedded store while the summary
// is damaged, the summary's triggers are taken off and the batch runs once more: a failed batch
// on the embedded store never took effect, and the rating goes in without the summary, which the
// statistics then build again.
void executeRatingsBatch(Query& query, const QStringList& statements);

} // namespace RatingSummary
