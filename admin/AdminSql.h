#pragma once

#include <QString>
#include <QStringList>

// The administration program's fixed statements for keeping jobs and staff. Every value the
// operator typed is bound to a ":name" placeholder; none is ever written into the text.
// The texts are the same on both engines. The job list and the job number of a title are shared
// with the kiosk (SharedSql.h).
namespace AdminSql {

// --- Jobs -----------------------------------------------------------------------------------

// :jobNum, :jobName.
inline QString insertJob() {
    return QStringLiteral("insert into jobs(sJobNum,sJobName) values(:jobNum,:jobName)");
}

// Sets the title :jobName of the job :jobNum.
inline QString renameJob() {
    return QStringLiteral("update jobs set sJobName=:jobName where sJobNum=:jobNum");
}

// The job :jobNum with the title :jobName. Named with database and schema, so it reaches score
// whichever connection-string form is set.
inline QString deleteJob() {
    return QStringLiteral("delete from score.dbo.jobs where sJobNum=:jobNum and sJobName=:jobName");
}

// The staff and then the ratings of the job :jobNum, run as one batch.
inline QStringList deleteJobStaffAndRatings() {
    return {QStringLiteral("delete from score.dbo.wkinfo where sWkJobNum=:jobNum"),
            QStringLiteral("delete from score.dbo.scores where sWkJobNum=:jobNum")};
}

// --- Staff ----------------------------------------------------------------------------------

// The staff whose job exists, with their job's title: sWkNums, sWkName, sWkSex, sJobName and
// HasPhoto (1 when a photo is stored, else 0). The photo itself is not fetched here, so the list
// loads as fast with large photos as without.
inline QString selectStaffList() {
    return QStringLiteral("select wkinfo.sWkNums,wkinfo.sWkName,wkinfo.sWkSex,jobs.sJobName,"
                          "case when wkinfo.WkPhoto is null then 0 else 1 end as HasPhoto "
                          "from (wkinfo inner join jobs on wkinfo.swkjobnum=jobs.sjobnum)");
}

// The photo of the staff member :wkNum (NULL when none is stored).
inline QString selectStaffPhoto() {
    return QStringLiteral("select WkPhoto from WkInfo where sWkNums=:wkNum");
}

// A new staff member and its photo in one statement: :wkNum, :wkName, :wkSex, :jobNum and :photo
// (NULL for none), so the row is never stored without the photo chosen for it.
inline QString insertStaff() {
    return QStringLiteral("insert into WkInfo(sWkNums,sWkName,sWkSex,sWkJobNum,WkPhoto) "
                          "values(:wkNum,:wkName,:wkSex,:jobNum,:photo)");
}

// Changes name, sex and job of the staff member :wkNum and keeps the stored photo.
inline QString updateStaff() {
    return QStringLiteral(
        "update WkInfo set sWkName=:wkName,sWkSex=:wkSex,sWkJobNum=:jobNum where sWkNums=:wkNum");
}

// Changes name, sex, job and photo of the staff member :wkNum in one statement.
inline QString updateStaffWithPhoto() {
    return QStringLiteral("update WkInfo set sWkName=:wkName,sWkSex=:wkSex,sWkJobNum=:jobNum,"
                          "WkPhoto=:photo where sWkNums=:wkNum");
}

// The staff member :wkNum named :wkName.
inline QString deleteStaff() {
    return QStringLiteral("delete from WkInfo where sWkNums=:wkNum and sWkName=:wkName");
}

// Every rating of the staff member :wkNum.
inline QString deleteStaffRatings() {
    return QStringLiteral("delete from Scores where sWkNum=:wkNum");
}

} // namespace AdminSql
