// The statistics at ten million ratings, on the embedded store and on PostgreSQL: 2,000 staff
// members in 50 jobs rated over three years, in a database that an earlier version filled and
// that was then given the summary of the ratings (RatingSummary.h), as the statistics program
// builds it beside the kiosks on its first start.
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
// Trends at scale: the trend per month over all dates, per week over the last 90 days and over
// all dates, read in the program's own process, against the staff table's figures of the same
// days.
// PDF at scale: "Report --pdf" (the whole report, its staff table on every page) from process start
// to exit, against the window's start to its staff table plus a bare QPdfWriter program painting
// the same rows (bench_pdf_bare); and its peak memory against the window's.
// Notice at scale: "Report --notice" for last month against the window's start over that month.

#include "BenchData.h"
#include "BenchRun.h"
#include "Errors.h"
#include "KioskSql.h"
#include "LocalIp.h"
#include "Query.h"
#include "RatingSummary.h"
#include "ReportFigures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// BENCH_REPORT_RATINGS sets another number, to check the benchmark quickly on little data; the
// figures' names say how many.
const int BigRatings = Bench::ratingsToLoad("BENCH_REPORT_RATINGS", 10000000);

// "10M", or "200k" for a check on little data.
QString scale() {
    return BigRatings % 1000000 == 0 ? QStringLiteral("%1M").arg(BigRatings / 1000000)
                                     : QStringLiteral("%1k").arg(BigRatings / 1000);
}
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
    BenchData::fillAsEarlierVersion(target, ratings, StaffCount, JobCount, Days);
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

// --- Direct counts ------------------------------------------------------------------------------

// Today by the database server's clock, asked directly.
QDate serverToday(const PreparedScore& score) {
    BenchData::DirectConnection connection(score.target);
    QSqlQuery today(connection.db());
    const bool asked = today.exec(score.target.engine == EngineKind::PostgreSql
                                      ? QStringLiteral("select cast(current_date as text)")
                                      : QStringLiteral("select date('now', 'localtime')"));
    Bench::require(asked && today.next(), QStringLiteral("cannot ask the server's date"));
    return QDate::fromString(today.value(0).toString(), Qt::ISODate);
}

// The ratings in Scores from the day `from` to before the day `until`, counted directly (every
// rating when both are null).
int ratingsBetween(const PreparedScore& score, const QDate& from = {}, const QDate& until = {}) {
    BenchData::DirectConnection connection(score.target);
    QSqlQuery count(connection.db());
    const QString time = score.target.engine == EngineKind::PostgreSql
                             ? QStringLiteral("cast(? as timestamp)")
                             : QStringLiteral("?");
    const bool bounded = from.isValid() && until.isValid();
    count.prepare(QStringLiteral("select count(*) from Scores") +
                  (bounded ? QStringLiteral(" where dtDateTime >= %1 and dtDateTime < %1").arg(time)
                           : QString()));
    if (bounded) {
        count.addBindValue(from.toString(QStringLiteral("yyyy-MM-dd 00:00:00")));
        count.addBindValue(until.toString(QStringLiteral("yyyy-MM-dd 00:00:00")));
    }
    Bench::require(count.exec() && count.next(), QStringLiteral("cannot count the ratings"));
    return count.value(0).toInt();
}

// What the window counts over `range` ("all", "month" for the last 30 days, or "YYYY-MM"),
// counted directly.
int ratingsOfRange(const PreparedScore& score, const QString& range) {
    if (range == QLatin1String("all"))
        return ratingsBetween(score);
    if (range == QLatin1String("month")) {
        const QDate today = serverToday(score);
        return ratingsBetween(score, today.addDays(-29), today.addDays(1));
    }
    const QDate month = QDate::fromString(range + QStringLiteral("-01"), Qt::ISODate);
    return ratingsBetween(score, month, month.addMonths(1));
}

// --- Report start at scale ----------------------------------------------------------------------

bool reportAtScale(const PreparedScore& big, const PreparedScore& small) {
    const QString program = QDir(QCoreApplication::applicationDirPath())
                                .filePath(QStringLiteral("bench_report_window"));
    bool met = true;
    for (const QString& range : {QStringLiteral("all"), QStringLiteral("month")}) {
        // The window must count exactly these: every rating, or those of the last 30 days.
        const int bigRatings = ratingsOfRange(big, range);
        const int smallRatings = ratingsOfRange(small, range);
        Bench::require(
            range != QLatin1String("all") || bigRatings == BigRatings,
            QStringLiteral("Scores holds %1 ratings, not %2").arg(bigRatings).arg(BigRatings));
        const auto run = [&](const PreparedScore& score, QList<double>& peaks) {
            const int ratings = &score == &big ? bigRatings : smallRatings;
            const Bench::ProcessRun shown =
                Bench::runProcess({program, score.settings, range, QString::number(StaffCount),
                                   QString::number(ratings)});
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
            QStringLiteral("report at %1 ratings, %2 (%3)").arg(scale(), filter, big.target.label),
            time, 3.0);
        if (range == QLatin1String("all")) {
            memory.ours = memory.ours.mid(Bench::warmups());
            memory.reference = memory.reference.mid(Bench::warmups());
            met &= Bench::printDifference(
                QStringLiteral("report memory at %1 (%2)").arg(scale(), big.target.label), memory,
                20, QStringLiteral("MB"));
        }
    }
    return met;
}

// --- Trends at scale ----------------------------------------------------------------------------

int trendRatings(const TrendFigures& trend) {
    int ratings = 0;
    for (const TrendPoint& point : trend.points)
        ratings += point.ratings;
    return ratings;
}

// The trend of `filter` against the staff table's figures of the same days, both read in this
// process on the pool's open connection, as the window reads them; the trend must count every
// rating the figures count.
bool trendAtScale(const PreparedScore& big, const QString& name, const ReportFilter& filter,
                  TrendStep step) {
    Query query;
    const QString connStr = big.target.dbConnStr();
    int figuresRatings = 0;
    int trendRatingsRead = 0;
    const Bench::Samples samples = Bench::interleave(
        Bench::runs(),
        [&] {
            return Bench::timeMs(
                [&] { trendRatingsRead = trendRatings(loadTrend(query, connStr, filter, step)); });
        },
        [&] {
            return Bench::timeMs(
                [&] { figuresRatings = loadReportFigures(query, connStr, filter).totalRatings; });
        });
    Bench::require(figuresRatings > 0 && trendRatingsRead == figuresRatings,
                   QStringLiteral("the trend counts %1 ratings, the staff table %2")
                       .arg(trendRatingsRead)
                       .arg(figuresRatings));
    return Bench::printRatio(QStringLiteral("%1 (%2)").arg(name, big.target.label), samples, 1.3);
}

bool trendsAtScale(const PreparedScore& big) {
    const QDate today = QDate::currentDate();
    bool met = trendAtScale(big, QStringLiteral("trend per month at %1, all dates").arg(scale()),
                            {}, TrendStep::Month);
    met &= trendAtScale(big, QStringLiteral("trend per week at %1, last 90 days").arg(scale()),
                        {today.addDays(-89), today, {}}, TrendStep::Week);
    // Weeks are summed from days: over three years every day's row of every member.
    met &= trendAtScale(big, QStringLiteral("trend per week at %1, all dates").arg(scale()), {},
                        TrendStep::Week);
    return met;
}

// --- Printed at scale ---------------------------------------------------------------------------

QString benchProgram(const QString& name) {
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

// A copy of the statistics program in `folder` with the Setup.ini of `score` beside it, which it
// reads there as a program in a folder of its own.
QString reportBeside(const PreparedScore& score, const QString& folder) {
    QDir().mkpath(folder);
    const QString program = QDir(folder).filePath(QStringLiteral("Report"));
    QFile::remove(program);
    QFile::remove(QDir(folder).filePath(QStringLiteral("Setup.ini")));
    Bench::require(
        QFile::copy(benchProgram(QStringLiteral("Report")), program) &&
            QFile::copy(score.settings, QDir(folder).filePath(QStringLiteral("Setup.ini"))),
        QStringLiteral("cannot copy the statistics program to %1").arg(folder));
    return program;
}

QString pdfText(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    Bench::require(process.waitForFinished(600000) && process.exitCode() == 0,
                   QStringLiteral("pdftotext cannot read %1").arg(path));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// How many staff numbers of the benchmark's ("A00" ... "T99") a text holds, each once.
qsizetype staffNumbersIn(const QString& text) {
    QSet<QString> numbers;
    static const QRegularExpression number(QStringLiteral("\\b[A-Z]\\d\\d\\b"));
    for (auto match = number.globalMatch(text); match.hasNext();)
        numbers.insert(match.next().captured());
    return numbers.size();
}

// A program run through bench_peak: its time, and its peak memory in MB.
std::pair<double, double> runMeasured(const QStringList& arguments) {
    const Bench::ProcessRun run =
        Bench::runProcess(QStringList{benchProgram(QStringLiteral("bench_peak"))} + arguments);
    return {run.ms, run.number("maxrss_kb") / 1024};
}

bool printedAtScale(const PreparedScore& big, const QString& folder) {
    const QString report = reportBeside(big, folder);
    const QString window = benchProgram(QStringLiteral("bench_report_window"));
    const QString bare = benchProgram(QStringLiteral("bench_pdf_bare"));
    const QString staffCount = QString::number(StaffCount);
    // The rows the bare program paints: the staff table as the program writes it.
    const QString rows = QDir(folder).filePath(QStringLiteral("staff.csv"));
    Bench::runProcess({report, QStringLiteral("--csv"), rows});

    const QString ours = QDir(folder).filePath(QStringLiteral("report.pdf"));
    const QString reference = QDir(folder).filePath(QStringLiteral("bare.pdf"));
    Bench::Samples memory;
    const Bench::Samples time = Bench::interleave(
        Bench::runs(),
        [&] {
            const auto [ms, peak] = runMeasured({report, QStringLiteral("--pdf"), ours});
            memory.ours << peak;
            return ms;
        },
        [&] {
            const auto [ms, peak] = runMeasured({window, big.settings, QStringLiteral("all"),
                                                 staffCount, QString::number(BigRatings)});
            memory.reference << peak;
            return ms + Bench::runProcess({bare, rows, reference}).ms;
        });
    // Both painted every member; ours counted every rating.
    const QString oursText = pdfText(ours);
    Bench::require(staffNumbersIn(oursText) == StaffCount &&
                       staffNumbersIn(pdfText(reference)) == StaffCount,
                   QStringLiteral("a PDF lacks staff members"));
    Bench::require(oursText.contains(
                       QStringLiteral("共 %1 名员工，%2 条评分").arg(StaffCount).arg(BigRatings)),
                   QStringLiteral("the PDF does not count every rating"));
    bool met = Bench::printRatio(
        QStringLiteral("PDF of the staff table at %1 (%2)").arg(scale(), big.target.label), time,
        1.3);
    memory.ours = memory.ours.mid(Bench::warmups());
    memory.reference = memory.reference.mid(Bench::warmups());
    met &= Bench::printDifference(
        QStringLiteral("PDF at %1, peak memory (%2)").arg(scale(), big.target.label), memory, 30,
        QStringLiteral("MB"));

    const QDate thisMonth(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    const QDate lastMonth = thisMonth.addMonths(-1);
    const QString month = lastMonth.toString(QStringLiteral("yyyy-MM"));
    const QString notice = QDir(folder).filePath(QStringLiteral("notice.pdf"));
    const int monthRatings = ratingsOfRange(big, month);
    const Bench::Samples noticeTime = Bench::interleave(
        Bench::runs(),
        [&] {
            return Bench::runProcess({report, QStringLiteral("--notice"), notice,
                                      QStringLiteral("--month"), month})
                .ms;
        },
        [&] {
            return Bench::runProcess(
                       {window, big.settings, month, staffCount, QString::number(monthRatings)})
                .ms;
        });
    const QString noticeText = pdfText(notice);
    Bench::require(
        noticeText.contains(QStringLiteral("本期共收到顾客评分 %1 次").arg(monthRatings)) &&
            staffNumbersIn(noticeText) == StaffCount,
        QStringLiteral("the notice does not count last month's ratings"));
    met &= Bench::printRatio(
        QStringLiteral("monthly notice at %1 (%2)").arg(scale(), big.target.label), noticeTime,
        1.3);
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
    met &= trendsAtScale(big);
    met &= printedAtScale(big, folder.filePath(name + QStringLiteral("-printed")));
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
              "report at 10M ratings, last 30 days", "trend per month at 10M, all dates",
              "trend per week at 10M, last 90 days", "trend per week at 10M, all dates",
              "PDF of the staff table at 10M", "PDF at 10M, peak memory", "monthly notice at 10M",
              "kiosk submission with the summary"})
            Bench::printSkipped(QStringLiteral("%1 (PostgreSQL)")
                                    .arg(QString::fromLatin1(figure).replace("10M", scale())),
                                QStringLiteral("no servers (set RATING_TEST_PG and "
                                               "RATING_BENCH_PG2)"));
    }
    return met ? 0 : 1;
}
