#include "Fixtures.h"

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
