// The summary of the ratings built beside a kiosk, on the embedded store and on PostgreSQL: a
// database an earlier version filled with 3,000,000 ratings of 2,000 staff members over three
// years gets its summary from the statistics program's background build (SummaryBuild, the very
// code the Report runs), while a kiosk submits a rating every few milliseconds, each one stored.
//
// Kiosk beside the build: the slowest of the kiosk's submissions while the build runs, against
// the slowest of as many submissions on the same database once the summary is complete (nothing
// builds). Goal: the build adds less than a second to the slowest submission. No submission may
// be refused or fail, and the summary built must equal the grouping of every rating, the
// submissions made during the build among them: the benchmark fails otherwise.
// BENCH_BUILD_RATINGS sets another number of ratings, to check the benchmark quickly on little
// data; BENCH_BUILD_ENGINE=embedded or postgresql measures one engine only.

#include "BenchData.h"
#include "BenchRun.h"
#include "Errors.h"
#include "KioskSql.h"
#include "Query.h"
#include "RatingSummary.h"
#include "SummaryBuild.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {

const int Ratings = Bench::ratingsToLoad("BENCH_BUILD_RATINGS", 3000000);
constexpr int StaffCount = 2000;
constexpr int JobCount = 50;
constexpr int Days = 3 * 365;
// The kiosk's pace: a submission, then this pause.
constexpr int PauseMs = 5;

// A database as an earlier version left it: the ratings, no summary.
void prepare(const BenchData::Target& target) {
    const auto start = Bench::Clock::now();
    BenchData::fillAsEarlierVersion(target, Ratings, StaffCount, JobCount, Days);
    if (target.engine == EngineKind::PostgreSql)
        BenchData::DirectConnection(target).exec(QStringLiteral("vacuum analyze"));
    std::fprintf(stderr, "bench: %d ratings (%s) loaded in %.1f s\n", Ratings,
                 qPrintable(target.label), Bench::msSince(start) / 1000);
}

// The kiosk's submission of the `n`th rating, each from an address of its own so that every one
// is stored; its time in milliseconds.
double submit(Query& query, int n) {
    bool stored = false;
    const double ms = Bench::timeMs([&] {
        query.bind(QStringLiteral(":wkNum"), BenchData::staffNumber(n % StaffCount));
        query.bind(QStringLiteral(":jobNum"),
                   BenchData::jobNumber(BenchData::jobOfStaff(n % StaffCount, JobCount)));
        query.bind(QStringLiteral(":score"), n % 6);
        query.bind(
            QStringLiteral(":clientIp"),
            QStringLiteral("10.%1.%2.%3").arg(n / 65536 % 256).arg(n / 256 % 256).arg(n % 256));
        query.bind(QStringLiteral(":memo"), QStringLiteral("该同志是个好同志\r\n"));
        RatingSummary::executeRatingsBatch(query,
                                           KioskSql::storeRatingUnlessRecent(query.engine()));
        stored = query.rowsAffected() == 1;
    });
    Bench::require(stored, QStringLiteral("a rating was refused"));
    return ms;
}

// How many rows of the summary's days differ from the grouping of every rating by staff member,
// job and day, either way; 0 when the summary is exact.
int differingDays(const BenchData::Target& target) {
    using namespace RatingSummary;
    const QString day = target.engine == EngineKind::Embedded
                            ? QStringLiteral("substr(dtDateTime, 1, 10)")
                            : QStringLiteral("cast(dtDateTime as date)");
    const QString summed = QStringLiteral("select %1, sWkNum, sWkJobNum, %2, %3 from %4")
                               .arg(DayColumn, RatingsColumn, TotalColumn, DaysTable);
    const QString grouped = QStringLiteral("select %1, sWkNum, sWkJobNum, count(*), "
                                           "sum(iWkScore) from Scores group by 1, 2, 3")
                                .arg(day);
    Query query;
    query.setConnStr(target.dbConnStr());
    query.setSql(QStringLiteral("select (select count(*) from (%1 except %2) as a) + "
                                "(select count(*) from (%2 except %1) as b) as differing")
                     .arg(summed, grouped));
    query.open();
    const int differing = query.fieldInt(QStringLiteral("differing"));
    query.close();
    return differing;
}

bool kioskBesideTheBuild(const BenchData::Target& target) {
    prepare(target);
    Query query;
    query.setConnStr(target.dbConnStr());
    int n = 0;

    std::atomic<bool> done{false};
    QString failure;
    SummaryBuild build(target.dbConnStr());
    QObject::connect(
        &build, &SummaryBuild::completed, &build, [&] { done = true; }, Qt::DirectConnection);
    QObject::connect(
        &build, &SummaryBuild::failed, &build,
        [&](const QString& reason) {
            failure = reason;
            done = true;
        },
        Qt::DirectConnection);
    const auto started = Bench::Clock::now();
    build.start();
    QList<double> during;
    while (!done) {
        try {
            during << submit(query, n++);
        } catch (const DatabaseError& error) {
            Bench::fail(QStringLiteral("a submission failed during the build: ") + error.text());
        }
        QThread::msleep(PauseMs);
    }
    Bench::require(failure.isEmpty(), QStringLiteral("the build failed: ") + failure);
    std::fprintf(stderr,
                 "bench: summary of %d ratings (%s) built beside %lld submissions in %.1f s\n",
                 Ratings, qPrintable(target.label), qlonglong(during.size()),
                 Bench::msSince(started) / 1000);
    Query check;
    check.setConnStr(target.dbConnStr());
    Bench::require(RatingSummary::state(check) == RatingSummary::State::Complete,
                   QStringLiteral("the summary is not complete"));
    const int differing = differingDays(target);
    Bench::require(differing == 0,
                   QStringLiteral("%1 days of the summary differ from the ratings").arg(differing));

    QList<double> after;
    while (after.size() < during.size()) {
        after << submit(query, n++);
        QThread::msleep(PauseMs);
    }
    Bench::Samples slowest;
    slowest.ours << *std::max_element(during.cbegin(), during.cend());
    slowest.reference << *std::max_element(after.cbegin(), after.cend());
    return Bench::printDifference(
        QStringLiteral("kiosk beside the build, slowest submission (%1)").arg(target.label),
        slowest, 1000, QStringLiteral("ms"));
}

} // namespace

int main(int argc, char* argv[]) {
    Bench::prepareEnvironment();
    QCoreApplication app(argc, argv);
    const bool met = BenchData::onEachEngine(
        "BENCH_BUILD_ENGINE", "RATING_TEST_PG",
        {QStringLiteral("kiosk beside the build, slowest submission")}, kioskBesideTheBuild);
    return met ? 0 : 1;
}
