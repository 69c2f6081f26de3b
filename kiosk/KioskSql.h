#pragma once

#include <QString>

// The rating kiosk's fixed statements, the same on both engines. Every value that comes from the
// customer's choices is bound to a ":name" placeholder; none is ever written into the text.
// The job list, the job number of a title and the rating's statements come from SharedSql.h.
//
// The statements name the columns the kiosk reads rather than every column: the rows are the
// same, and a list of staff numbers does not carry every staff member's photo along with it.
namespace KioskSql {

// The staff numbers of the jobs titled :jobName (found by the title, not the number), in the
// order the server returns them; staff whose job number has no job are not found.
inline QString staffNumbersOfJob() {
    return QStringLiteral("select wkinfo.sWkNums from wkinfo inner join jobs on "
                          "wkinfo.swkjobnum=jobs.sjobnum where jobs.sJobName=:jobName");
}

// The card of the staff member :wkNum: number, name, sex code, job title and photo.
inline QString staffCard() {
    return QStringLiteral("select wkinfo.sWkNums,wkinfo.sWkName,wkinfo.sWkSex,jobs.sJobName,"
                          "wkinfo.WkPhoto from wkinfo inner join jobs on "
                          "wkinfo.swkjobnum=jobs.sjobnum where wkinfo.sWkNums=:wkNum");
}

} // namespace KioskSql
