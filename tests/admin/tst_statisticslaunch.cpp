// The statistics check of the administration window (Button25) and the launcher that starts the
// statistics program: the four outcomes on both engines, which connection values the check uses,
// failures in the default error box, and a real start of a stand-in for Report.

#include "Unit1.h"

#include "DbBackends.h"
#include "HelperChecks.h"
#include "IniFile.h"
#include "ProgramLauncher.h"
#include "Query.h"
#include "RatingSummary.h"
#include "ScriptedDialogs.h"
#include "Settings.h"
#include "TestMain.h"
#include "WindowTesting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using Zandrel::TForm1;

namespace {

const QString ReportProgram = QStringLiteral("Report");
const QStringList ReportArguments = {QStringLiteral("/sys")};

const ShownBox NoDatabaseBox{MessageIcon::Error, QStringLiteral("错误"),
                             QStringLiteral("服务器上还没有评分数据库，请先建立数据库并初始化！")};
const ShownBox NoTablesBox{
    MessageIcon::Warning, QStringLiteral("运行错误"),
    QStringLiteral(
        "评分数据库存在，但是相关的表不存在，请初始化数据库！\r\n\r\n同时数据库中所有数据"
        "将丢失！\r\n\r\n如果初始化失败则请删除数据库再重建和初始化数据库！")};
const ShownBox CompleteBox{
    MessageIcon::Information, QStringLiteral("提示信息"),
    QStringLiteral(
        "数据库信息完整，如果在使用查询的过程当中出现报错，请删除数据库并重建及初始化以便"
        "于使用！\r\n\r\n点击“确定”运行统计程序！")};
const ShownBox IncompleteBox{
    MessageIcon::Warning, QStringLiteral("错误提示"),
    QStringLiteral("评分数据库存在，但相关的表不全，请删除数据库再重建及初始化以便于使用！")};
const ShownBox ConnectFailedBox{MessageIcon::Error, QStringLiteral("错误"),
                                QStringLiteral("连接服务器失败，请重新配置SQL服务器信息！")};

// A server address where nothing listens: a PostgreSQL server that cannot be reached.
const QString UnreachableServer = QStringLiteral("127.0.0.1:1");

struct LaunchRequest {
    QString program;
    QStringList arguments;

    friend bool operator==(const LaunchRequest&, const LaunchRequest&) = default;
};

char* toString(const LaunchRequest& request) {
    return QTest::toString(request.program + u' ' + request.arguments.join(u' '));
}

// The real launcher, looking in a folder of the test's own before PATH (so that the real Report
// beside the test program is never started), and noting every request.
class RecordingLauncher : public ProgramLauncher {
public:
    explicit RecordingLauncher(const QString& firstFolder) : real_(firstFolder) {
        ProgramLauncher::install(this);
    }
    ~RecordingLauncher() override { ProgramLauncher::install(nullptr); }

    void startDetached(const QString& programName, const QStringList& arguments) override {
        requests << LaunchRequest{programName, arguments};
        real_.startDetached(programName, arguments);
    }

    QList<LaunchRequest> requests;

private:
    SystemProgramLauncher real_;
};

// Notes, for every box shown, how many programs had been started before it.
class LaunchWatchingDialogs : public ScriptedDialogs {
public:
    explicit LaunchWatchingDialogs(const RecordingLauncher& launcher) : launcher_(launcher) {}

    void message(MessageIcon icon, const QString& title, const QString& text) override {
        startsBeforeBox << launcher_.requests.size();
        ScriptedDialogs::message(icon, title, text);
    }

    QList<qsizetype> startsBeforeBox;

private:
    const RecordingLauncher& launcher_;
};

// A stand-in for a program: a shell script in `folder` that writes its working folder and its
// arguments, one a line, to `folder`/<name>.out once the file `folder`/go exists (made at once
// unless `waitForGo`). It waits for the file 30 seconds at most, so that a test that ended before
// making it leaves no process behind.
void writeStandIn(const QString& folder, const QString& name, bool waitForGo = false) {
    const QString out = folder + u'/' + name + QStringLiteral(".out");
    const QString go = folder + QStringLiteral("/go");
    QFile script(folder + u'/' + name);
    HELPER_VERIFY(script.open(QIODevice::WriteOnly));
    script.write(
        QStringLiteral("#!/bin/sh\n"
                       "%1"
                       "waited=0\n"
                       "while [ ! -e '%2' ]; do\n"
                       "    [ $waited -ge 600 ] && exit 1\n"
                       "    sleep 0.05; waited=$((waited + 1))\n"
                       "done\n"
                       "{ echo \"cwd=$(pwd -P)\"; for a in \"$@\"; do echo \"arg=$a\"; done; }"
                       " > '%3.tmp' && mv '%3.tmp' '%3'\n")
            .arg(waitForGo ? QString() : QStringLiteral("touch '%1'\n").arg(go), go, out)
            .toUtf8());
    script.close();
    HELPER_VERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));
}

QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString standInOutput(const QString& folder, const QString& name) {
    return readAll(folder + u'/' + name + QStringLiteral(".out"));
}

QString expectedOutput(const QStringList& arguments) {
    QString text = QStringLiteral("cwd=%1\n").arg(QDir::current().canonicalPath());
    for (const QString& argument : arguments)
        text += QStringLiteral("arg=%1\n").arg(argument);
    return text;
}

void writeSetupIni(const QString& path, const QString& serverIP, const QString& user,
                   const QString& password) {
    IniFile file(path);
    writeConnectionSettings(file, serverIP, user, password);
}

// The enabled and visible state of every control of the window.
QStringList controlStates(const QWidget& window) {
    QStringList states;
    for (const QWidget* control : window.findChildren<QWidget*>())
        if (!control->objectName().isEmpty())
            states << QStringLiteral("%1 %2 %3")
                          .arg(control->objectName())
                          .arg(control->isEnabled())
                          .arg(control->isVisibleTo(&window));
    return states;
}

void setText(TForm1& form, const char* edit, const QString& text) {
    control<QLineEdit>(form, edit)->setText(text);
}

} // namespace

Q_DECLARE_METATYPE(ShownBox)

class tst_StatisticsLaunch : public QObject {
    Q_OBJECT

private slots:
    void init();

    void launcherLooksBesideUsFirstThenOnPath_data();
    void launcherLooksBesideUsFirstThenOnPath();
    void launcherStartsDetachedInOurFolder();

    void checkOutcome_data();
    void checkOutcome();
    void pressingAgainStartsAgain_data();
    void pressingAgainStartsAgain();
    void damagedSummaryIsBuiltAgain_data();
    void damagedSummaryIsBuiltAgain();
    void failedConnectValuesAreUsed_data();
    void failedConnectValuesAreUsed();
    void serverFailureGoesToDefaultErrorBox_data();
    void serverFailureGoesToDefaultErrorBox();

private:
    std::unique_ptr<QTemporaryDir> folder_;
    QString programs_; // where the stand-in for Report lies
    QString setupIni_;
};

void tst_StatisticsLaunch::init() {
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    programs_ = folder_->filePath(QStringLiteral("programs"));
    QVERIFY(QDir().mkpath(programs_));
    setupIni_ = folder_->filePath(QStringLiteral("Setup.ini"));
}

// ---------------------------------------------------------------------------------------------
// The launcher

void tst_StatisticsLaunch::launcherLooksBesideUsFirstThenOnPath_data() {
    QTest::addColumn<bool>("besideUs");
    QTest::addColumn<bool>("onPath");
    QTest::addColumn<QString>("found"); // "beside", "path" or ""

    QTest::newRow("beside us only") << true << false << "beside";
    QTest::newRow("on PATH only") << false << true << "path";
    QTest::newRow("both: beside us wins") << true << true << "beside";
    QTest::newRow("neither") << false << false << "";
}

void tst_StatisticsLaunch::launcherLooksBesideUsFirstThenOnPath() {
    QFETCH(bool, besideUs);
    QFETCH(bool, onPath);
    QFETCH(QString, found);

    const QString beside = folder_->filePath(QStringLiteral("beside"));
    const QString onPathFolder = folder_->filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(beside));
    QVERIFY(QDir().mkpath(onPathFolder));
    if (besideUs)
        writeStandIn(beside, ReportProgram);
    if (onPath)
        writeStandIn(onPathFolder, ReportProgram);
    // A file of that name that may not be run is passed over, in the current folder as well.
    QFile notAProgram(folder_->filePath(ReportProgram));
    QVERIFY(notAProgram.open(QIODevice::WriteOnly));
    notAProgram.close();

    const QByteArray oldPath = qgetenv("PATH");
    const auto restorePath = qScopeGuard([&] { qputenv("PATH", oldPath); });
    qputenv("PATH", QFile::encodeName(onPathFolder + QStringLiteral(":/usr/bin:/bin")));
    const QString oldFolder = QDir::currentPath();
    const auto restoreFolder = qScopeGuard([&] { QDir::setCurrent(oldFolder); });
    QVERIFY(QDir::setCurrent(folder_->path()));

    const SystemProgramLauncher launcher(beside);
    const QString expected = found == u"beside" ? beside + u'/' + ReportProgram
                             : found == u"path" ? onPathFolder + u'/' + ReportProgram
                                                : QString();
    QCOMPARE(launcher.find(ReportProgram), expected);
    // Only a bare name is looked up.
    QCOMPARE(launcher.find(beside + u'/' + ReportProgram), QString());
}

// The program runs on its own: the launcher returns while it still waits, and it gets exactly the
// arguments given and the launcher's working folder.
void tst_StatisticsLaunch::launcherStartsDetachedInOurFolder() {
    writeStandIn(programs_, ReportProgram, true);
    SystemProgramLauncher launcher(programs_);

    launcher.startDetached(ReportProgram, {QStringLiteral("/sys"), QStringLiteral("a b")});
    QVERIFY(standInOutput(programs_, ReportProgram).isEmpty());

    QFile go(programs_ + QStringLiteral("/go"));
    QVERIFY(go.open(QIODevice::WriteOnly));
    go.close();
    QTRY_COMPARE_WITH_TIMEOUT(standInOutput(programs_, ReportProgram),
                              expectedOutput({QStringLiteral("/sys"), QStringLiteral("a b")}),
                              10000);

    // A program that is nowhere to be found is passed over without a failure.
    QVERIFY_THROWS_NO_EXCEPTION(launcher.startDetached(QStringLiteral("NoSuchProgram"), {}));
}

// ---------------------------------------------------------------------------------------------
// The check

namespace {

enum class DatabaseState { Absent, NoTables, OneTable, TwoTables, Complete };

// Puts score on `db` into `state`; the complete one also has a job, so that it is in use.
void prepareScore(const DbBackend& db, DatabaseState state) {
    switch (state) {
    case DatabaseState::Absent:
        dropScoreIfPresent(db);
        return;
    case DatabaseState::NoTables:
        createEmptyScore(db);
        return;
    case DatabaseState::OneTable:
        createInitialisedScore(db);
        execOnScore(db, QStringLiteral("drop table Scores"));
        execOnScore(db, QStringLiteral("drop table WkInfo"));
        return;
    case DatabaseState::TwoTables:
        createInitialisedScore(db);
        execOnScore(db, QStringLiteral("drop table WkInfo"));
        return;
    case DatabaseState::Complete:
        createInitialisedScore(db);
        return;
    }
}

} // namespace

void tst_StatisticsLaunch::checkOutcome_data() {
    addBackendColumn();
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("reportPresent");
    QTest::addColumn<ShownBox>("box");
    QTest::addColumn<bool>("started");

    for (const QString& backend : backendNames()) {
        const QByteArray b = backend.toUtf8();
        QTest::addRow("%s: no database", b.constData())
            << backend << int(DatabaseState::Absent) << true << NoDatabaseBox << false;
        QTest::addRow("%s: database without tables", b.constData())
            << backend << int(DatabaseState::NoTables) << true << NoTablesBox << false;
        QTest::addRow("%s: one table", b.constData())
            << backend << int(DatabaseState::OneTable) << true << IncompleteBox << false;
        QTest::addRow("%s: two tables", b.constData())
            << backend << int(DatabaseState::TwoTables) << true << IncompleteBox << false;
        QTest::addRow("%s: complete", b.constData())
            << backend << int(DatabaseState::Complete) << true << CompleteBox << true;
        QTest::addRow("%s: complete, Report missing", b.constData())
            << backend << int(DatabaseState::Complete) << false << CompleteBox << true;
    }
}

// Before any connect attempt the check uses the values read from Setup.ini; it shows one box,
// starts Report /sys only after the information box, leaves the query closed and changes no
// control.
void tst_StatisticsLaunch::checkOutcome() {
    FETCH_BACKEND(db);
    QFETCH(int, state);
    QFETCH(bool, reportPresent);
    QFETCH(ShownBox, box);
    QFETCH(bool, started);

    QVERIFY_THROWS_NO_EXCEPTION(prepareScore(db, DatabaseState(state)));
    if (reportPresent)
        writeStandIn(programs_, ReportProgram);
    writeSetupIni(setupIni_, db.serverIP, db.user, db.password);
    RecordingLauncher launcher(programs_);
    LaunchWatchingDialogs dialogs(launcher);
    TForm1 form(setupIni_);
    QCOMPARE(dialogs.boxes(), QList<ShownBox>());
    const QStringList controlsBefore = controlStates(form);

    click(form, "Button25");

    QCOMPARE(dialogs.boxes(), QList<ShownBox>{box});
    QCOMPARE(dialogs.startsBeforeBox, QList<qsizetype>{0});
    const QList<LaunchRequest> expectedStarts =
        started ? QList<LaunchRequest>{{ReportProgram, ReportArguments}} : QList<LaunchRequest>();
    QCOMPARE(launcher.requests, expectedStarts);
    QCOMPARE(form.connStr(), db.serverConnStr());
    QVERIFY(!form.query().isOpen());
    // The statement last run: the probe for score, or, where score exists, the count of tables.
    const bool embedded = db.engine == EngineKind::Embedded;
    const QString probe = embedded ? "find database score"
                                   : "select datname from pg_database where datname = 'score'";
    const QString tableCount = embedded ? "select name from score.dbo.sqlite_master "
                                          "where lower(name) in ('jobs', 'scores', 'wkinfo')"
                                        : "select relname from score.dbo.pg_class "
                                          "where relnamespace = 'public'::regnamespace "
                                          "and lower(relname) in ('jobs', 'scores', 'wkinfo')";
    QCOMPARE(form.query().sql(),
             DatabaseState(state) == DatabaseState::Absent ? probe : tableCount);
    QCOMPARE(controlStates(form), controlsBefore);
    if (started && reportPresent)
        QTRY_COMPARE_WITH_TIMEOUT(standInOutput(programs_, ReportProgram),
                                  expectedOutput(ReportArguments), 10000);
}

void tst_StatisticsLaunch::pressingAgainStartsAgain_data() {
    addBackendColumn();
    addBackendRows();
}

// Nothing looks whether the statistics program already runs.
void tst_StatisticsLaunch::pressingAgainStartsAgain() {
    FETCH_BACKEND(db);
    QVERIFY_THROWS_NO_EXCEPTION(prepareScore(db, DatabaseState::Complete));
    writeSetupIni(setupIni_, db.serverIP, db.user, db.password);
    RecordingLauncher launcher(programs_);
    LaunchWatchingDialogs dialogs(launcher);
    TForm1 form(setupIni_);

    click(form, "Button25");
    click(form, "Button25");

    QCOMPARE(dialogs.boxes(), (QList<ShownBox>{CompleteBox, CompleteBox}));
    QCOMPARE(dialogs.startsBeforeBox, (QList<qsizetype>{0, 1}));
    QCOMPARE(launcher.requests, (QList<LaunchRequest>{{ReportProgram, ReportArguments},
                                                      {ReportProgram, ReportArguments}}));
}

void tst_StatisticsLaunch::damagedSummaryIsBuiltAgain_data() {
    addBackendColumn();
    addBackendRows();
}

// A complete database whose summary of the ratings lost a table: the check says the database is
// complete, as it is, takes out what is left of the summary and starts building it again before
// the statistics program starts; the statistics program builds the rest. Kiosk and deletions
// worked meanwhile all the same (tst_ratingsummary).
void tst_StatisticsLaunch::damagedSummaryIsBuiltAgain() {
    FETCH_BACKEND(db);
    QVERIFY_THROWS_NO_EXCEPTION(prepareScore(db, DatabaseState::Complete));
    QVERIFY_THROWS_NO_EXCEPTION(execOnScore(db, QStringLiteral("drop table RatingDays")));
    const auto summaryState = [&] {
        Query query;
        query.setConnStr(db.dbConnStr());
        return RatingSummary::state(query);
    };
    QCOMPARE(summaryState(), RatingSummary::State::Damaged);
    writeSetupIni(setupIni_, db.serverIP, db.user, db.password);
    RecordingLauncher launcher(programs_);
    LaunchWatchingDialogs dialogs(launcher);
    TForm1 form(setupIni_);

    click(form, "Button25");

    QCOMPARE(dialogs.boxes(), QList<ShownBox>{CompleteBox});
    QCOMPARE(launcher.requests, (QList<LaunchRequest>{{ReportProgram, ReportArguments}}));
    QCOMPARE(summaryState(), RatingSummary::State::Building);
    QCOMPARE(form.connStr(), db.serverConnStr());
}

void tst_StatisticsLaunch::failedConnectValuesAreUsed_data() {
    addBackendColumn();
    addBackendRows();
}

// Setup.ini leads to a complete database, but the operator's last connect attempt went to a
// server that cannot be reached: the check uses the values of that attempt and fails with it.
void tst_StatisticsLaunch::failedConnectValuesAreUsed() {
    FETCH_BACKEND(db);
    QVERIFY_THROWS_NO_EXCEPTION(prepareScore(db, DatabaseState::Complete));
    writeStandIn(programs_, ReportProgram);
    writeSetupIni(setupIni_, db.serverIP, db.user, db.password);
    RecordingLauncher launcher(programs_);
    LaunchWatchingDialogs dialogs(launcher);
    TForm1 form(setupIni_);

    setText(form, "Edit1", UnreachableServer);
    setText(form, "Edit2", QStringLiteral("operator"));
    setText(form, "Edit3", QStringLiteral("typed-password"));
    click(form, "Button2");
    QCOMPARE(dialogs.boxes(), QList<ShownBox>{ConnectFailedBox});
    dialogs.clear();

    click(form, "Button25");

    QCOMPARE(form.connStr(), ServerConnStr(UnreachableServer, QStringLiteral("operator"),
                                           QStringLiteral("typed-password")));
    QCOMPARE(dialogs.boxes().size(), 1);
    const ShownBox shown = dialogs.boxes().constFirst();
    QCOMPARE(shown.icon, MessageIcon::Error);
    QCOMPARE(shown.title, QCoreApplication::applicationName());
    QVERIFY(!shown.text.contains(QStringLiteral("typed-password")));
    QCOMPARE(launcher.requests, QList<LaunchRequest>());
    QVERIFY(!form.query().isOpen());
}

void tst_StatisticsLaunch::serverFailureGoesToDefaultErrorBox_data() {
    QTest::addColumn<QString>("failure");
    QTest::newRow("postgres: no server at the address") << "unreachable";
    QTest::newRow("postgres: login refused") << "refused";
}

// The check catches nothing: the failure's own text (with a full stop) in the default error box,
// titled with the program's name; nothing started, and the program goes on.
void tst_StatisticsLaunch::serverFailureGoesToDefaultErrorBox() {
    QFETCH(QString, failure);
    const QString wrongPassword = QStringLiteral("not-the-password-42");
    if (failure == u"unreachable") {
        writeSetupIni(setupIni_, UnreachableServer, QStringLiteral("sa"), wrongPassword);
    } else {
        REQUIRE_BACKEND(db, QStringLiteral("postgres"));
        writeSetupIni(setupIni_, db.serverIP, db.user, wrongPassword);
    }
    writeStandIn(programs_, ReportProgram);
    RecordingLauncher launcher(programs_);
    LaunchWatchingDialogs dialogs(launcher);
    TForm1 form(setupIni_);

    click(form, "Button25");

    QCOMPARE(dialogs.boxes().size(), 1);
    const ShownBox shown = dialogs.boxes().constFirst();
    QCOMPARE(shown.icon, MessageIcon::Error);
    QCOMPARE(shown.title, QCoreApplication::applicationName());
    QVERIFY2(shown.text.size() > 1 && shown.text.endsWith(u'.'), qPrintable(shown.text));
    QVERIFY2(!shown.text.contains(wrongPassword), qPrintable(shown.text));
    QCOMPARE(launcher.requests, QList<LaunchRequest>());
    QVERIFY(!form.query().isOpen());
}

RATING_TEST_MAIN(tst_StatisticsLaunch)
#include "tst_statisticslaunch.moc"
