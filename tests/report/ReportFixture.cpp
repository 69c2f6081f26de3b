/*
 * Builds a rating database with known contents for tests and can put the same back end into poorer
 * states. inState picks the state, and its fallback branch goes through prepare, which creates the
 * database, drops the score check and then calls fill. fill adds jobs and staff first, then writes
 * ratings through addRatings. Database errors raised as AppError on the way are turned into test
 * failures by prepare and inState.
 */
#include "ReportFixture.h"

#include "Errors.h"
#include "Fixtures.h"
#include "HelperChecks.h"
#include "Query.h"

#include <QTest>

namespace ReportFixture {

void addRatings(const DbBackend& db, const QString& wkNum, const QString& jobNum, double score,
                int count, const QDateTime& time, const QString& memo) {
    Query query;
    query.setConnStr(db.dbConnStr());
    query.setSql(QString());
    query.bind(QStringLiteral(":wk"), wkNum);
    query.bind(QStringLiteral(":job"), jobNum);
    query.bind(QStringLiteral(":score"), score);
    // An empty but non-null memo is stored as empty text; only a null QString becomes an SQL NULL.
    query.bind(QStringLiteral(":memo"), memo.isNull() ? QVariant() : QVariant(memo));
    query.bind(QStringLiteral(":time"), time);
    const QString insert =
        QStringLiteral("insert into Scores (sWkNum, sWkJobNum, iWkScore, sClIP, sMemo, dtDateTime) "
                       "values (:wk, :job, :score, '10.0.0.7', :memo, :time)");
    // The list repeats one insert, so the rows of a call are identical: a count of 120 gives 120
    // rows with the same score, memo and time.
    query.executeBatch(QStringList(count, insert));
}

// The row counts and scores here must add up to TotalRatings and TotalScore, so change them
// together.
void fill(const DbBackend& db) {
    // The format demands milliseconds; a text without them would give an invalid QDateTime.
    const auto at = [](const char* text) {
        return QDateTime::fromString(QString::fromLatin1(text),
                                     QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    };
    execOnScore(db, QStringLiteral("insert into Jobs values ('004', '收银员')"));
    addStaff(db, QStringLiteral("A01"), QStringLiteral("张三"), QStringLiteral("001"));
    addStaff(db, QStringLiteral("A02"), QStringLiteral("李四"), QStringLiteral("001"),
             QStringLiteral("1"));
    addStaff(db, QStringLiteral("B01"), QStringLiteral("王五"), QStringLiteral("002"),
             QStringLiteral("x"));
    addStaff(db, QStringLiteral("C01"), QStringLiteral("赵六"), QStringLiteral("003"));
    addStaff(db, QStringLiteral("E01"), QStringLiteral("钱七"), QStringLiteral("003"));
    addStaff(db, QStringLiteral("Z01"), QStringLiteral("孤儿"), QStringLiteral("999"));

    addRatings(db, "A01", "001", 5, 120, at("2024-03-10 00:00:00.000"));
    addRatings(db, "A01", "001", 4, 80, at("2024-03-10 12:00:00.000"));
    addRatings(db, "A02", "001", 5, 1, at("2024-03-12 23:59:59.500"), QStringLiteral("非常好"));
    addRatings(db, "a02", "001", 5, 1, at("2024-03-12 23:59:59.500"), QStringLiteral("满意"));

    addRatings(db, "B01", "002", 0, 1, at("2024-04-01 10:00:00.000"), MarkupMemo);
    addRatings(db, "B01", "002", 1, 2, at("2024-04-01 10:01:00.000"));
    // The explicit null memo makes these two rows NULL, while the two above hold empty text.
    addRatings(db, "B01", "002", 1, 2, at("2024-04-01 10:01:00.000"), QString());
    addRatings(db, "B01", "002", 2, 2, at("2024-04-01 10:02:00.000"), QStringLiteral("还行"));
    addRatings(db, "B01", "002", 3, 2, at("2024-04-01 10:03:00.000"));
    QString huge = HugeMemoStart;
    // The start has 5 characters, so 99,995 are appended to reach exactly HugeMemoLength.
    huge += QString(HugeMemoLength - huge.size(), QChar(u'长'));
    addRatings(db, "B01", "002", 3, 1, at("2024-04-01 10:03:00.000"), huge);

    addRatings(db, "E01", "003", 7, 1, at("2024-05-05 08:00:00.000"));
    addRatings(db, "E01", "003", 2.5, 1, at("2024-05-05 08:30:00.000"));

    addRatings(db, "D01", "002", 4, 3, at("2024-04-02 09:00:00.000"));
    // Half a second after the A02 ratings, but already on the next day.
    addRatings(db, "D01", "777", 3, 1, at("2024-03-13 00:00:00.000"));
}

void prepare(const DbBackend& db) {
    try {
        createInitialisedScore(db);
        // Must come before fill, which stores a score of 7.
        dropScoreCheck(db);
        fill(db);
    } catch (const AppError& error) {
        HELPER_VERIFY2(false, qPrintable(error.text()));
    }
}

} // namespace ReportFixture

DbBackend ReportFixture::inState(const DbBackend& db, const QString& state) {
    DbBackend target = db;
    try {
        if (state == QLatin1String("unreachable")) {
            // Only the returned copy is redirected; db keeps its working address.
            target.serverIP = db.engine == EngineKind::Embedded
                                  ? QStringLiteral("/nonexistent/rating-store")
                                  : QStringLiteral("127.0.0.1:1");
        } else if (state == QLatin1String("no database")) {
            dropScoreIfPresent(db);
        } else if (state == QLatin1String("no tables")) {
            createEmptyScore(db);
        } else if (state == QLatin1String("no ratings")) {
            createInitialisedScore(db);
        } else {
            // Any state name not matched above, even a misspelt one, gets the full fixture.
            prepare(db);
        }
    } catch (const AppError& error) {
        HELPER_VERIFY2(false, qPrintable(error.text()));
    }
    return target;
}
