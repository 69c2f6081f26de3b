#pragma once

#include "FollowUp.h"

#include <QList>
#include <QString>

class Query;

// What a manager does in the follow-up of low ratings, which only the statistics program does: the
// settings of the database, setting ratings aside and restoring them, moving a case from state to
// state, and reading the trail of a rating. The tables, their trail and the conditions other
// statements use are the core's (FollowUp.h); every change here gets its line in the trail from
// the database itself.
namespace FollowUp {

// --- Settings -----------------------------------------------------------------------------------

struct Settings {
    int lowScore = 1; // a rating scoring at most this (0 to MaxLowScore) is a case to follow up
    int dueDays = 15; // working days (Monday to Friday) from a rating to its case's due date
};

// The settings of the database: the defaults where a value is absent or not a number in range.
// Throws DatabaseError when the settings table cannot be read.
Settings readSettings(Query& query);
// Stores the settings for every manager of the database. Throws AppError for a value out of range
// (lowScore 0 to 4, dueDays 1 to 365), DatabaseError when they cannot be stored.
void writeSettings(Query& query, const Settings& settings);

// --- Setting ratings aside and changing cases --------------------------------------------------

// One rating, as the server keeps it: its time in the server's own text (EngineSql::timeText()),
// which keeps every digit the server stores.
struct RatingKey {
    QString wkNum;
    QString clientIp;
    QString ratedAt;
};

enum class Change {
    Done,
    Unchanged,    // it was so already
    NoSuchRating, // no rating is stored under the key (deleted meanwhile)
};

// Sets the rating aside for `reason`: it stays stored and counts in no figure. The summary of the
// ratings is adjusted in the same transaction, and the trail gets its line, with the login and
// `account` (the computer account of the manager, computerAccount()). Throws AppError for an empty
// reason, DatabaseError when the change cannot be stored.
Change setAside(Query& query, const RatingKey& rating, const QString& reason,
                const QString& account);
// Undoes setAside: the rating counts again. `reason` says why (may be empty).
Change restore(Query& query, const RatingKey& rating, const QString& reason,
               const QString& account);

// Moves the case of the low rating `rating` (one scoring at most the settings' lowScore) to
// `state` (OpenState, WorkingState, ClosedState) with `note`, what was done: required to close it.
// The trail gets its line. Throws AppError for an unknown state or a close without a note,
// DatabaseError when the change cannot be stored. NoSuchRating also for a rating that is no case
// (scoring above the threshold).
Change changeCase(Query& query, const RatingKey& rating, const QString& state, const QString& note,
                  const QString& account);

// The account of this program on this computer, as the trail names it: "name@host".
QString computerAccount();

// --- The trail -----------------------------------------------------------------------------------

struct TrailLine {
    QString at;    // the server's time of the change, "yyyy-MM-dd HH:mm:ss.zzz"
    QString login; // the database login; empty on the embedded store, which has none
    QString account;
    QString what;
    QString oldState;
    QString newState;
    QString note;
};

// The trail of one rating, oldest first.
QList<TrailLine> trailOf(Query& query, const RatingKey& rating);

} // namespace FollowUp
