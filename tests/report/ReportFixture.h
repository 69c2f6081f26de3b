#pragma once

#include "DbBackends.h"

#include <QDateTime>

// A small rating history with answers worked out by hand. On top of the three seed jobs:
//   job 004 "收银员" (a second job of the same title)
//   A01 张三 (001)  200 ratings on 2024-03-10: 120 × 5, 80 × 4 — average 4.60
//   A02 李四 (001)    2 ratings of 5 at 2024-03-12 23:59:59.5, one stored as "a02"
//   B01 王五 (002, sex "x") 10 ratings on 2024-04-01: 1 × 0, 4 × 1, 2 × 2, 3 × 3 — total 17,
//                   comments: a 0 with markup, two 2s "还行", a 3 with a 100,000-character memo;
//                   the other memos are empty or NULL
//   C01 赵六 (003)  no ratings
//   E01 钱七 (003)    2 ratings stored by someone else: 7 and 2.5 on 2024-05-05 (the 7 before
//                   the database checked scores: the fixture's database does without the check)
//   Z01 孤儿 (999, a job that is gone)  no ratings
//   D01, deleted: 3 × 4 under 002 on 2024-04-02, 1 × 3 under 777 (a job that is gone) at
//                   2024-03-13 00:00:00
// All together 218 ratings with a total of 971.5.
namespace ReportFixture {

constexpr int TotalRatings = 218;
constexpr double TotalScore = 971.5;
inline const QString HugeMemoStart = QStringLiteral("很长的留言");
constexpr int HugeMemoLength = 100000;
inline const QString MarkupMemo = QStringLiteral("<b>态度</b>很差 & <img src=x>");

// Fills the initialised database score of `db`; throws DatabaseError.
void fill(const DbBackend& db);

// A fresh database score of `db` holding the fixture; a failure fails and ends the running test.
void prepare(const DbBackend& db);

// Where the statistics program may find the database, for the tests of what it says about each:
// "unreachable" (a server or store that is not there), "no database" (score dropped), "no tables"
// (score made but not initialised), "no ratings" (initialised), "ratings" (the fixture). Returns
// the back end to point the program at; a failure fails and ends the running test.
DbBackend inState(const DbBackend& db, const QString& state);

// `count` ratings of one staff member in one transaction. A null `memo` stores NULL.
void addRatings(const DbBackend& db, const QString& wkNum, const QString& jobNum, double score,
                int count, const QDateTime& time, const QString& memo = QString(""));

} // namespace ReportFixture
