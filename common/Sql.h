#pragma once

#include "ConnStr.h"

#include <QString>
#include <QStringList>

// Statement texts, kept in one place. Values are always bound (":name" placeholders).
namespace Sql {

// The kiosk's repeat check: ratings of :wkNum from :clientIp less than 30 minutes old by the
// server's clock (the minute boundaries crossed, as the server's datediff counts them; rows dated
// in the future count as recent).
QString recentRating(EngineKind engine);
// Stores a rating with the server's current time: :wkNum, :jobNum, :score, :clientIp, :memo.
QString insertRating(EngineKind engine);
// The kiosk's submission as one atomic step, to run with Query::executeBatch (one transaction):
// the rating of insertRating is stored only when the repeat check finds no recent rating, and
// submissions for the same staff member and address are serialised, so that of submissions
// racing from several kiosk processes exactly one is stored. The batch's row count is 1 when the
// rating was stored, 0 when it was a repeat.
QStringList storeRatingUnlessRecent(EngineKind engine);
// The server's current time as one row with the column servertime.
QString currentTime(EngineKind engine);

} // namespace Sql
