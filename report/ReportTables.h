#pragma once

#include "ReportFigures.h"

#include <QVariant>

// The columns of the staff table and the job summary: headers, cell texts and sort keys, shared
// by the window's tables and the CSV export, so both always show the same thing.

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

QString staffHeader(int column);
QString staffCell(const StaffFigures& member, int column);
// Numbers sort as numbers; a missing value sorts below every value.
QVariant staffSortKey(const StaffFigures& member, int column);
bool isStaffNumberColumn(int column); // shown right-aligned; written as plain numbers in CSV

QString jobHeader(int column);
QString jobCell(const JobFigures& job, int column);
QVariant jobSortKey(const JobFigures& job, int column);
bool isJobNumberColumn(int column);

// How the fair ranking score is worked out, for the header's tooltip and the help box.
QString fairScoreExplanation();
