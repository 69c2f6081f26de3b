#pragma once

#include "ReportFigures.h"

#include <QDateTime>
#include <QList>
#include <QString>

class Query;

// The counters, the kiosk computers known by their address: how many ratings each gave today, in
// the last 7 days and within the filter, and when it gave its last. A counter silent for longer
// than a number of working days stands out: a counter that stopped rating is usually a broken
// station. "Today" is the database server's day, as the ratings' times are its clock's.

struct CounterFigures {
    QString address;
    int ratings = 0;       // within the filter's days
    int lastSevenDays = 0; // today and the 6 days before
    int today = 0;
    QDateTime lastRating;
    double silentWorkingDays = 0; // working days since the last rating
    bool silent = false;          // longer than the report's limit
};

struct CounterReport {
    QDateTime serverTime;
    int silentAfterWorkingDays = 1;
    // The silent counters first, the longest silent first; then the others by address.
    QList<CounterFigures> counters;

    int silentCount() const;
};

// The working days (Monday to Friday) between two times, counted by the hour: from Friday 17:00
// to Monday 10:00 is 17 hours, 0.71 of a working day. Nothing when `to` is not after `from`.
double workingDaysBetween(const QDateTime& from, const QDateTime& to);

// The counters that gave ratings within `filter`'s job (every rating when it names none); the
// filter's days count the ratings of the column "within the filter". Throws DatabaseError.
CounterReport loadCounters(Query& query, const QString& dbConnStr, const ReportFilter& filter,
                           int silentAfterWorkingDays);
