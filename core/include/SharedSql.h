#pragma once

#include "ConnStr.h"

#include <QString>

// The statements more than one program runs, and the parts of the ratings' statements that differ
// by engine. Values are always bound (":name" placeholders); none is ever written into the text.
// The kiosk's own statements, its submission among them, are the kiosk's (kiosk/KioskSql.h).
namespace SharedSql {

// Every job, in the order the server returns them: sJobNum, sJobName.
QString jobList();
// The number of the job titled :jobName: the first row the server returns is the one taken.
QString jobNumberOfTitle();

// The database server's current time, as an expression: on the embedded store this computer's
// local time as the text the store keeps ("YYYY-MM-DD HH:MM:SS.SSS"), on PostgreSQL the server's
// local timestamp in the server's time zone (every connection sets it, Engines.cpp).
QString serverNow(EngineKind engine);
// The server's current date as a select of one row: today, "yyyy-MM-dd".
QString serverToday(EngineKind engine);

// The 30-minute rule, as a condition on Scores: the ratings of :wkNum from :clientIp less than
// 30 minutes old by the server's clock (the minute boundaries crossed, as the server's datediff
// counts them; rows dated in the future count as recent).
QString recentRatingCondition(EngineKind engine);

} // namespace SharedSql
