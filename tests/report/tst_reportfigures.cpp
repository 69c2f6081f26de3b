// The figures of the statistics program on both engines, against a fixture with answers worked
// out by hand (ReportFixture.h).
#include "DbBackends.h"
#include "Errors.h"
#include "Fixtures.h"
#include "IniFile.h"
#include "Query.h"
#include "ReportFigures.h"
#include "ReportFixture.h"
#include "Settings.h"
#include "TestMain.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest/QtTest>
#include <algorithm>

namespace {

ReportFigures load(const DbBackend& db, const ReportFilter& filter = {}) {
    Query query;
    return loadReportFigures(query, db.dbConnStr(), filter);
}

const StaffFigures* findMember(const ReportFigures& figures, const QString& wkNum) {
    for (const StaffFigures& member : figures.staff) {
        if (member.wkNum.compare(wkNum, Qt::CaseInsensitive) == 0)
            return &member;
    }
    return nullptr;
}

// "A01=200 A02=2 ...": the members listed with their number of ratings, by number.
QString listed(const ReportFigures& figures) {
    QStringList entries;
    for (const StaffFigures& member : figures.staff)
        entries << QStringLiteral("%1=%2").arg(member.wkNum.toUpper()).arg(member.ratings);
    entries.sort();
    return entries.join(QLatin1Char(' '));
}

QDate day(const char* text) {
    return QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
}

} // namespace

class tst_ReportFigures : public QObject {
    Q_OBJECT

private:
private slots:
    void staffFigures_data() {
        addBackendColumn();
        addBackendRows();
    }
    void staffFigures() {
        FETCH_BACKEND(db);
        ReportFixture::prepare(db);
        const ReportFigures figures = load(db);

        QCOMPARE(figures.totalRatings, ReportFixture::TotalRatings);
        QVERIFY(qFuzzyCompare(figures.overallMean,
                              ReportFixture::TotalScore / ReportFixture::TotalRatings));

        struct Expected {
            QString wkNum, name, jobName;
            int ratings;
            double total;
            ScoreCounts perScore;
            int other;
            int rank;
            bool deletedStaff, deletedJob;
            QString lastRating;
        };
        const QString deleted = DeletedStaffName;
        const QList<Expected> expected{
            {"A01",
             "张三",
             "收银员",
             200,
             920,
             {0, 0, 0, 0, 80, 120},
             0,
             1,
             false,
             false,
             "2024-03-10 12:00:00"},
            {"A02",
             "李四",
             "收银员",
             2,
             10,
             {0, 0, 0, 0, 0, 2},
             0,
             2,
             false,
             false,
             "2024-03-12 23:59:59"},
            {"E01",
             "钱七",
             "技术员",
             2,
             9.5,
             {0, 0, 0, 0, 0, 0},
             2,
             3,
             false,
             false,
             "2024-05-05 08:30:00"},
            // A deleted member shows the job of the latest rating.
            {"D01",
             deleted,
             "网管",
             4,
             15,
             {0, 0, 0, 1, 3, 0},
             0,
             4,
             true,
             false,
             "2024-04-02 09:00:00"},
            {"B01",
             "王五",
             "网管",
             10,
             17,
             {1, 4, 2, 3, 0, 0},
             0,
             5,
             false,
             false,
             "2024-04-01 10:03:00"},
            {"C01", "赵六", "技术员", 0, 0, {0, 0, 0, 0, 0, 0}, 0, 0, false, false, ""},
            {"Z01", "孤儿", DeletedJobName, 0, 0, {0, 0, 0, 0, 0, 0}, 0, 0, false, true, ""},
        };
        QCOMPARE(figures.staff.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            const Expected& want = expected[i];
            const StaffFigures* member = findMember(figures, want.wkNum);
            QVERIFY2(member, qPrintable(want.wkNum));
            QCOMPARE(member->name, want.name);
            QCOMPARE(member->jobName, want.jobName);
            QCOMPARE(member->ratings, want.ratings);
            QCOMPARE(member->total, want.total);
            QCOMPARE(member->perScore, want.perScore);
            QCOMPARE(member->otherScores, want.other);
            QCOMPARE(member->rank, want.rank);
            QCOMPARE(member->deletedStaff, want.deletedStaff);
            QCOMPARE(member->deletedJob, want.deletedJob);
            QCOMPARE(formatTime(member->lastRating), want.lastRating);
            // Ranked members come first, in rank order.
            if (want.rank > 0)
                QCOMPARE(figures.staff[i].wkNum.toUpper(), want.wkNum);
        }

        // Two ratings of 5 do not outrank two hundred averaging 4.6.
        const StaffFigures* steady = findMember(figures, "A01");
        const StaffFigures* lucky = findMember(figures, "A02");
        QVERIFY(lucky->average() > steady->average());
        QVERIFY(steady->fairScore > lucky->fairScore);
        const double mean = figures.overallMean;
        QVERIFY(qFuzzyCompare(steady->fairScore, (10 * mean + 920) / (10 + 200)));
        QVERIFY(qFuzzyCompare(lucky->fairScore, (10 * mean + 10) / (10 + 2)));
    }

    void dateFilter_data() {
        addBackendColumn();
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("staff");
        for (const QString& b : backendNames()) {
            const auto row = [&](const char* name) {
                return &(QTest::newRow(qPrintable(b + QStringLiteral(": ") + name)) << b);
            };
            // The first moment of the first day and the last moment of the last day count;
            // D01 has no rating in the range, is gone and so is not listed.
            *row("both ends included") << day("2024-03-10") << day("2024-03-12") << 202
                                       << "A01=200 A02=2 B01=0 C01=0 E01=0 Z01=0";
            *row("from only") << day("2024-04-01") << QDate() << 15
                              << "A01=0 A02=0 B01=10 C01=0 D01=3 E01=2 Z01=0";
            *row("to only") << QDate() << day("2024-03-13") << 203
                            << "A01=200 A02=2 B01=0 C01=0 D01=1 E01=0 Z01=0";
            *row("one day, from midnight") << day("2024-03-13") << day("2024-03-13") << 1
                                           << "A01=0 A02=0 B01=0 C01=0 D01=1 E01=0 Z01=0";
            *row("nothing in range") << day("2023-01-01") << day("2023-12-31") << 0
                                     << "A01=0 A02=0 B01=0 C01=0 E01=0 Z01=0";
        }
    }
    void dateFilter() {
        FETCH_BACKEND(db);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(int, total);
        QFETCH(QString, staff);
        ReportFixture::prepare(db);
        const ReportFigures figures = load(db, {from, to, QString()});
        QCOMPARE(figures.totalRatings, total);
        QCOMPARE(listed(figures), staff);
    }

    void jobFilter_data() {
        addBackendColumn();
        QTest::addColumn<QString>("job");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("staff");
        for (const QString& b : backendNames()) {
            const auto row = [&](const char* name) {
                return &(QTest::newRow(qPrintable(b + QStringLiteral(": ") + name)) << b);
            };
            *row("current staff and their ratings") << "001" << 202 << "A01=200 A02=2";
            // Ratings made under the job, of a member who has gone as well.
            *row("with a deleted member") << "002" << 13 << "B01=10 D01=3";
            *row("a job that is gone") << "777" << 1 << "D01=1";
            *row("members of a job that is gone") << "999" << 0 << "Z01=0";
            *row("nobody") << "004" << 0 << "";
        }
    }
    void jobFilter() {
        FETCH_BACKEND(db);
        QFETCH(QString, job);
        QFETCH(int, total);
        QFETCH(QString, staff);
        ReportFixture::prepare(db);
        const ReportFigures figures = load(db, {QDate(), QDate(), job});
        QCOMPARE(figures.totalRatings, total);
        QCOMPARE(listed(figures), staff);
        QCOMPARE(figures.jobs.size(), 1);
        QCOMPARE(figures.jobs.first().jobNum, job);
        QCOMPARE(figures.jobs.first().ratings, total);
        // The job list for the filter is whole whatever the filter.
        QCOMPARE(figures.jobTitles.size(), 4);
    }

    void jobSummary_data() {
        addBackendColumn();
        addBackendRows();
    }
    void jobSummary() {
        FETCH_BACKEND(db);
        ReportFixture::prepare(db);
        const ReportFigures figures = load(db);
        // number: title, staff now, staff rated, ratings, total
        const QString gone = DeletedJobName;
        const QMap<QString, std::tuple<QString, int, int, int, double>> expected{
            {"001", {"收银员", 2, 2, 202, 930}}, {"002", {"网管", 1, 2, 13, 29}},
            {"003", {"技术员", 2, 1, 2, 9.5}},   {"004", {"收银员", 0, 0, 0, 0}},
            {"777", {gone, 0, 1, 1, 3}},         {"999", {gone, 1, 0, 0, 0}},
        };
        QCOMPARE(figures.jobs.size(), expected.size());
        int ratings = 0;
        for (const JobFigures& job : figures.jobs) {
            QVERIFY2(expected.contains(job.jobNum), qPrintable(job.jobNum));
            const auto& [name, staffCount, ratedStaff, count, total] = expected[job.jobNum];
            QCOMPARE(job.jobName, name);
            QCOMPARE(job.deletedJob, name == gone);
            QCOMPARE(job.staffCount, staffCount);
            QCOMPARE(job.ratedStaff, ratedStaff);
            QCOMPARE(job.ratings, count);
            QCOMPARE(job.total, total);
            ratings += job.ratings;
        }
        QCOMPARE(ratings, figures.totalRatings);
    }

    void comments_data() {
        addBackendColumn();
        addBackendRows();
    }
    void comments() {
        FETCH_BACKEND(db);
        ReportFixture::prepare(db);
        Query query;
        const QList<RatingComment> comments = loadComments(query, db.dbConnStr(), "B01", {});
        // Empty and NULL comments are left out; the newest come first.
        QCOMPARE(comments.size(), 4);
        QVERIFY(comments[0].memo.startsWith(ReportFixture::HugeMemoStart));
        QCOMPARE(comments[0].memo.size(), MemoLength);
        QVERIFY(comments[0].memoCut);
        QCOMPARE(comments[0].score, 3.0);
        QCOMPARE(comments[1].memo, QStringLiteral("还行"));
        QCOMPARE(comments[2].memo, QStringLiteral("还行"));
        QCOMPARE(comments[3].memo, ReportFixture::MarkupMemo);
        QVERIFY(!comments[3].memoCut);
        QCOMPARE(comments[3].score, 0.0);
        QCOMPARE(comments[3].jobNum, QStringLiteral("002"));
        QCOMPARE(formatTime(comments[3].ratedAt), QStringLiteral("2024-04-01 10:00:00"));

        // The filters of the figures hold for the comments too.
        QCOMPARE(loadComments(query, db.dbConnStr(), "B01", {QDate(), QDate(), "001"}).size(), 0);
        QCOMPARE(
            loadComments(query, db.dbConnStr(), "B01", {day("2024-04-02"), QDate(), {}}).size(), 0);
        // Numbers match without regard to case, as the figures do.
        QCOMPARE(loadComments(query, db.dbConnStr(), "A02", {}).size(), 2);
    }

    // What other programs may have stored (the scores before the database checked them): scores
    // outside 0 to 5, markup in a name, a huge memo, and on the embedded store, which checks no
    // types, a score and a time that are neither.
    void oddContent_data() {
        addBackendColumn();
        addBackendRows();
    }
    void oddContent() {
        FETCH_BACKEND(db);
        QVERIFY_THROWS_NO_EXCEPTION(createInitialisedScore(db));
        QVERIFY_THROWS_NO_EXCEPTION(dropScoreCheck(db));
        const QDateTime time(QDate(2024, 6, 1), QTime(9, 0));
        QVERIFY_THROWS_NO_EXCEPTION(addStaff(db, "X01", "<b>某</b>", "001", "男"));
        QVERIFY_THROWS_NO_EXCEPTION(ReportFixture::addRatings(db, "X01", "001", -3, 1, time));
        QVERIFY_THROWS_NO_EXCEPTION(ReportFixture::addRatings(db, "X01", "001", 99.99, 1, time));
        QVERIFY_THROWS_NO_EXCEPTION(
            ReportFixture::addRatings(db, "X01", "001", 5, 1, time, QString(200000, QChar(u'好'))));
        int expectedRatings = 3;
        if (db.engine == EngineKind::Embedded) {
            QVERIFY_THROWS_NO_EXCEPTION(execOnScore(
                db, "insert into Scores values ('X01', '001', 'abc', '1.2.3.4', x'00ff', 'soon')"));
            expectedRatings = 4;
        }

        const ReportFigures figures = load(db);
        const StaffFigures* member = findMember(figures, "X01");
        QVERIFY(member);
        QCOMPARE(member->name, QStringLiteral("<b>某</b>"));
        QCOMPARE(member->ratings, expectedRatings);
        QCOMPARE(member->perScore[5], 1);
        QCOMPARE(member->otherScores, expectedRatings - 1);
        QCOMPARE(member->total, 101.99);
        QCOMPARE(member->rank, 1);

        Query query;
        const QList<RatingComment> comments = loadComments(query, db.dbConnStr(), "X01", {});
        QCOMPARE(comments.size(), expectedRatings - 2);
        QVERIFY(comments.last().memoCut);
    }

    void emptyDatabase_data() {
        addBackendColumn();
        addBackendRows();
    }
    void emptyDatabase() {
        FETCH_BACKEND(db);
        QVERIFY_THROWS_NO_EXCEPTION(createInitialisedScore(db));
        const ReportFigures figures = load(db);
        QCOMPARE(figures.totalRatings, 0);
        QCOMPARE(figures.overallMean, 0.0);
        QVERIFY(figures.staff.isEmpty());
        QCOMPARE(figures.jobs.size(), 3);
    }

    // "Today" and "the last 30 days" are the database server's, and so is the day a rating
    // belongs to: the statistics and a kiosk run in a process whose time zone is 14 hours ahead of
    // the server's, and in one 12 hours behind it (at any hour one of the two has another date than
    // the server), take the server's today, and find the rating just stored in it: in the staff
    // table, the trend and the counters' ratings of today.
    void todayIsTheServers() {
        REQUIRE_BACKEND(db, "postgres");
        QVERIFY_THROWS_NO_EXCEPTION(createInitialisedScore(db));
        QVERIFY_THROWS_NO_EXCEPTION(addStaff(db, "101", "张三", "001"));
        QTemporaryDir folder;
        const QString setup = folder.filePath("Setup.ini");
        IniFile file(setup);
        writeConnectionSettings(file, db.serverIP, db.user, db.password);

        int otherDates = 0;
        for (const char* zone : {"Etc/GMT-14", "Etc/GMT+12"}) {
            QProcess program;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("TZ", zone);
            program.setProcessEnvironment(environment);
            program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            program.start(QCoreApplication::applicationDirPath() + "/report_today", {setup, "101"});
            QVERIFY(program.waitForFinished(60000));
            QCOMPARE(program.exitCode(), 0);
            const QStringList said =
                QString::fromUtf8(program.readAllStandardOutput()).simplified().split(' ');
            QCOMPARE(said.size(), 10);
            Query query;
            const QDate serverToday = loadServerToday(query, db.dbConnStr());
            QCOMPARE(said[1], serverToday.toString(Qt::ISODate));
            // Stored once (the second time a repeat), in today's staff table, in today's week of
            // the trend and among the counter's ratings of today.
            QCOMPARE(said[5], QString("1"));
            QCOMPARE(said[7], QString("1"));
            QCOMPARE(said[9], QString("1"));
            if (said[3] != said[1])
                ++otherDates;
        }
        QVERIFY2(otherDates > 0, "neither process had another date than the server");
    }
};

RATING_TEST_GUILESS_MAIN(tst_ReportFigures)
#include "tst_reportfigures.moc"
