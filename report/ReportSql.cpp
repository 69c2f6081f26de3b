#include "ReportSql.h"

#include <QStringList>

namespace ReportSql {
namespace {

// The embedded store keeps times as text "YYYY-MM-DD HH:MM:SS.SSS", which orders like the times
// themselves, so the bound text compares directly; PostgreSQL reads it as a timestamp.
QString timeValue(EngineKind engine, const QString& placeholder) {
    if (engine == EngineKind::PostgreSql)
        return QStringLiteral("cast(%1 as timestamp)").arg(placeholder);
    return placeholder;
}

QString whereClause(EngineKind engine, Conditions conditions, QStringList parts = {}) {
    if (conditions.from)
        parts << QStringLiteral("dtDateTime >= ") + timeValue(engine, QStringLiteral(":fromTime"));
    if (conditions.to)
        parts << QStringLiteral("dtDateTime < ") + timeValue(engine, QStringLiteral(":toTime"));
    if (conditions.job)
        parts << QStringLiteral("sWkJobNum = :jobNum");
    if (conditions.staff)
        parts << QStringLiteral("sWkNum = :wkNum");
    if (parts.isEmpty())
        return {};
    return QStringLiteral(" where ") + parts.join(QStringLiteral(" and "));
}

QString countOfScore(int score) {
    return QStringLiteral("count(*) filter (where iWkScore = %1) as score%1").arg(score);
}

} // namespace

QString ratingGroups(EngineKind engine, Conditions conditions) {
    QStringList columns{QStringLiteral("sWkNum as wknum"), QStringLiteral("sWkJobNum as jobnum"),
                        QStringLiteral("count(*) as ratings"),
                        QStringLiteral("sum(iWkScore) as total")};
    for (int score = 0; score <= 5; ++score)
        columns << countOfScore(score);
    columns << QStringLiteral("max(dtDateTime) as lastrating");
    // The embedded store would otherwise read the table in the order of the kiosk's index, one
    // row look-up per rating, which is several times slower than reading it straight through.
    const QString from = engine == EngineKind::Embedded ? QStringLiteral(" from Scores not indexed")
                                                        : QStringLiteral(" from Scores");
    return QStringLiteral("select ") + columns.join(QStringLiteral(", ")) + from +
           whereClause(engine, conditions) + QStringLiteral(" group by sWkNum, sWkJobNum");
}

QString staffMembers() {
    return QStringLiteral(
        "select sWkNums as wknum, sWkName as wkname, sWkJobNum as jobnum from WkInfo");
}

QString jobTitles() {
    return QStringLiteral("select sJobNum as jobnum, sJobName as jobname from Jobs");
}

QString comments(EngineKind engine, Conditions conditions, int limit, int memoLength) {
    const QStringList hasComment{QStringLiteral("sMemo is not null"),
                                 QStringLiteral("sMemo <> ''")};
    return QStringLiteral("select dtDateTime as ratedat, iWkScore as score, sWkJobNum as jobnum, "
                          "substr(sMemo, 1, %1) as memo from Scores")
               .arg(memoLength) +
           whereClause(engine, conditions, hasComment) +
           QStringLiteral(" order by dtDateTime desc limit %1").arg(limit);
}

} // namespace ReportSql
