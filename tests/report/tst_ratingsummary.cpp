// The summary of the ratings that the database keeps for the statistics (RatingSummary.h), on both
// engines: the figures read from it are those of the grouping of every rating, for every kind of
// filter, after a build in steps beside the kiosks and other writers, the kiosk's ratings, the
// administration program's deletions and changes made by hand; no rating waits for it or fails
// for it, whatever state it is in, whatever odd value a rating holds; a database that cannot have
// one still gives its figures.
#include "AdminSql.h"
#include "DbBackends.h"
#include "EngineSql.h"
#include "Errors.h"
#include "Fixtures.h"
#include "FollowUpActions.h"
#include "HelperChecks.h"
#include "IniFile.h"
#include "KioskSql.h"
#include "Query.h"
#include "RatingSummary.h"
#include "ReportFigures.h"
#include "ReportFixture.h"
#include "Settings.h"
#include "SmallFileSystem.h"
#include "SummaryBuild.h"
#include "TestMain.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest/QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using State = RatingSummary::State;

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

// The weekly and monthly trends of everyone within the filter: the days of each job for weeks, the
// months and days of the members for months.
QStringList shownTrends(Query& query, const DbBackend& db, const ReportFilter& filter,
                        bool fromSummary) {
    QStringList lines;
    for (const TrendStep step : {TrendStep::Week, TrendStep::Month}) {
        const TrendFigures trend = loadTrend(query, db.dbConnStr(), filter, step);
        HELPER_COMPARE(trend.fromSummary, fromSummary);
        for (const TrendPoint& point : trend.points)
            lines << QStringLiteral("trend|%1|%2|%3|%4|%5")
                         .arg(int(step))
                         .arg(point.from.toString(Qt::ISODate), point.to.toString(Qt::ISODate))
                         .arg(point.ratings)
                         .arg(number(point.total));
    }
    return lines;
}

// The figures and trends of every filter, and whether each came from the summary.
QList<QStringList> shownForEveryFilter(const DbBackend& db, bool fromSummary) {
    QList<QStringList> all;
    Query query;
    for (const ReportFilter& filter : Filters) {
        const ReportFigures figures = loadReportFigures(query, db.dbConnStr(), filter);
        HELPER_COMPARE(figures.fromSummary, fromSummary);
        all << shown(figures) + shownTrends(query, db, filter, fromSummary);
    }
    return all;
}

State summaryState(const DbBackend& db) {
    Query query;
    query.setConnStr(db.dbConnStr());
    return RatingSummary::state(query);
}

void startBuild(const DbBackend& db) {
    Query query;
    query.setConnStr(db.dbConnStr());
    RatingSummary::startBuild(query);
}

bool buildStep(const DbBackend& db, int rows, int limitMs = 0) {
    Query query;
    query.setConnStr(db.dbConnStr());
    return RatingSummary::buildStep(query, rows, limitMs);
}

double buildProgress(const DbBackend& db) {
    Query query;
    query.setConnStr(db.dbConnStr());
    return RatingSummary::buildProgress(query);
}

void buildSummary(const DbBackend& db) {
    Query query;
    query.setConnStr(db.dbConnStr());
    RatingSummary::build(query);
}

void removeSummary(const DbBackend& db) {
    Query query;
    query.setConnStr(db.dbConnStr());
    RatingSummary::remove(query);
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

QStringList jobDayRows(const DbBackend& db) {
    QStringList rows;
    for (const QVariantList& row :
         selectOnScore(db, QStringLiteral("select day, sWkJobNum, ratings, total from ") +
                               RatingSummary::JobDaysTable)) {
        const QString day = row[0].typeId() == QMetaType::QDate
                                ? row[0].toDate().toString(Qt::ISODate)
                                : row[0].toString();
        rows << QStringLiteral("job day|%1|%2|%3|%4")
                    .arg(day, row[1].toString().toUpper(), row[2].toString(),
                         number(row[3].toDouble()));
    }
    rows.sort();
    return rows;
}

QStringList summaryRows(const DbBackend& db) {
    return summaryRows(db, RatingSummary::DaysTable, RatingSummary::DayColumn) +
           summaryRows(db, RatingSummary::MonthsTable, RatingSummary::MonthColumn) + jobDayRows(db);
}

// The summary as it was kept is the one built afresh from the ratings, and the figures read from
// it are those of the grouping of every rating. Leaves the summary complete.
void checkSummaryExact(const DbBackend& db) {
    HELPER_COMPARE(summaryState(db), State::Complete);
    const QStringList kept = summaryRows(db);
    const QList<QStringList> summed = shownForEveryFilter(db, true);
    removeSummary(db);
    HELPER_COMPARE(summaryState(db), State::Missing);
    const QList<QStringList> grouped = shownForEveryFilter(db, false);
    buildSummary(db);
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
    RatingSummary::executeRatingsBatch(query, KioskSql::storeRatingUnlessRecent(db.engine));
    return query.rowsAffected() > 0;
}

// Runs one of the administration program's statements or batches on score, as it runs them.
void runAdmin(const DbBackend& db, const QStringList& statements, const Bindings& bindings) {
    Query query;
    query.setConnStr(db.dbConnStr());
    for (const auto& [name, value] : bindings)
        query.bind(name, value);
    RatingSummary::executeRatingsBatch(query, statements);
}

int ratingCount(const DbBackend& db) {
    return countOnScore(db, QStringLiteral("select count(*) from Scores"));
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

// Counter computers that rate at the same time as the test, each a process of its own
// (rating_writer), all starting together when told.
class Writers {
public:
    explicit Writers(const DbBackend& db) {
        HELPER_VERIFY(folder_.isValid());
        IniFile setup(settings());
        writeConnectionSettings(setup, db.serverIP, db.user, db.password);
    }

    // One writer of `count` ratings of `wkNum` under `jobNum`, each from its own address.
    void add(const QString& wkNum, const QString& jobNum, const QString& addressPrefix, int count) {
        auto writer = std::make_unique<QProcess>();
        writer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer->start(QCoreApplication::applicationDirPath() + QStringLiteral("/rating_writer"),
                      {settings(), wkNum, jobNum, addressPrefix, QString::number(count)});
        HELPER_VERIFY(writer->waitForStarted(10000));
        while (!writer->canReadLine())
            HELPER_VERIFY2(writer->waitForReadyRead(30000), "a writer did not get ready");
        HELPER_COMPARE(writer->readLine().trimmed(), QByteArray("ready"));
        writers_.push_back(std::move(writer));
    }

    void go() {
        for (auto& writer : writers_)
            writer->write("go\n");
    }

    bool running() const {
        return std::any_of(writers_.cbegin(), writers_.cend(), [](const auto& writer) {
            return writer->state() != QProcess::NotRunning;
        });
    }

    // What each writer wrote at its end: "stored <s> refused <r> failed <f>".
    QStringList outcomes() {
        QStringList outcomes;
        for (auto& writer : writers_) {
            HELPER_VERIFY(writer->state() == QProcess::NotRunning ||
                          writer->waitForFinished(300000));
            HELPER_COMPARE(writer->exitStatus(), QProcess::NormalExit);
            HELPER_COMPARE(writer->exitCode(), 0);
            outcomes << QString::fromUtf8(writer->readAllStandardOutput().trimmed());
        }
        return outcomes;
    }

private:
    QString settings() const { return folder_.filePath(QStringLiteral("Setup.ini")); }

    QTemporaryDir folder_;
    std::vector<std::unique_ptr<QProcess>> writers_;
};

// A statement that drops one part of the summary.
struct SummaryPart {
    QString name;
    QString drop;
};

QList<SummaryPart> summaryParts(EngineKind engine) {
    QList<SummaryPart> parts{
        {QStringLiteral("table RatingDays"), QStringLiteral("drop table RatingDays")},
        {QStringLiteral("table RatingMonths"), QStringLiteral("drop table RatingMonths")},
        {QStringLiteral("table RatingJobDays"), QStringLiteral("drop table RatingJobDays")}};
    QStringList triggers{QStringLiteral("tr_scores_tally_insert"),
                         QStringLiteral("tr_scores_tally_delete"),
                         QStringLiteral("tr_scores_tally_update")};
    if (engine == EngineKind::PostgreSql)
        triggers << QStringLiteral("tr_scores_tally_truncate");
    for (const QString& trigger : triggers) {
        if (engine == EngineKind::Embedded) {
            parts << SummaryPart{QStringLiteral("trigger ") + trigger,
                                 QStringLiteral("drop trigger ") + trigger};
        } else {
            parts << SummaryPart{QStringLiteral("trigger ") + trigger,
                                 QStringLiteral("drop trigger %1 on Scores").arg(trigger)}
                  << SummaryPart{QStringLiteral("function ") + trigger,
                                 QStringLiteral("drop function %1() cascade").arg(trigger)};
        }
    }
    return parts;
}

// The rating of the first row `where` selects from Scores, as the follow-up refers to it.
FollowUp::RatingKey ratingKey(const DbBackend& db, const QString& where) {
    Query query;
    query.setConnStr(db.dbConnStr());
    query.setSql(QStringLiteral("select sWkNum, sClIP, %1 as ratedat from Scores where %2 "
                                "order by dtDateTime")
                     .arg(EngineSql::timeText(db.engine, QStringLiteral("dtDateTime")), where));
    query.open();
    HELPER_VERIFY2(!query.eof(), qPrintable(where));
    return {query.fieldText(QStringLiteral("sWkNum")), query.fieldText(QStringLiteral("sClIP")),
            query.fieldText(QStringLiteral("ratedat"))};
}

const QString Tester = QStringLiteral("manager@office");

FollowUp::Change setAside(const DbBackend& db, const FollowUp::RatingKey& rating,
                          const QString& reason = QStringLiteral("误触或测试")) {
    Query query;
    query.setConnStr(db.dbConnStr());
    return FollowUp::setAside(query, rating, reason, Tester);
}

FollowUp::Change restore(const DbBackend& db, const FollowUp::RatingKey& rating) {
    Query query;
    query.setConnStr(db.dbConnStr());
    return FollowUp::restore(query, rating, QStringLiteral("申诉不成立"), Tester);
}

// The number of ratings the statistics count, with no filter.
int countedRatings(const DbBackend& db) {
    Query query;
    return loadReportFigures(query, db.dbConnStr(), {}).totalRatings;
}

} // namespace

class tst_RatingSummary : public QObject {
    Q_OBJECT

private slots:
    void exactThroughEveryChange_data() {
        addBackendColumn();
        addBackendRows();
    }
    // A database of an earlier version, rated by its kiosks, then given its summary in steps
    // while it is rated, corrected by hand and cleared by the administration program.
    void exactThroughEveryChange() {
        FETCH_BACKEND(db);
        try {
            ReportFixture::prepare(db);
            removeRatingSummary(db);
            addSpreadRatings(db);
            QVERIFY(submit(db, "A01", "001", 4, "10.0.0.1"));
            QVERIFY(submit(db, "C01", "003", 0, "10.0.0.1"));
            QVERIFY(!submit(db, "a01", "001", 2, "10.0.0.1"));
            QCOMPARE(summaryState(db), State::Missing);

            // The build in small steps; between them the kiosks rate, a rating the build has not
            // reached yet and one it has counted are deleted, and one is moved.
            startBuild(db);
            QCOMPARE(summaryState(db), State::Building);
            QVERIFY(!buildStep(db, 30));
            QVERIFY(submit(db, "B01", "002", 3, "10.0.0.3"));
            execOnScore(db, "delete from Scores where sWkNum = 'E01' and iWkScore = 7");
            execOnScore(db, "delete from Scores where sWkNum = 'A01' and iWkScore = 3");
            QVERIFY(!buildStep(db, 30));
            execOnScore(db,
                        "update Scores set sWkNum = 'C01', dtDateTime = :time "
                        "where sWkNum = 'A02'",
                        {{":time", at("2024-02-10 08:00:00.000")}});
            QVERIFY(submit(db, "A02", "001", 5, "10.0.0.4"));
            double progress = 0;
            Query query;
            query.setConnStr(db.dbConnStr());
            int steps = 0;
            while (!buildStep(db, 40)) {
                const double now = RatingSummary::buildProgress(query);
                QVERIFY2(now >= progress, qPrintable(QString::number(now)));
                progress = now;
                QVERIFY(++steps < 100);
            }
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
            // month, score and member; a comment and an address changed, which change no figure.
            execOnScore(db, "delete from Scores where sWkNum = 'E01' and iWkScore = 4");
            execOnScore(db, "delete from Scores where sWkNum = 'C01' and iWkScore = 4");
            execOnScore(db,
                        "update Scores set sWkNum = 'A01', iWkScore = 1, dtDateTime = :time "
                        "where sWkNum = 'A02'",
                        {{":time", at("2024-02-01 08:00:00.000")}});
            execOnScore(db, "update Scores set sMemo = 'x', sClIP = '10.9.9.9' "
                            "where sWkNum = 'B01'");
            checkSummaryExact(db);
            // The month's latest rating deleted with its day: the month's latest is the last day
            // left's, not its first day's.
            for (const char* time :
                 {"2024-06-03 09:00:00.000", "2024-06-10 09:00:00.000", "2024-06-20 09:00:00.000"})
                ReportFixture::addRatings(db, "F01", "001", 3, 1, at(time));
            execOnScore(db,
                        "delete from Scores where sWkNum = 'F01' and iWkScore = 3 and "
                        "dtDateTime >= :time",
                        {{":time", at("2024-06-20 00:00:00.000")}});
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

    // What the embedded store takes that PostgreSQL refuses, stored by an earlier version: a
    // score that is no number, an infinite one, a time that is no time, a date without a time.
    void oddRowsOfTheEmbeddedStore() {
        REQUIRE_BACKEND(db, "sqlite");
        try {
            ReportFixture::prepare(db);
            removeRatingSummary(db);
            execOnScore(db,
                        "insert into Scores values ('X01', '001', 'abc', '1.2.3.4', '', 'soon')");
            execOnScore(db, "insert into Scores values ('X01', '001', 4, '1.2.3.4', 'date only', "
                            "'2024-03-05')");
            execOnScore(db, "insert into Scores values ('X01', '001', 9e999, '1.2.3.4', '', "
                            "'2024-03-05 10:00:00.000')");
            buildSummary(db);
            checkSummaryExact(db);

            // The rating stored with a date and no time is one of that day's, in the staff table
            // and in the comment list alike.
            Query query;
            const ReportFilter thatDay{day("2024-03-05"), day("2024-03-05"), {}};
            const ReportFigures figures = loadReportFigures(query, db.dbConnStr(), thatDay);
            const auto x01 = std::find_if(figures.staff.cbegin(), figures.staff.cend(),
                                          [](const StaffFigures& m) { return m.wkNum == "X01"; });
            QVERIFY(x01 != figures.staff.cend());
            QCOMPARE(x01->ratings, 2);
            const QList<RatingComment> comments =
                loadComments(query, db.dbConnStr(), "X01", thatDay);
            QCOMPARE(comments.size(), 1);
            QCOMPARE(comments.first().memo, QString("date only"));
            QVERIFY(loadComments(query, db.dbConnStr(), "X01",
                                 {day("2024-03-04"), day("2024-03-04"), {}})
                        .isEmpty());

            // Corrected and deleted, they leave the summary exact: the infinite total is looked
            // up afresh rather than made NaN.
            execOnScore(db, "update Scores set iWkScore = 3 where iWkScore = 9e999");
            checkSummaryExact(db);
            execOnScore(db, "delete from Scores where iWkScore = 'abc'");
            checkSummaryExact(db);
        } catch (const AppError& error) {
            QFAIL(qPrintable(error.text()));
        }
    }

    void oddScoresAreRefused_data() {
        addBackendColumn();
        QTest::addColumn<QString>("score"); // as written in the statement
        for (const QString& backend : backendNames()) {
            const bool embedded = backend == QLatin1String("sqlite");
            QStringList odd{QStringLiteral("-1"), QStringLiteral("7"), QStringLiteral("5.01")};
            odd << (embedded ? QStringList{QStringLiteral("9e999"), QStringLiteral("-9e999"),
                                           QStringLiteral("'abc'"), QStringLiteral("x'00'")}
                             : QStringList{QStringLiteral("'NaN'"),
                                           QStringLiteral("9999999999999999.99")});
            for (const QString& score : odd)
                QTest::newRow(qPrintable(backend + ": " + score)) << backend << score;
        }
    }
    // Every writer is refused a score that is no number from 0 to 5: a query tool's insert, and a
    // change of a stored rating to it. Nothing is stored and the summary stays exact.
    void oddScoresAreRefused() {
        FETCH_BACKEND(db);
        QFETCH(QString, score);
        createInitialisedScore(db);
        QVERIFY_THROWS_NO_EXCEPTION(addRating(db, {"A01", "001", 3}));
        QVERIFY_THROWS_EXCEPTION(
            DatabaseError, execOnScore(db, "insert into Scores values ('A01', '001', " + score +
                                               ", '1.2.3.4', '', '2024-03-05 10:00:00')"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 execOnScore(db, "update Scores set iWkScore = " + score));
        QCOMPARE(ratingCount(db), 1);
        QCOMPARE(countOnScore(db, "select count(*) from Scores where iWkScore = 3"), 1);
        QVERIFY_THROWS_NO_EXCEPTION(checkSummaryExact(db));
    }

    void oddScoresOfAnEarlierVersion_data() {
        addBackendColumn();
        QTest::addColumn<QString>("score");
        for (const QString& backend : backendNames()) {
            const bool embedded = backend == QLatin1String("sqlite");
            QStringList odd{QStringLiteral("-1"), QStringLiteral("7")};
            odd << (embedded ? QStringList{QStringLiteral("9e999"), QStringLiteral("-9e999")}
                             : QStringList{QStringLiteral("'NaN'"),
                                           QStringLiteral("9999999999999999.99")});
            for (const QString& score : odd)
                QTest::newRow(qPrintable(backend + ": " + score)) << backend << score;
        }
    }
    // A score an earlier version let in neither corrupts the summary nor makes a deletion fail:
    // the summary holds what the grouping of the ratings gives, and once the score is corrected
    // or deleted, its figures are whole numbers again.
    void oddScoresOfAnEarlierVersion() {
        FETCH_BACKEND(db);
        QFETCH(QString, score);
        try {
            ReportFixture::prepare(db);
            removeRatingSummary(db);
            const QString odd = "insert into Scores values ('X01', '001', " + score +
                                ", '1.2.3.4', '', '2024-03-05 10:00:00')";
            execOnScore(db, odd);
            ReportFixture::addRatings(db, "X01", "001", 4, 2, at("2024-03-05 11:00:00.000"));
            buildSummary(db);
            checkSummaryExact(db);

            // Corrected by hand to 3: the figures are those of 3, 4 and 4.
            execOnScore(db,
                        "update Scores set iWkScore = 3 where sWkNum = 'X01' "
                        "and dtDateTime < :time",
                        {{":time", at("2024-03-05 10:30:00.000")}});
            checkSummaryExact(db);
            Query query;
            for (const StaffFigures& m : loadReportFigures(query, db.dbConnStr(), {}).staff) {
                if (m.wkNum == "X01")
                    QCOMPARE(m.total, 11.0);
            }

            // Stored again by an earlier version, and deleted with the member by the
            // administration program: both steps of the deletion are done.
            dropScoreCheck(db);
            execOnScore(db, odd);
            runAdmin(db, {AdminSql::deleteStaffRatings()}, {{":wkNum", "X01"}});
            QCOMPARE(countOnScore(db, "select count(*) from Scores where sWkNum = 'X01'"), 0);
            checkSummaryExact(db);
        } catch (const AppError& error) {
            QFAIL(qPrintable(error.text()));
        }
    }

    void datesAtTheEdges_data() {
        addBackendColumn();
        QTest::addColumn<QString>("time"); // as written in the statement
        for (const QString& backend : backendNames()) {
            const QStringList edges =
                backend == QLatin1String("sqlite")
                    ? QStringList{QStringLiteral("'9999-12-31 23:59:59.999'"),
                                  QStringLiteral("'0000-01-01 00:00:00.000'")}
                    : QStringList{QStringLiteral("'294276-12-31 23:59:59.999'"),
                                  QStringLiteral("'294276-12-01 00:00:00'"),
                                  QStringLiteral("'4713-01-01 00:00:00 BC'")};
            for (const QString& time : edges)
                QTest::newRow(qPrintable(backend + ": " + time)) << backend << time;
        }
    }
    // A rating dated at the edge of what the engine's times hold is counted, and taken out again
    // by a deletion that looks its day's and month's latest rating up.
    void datesAtTheEdges() {
        FETCH_BACKEND(db);
        QFETCH(QString, time);
        try {
            ReportFixture::prepare(db);
            for (const char* score : {"4", "2"})
                execOnScore(db, QStringLiteral("insert into Scores values ('X01', '001', %1, "
                                               "'1.2.3.4', '', %2)")
                                    .arg(QLatin1String(score), time));
            checkSummaryExact(db);
            execOnScore(db, "delete from Scores where sWkNum = 'X01' and iWkScore = 2");
            checkSummaryExact(db);
            runAdmin(db, {AdminSql::deleteStaffRatings()}, {{":wkNum", "X01"}});
            QCOMPARE(countOnScore(db, "select count(*) from Scores where sWkNum = 'X01'"), 0);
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

    void builtOnceOnly_data() {
        addBackendColumn();
        addBackendRows();
    }
    // A database that has its summary is left as it is: a build is refused and changes nothing.
    void builtOnceOnly() {
        FETCH_BACKEND(db);
        ReportFixture::prepare(db);
        QCOMPARE(summaryState(db), State::Complete);
        const QStringList rows = summaryRows(db);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, startBuild(db));
        QVERIFY(buildStep(db, 10));
        QCOMPARE(summaryState(db), State::Complete);
        QCOMPARE(summaryRows(db), rows);
        Query query;
        QCOMPARE(loadReportFigures(query, db.dbConnStr(), {}).totalRatings,
                 ReportFixture::TotalRatings);
    }

    // Tables laid out by hand with PostgreSQL's own text comparison: a summary comparing numbers
    // without regard to case would group them otherwise, so none is made, the build says why in
    // words, and the figures are grouped from the ratings.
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

        QCOMPARE(summaryState(db), State::Missing);
        try {
            startBuild(db);
            QFAIL("a summary was made");
        } catch (const DatabaseError& error) {
            QCOMPARE(SummaryBuild::inWords(error),
                     QString("评分表是另外建立的，编号的比较规则与汇总不同"));
        }
        QCOMPARE(summaryState(db), State::Missing);
        Query query;
        const ReportFigures figures = loadReportFigures(query, db.dbConnStr(), {});
        QVERIFY(!figures.fromSummary);
        QCOMPARE(figures.totalRatings, 2);
        QCOMPARE(figures.staff.size(), 1);
        QCOMPARE(figures.staff.first().total, 6.0);
    }

    // An earlier version's store on a disk the user may only read: nothing can be built, the
    // build says so in words, and the figures are read all the same.
    void readOnlyStoreWithoutSummary() {
        REQUIRE_BACKEND(stores, "sqlite");
        MOUNT_SMALL_FILE_SYSTEM(disk, stores.serverIP + "/readonly", "4m");
        DbBackend db = stores;
        db.serverIP = disk.folder();
        ReportFixture::prepare(db);
        QVERIFY_THROWS_NO_EXCEPTION(removeRatingSummary(db));
        closeIdleConnections();
        QVERIFY(disk.makeReadOnly());

        QCOMPARE(summaryState(db), State::Missing);
        try {
            startBuild(db);
            QFAIL("a summary was made");
        } catch (const DatabaseError& error) {
            QCOMPARE(SummaryBuild::inWords(error), QString("评分数据库是只读的"));
        }
        Query query;
        QCOMPARE(loadReportFigures(query, db.dbConnStr(), {}).totalRatings,
                 ReportFixture::TotalRatings);
        // The disk is unmounted once the test is done, which no open connection may hinder.
        closeIdleConnections();
    }

    void noPartStopsARating_data() {
        addBackendColumn();
        QTest::addColumn<QString>("drop");
        for (const QString& backend : backendNames()) {
            const EngineKind engine =
                backend == QLatin1String("sqlite") ? EngineKind::Embedded : EngineKind::PostgreSql;
            for (const SummaryPart& part : summaryParts(engine))
                QTest::newRow(qPrintable(backend + ": " + part.name)) << backend << part.drop;
            QTest::newRow(qPrintable(backend + ": the table of a build"))
                << backend << QStringLiteral("drop table RatingSummaryBuild");
        }
    }
    // Each part of the summary gone in turn (a query tool, a partial restore): the kiosk's rating
    // and the administration program's deletions go through, the statistics group the ratings
    // themselves and find the summary damaged, and a build afresh makes it exact again.
    void noPartStopsARating() {
        FETCH_BACKEND(db);
        QFETCH(QString, drop);
        try {
            ReportFixture::prepare(db);
            if (drop.contains("RatingSummaryBuild")) {
                removeRatingSummary(db);
                startBuild(db);
                QVERIFY(!buildStep(db, 50));
            }
            execOnScore(db, drop);
            QCOMPARE(summaryState(db), State::Damaged);

            QVERIFY(submit(db, "A01", "001", 4, "10.0.0.1"));
            QVERIFY(!submit(db, "A01", "001", 4, "10.0.0.1"));
            runAdmin(db, {AdminSql::deleteStaffRatings(), AdminSql::deleteStaff()},
                     {{":wkNum", "B01"}, {":wkName", "王五"}});
            runAdmin(db, AdminSql::deleteJobStaffAndRatings(), {{":jobNum", "003"}});
            QCOMPARE(countOnScore(db, "select count(*) from Scores where sWkNum = 'B01' "
                                      "or sWkJobNum = '003'"),
                     0);
            QCOMPARE(ratingCount(db), ReportFixture::TotalRatings + 1 - 10 - 2);
            QCOMPARE(summaryState(db), State::Damaged);

            Query query;
            const ReportFigures figures = loadReportFigures(query, db.dbConnStr(), {});
            QVERIFY(!figures.fromSummary);
            QCOMPARE(figures.totalRatings, ReportFixture::TotalRatings + 1 - 10 - 2);

            // The statistics check (and the statistics program) take the rest out and build it
            // again.
            removeSummary(db);
            buildSummary(db);
            checkSummaryExact(db);
        } catch (const AppError& error) {
            QFAIL(qPrintable(error.text()));
        }
    }

    void updatesOfOtherColumnsPassTheSummaryBy_data() {
        addBackendColumn();
        addBackendRows();
    }
    // A change of a rating's comment runs no trigger of the summary, a change of its score or its
    // address (which decides whether it is set aside) does. On the embedded store, with a summary
    // table gone, only a statement that runs the triggers fails (without the kiosk's way round
    // it); on PostgreSQL, with the summary's row held by another transaction, only such a
    // statement waits for it.
    void updatesOfOtherColumnsPassTheSummaryBy() {
        FETCH_BACKEND(db);
        createInitialisedScore(db);
        QVERIFY_THROWS_NO_EXCEPTION(addRating(db, {"A01", "001", 3}));
        const auto update = [&](const QString& set) {
            return errorOf(db, "update Scores set " + set);
        };
        if (db.engine == EngineKind::Embedded) {
            execOnScore(db, "drop table RatingMonths");
            QCOMPARE(update("sMemo = 'x'"), QString());
            QVERIFY(update("sClIP = '10.0.0.9'").contains("RatingMonths"));
            QVERIFY(update("iWkScore = 4").contains("RatingMonths"));
            return;
        }
        const RawConnection holder(db);
        QSqlQuery hold(holder.database());
        QVERIFY(hold.exec("begin"));
        QVERIFY(hold.exec("select * from RatingDays for update"));
        const QString waitShort = "set lock_timeout = '300ms'; ";
        QCOMPARE(update("sMemo = 'x'"), QString());
        QCOMPARE(update("iWkScore = iWkScore"), QString()); // nothing changed
        QVERIFY(update("sClIP = '10.0.0.9'").contains("lock timeout"));
        QVERIFY(update("iWkScore = 4").contains("lock timeout"));
        QVERIFY(hold.exec("rollback"));
    }

    void buildBesideAWriter_data() {
        addBackendColumn();
        addBackendRows();
    }
    // The build in short steps while another process rates all the time: none of its ratings is
    // refused or fails, and each is counted exactly once, whether it came before, during or after
    // the step that reached its place.
    void buildBesideAWriter() {
        FETCH_BACKEND(db);
        try {
            ReportFixture::prepare(db);
            removeRatingSummary(db);
            addSpreadRatings(db);
            Writers writers(db);
            writers.add("A01", "001", "10.1", 150);
            writers.add("a01", "001", "10.2", 150);
            startBuild(db);
            writers.go();
            int steps = 0;
            while (!buildStep(db, 15)) {
                QTest::qWait(10);
                QVERIFY(++steps < 1000);
            }
            const QStringList outcomes = writers.outcomes();
            QCOMPARE(outcomes, QStringList(2, "stored 150 refused 0 failed 0"));
            QVERIFY2(steps > 3, "the build was over before the writers started");
            checkSummaryExact(db);
            QCOMPARE(ratingCount(db), ReportFixture::TotalRatings + 10 + 300);
        } catch (const AppError& error) {
            QFAIL(qPrintable(error.text()));
        }
    }

    // A step that runs out of its time (here waiting on a kiosk's rating not yet committed) is
    // cancelled by the server with nothing of it kept; the build then goes on, and the rating
    // that held it is counted once.
    void stepOutOfTimeKeepsNothing() {
        REQUIRE_BACKEND(db, "postgres");
        try {
            ReportFixture::prepare(db);
            removeRatingSummary(db);
            startBuild(db);
            QVERIFY(!buildStep(db, 5));
            const double before = buildProgress(db);
            {
                const RawConnection kiosk(db);
                QSqlQuery rating(kiosk.database());
                QVERIFY(rating.exec("begin"));
                QVERIFY2(rating.exec("insert into Scores(sWkNum, sWkJobNum, iWkScore, sClIP, "
                                     "sMemo, dtDateTime) values('A01', '001', 4, '10.9.9.9', '', "
                                     "localtimestamp)"),
                         qPrintable(rating.lastError().text()));
                QElapsedTimer took;
                took.start();
                QString error;
                try {
                    buildStep(db, 5, 100);
                } catch (const DatabaseError& e) {
                    error = e.text();
                }
                QVERIFY2(error.contains("statement timeout"), qPrintable(error));
                QVERIFY2(took.elapsed() < 400, qPrintable(QString::number(took.elapsed())));
                QCOMPARE(buildProgress(db), before);
                QVERIFY(rating.exec("commit"));
            }
            int steps = 0;
            while (!buildStep(db, 5, 5000))
                QVERIFY(++steps < 1000);
            checkSummaryExact(db);
            QCOMPARE(ratingCount(db), ReportFixture::TotalRatings + 1);
        } catch (const AppError& error) {
            QFAIL(qPrintable(error.text()));
        }
    }

    void severalAddressesRateOneMember_data() {
        addBackendColumn();
        QTest::addColumn<QString>("isolation"); // the database's default on PostgreSQL
        for (const QString& backend : backendNames())
            QTest::newRow(qPrintable(backend)) << backend << QString();
        for (const char* isolation : {"repeatable read", "serializable"})
            QTest::newRow(qPrintable(QStringLiteral("postgres: the database defaults to ") +
                                     QLatin1String(isolation)))
                << QStringLiteral("postgres") << QString::fromLatin1(isolation);
    }
    // Counters at several addresses rate one staff member at the same moment: every rating is
    // stored and the summary holds each of them once, whatever isolation the database gives its
    // sessions by default.
    void severalAddressesRateOneMember() {
        FETCH_BACKEND(db);
        QFETCH(QString, isolation);
        try {
            ReportFixture::prepare(db);
            if (!isolation.isEmpty())
                execOnScore(db, QStringLiteral("alter database score set "
                                               "default_transaction_isolation = '%1'")
                                    .arg(isolation));
            Writers writers(db);
            for (int counter = 1; counter <= 6; ++counter)
                writers.add("A02", "001", QStringLiteral("10.3.%1").arg(counter), 5);
            writers.go();
            QCOMPARE(writers.outcomes(), QStringList(6, "stored 5 refused 0 failed 0"));
            QCOMPARE(countOnScore(db, "select count(*) from Scores where sWkNum = 'A02'"), 32);
            checkSummaryExact(db);
        } catch (const AppError& error) {
            QFAIL(qPrintable(error.text()));
        }
    }

    // Transactions that each delete many ratings at once (the administration program removing a
    // member's or a job's ratings), and kiosks, at the same time, touching the same summary rows
    // in different orders: none ends in a deadlock, and the summary stays exact.
    void concurrentDeletionsNeverDeadlock() {
        REQUIRE_BACKEND(db, "postgres");
        try {
            createInitialisedScore(db);
            // 4 members × 3 jobs × 4 days × 4 addresses.
            execOnScore(db, "insert into Scores select 'S' || m, '00' || j, (m + j + d + a) % 6, "
                            "'10.5.' || a, '', timestamp '2024-03-01' + d * interval '1 day' + "
                            "a * interval '1 minute' from generate_series(1, 4) as m, "
                            "generate_series(1, 3) as j, generate_series(1, 4) as d, "
                            "generate_series(1, 4) as a");
            std::atomic<int> deadlocks{0};
            std::atomic<int> failures{0};
            QStringList firstFailure;
            std::vector<std::thread> threads;
            for (int worker = 1; worker <= 4; ++worker) {
                threads.emplace_back([&, worker] {
                    const QString name = QStringLiteral("deleter-%1").arg(worker);
                    {
                        QSqlDatabase connection = QSqlDatabase::addDatabase("QPSQL", name);
                        connection.setHostName(db.serverIP.section(u':', 0, 0));
                        connection.setPort(db.serverIP.section(u':', 1).toInt());
                        connection.setUserName(db.user);
                        connection.setPassword(db.password);
                        connection.setDatabaseName("score");
                        if (!connection.open()) {
                            ++failures;
                            return;
                        }
                        QRandomGenerator random(worker);
                        QSqlQuery statement(connection);
                        for (int round = 0; round < 40; ++round) {
                            // A member's ratings from this worker's address, then the ratings of
                            // a job, each in a transaction of one statement; then they come back.
                            const QString member = QStringLiteral("S%1").arg(random.bounded(1, 5));
                            const QString job = QStringLiteral("00%1").arg(random.bounded(1, 4));
                            const QStringList texts{
                                QStringLiteral("delete from Scores where sWkNum = '%1' and "
                                               "sClIP = '10.5.%2'")
                                    .arg(member)
                                    .arg(worker),
                                QStringLiteral("delete from Scores where sWkJobNum = '%1' and "
                                               "sClIP = '10.5.%2'")
                                    .arg(job)
                                    .arg(worker),
                                QStringLiteral(
                                    "insert into Scores select 'S' || m, '00' || j, "
                                    "(m + j + d + %1) % 6, '10.5.%1', '', timestamp '2024-03-01' "
                                    "+ d * interval '1 day' + %1 * interval '1 minute' from "
                                    "generate_series(1, 4) as m, generate_series(1, 3) as j, "
                                    "generate_series(1, 4) as d where not exists (select 1 from "
                                    "Scores where sClIP = '10.5.%1' and sWkNum = 'S' || m and "
                                    "sWkJobNum = '00' || j and dtDateTime = timestamp "
                                    "'2024-03-01' + d * interval '1 day' + %1 * interval "
                                    "'1 minute')")
                                    .arg(worker)};
                            for (const QString& text : texts) {
                                if (statement.exec(text))
                                    continue;
                                const QString error = statement.lastError().text();
                                if (error.contains("deadlock"))
                                    ++deadlocks;
                                else if (failures++ == 0)
                                    firstFailure << error;
                            }
                        }
                    }
                    QSqlDatabase::removeDatabase(name);
                });
            }
            // A kiosk rating all the while.
            for (int n = 0; n < 40; ++n)
                QVERIFY(submit(db, QStringLiteral("S%1").arg(n % 4 + 1), "001", n % 6,
                               QStringLiteral("10.6.%1").arg(n)));
            for (std::thread& thread : threads)
                thread.join();
            QVERIFY2(failures == 0, qPrintable(firstFailure.join("; ")));
            QCOMPARE(deadlocks.load(), 0);
            checkSummaryExact(db);
        } catch (const AppError& error) {
            QFAIL(qPrintable(error.text()));
        }
    }

    void backgroundBuild_data() {
        addBackendColumn();
        addBackendRows();
    }
    // The statistics program's build in the background: it says how far it has come, completes,
    // and the figures come from the summary from then on; a damaged summary is built again.
    void backgroundBuild() {
        FETCH_BACKEND(db);
        ReportFixture::prepare(db);
        for (const bool damaged : {false, true}) {
            if (damaged)
                QVERIFY_THROWS_NO_EXCEPTION(execOnScore(db, "drop table RatingMonths"));
            else
                QVERIFY_THROWS_NO_EXCEPTION(removeRatingSummary(db));
            SummaryBuild build(db.dbConnStr());
            QSignalSpy progressed(&build, &SummaryBuild::progressed);
            QSignalSpy completed(&build, &SummaryBuild::completed);
            QSignalSpy failed(&build, &SummaryBuild::failed);
            build.start();
            QVERIFY(completed.wait(60000));
            QCOMPARE(failed.count(), 0);
            QVERIFY(progressed.count() >= 1);
            QCOMPARE(progressed.first().at(1).toBool(), damaged);
            QCOMPARE(summaryState(db), State::Complete);
            QVERIFY_THROWS_NO_EXCEPTION(checkSummaryExact(db));
        }
    }

    // A build that cannot be made is reported once, in words, and not tried again in that run.
    void backgroundBuildThatFails() {
        REQUIRE_BACKEND(stores, "sqlite");
        MOUNT_SMALL_FILE_SYSTEM(disk, stores.serverIP + "/readonly", "4m");
        DbBackend db = stores;
        db.serverIP = disk.folder();
        ReportFixture::prepare(db);
        QVERIFY_THROWS_NO_EXCEPTION(removeRatingSummary(db));
        closeIdleConnections();
        QVERIFY(disk.makeReadOnly());
        {
            SummaryBuild build(db.dbConnStr());
            QSignalSpy completed(&build, &SummaryBuild::completed);
            QSignalSpy failed(&build, &SummaryBuild::failed);
            build.start();
            QVERIFY(failed.wait(30000));
            QTest::qWait(200);
            QCOMPARE(failed.count(), 1);
            QCOMPARE(failed.first().first().toString(), QString("评分数据库是只读的"));
            QCOMPARE(completed.count(), 0);
        }
        closeIdleConnections();
    }

    void setAsideLeavesEveryFigure_data() {
        addBackendColumn();
        addBackendRows();
    }
    // Ratings set aside leave the summary in the transaction that sets them aside and come back in
    // the one that restores them; the figures read from the summary are those of the grouping of
    // the ratings that count, whatever happens to the ratings meanwhile. Ratings alike in staff
    // number, address and time are one rating to the follow-up.
    void setAsideLeavesEveryFigure() {
        using FollowUp::Change;
        FETCH_BACKEND(db);
        try {
            ReportFixture::prepare(db);
            addSpreadRatings(db);
            ReportFixture::addRatings(db, "C01", "001", 2, 1, at("2024-02-29 13:00:00.000"));
            const int all = ReportFixture::TotalRatings + 11;
            QCOMPARE(countedRatings(db), all);

            // The only rating of a day and a month; the lowest score of a member; a member's
            // 120 ratings alike in all three; two spellings of one number alike in all three; a
            // rating under another job than the member's others of that day.
            const FollowUp::RatingKey newYear =
                ratingKey(db, "sWkNum = 'A01' and iWkScore = 5 and dtDateTime > '2023-12-31' "
                              "and dtDateTime < '2024-01-02'");
            const FollowUp::RatingKey zero = ratingKey(db, "sWkNum = 'B01' and iWkScore = 0");
            const FollowUp::RatingKey alike =
                ratingKey(db, "sWkNum = 'A01' and iWkScore = 5 and dtDateTime > '2024-03-09' and "
                              "dtDateTime < '2024-03-10 01:00'");
            const FollowUp::RatingKey spellings = ratingKey(db, "sWkNum = 'a02'");
            const FollowUp::RatingKey otherJob =
                ratingKey(db, "sWkNum = 'C01' and dtDateTime > '2024-02-29 12:30' and "
                              "dtDateTime < '2024-03-01'");
            for (const FollowUp::RatingKey& rating : {newYear, zero, alike, spellings, otherJob})
                QCOMPARE(setAside(db, rating), Change::Done);
            QCOMPARE(summaryState(db), State::Complete);
            QCOMPARE(countedRatings(db), all - 1 - 1 - 120 - 2 - 1);
            checkSummaryExact(db);

            // Asked twice, or for a rating that is not there, nothing changes.
            QCOMPARE(setAside(db, zero), Change::Unchanged);
            QCOMPARE(restore(db, ratingKey(db, "sWkNum = 'B01' and iWkScore = 3")),
                     Change::Unchanged);
            QCOMPARE(setAside(db, {"A01", "10.9.9.9", zero.ratedAt}), Change::NoSuchRating);
            QVERIFY_THROWS_EXCEPTION(AppError, setAside(db, newYear, "  "));

            QCOMPARE(restore(db, alike), Change::Done);
            QCOMPARE(countedRatings(db), all - 1 - 1 - 2 - 1);
            checkSummaryExact(db);

            // The ratings change under their marks: one set aside is deleted, stored again (a
            // restore from a backup) and moved to another day and score by hand; one that counts
            // is moved onto a rating set aside.
            execOnScore(db, "delete from Scores where sWkNum = 'B01' and iWkScore = 0");
            checkSummaryExact(db);
            ReportFixture::addRatings(db, "B01", "002", 0, 1, at("2024-04-01 10:00:00.000"));
            checkSummaryExact(db);
            QCOMPARE(countedRatings(db), all - 1 - 1 - 2 - 1);
            execOnScore(db,
                        "update Scores set iWkScore = 2, dtDateTime = :time where sWkNum = 'A01' "
                        "and dtDateTime > '2023-12-31' and dtDateTime < '2024-01-02'",
                        {{":time", at("2024-01-02 08:00:00.000")}});
            checkSummaryExact(db);
            execOnScore(db,
                        "update Scores set sWkNum = 'A02', sClIP = :ip, dtDateTime = :time "
                        "where sWkNum = 'C01' and iWkScore = 4",
                        {{":ip", spellings.clientIp}, {":time", at("2024-03-12 23:59:59.500")}});
            checkSummaryExact(db);
            // A rating set aside whose address alone is changed by hand is another rating: it
            // counts.
            execOnScore(db, "update Scores set sClIP = '10.9.9.8' where sWkNum = 'B01' and "
                            "iWkScore = 0");
            checkSummaryExact(db);

            // The comments list shows a rating set aside, with its reason.
            Query query;
            const QList<RatingComment> comments = loadComments(query, db.dbConnStr(), "A02", {});
            QCOMPARE(comments.size(), 2);
            for (const RatingComment& comment : comments) {
                QVERIFY(comment.setAside);
                QCOMPARE(comment.setAsideReason, QString("误触或测试"));
                QCOMPARE(comment.rating.ratedAt, spellings.ratedAt);
            }
            QCOMPARE(restore(db, spellings), Change::Done);
            for (const RatingComment& comment : loadComments(query, db.dbConnStr(), "A02", {}))
                QVERIFY(!comment.setAside);
            checkSummaryExact(db);
        } catch (const AppError& error) {
            QFAIL(qPrintable(error.text()));
        }
    }

    void setAsideDuringABuild_data() {
        addBackendColumn();
        addBackendRows();
    }
    // Ratings set aside and restored while the summary is built in steps, on both sides of the
    // step that reaches them: each is counted once or not at all, as it stands at the end.
    void setAsideDuringABuild() {
        using FollowUp::Change;
        FETCH_BACKEND(db);
        try {
            ReportFixture::prepare(db);
            addSpreadRatings(db);
            const FollowUp::RatingKey early = ratingKey(db, "sWkNum = 'A01' and iWkScore = 3");
            QCOMPARE(setAside(db, early), Change::Done);
            removeSummary(db);
            startBuild(db);
            QVERIFY(!buildStep(db, 5));
            QList<FollowUp::RatingKey> marked;
            for (const char* where :
                 {"sWkNum = 'B01' and iWkScore = 0", "sWkNum = 'C01' and iWkScore = 1",
                  "sWkNum = 'E01'", "sWkNum = 'A02'", "sWkNum = 'b01' and iWkScore = 5"})
                marked << ratingKey(db, where);
            int steps = 0;
            for (const FollowUp::RatingKey& rating : marked) {
                QCOMPARE(setAside(db, rating), Change::Done);
                buildStep(db, 40);
                ++steps;
            }
            QCOMPARE(restore(db, early), Change::Done);
            QCOMPARE(restore(db, marked[1]), Change::Done);
            while (!buildStep(db, 40))
                QVERIFY(++steps < 100);
            checkSummaryExact(db);
            // Set aside: B01's 0, E01's 7, A02's two spellings, b01's 5.
            QCOMPARE(countedRatings(db), ReportFixture::TotalRatings + 10 - 1 - 1 - 2 - 1);
        } catch (const AppError& error) {
            QFAIL(qPrintable(error.text()));
        }
    }

    void setAsideBesideWritersAndDeletions_data() {
        addBackendColumn();
        addBackendRows();
    }
    // Counters rate a member while a manager sets that member's ratings aside and restores them
    // and the administration program deletes them, all at once: nothing is refused or fails, no
    // rating is taken out of the summary twice or left in it, and the figures are those of the
    // grouping of the ratings that count.
    void setAsideBesideWritersAndDeletions() {
        FETCH_BACKEND(db);
        try {
            ReportFixture::prepare(db);
            const QDateTime first = at("2024-06-01 09:00:00.000");
            for (int minute = 0; minute < 60; ++minute)
                ReportFixture::addRatings(db, "C01", "003", minute % 6, 1,
                                          first.addSecs(minute * 60));
            QList<FollowUp::RatingKey> ratings;
            for (int minute = 0; minute < 60; ++minute)
                ratings << ratingKey(
                    db, QStringLiteral("sWkNum = 'C01' and sClIP = '10.0.0.7' and "
                                       "dtDateTime = '%1'")
                            .arg(first.addSecs(minute * 60).toString("yyyy-MM-dd HH:mm:ss.zzz")));
            Writers writers(db);
            writers.add("C01", "003", "10.6", 60);
            writers.add("c01", "003", "10.7", 60);
            writers.go();
            std::atomic<int> failures{0};
            QString firstFailure;
            // A QThread, as in the programs: the connection pool closes a thread's connections
            // when its QThread finishes.
            std::unique_ptr<QThread> deleter(QThread::create([&] {
                try {
                    for (int minute = 0; minute < 60; minute += 3) {
                        Query query;
                        query.setConnStr(db.dbConnStr());
                        query.bind(":time", first.addSecs(minute * 60));
                        RatingSummary::executeRatingsBatch(
                            query,
                            {"delete from Scores where sWkNum = 'C01' and dtDateTime = :time"});
                    }
                } catch (const AppError& error) {
                    if (failures++ == 0)
                        firstFailure = error.text();
                }
            }));
            deleter->start();
            for (int round = 0; round < 3; ++round) {
                for (int minute = 0; minute < 60; ++minute) {
                    if ((minute + round) % 2 == 0)
                        setAside(db, ratings[minute]);
                    else
                        restore(db, ratings[minute]);
                }
            }
            deleter->wait();
            QVERIFY2(failures == 0, qPrintable(firstFailure));
            QCOMPARE(writers.outcomes(), QStringList(2, "stored 60 refused 0 failed 0"));
            checkSummaryExact(db);
        } catch (const AppError& error) {
            QFAIL(qPrintable(error.text()));
        }
    }

    void noPartOfTheFollowUpStopsARating_data() {
        addBackendColumn();
        QTest::addColumn<QString>("drop");
        QTest::addColumn<bool>("summaryDamaged");
        for (const QString& backend : backendNames()) {
            const bool pg = backend == QLatin1String("postgres");
            for (const QString& table : FollowUp::tableNames())
                QTest::newRow(qPrintable(backend + ": table " + table))
                    << backend << "drop table " + table << (table == FollowUp::MarksTable);
            for (const char* trigger :
                 {"tr_marks_tally_insert", "tr_marks_tally_update", "tr_marks_tally_delete"})
                QTest::newRow(qPrintable(backend + ": trigger " + trigger))
                    << backend
                    << QStringLiteral("drop trigger %1%2").arg(trigger, pg ? " on RatingMarks" : "")
                    << true;
        }
    }
    // Each part of the follow-up gone in turn: the kiosk's rating and the administration
    // program's deletions go through; without the marks the summary is damaged and the statistics
    // group the ratings themselves until it is built again, which makes what is missing again.
    void noPartOfTheFollowUpStopsARating() {
        FETCH_BACKEND(db);
        QFETCH(QString, drop);
        QFETCH(bool, summaryDamaged);
        try {
            ReportFixture::prepare(db);
            QCOMPARE(setAside(db, ratingKey(db, "sWkNum = 'B01' and iWkScore = 0")),
                     FollowUp::Change::Done);
            execOnScore(db, drop);
            QCOMPARE(summaryState(db), summaryDamaged ? State::Damaged : State::Complete);

            QVERIFY(submit(db, "A01", "001", 4, "10.0.0.1"));
            runAdmin(db, {AdminSql::deleteStaffRatings(), AdminSql::deleteStaff()},
                     {{":wkNum", "A02"}, {":wkName", "李四"}});
            runAdmin(db, AdminSql::deleteJobStaffAndRatings(), {{":jobNum", "003"}});
            QCOMPARE(ratingCount(db), ReportFixture::TotalRatings + 1 - 2 - 2);
            Query query;
            const ReportFigures figures = loadReportFigures(query, db.dbConnStr(), {});
            QCOMPARE(figures.fromSummary, !summaryDamaged);

            // The statistics check takes the rest out and builds it again, the follow-up with it.
            removeSummary(db);
            buildSummary(db);
            query.setConnStr(db.dbConnStr());
            QCOMPARE(FollowUp::missingTables(query), QStringList());
            checkSummaryExact(db);
        } catch (const AppError& error) {
            QFAIL(qPrintable(error.text()));
        }
    }

private:
    // The text of the error the statement ends with; empty when it succeeds.
    static QString errorOf(const DbBackend& db, const QString& sql) {
        try {
            const RawConnection connection(db);
            QSqlQuery statement(connection.database());
            if (db.engine == EngineKind::PostgreSql)
                statement.exec("set lock_timeout = '300ms'");
            if (!statement.exec(sql))
                return statement.lastError().text();
        } catch (const DatabaseError& error) {
            return error.text();
        }
        return {};
    }
};

RATING_TEST_GUILESS_MAIN(tst_RatingSummary)
#include "tst_ratingsummary.moc"
