#pragma once

#include "ConnStr.h"
#include "SharedSql.h"

#include <QString>
#include <QStringList>

// The rating kiosk's statements. Every value that comes from the customer's choices is bound to
// a ":name" placeholder; none is ever written into the text. The job list, the job number of a
// title, the server's clock and the 30-minute rule come from SharedSql.h.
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

// How long the submission waits for a lock that another program holds (a transaction left open
// on the server) before it fails with the error box, and how long it may take at most: a counter
// never freezes, whatever the login's own settings say.
inline const QString SubmissionLockWait = QStringLiteral("5s");
inline const QString SubmissionTimeLimit = QStringLiteral("15s");

// The kiosk's submission as one atomic step, to run with Query::executeBatch (one transaction,
// reading committed data, that writes): the rating (:wkNum, :jobNum, :score, :clientIp, :memo)
// is stored with the server's current time only when no rating of the staff member from the
// address is less than 30 minutes old, and submissions for the same staff member and address are
// serialised, so that of submissions racing from several kiosk processes exactly one is stored.
// The batch's row count is 1 when the rating was stored, 0 when it was a repeat.
inline QStringList storeRatingUnlessRecent(EngineKind engine) {
    // PostgreSQL would take the untyped values of the select list for text; the casts let the
    // insert check each against its column as a plain insert does.
    const QString values =
        engine == EngineKind::Embedded
            ? QStringLiteral(":wkNum, :jobNum, :score, :clientIp, :memo")
            : QStringLiteral(
                  "cast(:wkNum as text), cast(:jobNum as text), cast(:score as numeric), "
                  "cast(:clientIp as text), cast(:memo as text)");
    const QString insert =
        QStringLiteral("insert into Scores(sWkNum,sWkJobNum,iWkScore,sClIP,sMemo,dtDateTime) "
                       "select ") +
        values + QStringLiteral(", ") + SharedSql::serverNow(engine) +
        QStringLiteral(" where not exists (select 1 from Scores where ") +
        SharedSql::recentRatingCondition(engine) + QLatin1Char(')');
    // The embedded store's transaction takes the write lock before it reads, which serialises
    // every submission on it; its connection waits for the lock at most its busy time-out.
    if (engine == EngineKind::Embedded)
        return {insert};
    // On PostgreSQL a transaction lock on the staff member and address. Advisory locks need no
    // right on any table, so a login that may only read and insert takes them too. The pair is
    // compared without regard to case, as the columns compare it.
    return {QStringLiteral("select set_config('lock_timeout', '%1', true), "
                           "set_config('statement_timeout', '%2', true)")
                .arg(SubmissionLockWait, SubmissionTimeLimit),
            QStringLiteral("select pg_advisory_xact_lock(1381, "
                           "hashtext(lower(cast(:wkNum as text)) || chr(31) || "
                           "lower(cast(:clientIp as text))))"),
            insert};
}

} // namespace KioskSql
