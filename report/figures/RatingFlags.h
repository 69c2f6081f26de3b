#pragma once

#include "ReportFigures.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

class Query;

// Ratings worth a look: a few clear rules that mark ratings for a manager to review. A flag never
// sets a rating aside by itself; each says in a sentence what it saw. Only ratings that count (none
// set aside) are looked at. The database server applies the rules (ReportSql), so a period of
// millions of ratings costs the server's work and not their transfer. Nothing here knows about
// windows.

// The thresholds of the rules, one set per database (RatingSettings, by the names in
// RatingFlags.cpp); a value absent or out of range takes its default.
struct FlagSettings {
    // One counter rating one staff member again and again just after each 30-minute opening:
    // at least `rhythmRun` ratings in a row, each within `rhythmSlackMinutes` after the opening.
    int rhythmRun = 6;
    int rhythmSlackMinutes = 5;
    // At least `burstRatings` ratings from one counter within `burstMinutes` minutes.
    int burstRatings = 5;
    int burstMinutes = 3;
    // A counter with at least `topRatings` ratings of which at least `topPercent` % score 5.
    int topRatings = 50;
    int topPercent = 95;
};

enum class FlagRule {
    Rhythm,             // the rhythm of someone rating themselves at every opening
    Burst,              // many ratings from one counter within minutes
    DefaultCommentZero, // a 0 with the kiosk's default comment left in the box
    TopScoresOnly,      // a counter whose ratings are nearly all top scores
};

struct RatingFlag {
    FlagRule rule = FlagRule::Burst;
    QString clientIp;
    QString wkNum; // empty for the rules on a whole counter
    QDateTime from;
    QDateTime to;
    int ratings = 0;
    QString explanation; // in a sentence, for the manager
};

// The rules look at the last `FlagDays` days of a period at most: what they point at is recent
// (someone pressing for themselves, a test left running), and a period of years would keep the
// server busy for minutes.
constexpr int FlagDays = 31;

// The days of `filter` the rules look at: up to its last day, or `today` when it has none, and
// no more than FlagDays of them; the same job.
ReportFilter flagPeriod(const ReportFilter& filter, const QDate& today);

// The thresholds stored for the database (defaults where none is). Throws DatabaseError.
FlagSettings readFlagSettings(Query& query, const QString& dbConnStr);

// The flags of the ratings within `filter`'s days (flagPeriod) and job that count, by rule and then
// by counter, staff member and time. `staffName` names a staff number in the sentences. Throws
// DatabaseError.
QList<RatingFlag> loadFlags(Query& query, const QString& dbConnStr, const ReportFilter& filter,
                            const std::function<QString(const QString&)>& staffName);
