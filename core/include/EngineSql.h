#pragma once

#include "ConnStr.h"

#include <QString>

// The pieces of statements that the two engines write differently, each in one place, so that a
// statement is written once for both. The embedded store keeps a time as the text
// "YYYY-MM-DD HH:MM:SS.SSS" and a day as "YYYY-MM-DD", which order and compare as the times and
// days themselves; PostgreSQL keeps timestamps and dates, and reads bound text as the type a
// cast names. The server's clock is SharedSql::serverNow.
namespace EngineSql {

// The bound `placeholder` (text "yyyy-MM-dd HH:mm:ss.zzz", or a day: its first moment) as a time
// to compare with the ratings' times.
QString timeValue(EngineKind engine, const QString& placeholder);
// The bound `placeholder` (text "yyyy-MM-dd") as a day of the summary of the ratings.
QString dayValue(EngineKind engine, const QString& placeholder);

// The time `column` as the server's own text, every digit it stores: what timeValue() reads back
// as the same time.
QString timeText(EngineKind engine, const QString& column);
// The day the time `time` belongs to. On the embedded store its first ten characters, so that a
// time stored by hand without its hours falls on its day as well.
QString dayOf(EngineKind engine, const QString& time);
// The first day of the month the time `time` belongs to.
QString monthOf(EngineKind engine, const QString& time);

// A truth value written into a statement.
QString boolean(EngineKind engine, bool value);
// The comparison that tells two values apart, NULL included: "a <this> b".
QString distinctFrom(EngineKind engine);

} // namespace EngineSql
