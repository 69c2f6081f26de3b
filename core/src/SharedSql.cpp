#include "SharedSql.h"

namespace SharedSql {
namespace {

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

QString jobList() {
    return QStringLiteral("select * from Jobs");
}

QString jobNumberOfTitle() {
    return QStringLiteral("select sJobNum from Jobs where sJobName=:jobName");
}

QString serverNow(EngineKind engine) {
    if (engine == EngineKind::Embedded)
        return QStringLiteral("strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime')");
    return QStringLiteral("localtimestamp(3)");
}

QString serverToday(EngineKind engine) {
    if (engine == EngineKind::Embedded)
        return QStringLiteral("select date('now', 'localtime') as today");
    return QStringLiteral("select to_char(localtimestamp, 'YYYY-MM-DD') as today");
}

QString recentRatingCondition(EngineKind engine) {
    return QStringLiteral("sClIP = :clientIp and sWkNum = :wkNum and dtDateTime >= ") +
           recentLimit(engine);
}

} // namespace SharedSql
