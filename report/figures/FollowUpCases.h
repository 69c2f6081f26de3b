#pragma once

#include "FollowUpActions.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class Query;

// The follow-up of low ratings as the managers see it: every rating scoring at most the database's
// threshold (FollowUp::Settings) that counts is a case, from the moment it is stored, whoever
// stored it; its state is 待处理 until a manager takes it up. Nothing here knows about windows.

// The due date of a case of a rating made on `rated`: the `workingDays`-th working day (Monday to
// Friday) after it.
QDate caseDueDate(const QDate& rated, int workingDays);

// The first day whose ratings are not yet overdue on `today`: a case not closed is overdue once its
// due date lies before today, that is when it was rated before this day.
QDate firstDayNotOverdue(const QDate& today, int workingDays);

struct CaseFilter {
    std::optional<QString> state = {}; // a FollowUp state code; none: every state
    bool overdueOnly = false;
    QString jobNum = {}; // the rating's job; empty: every job
    QString wkNum = {};  // empty: every staff member
    QDate from = {};     // the ratings of these days, both included; a null date: open
    QDate to = {};
};

struct FollowUpCase {
    FollowUp::RatingKey rating;
    QDateTime ratedAt;
    QString jobNum;
    double score = 0;
    QString memo;
    QString state; // a FollowUp state code
    QString note;
    QDate due;
    bool overdue = false;
};

struct CaseCounts {
    int open = 0;
    int working = 0;
    int closed = 0;
    int overdue = 0;
    int setAside = 0; // of loadSetAsideRatings
};

struct CaseList {
    QList<FollowUpCase> cases; // oldest first
    CaseCounts counts;         // of the filter's job, staff member and days, whatever the state
};

// How much of a comment the list reads.
inline constexpr int CaseMemoLength = 200;

// The cases of `filter` on `today` (the server's day, loadServerToday), through `query` on the
// database form `dbConnStr`. Throws DatabaseError.
CaseList loadCases(Query& query, const QString& dbConnStr, const CaseFilter& filter,
                   const QDate& today);

// The ratings set aside within the job, staff member and days of `filter` (any score; its state
// and overdue are ignored), oldest first, each with state FollowUp::SetAsideState and the reason
// as its note; counts.setAside says how many. Throws DatabaseError.
CaseList loadSetAsideRatings(Query& query, const QString& dbConnStr, const CaseFilter& filter,
                             const QDate& today);

// The tables of the follow-up the database lacks (none: all there). Throws DatabaseError.
QStringList missingFollowUpTables(Query& query, const QString& dbConnStr);

// Whether the database lacks an index the follow-up relies on (FollowUp::missingIndexes): the
// cases are found by one, a rating set aside adjusts the summary by the other. A database of an
// earlier version. Throws DatabaseError.
bool indexesMissing(Query& query, const QString& dbConnStr);
// Makes them (FollowUp::addMissingIndexes). Throws DatabaseError.
void addMissingIndexes(Query& query, const QString& dbConnStr);

// The photo of staff member `wkNum` as stored: empty when there is none. Throws DatabaseError.
QByteArray loadStaffPhoto(Query& query, const QString& dbConnStr, const QString& wkNum);
