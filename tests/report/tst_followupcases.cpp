// The cases of low ratings on both engines, without a window: which ratings are cases, their
// states and notes, their due dates in working days, the overdue ones, the filters and counts.
#include "DbBackends.h"
#include "Errors.h"
#include "Fixtures.h"
#include "FollowUpActions.h"
#include "FollowUpCases.h"
#include "HelperChecks.h"
#include "Query.h"
#include "ReportSql.h"
#include "SharedSql.h"
#include "TestMain.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest/QtTest>

namespace {

QDate day(const char* text) {
    return QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
}

QDateTime at(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm"));
}

const QString Manager = QStringLiteral("zhao@office");

// Staff 101 (job 001) and 102 (job 002) and their ratings; 102's 0 of 2024-04-22 is set aside.
void fill(const DbBackend& db) {
    createInitialisedScore(db);
    addStaff(db, "101", "张三", "001");
    addStaff(db, "102", "李四", "002");
    addRating(db, {.wkNum = "101", .score = 0, .memo = "太慢", .time = at("2024-04-01 09:00")});
    addRating(db, {.wkNum = "101", .score = 1, .memo = "等太久", .time = at("2024-04-10 09:00")});
    addRating(db, {.wkNum = "101", .score = 5, .time = at("2024-04-11 09:00")});
    addRating(db, {.wkNum = "102",
                   .jobNum = "002",
                   .score = 1,
                   .memo = "态度差",
                   .time = at("2024-04-19 09:00")});
    addRating(db, {.wkNum = "102", .jobNum = "002", .score = 2, .time = at("2024-04-02 09:00")});
    addRating(db, {.wkNum = "102", .jobNum = "002", .score = 0, .time = at("2024-04-22 08:00")});
    Query query;
    query.setConnStr(db.dbConnStr());
    const CaseList all = loadCases(query, db.dbConnStr(), {}, day("2024-04-22"));
    HELPER_COMPARE(all.cases.size(), 4);
    HELPER_COMPARE(FollowUp::setAside(query, all.cases.last().rating, "误触或测试", Manager),
                   FollowUp::Change::Done);
}

// The cases as "staff time score state note due overdue" lines.
QStringList lines(const CaseList& list) {
    QStringList shown;
    for (const FollowUpCase& item : list.cases)
        shown << QStringList{item.rating.wkNum,
                             item.ratedAt.toString("MM-dd"),
                             QString::number(item.score),
                             item.state,
                             item.note,
                             item.due.toString("MM-dd"),
                             item.overdue ? "overdue" : "-"}
                     .join(' ');
    return shown;
}

// The plan of `sql` with its values written in (the server explains no statement with
// parameters), as the engine explains it; on PostgreSQL with table scans made dear, since the
// tests' tables are too small to need an index.
QString planOf(const DbBackend& db, const QString& sql) {
    const RawConnection connection(db);
    QSqlQuery plan(connection.database());
    if (db.engine == EngineKind::PostgreSql)
        plan.exec("set enable_seqscan = off");
    const QString explain = db.engine == EngineKind::Embedded ? "explain query plan " : "explain ";
    HELPER_VERIFY2(plan.exec(explain + sql), qPrintable(plan.lastError().text()));
    QStringList lines;
    while (plan.next())
        lines << plan.value(plan.record().count() - 1).toString();
    return lines.join('\n');
}

// The plan of the statement that lists the cases of a period.
QString casesPlan(const DbBackend& db) {
    ReportSql::CaseConditions conditions;
    conditions.rating.from = conditions.rating.to = true;
    return planOf(db, QString(ReportSql::lowRatingCases(db.engine, conditions, 1, CaseMemoLength))
                          .replace(":fromTime", "'2024-04-01'")
                          .replace(":toTime", "'2024-05-01'")
                          .replace(":overdueBefore", "'2024-04-10'"));
}

// The plan of the kiosk's repeat check.
QString recentPlan(const DbBackend& db) {
    return planOf(db, QStringLiteral("select count(*) from Scores where ") +
                          QString(SharedSql::recentRatingCondition(db.engine))
                              .replace(":clientIp", "'10.0.0.1'")
                              .replace(":wkNum", "'101'"));
}

QString counts(const CaseList& list) {
    return QStringLiteral("%1/%2/%3 overdue %4")
        .arg(list.counts.open)
        .arg(list.counts.working)
        .arg(list.counts.closed)
        .arg(list.counts.overdue);
}

} // namespace

class tst_FollowUpCases : public QObject {
    Q_OBJECT

private slots:
    void dueDates_data() {
        QTest::addColumn<QDate>("rated");
        QTest::addColumn<int>("days");
        QTest::addColumn<QDate>("due");
        QTest::newRow("Monday, 15 days") << day("2024-04-01") << 15 << day("2024-04-22");
        QTest::newRow("Friday, 1 day") << day("2024-04-05") << 1 << day("2024-04-08");
        QTest::newRow("Saturday, 1 day") << day("2024-04-06") << 1 << day("2024-04-08");
        QTest::newRow("Sunday, 5 days") << day("2024-04-07") << 5 << day("2024-04-12");
        QTest::newRow("over a year's end") << day("2024-12-27") << 3 << day("2025-01-01");
    }
    // Working days are Monday to Friday, counted from the day after the rating.
    void dueDates() {
        QFETCH(QDate, rated);
        QFETCH(int, days);
        QFETCH(QDate, due);
        QCOMPARE(caseDueDate(rated, days), due);
    }

    // A case is overdue exactly when its due date lies before today: the first day whose ratings
    // are not overdue agrees with the due dates for every day of a year and several deadlines.
    void overdueAgreesWithDueDates() {
        for (int days : {1, 2, 5, 15, 30}) {
            for (QDate today = day("2024-01-01"); today < day("2025-01-01");
                 today = today.addDays(1)) {
                const QDate first = firstDayNotOverdue(today, days);
                QVERIFY(caseDueDate(first.addDays(-1), days) < today);
                QVERIFY(caseDueDate(first, days) >= today);
            }
        }
    }

    void casesOfLowRatings_data() {
        addBackendColumn();
        addBackendRows();
    }
    // Every low rating that counts is a case from the moment it is stored; its state moves on
    // with a note and a line in the trail; closing needs a note; the list filters and counts.
    void casesOfLowRatings() {
        FETCH_BACKEND(db);
        try {
            fill(db);
            Query query;
            query.setConnStr(db.dbConnStr());
            FollowUp::writeSettings(query, {1, 5});
            const QDate today = day("2024-04-22");
            const auto load = [&](const CaseFilter& filter) {
                return loadCases(query, db.dbConnStr(), filter, today);
            };

            CaseList list = load({});
            QCOMPARE(lines(list),
                     QStringList({"101 04-01 0 open  04-08 overdue",
                                  "101 04-10 1 open  04-17 overdue", "102 04-19 1 open  04-26 -"}));
            QCOMPARE(counts(list), QString("3/0/0 overdue 2"));
            QStringList memos;
            for (const FollowUpCase& item : list.cases)
                memos << item.memo;
            QCOMPARE(memos, QStringList({"太慢", "等太久", "态度差"}));

            using FollowUp::Change;
            const FollowUp::RatingKey first = list.cases[0].rating;
            const FollowUp::RatingKey second = list.cases[1].rating;
            QVERIFY_THROWS_EXCEPTION(
                AppError, FollowUp::changeCase(query, first, FollowUp::ClosedState, " ", Manager));
            QCOMPARE(FollowUp::changeCase(query, second, FollowUp::WorkingState, "", Manager),
                     Change::Done);
            QCOMPARE(FollowUp::changeCase(query, second, FollowUp::WorkingState, "", Manager),
                     Change::Unchanged);
            QCOMPARE(
                FollowUp::changeCase(query, first, FollowUp::ClosedState, "已回访道歉", Manager),
                Change::Done);
            QCOMPARE(FollowUp::changeCase(query, {"101", "10.9.9.9", first.ratedAt},
                                          FollowUp::WorkingState, "", Manager),
                     Change::NoSuchRating);

            list = load({});
            QCOMPARE(lines(list), QStringList({"101 04-01 0 closed 已回访道歉 04-08 -",
                                               "101 04-10 1 working  04-17 overdue",
                                               "102 04-19 1 open  04-26 -"}));
            QCOMPARE(counts(list), QString("1/1/1 overdue 1"));

            // Filters: state, overdue, job, staff member, days; the counts follow all but the
            // state and overdue.
            QCOMPARE(lines(load({.state = FollowUp::ClosedState})).size(), 1);
            QCOMPARE(lines(load({.overdueOnly = true})),
                     QStringList({"101 04-10 1 working  04-17 overdue"}));
            list = load({.jobNum = "002"});
            QCOMPARE(lines(list), QStringList({"102 04-19 1 open  04-26 -"}));
            QCOMPARE(counts(list), QString("1/0/0 overdue 0"));
            QCOMPARE(load({.wkNum = "101"}).cases.size(), 2);
            QCOMPARE(load({.from = day("2024-04-05"), .to = day("2024-04-19")}).cases.size(), 2);
            QCOMPARE(load({.from = day("2024-04-02"), .to = day("2024-04-10")}).cases.size(), 1);

            // The threshold is the database's: at 2, the 2 of 102 is a case as well.
            FollowUp::writeSettings(query, {2, 5});
            QCOMPARE(load({}).cases.size(), 4);

            // The trail of the closed case.
            const QList<FollowUp::TrailLine> trail = FollowUp::trailOf(query, first);
            QCOMPARE(trail.size(), 1);
            QCOMPARE(QStringList({trail[0].what, trail[0].oldState, trail[0].newState,
                                  trail[0].note, trail[0].account}),
                     QStringList({"case", "open", "closed", "已回访道歉", Manager}));
        } catch (const AppError& error) {
            QFAIL(qPrintable(error.text()));
        }
    }

    void theIndexes_data() {
        addBackendColumn();
        addBackendRows();
    }
    // The cases are found by the index of low ratings and the kiosk looks a member's recent
    // ratings up by the member's index, which a new database has. A database of an earlier version
    // (without the first, with the member's ratings by address) lists the same cases until they
    // are made; making them takes the earlier index out. On PostgreSQL, what an interrupted build
    // left is taken out and the index made anew.
    void theIndexes() {
        FETCH_BACKEND(db);
        try {
            fill(db);
            addRating(db, {.wkNum = "101", .score = 4, .time = at("2024-04-12 09:00")});
            Query query;
            query.setConnStr(db.dbConnStr());
            FollowUp::writeSettings(query, {FollowUp::MaxLowScore, 5});
            const QDate today = day("2024-04-22");
            const QStringList all = lines(loadCases(query, db.dbConnStr(), {}, today));
            QCOMPARE(all.size(), 5);
            QVERIFY(!indexesMissing(query, db.dbConnStr()));
            QVERIFY(!FollowUp::hasIndex(query, FollowUp::EarlierMemberIndex));
            QVERIFY2(casesPlan(db).contains(FollowUp::LowRatingsIndex, Qt::CaseInsensitive),
                     qPrintable(casesPlan(db)));
            QVERIFY2(recentPlan(db).contains(FollowUp::MemberIndex, Qt::CaseInsensitive),
                     qPrintable(recentPlan(db)));

            execOnScore(db, "drop index " + FollowUp::LowRatingsIndex);
            execOnScore(db, "drop index " + FollowUp::MemberIndex);
            execOnScore(db, "create index " + FollowUp::EarlierMemberIndex +
                                " on Scores(sWkNum, sClIP, dtDateTime)");
            QCOMPARE(FollowUp::missingIndexes(query),
                     QStringList({FollowUp::MemberIndex, FollowUp::LowRatingsIndex}));
            QVERIFY(indexesMissing(query, db.dbConnStr()));
            QCOMPARE(lines(loadCases(query, db.dbConnStr(), {}, today)), all);
            if (db.engine == EngineKind::PostgreSql) {
                // A unique index of job numbers cannot be built: the build leaves it unusable.
                const RawConnection connection(db);
                QSqlQuery build(connection.database());
                QVERIFY(!build.exec("create unique index concurrently " +
                                    FollowUp::LowRatingsIndex + " on Scores(sWkJobNum)"));
                QVERIFY(FollowUp::missingIndexes(query).contains(FollowUp::LowRatingsIndex));
            }
            addMissingIndexes(query, db.dbConnStr());
            QVERIFY(FollowUp::missingIndexes(query).isEmpty());
            QVERIFY(!indexesMissing(query, db.dbConnStr()));
            QVERIFY(!FollowUp::hasIndex(query, FollowUp::EarlierMemberIndex));
            QVERIFY2(casesPlan(db).contains(FollowUp::LowRatingsIndex, Qt::CaseInsensitive),
                     qPrintable(casesPlan(db)));
            QVERIFY2(recentPlan(db).contains(FollowUp::MemberIndex, Qt::CaseInsensitive),
                     qPrintable(recentPlan(db)));
            QCOMPARE(lines(loadCases(query, db.dbConnStr(), {}, today)), all);
            if (db.engine == EngineKind::PostgreSql) {
                // An earlier version's index of low ratings, its keys alone, is made again.
                execOnScore(db, "drop index " + FollowUp::LowRatingsIndex);
                execOnScore(db, "create index " + FollowUp::LowRatingsIndex +
                                    " on Scores(iWkScore, dtDateTime) where iWkScore <= 4");
                QCOMPARE(FollowUp::missingIndexes(query), QStringList{FollowUp::LowRatingsIndex});
                addMissingIndexes(query, db.dbConnStr());
                QVERIFY(FollowUp::missingIndexes(query).isEmpty());
                QCOMPARE(lines(loadCases(query, db.dbConnStr(), {}, today)), all);
            }
        } catch (const AppError& error) {
            QFAIL(qPrintable(error.text()));
        }
    }
};

RATING_TEST_GUILESS_MAIN(tst_FollowUpCases)
#include "tst_followupcases.moc"
