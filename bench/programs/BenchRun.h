#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

// Side-by-side measurement: our code and its reference run alternately in one process run, in the
// order ours, reference, reference, ours, ours, reference, ... (ABBA: neither side always runs
// first, so neither always finds the caches the other left), after a few warm-up rounds that are
// not counted, and each figure is the ratio of the two medians.
//
// Every figure's line ends in one of the words bench/run counts: "met", "MISSED", "FAILED" (no
// figure: a side measured nothing), "skipped" or "information" (a line without a goal).
namespace Bench {

using Clock = std::chrono::steady_clock;

// Called first in every benchmark program: the offscreen platform unless another is chosen, and a
// runtime folder of its own when the environment names none (Qt asks for one).
void prepareEnvironment();

// Milliseconds since `start`.
double msSince(Clock::time_point start);

// Times `work` once, in milliseconds.
double timeMs(const std::function<void()>& work);

double median(QList<double> values);
// The value below which `fraction` of `values` lie (0.99: the 99th percentile).
double percentile(QList<double> values, double fraction);

// How many counted rounds of each side: BENCH_RUNS from the environment, at least 15.
// `scale` multiplies it for figures whose single run is short and noisy.
int runs(int scale = 1);
// The number of ratings a benchmark fills its database with: the variable `name` of the
// environment when it holds a number above 0 (a quick check on little data), else `fallback`.
int ratingsToLoad(const char* name, int fallback);
// Rounds run first and not counted: BENCH_WARMUP, 2 by default.
int warmups();

struct Samples {
    QList<double> ours;
    QList<double> reference;

    double oursMedian() const { return median(ours); }
    double referenceMedian() const { return median(reference); }
    double ratio() const;
};

// A program run as a process of its own, timed from fork to exit, and what it printed.
struct ProcessRun {
    double ms = 0;
    QByteArray output;
    // The number the program printed as "<name> <number>"; fails the benchmark when there is none.
    double number(const QByteArray& name) const;
};
// Runs `arguments` (the program first) with this process's environment and the variables of
// `environment` ("NAME=value") added or replaced; fails the benchmark when it does not end with
// status 0.
ProcessRun runProcess(const QStringList& arguments, const QStringList& environment = {});

// One measured side: does its work and returns the value measured (milliseconds, bytes, ...),
// so that a side may time only the part that belongs to the figure.
using Side = std::function<double()>;

// Runs warm-up rounds, then `rounds` counted rounds; even rounds run ours first, odd rounds the
// reference first.
Samples interleave(int rounds, const Side& ours, const Side& reference);

// Prints the figure's line: name, ratio, both medians, the goal and whether it is met; with
// BENCH_VERBOSE set, every sample as well (on standard error). A median of zero or less on either
// side is no figure: the line says so and the goal counts as missed.
// Returns whether the goal is met.
bool printRatio(const QString& name, const Samples& samples, double goal,
                const QString& unit = QStringLiteral("ms"));
// A ratio shown for information, without a goal (a weak reference kept for comparison, or the
// speed-up over an earlier way). A median of zero or less still fails it; returns false then.
bool printInformation(const QString& name, const Samples& samples,
                      const QString& unit = QStringLiteral("ms"));
// The same for a percentile of the samples in place of the median.
bool printPercentileRatio(const QString& name, const Samples& samples, double fraction, double goal,
                          const QString& unit = QStringLiteral("ms"));
// A figure whose goal is a difference of the medians (ours - reference < goal).
bool printDifference(const QString& name, const Samples& samples, double goal, const QString& unit);
// A figure that could not be measured, and why.
void printSkipped(const QString& name, const QString& reason);

// Fails the whole benchmark program with `text` on standard error: a bench that measured the
// wrong thing must not print a figure.
[[noreturn]] void fail(const QString& text);
// fail() unless `condition` holds.
void require(bool condition, const QString& text);

} // namespace Bench
