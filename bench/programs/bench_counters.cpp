// Many counters at once, on PostgreSQL and on one embedded store shared by every process: 20 kiosk
// processes submit at the same moment, round after round; the time until every one of them has
// been stored, against the same ratings inserted by 20 plain clients (bench_counter plain), each
// on a connection it keeps open. In one figure each counter rates its own staff member; in the
// other all twenty rate one staff member, each from its own address, so that every submission of
// a round meets the others on the same rows of the summary of the ratings. Every answer must be
// "stored" (none refused, no "database is locked"); afterwards the rows are counted, and the
// summary, by month and by day, must hold exactly what Scores holds, member by member.

#include "BenchData.h"
#include "BenchRun.h"
#include "Query.h"
#include "RatingSummary.h"
#include "ReportSql.h"

#include <QCoreApplication>
#include <QDir>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int Counters = 20;
constexpr int JobCount = 5;
// At least this many counted rounds, whatever BENCH_RUNS says.
constexpr int Rounds = 50;

// The processes of one side, started once and kept for every round: counter i rates staff member
// i, or every counter the staff member `shared`.
class CounterSet {
public:
    CounterSet(const QString& mode, const QString& settings, std::optional<int> shared) {
        const QString program =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench_counter"));
        for (int i = 0; i < Counters; ++i) {
            const int member = shared.value_or(i);
            auto process = std::make_unique<QProcess>();
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process->start(program,
                           {mode, settings, BenchData::staffNumber(member),
                            BenchData::jobNumber(BenchData::jobOfStaff(member, JobCount))});
            processes_.push_back(std::move(process));
        }
        for (auto& process : processes_)
            Bench::require(answer(*process) == "ready",
                           QStringLiteral("a counter did not start (%1)").arg(mode));
    }

    ~CounterSet() {
        for (auto& process : processes_) {
            process->closeWriteChannel();
            process->waitForFinished(10000);
        }
    }

    // One round: every counter rates at once from an address of its own; the time until the last
    // has answered.
    double round(const QString& addressPrefix) {
        const auto start = Bench::Clock::now();
        for (int i = 0; i < Counters; ++i)
            processes_[i]->write(QStringLiteral("go %1.%2\n").arg(addressPrefix).arg(i).toUtf8());
        for (auto& process : processes_) {
            const QByteArray reply = answer(*process);
            Bench::require(reply == "stored",
                           QStringLiteral("a counter's rating was not stored: ") +
                               QString::fromUtf8(reply));
        }
        return Bench::msSince(start);
    }

private:
    static QByteArray answer(QProcess& process) {
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(30000))
                Bench::fail(QStringLiteral("a counter stopped answering"));
        }
        return process.readLine().trimmed();
    }

    std::vector<std::unique_ptr<QProcess>> processes_;
};

// The figures of one staff member under one job, as a grouping reads them.
struct GroupFigures {
    int ratings = 0;
    double total = 0;
    std::array<int, 6> perScore{};
    QDateTime lastRating;

    bool operator==(const GroupFigures&) const = default;
};

// The rows of a grouping of the statistics program's statements (wknum, jobnum, ratings, total,
// score0 ... score5, lastrating) by staff and job number.
QMap<QString, GroupFigures> readGroups(Query& query) {
    query.open();
    QMap<QString, GroupFigures> groups;
    for (; !query.eof(); query.next()) {
        GroupFigures figures;
        figures.ratings = query.fieldInt(QStringLiteral("ratings"));
        figures.total = query.fieldText(QStringLiteral("total")).toDouble();
        for (int score = 0; score <= 5; ++score)
            figures.perScore[score] = query.fieldInt(QStringLiteral("score%1").arg(score));
        figures.lastRating = query.fieldDateTime(QStringLiteral("lastrating"));
        groups.insert(query.fieldText(QStringLiteral("wknum")) + u'/' +
                          query.fieldText(QStringLiteral("jobnum")),
                      figures);
    }
    query.close();
    return groups;
}

// The summary of the ratings, summed by month and by day, holds exactly what Scores holds: for
// every staff member and job the same count, total, count of each score and latest time, and as
// many ratings in all as Scores has rows; its days of each job hold each job's ratings of each day.
void requireExactSummary(const BenchData::Target& target) {
    Query query;
    query.setConnStr(target.dbConnStr());
    query.setSql(ReportSql::ratingGroups(target.engine, {}));
    const QMap<QString, GroupFigures> stored = readGroups(query);

    ReportSql::SummaryParts months;
    months.months = true;
    query.setSql(ReportSql::summedRatingGroups(target.engine, months));
    const QMap<QString, GroupFigures> byMonth = readGroups(query);

    ReportSql::SummaryParts days;
    days.dayRuns = 1;
    query.setSql(ReportSql::summedRatingGroups(target.engine, days));
    query.bind(QStringLiteral(":dayFrom1"), QStringLiteral("1900-01-01"));
    query.bind(QStringLiteral(":dayTo1"), QStringLiteral("9999-12-31"));
    const QMap<QString, GroupFigures> byDay = readGroups(query);

    int summed = 0;
    for (const GroupFigures& figures : byMonth)
        summed += figures.ratings;
    const int rows = countOnScore(target, QStringLiteral("select count(*) from Scores"));
    Bench::require(byMonth == stored && byDay == stored && summed == rows,
                   QStringLiteral("the summary of the ratings (%1 by month) does not hold what "
                                  "Scores holds (%2 ratings)")
                       .arg(summed)
                       .arg(rows));
    // The days of each job: per job and day the count and the total of its ratings.
    const QString jobDays = QStringLiteral("select day, sWkJobNum, ratings, total from %1")
                                .arg(RatingSummary::JobDaysTable);
    const QString grouped =
        QStringLiteral("select %1, sWkJobNum, count(*), sum(iWkScore) from Scores group by 1, 2")
            .arg(target.engine == EngineKind::PostgreSql
                     ? QStringLiteral("cast(dtDateTime as date)")
                     : QStringLiteral("substr(dtDateTime, 1, 10)"));
    const int differing =
        countOnScore(target, QStringLiteral("select (select count(*) from (%1 except %2) as a) + "
                                            "(select count(*) from (%2 except %1) as b)")
                                 .arg(jobDays, grouped));
    Bench::require(differing == 0,
                   QStringLiteral("%1 days of the jobs differ from the ratings").arg(differing));
}

// 20 counters at once on `settings`' database, each rating its own staff member or every one the
// staff member `shared`, each round from new addresses; the kiosks' addresses begin with
// `oursPrefix`, the plain clients' with `plainPrefix` (five characters each).
bool manyCounters(const BenchData::Target& target, const QString& settings, const QString& name,
                  std::optional<int> shared, const QString& oursPrefix,
                  const QString& plainPrefix) {
    int rounds = 0;
    const Bench::Samples samples = [&] {
        CounterSet kiosks(QStringLiteral("kiosk"), settings, shared);
        CounterSet plain(QStringLiteral("plain"), settings, shared);
        int oursRound = 0;
        int referenceRound = 0;
        return Bench::interleave(
            std::max(Rounds, Bench::runs()),
            [&] { return kiosks.round(oursPrefix + QString::number(oursRound++)); },
            [&] {
                rounds = ++referenceRound;
                return plain.round(plainPrefix + QString::number(referenceRound));
            });
    }();
    // Every rating stored once: the kiosks' and the plain clients'.
    for (const QString& side : {oursPrefix, plainPrefix}) {
        const int stored = countOnScore(
            target, QStringLiteral("select count(*) from Scores where substr(sClIP, 1, 5) = :side"),
            {{QStringLiteral(":side"), side}});
        Bench::require(
            stored == rounds * Counters,
            QStringLiteral("%1 ratings stored of %2").arg(stored).arg(rounds * Counters));
    }
    requireExactSummary(target);
    return Bench::printRatio(
        QStringLiteral("many counters, %1 at once%2 (%3)").arg(Counters).arg(name, target.label),
        samples, 1.5);
}

bool runEngine(const BenchData::Target& target, const QString& settings) {
    BenchData::createFreshScore(target);
    BenchData::addJobs(target, JobCount);
    BenchData::addStaff(target, Counters, JobCount);
    BenchData::writeSetupIni(settings, target);
    bool met = manyCounters(target, settings, {}, std::nullopt, QStringLiteral("10.1."),
                            QStringLiteral("10.2."));
    met &= manyCounters(target, settings, QStringLiteral(" on one staff member"), 0,
                        QStringLiteral("10.3."), QStringLiteral("10.4."));
    return met;
}

} // namespace

int main(int argc, char* argv[]) {
    Bench::prepareEnvironment();
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    Bench::require(folder.isValid(), QStringLiteral("no temporary folder"));
    const QString store = folder.filePath(QStringLiteral("store"));
    QDir().mkpath(store);

    bool met = runEngine(BenchData::embeddedTarget(store),
                         folder.filePath(QStringLiteral("embedded.ini")));
    if (const auto postgres = BenchData::postgresTarget()) {
        met &= runEngine(*postgres, folder.filePath(QStringLiteral("postgres.ini")));
    } else {
        for (const char* figure : {"", " on one staff member"})
            Bench::printSkipped(QStringLiteral("many counters, %1 at once%2 (PostgreSQL)")
                                    .arg(Counters)
                                    .arg(QLatin1String(figure)),
                                QStringLiteral("no server (set RATING_TEST_PG)"));
    }
    return met ? 0 : 1;
}
