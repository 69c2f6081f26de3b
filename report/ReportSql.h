#pragma once

#include "ConnStr.h"

#include <QString>

// The statements of the statistics program. They only read. Values are always bound:
// :fromTime and :toTime as text "yyyy-MM-dd HH:mm:ss" (the first moment of the first day, and the
// first moment after the last day), :jobNum, :wkNum.
namespace ReportSql {

// Which of the optional conditions a statement carries.
struct Conditions {
    bool from = false;  // dtDateTime >= :fromTime
    bool to = false;    // dtDateTime < :toTime
    bool job = false;   // the rating's job is :jobNum
    bool staff = false; // the rated staff member is :wkNum
};

// The grouping of the ratings on the server: one row per staff number and job number of the
// rating, with wknum, jobnum, ratings, total, score0 ... score5 (how many ratings of each whole
// score) and lastrating.
QString ratingGroups(EngineKind engine, Conditions conditions);

// Every staff member, without the photo: wknum, wkname, jobnum.
QString staffMembers();

// Every job title: jobnum, jobname, in the order the server returns them.
QString jobTitles();

// The newest `limit` ratings of :wkNum that carry a comment: ratedat, score, jobnum, and memo cut
// to its first `memoLength` characters (huge comments are never read whole).
QString comments(EngineKind engine, Conditions conditions, int limit, int memoLength);

} // namespace ReportSql
