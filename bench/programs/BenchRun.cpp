/*
 * Measures two pieces of work against each other and prints each comparison as one line on
 * standard output. interleave() gathers the samples of both sides, which may time themselves with
 * timeMs() or start a child through runProcess(), and the print functions reduce them to medians
 * or a percentile and compare these with a goal. The ratio printers first turn away readings of
 * zero, since they divide by the reference. A child that fails or a reading that is absent ends
 * the program through fail(), so callers get no error value to check.
 */
#include "BenchRun.h"

#include <cmath>

#include <QDir>
#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Bench {
namespace {

// An unset variable and one that is not a whole number both give `fallback`, since `ok` is false
// for either.
int environmentNumber(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

QTextStream& out() {
    // One stream for all printing, made at first use, so that the parts of a line written by
    // different functions stay in order.
    static QTextStream stream(stdout);
    return stream;
}

QString number(double value) {
    // Three decimals below 10 and one from there on: 2.5 gives "2.500", 12.34 gives "12.3".
    // Negative values always get three.
    return QString::number(value, 'f', value < 10 ? 3 : 1);
}

// Wide enough for the longest figure's name and a blank after it, so that the columns line up.
QString figureName(const QString& name) {
    return name.leftJustified(60, QLatin1Char(' '));
}

} // namespace

// Must run before the Qt application object is made, because Qt picks its platform then. A
// variable that is set but empty counts as unset.
void prepareEnvironment() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString folder =
            QDir::temp().filePath(QStringLiteral("rating-bench-runtime-%1").arg(::getuid()));
        QDir().mkpath(folder);
        // The runtime folder has to be open to its owner alone, and mkpath() leaves the
        // permissions of an existing folder as they are, so they are set on each run.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
    }
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double timeMs(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return msSince(start);
}

// Takes a copy, so sorting leaves the caller's samples in the order they were measured. No values
// give 0, which the ratio printers treat as no figure.
double median(QList<double> values) {
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    if (values.size() % 2 == 1)
        return values[middle];
    return (values[middle - 1] + values[middle]) / 2;
}

double percentile(QList<double> values, double fraction) {
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    // Nearest rank, without interpolation: 0.95 of 15 values is 14.25, rounded up to rank 15, so
    // index 14, the largest. The clamp keeps a fraction of 0 on the first value.
    const auto rank = qsizetype(std::ceil(fraction * double(values.size())));
    return values[std::clamp<qsizetype>(rank - 1, 0, values.size() - 1)];
}

int runs(int scale) {
    // BENCH_RUNS can only raise the count: 5 still gives 15, and 30 with a scale of 3 gives 90. A
    // scale below 1 counts as 1.
    return std::max(15, environmentNumber("BENCH_RUNS", 15)) * std::max(1, scale);
}

int ratingsToLoad(const char* name, int fallback) {
    const int ratings = environmentNumber(name, 0);
    return ratings > 0 ? ratings : fallback;
}

int warmups() {
    // BENCH_WARMUP=0 turns the warm-up off, and a negative number does the same.
    return std::max(0, environmentNumber("BENCH_WARMUP", 2));
}

namespace {

// Null-terminated pointers into `strings`, which must outlive them.
std::vector<char*> pointersTo(QList<QByteArray>& strings) {
    std::vector<char*> pointers;
    for (QByteArray& string : strings)
        pointers.push_back(string.data());
    // The exec family finds the end of both argv and the environment by this null pointer.
    pointers.push_back(nullptr);
    return pointers;
}

// This process's environment with `changes` ("NAME=value") added or replaced.
QList<QByteArray> environmentWith(const QStringList& changes) {
    QList<QByteArray> variables;
    for (char** variable = environ; *variable != nullptr; ++variable)
        variables << QByteArray(*variable);
    for (const QString& change : changes) {
        const QByteArray assignment = QFile::encodeName(change);
        // The name keeps its "=", so that a change to "PATH=" does not also remove a variable such
        // as "PATH_INFO=".
        const QByteArray name = assignment.left(assignment.indexOf('=') + 1);
        variables.removeIf([&](const QByteArray& variable) { return variable.startsWith(name); });
        variables << assignment;
    }
    return variables;
}

} // namespace

ProcessRun runProcess(const QStringList& arguments, const QStringList& environment) {
    QList<QByteArray> storage;
    for (const QString& argument : arguments)
        storage << QFile::encodeName(argument);
    // `storage` and `variables` own the bytes that argv and envp point into, so neither may change
    // or go before the spawn.
    std::vector<char*> argv = pointersTo(storage);
    QList<QByteArray> variables = environmentWith(environment);
    std::vector<char*> envp = pointersTo(variables);

    int out[2];
    require(::pipe(out) == 0, QStringLiteral("pipe failed"));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end. Its standard error stays this
    // process's own, so the child's messages are not part of `output`.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);

    const auto start = Clock::now();
    pid_t pid = 0;
    // posix_spawn does not search PATH, so the first argument has to be a path to the program. It
    // returns the error number itself, which is why strerror gets `spawned` and not errno.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0)
        fail(QStringLiteral("cannot start %1: %2")
                 .arg(arguments.first(), QString::fromLocal8Bit(std::strerror(spawned))));
    ProcessRun run;
    char buffer[256];
    // Reads until the end of the pipe before waiting: a child that fills the pipe would block, and
    // waiting first would then never end. The end only comes because this process has closed its
    // own copy of the write end.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        run.output.append(buffer, n);
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Taken after the child is reaped, so the time covers its start, its whole run and its exit.
    run.ms = msSince(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(QStringLiteral("%1 did not do its work as expected (status %2)")
                 .arg(arguments.first())
                 .arg(status));
    return run;
}

double ProcessRun::number(const QByteArray& name) const {
    const QList<QByteArray> words = output.simplified().split(' ');
    // Finds the first word equal to `name` and reads the one after it: in "rows 12 ms 3.5", "ms"
    // gives 3.5. When the name is absent or last, `ok` stays false and require() ends the program.
    const qsizetype at = words.indexOf(name);
    bool ok = false;
    const double value = at >= 0 && at + 1 < words.size() ? words[at + 1].toDouble(&ok) : 0;
    require(
        ok,
        QStringLiteral("no reading of %1 in the program's output").arg(QString::fromLatin1(name)));
    return value;
}

double Samples::ratio() const {
    // Needs a reference median other than zero; printRatio() and printInformation() make sure of
    // it through printedAsFailed().
    return oursMedian() / referenceMedian();
}

Samples interleave(int rounds, const Side& ours, const Side& reference) {
    Samples samples;
    // Warm-up rounds do the same work on both sides and only drop the values, so caches are filled
    // as in a counted round.
    const auto runRound = [&](int round, bool counted) {
        const auto runOurs = [&] {
            const double value = ours();
            if (counted)
                samples.ours << value;
        };
        const auto runReference = [&] {
            const double value = reference();
            if (counted)
                samples.reference << value;
        };
        if (round % 2 == 0) {
            runOurs();
            runReference();
        } else {
            runReference();
            runOurs();
        }
    };
    // The counted rounds go on with the order where the warm-up left it.
    const int warm = warmups();
    for (int round = 0; round < warm; ++round)
        runRound(round, false);
    // `round` runs on from the warm-up: after 2 warm-up rounds the first counted one is round 2,
    // ours first; after 3 it is round 3, reference first.
    for (int round = 0; round < rounds; ++round)
        runRound(warm + round, true);
    return samples;
}

// With BENCH_VERBOSE set, every counted sample on standard error, for a look at the spread.
void printSamples(const QString& name, const Samples& samples) {
    if (qEnvironmentVariableIsEmpty("BENCH_VERBOSE"))
        return;
    QTextStream err(stderr);
    err << name << QStringLiteral(" (ours / reference):");
    for (qsizetype i = 0; i < samples.ours.size() && i < samples.reference.size(); ++i)
        err << ' ' << number(samples.ours[i]) << '/' << number(samples.reference[i]);
    err << Qt::endl;
}

// A side whose figure is zero or less measured nothing (a timer around no work, a reading that
// failed): its ratio would flatter or mean nothing. Prints the figure's "FAILED" line then.
bool printedAsFailed(const QString& name, double ours, double reference, int runs,
                     const QString& unit) {
    // Asks for both to be above zero, so a NaN, which fails every comparison, ends up as no figure
    // too.
    if (ours > 0 && reference > 0)
        return false;
    out() << figureName(name)
          << QStringLiteral("no figure: a reading of zero (ours %1 %2, reference %3 %2)")
                 .arg(number(ours), unit, number(reference))
          << QStringLiteral("   FAILED (%1 runs each)").arg(runs) << Qt::endl;
    return true;
}

bool printedAsFailed(const QString& name, const Samples& samples, const QString& unit) {
    return printedAsFailed(name, samples.oursMedian(), samples.referenceMedian(),
                           int(samples.ours.size()), unit);
}

// Writes only the middle of a line: the caller puts the name before it and the goal and line end
// after it.
void printMedians(const Samples& samples, const QString& unit) {
    out() << QStringLiteral("ratio %1").arg(samples.ratio(), 5, 'f', 2)
          << QStringLiteral("   ours %1 %2").arg(number(samples.oursMedian()), unit)
          << QStringLiteral("   reference %1 %2").arg(number(samples.referenceMedian()), unit);
}

bool printRatio(const QString& name, const Samples& samples, double goal, const QString& unit) {
    printSamples(name, samples);
    if (printedAsFailed(name, samples, unit))
        return false;
    // Compares the unrounded ratio: 1.004 against a goal of 1 is printed as 1.00 and still missed.
    const bool met = samples.ratio() <= goal;
    out() << figureName(name);
    printMedians(samples, unit);
    out() << QStringLiteral("   goal <= %1").arg(goal, 0, 'f', 2)
          << QStringLiteral("   %1 (%2 runs each)")
                 .arg(met ? QStringLiteral("met") : QStringLiteral("MISSED"))
                 .arg(samples.ours.size())
          << Qt::endl;
    return met;
}

bool printInformation(const QString& name, const Samples& samples, const QString& unit) {
    printSamples(name, samples);
    if (printedAsFailed(name, samples, unit))
        return false;
    out() << figureName(name);
    printMedians(samples, unit);
    out() << QStringLiteral("   no goal: for information (%1 runs each)").arg(samples.ours.size())
          << Qt::endl;
    return true;
}

bool printPercentileRatio(const QString& name, const Samples& samples, double fraction, double goal,
                          const QString& unit) {
    const double ours = percentile(samples.ours, fraction);
    const double reference = percentile(samples.reference, fraction);
    if (printedAsFailed(name, ours, reference, int(samples.ours.size()), unit))
        return false;
    // The ratio of the two sides' percentiles, each taken over its own sorted samples, not a
    // percentile of ratios round by round.
    const double ratio = ours / reference;
    const bool met = ratio <= goal;
    out() << figureName(name) << QStringLiteral("ratio %1").arg(ratio, 5, 'f', 2)
          << QStringLiteral("   ours %1 %2").arg(number(ours), unit)
          << QStringLiteral("   reference %1 %2").arg(number(reference), unit)
          << QStringLiteral("   goal <= %1").arg(goal, 0, 'f', 2)
          << QStringLiteral("   %1 (%2 samples each)")
                 .arg(met ? QStringLiteral("met") : QStringLiteral("MISSED"))
                 .arg(samples.ours.size())
          << Qt::endl;
    return met;
}

bool printDifference(const QString& name, const Samples& samples, double goal,
                     const QString& unit) {
    // A difference needs no check for zero: a reference that adds nothing is a fair reading.
    printSamples(name, samples);
    const double difference = samples.oursMedian() - samples.referenceMedian();
    // Strictly below the goal, unlike the ratios: a difference equal to it is missed.
    const bool met = difference < goal;
    out() << figureName(name)
          << QStringLiteral("diff %1%2 %3")
                 .arg(difference >= 0 ? "+" : "")
                 .arg(number(difference))
                 .arg(unit)
          << QStringLiteral("   ours %1 %2").arg(number(samples.oursMedian()), unit)
          << QStringLiteral("   reference %1 %2").arg(number(samples.referenceMedian()), unit)
          << QStringLiteral("   goal < +%1 %2").arg(goal).arg(unit)
          << QStringLiteral("   %1 (%2 runs each)")
                 .arg(met ? QStringLiteral("met") : QStringLiteral("MISSED"))
                 .arg(samples.ours.size())
          << Qt::endl;
    return met;
}

void printSkipped(const QString& name, const QString& reason) {
    out() << figureName(name) << QStringLiteral("skipped: ") << reason << Qt::endl;
}

void fail(const QString& text) {
    // Sends out the figures printed so far before the message appears. std::exit then ends the
    // program without destroying the callers' local objects.
    out().flush();
    std::fprintf(stderr, "bench: %s\n", qPrintable(text));
    std::exit(2);
}

void require(bool condition, const QString& text) {
    if (!condition)
        fail(text);
}

} // namespace Bench
