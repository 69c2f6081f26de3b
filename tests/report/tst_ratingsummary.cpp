// The summary of the ratings that the database keeps for the statistics (RatingSummary.h), on both
// engines: the figures read from it are those of the grouping of every rating, for every kind of
// filter, after ratings stored before the summary existed, the kiosk's ratings, the
// administration program's deletions and changes made by hand; a database that cannot have one
// still gives its figures.
#include "AdminSql.h"
#include "ConnectionPool.h"
#include "DbBackends.h"
#include "Errors.h"
#include "Fixtures.h"
#include "HelperChecks.h"
#include "Query.h"
#include "RatingSummary.h"
#include "ReportFigures.h"
#include "ReportFixture.h"
#include "SharedSql.h"
#include "SmallFileSystem.h"
#include "TestMain.h"

#include <QtTest/QtTest>

namespace {

QDate day(const char* text) {
    return QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
}

QDateTime at(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text),
                                 QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// Filters of every shape the summary answers in its own way: no dates, whole months, runs of days
// before and after whole months, a single day, open ends, a year's end, a job.
const QList<ReportFilter> Filters{
    {},
    {day("2024-03-01"), day("2024-03-31"), {}},
    {day("2024-03-10"), day("2024-04-05"), {}},
    {day("2024-02-20"), day("2024-05-10"), {}},
    {day("2024-03-13"), day("2024-03-13"), {}},
    {day("2024-04-01"), {}, {}},
    {day("2024-03-11"), {}, {}},
    {{}, day("2024-03-12"), {}},
    {{}, day("2024-04-30"), {}},
    {day("2023-12-15"), day("2024-01-10"), {}},
    {{}, {}, QStringLiteral("002")},
    {day("2024-03-01"), day("2024-04-30"), QStringLiteral("001")},
};

QString filterName(const ReportFilter& filter) {
    return QStringLiteral("%1..%2 %3")
        .arg(filter.from.toString(Qt::ISODate), filter.to.toString(Qt::ISODate), filter.jobNum);
}

QString number(double value) {
    return QString::number(value, 'f', 4);
}

// Everything the statistics show, one line per member and per job, in an order of their own, so
// that two loads compare whichever order ties came in. Numbers without regard to case, as the
// figures join them.
QStringList shown(const ReportFigures& figures) {
    QStringList lines;
    for (const StaffFigures& m : figures.staff) {
        QStringList counts;
        for (int count : m.perScore)
            counts << QString::number(count);
        lines << QStringList{QStringLiteral("staff"),
                             m.wkNum.toUpper(),
                             m.name,
                             m.jobNum.toUpper(),
                             m.jobName,
                             QString::number(m.deletedStaff),
                             QString::number(m.deletedJob),
                             QString::number(m.ratings),
                             number(m.total),
                             counts.join(QLatin1Char(',')),
                             QString::number(m.otherScores),
                             m.lastRating.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                             number(m.fairScore),
                             QString::number(m.rank)}
                     .join(QLatin1Char('|'));
    }
    for (const JobFigures& j : figures.jobs)
        lines << QStringList{QStringLiteral("job"),
                             j.jobNum.toUpper(),
                             j.jobName,
                             QString::number(j.staffCount),
                             QString::number(j.ratedStaff),
                             QString::number(j.ratings),
                             number(j.total),
                             j.lastRating.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))}
                     .join(QLatin1Char('|'));
    lines
        << QStringLiteral("total|%1|%2").arg(figures.totalRatings).arg(number(figures.overallMean));
    lines.sort();
    return lines;
}

QList<QStringList> shownForEveryFilter(const DbBackend& db) {
    QList<QStringList> all;
    Query query;
    for (const ReportFilter& filter : Filters)
        all << shown(loadReportFigures(query, db.dbConnStr(), filter));
    return all;
}

bool summaryPresent(const DbBackend& db) {
    Query query;
    query.setConnStr(db.dbConnStr());
    return RatingSummary::present(query);
}

void addSummary(const DbBackend& db) {
    Query query;
    query.setConnStr(db.dbConnStr());
    RatingSummary::add(query);
}

// The summary's rows as text, in key order, numbers without regard to case and totals as numbers.
QStringList summaryRows(const DbBackend& db, const QString& table, const QString& period) {
    QStringList rows;
    for (const QVariantList& row : selectOnScore(
             db, QStringLiteral("select %1, sWkNum, sWkJobNum, ratings, total, score0, score1, "
                                "score2, score3, score4, score5, lastRating from %2")
                     .arg(period, table))) {
        QStringList values;
        for (int i = 0; i < row.size(); ++i) {
            const QVariant& value = row[i];
            if (i == 4)
                values << number(value.toDouble());
            else if (value.typeId() == QMetaType::QDateTime)
                values << value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
            else if (value.typeId() == QMetaType::QDate)
                values << value.toDate().toString(Qt::ISODate);
            else
                values << value.toString().toUpper();
        }
        rows << values.join(QLatin1Char('|'));
    }
    rows.sort();
    return rows;
}

QStringList summaryRows(const DbBackend& db) {
    return summaryRows(db, QStringLiteral("RatingDays"), QStringLiteral("day")) +
           summaryRows(db, QStringLiteral("RatingMonths"), QStringLiteral("month"));
}

// The summary as the triggers kept it is the one made afresh from the ratings, and the figures
// read from it are those of the grouping of every rating. Leaves the summary in place.
void checkSummaryExact(const DbBackend& db) {
    HELPER_VERIFY(summaryPresent(db));
    const QStringList kept = summaryRows(db);
    const QList<QStringList> summed = shownForEveryFilter(db);
    removeRatingSummary(db);
    HELPER_VERIFY(!summaryPresent(db));
    const QList<QStringList> grouped = shownForEveryFilter(db);
    addSummary(db);
    HELPER_COMPARE(summaryRows(db), kept);
    for (int i = 0; i < Filters.size(); ++i) {
        if (summed[i] != grouped[i])
            qWarning("filter %s", qPrintable(filterName(Filters[i])));
        HELPER_COMPARE(summed[i], grouped[i]);
    }
}

// A kiosk's submission, as the kiosk runs it; true when stored, false for a repeat.
bool submit(const DbBackend& db, const QString& wkNum, const QString& jobNum, int score,
            const QString& clientIp) {
    Query query;
    query.setConnStr(db.dbConnStr());
    query.bind(QStringLiteral(":wkNum"), wkNum);
    query.bind(QStringLiteral(":jobNum"), jobNum);
    query.bind(QStringLiteral(":score"), score);
    query.bind(QStringLiteral(":clientIp"), clientIp);
    query.bind(QStringLiteral(":memo"), QStringLiteral("好"));
    query.executeBatch(SharedSql::storeRatingUnlessRecent(db.engine));
    return query.rowsAffected() > 0;
}

// Runs one of the administration program's statements or batches on score.
void runAdmin(const DbBackend& db, const QStringList& statements, const Bindings& bindings) {
    Query query;
    query.setConnStr(db.dbConnStr());
    for (const auto& [name, value] : bindings)
        query.bind(name, value);
    query.executeBatch(statements);
}

// Ratings over two years' ends and several months, besides the fixture's.
void addSpreadRatings(const DbBackend& db) {
    ReportFixture::addRatings(db, "A01", "001", 3, 2, at("2023-12-31 23:59:59.999"));
    ReportFixture::addRatings(db, "A01", "001", 5, 1, at("2024-01-01 00:00:00.000"));
    ReportFixture::addRatings(db, "C01", "003", 1, 3, at("2024-02-29 12:00:00.000"));
    ReportFixture::addRatings(db, "C01", "003", 4, 1, at("2024-04-30 23:00:00.000"));
    ReportFixture::addRatings(db, "B01", "002", 2, 2, at("2024-03-31 10:00:00.000"));
    ReportFixture::addRatings(db, "b01", "002", 5, 1, at("2024-03-31 11:00:00.000"));
}

} // namespace

class tst_RatingSummary : public QObject {
    Q_OBJECT

private slots:
    void exactThroughEveryChange_data() {
        addBackendColumn();
        addBackendRows();
    }
    // A database of an earlier version, rated by its kiosks, then given its summary, and then
    // rated, corrected by hand and cleared by the administration program.
    void exactThroughEveryChange() {
        FETCH_BACKEND(db);
        try {
            ReportFixture::prepare(db);
            removeRatingSummary(db);
            addSpreadRatings(db);
            QVERIFY(submit(db, "A01", "001", 4, "10.0.0.1"));
            QVERIFY(submit(db, "C01", "003", 0, "10.0.0.1"));
            QVERIFY(!submit(db, "a01", "001", 2, "10.0.0.1"));

            // The statistics program gives the earlier version's database its summary.
            Query query;
            QVERIFY(lacksRatingSummary(query, db.dbConnStr()));
            addRatingSummary(query, db.dbConnStr());
            QVERIFY(!lacksRatingSummary(query, db.dbConnStr()));
            checkSummaryExact(db);

            // The kiosk, with its rule: a repeat stores nothing, in the summary neither.
            QVERIFY(submit(db, "A02", "001", 5, "10.0.0.1"));
            QVERIFY(!submit(db, "A02", "001", 1, "10.0.0.1"));
            QVERIFY(submit(db, "B01", "002", 3, "10.0.0.2"));
            // Dated ratings stored by someone else, and the same day's under another spelling.
            ReportFixture::addRatings(db, "E01", "003", 4, 2, at("2024-05-05 09:00:00.000"));
            ReportFixture::addRatings(db, "e01", "003", 1, 1, at("2024-05-05 07:00:00.000"));
            checkSummaryExact(db);

            // The latest rating of a day and of a month deleted; a rating moved to another day,
            // month, score and member; a comment changed, which changes no figure.
            execOnScore(db, "delete from Scores where sWkNum = 'E01' and iWkScore = 4");
            execOnScore(db, "delete from Scores where sWkNum = 'C01' and iWkScore = 4");
            execOnScore(db,
                        "update Scores set sWkNum = 'A01', iWkScore = 1, dtDateTime = :time "
                        "where sWkNum = 'A02'",
                        {{":time", at("2024-02-01 08:00:00.000")}});
            execOnScore(db, "update Scores set sMemo = 'x' where sWkNum = 'B01'");
            checkSummaryExact(db);

            // The administration program's deletions: a member with the ratings, and a job with
            // its staff and ratings.
            runAdmin(db, {AdminSql::deleteStaffRatings(), AdminSql::deleteStaff()},
                     {{":wkNum", "a01"}, {":wkName", "张三"}});
            runAdmin(db, AdminSql::deleteJobStaffAndRatings(), {{":jobNum", "002"}});
            checkSummaryExact(db);
            QCOMPARE(countOnScore(db, "select count(*) from RatingDays where sWkJobNum = '002'"),
                     0);

            // Every rating deleted at once leaves the summary empty.
            execOnScore(db, "delete from Scores");
            QCOMPARE(countOnScore(db, "select count(*) from RatingDays"), 0);
            QCOMPARE(countOnScore(db, "select count(*) from RatingMonths"), 0);
        } catch (const AppError& error) {
            QFAIL(qPrintable(error.text()));
        }
    }

    // What the embedded store takes that PostgreSQL refuses: a score that is no number, a time
    // that is no time.
    void oddRowsOfTheEmbeddedStore() {
        REQUIRE_BACKEND(db, "sqlite");
        try {
            ReportFixture::prepare(db);
            execOnScore(db,
                        "insert into Scores values ('X01', '001', 'abc', '1.2.3.4', '', 'soon')");
            execOnScore(db, "insert into Scores values ('X01', '001', 4, '1.2.3.4', '', "
                            "'2024-03-05')");
            checkSummaryExact(db);
            execOnScore(db, "delete from Scores where iWkScore = 'abc'");
            checkSummaryExact(db);
        } catch (const AppError& error) {
            QFAIL(qPrintable(error.text()));
        }
    }

    void truncationEmptiesTheSummary() {
        REQUIRE_BACKEND(db, "postgres");
        ReportFixture::prepare(db);
        QVERIFY(countOnScore(db, "select count(*) from RatingMonths") > 0);
        QVERIFY_THROWS_NO_EXCEPTION(execOnScore(db, "truncate Scores"));
        QCOMPARE(countOnScore(db, "select count(*) from RatingDays"), 0);
        QCOMPARE(countOnScore(db, "select count(*) from RatingMonths"), 0);
    }

    void addedOnceOnly_data() {
        addBackendColumn();
        addBackendRows();
    }
    // A database that has its summary is left as it is, and adding it again changes nothing.
    void addedOnceOnly() {
        FETCH_BACKEND(db);
        ReportFixture::prepare(db);
        QVERIFY(summaryPresent(db));
        const QStringList rows = summaryRows(db);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, addSummary(db));
        Query query;
        QVERIFY(!lacksRatingSummary(query, db.dbConnStr()));
        addRatingSummary(query, db.dbConnStr());
        QCOMPARE(summaryRows(db), rows);
        QCOMPARE(loadReportFigures(query, db.dbConnStr(), {}).totalRatings,
                 ReportFixture::TotalRatings);
    }

    // Tables laid out by hand with PostgreSQL's own text comparison: a summary comparing numbers
    // without regard to case would group them otherwise, so none is made, and the figures are
    // grouped from the ratings.
    void tablesByHandWithoutSummary() {
        REQUIRE_BACKEND(db, "postgres");
        QVERIFY_THROWS_NO_EXCEPTION(createEmptyScore(db));
        QVERIFY_THROWS_NO_EXCEPTION(execOnScore(
            db, "create table Jobs(sJobNum varchar(50) primary key, sJobName varchar(50))"));
        QVERIFY_THROWS_NO_EXCEPTION(execOnScore(
            db, "create table WkInfo(sWkNums varchar(50) primary key, sWkName varchar(50), "
                "sWkSex varchar(50), sWkJobNum varchar(50), WkPhoto bytea)"));
        QVERIFY_THROWS_NO_EXCEPTION(execOnScore(
            db, "create table Scores(sWkNum varchar(50), sWkJobNum varchar(50), "
                "iWkScore numeric(18,2), sClIP varchar(50), sMemo text, dtDateTime timestamp)"));
        QVERIFY_THROWS_NO_EXCEPTION(execOnScore(db, "insert into Jobs values('001', '收银员')"));
        QVERIFY_THROWS_NO_EXCEPTION(addStaff(db, "A01", "张三", "001"));
        QVERIFY_THROWS_NO_EXCEPTION(addRating(db, {"A01", "001", 4}));
        QVERIFY_THROWS_NO_EXCEPTION(addRating(db, {"a01", "001", 2}));

        Query query;
        QVERIFY(lacksRatingSummary(query, db.dbConnStr()));
        addRatingSummary(query, db.dbConnStr());
        QVERIFY(!summaryPresent(db));
        const ReportFigures figures = loadReportFigures(query, db.dbConnStr(), {});
        QCOMPARE(figures.totalRatings, 2);
        QCOMPARE(figures.staff.size(), 1);
        QCOMPARE(figures.staff.first().total, 6.0);
    }

    // An earlier version's store on a disk the user may only read: nothing can be added, and the
    // figures are read all the same.
    void readOnlyStoreWithoutSummary() {
        REQUIRE_BACKEND(stores, "sqlite");
        MOUNT_SMALL_FILE_SYSTEM(disk, stores.serverIP + "/readonly", "4m");
        DbBackend db = stores;
        db.serverIP = disk.folder();
        ReportFixture::prepare(db);
        QVERIFY_THROWS_NO_EXCEPTION(removeRatingSummary(db));
        ConnectionPool::closeAll();
        QVERIFY(disk.makeReadOnly());

        Query query;
        QVERIFY(lacksRatingSummary(query, db.dbConnStr()));
        addRatingSummary(query, db.dbConnStr());
        QVERIFY(!summaryPresent(db));
        QCOMPARE(loadReportFigures(query, db.dbConnStr(), {}).totalRatings,
                 ReportFixture::TotalRatings);
        // The disk is unmounted once the test is done, which no open connection may hinder.
        ConnectionPool::closeAll();
    }
};

RATING_TEST_GUILESS_MAIN(tst_RatingSummary)
#include "tst_ratingsummary.moc"
