// Many counters at once, on PostgreSQL and on one embedded store shared by every process: 20 kiosk
// processes, each rating its own staff member, submit at the same moment, round after round; the
// time until every one of them has been stored, against the same ratings inserted by 20 plain
// clients (bench_counter plain), each on a connection it keeps open. Every answer must be
// "stored" (none refused, no "database is locked"), and the rows are counted afterwards.

#include "BenchData.h"
#include "BenchRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace {

constexpr int Counters = 20;
constexpr int JobCount = 5;
// At least this many counted rounds, whatever BENCH_RUNS says.
constexpr int Rounds = 50;

// The processes of one side, started once and kept for every round.
class CounterSet {
public:
    CounterSet(const QString& mode, const QString& settings) {
        const QString program =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench_counter"));
        for (int i = 0; i < Counters; ++i) {
            auto process = std::make_unique<QProcess>();
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process->start(program, {mode, settings, BenchData::staffNumber(i),
                                     BenchData::jobNumber(BenchData::jobOfStaff(i, JobCount))});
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

bool manyCounters(const BenchData::Target& target, const QString& settings) {
    BenchData::createFreshScore(target);
    BenchData::addJobs(target, JobCount);
    BenchData::addStaff(target, Counters, JobCount);
    BenchData::writeSetupIni(settings, target);

    int rounds = 0;
    const Bench::Samples samples = [&] {
        CounterSet kiosks(QStringLiteral("kiosk"), settings);
        CounterSet plain(QStringLiteral("plain"), settings);
        int oursRound = 0;
        int referenceRound = 0;
        return Bench::interleave(
            std::max(Rounds, Bench::runs()),
            [&] { return kiosks.round(QStringLiteral("10.1.%1").arg(oursRound++)); },
            [&] {
                rounds = ++referenceRound;
                return plain.round(QStringLiteral("10.2.%1").arg(referenceRound));
            });
    }();
    // Every rating stored once: the kiosks' and the plain clients'.
    for (const char* side : {"10.1.", "10.2."}) {
        const int stored = countOnScore(
            target, QStringLiteral("select count(*) from Scores where substr(sClIP, 1, 5) = :side"),
            {{QStringLiteral(":side"), QString::fromLatin1(side)}});
        Bench::require(
            stored == rounds * Counters,
            QStringLiteral("%1 ratings stored of %2").arg(stored).arg(rounds * Counters));
    }
    return Bench::printRatio(
        QStringLiteral("many counters, %1 at once (%2)").arg(Counters).arg(target.label), samples,
        1.5);
}

} // namespace

int main(int argc, char* argv[]) {
    Bench::prepareEnvironment();
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    Bench::require(folder.isValid(), QStringLiteral("no temporary folder"));
    const QString store = folder.filePath(QStringLiteral("store"));
    QDir().mkpath(store);

    bool met = manyCounters(BenchData::embeddedTarget(store),
                            folder.filePath(QStringLiteral("embedded.ini")));
    if (const auto postgres = BenchData::postgresTarget())
        met &= manyCounters(*postgres, folder.filePath(QStringLiteral("postgres.ini")));
    else
        Bench::printSkipped(QStringLiteral("many counters, %1 at once (PostgreSQL)").arg(Counters),
                            QStringLiteral("no server (set RATING_TEST_PG)"));
    return met ? 0 : 1;
}
