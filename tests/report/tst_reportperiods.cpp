// The figures over time on both engines, against the fixture of ReportFixture.h: the trend per
// week and per month (from the summary of the ratings, and from every rating where the summary is
// damaged or missing), the counters with their silence in working days, and the monthly notice's
// ranking per job.
#include "DbBackends.h"
#include "Errors.h"
#include "Fixtures.h"
#include "HelperChecks.h"
#include "IniFile.h"
#include "Query.h"
#include "RatingSummary.h"
#include "ReportCounters.h"
#include "ReportFigures.h"
#include "ReportFixture.h"
#include "ReportNotice.h"
#include "ReportSettings.h"
#include "TestMain.h"

#include <QTemporaryDir>
#include <QtTest/QtTest>

namespace {

QDate day(const char* text) {
    return QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
}

QDateTime at(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm"));
}

// "2024-03-04..2024-03-10=200/920 ...": each point's days, ratings and total.
QString describe(const TrendFigures& trend) {
    QStringList points;
    for (const TrendPoint& point : trend.points)
        points << QStringLiteral("%1..%2=%3/%4")
                      .arg(formatDay(point.from), formatDay(point.to))
                      .arg(point.ratings)
                      .arg(formatScore(point.total));
    return points.join(QLatin1Char(' '));
}

// "A02#1 A01#2": each member's number and rank in the job (# alone when unranked).
QString describe(const NoticeJob& job) {
    QStringList members;
    for (const StaffFigures& member : job.staff)
        members << member.wkNum.toUpper() + QLatin1Char('#') +
                       (member.rank > 0 ? QString::number(member.rank) : QString());
    return job.jobNum + QLatin1Char(':') + members.join(QLatin1Char(' '));
}

StaffFigures rated(const QString& wkNum, const QString& jobNum, int ratings, double fairScore) {
    StaffFigures member;
    member.wkNum = wkNum;
    member.jobNum = jobNum;
    member.ratings = ratings;
    member.total = ratings * 4;
    member.fairScore = fairScore;
    return member;
}

} // namespace

class tst_ReportPeriods : public QObject {
    Q_OBJECT

private slots:
    void trend_data() {
        addBackendColumn();
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("job");
        QTest::addColumn<QString>("staff");
        QTest::addColumn<bool>("weekly");
        QTest::addColumn<QString>("points");
        for (const QString& b : backendNames()) {
            const auto row = [&](const char* name) {
                return &(QTest::newRow(qPrintable(b + QStringLiteral(": ") + name)) << b);
            };
            *row("months, every date")
                << QDate() << QDate() << ""
                << "" << false
                << "2024-03-01..2024-03-31=203/933 2024-04-01..2024-04-30=13/29 "
                   "2024-05-01..2024-05-31=2/9.50";
            // Weeks from Monday to Sunday; the weeks between without ratings are there too.
            *row("weeks, every date")
                << QDate() << QDate() << ""
                << "" << true
                << "2024-03-04..2024-03-10=200/920 2024-03-11..2024-03-17=3/13 "
                   "2024-03-18..2024-03-24=0/0 2024-03-25..2024-03-31=0/0 "
                   "2024-04-01..2024-04-07=13/29 2024-04-08..2024-04-14=0/0 "
                   "2024-04-15..2024-04-21=0/0 2024-04-22..2024-04-28=0/0 "
                   "2024-04-29..2024-05-05=2/9.50";
            // The months at the edges are cut to the filter's days, and counted from their days.
            *row("months, part of two")
                << day("2024-03-12") << day("2024-04-01") << ""
                << "" << false << "2024-03-12..2024-03-31=3/13 2024-04-01..2024-04-01=10/17";
            *row("whole months between")
                << day("2024-02-15") << day("2024-06-10") << ""
                << "" << false
                << "2024-02-15..2024-02-29=0/0 2024-03-01..2024-03-31=203/933 "
                   "2024-04-01..2024-04-30=13/29 2024-05-01..2024-05-31=2/9.50 "
                   "2024-06-01..2024-06-10=0/0";
            *row("weeks of one job")
                << day("2024-03-06") << day("2024-03-13") << "002"
                << "" << true << "2024-03-06..2024-03-10=0/0 2024-03-11..2024-03-13=0/0";
            *row("months of one job") << QDate() << QDate() << "001"
                                      << "" << false << "2024-03-01..2024-03-31=202/930";
            // Numbers match without regard to case: "a02" counts as A02.
            *row("one member") << QDate() << QDate() << ""
                               << "A02" << true << "2024-03-11..2024-03-17=2/10";
            *row("nobody's ratings") << QDate() << QDate() << ""
                                     << "C01" << false << "";
        }
    }
    // The same trend from the summary and, from every rating, for a summary that lost its
    // months, then its days too, and for a database without it.
    void trend() {
        FETCH_BACKEND(db);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, job);
        QFETCH(QString, staff);
        QFETCH(bool, weekly);
        QFETCH(QString, points);
        ReportFixture::prepare(db);
        const TrendStep step = weekly ? TrendStep::Week : TrendStep::Month;
        Query query;
        const auto check = [&](bool fromSummary) {
            const TrendFigures trend =
                loadTrend(query, db.dbConnStr(), {from, to, job}, step, staff);
            HELPER_COMPARE(describe(trend), points);
            HELPER_COMPARE(trend.fromSummary, fromSummary);
        };
        check(true);
        for (const QString& table : {RatingSummary::MonthsTable, RatingSummary::DaysTable}) {
            QVERIFY_THROWS_NO_EXCEPTION(execOnScore(db, QStringLiteral("drop table ") + table));
            check(false);
        }
        QVERIFY_THROWS_NO_EXCEPTION(removeRatingSummary(db));
        check(false);
    }

    void counters_data() {
        addBackendColumn();
        addBackendRows();
    }
    void counters() {
        FETCH_BACKEND(db);
        ReportFixture::prepare(db);
        // Besides the fixture's old ratings from 10.0.0.7: two now from 10.0.0.8, and one five
        // days ago from 10.0.0.10, which is then silent for at least three working days.
        const QDateTime fiveDaysAgo = QDateTime::currentDateTime().addDays(-5);
        QVERIFY_THROWS_NO_EXCEPTION(addRating(db, {"A01", "001", 5, "10.0.0.8"}));
        QVERIFY_THROWS_NO_EXCEPTION(addRating(db, {"B01", "002", 4, "10.0.0.8"}));
        QVERIFY_THROWS_NO_EXCEPTION(
            addRating(db, {"A01", "001", 3, "10.0.0.10", QString(), fiveDaysAgo}));

        Query query;
        CounterReport report = loadCounters(query, db.dbConnStr(), {}, 1);
        QVERIFY(qAbs(report.serverTime.secsTo(QDateTime::currentDateTime())) < 60);
        // The silent first, the longest silent first; then by address.
        QCOMPARE(report.counters.size(), 3);
        const CounterFigures& old = report.counters[0];
        const CounterFigures& quiet = report.counters[1];
        const CounterFigures& busy = report.counters[2];
        QCOMPARE(old.address, QStringLiteral("10.0.0.7"));
        QCOMPARE(old.ratings, ReportFixture::TotalRatings);
        QCOMPARE(old.today, 0);
        QCOMPARE(old.lastSevenDays, 0);
        QCOMPARE(formatTime(old.lastRating), QStringLiteral("2024-05-05 08:30:00"));
        QVERIFY(old.silent);
        QCOMPARE(quiet.address, QStringLiteral("10.0.0.10"));
        QCOMPARE(quiet.lastSevenDays, 1);
        QCOMPARE(quiet.today, 0);
        QVERIFY2(quiet.silentWorkingDays > 2.9 && quiet.silentWorkingDays <= 5,
                 qPrintable(QString::number(quiet.silentWorkingDays)));
        QVERIFY(quiet.silent);
        QCOMPARE(busy.address, QStringLiteral("10.0.0.8"));
        QCOMPARE(busy.ratings, 2);
        QCOMPARE(busy.today, 2);
        QCOMPARE(busy.lastSevenDays, 2);
        QVERIFY(!busy.silent);
        QCOMPARE(report.silentCount(), 2);

        // A longer limit lets the quiet counter be.
        report = loadCounters(query, db.dbConnStr(), {}, 10);
        QCOMPARE(report.silentCount(), 1);

        // The filter's days count the ratings column; its job chooses the ratings.
        report = loadCounters(query, db.dbConnStr(), {day("2024-04-01"), day("2024-04-30"), {}}, 1);
        QCOMPARE(report.counters.size(), 3);
        QCOMPARE(report.counters[0].ratings, 13);
        QCOMPARE(report.counters[2].ratings, 0);
        QCOMPARE(report.counters[2].today, 2);
        report = loadCounters(query, db.dbConnStr(), {QDate(), QDate(), "002"}, 1);
        QCOMPARE(report.counters.size(), 2);
        QCOMPARE(report.counters[0].address, QStringLiteral("10.0.0.7"));
        QCOMPARE(report.counters[0].ratings, 13);
        QCOMPARE(report.counters[1].address, QStringLiteral("10.0.0.8"));
        QCOMPARE(report.counters[1].ratings, 1);
    }

    // After how many working days a counter stands out: a whole number from 1, or 1.
    void silentDaysSetting_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("days");
        QTest::newRow("none") << QString() << 1;
        QTest::newRow("three") << "3" << 3;
        QTest::newRow("zero") << "0" << 1;
        QTest::newRow("a word") << "two" << 1;
    }
    void silentDaysSetting() {
        QFETCH(QString, value);
        QFETCH(int, days);
        QTemporaryDir dir;
        IniFile ini(dir.filePath(QStringLiteral("Setup.ini")));
        ini.writeString(QStringLiteral("Setup"), QStringLiteral("IP"),
                        QStringLiteral("db.example"));
        if (!value.isNull())
            ini.writeString(QStringLiteral("Report"), QStringLiteral("SilentWorkingDays"), value);
        ReportSettings settings;
        readReportSettings(ini, settings);
        QCOMPARE(settings.silentWorkingDays, days);
        QCOMPARE(settings.stored.serverIP, QStringLiteral("db.example"));
    }

    void workingDays_data() {
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");
        QTest::addColumn<double>("days");
        // 2024-03-08 is a Friday.
        QTest::newRow("within a day") << at("2024-03-04 09:00") << at("2024-03-04 18:00") << 0.375;
        QTest::newRow("over a weekend")
            << at("2024-03-08 17:00") << at("2024-03-11 10:00") << 17.0 / 24;
        QTest::newRow("a weekend only") << at("2024-03-09 10:00") << at("2024-03-10 20:00") << 0.0;
        QTest::newRow("a whole week") << at("2024-03-08 00:00") << at("2024-03-15 00:00") << 5.0;
        QTest::newRow("four weeks and a day")
            << at("2024-03-04 12:00") << at("2024-04-02 12:00") << 21.0;
        QTest::newRow("backwards") << at("2024-03-05 10:00") << at("2024-03-04 10:00") << 0.0;
        QTest::newRow("no last rating") << QDateTime() << at("2024-03-04 10:00") << 0.0;
    }
    void workingDays() {
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        QFETCH(double, days);
        QVERIFY2(qAbs(workingDaysBetween(from, to) - days) < 1e-9,
                 qPrintable(QString::number(workingDaysBetween(from, to))));
    }

    void notice_data() {
        addBackendColumn();
        addBackendRows();
    }
    // The notice of each month, through the staff table's figures.
    void notice() {
        FETCH_BACKEND(db);
        ReportFixture::prepare(db);
        Query query;
        const QList<NoticeMonth> months =
            loadNotice(query, db.dbConnStr(), {day("2024-03-12"), day("2024-04-30"), {}});
        QCOMPARE(months.size(), 2);
        QCOMPARE(months[0].from, day("2024-03-12"));
        QCOMPARE(months[0].to, day("2024-03-31"));
        QCOMPARE(months[1].from, day("2024-04-01"));
        QCOMPARE(months[1].to, day("2024-04-30"));
        QCOMPARE(months[0].totalRatings, 3);
        // The jobs in the server's order, each member in the job held now; members who are gone,
        // members of a job that is gone and jobs without members are in no list.
        QStringList jobs;
        for (const NoticeJob& job : months[0].jobs)
            jobs << describe(job);
        QCOMPARE(jobs, (QStringList{"001:A02#1 A01#", "002:B01#", "003:C01# E01#"}));
        QCOMPARE(months[0].jobs[0].jobName, QStringLiteral("收银员"));
        jobs.clear();
        for (const NoticeJob& job : months[1].jobs)
            jobs << describe(job);
        QCOMPARE(jobs, (QStringList{"001:A01# A02#", "002:B01#1", "003:C01# E01#"}));

        // One job: its list alone, ranked against the job's own mean (4.60): two ratings of 5
        // come out at 4.67, above two hundred averaging 4.60.
        const QList<NoticeMonth> cashiers =
            loadNotice(query, db.dbConnStr(), {day("2024-03-01"), day("2024-03-31"), "001"});
        QCOMPARE(cashiers.size(), 1);
        QCOMPARE(cashiers[0].jobs.size(), 1);
        QCOMPARE(describe(cashiers[0].jobs[0]), QStringLiteral("001:A02#1 A01#2"));
        QVERIFY(months[0].fromSummary && cashiers[0].fromSummary);

        // A summary that lost its days (which the edges of a month are read from) gives way to
        // the ratings themselves: the same notice.
        QVERIFY_THROWS_NO_EXCEPTION(
            execOnScore(db, QStringLiteral("drop table ") + RatingSummary::DaysTable));
        const QList<NoticeMonth> grouped =
            loadNotice(query, db.dbConnStr(), {day("2024-03-12"), day("2024-04-30"), {}});
        QCOMPARE(grouped.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QVERIFY(!grouped[i].fromSummary);
            QCOMPARE(grouped[i].totalRatings, months[i].totalRatings);
            QCOMPARE(grouped[i].overallMean, months[i].overallMean);
            QCOMPARE(grouped[i].jobs.size(), months[i].jobs.size());
            for (int j = 0; j < grouped[i].jobs.size(); ++j)
                QCOMPARE(describe(grouped[i].jobs[j]), describe(months[i].jobs[j]));
        }
    }

    // Within a job the fair ranking orders the list; equal fair scores share a rank.
    void noticeRanking() {
        ReportFigures figures;
        figures.jobTitles = {{"001", "收银员"}, {"002", "网管"}};
        figures.staff = {rated("A01", "001", 10, 4.2), rated("A02", "001", 3, 4.5),
                         rated("A03", "001", 30, 4.2), rated("B01", "002", 0, 0),
                         rated("B02", "002", 5, 3.9)};
        StaffFigures gone = rated("D01", "001", 8, 4.8);
        gone.deletedStaff = true;
        figures.staff << gone;
        const NoticeMonth month = noticeMonth(figures, day("2024-03-01"), day("2024-03-31"));
        QCOMPARE(month.jobs.size(), 2);
        QCOMPARE(describe(month.jobs[0]), QStringLiteral("001:A02#1 A03#2 A01#2"));
        QCOMPARE(describe(month.jobs[1]), QStringLiteral("002:B02#1 B01#"));
    }

    void findJob_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("found"); // the number, or the reason
        QTest::newRow("by title") << "网管"
                                  << "002";
        QTest::newRow("by number") << "003"
                                   << "003";
        QTest::newRow("number before title") << "004"
                                             << "004";
        QTest::newRow("number in another case") << "x01"
                                                << "X01";
        QTest::newRow("unknown") << "厨师"
                                 << "没有名为“厨师”的职务";
        QTest::newRow("a title two jobs bear")
            << "收银员"
            << "有 2 个职务都叫“收银员”（编号 001、004），请用职务编号指定";
    }
    void findJob() {
        QFETCH(QString, name);
        QFETCH(QString, found);
        const QList<JobTitle> titles{{"001", "收银员"},
                                     {"002", "网管"},
                                     {"003", "技术员"},
                                     {"004", "收银员"},
                                     {"X01", "004"}};
        try {
            QCOMPARE(::findJob(titles, name).jobNum, found);
        } catch (const AppError& error) {
            QCOMPARE(error.text(), found);
        }
    }
};

RATING_TEST_GUILESS_MAIN(tst_ReportPeriods)
#include "tst_reportperiods.moc"
