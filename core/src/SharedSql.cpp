#include "SharedSql.h"

namespace SharedSql {
namespace {

// The server's current time: on the embedded store this computer's local time as the text the
// store keeps ("YYYY-MM-DD HH:MM:SS.SSS"), on PostgreSQL the server's local timestamp.
QString now(EngineKind engine) {
    if (engine == EngineKind::Embedded)
        return QStringLiteral("strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime')");
    return QStringLiteral("localtimestamp(3)");
}

// The first moment still less than 30 minutes old as the server's datediff in minutes counts:
// the start of the current minute less 29 minutes. Comparing the stored time with it, rather than
// computing on the column, lets the index serve the look-up; later times, the future included,
// are recent.
QString recentLimit(EngineKind engine) {
    if (engine == EngineKind::Embedded)
        return QStringLiteral(
            "strftime('%Y-%m-%d %H:%M:00.000', 'now', 'localtime', '-29 minutes')");
    return QStringLiteral("date_trunc('minute', localtimestamp) - interval '29 minutes'");
}

// The ratings of :wkNum from :clientIp that make a new one a repeat.
QString recentRatingsCondition(EngineKind engine) {
    return QStringLiteral("sClIP = :clientIp and sWkNum = :wkNum and dtDateTime >= ") +
           recentLimit(engine);
}

// Serialises the submissions for one staff member from one address until the transaction ends.
// Advisory locks need no right on any table, so a login that may only read and insert takes
// them too. The pair is compared without regard to case, as the columns compare it.
const QString RatingLockClass = QStringLiteral("1381");

QString lockStaffAndAddress() {
    return QStringLiteral("select pg_advisory_xact_lock(%1, "
                          "hashtext(lower(cast(:wkNum as text)) || chr(31) || "
                          "lower(cast(:clientIp as text))))")
        .arg(RatingLockClass);
}

} // namespace

QString jobList() {
    return QStringLiteral("select * from Jobs");
}

QString jobNumberOfTitle() {
    return QStringLiteral("select sJobNum from Jobs where sJobName=:jobName");
}

QString recentRating(EngineKind engine) {
    return QStringLiteral("select * from Scores where ") + recentRatingsCondition(engine);
}

QString insertRating(EngineKind engine) {
    return QStringLiteral("insert into Scores(sWkNum,sWkJobNum,iWkScore,sClIP,sMemo,dtDateTime) "
                          "values(:wkNum,:jobNum,:score,:clientIp,:memo,") +
           now(engine) + QLatin1Char(')');
}

QStringList storeRatingUnlessRecent(EngineKind engine) {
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
        values + QStringLiteral(", ") + now(engine) +
        QStringLiteral(" where not exists (select 1 from Scores where ") +
        recentRatingsCondition(engine) + QLatin1Char(')');
    // The embedded store's transaction takes the write lock before it reads, which serialises
    // every submission on it.
    if (engine == EngineKind::Embedded)
        return {insert};
    return {lockStaffAndAddress(), insert};
}

} // namespace SharedSql
