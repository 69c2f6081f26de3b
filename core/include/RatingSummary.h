#pragma once

#include "ConnStr.h"

#include <QStringList>

class Query;

// The ratings summed up by the database itself, so that the statistics need not read every rating
// on each load: per staff number, job number and day (table RatingDays, column day) and per staff
// number, job number and month (table RatingMonths, column month: the first day of the month).
// Each row holds the number of ratings, the sum of their scores, how many of them scored each
// whole score 0 to 5 (score0 ... score5) and the time of the latest (lastRating).
//
// Triggers on Scores keep both tables exact whoever inserts, deletes or changes ratings: the kiosk,
// the administration program's deletions, an older version of either, or a person with a query
// tool. On PostgreSQL the triggers run with the rights of the summary's owner, so that a kiosk
// login that may only read and insert ratings keeps the summary without any right on it.
//
// A rating belongs to the day and month that its stored time begins with, as the day filters of
// the statistics compare it. None of the new names is one of the three tables' names, which the
// statistics check counts.
namespace RatingSummary {

// The statements that make the summary in a database without ratings: part of the initialisation
// batch.
QStringList definition(EngineKind engine);

// Whether the database score of the query's connection string has the whole summary (both tables
// and every trigger) and the login may read it. Throws DatabaseError when score cannot be reached.
bool present(Query& query);

// Gives a database made without the summary (by an earlier version, or by hand) its summary,
// filled from the ratings stored, as one transaction: other programs' ratings wait until it is
// done, so none is left out. Throws DatabaseError, with nothing changed, when it cannot (the login
// may not create tables, the store is read-only, the summary is there already).
void add(Query& query);

} // namespace RatingSummary
