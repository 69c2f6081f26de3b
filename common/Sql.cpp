#include "Sql.h"

namespace Sql {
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

} // namespace

QString recentRating(EngineKind engine) {
    return QStringLiteral("select * from Scores where sClIP = :clientIp and sWkNum = :wkNum "
                          "and dtDateTime >= ") +
           recentLimit(engine);
}

QString insertRating(EngineKind engine) {
    return QStringLiteral("insert into Scores(sWkNum,sWkJobNum,iWkScore,sClIP,sMemo,dtDateTime) "
                          "values(:wkNum,:jobNum,:score,:clientIp,:memo,") +
           now(engine) + QLatin1Char(')');
}

QString currentTime(EngineKind engine) {
    return QStringLiteral("select ") + now(engine) + QStringLiteral(" as servertime");
}

} // namespace Sql
