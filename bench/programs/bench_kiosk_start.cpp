// Kiosk start and kiosk memory: the kiosk program from process start to its window shown with
// the job list loaded (embedded store, 50 jobs), against a bare program that shows the same
// window from the same form. Each run is a new process, timed from fork to exit; both programs
// exit right after their window's first paint and report their resident memory at that moment.
// Runs on the offscreen platform, so no display server's work is measured.

#include "BenchData.h"
#include "BenchRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int JobCount = 50;

struct Run {
    double ms = 0;
    double rssKb = 0;
};

// Runs `arguments` as a new process, from fork to exit, and reads the memory it reports.
Run runProgram(const QStringList& arguments) {
    QList<QByteArray> storage;
    std::vector<char*> argv;
    for (const QString& argument : arguments)
        storage << QFile::encodeName(argument);
    for (QByteArray& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int out[2];
    Bench::require(::pipe(out) == 0, QStringLiteral("pipe failed"));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);

    const auto start = Bench::Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0)
        Bench::fail(QStringLiteral("cannot start %1: %2")
                        .arg(arguments.first(), QString::fromLocal8Bit(std::strerror(spawned))));
    QByteArray output;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        output.append(buffer, n);
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    Run run;
    run.ms = Bench::msSince(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Bench::fail(QStringLiteral("%1 did not show its window as expected (status %2)")
                        .arg(arguments.first())
                        .arg(status));
    const QByteArray rss = output.trimmed();
    Bench::require(rss.startsWith("rss_kb "),
                   QStringLiteral("no memory reading from ") + arguments.first());
    run.rssKb = rss.mid(7).toDouble();
    return run;
}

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

    Bench::Samples memory;
    // Twice the rounds: one start is short and the machine's other work shows in it.
    const Bench::Samples time = Bench::interleave(
        Bench::runs(2),
        [&] {
            const Run run = runProgram(kiosk);
            memory.ours << run.rssKb / 1024;
            return run.ms;
        },
        [&] {
            const Run run = runProgram(bare);
            memory.reference << run.rssKb / 1024;
            return run.ms;
        });
    // The warm-up rounds' readings are not counted.
    memory.ours = memory.ours.mid(Bench::warmups());
    memory.reference = memory.reference.mid(Bench::warmups());

    bool met = Bench::printRatio(QStringLiteral("kiosk start"), time, 1.2);
    met &= Bench::printRatio(QStringLiteral("kiosk memory"), memory, 1.15, QStringLiteral("MB"));
    return met ? 0 : 1;
}
