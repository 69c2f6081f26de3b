// The job-title group of the administration window on both engines: the reload, each handler's
// enabled states, fields and messages, adding, renaming and deleting jobs with and without their
// staff and ratings, and a job that another operator changed meanwhile.

#include "AdminSql.h"
#include "ConnStr.h"
#include "DbBackends.h"
#include "EventGuard.h"
#include "Fixtures.h"
#include "ProgramLauncher.h"
#include "ScriptedDialogs.h"
#include "SharedSql.h"
#include "TestMain.h"
#include "Unit1.h"
#include "WindowTesting.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

// The events table passes its expected boxes through QTest::addColumn and QFETCH, which need a
// metatype. Declaring the element type also covers the QList<ShownBox> that the column holds.
Q_DECLARE_METATYPE(ShownBox)

using Zandrel::TForm1;

namespace {

// One character more than the title field takes. Each 职 is a single QChar, so left(50) cuts it to
// exactly the longest title that can be stored.
const QString Title51 = QString(51, QChar(u'职'));

// The expected boxes spell out icon, caption and full text, so a reworded message in the window
// fails the comparison until it is changed here too.
const ShownBox NoJobs{MessageIcon::Warning, "提示", "没有职务记录，请添加！"};
const ShownBox SelectToModify{MessageIcon::Error, "错误", "请先选择要修改的职务！"};
// Button11 shows this when it does enter the modifying state, so tests that go on to save must
// clear it before they compare boxes.
const ShownBox ModifyNotice{MessageIcon::Warning, "提示信息",
                            "修改职务数据只能修改职务名称，如果要修改职务编号，请将该职务删除再重新"
                            "添加！"};
const ShownBox FillInFirst{MessageIcon::Error, "错误", "请先填写职务编号和职务名称！"};
const ShownBox TitleEmpty{MessageIcon::Error, "错误", "职务名称不能为空，请先填写再修改！"};
const ShownBox Renamed{MessageIcon::Information, "提示", "职务名称修改成功！"};
const ShownBox RenameFailed{MessageIcon::Error, "错误",
                            "修改职务名称失败，请检查登录数据库服务器的用户名是否有修改数据库的"
                            "权限！"};
const ShownBox SelectToDelete{MessageIcon::Error, "错误", "请先选择要删除的职务！"};
const ShownBox DataDeleted{MessageIcon::Information, "提示",
                           "成功从人员数据和评分数据中删除该职务的所有数据！"};
const ShownBox DeleteFailed{MessageIcon::Error, "错误",
                            "删除数据失败，请检查连接数据库的登录名是否有删除数据的权限！"};
// Shown when the statement ran but the job was no longer there as the window knew it; a statement
// that the server rejects leads to RenameFailed in the rename case.
const ShownBox RecordGone{MessageIcon::Error, "错误", "记录不存在或已被修改，请刷新后重试！"};
const ShownBox StaffIncomplete{MessageIcon::Error, "错误", "请将工作人员信息填写完整！"};

ShownBox added(const QString& title) {
    return {MessageIcon::Information, "提示", "添加职务 “" + title + "” 成功！"};
}
ShownBox addFailed(const QString& title) {
    return {MessageIcon::Error, "错误",
            "添加职务 “" + title +
                "” 失败！不能添加重复的职务编号！\r\n\r\n同时请检查登录数据库服务器的用户名是否有"
                "修改数据库的权限！"};
}
ShownBox deleteQuestion(const QString& number, const QString& title) {
    return {
        MessageIcon::Question, "询问",
        "警告:\r\n\r\n删除职务将影响工作人员数据和评分数据，请谨慎操作！\r\n\r\n确定要删除\r\n\r\n"
        "职务编号为:" +
            number + "\r\n职务名称为:" + title + "\r\n\r\n的职务吗？"};
}
// Asked only after the job itself is deleted, as its wording says. Answering No therefore keeps
// the staff and ratings but does not bring the job back.
ShownBox dataQuestion(const QString& number, const QString& title) {
    return {MessageIcon::Question, "询问",
            "成功删除\r\n\r\n职务编号为:" + number + "\r\n职务名称为:" + title +
                "\r\n\r\n的职务，是否从人员数据和评分数据中删除该职务的数据？"};
}

// The controls whose enabled state carries the group's editing state: the two fields, then add,
// delete, modify, save new, save change and cancel.
const char* const EditingControls[] = {"Edit4",    "Edit5",    "Button9",  "Button10",
                                       "Button11", "Button12", "Button13", "Button14"};

// Gives one character per entry of EditingControls, in that order: "11000101" means both fields,
// Button12 and Button14 are enabled and the other four are not.
QString enabledStates(QWidget& form) {
    return enabledStates(form, EditingControls);
}

void setEnabledStates(QWidget& form, bool enabled) {
    setEnabledStates(form, EditingControls, enabled);
}

QString fields(QWidget& form) {
    return control<QLineEdit>(form, "Edit4")->text() + "|" +
           control<QLineEdit>(form, "Edit5")->text();
}

// Takes the same form that fields() returns, so "|" empties both fields. value() yields an empty
// string for a missing part, and setText works on disabled fields too, which the events test needs
// in its first round.
void setFields(QWidget& form, const QString& fields) {
    const QStringList parts = fields.split(u'|');
    control<QLineEdit>(form, "Edit4")->setText(parts.value(0));
    control<QLineEdit>(form, "Edit5")->setText(parts.value(1));
}

// Joins the cells of each row with one blank, giving "001 收银员" for a job. jobsOnServer() builds
// the same form, so the two lists can be compared directly, order included.
QStringList listRows(QTreeWidget* list) {
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int column = 0; column < list->columnCount(); ++column)
            cells << list->topLevelItem(i)->text(column);
        rows << cells.join(u' ');
    }
    return rows;
}

QStringList comboEntries(QComboBox* combo) {
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i)
        entries << combo->itemText(i);
    return entries;
}

// The jobs as the server returns them to the reload's own statement.
QStringList jobsOnServer(const DbBackend& db) {
    QStringList rows;
    // Runs the statement the program itself uses, so the expected order comes from the server and
    // no sort order is assumed here. Column 0 is the number, column 1 the title.
    for (const QVariantList& row : selectOnScore(db, SharedSql::jobList()))
        rows << row.value(0).toString() + " " + row.value(1).toString();
    return rows;
}

// The click handlers of the group by button name.
void (TForm1::*handlerNamed(const QString& button))() {
    // These are called directly instead of clicked because a disabled button ignores clicks, and
    // the events test runs every handler once with all the buttons disabled.
    static const QHash<QString, void (TForm1::*)()> handlers{
        {"Button8", &TForm1::Button8Click},   {"Button9", &TForm1::Button9Click},
        {"Button10", &TForm1::Button10Click}, {"Button11", &TForm1::Button11Click},
        {"Button12", &TForm1::Button12Click}, {"Button13", &TForm1::Button13Click},
        {"Button14", &TForm1::Button14Click}};
    // value() would return a null member pointer for an unknown name, and calling through that is
    // undefined. A mistyped event name in the table stops the run here instead.
    if (!handlers.contains(button))
        qFatal("No handler for %s", qPrintable(button));
    return handlers.value(button);
}

// Installed while it lives: the statistics program is never started.
class StartsNothing : public ProgramLauncher {
public:
    // The object registers itself, so it has to stay in scope until the click that would start the
    // program has returned.
    StartsNothing() { ProgramLauncher::install(this); }
    ~StartsNothing() override { ProgramLauncher::install(nullptr); }
    void startDetached(const QString&, const QStringList&) override {}
};

} // namespace

// Qt Test calls the slot with the _data suffix first and then runs the test once for each row it
// added. The tests share no database state: each one recreates score before it opens its window,
// so they can run singly or in any order.
class tst_JobMaintenance : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    // The comma keeps the order: Qt Test wants the columns defined before the first row is added.
    void reloadFollowsServerOrder_data() { addBackendColumn(), addBackendRows(); }
    void reloadFollowsServerOrder();
    void reloadWithoutJobs_data() { addBackendColumn(), addBackendRows(); }
    void reloadWithoutJobs();
    void events_data();
    void events();
    void addRenameDelete_data();
    void addRenameDelete();
    void saveNewRefused_data();
    void saveNewRefused();
    void deleteUnderEitherConnStrForm_data();
    void deleteUnderEitherConnStrForm();
    void jobChangedElsewhere_data();
    void jobChangedElsewhere();
    void reloadEmptiesStaffJobChoice_data() { addBackendColumn(), addBackendRows(); }
    void reloadEmptiesStaffJobChoice();

private:
    // A window connected to `db` with both maintenance areas open; the boxes shown while opening
    // are forgotten.
    std::unique_ptr<TForm1> openWindow(const DbBackend& db, ScriptedDialogs& dialogs);
    // `row` is the position in the list as shown now, counted from 0. It has to exist:
    // topLevelItem() returns null outside the range, as it would for the -1 that indexOf() gives
    // when a row is not found.
    static void clickRow(TForm1& form, int row) {
        clickListRow(jobList(form), jobList(form)->topLevelItem(row));
    }
    // The leading :: is needed. Inside the class the plain name finds this member, which takes a
    // form, and hides the helper that takes a list.
    static void clickEmptyArea(TForm1& form) { ::clickEmptyArea(jobList(form)); }
    static QTreeWidget* jobList(TForm1& form) { return control<QTreeWidget>(form, "ListView1"); }
    static QTreeWidget* staffList(TForm1& form) { return control<QTreeWidget>(form, "ListView2"); }

    // Held by the fixture so the directory outlives the window, which is a local of the test and
    // was given a path inside it. The next openWindow() replaces the directory and thereby removes
    // the old one.
    std::unique_ptr<QTemporaryDir> settingsDir_;
};

void tst_JobMaintenance::initTestCase() {
    QApplication::setApplicationName(QStringLiteral("Zandrel"));
}

std::unique_ptr<TForm1> tst_JobMaintenance::openWindow(const DbBackend& db,
                                                       ScriptedDialogs& dialogs) {
    // Created before the window, whose constructor takes the settings path. A fresh directory each
    // time keeps settings from one test out of the next.
    settingsDir_ = std::make_unique<QTemporaryDir>();
    auto form = std::make_unique<TForm1>(settingsDir_->filePath(QStringLiteral("Setup.ini")));
    form->show();
    control<QLineEdit>(*form, "Edit1")->setText(db.serverIP);
    control<QLineEdit>(*form, "Edit2")->setText(db.user);
    control<QLineEdit>(*form, "Edit3")->setText(db.password);
    // The three connection fields have to be filled before this click, which connects with them;
    // the two clicks after it open the maintenance areas.
    click(*form, "Button2");
    click(*form, "Button6");
    click(*form, "Button7");
    dialogs.clear();
    return form;
}

// The list and the staff group's job choice hold the jobs in the order the server returns them;
// refreshing changes neither the fields nor the enabled states, and empties the job choice.
void tst_JobMaintenance::reloadFollowsServerOrder() {
    FETCH_BACKEND(db);
    QVERIFY_THROWS_NO_EXCEPTION(createInitialisedScore(db));
    // Removes the three seed jobs, so the four inserted below are the whole table and the size
    // check further down can expect exactly 4.
    execOnScore(db, "delete from Jobs");
    // Only the first pair is spelled out; it fixes the element type that the braced entries after
    // it are converted to. The numbers go in unsorted.
    for (const auto& [number, title] :
         {std::pair{"007", "保安"}, {"002", "网管"}, {"010", "厨师"}, {"001", "收银员"}})
        execOnScore(db, "insert into Jobs values(:n,:t)", {{":n", number}, {":t", title}});
    addStaff(db, "101", "张三", "010");

    ScriptedDialogs dialogs;
    auto form = openWindow(db, dialogs);
    // 002 is second both by insertion and by number, so this checks only that a selection fills
    // the fields. The order of all rows is checked against the server further down.
    clickRow(*form, 1);
    QCOMPARE(fields(*form), QStringLiteral("002|网管"));
    // Values that no job has: if the selection handler ran during the refresh, its job data would
    // replace them.
    setFields(*form, "x|y");
    auto* staffJob = control<QComboBox>(*form, "ComboBox3");
    // A real choice is made first, so that the -1 expected after the refresh is a change and not
    // the state the box already had.
    staffJob->setCurrentIndex(2);
    const QString states = enabledStates(*form);

    click(*form, "Button8");

    const QStringList server = jobsOnServer(db);
    // Rules out that the next comparison passes merely because both lists are empty.
    QCOMPARE(server.size(), 4);
    QCOMPARE(listRows(jobList(*form)), server);
    QStringList titles;
    // section(' ', 1) takes everything after the first blank, so "002 网管" gives "网管" and a title
    // with blanks of its own would stay whole.
    for (const QString& row : server)
        titles << row.section(u' ', 1);
    QCOMPARE(comboEntries(staffJob), titles);
    // A combo box normally makes the first entry added to it current, so having entries and index
    // -1 together means the reload cleared the choice after filling it.
    QCOMPARE(staffJob->currentIndex(), -1);
    // Emptying the list was the program's doing: the selection handler did not run.
    QCOMPARE(fields(*form), QStringLiteral("x|y"));
    QCOMPARE(enabledStates(*form), states);
    QCOMPARE(dialogs.boxes(), QList<ShownBox>{});
}

void tst_JobMaintenance::reloadWithoutJobs() {
    FETCH_BACKEND(db);
    QVERIFY_THROWS_NO_EXCEPTION(createInitialisedScore(db));
    ScriptedDialogs dialogs;
    auto form = openWindow(db, dialogs);
    // Shows that the list was filled at first. Otherwise the count of 0 at the end would also hold
    // for a list that never loaded anything.
    QCOMPARE(jobList(*form)->topLevelItemCount(), 3);
    execOnScore(db, "delete from Jobs");

    click(*form, "Button8");

    QCOMPARE(dialogs.boxes(), QList<ShownBox>{NoJobs});
    QCOMPARE(jobList(*form)->topLevelItemCount(), 0);
    QCOMPARE(control<QComboBox>(*form, "ComboBox3")->count(), 0);
}

// Each event of the group from both extremes of the enabled states: a control the event names
// ends as named, every other one keeps its state. `states` lists Edit4, Edit5 and Button9 to
// Button14 as '1' (enabled), '0' (disabled) or '.' (not touched).
void tst_JobMaintenance::events_data() {
    addBackendColumn();
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("before");  // Edit4|Edit5
    QTest::addColumn<QString>("answers"); // Y and N, in order
    QTest::addColumn<QString>("states");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QList<ShownBox>>("boxes");
    QTest::addColumn<QString>("reloads"); // which lists show the database afresh

    // Reading a row: "save new" has "001.10.0", so the fields, Button12 and Button14 end disabled,
    // Button9 and Button11 end enabled, and Button10 and Button13 stay as they were.
    const struct {
        // More than a label: events() drops the Jobs table when the name ends with "refused by the
        // server", so renaming that row changes what it tests.
        const char* name;
        // Either "select" or "unselect", which act on the list, or a button name that
        // handlerNamed() knows.
        const char* event;
        QString before;
        // For the deletion, "YN" confirms removing the job and then declines removing its staff
        // and ratings.
        const char* answers;
        const char* states;
        QString after;
        QList<ShownBox> boxes;
        // "none", "jobs" for the job list alone, or "both" for the job and staff lists. Several
        // refused actions also expect "both", since the handler reloads even when it changed
        // nothing.
        const char* reloads;
    } rows[] = {
        {"row selected", "select", "x|y", "", "...11...", "001|收银员", {}, "none"},
        {"row unselected by a click on the empty area",
         "unselect",
         "x|y",
         "",
         "...11...",
         "001|收银员",
         {},
         "none"},
        {"add", "Button9", "001|收银员", "", "11000101", "|", {}, "none"},
        {"modify", "Button11", "002|网管", "", ".1000.11", "002|网管", {ModifyNotice}, "none"},
        {"modify without number",
         "Button11",
         "|网管",
         "",
         "........",
         "|网管",
         {SelectToModify},
         "none"},
        {"modify without title",
         "Button11",
         "002|",
         "",
         "........",
         "002|",
         {SelectToModify},
         "none"},
        {"save new", "Button12", "004|保安", "", "001.10.0", "|", {added("保安")}, "both"},
        {"save new without title",
         "Button12",
         "004|",
         "",
         "........",
         "004|",
         {FillInFirst},
         "none"},
        {"save new of a number in use",
         "Button12",
         "001|重复",
         "",
         "........",
         "001|重复",
         {addFailed("重复")},
         "none"},
        {"save change", "Button13", "002|网络管理", "", "001.1.00", "|", {Renamed}, "both"},
        {"save change without title",
         "Button13",
         "002|",
         "",
         "........",
         "002|",
         {TitleEmpty},
         "none"},
        {"save change refused by the server",
         "Button13",
         "002|新名",
         "",
         "........",
         "002|新名",
         {RenameFailed},
         "none"},
        {"save change of a job that is gone",
         "Button13",
         "009|新名",
         "",
         "........",
         "009|新名",
         {RecordGone},
         "both"},
        {"cancel", "Button14", "004|保安", "", "001.1000", "|", {}, "none"},
        {"delete, keeping staff and ratings",
         "Button10",
         "003|技术员",
         "YN",
         "........",
         "|",
         {deleteQuestion("003", "技术员"), dataQuestion("003", "技术员")},
         "both"},
        {"delete, answered No",
         "Button10",
         "003|技术员",
         "N",
         "........",
         "003|技术员",
         {deleteQuestion("003", "技术员")},
         "both"},
        {"delete without title",
         "Button10",
         "003|",
         "",
         "........",
         "003|",
         {SelectToDelete},
         "both"},
        {"delete of a job that is gone",
         "Button10",
         "009|x",
         "Y",
         "........",
         "009|x",
         {deleteQuestion("009", "x"), RecordGone},
         "both"},
        {"refresh", "Button8", "002|网管", "", "........", "002|网管", {}, "jobs"},
    };
    // The backend name leads the tag because Qt Test tags should be distinct; the event name stays
    // at the end, where events() looks for its suffix.
    for (const QString& backend : backendNames()) {
        for (const auto& row : rows)
            QTest::newRow(qPrintable(backend + ": " + row.name))
                << backend << QString(row.event) << row.before << QString(row.answers)
                << QString(row.states) << row.after << row.boxes << QString(row.reloads);
    }
}

void tst_JobMaintenance::events() {
    FETCH_BACKEND(db);
    QFETCH(QString, event);
    QFETCH(QString, before);
    QFETCH(QString, answers);
    QFETCH(QString, states);
    QFETCH(QString, after);
    QFETCH(QList<ShownBox>, boxes);
    QFETCH(QString, reloads);
    QVERIFY_THROWS_NO_EXCEPTION(createInitialisedScore(db));
    addStaff(db, "101", "张三", "001");

    ScriptedDialogs dialogs;
    auto form = openWindow(db, dialogs);
    // Both rounds are needed: starting from all enabled, a control that the handler enables looks
    // the same as one it never touches, and starting from all disabled the same holds for one it
    // disables.
    for (const bool enabledBefore : {false, true}) {
        if (enabledBefore) { // the database as it was for the first round
            // The first round may have added, renamed or deleted jobs or dropped the table, so its
            // leftovers would change the outcome of the second. The window stays open and
            // connected meanwhile.
            QVERIFY_THROWS_NO_EXCEPTION(createInitialisedScore(db));
            addStaff(db, "101", "张三", "001");
        }
        // Also clears the 099 row that a reload in the first round may have listed; left there, it
        // would look like a reload in the second.
        click(*form, "Button8"); // the seed jobs, listed afresh
        // The row must be selected before setFields() below, because selecting writes the job into
        // the fields. They then hold "x|y", and the expected "001|收银员" shows that unselecting
        // wrote the job's values again.
        if (event == "unselect")
            clickRow(*form, 0);
        // Rows that only a reload can show.
        execOnScore(db, "insert into Jobs values('099','新职务')");
        addStaff(db, "199", "新人", "001");
        setFields(*form, before);
        setEnabledStates(*form, enabledBefore);
        for (const QChar answer : answers)
            dialogs.expectQuestion(answer == u'Y');
        // Forgets the boxes of the first round and of the setup. The answers queued just above
        // have to survive this call, as the delete rows depend on them.
        dialogs.clear();
        // Done last, since the refresh and the insert above still need the table. Without it the
        // update itself fails, giving RenameFailed; a missing row only matches nothing and gives
        // RecordGone.
        if (QByteArray(QTest::currentDataTag()).endsWith("refused by the server"))
            execOnScore(db, "drop table Jobs");

        // The list is not among the controls that were disabled, so real clicks reach it in both
        // rounds. The buttons may be disabled, hence the direct calls to their handlers.
        if (event == "select")
            clickRow(*form, 0);
        else if (event == "unselect")
            clickEmptyArea(*form);
        else
            runGuarded([&] { (form.get()->*handlerNamed(event))(); });

        // Both rounds run under one data tag, so the prefix tells in a failure message which of
        // them went wrong.
        const QString prefix = enabledBefore ? "all enabled before: " : "all disabled before: ";
        // For "001.10.0" each dot takes the starting state: "00101000" is expected after all
        // disabled and "00111010" after all enabled.
        QCOMPARE(prefix + enabledStates(*form), prefix + expectedStates(states, enabledBefore));
        QCOMPARE(fields(*form), after);
        QCOMPARE(dialogs.boxes(), boxes);
        // An answer left over means that a question the row counts on was never asked.
        QCOMPARE(dialogs.unusedAnswers(), 0);
        const bool jobsReloaded = listRows(jobList(*form)).contains("099 新职务");
        const bool staffReloaded =
            !staffList(*form)->findItems("199", Qt::MatchExactly, 0).isEmpty();
        // The job list is reloaded for "jobs" as well as for "both"; the staff list below only for
        // "both".
        QCOMPARE(jobsReloaded, reloads != "none");
        QCOMPARE(staffReloaded, reloads == "both");
    }
}

// The road of a job through the group, by clicks: added, renamed (its staff listed under the new
// title), then deleted with or without its staff and ratings. Ratings of other jobs stay.
void tst_JobMaintenance::addRenameDelete_data() {
    addBackendColumn();
    QTest::addColumn<bool>("removeData");
    for (const QString& backend : backendNames()) {
        QTest::newRow(qPrintable(backend + ": staff and ratings removed")) << backend << true;
        QTest::newRow(qPrintable(backend + ": staff and ratings kept")) << backend << false;
    }
}

void tst_JobMaintenance::addRenameDelete() {
    FETCH_BACKEND(db);
    QFETCH(bool, removeData);
    QVERIFY_THROWS_NO_EXCEPTION(createInitialisedScore(db));
    // Staff and rating of another job, there to show at the end that the deletion of 004 left them
    // alone.
    addStaff(db, "101", "张三", "001");
    addRating(db, {.wkNum = "101", .jobNum = "001"});
    ScriptedDialogs dialogs;
    auto form = openWindow(db, dialogs);

    // Has to come before the typing: it enables the two fields, and a disabled field takes no key
    // presses.
    click(*form, "Button9");
    QTest::keyClicks(control<QLineEdit>(*form, "Edit4"), "0045"); // takes three characters
    control<QLineEdit>(*form, "Edit5")->insert("保安");
    click(*form, "Button12");
    QCOMPARE(dialogs.boxes(), QList<ShownBox>{added("保安")});
    QCOMPARE(selectOnScore(db, "select sJobName from Jobs where sJobNum='004'"),
             QList<QVariantList>{{"保安"}});
    QVERIFY(listRows(jobList(*form)).contains("004 保安"));

    // Stored behind the window's back once job 004 exists. The staff list learns of 201 through
    // the reload that follows the rename, which is checked below.
    addStaff(db, "201", "李四", "004");
    addRating(db, {.wkNum = "201", .jobNum = "004"});
    click(*form, "Button8");
    clickRow(*form, listRows(jobList(*form)).indexOf("004 保安"));
    click(*form, "Button11");
    QLineEdit* title = control<QLineEdit>(*form, "Edit5");
    // Selecting everything makes insert() replace the old title. Without it the new text would be
    // added to the old.
    title->selectAll();
    title->insert("安保");
    // Button11 has just shown ModifyNotice; it is cleared so that the box of the rename stands
    // alone.
    dialogs.clear();
    click(*form, "Button13");
    QCOMPARE(dialogs.boxes(), QList<ShownBox>{Renamed});
    QCOMPARE(selectOnScore(db, "select sJobName from Jobs where sJobNum='004'"),
             QList<QVariantList>{{"安保"}});
    const QList<QTreeWidgetItem*> staff = staffList(*form)->findItems("201", Qt::MatchExactly, 0);
    QCOMPARE(staff.size(), 1);
    // Column 3 of the staff list shows the title of the job, not its number, so the new title must
    // appear there although the staff record itself was not edited.
    QCOMPARE(staff.first()->text(3), QStringLiteral("安保"));

    // Looked up under the new title, since the rename reloaded the list. Selecting the row fills
    // the fields that the deletion takes its number and title from.
    clickRow(*form, listRows(jobList(*form)).indexOf("004 安保"));
    dialogs.clear();
    dialogs.expectQuestion(true);
    // The second answer decides only about staff and ratings. On No, one record of each must
    // remain for 004 while the job is gone.
    dialogs.expectQuestion(removeData);
    click(*form, "Button10");
    QList<ShownBox> expected{deleteQuestion("004", "安保"), dataQuestion("004", "安保")};
    if (removeData)
        expected << DataDeleted;
    QCOMPARE(dialogs.boxes(), expected);
    QCOMPARE(fields(*form), QStringLiteral("|"));
    QCOMPARE(countOnScore(db, "select count(*) from Jobs where sJobNum='004'"), 0);
    QCOMPARE(countOnScore(db, "select count(*) from WkInfo where sWkJobNum='004'"),
             removeData ? 0 : 1);
    QCOMPARE(countOnScore(db, "select count(*) from Scores where sWkJobNum='004'"),
             removeData ? 0 : 1);
    // The records of 001 must survive in both variants, so the removal has to be limited to the
    // number of the deleted job.
    QCOMPARE(countOnScore(db, "select count(*) from Scores where sWkJobNum='001'"), 1);
    QCOMPARE(countOnScore(db, "select count(*) from WkInfo where sWkJobNum='001'"), 1);
    // A staff member whose job is gone is listed nowhere.
    QVERIFY(staffList(*form)->findItems("201", Qt::MatchExactly, 0).isEmpty());
    QVERIFY(!listRows(jobList(*form)).contains("004 安保"));
}

// A new job the server refuses leaves the adding state with the typed values, so the operator
// can correct them. The title field takes the 50 characters its column holds and no more.
void tst_JobMaintenance::saveNewRefused_data() {
    addBackendColumn();
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("stored");
    for (const QString& backend : backendNames()) {
        QTest::newRow(qPrintable(backend + ": number in use")) << backend << "001"
                                                               << "另一个"
                                                               << "另一个" << false;
        // The test stores job a1 beforehand, so A1 must be refused: both engines have to compare
        // job numbers without regard to case.
        QTest::newRow(qPrintable(backend + ": number in use, other case")) << backend << "A1"
                                                                           << "另一个"
                                                                           << "另一个" << false;
        // Three characters, so the field takes the blank as well. The server must still treat the
        // number as equal to a1.
        QTest::newRow(qPrintable(backend + ": number in use, trailing blank")) << backend << "A1 "
                                                                               << "另一个"
                                                                               << "另一个" << false;
        // The field drops the 51st character, so the job is stored and the message names the
        // shortened title.
        QTest::newRow(qPrintable(backend + ": 51 characters typed, 50 taken"))
            << backend << "005" << Title51 << Title51.left(50) << true;
        QTest::newRow(qPrintable(backend + ": title of 50 characters"))
            << backend << "005" << Title51.left(50) << Title51.left(50) << true;
    }
}

void tst_JobMaintenance::saveNewRefused() {
    FETCH_BACKEND(db);
    QFETCH(QString, number);
    QFETCH(QString, typed);
    QFETCH(QString, title);
    QFETCH(bool, stored);
    QVERIFY_THROWS_NO_EXCEPTION(createInitialisedScore(db));
    execOnScore(db, "insert into Jobs values('a1','甲')");
    addStaff(db, "101", "张三", "001");
    // Counted after a1 was added to the three seed jobs, so it is 4; a stored job makes it 5 and a
    // refused one leaves it.
    const int jobsBefore = countOnScore(db, "select count(*) from Jobs");
    ScriptedDialogs dialogs;
    auto form = openWindow(db, dialogs);

    click(*form, "Button9");
    QTest::keyClicks(control<QLineEdit>(*form, "Edit4"), number);
    // insert() respects the maximum length of the field, so the 51 characters end as 50, just as
    // pasted text would.
    control<QLineEdit>(*form, "Edit5")->insert(typed); // as typed or pasted
    click(*form, "Button12");

    QCOMPARE(dialogs.boxes(), QList<ShownBox>{stored ? added(title) : addFailed(title)});
    QCOMPARE(countOnScore(db, "select count(*) from Jobs"), jobsBefore + (stored ? 1 : 0));
    if (!stored) { // still adding, with what was typed
        // The fields must keep the input exactly, including the trailing blank of "A1 ". The
        // enabled states below are the ones Button9 sets when adding begins.
        QCOMPARE(fields(*form), number + "|" + title);
        QCOMPARE(enabledStates(*form), QStringLiteral("11000101"));
    }
}

// The deletions reach the tables of score whichever form the connection string built last has,
// for example the server form the statistics button builds.
void tst_JobMaintenance::deleteUnderEitherConnStrForm_data() {
    addBackendColumn();
    QTest::addColumn<bool>("serverForm");
    for (const QString& backend : backendNames()) {
        QTest::newRow(qPrintable(backend + ": server form")) << backend << true;
        QTest::newRow(qPrintable(backend + ": database form")) << backend << false;
    }
}

void tst_JobMaintenance::deleteUnderEitherConnStrForm() {
    FETCH_BACKEND(db);
    QFETCH(bool, serverForm);
    QVERIFY_THROWS_NO_EXCEPTION(createInitialisedScore(db));
    addStaff(db, "301", "王五", "003");
    addRating(db, {.wkNum = "301", .jobNum = "003"});
    addStaff(db, "101", "张三", "001");
    addRating(db, {.wkNum = "101", .jobNum = "001"});
    ScriptedDialogs dialogs;
    auto form = openWindow(db, dialogs);
    clickRow(*form, listRows(jobList(*form)).indexOf("003 技术员"));
    if (serverForm) {
        // The statistics check builds the server form; the program it starts is not wanted.
        StartsNothing launcher;
        // The launcher above is in place during this click and is removed at the end of the block,
        // before the deletion starts.
        click(*form, "Button25");
        dialogs.clear();
    }
    // Confirms the starting point: opening the window leaves the database form, the statistics
    // button the server form. If this did not hold, both variants might test the same form.
    QCOMPARE(form->connStr(), serverForm ? db.serverConnStr() : db.dbConnStr());

    dialogs.expectQuestion(true);
    dialogs.expectQuestion(true);
    click(*form, "Button10");

    QCOMPARE(dialogs.lastBox(), DataDeleted);
    QCOMPARE(countOnScore(db, "select count(*) from Jobs where sJobNum='003'"), 0);
    // Checking the remaining numbers and not just a count shows at once that the records of 003
    // are gone and that 101, who has another job, is still there.
    QCOMPARE(selectOnScore(db, "select sWkNums from WkInfo"), QList<QVariantList>{{"101"}});
    QCOMPARE(selectOnScore(db, "select sWkNum from Scores"), QList<QVariantList>{{"101"}});
    QCOMPARE(countOnScore(db, "select count(*) from Jobs"), 2);
}

// A rename or deletion whose job another operator removed or renamed since the list was loaded
// changes nothing, says so, asks nothing more and shows the database afresh. The staff and
// ratings of that number stay.
void tst_JobMaintenance::jobChangedElsewhere_data() {
    addBackendColumn();
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("elsewhere");
    for (const QString& backend : backendNames()) {
        QTest::newRow(qPrintable(backend + ": rename of a deleted job"))
            << backend << "rename"
            << "delete from Jobs where sJobNum='002'";
        QTest::newRow(qPrintable(backend + ": delete of a deleted job"))
            << backend << "delete"
            << "delete from Jobs where sJobNum='002'";
        // The number still exists here, so a deletion by number alone would succeed. Expecting
        // RecordGone means the title the window shows has to match too.
        QTest::newRow(qPrintable(backend + ": delete of a renamed job"))
            << backend << "delete"
            << "update Jobs set sJobName='运维' where sJobNum='002'";
    }
}

void tst_JobMaintenance::jobChangedElsewhere() {
    FETCH_BACKEND(db);
    QFETCH(QString, event);
    QFETCH(QString, elsewhere);
    QVERIFY_THROWS_NO_EXCEPTION(createInitialisedScore(db));
    addStaff(db, "201", "李四", "002");
    addRating(db, {.wkNum = "201", .jobNum = "002"});
    addStaff(db, "101", "张三", "001");
    ScriptedDialogs dialogs;
    auto form = openWindow(db, dialogs);
    clickRow(*form, 1);
    QCOMPARE(fields(*form), QStringLiteral("002|网管"));
    const QList<QVariantList> jobsBefore = selectOnScore(db, "select * from Jobs");
    // Runs after the row was selected, so the fields keep the old job while the database has moved
    // on.
    execOnScore(db, elsewhere);
    const QList<QVariantList> jobsElsewhere = selectOnScore(db, "select * from Jobs");

    QList<ShownBox> expected;
    QString states;
    if (event == "rename") {
        // Button11 has to open the modifying state first, because the click on Button13 only works
        // while that button is enabled.
        click(*form, "Button11");
        control<QLineEdit>(*form, "Edit5")->setText("网络管理");
        dialogs.clear();
        click(*form, "Button13");
        expected = {RecordGone};
        states = enabledStates(*form);
        QCOMPARE(states, QStringLiteral("01000011")); // still modifying
        QCOMPARE(fields(*form), QStringLiteral("002|网络管理"));
    } else {
        // Only one answer is queued: once the job proves to be gone, the question about staff and
        // ratings must not follow.
        dialogs.expectQuestion(true);
        click(*form, "Button10");
        expected = {deleteQuestion("002", "网管"), RecordGone};
        QCOMPARE(fields(*form), QStringLiteral("002|网管"));
    }

    QCOMPARE(dialogs.boxes(), expected);
    // Makes sure the other operator's statement changed something. The next line then shows that
    // the window's own action added no change to it.
    QVERIFY(jobsElsewhere != jobsBefore);
    QCOMPARE(selectOnScore(db, "select * from Jobs"), jobsElsewhere);
    QCOMPARE(countOnScore(db, "select count(*) from WkInfo where sWkJobNum='002'"), 1);
    QCOMPARE(countOnScore(db, "select count(*) from Scores where sWkJobNum='002'"), 1);
    // Although the action failed, the list must match the server again: 002 is missing after a
    // deletion elsewhere, or appears as 运维 after the rename.
    QCOMPARE(listRows(jobList(*form)), jobsOnServer(db));
}

// Every reload of the jobs drops the job chosen in the staff group, also while adding there; the
// staff save then refuses the incomplete entry.
void tst_JobMaintenance::reloadEmptiesStaffJobChoice() {
    FETCH_BACKEND(db);
    QVERIFY_THROWS_NO_EXCEPTION(createInitialisedScore(db));
    ScriptedDialogs dialogs;
    auto form = openWindow(db, dialogs);

    click(*form, "Button16");
    // Everything the staff entry needs is filled in, so the refusal at the end can only come from
    // the job choice that the refresh drops.
    control<QLineEdit>(*form, "Edit6")->setText("101");
    control<QLineEdit>(*form, "Edit7")->setText("张三");
    control<QComboBox>(*form, "ComboBox2")->setCurrentIndex(0);
    auto* staffJob = control<QComboBox>(*form, "ComboBox3");
    staffJob->setCurrentIndex(1);

    click(*form, "Button8");
    QCOMPARE(staffJob->currentIndex(), -1);
    // The choice is gone but the three seed jobs are offered again, so the box was refilled and
    // not just emptied.
    QCOMPARE(staffJob->count(), 3);

    click(*form, "Button19");
    QCOMPARE(dialogs.boxes(), QList<ShownBox>{StaffIncomplete});
    // No staff were added in this test, so 0 means that the refused save wrote nothing.
    QCOMPARE(countOnScore(db, "select count(*) from WkInfo"), 0);
}

// The .moc file has to be included below because the Q_OBJECT class is defined in this source file
// and not in a header.
RATING_TEST_MAIN(tst_JobMaintenance)
#include "tst_jobmaintenance.moc"
