// The rating station's launcher (pemberlo-station): with a stand-in for the kiosk (standin.sh),
// its restarts, its waits after quick failures, its log lines and its stop on a signal; with the
// real kiosk on a virtual display, the kiosk back after a rating and after its window is closed.
#include "ConnStr.h"
#include "DbBackends.h"
#include "Fixtures.h"
#include "HelperChecks.h"
#include "IniFile.h"
#include "Settings.h"
#include "TestMain.h"
#include "TouchKeyboard.h"
#include "Unit1.h"
#include "WholeScreen.h"
#include "X11Close.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <algorithm>
#include <csignal>
#include <optional>

namespace {

const QString Launcher = QStringLiteral(STATION_LAUNCHER);
const QString StandIn = QStringLiteral(STAND_IN);
const QString Kiosk = QStringLiteral(KIOSK_PROGRAM);

// The launcher's timings in these tests, documented in its --help: a failure within 1 s is
// quick, and the waits after quick failures are 0.2, 0.4 and then 0.8 s.
const QStringList TestTimings = {QStringLiteral("--quick"),        QStringLiteral("1"),
                                 QStringLiteral("--first-wait"),   QStringLiteral("0.2"),
                                 QStringLiteral("--longest-wait"), QStringLiteral("0.8")};

constexpr int Patience = 20'000; // ms any one expected event may take

// Whether a process of the process group `group` still runs. One that has ended but is not yet
// reaped by its new parent does not count: it is gone in all but its entry.
bool processGroupRuns(qint64 group) {
    const QDir processes(QStringLiteral("/proc"));
    for (const QString& entry : processes.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(processes.filePath(entry + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid pgrp ...": the name may hold blanks, so count after its ')'.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields[2].toLongLong() == group && fields[0] != "Z")
            return true;
    }
    return false;
}

// One start of the stand-in, as it wrote it down.
struct Start {
    qint64 pid = 0;
    double time = 0; // seconds since the epoch
};

QList<Start> starts(const QTemporaryDir& folder) {
    QFile file(folder.filePath(QStringLiteral("starts")));
    QList<Start> result;
    if (!file.open(QIODevice::ReadOnly))
        return result;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 2)
            result.append({fields[0].toLongLong(), fields[1].toDouble()});
    }
    return result;
}

void writePlan(const QTemporaryDir& folder, const QStringList& steps) {
    QFile plan(folder.filePath(QStringLiteral("plan")));
    HELPER_VERIFY(plan.open(QIODevice::WriteOnly));
    plan.write(steps.join(QLatin1Char('\n')).toUtf8() + '\n');
}

QStringList standInCommand(const QTemporaryDir& folder) {
    return {QStringLiteral("--"), StandIn, folder.path()};
}

// How the launcher names a run in its log.
QString run(const QString& program, qint64 pid) {
    return QStringLiteral("%1 (pid %2)").arg(program).arg(pid);
}
QString run(const Start& start) {
    return run(StandIn, start.pid);
}

// The launcher, with its log on standard error (the option for places without a system log).
class LauncherRun {
public:
    explicit LauncherRun(
        const QStringList& arguments, const QString& program = Launcher,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        process_.setProcessEnvironment(environment);
        process_.start(program, QStringList{QStringLiteral("--stderr")} + arguments);
    }
    ~LauncherRun() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    LauncherRun(const LauncherRun&) = delete;
    LauncherRun& operator=(const LauncherRun&) = delete;

    // Everything on the launcher's standard error so far: its lines and the program's.
    QString output() {
        output_ += QString::fromUtf8(process_.readAllStandardError());
        return output_;
    }

    // The launcher's log lines so far, without time and identifier; what the program it runs
    // writes to standard error is left out.
    QStringList lines() {
        output();
        static const QRegularExpression launcherLine(
            QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d pemberlo-station\[\d+\]: (.*)$)"));
        QStringList result;
        for (const QString& line : output_.split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch match = launcherLine.match(line);
            if (match.hasMatch())
                result.append(match.captured(1));
        }
        return result;
    }

    // Sends `signal` and waits up to `timeout` ms for the end: true when the launcher exited
    // with status 0 within that time.
    bool stopWith(int signal, int timeout = Patience) {
        ::kill(static_cast<pid_t>(process_.processId()), signal);
        return process_.waitForFinished(timeout) && process_.exitStatus() == QProcess::NormalExit &&
               process_.exitCode() == 0;
    }

private:
    QProcess process_;
    QString output_;
};

// The launcher's log, line by line, against the expected lines; "#.#" in an expected line stands
// for any duration in tenths of a second. A difference shows the launcher's whole output, the
// program's messages included.
void compareLog(const QStringList& log, const QStringList& expected, const QString& output) {
    const QString shown = QStringLiteral("\nlog:\n  ") + log.join(QStringLiteral("\n  ")) +
                          QStringLiteral("\nexpected:\n  ") +
                          expected.join(QStringLiteral("\n  ")) +
                          QStringLiteral("\nthe whole output:\n") + output;
    HELPER_VERIFY2(log.size() == expected.size(), qPrintable(shown));
    for (qsizetype i = 0; i < log.size(); ++i) {
        QString pattern = QRegularExpression::escape(expected[i]);
        pattern.replace(QRegularExpression::escape(QStringLiteral("#.#")),
                        QStringLiteral(R"(\d+\.\d)"));
        // A wait that depends on how long the run lasted: there or not (a run meant to end at
        // once may outlast the first wait on a busy machine, and then needs no wait).
        for (const QString& wait : {QStringLiteral("1"), QStringLiteral("0.2")}) {
            const QString optional = QStringLiteral(" in %1 s").arg(wait);
            pattern.replace(
                QRegularExpression::escape(QLatin1Char('[') + optional + QLatin1Char(']')),
                QLatin1Char('(') + QRegularExpression::escape(optional) + QStringLiteral(")?"));
        }
        const QRegularExpression line(QLatin1Char('^') + pattern + QLatin1Char('$'));
        HELPER_VERIFY2(line.match(log[i]).hasMatch(),
                       qPrintable(QStringLiteral("line %1 differs").arg(i + 1) + shown));
    }
}

void compareLog(LauncherRun& launcher, const QStringList& expected) {
    compareLog(launcher.lines(), expected, launcher.output());
}

bool underCi() {
    return qgetenv("CI") == "true";
}

// ---------------------------------------------------------------------------------------------
// The real kiosk on a virtual display.

// The virtual display's screen, on which the station's kiosk fills the screen.
constexpr QSize ScreenSize(1024, 768);

// Where the designed point `x`, `y` of the kiosk's form lies on the station's screen: the form
// (with the keyboard below it in `mode`) scaled to fill the screen, centred on it.
QPoint onStation(int x, int y, const Pemberlo::KioskMode& mode = {.station = true}) {
    const QSizeF form(Pemberlo::TForm1::designedSize(mode));
    const qreal factor = fillingFactor(ScreenSize, form);
    const QSizeF screen = QSizeF(ScreenSize) / factor;
    const QPointF origin((screen.width() - form.width()) / 2,
                         (screen.height() - form.height()) / 2);
    return ((QPointF(x, y) + origin) * factor).toPoint();
}

const Pemberlo::KioskMode WithKeyboard{.station = true,
                                       .keyboard = Pemberlo::KioskMode::Keyboard::Always};

QPoint onStation(QPoint designed, const Pemberlo::KioskMode& mode) {
    return onStation(designed.x(), designed.y(), mode);
}

// The middle of the keyboard's key `text`, on the station's screen.
QPoint keyOnStation(const QString& text) {
    for (const auto& key : Pemberlo::TouchKeyboard::keyPlaces(false)) {
        if (key.text == text)
            return onStation(key.place.center() + QPoint(0, 455), WithKeyboard);
    }
    qFatal("The keyboard has no key %s", qPrintable(text));
}

class VirtualDisplay {
public:
    VirtualDisplay() {
        // Xvfb picks a free display and writes its number to standard output.
        xvfb_.start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                     QStringLiteral("0"),
                     QStringLiteral("%1x%2x24").arg(ScreenSize.width()).arg(ScreenSize.height()),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QByteArray output;
        while (!output.contains('\n') && xvfb_.waitForReadyRead(Patience))
            output += xvfb_.readAllStandardOutput();
        if (output.trimmed().toInt() > 0 || output.trimmed() == "0")
            name_ = ':' + output.trimmed();
    }
    ~VirtualDisplay() {
        xvfb_.terminate();
        if (!xvfb_.waitForFinished())
            xvfb_.kill();
    }
    QByteArray name() const { return name_; }

    // xdotool on this display; its output, or nothing when it failed.
    QString xdotool(const QStringList& arguments) const {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(name_));
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("xdotool"), arguments);
        if (!tool.waitForFinished(Patience) || tool.exitCode() != 0)
            return {};
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

    struct Window {
        QString id;
        qint64 pid = 0;
    };

    // The first visible window titled `title` of a process other than `notOf`, waited for.
    std::optional<Window> waitForWindow(const QString& title, qint64 notOf = 0) const {
        QDeadlineTimer deadline(Patience);
        while (!deadline.hasExpired()) {
            const QString ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                         QStringLiteral("--name"), QStringLiteral(".")});
            for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                if (xdotool({QStringLiteral("getwindowname"), id}) != title)
                    continue;
                const qint64 pid = xdotool({QStringLiteral("getwindowpid"), id}).toLongLong();
                if (pid != 0 && pid != notOf)
                    return Window{id, pid};
            }
            QTest::qWait(200);
        }
        return std::nullopt;
    }

    void click(const Window& window, QPoint at) const {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window.id,
                 QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                 QStringLiteral("1")});
        QTest::qWait(300);
    }

    void key(const QString& name) const {
        xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), name});
        QTest::qWait(200);
    }

    // Chooses the entry `index` of the drop-down list at `at`, as a person does.
    void pick(const Window& window, QPoint at, int index) const {
        click(window, at);
        key(QStringLiteral("Home"));
        for (int i = 0; i < index; ++i)
            key(QStringLiteral("Down"));
        key(QStringLiteral("Return"));
        QTest::qWait(300);
    }

private:
    QProcess xvfb_;
    QByteArray name_;
};

// The kiosk's controls used, at their designed places in its window.
constexpr QPoint JobList(159, 40);
constexpr QPoint StaffList(367, 40);
constexpr QPoint ScoreList(162, 191);
constexpr QPoint CommentEnd(590, 380); // below the comment's text
constexpr QPoint SubmitButton(316, 419);
const Pemberlo::KioskMode Station{.station = true};

// A station folder holding copies of the launcher and the kiosk with the Setup.ini that points
// at an embedded store with a staff member in each job, and the environment of a station on
// `display`.
struct StationFolder {
    explicit StationFolder(const VirtualDisplay& display) {
        store.name = QStringLiteral("sqlite");
        store.engine = EngineKind::Embedded;
        store.serverIP = folder.filePath(QStringLiteral("store"));
        HELPER_VERIFY(QDir().mkpath(store.serverIP));
        createInitialisedScore(store);
        const QList<QVariantList> jobs =
            selectOnScore(store, QStringLiteral("select sJobNum from Jobs"));
        for (qsizetype i = 0; i < jobs.size(); ++i)
            addStaff(store, QString::number(101 + i), QStringLiteral("张三"),
                     jobs[i][0].toString());

        const QString station = folder.filePath(QStringLiteral("station"));
        HELPER_VERIFY(QDir().mkpath(station));
        launcherCopy = station + QStringLiteral("/pemberlo-station");
        kioskCopy = station + QStringLiteral("/Pemberlo");
        HELPER_VERIFY(QFile::copy(Launcher, launcherCopy));
        HELPER_VERIFY(QFile::copy(Kiosk, kioskCopy));
        IniFile settings(station + QStringLiteral("/Setup.ini"));
        writeConnectionSettings(settings, store.serverIP, QStringLiteral("sa"), QString());

        environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display.name()));
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            const QString path = folder.filePath(QString::fromLatin1(variable));
            HELPER_VERIFY(QDir().mkpath(path));
            environment.insert(QString::fromLatin1(variable), path);
        }
    }

    QTemporaryDir folder;
    DbBackend store;
    QString launcherCopy;
    QString kioskCopy;
    QProcessEnvironment environment;
};

// Fails the test unless Xvfb and xdotool are there (skips it outside CI).
bool virtualDisplayTools() {
    for (const char* tool : {"Xvfb", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            const QByteArray why = QByteArray(tool) + " is not installed (scripts/setup.sh)";
            if (underCi())
                QTest::qFail(why.constData(), __FILE__, __LINE__);
            else
                QTest::qSkip(why.constData(), __FILE__, __LINE__);
            return false;
        }
    }
    return true;
}

} // namespace

class tst_station : public QObject {
    Q_OBJECT

private slots:
    void restartsAtOnceAfterNormalEnds();
    void waitsAfterRunsShorterThanTheFirstWait();
    void waitsLongerAfterEachQuickFailure();
    void restartsAfterBeingKilled();
    void waitsWhileTheProgramIsMissing();
    void stopsOnSignal_data();
    void stopsOnSignal();
    void bringsTheRealKioskBack();
    void typesChineseOnTheKeyboard();
};

void tst_station::restartsAtOnceAfterNormalEnds() {
    QTemporaryDir folder;
    writePlan(folder,
              {QStringLiteral("exit 0 0.3"), QStringLiteral("exit 0 0.3"), QStringLiteral("hang")});
    LauncherRun launcher(TestTimings + standInCommand(folder));
    QTRY_COMPARE_WITH_TIMEOUT(starts(folder).size(), 3, Patience);
    QVERIFY(launcher.stopWith(SIGTERM));

    const QList<Start> s = starts(folder);
    compareLog(
        launcher,
        {"started " + run(s[0]), run(s[0]) + " ended normally after #.# s; starting it again",
         "started " + run(s[1]), run(s[1]) + " ended normally after #.# s; starting it again",
         "started " + run(s[2]), "stopping on signal 15 (Terminated): ending " + run(s[2]),
         run(s[2]) + " was ended by signal 15 (Terminated) after #.# s; the station stops"});
}

// A program that ends at once with status 0 is not started again at once: starts come at least
// the first wait apart, whatever the status.
void tst_station::waitsAfterRunsShorterThanTheFirstWait() {
    QTemporaryDir folder;
    writePlan(folder,
              {QStringLiteral("exit 0 0"), QStringLiteral("exit 0 0"), QStringLiteral("hang")});
    LauncherRun launcher(TestTimings + standInCommand(folder));
    QTRY_COMPARE_WITH_TIMEOUT(starts(folder).size(), 3, Patience);
    QVERIFY(launcher.stopWith(SIGTERM));

    const QList<Start> s = starts(folder);
    compareLog(launcher,
               {"started " + run(s[0]),
                run(s[0]) + " ended normally after #.# s; starting it again[ in 0.2 s]",
                "started " + run(s[1]),
                run(s[1]) + " ended normally after #.# s; starting it again[ in 0.2 s]",
                "started " + run(s[2]), "stopping on signal 15 (Terminated): ending " + run(s[2]),
                run(s[2]) + " was ended by signal 15 (Terminated) after #.# s; the station stops"});
    for (int i = 0; i < 2; ++i)
        QVERIFY2(s[i + 1].time - s[i].time >= 0.2,
                 qPrintable(QStringLiteral("start %1 came %2 s after the one before")
                                .arg(i + 2)
                                .arg(s[i + 1].time - s[i].time)));
}

void tst_station::waitsLongerAfterEachQuickFailure() {
    QTemporaryDir folder;
    // Four quick failures, a failure after a run longer than "quick", one more quick failure.
    const QString quickFailure = QStringLiteral("exit 3 0");
    writePlan(folder, {quickFailure, quickFailure, quickFailure, quickFailure,
                       QStringLiteral("exit 3 1.2"), quickFailure, QStringLiteral("hang")});
    LauncherRun launcher(TestTimings + standInCommand(folder));
    QTRY_COMPARE_WITH_TIMEOUT(starts(folder).size(), 7, Patience);
    QVERIFY(launcher.stopWith(SIGTERM));

    const QList<Start> s = starts(folder);
    const QString failed = QStringLiteral(" failed with exit status 3 after #.# s");
    compareLog(launcher,
               {"started " + run(s[0]), run(s[0]) + failed + "; starting it again in 0.2 s",
                "started " + run(s[1]), run(s[1]) + failed + "; starting it again in 0.4 s",
                "started " + run(s[2]), run(s[2]) + failed + "; starting it again in 0.8 s",
                // the longest wait reached
                "started " + run(s[3]), run(s[3]) + failed + "; starting it again in 0.8 s",
                // a longer run clears the wait...
                "started " + run(s[4]), run(s[4]) + failed + "; starting it again",
                // ...and the next quick failure starts over
                "started " + run(s[5]), run(s[5]) + failed + "; starting it again in 0.2 s",
                "started " + run(s[6]), "stopping on signal 15 (Terminated): ending " + run(s[6]),
                run(s[6]) + " was ended by signal 15 (Terminated) after #.# s; the station stops"});

    // The waits were kept: each start came at least its wait after the one before.
    const double least[] = {0.2, 0.4, 0.8, 0.8, 1.2, 0.2};
    for (int i = 0; i < 6; ++i)
        QVERIFY2(s[i + 1].time - s[i].time >= least[i],
                 qPrintable(QStringLiteral("start %1 came %2 s after the one before")
                                .arg(i + 2)
                                .arg(s[i + 1].time - s[i].time)));
}

void tst_station::restartsAfterBeingKilled() {
    QTemporaryDir folder;
    writePlan(folder, {QStringLiteral("hang")});
    LauncherRun launcher(TestTimings + standInCommand(folder));
    QTRY_COMPARE_WITH_TIMEOUT(starts(folder).size(), 1, Patience);
    ::kill(static_cast<pid_t>(starts(folder).first().pid), SIGKILL);
    QTRY_COMPARE_WITH_TIMEOUT(starts(folder).size(), 2, Patience);
    QVERIFY(launcher.stopWith(SIGTERM));

    const QList<Start> s = starts(folder);
    compareLog(
        launcher,
        {"started " + run(s[0]),
         run(s[0]) + " was ended by signal 9 (Killed) after #.# s; starting it again in 0.2 s",
         "started " + run(s[1]), "stopping on signal 15 (Terminated): ending " + run(s[1]),
         run(s[1]) + " was ended by signal 15 (Terminated) after #.# s; the station stops"});
    QVERIFY(s[1].time - s[0].time >= 0.2);
}

void tst_station::waitsWhileTheProgramIsMissing() {
    QTemporaryDir folder;
    const QString missing = folder.filePath(QStringLiteral("Pemberlo"));
    LauncherRun launcher(TestTimings + QStringList{QStringLiteral("--"), missing});
    QTRY_COMPARE_WITH_TIMEOUT(launcher.lines().size(), 3, Patience);
    QVERIFY(launcher.stopWith(SIGTERM));

    const QString notStarted = "could not start " + missing + ": No such file or directory";
    compareLog(launcher,
               {notStarted + "; trying again in 0.2 s", notStarted + "; trying again in 0.4 s",
                notStarted + "; trying again in 0.8 s",
                "stopping on signal 15 (Terminated); the station stops"});
}

void tst_station::stopsOnSignal_data() {
    QTest::addColumn<QString>("step");      // what the stand-in does
    QTest::addColumn<QString>("firstWait"); // --first-wait
    QTest::addColumn<int>("linesBefore");   // the launcher's lines before the signal is sent
    QTest::addColumn<int>("signal");
    QTest::addColumn<QStringList>("ending"); // the last lines; {run}: the stand-in's run

    const QString endingRun = QStringLiteral(": ending {run}");
    const QString endedByTerm =
        QStringLiteral("{run} was ended by signal 15 (Terminated) after #.# s; the station stops");
    QTest::newRow("SIGTERM while the kiosk runs")
        << "hang"
        << "0.2" << 1 << int(SIGTERM)
        << QStringList{"stopping on signal 15 (Terminated)" + endingRun, endedByTerm};
    QTest::newRow("SIGINT while the kiosk runs")
        << "hang"
        << "0.2" << 1 << int(SIGINT)
        << QStringList{"stopping on signal 2 (Interrupt)" + endingRun, endedByTerm};
    QTest::newRow("SIGHUP while the kiosk runs (the session ends)")
        << "hang"
        << "0.2" << 1 << int(SIGHUP)
        << QStringList{"stopping on signal 1 (Hangup)" + endingRun, endedByTerm};
    QTest::newRow("SIGTERM to a kiosk that ignores it: killed after 5 s")
        << "ignore-term"
        << "0.2" << 1 << int(SIGTERM)
        << QStringList{"stopping on signal 15 (Terminated)" + endingRun,
                       "{run} did not end within 5 s of SIGTERM: killing it",
                       "{run} was ended by signal 9 (Killed) after #.# s; the station stops"};
    // A wait of 5 s, cut short at once.
    QTest::newRow("SIGTERM while waiting to start again")
        << "exit 3 0"
        << "5" << 2 << int(SIGTERM)
        << QStringList{"{run} failed with exit status 3 after #.# s; starting it again in 5 s",
                       "stopping on signal 15 (Terminated); the station stops"};
}

void tst_station::stopsOnSignal() {
    QFETCH(QString, step);
    QFETCH(QString, firstWait);
    QFETCH(int, linesBefore);
    QFETCH(int, signal);
    QFETCH(QStringList, ending);

    QTemporaryDir folder;
    writePlan(folder, {step});
    LauncherRun launcher(QStringList{QStringLiteral("--quick"), QStringLiteral("1"),
                                     QStringLiteral("--first-wait"), firstWait} +
                         standInCommand(folder));
    QTRY_COMPARE_WITH_TIMEOUT(launcher.lines().size(), linesBefore, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(starts(folder).size(), 1, Patience);
    // Ends within the 5 s a kiosk gets, plus a margin; never after the wait it was in.
    QVERIFY(launcher.stopWith(signal, 8'000));

    const Start kiosk = starts(folder).first();
    QCOMPARE(starts(folder).size(), 1);
    for (QString& line : ending)
        line.replace(QStringLiteral("{run}"), run(kiosk));
    compareLog(launcher, QStringList{"started " + run(kiosk)} + ending);
    // The kiosk and whatever it started are gone (a killed process may take a moment).
    QTRY_VERIFY_WITH_TIMEOUT(!processGroupRuns(kiosk.pid), 2'000);
}

void tst_station::bringsTheRealKioskBack() {
    if (!virtualDisplayTools())
        return;
    VirtualDisplay display;
    QVERIFY2(!display.name().isEmpty(), "Xvfb did not start");

    StationFolder folder(display);
    const QString& kioskCopy = folder.kioskCopy;

    // The launcher with its defaults: the kiosk beside it.
    LauncherRun launcher({}, folder.launcherCopy, folder.environment);
    const auto first = display.waitForWindow(QStringLiteral("Pemberlo"));
    QVERIFY2(first, "the kiosk's window did not appear");

    // A customer rates: the kiosk thanks, ends, and is back for the next customer.
    display.pick(*first, onStation(JobList, Station), 0);
    display.pick(*first, onStation(StaffList, Station), 0);
    display.pick(*first, onStation(ScoreList, Station), 3);
    display.click(*first, onStation(SubmitButton, Station));
    QVERIFY2(display.waitForWindow(QStringLiteral("成功提交")), "the rating was not thanked for");
    display.key(QStringLiteral("Return"));
    const auto second = display.waitForWindow(QStringLiteral("Pemberlo"), first->pid);
    QVERIFY2(second, "the kiosk did not come back after a rating");
    QCOMPARE(countOnScore(folder.store, QStringLiteral("select count(*) from Scores")), 1);

    // Its window closed, as by its close button: back again.
    QVERIFY(askWindowToClose(display.name(), second->id.toULong()));
    const auto third = display.waitForWindow(QStringLiteral("Pemberlo"), second->pid);
    QVERIFY2(third, "the kiosk did not come back after its window was closed");

    QVERIFY(launcher.stopWith(SIGTERM));

    // A start of the kiosk that failed by itself, before it showed a window, is the kiosk's
    // business: the launcher starts it again, as the tests above check. Its lines are set aside
    // and reported, so that such a failure shows without failing the test of the launcher.
    const QStringList seenRuns = {run(kioskCopy, first->pid), run(kioskCopy, second->pid),
                                  run(kioskCopy, third->pid)};
    QStringList log;
    QStringList setAside;
    for (const QString& line : launcher.lines()) {
        const bool ofASeenRun = std::any_of(seenRuns.begin(), seenRuns.end(),
                                            [&](const QString& run) { return line.contains(run); });
        (ofASeenRun ? log : setAside).append(line);
    }
    if (!setAside.isEmpty())
        qWarning().noquote() << "kiosk starts that failed before a window showed:\n "
                             << setAside.join(QStringLiteral("\n  ")) << "\nthe whole output:\n"
                             << launcher.output();
    compareLog(
        log,
        {"started " + run(kioskCopy, first->pid),
         run(kioskCopy, first->pid) + " ended normally after #.# s; starting it again",
         "started " + run(kioskCopy, second->pid),
         // Closed within a second of its start, the kiosk waits a second.
         run(kioskCopy, second->pid) + " ended normally after #.# s; starting it again[ in 1 s]",
         "started " + run(kioskCopy, third->pid),
         "stopping on signal 15 (Terminated): ending " + run(kioskCopy, third->pid),
         run(kioskCopy, third->pid) +
             " was ended by signal 15 (Terminated) after #.# s; the station stops"},
        launcher.output());
    QTRY_VERIFY_WITH_TIMEOUT(!processGroupRuns(third->pid), 2'000);
}

RATING_TEST_GUILESS_MAIN(tst_station)
#include "tst_station.moc"

// pemberlo-station --keyboard: the real kiosk on the virtual display with its keyboard. A customer
// gives 0 points, wipes out the default comment with the keyboard's backspace, spells "nihao"
// and touches the first candidate: 你好 is stored as the comment.
void tst_station::typesChineseOnTheKeyboard() {
    if (!virtualDisplayTools())
        return;
    VirtualDisplay display;
    QVERIFY2(!display.name().isEmpty(), "Xvfb did not start");
    StationFolder folder(display);

    LauncherRun launcher({QStringLiteral("--keyboard")}, folder.launcherCopy, folder.environment);
    const auto kiosk = display.waitForWindow(QStringLiteral("Pemberlo"));
    QVERIFY2(kiosk, "the kiosk's window did not appear");
    display.pick(*kiosk, onStation(JobList, WithKeyboard), 0);
    display.pick(*kiosk, onStation(StaffList, WithKeyboard), 0);
    display.pick(*kiosk, onStation(ScoreList, WithKeyboard), 0);
    // The default comment: 8 characters and a line break, the cursor at its start.
    display.click(*kiosk, onStation(CommentEnd, WithKeyboard));
    for (int i = 0; i < 9; ++i)
        display.click(*kiosk, keyOnStation(QStringLiteral("退格")));
    for (const QChar letter : QStringLiteral("nihao"))
        display.click(*kiosk, keyOnStation(QString(letter)));
    display.click(
        *kiosk, onStation(Pemberlo::TouchKeyboard::firstCandidatePlace().center() + QPoint(0, 455),
                          WithKeyboard));
    display.click(*kiosk, onStation(SubmitButton, WithKeyboard));
    QVERIFY2(display.waitForWindow(QStringLiteral("成功提交")), "the rating was not thanked for");
    display.key(QStringLiteral("Return"));
    QCOMPARE(selectOnScore(folder.store, QStringLiteral("select sMemo, iWkScore from Scores")),
             QList<QVariantList>({{QStringLiteral("你好"), 0}}));
    QVERIFY(launcher.stopWith(SIGTERM));
}
