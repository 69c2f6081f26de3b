// Staff list with photos: the administration program's GetwkList over 2,000 staff members who each
// hold a 1 MB photo, against the same list of members without photos, on the embedded store.
// Time: reloads of the list in one process, as the operator refreshes it. Memory: how far the
// first reload raises the peak memory of a freshly started program, each reading in a process of
// its own (this program started again with --peak SETTINGS_FILE).

#include "BenchData.h"
#include "BenchRun.h"
#include "Fonts.h"
#include "ScriptedDialogs.h"
#include "Unit1.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>

namespace {

constexpr int StaffCount = 2000;
constexpr int JobCount = 50;
constexpr qint64 PhotoBytes = 1024 * 1024;

// One side: an administration window on its own store.
struct Side {
    QString settings;
    QString photoMark; // what the list shows in the photo column
    std::unique_ptr<Zandrel::TForm1> window;
    QTreeWidget* list = nullptr;
};

Side prepareSide(const QTemporaryDir& folder, const QString& name, const QByteArray& photo) {
    const QString store = folder.filePath(name);
    QDir().mkpath(store);
    const BenchData::Target target = BenchData::embeddedTarget(store);
    BenchData::createFreshScore(target);
    BenchData::addJobs(target, JobCount);
    BenchData::addStaff(target, StaffCount, JobCount, photo);
    Side side;
    side.settings = folder.filePath(name + QStringLiteral(".ini"));
    side.photoMark = photo.isEmpty() ? QStringLiteral("无") : QStringLiteral("有");
    BenchData::writeSetupIni(side.settings, target);
    return side;
}

void openWindow(Side& side) {
    side.window = std::make_unique<Zandrel::TForm1>(side.settings);
    side.list = side.window->findChild<QTreeWidget*>(QStringLiteral("ListView2"));
    Bench::require(side.list != nullptr, QStringLiteral("no staff list in the window"));
}

double reload(Side& side) {
    const double ms = Bench::timeMs([&] { side.window->GetwkList(); });
    Bench::require(side.list->topLevelItemCount() == StaffCount &&
                       side.list->topLevelItem(0)->text(4) == side.photoMark,
                   QStringLiteral("the staff list is not as stored"));
    return ms;
}

// In a process of its own: the first reload's rise of the peak memory, in MB.
double firstReloadPeakMb(const Side& side) {
    QProcess probe;
    probe.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--peak"), side.settings, side.photoMark});
    if (!probe.waitForFinished(120000) || probe.exitStatus() != QProcess::NormalExit ||
        probe.exitCode() != 0)
        Bench::fail(QStringLiteral("the memory probe failed: ") +
                    QString::fromLocal8Bit(probe.readAllStandardError()));
    return probe.readAllStandardOutput().trimmed().toDouble();
}

// The probe itself: opens the window, reloads once and prints the rise of the peak in MB.
int probePeak(const QString& settings, const QString& photoMark) {
    Side side;
    side.settings = settings;
    side.photoMark = photoMark;
    openWindow(side);
    BenchData::resetPeak();
    const qint64 before = BenchData::residentKb();
    reload(side);
    std::printf("%.3f\n", double(BenchData::peakKb() - before) / 1024);
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    Bench::prepareEnvironment();
    QApplication app(argc, argv);
    installFontSubstitutions();
    ScriptedDialogs dialogs;
    if (argc == 4 && QByteArray(argv[1]) == "--peak")
        return probePeak(QString::fromLocal8Bit(argv[2]), QString::fromUtf8(argv[3]));

    const QByteArray photo = BenchData::noisyJpeg(
        QSize(1200, 1600), PhotoBytes, BenchData::cacheFolder() + QStringLiteral("/photo-1mb.jpg"));
    QTemporaryDir folder;
    Bench::require(folder.isValid(), QStringLiteral("no temporary folder"));
    Side withPhotos = prepareSide(folder, QStringLiteral("with-photos"), photo);
    Side withoutPhotos = prepareSide(folder, QStringLiteral("without-photos"), {});

    const Bench::Samples memory = Bench::interleave(
        Bench::runs(), [&] { return firstReloadPeakMb(withPhotos); },
        [&] { return firstReloadPeakMb(withoutPhotos); });
    openWindow(withPhotos);
    openWindow(withoutPhotos);
    const Bench::Samples time = Bench::interleave(
        Bench::runs(), [&] { return reload(withPhotos); }, [&] { return reload(withoutPhotos); });

    bool met = Bench::printRatio(QStringLiteral("staff list with photos"), time, 1.2);
    met &= Bench::printDifference(QStringLiteral("staff list with photos: peak memory"), memory, 20,
                                  QStringLiteral("MB"));
    return met ? 0 : 1;
}
