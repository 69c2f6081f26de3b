#include "Fixtures.h"

#include "FollowUp.h"
#include "Query.h"
#include "SharedSql.h"

void addStaff(const DbBackend& db, const QString& number, const QString& name,
              const QString& jobNumber, const QString& sex, const QVariant& photo) {
    execOnScore(db,
                QStringLiteral("insert into WkInfo(sWkNums,sWkName,sWkSex,sWkJobNum,WkPhoto) "
                               "values(:n,:m,:s,:j,:p)"),
                {{QStringLiteral(":n"), number},
                 {QStringLiteral(":m"), name},
                 {QStringLiteral(":s"), sex},
                 {QStringLiteral(":j"), jobNumber},
                 {QStringLiteral(":p"), photo}});
}

void followUpRatingsOf(const DbBackend& db, const QString& wkNum) {
    const QString time = FollowUp::ratingTime(db.engine, QStringLiteral("dtDateTime"));
    for (const QVariantList& row : selectOnScore(
             db,
             QStringLiteral("select sWkNum, sClIP, %1 from Scores where sWkNum = :wkNum").arg(time),
             {{QStringLiteral(":wkNum"), wkNum}})) {
        const FollowUp::RatingKey rating{row[0].toString(), row[1].toString(), row[2].toString()};
        Query query;
        query.setConnStr(db.dbConnStr());
        FollowUp::setAside(query, rating, QStringLiteral("恶意评价"),
                           QStringLiteral("tester@here"));
    }
    execOnScore(db,
                QStringLiteral("insert into RatingCases(sWkNum, sClIP, dtDateTime, state, note, "
                               "account, changedAt) select sWkNum, sClIP, dtDateTime, 'working', "
                               "'', 'tester@here', %1 from Scores where sWkNum = :wkNum")
                    .arg(SharedSql::serverNow(db.engine)),
                {{QStringLiteral(":wkNum"), wkNum}});
}

void addRating(const DbBackend& db, const Rating& rating) {
    Bindings bindings{{QStringLiteral(":wkNum"), rating.wkNum},
                      {QStringLiteral(":jobNum"), rating.jobNum},
                      {QStringLiteral(":score"), rating.score},
                      {QStringLiteral(":clientIp"), rating.clientIp},
                      {QStringLiteral(":memo"), rating.memo}};
    QString time = SharedSql::serverNow(db.engine);
    if (rating.time) {
        bindings.append({QStringLiteral(":time"), *rating.time});
        time = QStringLiteral(":time");
    }
    execOnScore(db,
                QStringLiteral("insert into Scores(sWkNum,sWkJobNum,iWkScore,sClIP,sMemo,"
                               "dtDateTime) values(:wkNum,:jobNum,:score,:clientIp,:memo,%1)")
                    .arg(time),
                bindings);
}
