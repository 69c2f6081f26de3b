// The rating station on a real Wayland compositor, as the README sets it up: the launcher in cage
// (its headless output, drawn without a graphics card) with Qt on Wayland, and screenshots taken
// with grim. The kiosk's form fills the screen's height or its width, centred, and the rest of
// the screen is the form's own colour, on a landscape and on a portrait (turned) screen.
//
// cage refuses to run as root: as root the test runs it, and everything in it, as the account
// nobody, from copies of the programs in a temporary folder that account may reach.

#include "DbBackends.h"
#include "Fixtures.h"
#include "HelperChecks.h"
#include "IniFile.h"
#include "Settings.h"
#include "TestMain.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

namespace {

const QString Launcher = QStringLiteral(STATION_LAUNCHER);
const QString Kiosk = QStringLiteral(KIOSK_PROGRAM);

constexpr int Patience = 30'000; // ms the station may take to show the kiosk

// A program's first picture handed to the compositor, in its protocol log.
const QString FirstPicture = QStringLiteral(".attach(wl_buffer@");

bool underCi() {
    return qgetenv("CI") == "true";
}

// The account cage runs as: nobody when the test runs as root, else the test's own.
bool asRoot() {
    return ::geteuid() == 0;
}

// Hands `path` to the account cage runs as.
void giveToStationAccount(const QString& path) {
    if (!asRoot())
        return;
    const passwd* nobody = ::getpwnam("nobody");
    HELPER_VERIFY(nobody);
    HELPER_COMPARE(::chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid), 0);
}

// The command that runs `program` as the station's account.
QStringList asStationAccount(const QString& program, const QStringList& arguments) {
    if (!asRoot())
        return QStringList{program} + arguments;
    return QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"),
                       QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups"),
                       program} +
           arguments;
}

// Where the form lies on a screenshot: the smallest rectangle holding every pixel that differs
// from the screen's corners, which are the colour of the rest of the screen.
struct FormOnScreen {
    QRect inked;
    QRgb rest = 0;
    bool cornersAlike = false;
};

FormOnScreen findForm(const QImage& shot) {
    FormOnScreen found;
    const QImage image = shot.convertToFormat(QImage::Format_RGB32);
    const int right = image.width() - 1, bottom = image.height() - 1;
    found.rest = image.pixel(0, 0);
    found.cornersAlike = image.pixel(right, 0) == found.rest &&
                         image.pixel(0, bottom) == found.rest &&
                         image.pixel(right, bottom) == found.rest;
    int minX = image.width(), minY = image.height(), maxX = -1, maxY = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == found.rest)
                continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    if (maxX >= 0)
        found.inked = QRect(QPoint(minX, minY), QPoint(maxX, maxY));
    return found;
}

void saveScreenshotIfAsked(const QImage& shot, const QString& name) {
    const QString folder = qEnvironmentVariable("RATING_SCREENSHOTS");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        shot.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// cage on its headless output, running the station's launcher with its defaults.
class Station {
public:
    Station(const QString& folder, const QStringList& cageOptions,
            const QStringList& launcherOptions)
        : folder_(folder) {
        runtime_ = folder + QStringLiteral("/runtime");
        QDir().mkpath(runtime_);
        QFile::setPermissions(runtime_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        giveToStationAccount(runtime_);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(variable));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_);
        environment.insert(QStringLiteral("HOME"), folder);
        environment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        environment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        // As the README's station: Qt on Wayland.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        environment.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
        shareLeakSuppressions(environment);
        environment_ = environment;

        const QStringList command = asStationAccount(
            QStringLiteral("cage"), cageOptions +
                                        QStringList{QStringLiteral("-d"), QStringLiteral("--"),
                                                    launcherCopy(), QStringLiteral("--stderr")} +
                                        launcherOptions);
        cage_.setProcessEnvironment(environment);
        cage_.setProcessChannelMode(QProcess::MergedChannels);
        cage_.start(command.first(), command.mid(1));
        cage_.waitForStarted();
    }
    ~Station() { stop(); }
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    QString launcherCopy() const { return folder_ + QStringLiteral("/pemberlo-station"); }
    bool running() const { return cage_.state() != QProcess::NotRunning; }
    // What cage, the launcher and the kiosk wrote, less the protocol log and cage's repeated
    // complaint about its headless output, and how cage ended if it did.
    QString log() {
        QStringList lines = output().split(u'\n');
        lines.removeIf([](const QString& line) {
            return line.startsWith(u'[') || line.contains(QStringLiteral("Basic output test"));
        });
        return lines.join(u'\n');
    }

    QString output() {
        output_ += QString::fromUtf8(cage_.readAll());
        if (cage_.state() == QProcess::NotRunning)
            return output_ + QStringLiteral("\ncage ended: %1, status %2")
                                 .arg(cage_.errorString())
                                 .arg(cage_.exitCode());
        return output_;
    }

    // A screenshot of cage's output; a null image when grim could not take one.
    QImage screenshot() {
        const QString file = folder_ + QStringLiteral("/shots/screen.png");
        QFile::remove(file);
        QProcessEnvironment environment = environment_;
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0"));
        QProcess grim;
        grim.setProcessEnvironment(environment);
        const QStringList command = asStationAccount(QStringLiteral("grim"), {file});
        grim.start(command.first(), command.mid(1));
        if (!grim.waitForFinished(Patience) || grim.exitCode() != 0) {
            return {};
        }
        return QImage(file);
    }

    // The kiosk's screen once it is painted and still: the form found and two screenshots alike.
    // cage (0.1.4 on wlroots 0.15) shows nothing more once its output was copied before any
    // program had drawn on it: the first screenshot waits for the kiosk's first picture, which
    // the kiosk's protocol log (WAYLAND_DEBUG) shows.
    QImage settledScreen() {
        QImage last;
        QDeadlineTimer deadline(Patience);
        while (!deadline.hasExpired() && running() && !output().contains(FirstPicture))
            QTest::qWait(100);
        while (!deadline.hasExpired() && running()) {
            QTest::qWait(400);
            const QImage shot = screenshot();
            const FormOnScreen form = shot.isNull() ? FormOnScreen{} : findForm(shot);
            if (form.inked.isValid() &&
                qRed(form.rest) + qGreen(form.rest) + qBlue(form.rest) > 0 && shot == last)
                return shot;
            last = shot;
        }
        saveScreenshotIfAsked(last, QStringLiteral("station-unsettled"));
        return {};
    }

    // Stops the station as systemd would, with SIGTERM to the launcher: it ends the kiosk and
    // exits, and cage with it.
    void stop() {
        if (cage_.state() == QProcess::NotRunning)
            return;
        if (const qint64 launcher = launcherProcess(); launcher > 0)
            ::kill(static_cast<pid_t>(launcher), SIGTERM);
        if (!cage_.waitForFinished(10'000)) {
            cage_.kill();
            cage_.waitForFinished();
        }
    }

private:
    // A sanitizer build names its leak suppressions by a path in the tree, which the station's
    // account may not read: they go along as a copy in the folder.
    void shareLeakSuppressions(QProcessEnvironment& environment) const {
        QStringList options =
            environment.value(QStringLiteral("LSAN_OPTIONS")).split(u':', Qt::SkipEmptyParts);
        for (QString& option : options) {
            if (!option.startsWith(QStringLiteral("suppressions=")))
                continue;
            const QString copy = folder_ + QStringLiteral("/lsan-suppressions.txt");
            QFile::remove(copy);
            QFile::copy(option.mid(13), copy);
            QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
            option = QStringLiteral("suppressions=") + copy;
        }
        if (!options.isEmpty())
            environment.insert(QStringLiteral("LSAN_OPTIONS"), options.join(u':'));
    }

    // The launcher: the child of cage that runs the launcher's copy.
    qint64 launcherProcess() const {
        const QDir processes(QStringLiteral("/proc"));
        for (const QString& entry : processes.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (QFile::symLinkTarget(processes.filePath(entry + QStringLiteral("/exe"))) ==
                launcherCopy())
                return entry.toLongLong();
        }
        return 0;
    }

    QString folder_;
    QString runtime_;
    QProcessEnvironment environment_;
    QProcess cage_;
    QString output_;
};

} // namespace

class tst_StationScreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void formFillsTheScreen_data();
    void formFillsTheScreen();

private:
    std::unique_ptr<QTemporaryDir> folder_;
};

// A station folder as the README's counter computer has it: the launcher and the kiosk side by
// side with a Setup.ini that names an embedded store with job titles and a staff member.
void tst_StationScreen::initTestCase() {
    for (const char* tool : {"cage", "grim", "Xwayland"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            const QByteArray why = QByteArray(tool) + " is not installed (scripts/setup.sh)";
            if (underCi())
                QFAIL(why.constData());
            QSKIP(why.constData());
        }
    }
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    const QString root = folder_->path();
    QVERIFY(QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadOther | QFile::ExeOther));
    for (const QString& sub : {QStringLiteral("store"), QStringLiteral("shots")}) {
        QVERIFY(QDir().mkpath(root + u'/' + sub));
        giveToStationAccount(root + u'/' + sub);
    }

    DbBackend store;
    store.name = QStringLiteral("sqlite");
    store.engine = EngineKind::Embedded;
    store.serverIP = root + QStringLiteral("/store");
    QVERIFY_THROWS_NO_EXCEPTION(createInitialisedScore(store));
    QVERIFY_THROWS_NO_EXCEPTION(
        addStaff(store, QStringLiteral("101"), QStringLiteral("张三"), QStringLiteral("001")));
    for (const QString& name : QDir(store.serverIP).entryList(QDir::Files))
        giveToStationAccount(store.serverIP + u'/' + name);

    QVERIFY(QFile::copy(Launcher, root + QStringLiteral("/pemberlo-station")));
    QVERIFY(QFile::copy(Kiosk, root + QStringLiteral("/Pemberlo")));
    IniFile settings(root + QStringLiteral("/Setup.ini"));
    writeConnectionSettings(settings, store.serverIP, QStringLiteral("sa"), QString());
    QVERIFY(QFile::setPermissions(root + QStringLiteral("/Setup.ini"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
}

void tst_StationScreen::formFillsTheScreen_data() {
    QTest::addColumn<QStringList>("cageOptions");
    QTest::addColumn<QStringList>("launcherOptions");
    QTest::addColumn<QSize>("screen");
    // The headless output is 1280 x 720; each cage -r turns it a quarter. Turned half round, as
    // a counter screen mounted upside down: cage's headless output, not turned, copies only the
    // first picture of a program that covers it whole, so grim would see nothing of it.
    const QStringList halfRound{QStringLiteral("-r"), QStringLiteral("-r")};
    QTest::newRow("landscape 1280x720: the form fills the height")
        << halfRound << QStringList{} << QSize(1280, 720);
    QTest::newRow("portrait 720x1280: the form fills the width")
        << QStringList{QStringLiteral("-r")} << QStringList{} << QSize(720, 1280);
    QTest::newRow("landscape 1280x720 with the keyboard: form and keyboard fill the height")
        << halfRound << QStringList{QStringLiteral("--keyboard")} << QSize(1280, 720);
}

void tst_StationScreen::formFillsTheScreen() {
    QFETCH(QStringList, cageOptions);
    QFETCH(QStringList, launcherOptions);
    QFETCH(QSize, screen);

    Station station(folder_->path(), cageOptions, launcherOptions);
    const QImage shot = station.settledScreen();
    QVERIFY2(!shot.isNull(),
             qPrintable(QStringLiteral("the kiosk's screen did not settle:\n") + station.log()));
    saveScreenshotIfAsked(shot, QStringLiteral("station-%1x%2%3")
                                    .arg(screen.width())
                                    .arg(screen.height())
                                    .arg(launcherOptions.join(QString())));
    QCOMPARE(shot.size(), screen);

    const FormOnScreen form = findForm(shot);
    // The rest of the screen is one colour, the form's own, not the compositor's black.
    QVERIFY(form.cornersAlike);
    QVERIFY(qRed(form.rest) + qGreen(form.rest) + qBlue(form.rest) > 0);

    // The form covers at least 90 % of the screen's height or of its width...
    const QRect inked = form.inked;
    const double height = double(inked.height()) / screen.height();
    const double width = double(inked.width()) / screen.width();
    QVERIFY2(height >= 0.9 || width >= 0.9,
             qPrintable(QStringLiteral("the form covers %1 % of the height and %2 % of the width")
                            .arg(height * 100, 0, 'f', 1)
                            .arg(width * 100, 0, 'f', 1)));
    // ...with its margins alike on both sides, to 2 % of the screen (the form's own drawing is
    // not quite alike at its top and bottom: the title of its first group).
    const int left = inked.left(), right = screen.width() - 1 - inked.right();
    const int top = inked.top(), bottom = screen.height() - 1 - inked.bottom();
    QVERIFY2(qAbs(left - right) <= screen.width() / 50,
             qPrintable(QStringLiteral("margins left %1, right %2").arg(left).arg(right)));
    QVERIFY2(qAbs(top - bottom) <= screen.height() / 50,
             qPrintable(QStringLiteral("margins top %1, bottom %2").arg(top).arg(bottom)));

    station.stop();
    QVERIFY2(!station.running(), qPrintable(station.log()));
}

RATING_TEST_GUILESS_MAIN(tst_StationScreen)
#include "tst_stationscreen.moc"
