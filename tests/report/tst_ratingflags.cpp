// The rules that mark ratings worth a look: each on a small fixture where it fires and one where it
// must not; on both engines, the ratings read from the database, ratings set aside left out and
// the thresholds stored for the database.
#include "DbBackends.h"
#include "Fixtures.h"
#include "FollowUp.h"
#include "FollowUpCases.h"
#include "Query.h"
#include "RatingFlags.h"
#include "RatingTexts.h"
#include "TestMain.h"

#include <QtTest/QtTest>

namespace {

const QDateTime Start = QDateTime::fromString("2024-04-01 09:00", "yyyy-MM-dd HH:mm");

QString nameOf(const QString& wkNum) {
    return wkNum == "101" ? QStringLiteral("张三") : QStringLiteral("某人");
}

// `count` ratings of `wkNum` from `ip`, `gapSeconds` apart from Start + `offsetSeconds`.
QList<FlagRating> series(const QString& ip, const QString& wkNum, int count, int gapSeconds,
                         double score = 5, int offsetSeconds = 0, const QString& memo = "") {
    QList<FlagRating> ratings;
    for (int i = 0; i < count; ++i)
        ratings << FlagRating{wkNum, ip, Start.addSecs(offsetSeconds + qint64(i) * gapSeconds),
                              score, memo};
    return ratings;
}

// The flags as "rule ip wknum ratings" lines.
QStringList summary(const QList<RatingFlag>& flags) {
    static const QStringList rules{"rhythm", "burst", "default0", "top"};
    QStringList lines;
    for (const RatingFlag& flag : flags)
        lines << QStringLiteral("%1 %2 %3 %4")
                     .arg(rules[int(flag.rule)], flag.clientIp,
                          flag.wkNum.isEmpty() ? "-" : flag.wkNum)
                     .arg(flag.ratings);
    return lines;
}

FlagSettings fewForTop() {
    FlagSettings settings;
    settings.topRatings = 20;
    return settings;
}

} // namespace

Q_DECLARE_METATYPE(QList<FlagRating>)

class tst_RatingFlags : public QObject {
    Q_OBJECT

private slots:
    void rules_data() {
        QTest::addColumn<QList<FlagRating>>("ratings");
        QTest::addColumn<QStringList>("flags");
        const int minute = 60;
        // Rhythm: the same counter and member just after every opening.
        QTest::newRow("rhythm: 6 ratings 31 minutes apart")
            << series("10.0.0.7", "101", 6, 31 * minute) << QStringList{"rhythm 10.0.0.7 101 6"};
        QTest::newRow("rhythm: 5 in a row is not yet a rhythm")
            << series("10.0.0.7", "101", 5, 31 * minute) << QStringList{};
        QTest::newRow("rhythm: an hour apart is a customer now and then")
            << series("10.0.0.7", "101", 8, 60 * minute) << QStringList{};
        QTest::newRow("rhythm: two counters in turn are no run of either")
            << series("10.0.0.7", "101", 3, 62 * minute) +
                   series("10.0.0.8", "101", 3, 62 * minute, 5, 31 * minute)
            << QStringList{};
        QTest::newRow("rhythm: broken by a long pause, two short runs")
            << series("10.0.0.7", "101", 4, 30 * minute) +
                   series("10.0.0.7", "101", 4, 30 * minute, 5, 5 * 60 * minute)
            << QStringList{};
        // Burst: many ratings from one counter within minutes, whoever is rated.
        QTest::newRow("burst: 5 ratings in 2 minutes")
            << series("10.0.0.9", "101", 3, 30) + series("10.0.0.9", "102", 2, 30, 4, 90)
            << QStringList{"burst 10.0.0.9 - 5"};
        QTest::newRow("burst: 5 ratings in 10 minutes is a queue")
            << series("10.0.0.9", "101", 5, 2 * minute + 30) << QStringList{};
        QTest::newRow("burst: 4 in a minute on each of two counters")
            << series("10.0.0.9", "101", 4, 10) + series("10.0.0.10", "102", 4, 10)
            << QStringList{};
        // The kiosk's default comment with a 0.
        QTest::newRow("default comment with 0")
            << series("10.0.0.7", "101", 1, 0, 0, 0, RatingTexts::DefaultComment + "\r\n")
            << QStringList{"default0 10.0.0.7 101 1"};
        QTest::newRow("default comment with 5, or a 0 with words of its own")
            << series("10.0.0.7", "101", 1, 0, 5, 0, RatingTexts::DefaultComment + "\r\n") +
                   series("10.0.0.7", "101", 1, 0, 0, 3600, "该同志是个好同志吗？不是")
            << QStringList{};
    }
    void rules() {
        QFETCH(QList<FlagRating>, ratings);
        QFETCH(QStringList, flags);
        QCOMPARE(summary(findFlags(ratings, FlagSettings(), nameOf)), flags);
    }

    void topScores_data() {
        QTest::addColumn<int>("fives");
        QTest::addColumn<int>("fours");
        QTest::addColumn<QStringList>("flags");
        QTest::newRow("20 of 20 top") << 20 << 0 << QStringList{"top 10.0.0.7 - 20"};
        QTest::newRow("19 of 20 top, 95 %") << 19 << 1 << QStringList{"top 10.0.0.7 - 20"};
        QTest::newRow("18 of 20 top, 90 %") << 18 << 2 << QStringList{};
        QTest::newRow("19 of 19: too few to tell") << 19 << 0 << QStringList{};
    }
    void topScores() {
        QFETCH(int, fives);
        QFETCH(int, fours);
        QFETCH(QStringList, flags);
        // Two hours apart: no other rule fires.
        QList<FlagRating> ratings = series("10.0.0.7", "101", fives, 7200);
        ratings += series("10.0.0.7", "102", fours, 7200, 4, 3600);
        QCOMPARE(summary(findFlags(ratings, fewForTop(), nameOf)), flags);
    }

    // Each flag says in a sentence what it saw, with the counter, the member and the times.
    void sentences() {
        const QList<RatingFlag> flags =
            findFlags(series("10.0.0.7", "101", 6, 31 * 60), FlagSettings(), nameOf);
        QCOMPARE(flags.size(), 1);
        QCOMPARE(flags[0].explanation,
                 QStringLiteral("终端 10.0.0.7 给张三（101）连续评了 6 次，每次都在可以再评的 30 "
                                "分钟刚过时（2024-04-01 09:00 至 2024-04-01 11:35），"
                                "像是有人每到时间就替自己按一次。"));
        // A name that looks like a placeholder stays as typed.
        const auto oddName = [](const QString&) {
            return QStringLiteral("%3号%5");
        };
        QVERIFY(findFlags(series("10.0.0.7", "101", 6, 31 * 60), FlagSettings(), oddName)[0]
                    .explanation.contains(QStringLiteral("给%3号%5（101）连续评了 6 次")));
    }

    void fromDatabase_data() {
        addBackendColumn();
        addBackendRows();
    }
    // The rules read the ratings that count: a rating set aside fires none; the thresholds are
    // the database's.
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
        // Outside the period: none.
        QCOMPARE(loadFlags(query, db.dbConnStr(), {Start.date().addDays(1), {}, {}}, name).size(),
                 0);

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
