#pragma once

#include "DbBackends.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <utility>

// The benchmarks' data: where the database score lives, a fresh score laid out exactly as the
// administration program initialises it, Setup.ini for the programs, bulk loading in one
// statement or one transaction, the test photos, and this process's memory.
namespace BenchData {

// A place for the database score, given as a user gives it to the programs: one of the tests'
// back ends, with a name for the figures.
struct Target : DbBackend {
    QString label; // "embedded" or "PostgreSQL", for the figure's name
};

// The embedded store kept in `folder` (which must exist).
Target embeddedTarget(const QString& folder);
// The PostgreSQL server named by <prefix>, <prefix>_USER and <prefix>_PASSWORD in the
// environment (RATING_TEST_PG as the tests use it); nothing when <prefix> is not set.
std::optional<Target> postgresTarget(const char* prefix = "RATING_TEST_PG");

// Runs `measure` on an embedded store in a temporary folder, then on the PostgreSQL server named by
// `serverPrefix` (postgresTarget), or on one of them when the environment variable `onlyVariable`
// says "embedded" or "postgresql". Without that server, each of `figures` is printed as skipped
// on PostgreSQL. Returns whether every run of `measure` returned true (its goals met).
bool onEachEngine(const char* onlyVariable, const char* serverPrefix, const QStringList& figures,
                  const std::function<bool(const Target&)>& measure);

// Drops score when present, creates it and runs the initialisation batch (tables, index, the
// three seed jobs), through the core library as the administration program does.
void createFreshScore(const Target& target);
// A Setup.ini at `path` leading to `target`, with the password coded as the programs write it.
void writeSetupIni(const QString& path, const Target& target, int skinIndex = 0);

// Numbers as the data below uses them: jobs "001", "002", ...; staff "A00" ... "Z99" (three
// characters, as the administration program's field takes them). Staff member i holds job
// jobOfStaff(i).
QString jobNumber(int job); // job counted from 1
QString jobTitle(int job);  // the seed titles for 1 to 3, then "职务004" and so on
QString staffNumber(int index);
int jobOfStaff(int index, int jobCount);

// Jobs "004" to `count` after the three seed jobs, with the titles of jobTitle().
void addJobs(const Target& target, int count);
// `count` staff members spread over `jobCount` jobs, each with `photo` (NULL when empty), in
// one transaction.
void addStaff(const Target& target, int count, int jobCount, const QByteArray& photo = {});
// How the scores of addRatings are spread.
enum class ScoreSpread {
    Even,      // every score from 0 to 5 alike
    OneInALow, // one rating in a hundred scores 0 or 1, the rest 2 to 5 alike
};
// `count` ratings of `staffCount` staff members in one statement, older than an hour and spread
// over `days` days, from 40 addresses of which `ownIp` (the kiosk's) is one; every tenth rating of
// each member carries a comment. Statistics of the table are brought up to date afterwards, as the
// server's own maintenance would have them. On a database with the summary of the ratings every
// rating passes its triggers; for millions, load a database without it and add the summary
// afterwards. The scores are spread as `spread` says.
void addRatings(const Target& target, int count, int staffCount, int jobCount, const QString& ownIp,
                int days = 365, ScoreSpread spread = ScoreSpread::Even);

// A database as an earlier version left it: made afresh, `jobCount` jobs, `staffCount` staff and
// `ratings` ratings over `days` days (addRatings, this computer's address among them), and no
// summary of the ratings.
void fillAsEarlierVersion(const Target& target, int ratings, int staffCount, int jobCount, int days,
                          ScoreSpread spread = ScoreSpread::Even);

// A connection of the benchmark's own to score, outside the pool: for bulk loading and for the
// reference sides, which run their statements directly. What was loaded through it on the
// embedded store is moved from the write-ahead log into the database file when it goes, as a
// store that has run for a while holds it.
class DirectConnection {
public:
    explicit DirectConnection(const Target& target);
    ~DirectConnection();
    DirectConnection(const DirectConnection&) = delete;
    DirectConnection& operator=(const DirectConnection&) = delete;

    QSqlDatabase db() const { return connection_.database(); }
    void exec(const QString& sql);

private:
    RawConnection connection_;
};

// A JPEG of `size` pixels of noise over a gradient, about `targetBytes` long, kept in
// `cacheFile` and taken from there when it is already made.
QByteArray noisyJpeg(QSize size, qint64 targetBytes, const QString& cacheFile);
// A JPEG's bytes decoded at `size`, as the programs decode a photo for its picture: the decode of
// the reference sides.
QImage decodeAt(const QByteArray& bytes, QSize size);
// The folder the benchmarks keep generated files in between runs: BENCH_CACHE, or
// "bench-cache" beside the build's bin folder.
QString cacheFolder();

// This process's resident memory now and at its peak (kB), from /proc; resetPeak() starts a new
// peak at the present size.
qint64 residentKb();
qint64 peakKb();
void resetPeak();

} // namespace BenchData
