#pragma once

#include "FollowUpCases.h"
#include "ReportCounters.h"
#include "ReportFigures.h"

#include <QList>
#include <QStringList>
#include <QVariant>
#include <functional>

// The columns of the staff table, the job summary, the trend and the counters: headers, cell
// texts and sort keys, shared by the window's tables, the CSV export and the printed pages, so
// that all of them always show the same thing.

namespace StaffColumn {
enum {
    Rank,
    Number,
    Name,
    Job,
    Ratings,
    Average,
    FairScore,
    Score0,
    Score5 = Score0 + 5,
    OtherScores,
    LastRating,
    Count
};
}

namespace JobColumn {
enum { Number, Name, StaffCount, RatedStaff, Ratings, Average, LastRating, Count };
}

namespace TrendColumn {
enum { Period, From, To, Ratings, Average, Count };
}

namespace CounterColumn {
enum { Address, Ratings, Today, LastSevenDays, LastRating, State, Count };
}

QString staffHeader(int column);
QString staffCell(const StaffFigures& member, int column);
// Numbers sort as numbers; a missing value sorts below every value.
QVariant staffSortKey(const StaffFigures& member, int column);
bool isStaffNumberColumn(int column); // shown right-aligned; written as plain numbers in CSV

QString jobHeader(int column);
QString jobCell(const JobFigures& job, int column);
QVariant jobSortKey(const JobFigures& job, int column);
bool isJobNumberColumn(int column);

QString trendHeader(int column);
QString trendCell(const TrendPoint& point, TrendStep step, int column);
QVariant trendSortKey(const TrendPoint& point, int column);
bool isTrendNumberColumn(int column);
// "2024年3月", or "2024年第10周" for the ISO week.
QString trendPeriodName(const TrendPoint& point, TrendStep step);

QString counterHeader(int column);
QString counterCell(const CounterFigures& counter, int column);
QVariant counterSortKey(const CounterFigures& counter, int column);
bool isCounterNumberColumn(int column);

// How the fair ranking score is worked out, for the header's tooltip and the help box.
QString fairScoreExplanation();

// A table as text, as the exports and the printed pages write it.
struct TextTable {
    QStringList headers;
    QList<bool> numbers; // per column: numbers, right-aligned, written as plain numbers in CSV
    QList<QStringList> rows;
};

// The staff table in the given order, with the given columns (StaffColumn).
TextTable staffTable(const QList<StaffFigures>& staff, const QList<int>& columns);
TextTable jobTable(const QList<JobFigures>& jobs);
// The jobs in the order the window first lists them: by number.
QList<JobFigures> jobsByNumber(QList<JobFigures> jobs);
TextTable trendTable(const TrendFigures& trend);
TextTable counterTable(const QList<CounterFigures>& counters);

// The cases of low ratings (and the ratings set aside), as the follow-up tab lists them, with
// every column a daily list of them needs.
namespace CaseColumn {
enum { Number, Name, RatedAt, Address, Job, Score, Comment, State, Due, Overdue, Note, Count };
}
// A case's state (a FollowUp state code) as the managers read it: 待处理, 处理中, 已办结, 已作废.
QString caseStateName(const QString& state);
// `staffName` and `jobName` name a staff number and a job number.
TextTable caseTable(const QList<FollowUpCase>& cases,
                    const std::function<QString(const QString&)>& staffName,
                    const std::function<QString(const QString&)>& jobName);
