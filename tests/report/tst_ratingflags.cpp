// The rules that mark ratings worth a look, applied by the database server: each on a small fixture
// where it fires and one where it must not, on both engines; ratings set aside left out, the
// thresholds stored for the database, the period and the job filter.
#include "DbBackends.h"
#include "Fixtures.h"
#include "FollowUpActions.h"
#include "FollowUpCases.h"
#include "Query.h"
#include "RatingFlags.h"
#include "RatingTexts.h"
#include "TestMain.h"

#include <QtTest/QtTest>

namespace {

const QDateTime Start = QDateTime::fromString("2024-04-01 09:00", "yyyy-MM-dd HH:mm");
constexpr int Minute = 60;

QString nameOf(const QString& wkNum) {
    return wkNum == "101" ? QStringLiteral("张三") : QStringLiteral("某人");
}

// `count` ratings of `wkNum` from `ip`, `gapSeconds` apart from Start + `offsetSeconds`.
QList<Rating> series(const QString& ip, const QString& wkNum, int count, int gapSeconds,
                     double score = 5, int offsetSeconds = 0, const QString& memo = "") {
    QList<Rating> ratings;
    for (int i = 0; i < count; ++i)
        ratings << Rating{.wkNum = wkNum,
                          .score = score,
                          .clientIp = ip,
                          .memo = memo,
                          .time = Start.addSecs(offsetSeconds + qint64(i) * gapSeconds)};
    return ratings;
}

// The flags as "rule ip wknum ratings" lines, the number in small letters (a member's number
// typed in two ways is one member, named by either).
QStringList summary(const QList<RatingFlag>& flags) {
    static const QStringList rules{"rhythm", "burst", "default0", "top"};
    QStringList lines;
    for (const RatingFlag& flag : flags)
        lines << QStringLiteral("%1 %2 %3 %4")
                     .arg(rules[int(flag.rule)], flag.clientIp,
                          flag.wkNum.isEmpty() ? "-" : flag.wkNum.toLower())
                     .arg(flag.ratings);
    return lines;
}

// The flags of `ratings` stored in a fresh database of the current row's engine, with the
// thresholds `settings` ("name value") stored for it.
QList<RatingFlag> flagsOfStored(const QList<Rating>& ratings, const QStringList& settings = {}) {
    const DbBackend db = DbBackends::current();
    createInitialisedScore(db);
    for (const Rating& rating : ratings)
        addRating(db, rating);
    for (const QString& setting : settings)
        execOnScore(db, "insert into RatingSettings(name, value) values (:name, :value)",
                    {{":name", setting.section(' ', 0, 0)}, {":value", setting.section(' ', 1)}});
    Query query;
    query.setConnStr(db.dbConnStr());
    return loadFlags(query, db.dbConnStr(), {}, nameOf);
}

// A row of a rules table on each engine.
template <typename... Values> void caseOnEachEngine(const char* name, Values... values) {
    for (const QString& backend : backendNames())
        ((QTest::newRow(qPrintable(backend + ": " + name)) << backend) << ... << values);
}

} // namespace

Q_DECLARE_METATYPE(QList<Rating>)

class tst_RatingFlags : public QObject {
    Q_OBJECT

private slots:
    void rules_data() {
        addBackendColumn();
        QTest::addColumn<QList<Rating>>("ratings");
        QTest::addColumn<QStringList>("flags");
        // Rhythm: the same counter and member just after every opening.
        caseOnEachEngine("rhythm: 6 ratings 31 minutes apart",
                         series("10.0.0.7", "101", 6, 31 * Minute),
                         QStringList{"rhythm 10.0.0.7 101 6"});
        caseOnEachEngine("rhythm: 5 in a row is not yet a rhythm",
                         series("10.0.0.7", "101", 5, 31 * Minute), QStringList{});
        caseOnEachEngine("rhythm: an hour apart is a customer now and then",
                         series("10.0.0.7", "101", 8, 60 * Minute), QStringList{});
        caseOnEachEngine("rhythm: two counters in turn are no run of either",
                         series("10.0.0.7", "101", 3, 62 * Minute) +
                             series("10.0.0.8", "101", 3, 62 * Minute, 5, 31 * Minute),
                         QStringList{});
        caseOnEachEngine("rhythm: broken by a long pause, two short runs",
                         series("10.0.0.7", "101", 4, 30 * Minute) +
                             series("10.0.0.7", "101", 4, 30 * Minute, 5, 5 * 60 * Minute),
                         QStringList{});
        // Ratings of another member in between leave the run as it is; the member's number typed
        // in capitals is the same member, as Scores compares it.
        caseOnEachEngine("rhythm: other members between, the number in capitals",
                         series("10.0.0.7", "a1", 3, 31 * Minute) +
                             series("10.0.0.7", "A1", 3, 31 * Minute, 5, 93 * Minute) +
                             series("10.0.0.7", "102", 6, 31 * Minute, 5, 10 * Minute),
                         QStringList{"rhythm 10.0.0.7 102 6", "rhythm 10.0.0.7 a1 6"});
        caseOnEachEngine("rhythm: 35 minutes is the last of the span, 36 too late",
                         series("10.0.0.7", "101", 6, 35 * Minute) +
                             series("10.0.0.8", "101", 6, 36 * Minute),
                         QStringList{"rhythm 10.0.0.7 101 6"});
        // Burst: many ratings from one counter within minutes, whoever is rated.
        caseOnEachEngine("burst: 5 ratings in 2 minutes",
                         series("10.0.0.9", "101", 3, 30) + series("10.0.0.9", "102", 2, 30, 4, 90),
                         QStringList{"burst 10.0.0.9 - 5"});
        caseOnEachEngine("burst: 5 ratings in 10 minutes is a queue",
                         series("10.0.0.9", "101", 5, 2 * Minute + 30), QStringList{});
        caseOnEachEngine("burst: 4 in a minute on each of two counters",
                         series("10.0.0.9", "101", 4, 10) + series("10.0.0.10", "102", 4, 10),
                         QStringList{});
        // Each rating that lies in a full span of 3 minutes belongs to the burst, one just over
        // the span after its last does not; a later burst is another.
        caseOnEachEngine("burst: one span extends it, a pause splits it",
                         series("10.0.0.9", "101", 7, 40) +
                             series("10.0.0.9", "101", 1, 0, 5, 6 * 40 + 3 * Minute + 1) +
                             series("10.0.0.9", "102", 5, 20, 5, 20 * Minute),
                         QStringList{"burst 10.0.0.9 - 7", "burst 10.0.0.9 - 5"});
        caseOnEachEngine("burst: five at one moment", series("10.0.0.9", "101", 5, 0),
                         QStringList{"burst 10.0.0.9 - 5"});
        // The kiosk's default comment with a 0.
        caseOnEachEngine(
            "default comment with 0",
            series("10.0.0.7", "101", 1, 0, 0, 0, RatingTexts::DefaultComment + "\r\n"),
            QStringList{"default0 10.0.0.7 101 1"});
        caseOnEachEngine(
            "default comment with 5, or a 0 with words of its own",
            series("10.0.0.7", "101", 1, 0, 5, 0, RatingTexts::DefaultComment + "\r\n") +
                series("10.0.0.7", "101", 1, 0, 0, 3600, "该同志是个好同志吗？不是"),
            QStringList{});
    }
    void rules() {
        QFETCH(QList<Rating>, ratings);
        QFETCH(QStringList, flags);
        QCOMPARE(summary(flagsOfStored(ratings)), flags);
    }

    void topScores_data() {
        addBackendColumn();
        QTest::addColumn<int>("fives");
        QTest::addColumn<int>("fours");
        QTest::addColumn<QStringList>("flags");
        caseOnEachEngine("20 of 20 top", 20, 0, QStringList{"top 10.0.0.7 - 20"});
        caseOnEachEngine("19 of 20 top, 95 %", 19, 1, QStringList{"top 10.0.0.7 - 20"});
        caseOnEachEngine("18 of 20 top, 90 %", 18, 2, QStringList{});
        caseOnEachEngine("19 of 19: too few to tell", 19, 0, QStringList{});
    }
    void topScores() {
        QFETCH(int, fives);
        QFETCH(int, fours);
        QFETCH(QStringList, flags);
        // Two hours apart: no other rule fires.
        const QList<Rating> ratings = series("10.0.0.7", "101", fives, 7200) +
                                      series("10.0.0.7", "102", fours, 7200, 4, 3600);
        QCOMPARE(summary(flagsOfStored(ratings, {"flagTopRatings 20"})), flags);
    }

    void sentences_data() {
        addBackendColumn();
        addBackendRows();
    }
    // Each flag says in a sentence what it saw, with the counter, the member, the figures and the
    // times.
    void sentences() {
        const QList<RatingFlag> flags =
            flagsOfStored(series("10.0.0.7", "101", 6, 31 * Minute) +
                              series("10.0.0.9", "102", 4, 20, 4, 12 * 60 * Minute) +
                              series("10.0.0.9", "102", 1, 0, 5, 12 * 60 * Minute + 100),
                          {"flagTopRatings 5", "flagTopPercent 50"});
        QCOMPARE(summary(flags),
                 (QStringList{"rhythm 10.0.0.7 101 6", "burst 10.0.0.9 - 5", "top 10.0.0.7 - 6"}));
        QCOMPARE(flags[0].explanation,
                 QStringLiteral("终端 10.0.0.7 给张三（101）连续评了 6 次，每次都在可以再评的 30 "
                                "分钟刚过时（2024-04-01 09:00 至 2024-04-01 11:35），"
                                "像是有人每到时间就替自己按一次。"));
        QCOMPARE(flags[1].explanation,
                 QStringLiteral("终端 10.0.0.9 在 3 分钟内收到 5 次评分（2024-04-01 21:00 至 "
                                "2024-04-01 21:01），顾客很难这样一个接一个地评。"));
        QCOMPARE(
            flags[2].explanation,
            QStringLiteral("终端 10.0.0.7 的 6 次评分中 100% 是 5 分（2024-04-01 09:00 至 "
                           "2024-04-01 11:35），几乎没有别的分数，值得看看是不是有人替自己评分。"));
        // A name that looks like a placeholder stays as typed.
        Query query;
        query.setConnStr(DbBackends::current().dbConnStr());
        const auto oddName = [](const QString&) {
            return QStringLiteral("%3号%5");
        };
        QVERIFY(loadFlags(query, DbBackends::current().dbConnStr(), {}, oddName)[0]
                    .explanation.contains(QStringLiteral("给%3号%5（101）连续评了 6 次")));
    }

    void period_data() {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("looked");
        QTest::newRow("every date: the last 31 days")
            << QDate() << QDate() << "2026-11-16 2026-12-16";
        QTest::newRow("a week: all of it")
            << QDate(2026, 3, 1) << QDate(2026, 3, 7) << "2026-03-01 2026-03-07";
        QTest::newRow("a year: its last 31 days")
            << QDate(2025, 1, 1) << QDate(2025, 12, 31) << "2025-12-01 2025-12-31";
        QTest::newRow("from a day on: up to today")
            << QDate(2026, 12, 1) << QDate() << "2026-12-01 2026-12-16";
        QTest::newRow("up to a day: the 31 before it")
            << QDate() << QDate(2024, 3, 1) << "2024-01-31 2024-03-01";
    }
    // The days the rules look at: the period's last 31 at most.
    void period() {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, looked);
        const ReportFilter period = flagPeriod({from, to, "002"}, QDate(2026, 12, 16));
        QCOMPARE(period.from.toString("yyyy-MM-dd") + ' ' + period.to.toString("yyyy-MM-dd"),
                 looked);
        QCOMPARE(period.jobNum, QStringLiteral("002"));
    }

    void fromDatabase_data() {
        addBackendColumn();
        addBackendRows();
    }
    // The rules read the ratings that count: a rating set aside fires none; the thresholds are
    // the database's; the period and the job filter limit what they look at.
    void fromDatabase() {
        FETCH_BACKEND(db);
        createInitialisedScore(db);
        addStaff(db, "101", "张三", "001");
        for (int i = 0; i < 6; ++i)
            addRating(db, {.wkNum = "101", .score = 5, .time = Start.addSecs(i * 31 * 60)});
        addRating(db, {.wkNum = "101",
                       .score = 0,
                       .clientIp = "10.0.0.8",
                       .memo = RatingTexts::DefaultComment + "\r\n",
                       .time = Start});
        Query query;
        query.setConnStr(db.dbConnStr());
        const auto name = [](const QString&) {
            return QStringLiteral("张三");
        };
        QCOMPARE(summary(loadFlags(query, db.dbConnStr(), {}, name)),
                 (QStringList{"rhythm 10.0.0.7 101 6", "default0 10.0.0.8 101 1"}));
        // Outside the period, or of another job: none.
        QCOMPARE(loadFlags(query, db.dbConnStr(), {Start.date().addDays(1), {}, {}}, name).size(),
                 0);
        QCOMPARE(loadFlags(query, db.dbConnStr(), {{}, Start.date().addDays(-1), {}}, name).size(),
                 0);
        QCOMPARE(loadFlags(query, db.dbConnStr(), {{}, {}, "002"}, name).size(), 0);
        QCOMPARE(loadFlags(query, db.dbConnStr(), {Start.date(), Start.date(), "001"}, name).size(),
                 2);

        const CaseList cases = loadCases(query, db.dbConnStr(), {}, Start.date());
        QCOMPARE(cases.cases.size(), 1);
        QCOMPARE(FollowUp::setAside(query, cases.cases[0].rating, "误触或测试", "zhao@office"),
                 FollowUp::Change::Done);
        QCOMPARE(summary(loadFlags(query, db.dbConnStr(), {}, name)),
                 QStringList{"rhythm 10.0.0.7 101 6"});
        execOnScore(db, "insert into RatingSettings(name, value) values ('flagRhythmRun', '7')");
        QCOMPARE(readFlagSettings(query, db.dbConnStr()).rhythmRun, 7);
        QCOMPARE(loadFlags(query, db.dbConnStr(), {}, name).size(), 0);
    }
};

RATING_TEST_MAIN(tst_RatingFlags)
#include "tst_ratingflags.moc"
