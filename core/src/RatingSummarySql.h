#pragma once

#include "RatingSummary.h"

#include <QString>
#include <QStringList>

// The statements of the summary of the ratings (RatingSummary.h): the names the engines' files
// share, and what each engine's file gives the rest (RatingSummaryEmbedded.cpp,
// RatingSummaryPostgres.cpp). RatingSummary.cpp runs them. Internal to the shared library.
namespace RatingSummary {

// One level of the summary: its table and the column that holds its day or month.
struct Level {
    QString table;
    QString period;
};

inline const Level Days{DaysTable, DayColumn};
inline const Level Months{MonthsTable, MonthColumn};

// Where a build keeps how far it has come. There only while the summary is being built.
inline const QString BuildTable = QStringLiteral("RatingSummaryBuild");

// The names the triggers and (on PostgreSQL) their functions go by.
inline const QString InsertTrigger = QStringLiteral("tr_scores_tally_insert");
inline const QString DeleteTrigger = QStringLiteral("tr_scores_tally_delete");
inline const QString UpdateTrigger = QStringLiteral("tr_scores_tally_update");
inline const QString TruncateTrigger = QStringLiteral("tr_scores_tally_truncate");
// On the ratings set aside (FollowUp.h): a rating set aside leaves the summary, one restored comes
// back into it.
inline const QString MarkInsertTrigger = QStringLiteral("tr_marks_tally_insert");
inline const QString MarkUpdateTrigger = QStringLiteral("tr_marks_tally_update");
inline const QString MarkDeleteTrigger = QStringLiteral("tr_marks_tally_delete");

// The check of the scores: a constraint on PostgreSQL; on the embedded store, which cannot add one
// to a table that exists, two triggers.
inline const QString ScoreCheck = QStringLiteral("ck_scores_score");
inline const QString ScoreCheckOnInsert = QStringLiteral("tr_scores_score_insert");
inline const QString ScoreCheckOnUpdate = QStringLiteral("tr_scores_score_update");
inline const QString ScoreCheckMessage = QStringLiteral("The score must be a number from 0 to 5.");

// How long the build's own transactions wait for a lock that writers of ratings hold before they
// give up, to try again later: writers that come meanwhile wait behind them at most that long.
inline const QString BuildLockWait = QStringLiteral("500ms");

// A build counts a rating once, when it reaches it; until then the triggers leave it alone.
// Kept: the summary is complete and the triggers count every rating.
enum class Mode { Kept, Building };

// score0 ... score5.
QStringList scoreCounts();
// The columns of a row of the level: its period, the staff and job numbers, the figures.
QString columnsOf(const Level& level);
// The figures of a month from those of its days.
QString sumsOfDays();
// The summary's tables: the days, the months and the days of each job.
QStringList summaryTables();
// The summary's triggers on Scores.
QStringList triggerNames(EngineKind engine);
// Its triggers on the ratings set aside.
QStringList markTriggerNames();
// The condition of a trigger on RatingMarks (old and new): the mark changed whether a rating
// counts.
QString markChanged(EngineKind engine);
// The names, in lower case and quoted, for a catalogue's "in (...)".
QString quotedList(const QStringList& names);
QString joined(const QStringList& parts, const char* separator = ", ");

// What an engine's file gives: its statements, by what they do.
struct EngineStatements {
    // The summary, complete, in a database without ratings (after the follow-up's tables).
    QStringList (*definition)();
    // The start of a build over `total` ratings: the follow-up's tables, the summary's, empty, the
    // build's row and the triggers that count as a build does.
    QStringList (*start)(qint64 total);
    // One step of a build over `rows` ratings (all the rest when 0), cancelled after `limitMs`
    // where the engine can.
    QStringList (*step)(int rows, int limitMs);
    // Whether the build's last step has been taken: a select of one row with `finished`.
    QString (*stepTaken)();
    // Whether a build whose table is there has finished: a select of one row with `finished`;
    // empty where the table goes with the build's last step.
    QString (*buildFinished)();
    // The triggers back to counting every rating, once the build has counted the last.
    QStringList (*finish)();
    // The check of the scores, where it is added once the ratings may be held for a moment; empty
    // where the start adds it.
    QStringList (*lateScoreCheck)();
    // What is left of a finished build once nothing can still be reading it; empty: nothing.
    QStringList (*dropBuild)();
    // What lets the planner know the new tables' contents at once; empty: nothing.
    QString (*analyse)();
    // How far a build has come: a select of one row with `reached` and `whole`.
    QString (*progress)();
    // The catalogue's look at the parts of the summary (RatingSummary.cpp reads its columns).
    QString (*parts)();
    // `followUp`, the follow-up's tables, with the summary's triggers of an earlier version
    // replaced by those that pass over the ratings set aside.
    QStringList (*withMarkAwareTriggers)(const QStringList& followUp);
    // Every part of the summary taken out.
    QStringList (*remove)();
    // The summary's triggers taken out (the embedded store's way past a damaged summary); empty
    // where a damaged summary stops no writer.
    QStringList (*dropTriggers)();
};

namespace Embedded {
const EngineStatements& statements();
}
namespace Postgres {
const EngineStatements& statements();
}

} // namespace RatingSummary
