// Kiosk start and kiosk memory: the kiosk program as it is shipped (Pemberlo, copied beside a
// Setup.ini that leads to an embedded store with 50 jobs) from process start to its window shown
// with the job list loaded, against a bare program that shows the same window from the same form
// with the same fonts and nothing else. Each run is a new process, timed from fork to exit; the
// start-up probe, preloaded into both, ends each right after its window's first paint and reports
// its resident memory at that moment. Runs on the offscreen platform, so no display server's work
// is measured.
//
// The kiosk with its on-screen keyboard shown throughout (--keyboard) starts within the same goal,
// and takes at most 10 MB more than the kiosk without it: the pinyin dictionary is read on the
// first letter, not at start (the probe checks that the dictionary was not opened).
//
// On PostgreSQL the same is shown for information (the first screen waits for a new connection to
// the server as well), after a check that the kiosk there loads no SQLite.
//
// Before the figures, the reference is checked to be bare: its program file needs Qt Widgets (with
// Qt Gui and Qt Core under it) and the C++ run-time alone, and at its first paint it has loaded no
// library the kiosk does not load as well, and nothing of a database or of Qt Test.

#include "BenchData.h"
#include "BenchRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <functional>

namespace {

constexpr int JobCount = 50;

// What the reference's program file may name as its needed libraries.
const QSet<QString> BareNeeds{
    QStringLiteral("libQt6Widgets.so.6"), QStringLiteral("libQt6Gui.so.6"),
    QStringLiteral("libQt6Core.so.6"),    QStringLiteral("libstdc++.so.6"),
    QStringLiteral("libm.so.6"),          QStringLiteral("libgcc_s.so.1"),
    QStringLiteral("libc.so.6"),
};

// Libraries that must not be in the reference at all: a database, its client, Qt Test.
const QRegularExpression NotBare(
    QStringLiteral(R"(libQt6Sql|libQt6Test|libQt6Network|/sqldrivers/|libpq\.|libsqlite3)"));

// The needed libraries written in a program file (readelf, from binutils).
QSet<QString> neededLibraries(const QString& program) {
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("--dynamic"), program});
    Bench::require(readelf.waitForFinished(30000) && readelf.exitCode() == 0,
                   QStringLiteral("readelf cannot read %1").arg(program));
    static const QRegularExpression needed(QStringLiteral(R"(\(NEEDED\).*\[(.+)\])"));
    QSet<QString> names;
    for (const QString& line : QString::fromLocal8Bit(readelf.readAllStandardOutput()).split(u'\n'))
        if (const auto match = needed.match(line); match.hasMatch())
            names.insert(match.captured(1));
    return names;
}

// A program's mappings at its first paint (a file's real path, "[heap]", ...) with their resident
// memory in kB.
using Mappings = QHash<QString, qint64>;
Mappings mappingsOf(const QStringList& program, const QStringList& environment) {
    const Bench::ProcessRun run =
        Bench::runProcess(program, environment + QStringList{"BENCH_PROBE_MAPPINGS=1"});
    Mappings mappings;
    for (const QByteArray& line : run.output.split('\n')) {
        if (!line.startsWith("mapping "))
            continue;
        const qsizetype nameAt = line.indexOf(' ', 8) + 1;
        QString name = QFile::decodeName(line.mid(nameAt));
        if (name.startsWith(u'/'))
            name = QFileInfo(name).canonicalFilePath();
        // Whether malloc takes a block from the heap or maps it on its own depends on what was
        // freed before: only the two together say how much memory the program holds.
        if (name == QLatin1String("[heap]") || name == QLatin1String("[anon]"))
            name = QStringLiteral("heap and anonymous memory");
        mappings[name] += line.mid(8, nameAt - 9).toLongLong();
    }
    Bench::require(!mappings.isEmpty(), QStringLiteral("the probe listed no mappings"));
    return mappings;
}

QSet<QString> librariesIn(const Mappings& mappings) {
    QSet<QString> libraries;
    for (auto each = mappings.begin(); each != mappings.end(); ++each)
        if (each.key().startsWith(u'/') && each.key().contains(QStringLiteral(".so")))
            libraries.insert(each.key());
    return libraries;
}

// Where the kiosk's memory beyond the bare program's lies, the largest differences first, on
// standard error (the log): what each library, the heap and the files read cost.
void printMemoryBeyond(const Mappings& ours, const Mappings& reference) {
    QList<std::pair<qint64, QString>> differences;
    for (auto each = ours.begin(); each != ours.end(); ++each)
        differences.append({each.value() - reference.value(each.key()), each.key()});
    std::sort(differences.begin(), differences.end(), std::greater<>());
    QTextStream err(stderr);
    err << "bench: the kiosk's resident memory beyond the bare program's, by mapping:";
    for (qsizetype i = 0; i < differences.size() && i < 12 && differences[i].first > 0; ++i)
        err << "\n  +" << differences[i].first << " kB " << differences[i].second;
    err << Qt::endl;
}

void requireBareReference(const QStringList& bare, const QStringList& bareEnvironment,
                          const QStringList& kiosk, const QStringList& kioskEnvironment) {
    QSet<QString> needs = neededLibraries(bare.first());
    Bench::require(needs.contains(QStringLiteral("libQt6Widgets.so.6")) &&
                       needs.subtract(BareNeeds).isEmpty(),
                   QStringLiteral("the bare program links more than Qt Widgets: %1")
                       .arg(QStringList(needs.begin(), needs.end()).join(u' ')));

    const Mappings referenceMappings = mappingsOf(bare, bareEnvironment);
    const Mappings oursMappings = mappingsOf(kiosk, kioskEnvironment);
    const QSet<QString> reference = librariesIn(referenceMappings);
    const QSet<QString> ours = librariesIn(oursMappings);
    const QString probe = QFileInfo(QStringLiteral(BENCH_WINDOW_PROBE)).canonicalFilePath();
    QStringList extra;
    for (const QString& library : reference)
        if (library.contains(NotBare) || (!ours.contains(library) && library != probe))
            extra << library;
    Bench::require(
        extra.isEmpty(),
        QStringLiteral("the bare program loads what it must not: %1").arg(extra.join(u' ')));
    QTextStream(stderr) << "bench: libraries at the first paint: the kiosk " << ours.size()
                        << ", the bare program " << reference.size() << Qt::endl;
    printMemoryBeyond(oursMappings, referenceMappings);
}

// The kiosk program copied into a folder of its own beside a Setup.ini that leads to `target`,
// where a fresh score with `JobCount` jobs waits.
QStringList kioskFor(const BenchData::Target& target, const QString& folder) {
    QDir().mkpath(folder);
    BenchData::createFreshScore(target);
    BenchData::addJobs(target, JobCount);
    BenchData::writeSetupIni(QDir(folder).filePath(QStringLiteral("Setup.ini")), target);
    const QString shipped =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Pemberlo"));
    const QString copy = QDir(folder).filePath(QStringLiteral("Pemberlo"));
    Bench::require(QFile::copy(shipped, copy), QStringLiteral("cannot copy %1").arg(shipped));
    return {copy};
}

struct StartFigures {
    Bench::Samples time;
    Bench::Samples memory; // MB
};

StartFigures measure(const QStringList& kiosk, const QStringList& kioskEnvironment,
                     const QStringList& bare, const QStringList& bareEnvironment) {
    StartFigures figures;
    // Twice the rounds: one start is short and the machine's other work shows in it.
    figures.time = Bench::interleave(
        Bench::runs(2),
        [&] {
            const Bench::ProcessRun run = Bench::runProcess(kiosk, kioskEnvironment);
            figures.memory.ours << run.number("rss_kb") / 1024;
            return run.ms;
        },
        [&] {
            const Bench::ProcessRun run = Bench::runProcess(bare, bareEnvironment);
            figures.memory.reference << run.number("rss_kb") / 1024;
            return run.ms;
        });
    // The warm-up rounds' readings are not counted.
    figures.memory.ours = figures.memory.ours.mid(Bench::warmups());
    figures.memory.reference = figures.memory.reference.mid(Bench::warmups());
    return figures;
}

} // namespace

int main(int argc, char* argv[]) {
    Bench::prepareEnvironment();
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    Bench::require(folder.isValid(), QStringLiteral("no temporary folder"));

    const QStringList bare{
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench_bare_window"))};
    const QStringList probe{QStringLiteral("LD_PRELOAD=" BENCH_WINDOW_PROBE)};
    const QStringList kioskProbe =
        probe + QStringList{QStringLiteral("BENCH_PROBE_JOBS=%1").arg(JobCount)};

    const QString store = folder.filePath(QStringLiteral("store"));
    QDir().mkpath(store);
    const QStringList kiosk =
        kioskFor(BenchData::embeddedTarget(store), folder.filePath(QStringLiteral("embedded")));
    requireBareReference(bare, probe, kiosk, kioskProbe);
    const StartFigures embedded = measure(kiosk, kioskProbe, bare, probe);
    bool met = Bench::printRatio(QStringLiteral("kiosk start"), embedded.time, 1.2);
    met &= Bench::printRatio(QStringLiteral("kiosk memory"), embedded.memory, 1.15,
                             QStringLiteral("MB"));

    // With the on-screen keyboard shown throughout (--keyboard): the same goal for the start, at
    // most 10 MB more than the kiosk without it; the pinyin dictionary is read on the first
    // letter, never at start.
    const QStringList keyboardProbe =
        kioskProbe + QStringList{QStringLiteral("BENCH_PROBE_SHOWN=Keyboard"),
                                 QStringLiteral("BENCH_PROBE_UNOPENED=" PINYIN_DICTIONARY)};
    const StartFigures withKeyboard =
        measure(kiosk + QStringList{QStringLiteral("--keyboard")}, keyboardProbe, bare, probe);
    met &=
        Bench::printRatio(QStringLiteral("kiosk start with the keyboard"), withKeyboard.time, 1.2);
    const Bench::Samples keyboardMemory{withKeyboard.memory.ours, embedded.memory.ours};
    met &= Bench::printDifference(QStringLiteral("kiosk memory with the keyboard"), keyboardMemory,
                                  10, QStringLiteral("MB"));

    // On a server the first screen waits for a connection as well (a server process of its own):
    // shown for information. The kiosk there must not load SQLite.
    const auto postgres = BenchData::postgresTarget();
    if (!postgres) {
        for (const char* figure : {"kiosk start (PostgreSQL)", "kiosk memory (PostgreSQL)"})
            Bench::printSkipped(QLatin1String(figure),
                                QStringLiteral("no server (set RATING_TEST_PG)"));
        return met ? 0 : 1;
    }
    const QStringList kioskOnServer =
        kioskFor(*postgres, folder.filePath(QStringLiteral("postgres")));
    const Mappings onServer = mappingsOf(kioskOnServer, kioskProbe);
    printMemoryBeyond(onServer, mappingsOf(bare, probe));
    for (const QString& library : librariesIn(onServer))
        Bench::require(!library.contains(QStringLiteral("libsqlite3")) &&
                           !library.contains(QStringLiteral("libqsqlite")),
                       QStringLiteral("the kiosk on PostgreSQL loads %1").arg(library));
    const StartFigures server = measure(kioskOnServer, kioskProbe, bare, probe);
    met &= Bench::printInformation(QStringLiteral("kiosk start (PostgreSQL)"), server.time);
    met &= Bench::printInformation(QStringLiteral("kiosk memory (PostgreSQL)"), server.memory,
                                   QStringLiteral("MB"));
    return met ? 0 : 1;
}
