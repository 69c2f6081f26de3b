// The statistics at ten million ratings, on the embedded store and on PostgreSQL: 2,000 staff
// members in 50 jobs rated over three years, in a database that an earlier version filled and
// that was then given the summary of the ratings (RatingSummary.h), as the statistics program
// gives it on its first start.
//
// Report start at scale: the statistics program from process start to its staff table shown, over
// 10,000,000 ratings, against the same over 10,000 ratings; with no date filter and with the last
// 30 days. Each side has its own database (on PostgreSQL its own server, RATING_BENCH_PG2).
// Report memory at scale: the program's peak memory over the ten million less that over the ten
// thousand.
// Kiosk submission with the summary: the kiosk's submission (the repeat check and the insert as one
// step, as the kiosk runs it) on the database of ten million, against the same submission on the
// same ratings without the summary, a plain insert with the repeat check: on the embedded store in
// a copy of the store with the summary taken out, on PostgreSQL in a database of the second server
// filled the same way and given no summary.

#include "BenchData.h"
#include "BenchRun.h"
#include "Errors.h"
#include "KioskSql.h"
#include "LocalIp.h"
#include "Query.h"
#include "RatingSummary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {

constexpr int BigRatings = 10000000;
constexpr int SmallRatings = 10000;
constexpr int StaffCount = 2000;
constexpr int JobCount = 50;
constexpr int Days = 3 * 365;

struct PreparedScore {
    BenchData::Target target;
    QString settings; // a Setup.ini leading to it
};

enum class Summary { Added, None };

// A database filled as an earlier version's kiosks filled it, then given its summary unless
// `summary` says none.
PreparedScore prepare(const BenchData::Target& target, const QString& settings, int ratings,
                      Summary summary = Summary::Added) {
    const auto start = Bench::Clock::now();
    BenchData::createFreshScore(target);
    removeRatingSummary(target);
    BenchData::addJobs(target, JobCount);
    BenchData::addStaff(target, StaffCount, JobCount);
    BenchData::addRatings(target, ratings, StaffCount, JobCount, GetLocalIP(), Days);
    const double loaded = Bench::msSince(start);
    const double summed = Bench::timeMs([&] {
        if (summary == Summary::None)
            return;
        Query query;
        query.setConnStr(target.dbConnStr());
        RatingSummary::build(query);
    });
    if (target.engine == EngineKind::PostgreSql)
        BenchData::DirectConnection(target).exec(QStringLiteral("vacuum analyze"));
    std::fprintf(stderr, "bench: %d ratings (%s) loaded in %.1f s, summed up in %.1f s\n", ratings,
                 qPrintable(target.label), loaded / 1000, summed / 1000);
    BenchData::writeSetupIni(settings, target);
    return {target, settings};
}

// --- Report start at scale ----------------------------------------------------------------------

bool reportAtScale(const PreparedScore& big, const PreparedScore& small) {
    const QString program = QDir(QCoreApplication::applicationDirPath())
                                .filePath(QStringLiteral("bench_report_window"));
    bool met = true;
    for (const QString& range : {QStringLiteral("all"), QStringLiteral("month")}) {
        const auto run = [&](const PreparedScore& score, QList<double>& peaks) {
            const Bench::ProcessRun shown =
                Bench::runProcess({program, score.settings, range, QString::number(StaffCount)});
            peaks << shown.number("peak_kb") / 1024;
            return shown.ms;
        };
        Bench::Samples memory;
        const Bench::Samples time = Bench::interleave(
            Bench::runs(), [&] { return run(big, memory.ours); },
            [&] { return run(small, memory.reference); });
        const QString filter = range == QLatin1String("all") ? QStringLiteral("all dates")
                                                             : QStringLiteral("last 30 days");
        met &= Bench::printRatio(
            QStringLiteral("report at 10M ratings, %1 (%2)").arg(filter, big.target.label), time,
            3.0);
        if (range == QLatin1String("all")) {
            memory.ours = memory.ours.mid(Bench::warmups());
            memory.reference = memory.reference.mid(Bench::warmups());
            met &= Bench::printDifference(
                QStringLiteral("report memory at 10M (%1)").arg(big.target.label), memory, 20,
                QStringLiteral("MB"));
        }
    }
    return met;
}

// --- Kiosk submission with the summary ----------------------------------------------------------

// The kiosk's submission as Pemberlo runs it: true when stored.
bool submit(Query& query, int staffIndex, const QString& clientIp) {
    query.bind(QStringLiteral(":wkNum"), BenchData::staffNumber(staffIndex));
    query.bind(QStringLiteral(":jobNum"),
               BenchData::jobNumber(BenchData::jobOfStaff(staffIndex, JobCount)));
    query.bind(QStringLiteral(":score"), 4);
    query.bind(QStringLiteral(":clientIp"), clientIp);
    query.bind(QStringLiteral(":memo"), QStringLiteral("该同志是个好同志\r\n"));
    RatingSummary::executeRatingsBatch(query, KioskSql::storeRatingUnlessRecent(query.engine()));
    return query.rowsAffected() == 1;
}

// The embedded store of `big` copied into `folder` and its summary taken out: the same ratings in
// a store as an earlier version left it.
PreparedScore copyWithoutSummary(const PreparedScore& big, const QString& folder,
                                 const QString& settings) {
    // Everything in the database file itself, nothing left in its log.
    BenchData::DirectConnection(big.target).exec(QStringLiteral("pragma wal_checkpoint(TRUNCATE)"));
    QDir().mkpath(folder);
    Bench::require(QFile::copy(embeddedScoreFile(big.target.serverIP), embeddedScoreFile(folder)),
                   QStringLiteral("cannot copy the store"));
    BenchData::Target plain = BenchData::embeddedTarget(folder);
    removeRatingSummary(plain);
    BenchData::writeSetupIni(settings, plain);
    return {plain, settings};
}

// The kiosk's submission on `big`, against the same on `plain` (the same ratings without the
// summary). Each side rates other staff members in turn, so that every submission stores.
bool submissionWithSummary(const PreparedScore& big, const PreparedScore& plain) {
    Bench::require(2 * (Bench::runs() + Bench::warmups()) <= StaffCount,
                   QStringLiteral("more rounds than staff members to rate"));
    const QString clientIp = GetLocalIP();
    Query ours;
    ours.setConnStr(big.target.dbConnStr());
    Query reference;
    reference.setConnStr(plain.target.dbConnStr());
    int oursNext = 0;
    int referenceNext = StaffCount / 2;
    const auto rate = [&](Query& query, int& next) {
        bool stored = false;
        const double ms = Bench::timeMs([&] { stored = submit(query, next++, clientIp); });
        Bench::require(stored, QStringLiteral("the rating was not stored"));
        return ms;
    };
    const Bench::Samples samples = Bench::interleave(
        Bench::runs(), [&] { return rate(ours, oursNext); },
        [&] { return rate(reference, referenceNext); });
    return Bench::printRatio(
        QStringLiteral("kiosk submission with the summary (%1)").arg(big.target.label), samples,
        1.1);
}

bool runEngine(const BenchData::Target& target, const BenchData::Target& second,
               const QTemporaryDir& folder) {
    const QString name = target.engine == EngineKind::Embedded ? QStringLiteral("embedded")
                                                               : QStringLiteral("postgres");
    const PreparedScore big =
        prepare(target, folder.filePath(name + QStringLiteral("-big.ini")), BigRatings);
    const PreparedScore small =
        prepare(second, folder.filePath(name + QStringLiteral("-small.ini")), SmallRatings);
    bool met = reportAtScale(big, small);
    if (target.engine == EngineKind::Embedded) {
        met &= submissionWithSummary(
            big, copyWithoutSummary(big, folder.filePath(QStringLiteral("plain")),
                                    folder.filePath(name + QStringLiteral("-plain.ini"))));
    } else {
        // The second server's small database makes way for the same ten million without summary.
        met &= submissionWithSummary(
            big, prepare(second, folder.filePath(name + QStringLiteral("-plain.ini")), BigRatings,
                         Summary::None));
    }
    return met;
}

} // namespace

int main(int argc, char* argv[]) {
    Bench::prepareEnvironment();
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    Bench::require(folder.isValid(), QStringLiteral("no temporary folder"));

    const QString bigStore = folder.filePath(QStringLiteral("big"));
    const QString smallStore = folder.filePath(QStringLiteral("small"));
    QDir().mkpath(bigStore);
    QDir().mkpath(smallStore);
    bool met = runEngine(BenchData::embeddedTarget(bigStore), BenchData::embeddedTarget(smallStore),
                         folder);

    const auto postgres = BenchData::postgresTarget();
    const auto second = BenchData::postgresTarget("RATING_BENCH_PG2");
    if (postgres && second) {
        met &= runEngine(*postgres, *second, folder);
    } else {
        for (const char* figure :
             {"report at 10M ratings, all dates", "report memory at 10M",
              "report at 10M ratings, last 30 days", "kiosk submission with the summary"})
            Bench::printSkipped(QStringLiteral("%1 (PostgreSQL)").arg(QLatin1String(figure)),
                                QStringLiteral("no servers (set RATING_TEST_PG and "
                                               "RATING_BENCH_PG2)"));
    }
    return met ? 0 : 1;
}
