/*
 * Inserts test rows straight into the score database through execOnScore. Values go in as named
 * bindings, while table names, column lists and time expressions are spliced into the SQL text.
 * followUpRatingsOf selects its keys from Scores, so it covers the ratings stored for that number
 * before the call, for example by addRating, and not those added later.
 */
#include "Fixtures.h"

#include "EngineSql.h"
#include "FollowUp.h"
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
    // Rows as the statistics program writes them; the database adds the trail's lines and takes
    // the ratings set aside out of the summary itself.
    const QString now = SharedSql::serverNow(db.engine);
    // Both statements name :wkNum once, so one binding list serves them.
    const Bindings member{{QStringLiteral(":wkNum"), wkNum}};
    // The multi-argument arg() fills both %2 places with the same key columns, which keeps the
    // insert list and the select list in step. When Scores has no row for the number, the select
    // is empty and nothing is inserted.
    execOnScore(db,
                QStringLiteral("insert into %1(%2, setAside, reason, account, changedAt) select "
                               "%2, %3, '恶意评价', 'tester@here', %4 from Scores where sWkNum = "
                               ":wkNum")
                    .arg(FollowUp::MarksTable, FollowUp::RatingKeyColumns,
                         EngineSql::boolean(db.engine, true), now),
                member);
    execOnScore(db,
                QStringLiteral("insert into %1(%2, state, note, account, changedAt) select %2, "
                               "'working', '', 'tester@here', %3 from Scores where sWkNum = :wkNum")
                    .arg(FollowUp::CasesTable, FollowUp::RatingKeyColumns, now),
                member);
}

void addRating(const DbBackend& db, const Rating& rating) {
    Bindings bindings{{QStringLiteral(":wkNum"), rating.wkNum},
                      {QStringLiteral(":jobNum"), rating.jobNum},
                      {QStringLiteral(":score"), rating.score},
                      {QStringLiteral(":clientIp"), rating.clientIp},
                      {QStringLiteral(":memo"), rating.memo}};
    // Holds SQL text and not a value: the server's expression, or the placeholder :time that
    // replaces it below.
    QString time = SharedSql::serverNow(db.engine);
    // The value is bound only when the statement names :time, so bindings and placeholders match.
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
