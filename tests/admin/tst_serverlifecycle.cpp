// The server group of the administration window on both engines: connect, create, drop and
// initialise the database score, the group's three states, and opening the maintenance areas.

#include "ConnStr.h"
#include "Database.h"
#include "DbBackends.h"
#include "Query.h"
#include "ScriptedDialogs.h"
#include "TestMain.h"
#include "Unit1.h"
#include "WindowTesting.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using Zandrel::TForm1;

namespace {

// Works a real TForm1 through its named controls on each back end and compares what the operator
// would meet: the boxes shown, whole, against the constants below, and the enabled states, folded
// by groupState() into one line of text. Apart from the failed connect test, each test first
// brings the database score into a known condition through the back end helpers, then opens a
// window on a Setup.ini path in a fresh temporary folder. A click that asks a question needs its
// answer queued in ScriptedDialogs beforehand, and clear() comes before a step whose boxes are
// compared alone.
const ShownBox ConnectFailed{MessageIcon::Error, "错误",
                             "连接服务器失败，请重新配置SQL服务器信息！"};
const ShownBox Created{MessageIcon::Information, "提示", "建立数据库成功！"};
const ShownBox CreateFailed{MessageIcon::Error, "错误提示",
                            "建立数据库失败，请检查服务器上是否存在数据库score并且数据库中是否存在"
                            "数据以及是否对SQL数据库有操作权限!"};
const ShownBox DropQuestion{MessageIcon::Question, "确定删除数据库",
                            "确定要删除数据库吗？\r\n\r\n删除数据库将丢失所有原数据！"};
const ShownBox Dropped{MessageIcon::Warning, "提示",
                       "删除数据库成功！所有原数据全部丢失，需要重新配置！"};
const ShownBox DropFailed{MessageIcon::Error, "错误提示",
                          "删除数据库出错，请检查服务器上是否存在数据库score以及对SQL服务器是否"
                          "有操作权限!"};
const ShownBox Initialised{MessageIcon::Information, "提示", "初始化数据库成功！"};
const ShownBox InitialiseFailed{MessageIcon::Error, "错误提示",
                                "初始化数据库失败！请检查数据库是否存在，以及数据库中是否存在表"
                                "Scores，Jobs，WkInfo!同时确定对SQL服务器是否有操作权限！"};
const ShownBox JobsOpened{MessageIcon::Information, "提示", "现在可以对职务进行维护了！"};
const ShownBox StaffOpened{MessageIcon::Information, "提示", "现在可以对工作人员信息进行维护了！"};

// The three states of the server group: not connected (only the fields, save and connect),
// connected (create, drop, initialise and the two opening buttons) and maintaining (the opening
// buttons and the areas opened).
const QString NotConnected = QStringLiteral("fields on, create/drop/init off, open off, "
                                            "jobs off, staff off");
const QString Connected = QStringLiteral("fields off, create/drop/init on, open on, "
                                         "jobs off, staff off");
// With jobs open and staff closed this gives "fields off, create/drop/init off, open on, jobs on,
// staff off". Opening one area leaves the other closed, so the two flags are independent.
QString maintaining(bool jobs, bool staff) {
    return QStringLiteral("fields off, create/drop/init off, open on, jobs %1, staff %2")
        .arg(jobs ? "on" : "off", staff ? "on" : "off");
}

// "on" or "off" when all the named controls agree, "mixed" otherwise.
QString together(QWidget& form, std::initializer_list<const char*> names) {
    // isEnabled() in Qt also takes the parents into account, so a control inside a disabled group
    // box counts as off even if its own flag is set.
    int on = 0;
    for (const char* name : names)
        on += control<QWidget>(form, name)->isEnabled() ? 1 : 0;
    // With two of three buttons enabled the count is 2, neither 3 nor 0, and the result "mixed"
    // matches none of the expected states, so a half switched set fails the comparison. An empty
    // list would read as "on"; the callers pass at least one name.
    return on == int(names.size()) ? "on" : on == 0 ? "off" : "mixed";
}

// The result is compared as plain text with NotConnected, Connected and maintaining(), so the
// wording, the order and the commas here must be changed together with theirs.
QString groupState(QWidget& form) {
    return QStringLiteral("fields %1, create/drop/init %2, open %3, jobs %4, staff %5")
        .arg(together(form, {"Edit1", "Edit2", "Edit3", "Button1", "Button2"}),
             together(form, {"Button3", "Button4", "Button5"}),
             together(form, {"Button6", "Button7"}), together(form, {"GroupBox2"}),
             together(form, {"GroupBox3"}));
}

// Asks over the server's connection string and with a query of its own, so the answer can be had
// while score is absent and does not depend on what the window is connected to.
bool scoreExists(const DbBackend& db) {
    Query query;
    query.setConnStr(db.serverConnStr());
    return Database::probeScore(query);
}

} // namespace

class tst_ServerLifecycle : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void transitions_data();
    void transitions();
    // Qt Test runs a function once for each row its _data partner adds; here a row is just a back
    // end.
    void connectWithoutScore_data() {
        addBackendColumn();
        addBackendRows();
    }
    void connectWithoutScore();
    void failedConnectKeepsTypedValues_data();
    void failedConnectKeepsTypedValues();
    void lifecycle_data() {
        addBackendColumn();
        addBackendRows();
    }
    void lifecycle();
    void openWithoutTables_data();
    void openWithoutTables();

private:
    // The caller owns the window. It works on iniPath_, so init() must have run first.
    std::unique_ptr<TForm1> openWindow();
    void type(TForm1& form, const QString& address, const QString& login, const QString& password);
    void typeBackend(TForm1& form, const DbBackend& db) {
        type(form, db.serverIP, db.user, db.password);
    }

    // Replaced before each row, which removes the folder of the row before, so no row can find
    // settings saved by an earlier one.
    std::unique_ptr<QTemporaryDir> dir_;
    // Only a path inside dir_; the file itself is not created here, which lets tests check that
    // connecting alone writes none.
    QString iniPath_;
};

// openWithoutTables() expects this same name as the title of the default error box.
void tst_ServerLifecycle::initTestCase() {
    QApplication::setApplicationName(QStringLiteral("Zandrel"));
}

// Runs before each data row, not once per function. If the folder cannot be made, the failed check
// here keeps Qt Test from running the row.
void tst_ServerLifecycle::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    iniPath_ = dir_->filePath(QStringLiteral("Setup.ini"));
}

std::unique_ptr<TForm1> tst_ServerLifecycle::openWindow() {
    auto form = std::make_unique<TForm1>(iniPath_);
    form->show();
    return form;
}

void tst_ServerLifecycle::type(TForm1& form, const QString& address, const QString& login,
                               const QString& password) {
    // setText() replaces the content whether or not the field is enabled, so the helper itself
    // does not show that the operator could type there.
    control<QLineEdit>(form, "Edit1")->setText(address);
    control<QLineEdit>(form, "Edit2")->setText(login);
    control<QLineEdit>(form, "Edit3")->setText(password);
}

void tst_ServerLifecycle::transitions_data() {
    addBackendColumn();
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("state");
    // Each row is a road of events and the state at its end. In the create, initialise, drop row
    // the first two steps meet a database that already has its tables; the buttons' states must
    // stay the same whether a step succeeds or fails.
    const struct {
        const char* name;
        QStringList events;
        QString state;
    } rows[] = {
        {"at start", {}, NotConnected},
        {"save", {"save"}, NotConnected},
        {"connect", {"connect"}, Connected},
        {"failed connect", {"bad connect"}, NotConnected},
        {"failed, then good connect", {"bad connect", "connect"}, Connected},
        {"create, drop, initialise", {"connect", "create", "initialise", "drop"}, Connected},
        {"open jobs", {"connect", "jobs"}, maintaining(true, false)},
        {"open staff", {"connect", "staff"}, maintaining(false, true)},
        {"open both", {"connect", "staff", "jobs"}, maintaining(true, true)},
        {"open jobs twice", {"connect", "jobs", "jobs"}, maintaining(true, false)},
    };
    // Every road is run on every back end, ten rows for each, with the back end's name in front of
    // the tag so that a failure tells which engine it was.
    for (const QString& backend : backendNames()) {
        for (const auto& row : rows)
            QTest::newRow(qPrintable(backend + ": " + row.name))
                << backend << row.events << row.state;
    }
}

// The group's states after each road through its buttons, on a database with its tables.
void tst_ServerLifecycle::transitions() {
    FETCH_BACKEND(db);
    QFETCH(QStringList, events);
    QFETCH(QString, state);
    // Rebuilt for every row, because a road with "drop" in it leaves no score for the next.
    QVERIFY_THROWS_NO_EXCEPTION(createInitialisedScore(db));

    ScriptedDialogs dialogs;
    auto form = openWindow();
    // Checked before any event, so that the state at the end can be put down to the events.
    QCOMPARE(groupState(*form), NotConnected);
    for (const QString& event : events) {
        if (event == "bad connect") {
            // The embedded engine's address is a folder, so a missing folder makes its connection
            // fail; the other engine keeps the right address and fails on the altered password.
            const bool embedded = db.engine == EngineKind::Embedded;
            type(*form, embedded ? dir_->filePath("no-such-store") : db.serverIP, db.user,
                 db.password + "-wrong");
            click(*form, "Button2");
        } else if (event == "connect") {
            typeBackend(*form, db);
            click(*form, "Button2");
        } else if (event == "save") {
            typeBackend(*form, db);
            // An empty password makes saving ask for confirmation first. The answer is queued only
            // in that case, since one left over would fail the count of unused answers at the end.
            if (db.password.isEmpty())
                dialogs.expectQuestion(true);
            click(*form, "Button1");
        } else if (event == "create") {
            click(*form, "Button3");
        } else if (event == "drop") {
            // Dropping asks for confirmation; the Yes must be waiting before the click.
            dialogs.expectQuestion(true);
            click(*form, "Button4");
        } else if (event == "initialise") {
            click(*form, "Button5");
        } else if (event == "jobs") {
            click(*form, "Button6");
        } else if (event == "staff") {
            click(*form, "Button7");
        } else {
            // A misspelt event in the table stops the row here instead of being passed over and
            // leaving a shorter road that might still match.
            QFAIL(qPrintable("unknown event " + event));
        }
    }
    QCOMPARE(groupState(*form), state);
    QCOMPARE(dialogs.unusedAnswers(), 0);
}

// A server without the database score accepts the connection: no message, the next buttons
// unlocked, the typed values in the program state, and nothing written to Setup.ini.
void tst_ServerLifecycle::connectWithoutScore() {
    FETCH_BACKEND(db);
    // Removes what an earlier row or test may have left, as the helper accepts a score that is
    // already absent.
    QVERIFY_THROWS_NO_EXCEPTION(dropScoreIfPresent(db));

    ScriptedDialogs dialogs;
    auto form = openWindow();
    typeBackend(*form, db);
    click(*form, "Button2");

    QVERIFY(dialogs.boxes().isEmpty());
    QCOMPARE(groupState(*form), Connected);
    QCOMPARE(form->serverIP(), db.serverIP);
    QCOMPARE(form->loginUser(), db.user);
    QCOMPARE(form->loginPassword(), db.password);
    // Without score the window holds the server's own connection string; in lifecycle() the same
    // window moves to that of the database once it is initialised.
    QCOMPARE(form->connStr(), db.serverConnStr());
    QVERIFY(!QFile::exists(iniPath_));
}

// Each row names one back end instead of running on all, because the ways to fail differ: a
// missing folder for one engine, a wrong password or a closed port for the other.
void tst_ServerLifecycle::failedConnectKeepsTypedValues_data() {
    addBackendColumn();
    QTest::addColumn<QString>("address"); // "" for the back end's own
    QTest::addColumn<QString>("password");
    QTest::newRow("embedded: missing store folder") << "sqlite"
                                                    << "/no/such/rating/store"
                                                    << "";
    QTest::newRow("postgres: wrong password") << "postgres"
                                              << ""
                                              << "wrong-password";
    QTest::newRow("postgres: nothing listening") << "postgres"
                                                 << "127.0.0.1:1"
                                                 << "any-password";
}

// The fixed message, never the server's text; the fields stay editable and the program state
// holds the values that failed. Mending them and connecting again then succeeds.
void tst_ServerLifecycle::failedConnectKeepsTypedValues() {
    FETCH_BACKEND(db);
    QFETCH(QString, address);
    QFETCH(QString, password);
    // An empty address in the row means that only the password is wrong, so the back end's real
    // address is typed.
    const QString failingAddress = address.isEmpty() ? db.serverIP : address;

    ScriptedDialogs dialogs;
    auto form = openWindow();
    type(*form, failingAddress, db.user, password);
    click(*form, "Button2");

    // Comparing the whole list also rules out a second box with the server's own text.
    QCOMPARE(dialogs.boxes(), QList<ShownBox>{ConnectFailed});
    QCOMPARE(groupState(*form), NotConnected);
    QCOMPARE(control<QLineEdit>(*form, "Edit1")->text(), failingAddress);
    QCOMPARE(control<QLineEdit>(*form, "Edit3")->text(), password);
    QCOMPARE(form->serverIP(), failingAddress);
    QCOMPARE(form->loginUser(), db.user);
    QCOMPARE(form->loginPassword(), password);
    QVERIFY(!QFile::exists(iniPath_));

    // Forgets the box of the failed attempt, so the empty list below speaks for the second attempt
    // alone.
    dialogs.clear();
    typeBackend(*form, db);
    click(*form, "Button2");
    QVERIFY(dialogs.boxes().isEmpty());
    QCOMPARE(groupState(*form), Connected);
}

// absent -> created -> initialised -> dropped, with each step's failure when repeated or out of
// order. None of them changes a control.
void tst_ServerLifecycle::lifecycle() {
    FETCH_BACKEND(db);
    QVERIFY_THROWS_NO_EXCEPTION(dropScoreIfPresent(db));
    ScriptedDialogs dialogs;
    auto form = openWindow();
    typeBackend(*form, db);
    click(*form, "Button2");
    QCOMPARE(groupState(*form), Connected);

    // Clicks one button and tells whether exactly these boxes came, in this order, with the group
    // still connected. It returns a bool so that QVERIFY2 in the test itself can stop the run and
    // name the step.
    const auto step = [&](const char* button, std::initializer_list<ShownBox> expected) {
        dialogs.clear();
        click(*form, button);
        return dialogs.boxes() == QList<ShownBox>(expected) && groupState(*form) == Connected;
    };

    QVERIFY2(step("Button5", {InitialiseFailed}), "initialise before create");
    // Queued before step(), whose clear() forgets the recorded boxes but must leave waiting
    // answers in place.
    dialogs.expectQuestion(true);
    QVERIFY2(step("Button4", {DropQuestion, DropFailed}), "drop when absent");
    QVERIFY2(step("Button3", {Created}), "create");
    QVERIFY(scoreExists(db));
    QVERIFY2(step("Button3", {CreateFailed}), "create twice");
    QVERIFY2(step("Button5", {Initialised}), "initialise");
    // By now the window works on score itself and no longer on the server's default connection.
    QCOMPARE(form->connStr(), db.dbConnStr());
    // Initialising seeds three jobs. The same count after the repeated attempt below shows that
    // the failed one added none.
    QCOMPARE(scalarOnScore(db, "select count(*) from jobs").toInt(), 3);
    QVERIFY2(step("Button5", {InitialiseFailed}), "initialise twice");
    QCOMPARE(scalarOnScore(db, "select count(*) from jobs").toInt(), 3);

    // Answering No must end after the question: no result box, and score still there.
    dialogs.expectQuestion(false);
    QVERIFY2(step("Button4", {DropQuestion}), "drop answered No");
    QVERIFY(scoreExists(db));
    dialogs.expectQuestion(true);
    QVERIFY2(step("Button4", {DropQuestion, Dropped}), "drop");
    // With score gone the window must fall back to the server's connection string, or a later
    // create would try to connect to a missing database.
    QCOMPARE(form->connStr(), db.serverConnStr());
    QVERIFY(!scoreExists(db));
    QCOMPARE(dialogs.unusedAnswers(), 0);
}

void tst_ServerLifecycle::openWithoutTables_data() {
    addBackendColumn();
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("group");
    // Each opening button is paired with the group box it unlocks: Button6 with GroupBox2, Button7
    // with GroupBox3.
    for (const QString& backend : backendNames()) {
        QTest::newRow(qPrintable(backend + ": jobs")) << backend << "Button6"
                                                      << "GroupBox2";
        QTest::newRow(qPrintable(backend + ": staff")) << backend << "Button7"
                                                       << "GroupBox3";
    }
}

// The area opens and says so, then the reload fails into the default error box; the area stays
// open and the database can no longer be created, dropped or initialised.
void tst_ServerLifecycle::openWithoutTables() {
    FETCH_BACKEND(db);
    QFETCH(QString, button);
    QFETCH(QString, group);
    // Score exists but has no tables, so opening can connect to it and then fails on reading the
    // list.
    QVERIFY_THROWS_NO_EXCEPTION(createEmptyScore(db));
    ScriptedDialogs dialogs;
    auto form = openWindow();
    typeBackend(*form, db);
    click(*form, "Button2");
    dialogs.clear();

    click(*form, qPrintable(button));
    // The order matters: the notice that the area is open comes first, the error of the reload
    // second.
    QCOMPARE(dialogs.boxes().size(), 2);
    QCOMPARE(dialogs.boxes().at(0), button == "Button6" ? JobsOpened : StaffOpened);
    const ShownBox failure = dialogs.boxes().at(1);
    QCOMPARE(failure.icon, MessageIcon::Error);
    QCOMPARE(failure.title, QStringLiteral("Zandrel"));
    // The text comes from the engine and differs between the two, so only its presence is checked.
    QVERIFY(!failure.text.isEmpty());
    // Every string contains the empty string, so without this condition a back end with no
    // password would fail here. Otherwise the error text must not give the password away.
    if (!db.password.isEmpty())
        QVERIFY2(!failure.text.contains(db.password), qPrintable(failure.text));
    QVERIFY(control<QGroupBox>(*form, qPrintable(group))->isEnabled());
    QCOMPARE(groupState(*form), maintaining(group == "GroupBox2", group == "GroupBox3"));
    QCOMPARE(form->connStr(), db.dbConnStr());
}

// The include after this brings in the meta-object code of the Q_OBJECT class, which is needed
// because the class is declared in a source file and not in a header.
RATING_TEST_MAIN(tst_ServerLifecycle)
#include "tst_serverlifecycle.moc"
