#pragma once

#include "ConnStr.h"

#include <QString>
#include <QStringList>

// The statements more than one program runs, and those of the ratings, which differ by engine.
// Values are always bound (":name" placeholders); none is ever written into the text.
namespace SharedSql {

// Every job, in the order the server returns them: sJobNum, sJobName.
QString jobList();
// The number of the job titled :jobName: the first row the server returns is the one taken.
QString jobNumberOfTitle();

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

} // namespace SharedSql
