// Kiosk start and kiosk memory: the kiosk program from process start to its window shown with
// the job list loaded (embedded store, 50 jobs), against a bare program that shows the same
// window from the same form. Each run is a new process, timed from fork to exit; both programs
// exit right after their window's first paint and report their resident memory at that moment.
// Runs on the offscreen platform, so no display server's work is measured. The kiosk with its
// on-screen keyboard shown throughout (--keyboard) starts within the same goal, and takes at
// most 10 MB more than the kiosk without it: the pinyin dictionary is read on the first letter,
// not at start.

#include "BenchData.h"
#include "BenchRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

namespace {

constexpr int JobCount = 50;

} // namespace

int main(int argc, char* argv[]) {
    Bench::prepareEnvironment();
    QCoreApplication app(argc, argv);

    QTemporaryDir folder;
    Bench::require(folder.isValid(), QStringLiteral("no temporary folder"));
    const QString store = folder.filePath(QStringLiteral("store"));
    QDir().mkpath(store);
    const BenchData::Target target = BenchData::embeddedTarget(store);
    BenchData::createFreshScore(target);
    BenchData::addJobs(target, JobCount);
    const QString settings = folder.filePath(QStringLiteral("Setup.ini"));
    BenchData::writeSetupIni(settings, target);

    const QDir bin(QCoreApplication::applicationDirPath());
    const QStringList kiosk{bin.filePath(QStringLiteral("bench_kiosk_window")), settings,
                            QString::number(JobCount)};
    const QStringList bare{bin.filePath(QStringLiteral("bench_bare_window"))};
    const QStringList kioskWithKeyboard = kiosk + QStringList{QStringLiteral("--keyboard")};

    Bench::Samples memory;
    // Twice the rounds: one start is short and the machine's other work shows in it.
    const Bench::Samples time = Bench::interleave(
        Bench::runs(2),
        [&] {
            const Bench::ProcessRun run = Bench::runProcess(kiosk);
            memory.ours << run.number("rss_kb") / 1024;
            return run.ms;
        },
        [&] {
            const Bench::ProcessRun run = Bench::runProcess(bare);
            memory.reference << run.number("rss_kb") / 1024;
            return run.ms;
        });
    // The warm-up rounds' readings are not counted.
    memory.ours = memory.ours.mid(Bench::warmups());
    memory.reference = memory.reference.mid(Bench::warmups());

    Bench::Samples keyboardMemory;
    const Bench::Samples keyboardTime = Bench::interleave(
        Bench::runs(2),
        [&] {
            const Bench::ProcessRun run = Bench::runProcess(kioskWithKeyboard);
            keyboardMemory.ours << run.number("rss_kb") / 1024;
            return run.ms;
        },
        [&] { return Bench::runProcess(bare).ms; });
    keyboardMemory.ours = keyboardMemory.ours.mid(Bench::warmups());
    keyboardMemory.reference = memory.ours;

    bool met = Bench::printRatio(QStringLiteral("kiosk start"), time, 1.2);
    met &= Bench::printRatio(QStringLiteral("kiosk memory"), memory, 1.15, QStringLiteral("MB"));
    met &= Bench::printRatio(QStringLiteral("kiosk start with the keyboard"), keyboardTime, 1.2);
    met &= Bench::printDifference(QStringLiteral("kiosk memory with the keyboard"), keyboardMemory,
                                  10, QStringLiteral("MB"));
    return met ? 0 : 1;
}
