#pragma once

#include "ConnStr.h"

#include <QList>
#include <QString>
#include <QStringList>

class Query;

// What managers keep beside the ratings, in tables of our own: the settings of the follow-up
// (RatingSettings: one value per name, the same for every manager of the database), the ratings
// set aside (RatingMarks), the follow-up of low ratings (RatingCases) and the trail of every change
// of them (RatingTrail), which nobody rewrites: the database refuses to change or delete its
// lines, on both engines.
//
// A rating is referred to by its staff number, its counter's address and its time as stored
// (sWkNum, sClIP, dtDateTime): the columns the kiosk's index holds (MemberIndex), the same for
// every program that stores ratings and unchanged by vacuuming, restores and other writers, which
// move row numbers. The kiosk stores at most one rating of a staff member from one address in 30
// minutes; ratings stored by hand that are alike in all three are one rating to the follow-up.
//
// The tables are a convenience, never a condition: nothing that stores or deletes ratings writes
// them, so a rating is stored whatever state they are in. Only the summary of the ratings
// (RatingSummary.h) reads the ratings set aside, with the same care as for its own tables.
// On PostgreSQL the kiosk login has no right on any of them.
//
// Here is what every program needs: the tables and their trail, the indexes of Scores the
// follow-up relies on and the conditions other statements use. What managers do with them (the
// settings, setting aside, restoring, changing a case, reading the trail) is the statistics
// program's (report/figures/FollowUpActions.h).
namespace FollowUp {

// --- Names --------------------------------------------------------------------------------------

inline const QString SettingsTable = QStringLiteral("RatingSettings");
inline const QString MarksTable = QStringLiteral("RatingMarks");
inline const QString CasesTable = QStringLiteral("RatingCases");
inline const QString TrailTable = QStringLiteral("RatingTrail");
// The marks' column that says whether the rating is set aside now (a mark undone keeps its row).
inline const QString SetAsideColumn = QStringLiteral("setAside");
// The columns that refer to a rating in the marks, the cases and the trail, as Scores names them.
inline const QString RatingKeyColumns = QStringLiteral("sWkNum, sClIP, dtDateTime");

// Every table of the follow-up, in the order they are made.
QStringList tableNames();

// --- Making them --------------------------------------------------------------------------------

// The statements that make whatever of the tables is missing, with the triggers that keep the
// trail (a line for each change of a mark or a case) and refuse to change it. Part of the
// initialisation batch and of the step that adds the summary of the ratings to a database of an
// earlier version (RatingSummary::startBuild), which runs them before its own.
QStringList definition(EngineKind engine);

// The tables of the follow-up the database score lacks, by name (none: all there).
QStringList missingTables(Query& query);
// Whether the database keeps ratings set aside (it has RatingMarks), which then count in no figure.
bool setAsideKnown(Query& query);

// The statements that take the marks and cases of ratings no longer stored out of the tables that
// are there, to run in the batch that deletes ratings (the administration program's deletions of
// a job's or a staff member's ratings), after the deletion: the trail keeps its lines and gets one
// for each. Their tables are named with the prefix score.dbo., so that they run under either
// connection-string form. Empty when no such table is there: a deletion never waits for them.
QStringList forgetGoneRatings(Query& query);

// --- The indexes of Scores -----------------------------------------------------------------------

// The highest threshold of a case (Settings::lowScore).
inline constexpr int MaxLowScore = 4;
// The index by which the follow-up finds the low ratings: every rating scoring at most
// MaxLowScore (the rest, most ratings, stay out of it), by score and time; on PostgreSQL it keeps
// the staff number, address and job beside them. A statement uses it when its conditions include
// lowRatingsCondition() as written.
inline const QString LowRatingsIndex = QStringLiteral("ix_scores_low");
// A staff member's ratings by time, then address. The kiosk's repeat check reads the member's last
// 30 minutes in it; setting a rating aside finds there the latest rating left in its day, a few
// entries. Earlier versions kept the same columns by staff member, address and time
// (EarlierMemberIndex), where that look-up reads every rating of the member from every counter.
inline const QString MemberIndex = QStringLiteral("ix_scores_member");
inline const QString EarlierMemberIndex = QStringLiteral("ix_scores_recent");

// The statements that make the indexes where they are missing: part of the initialisation batch.
QStringList indexDefinitions(EngineKind engine);
// The condition on the rating `alias` that lets a statement use the index of low ratings.
QString lowRatingsCondition(const QString& alias);
// Whether the database has the index `name`, usable (on PostgreSQL, an index whose build was
// interrupted is there but unusable) and with its columns (an earlier version made the index of
// low ratings without those it keeps beside its keys).
bool hasIndex(Query& query, const QString& name);
// The indexes above that the database lacks: a database of an earlier version.
QStringList missingIndexes(Query& query);
// Makes the missing ones, then takes out the earlier index of the member's ratings, which they
// replace and which every rating stored would keep paying for. On PostgreSQL no writer waits for
// them (each is built beside them; a build interrupted earlier is taken out first); the login
// must own Scores. On the embedded store every writer waits until they are made: seconds for
// millions of ratings. Throws DatabaseError.
void addMissingIndexes(Query& query);

// --- Conditions for the statements that read ratings --------------------------------------------

// A condition on the rating `alias` (an alias of Scores or a trigger's row): true when it is not
// set aside. Reads `marksTable` (RatingMarks, named with its schema where the statement needs
// it), which must exist.
QString notSetAside(const QString& alias, const QString& marksTable = MarksTable);

// The condition that the rating `alias` is the one referred to by `keyAlias` (a row of
// RatingMarks, RatingCases or RatingTrail, or a trigger's row of them). The rating's columns come
// first, so that their rules of comparison (numbers without regard to case) hold.
QString sameRating(const QString& alias, const QString& keyAlias);

// --- The trail ----------------------------------------------------------------------------------

// The codes the trail keeps in `what`, `oldState` and `newState`.
inline const QString MarkChange = QStringLiteral("mark"); // a mark or its undoing
inline const QString CaseChange = QStringLiteral("case"); // a change of a case's state
inline const QString Removed = QStringLiteral("removed"); // went with its rating
inline const QString ValidState = QStringLiteral("valid");
// The states of a case: 待处理, 处理中, 已办结.
inline const QString OpenState = QStringLiteral("open");
inline const QString WorkingState = QStringLiteral("working");
inline const QString ClosedState = QStringLiteral("closed");
inline const QString SetAsideState = QStringLiteral("setAside");

} // namespace FollowUp
