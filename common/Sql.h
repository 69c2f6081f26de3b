#pragma once

#include "ConnStr.h"

#include <QString>

// Statement texts, kept in one place. Values are always bound (":name" placeholders).
namespace Sql {

// The kiosk's repeat check: ratings of :wkNum from :clientIp less than 30 minutes old by the
// server's clock (the minute boundaries crossed, as the server's datediff counts them; rows dated
// in the future count as recent).
QString recentRating(EngineKind engine);
// Stores a rating with the server's current time: :wkNum, :jobNum, :score, :clientIp, :memo.
QString insertRating(EngineKind engine);
// The server's current time as one row with the column servertime.
QString currentTime(EngineKind engine);

} // namespace Sql
