/*
 * Builds the pieces of SQL whose wording differs between the embedded store and PostgreSQL, so
 * that one statement can be put together for either. The functions return text and run nothing.
 * The embedded store holds times as ISO text, which is cut and compared as a string, where
 * PostgreSQL needs casts to its own types.
 */
#include "EngineSql.h"

namespace EngineSql {
namespace {

bool embedded(EngineKind engine) {
    return engine == EngineKind::Embedded;
}

// `value` as PostgreSQL's `type`; the embedded store takes the text as it is.
QString cast(EngineKind engine, const QString& value, const char* type) {
    if (embedded(engine))
        return value;
    return QStringLiteral("cast(%1 as %2)").arg(value, QLatin1String(type));
}

} // namespace

QString timeValue(EngineKind engine, const QString& placeholder) {
    return cast(engine, placeholder, "timestamp");
}

QString dayValue(EngineKind engine, const QString& placeholder) {
    return cast(engine, placeholder, "date");
}

QString timeText(EngineKind engine, const QString& column) {
    return cast(engine, column, "text");
}

QString dayOf(EngineKind engine, const QString& time) {
    if (embedded(engine))
        return QStringLiteral("substr(%1, 1, 10)").arg(time);
    return QStringLiteral("cast(%1 as date)").arg(time);
}

QString monthOf(EngineKind engine, const QString& time) {
    // A month is given as its first day on both engines: "2024-05-17 09:30:00.000" keeps "2024-05"
    // and becomes "2024-05-01".
    if (embedded(engine))
        return QStringLiteral("substr(%1, 1, 7) || '-01'").arg(time);
    return QStringLiteral("cast(date_trunc('month', %1) as date)").arg(time);
}

QString boolean(EngineKind engine, bool value) {
    if (embedded(engine))
        return value ? QStringLiteral("1") : QStringLiteral("0");
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString distinctFrom(EngineKind engine) {
    return embedded(engine) ? QStringLiteral("is not") : QStringLiteral("is distinct from");
}

} // namespace EngineSql
