/*
 * Prepares the databases, settings files and photos that benchmarks run on, and reads the
 * process's own memory figures. A target describes one engine; onEachEngine hands the embedded one
 * and, when the environment names a server, the PostgreSQL one to the measuring function. The
 * functions that fill a database depend on shared numbering: staff and job numbers come from small
 * formulas that the SQL for ratings repeats, so both must change together. Generated rows and
 * pixels follow from indexes and a fixed seed, while rating times count back from the current
 * time.
 */
#include "BenchData.h"

#include "BenchRun.h"
#include "IniFile.h"
#include "LocalIp.h"
#include "Settings.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace BenchData {
namespace {

void check(bool ok, const QSqlQuery& query, const QString& what) {
    if (!ok)
        Bench::fail(QStringLiteral("%1: %2").arg(what, query.lastError().text()));
}

// Noise over a soft gradient, so that the JPEG coder has work like a camera photo's grain.
QImage noisyImage(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    // The fixed seed makes the same size give the same picture on every run. It must not be zero,
    // since xorshift would then yield nothing but zeros.
    quint32 state = 0x9e3779b9u;
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const int baseRed = 60 + 120 * y / size.height();
        for (int x = 0; x < size.width(); ++x) {
            // xorshift32: fast and good enough for grain.
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int baseGreen = 50 + 150 * x / size.width();
            // Six bits of the state give 0 to 63, so the grain is -32 to 31. Red stays within 28
            // to 210, green within 18 to 230 and blue within 96 to 159, which is why no clamping
            // is needed before qRgb.
            const int red = baseRed + int(state & 0x3f) - 32;
            const int green = baseGreen + int((state >> 8) & 0x3f) - 32;
            const int blue = 128 + int((state >> 16) & 0x3f) - 32;
            line[x] = qRgb(red, green, blue);
        }
    }
    return image;
}

QByteArray encodeJpeg(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image))
        Bench::fail(QStringLiteral("cannot encode a JPEG: %1").arg(writer.errorString()));
    return bytes;
}

} // namespace

Target embeddedTarget(const QString& folder) {
    Target target;
    target.name = QStringLiteral("sqlite");
    target.label = QStringLiteral("embedded");
    target.engine = EngineKind::Embedded;
    // For the embedded engine serverIP carries the store's folder, made absolute so that it does
    // not depend on the working directory.
    target.serverIP = QDir(folder).absolutePath();
    target.user = QStringLiteral("sa");
    return target;
}

// The variable named by the prefix itself holds the server; the user and password come from the
// same name with _USER and _PASSWORD appended. An unset or empty server variable means that there
// is no target.
std::optional<Target> postgresTarget(const char* prefix) {
    const QByteArray name(prefix);
    const QString server = qEnvironmentVariable(name.constData());
    if (server.isEmpty())
        return std::nullopt;
    Target target;
    target.name = QStringLiteral("postgres");
    target.label = QStringLiteral("PostgreSQL");
    target.engine = EngineKind::PostgreSql;
    target.serverIP = server;
    target.user = qEnvironmentVariable((name + "_USER").constData());
    target.password = qEnvironmentVariable((name + "_PASSWORD").constData());
    return target;
}

// The variable named by onlyVariable narrows the run: "postgresql" leaves out the embedded store,
// "embedded" stops after it, and other values or none run both. Without a server the PostgreSQL
// figures are printed as skipped and do not count as missed, so the result is then that of the
// embedded run, or true if that was left out too.
bool onEachEngine(const char* onlyVariable, const char* serverPrefix, const QStringList& figures,
                  const std::function<bool(const Target&)>& measure) {
    const QString only = qEnvironmentVariable(onlyVariable);
    bool met = true;
    if (only != QLatin1String("postgresql")) {
        QTemporaryDir folder;
        Bench::require(folder.isValid(), QStringLiteral("no temporary folder"));
        const QString store = folder.filePath(QStringLiteral("store"));
        QDir().mkpath(store);
        // Using &= rather than && lets the PostgreSQL measurement run even after the embedded one
        // has missed its goal. The temporary folder goes at the end of this block, so measure must
        // be finished with the store when it returns.
        met &= measure(embeddedTarget(store));
    }
    if (only == QLatin1String("embedded"))
        return met;
    if (const auto postgres = postgresTarget(serverPrefix)) {
        met &= measure(*postgres);
        return met;
    }
    for (const QString& figure : figures)
        Bench::printSkipped(QStringLiteral("%1 (PostgreSQL)").arg(figure),
                            QStringLiteral("no server (set %1)").arg(QLatin1String(serverPrefix)));
    return met;
}

void createFreshScore(const Target& target) {
    createInitialisedScore(target);
}

void writeSetupIni(const QString& path, const Target& target, int skinIndex) {
    // Starts from no file, so that keys left by an earlier run cannot survive beside the ones
    // written here.
    QFile::remove(path);
    IniFile file(path);
    writeConnectionSettings(file, target.serverIP, target.user, target.password);
    writeSkinIndex(file, skinIndex);
}

QString jobNumber(int job) {
    return QStringLiteral("%1").arg(job, 3, 10, QLatin1Char('0'));
}

// A letter for the hundreds and two digits for the rest: 0 is A00, 123 is B23 and 2599 is Z99, the
// last one that fits.
QString staffNumber(int index) {
    return QChar(u'A' + index / 100) +
           QStringLiteral("%1").arg(index % 100, 2, 10, QLatin1Char('0'));
}

QString jobTitle(int job) {
    static const QStringList seedTitles{QStringLiteral("收银员"), QStringLiteral("网管"),
                                        QStringLiteral("技术员")};
    // Jobs count from 1, the list from 0: job 3 takes the last listed title, and job 4 becomes the
    // generic word followed by 004.
    return job <= seedTitles.size() ? seedTitles.at(job - 1)
                                    : QStringLiteral("职务") + jobNumber(job);
}

// Deals the staff out to the jobs in turn; with 5 jobs, index 7 gets job 3.
int jobOfStaff(int index, int jobCount) {
    return 1 + index % jobCount;
}

void addJobs(const Target& target, int count) {
    DirectConnection connection(target);
    connection.db().transaction();
    QSqlQuery insert(connection.db());
    check(insert.prepare(QStringLiteral("insert into Jobs(sJobNum,sJobName) values(?,?)")), insert,
          QStringLiteral("jobs"));
    // Begins after the three titles listed in jobTitle, so jobs 1 to 3 must already be in the
    // table; a count of 3 or less adds nothing.
    for (int job = 4; job <= count; ++job) {
        insert.bindValue(0, jobNumber(job));
        insert.bindValue(1, jobTitle(job));
        check(insert.exec(), insert, QStringLiteral("jobs"));
    }
    connection.db().commit();
}

void addStaff(const Target& target, int count, int jobCount, const QByteArray& photo) {
    Bench::require(count <= 2600,
                   QStringLiteral("at most 2,600 staff numbers of three characters"));
    DirectConnection connection(target);
    connection.db().transaction();
    QSqlQuery insert(connection.db());
    check(insert.prepare(QStringLiteral(
              "insert into WkInfo(sWkNums,sWkName,sWkSex,sWkJobNum,WkPhoto) values(?,?,?,?,?)")),
          insert, QStringLiteral("staff"));
    // A null value that still has the byte array type, so an empty photo is stored as NULL and not
    // as a blob of length zero.
    const QVariant noPhoto(QMetaType::fromType<QByteArray>());
    for (int index = 0; index < count; ++index) {
        insert.bindValue(0, staffNumber(index));
        insert.bindValue(1, QStringLiteral("员工") + staffNumber(index));
        insert.bindValue(2, QString::number(index % 2));
        insert.bindValue(3, jobNumber(jobOfStaff(index, jobCount)));
        insert.bindValue(4, photo.isEmpty() ? noPhoto : QVariant(photo));
        check(insert.exec(), insert, QStringLiteral("staff"));
    }
    check(connection.db().commit(), insert, QStringLiteral("staff"));
}

void addRatings(const Target& target, int count, int staffCount, int jobCount, const QString& ownIp,
                int days, ScoreSpread spread) {
    Bench::require(staffCount <= 2600, QStringLiteral("at most 2,600 staff numbers"));
    // Staff member k = i mod staffCount, with the numbers and jobs of staffNumber and jobOfStaff.
    QString sql;
    // Both variants must yield the same rows apart from the clock. Every 40th round carries ownIp
    // and every tenth a memo, and the times begin an hour back and repeat after the given days.
    // The text put in for %5 contains %2 again, which is why %2 is replaced a second time at the
    // end.
    if (target.engine == EngineKind::Embedded) {
        sql = QStringLiteral(
            "insert into Scores(sWkNum,sWkJobNum,iWkScore,sClIP,sMemo,dtDateTime) "
            "with recursive n(i) as (select 0 union all select i + 1 from n where i + 1 < %1) "
            "select char(65 + (i % %2) / 100) || printf('%02d', (i % %2) % 100), "
            "printf('%03d', 1 + (i % %2) % %3), %5, "
            "case when (i / %2) % 40 = 0 then :ownIp "
            "else '10.0.' || ((i / %2) % 7) || '.' || ((i / %2) % 40) end, "
            "case when (i / %2) % 10 = 0 then '服务很好，谢谢！' else '' end, "
            "strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime', "
            "'-' || (60 + i % %4) || ' minutes') from n");
    } else {
        sql = QStringLiteral(
            "insert into Scores(sWkNum,sWkJobNum,iWkScore,sClIP,sMemo,dtDateTime) "
            "select chr(65 + (i % %2) / 100) || lpad(((i % %2) % 100)::text, 2, '0'), "
            "lpad((1 + (i % %2) % %3)::text, 3, '0'), %5, "
            "case when (i / %2) % 40 = 0 then :ownIp "
            "else '10.0.' || ((i / %2) % 7) || '.' || ((i / %2) % 40) end, "
            "case when (i / %2) % 10 = 0 then '服务很好，谢谢！' else '' end, "
            "localtimestamp(3) - make_interval(mins => 60 + i % %4) "
            "from generate_series(0, %1 - 1) as n(i)");
    }
    // %02d and %03d are SQL's own; only the numbered markers are ours.
    sql.replace(QStringLiteral("%1"), QString::number(count))
        .replace(QStringLiteral("%2"), QString::number(staffCount))
        .replace(QStringLiteral("%3"), QString::number(jobCount))
        .replace(QStringLiteral("%4"), QString::number(qint64(days) * 24 * 60))
        .replace(QStringLiteral("%5"),
                 spread == ScoreSpread::Even
                     ? QStringLiteral("(i * 7 + i / %2) % 6")
                     : QStringLiteral("case when i % 100 = 0 then (i / 100) % 2 "
                                      "else 2 + (i * 7 + i / %2) % 4 end"))
        .replace(QStringLiteral("%2"), QString::number(staffCount));
    DirectConnection connection(target);
    // Millions of rows in one transaction: a page cache that holds the growing index keeps
    // SQLite from writing its pages to the log again and again.
    if (target.engine == EngineKind::Embedded)
        connection.exec(QStringLiteral("pragma cache_size = -4000000"));
    QSqlQuery insert(connection.db());
    check(insert.prepare(sql), insert, QStringLiteral("ratings"));
    insert.bindValue(QStringLiteral(":ownIp"), ownIp);
    check(insert.exec(), insert, QStringLiteral("ratings"));
    // PostgreSQL refuses vacuum inside a transaction block, so it comes after the insert and no
    // transaction is begun here. It also refreshes the planner's statistics, which would otherwise
    // lag behind a bulk insert.
    if (target.engine == EngineKind::PostgreSql)
        connection.exec(QStringLiteral("vacuum analyze Scores"));
}

void fillAsEarlierVersion(const Target& target, int ratings, int staffCount, int jobCount, int days,
                          ScoreSpread spread) {
    createFreshScore(target);
    // The summary goes before any rating is added, so the ratings arrive in a database without
    // one. Jobs precede staff because staff rows refer to job numbers.
    removeRatingSummary(target);
    addJobs(target, jobCount);
    addStaff(target, staffCount, jobCount);
    addRatings(target, ratings, staffCount, jobCount, GetLocalIP(), days, spread);
}

DirectConnection::DirectConnection(const Target& target) : connection_(target) {}

// Moves the write-ahead log into the database file and cuts it to zero length, so that a large
// fill does not leave its log to whoever opens the store next. The member connection is still open
// here, since members are destroyed after this body.
DirectConnection::~DirectConnection() {
    if (db().driverName() == QLatin1String("QSQLITE"))
        QSqlQuery(db()).exec(QStringLiteral("pragma wal_checkpoint(TRUNCATE)"));
}

void DirectConnection::exec(const QString& sql) {
    QSqlQuery query(db());
    check(query.exec(sql), query, sql);
}

QByteArray noisyJpeg(QSize size, qint64 targetBytes, const QString& cacheFile) {
    QFile cached(cacheFile);
    if (cached.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = cached.readAll();
        // A kept photo is reused if it starts like a JPEG and its size is less than a fifth off:
        // for 5,000,000 bytes, between 4 and 6 million. The picture's dimensions are not compared,
        // so each size needs a cache file of its own.
        if (bytes.startsWith("\xff\xd8\xff") && qAbs(bytes.size() - targetBytes) < targetBytes / 5)
            return bytes;
    }
    // The quality that comes nearest the wanted size, found on a strip of the image (the grain
    // is the same everywhere, so the size grows with the area), then the whole image once.
    const QImage image = noisyImage(size);
    // A sixteenth of the height, but at least 16 rows: an image 3,000 high gives a strip of 187
    // rows and a scale of about 16.04.
    const QImage strip = image.copy(0, 0, size.width(), std::max(16, size.height() / 16));
    const double scale = double(size.height()) / strip.height();
    int low = 5, high = 100;
    // Bisects for the lowest quality from 5 to 100 whose scaled size reaches the target, relying
    // on size growing with quality. The first try is 52; if that is too small, the search goes on
    // from 53. When no quality below 100 reaches the target, 100 is used.
    while (low < high) {
        const int quality = (low + high) / 2;
        if (encodeJpeg(strip, quality).size() * scale < targetBytes)
            low = quality + 1;
        else
            high = quality;
    }
    const QByteArray bytes = encodeJpeg(image, low);
    QDir().mkpath(QFileInfo(cacheFile).absolutePath());
    // QSaveFile puts the file in place only on commit, so an interrupted run leaves no
    // half-written photo under the cache name.
    QSaveFile out(cacheFile);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        Bench::fail(QStringLiteral("cannot keep the photo in %1").arg(cacheFile));
    return bytes;
}

QString cacheFolder() {
    const QString configured = qEnvironmentVariable("BENCH_CACHE");
    if (!configured.isEmpty())
        return configured;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bench-cache"));
}

namespace {

// A line such as "VmRSS:   123456 kB" loses its key and outer blanks, and the part before the next
// space gives 123456. The result is 0 when the file cannot be opened or lacks the key.
qint64 statusKb(const QByteArray& key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

} // namespace

qint64 residentKb() {
    return statusKb("VmRSS:");
}

// The highest resident size since the process started or since the last resetPeak, so call that
// before the stretch to be measured.
qint64 peakKb() {
    return statusKb("VmHWM:");
}

void resetPeak() {
    // Writing 5 to this Linux file sets the peak back to the current resident size; it does not
    // free memory.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1)
        Bench::fail(QStringLiteral("cannot reset the peak memory (/proc/self/clear_refs)"));
}

QImage decodeAt(const QByteArray& bytes, QSize size) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    // Set before read, so that the JPEG decoder can scale down while decoding instead of producing
    // the full image first. The size is taken as given, without keeping proportions, and a failed
    // read returns a null image.
    reader.setScaledSize(size);
    return reader.read();
}

} // namespace BenchData
