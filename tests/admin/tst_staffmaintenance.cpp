// The staff group of the administration window on both engines: the staff list, each handler's
// enabled states, record and messages, adding, changing and deleting staff with and without their
// ratings, photos kept byte for byte, and a staff member that another operator changed meanwhile.

#include "DbBackends.h"
#include "Errors.h"
#include "EventGuard.h"
#include "Fixtures.h"
#include "HelperChecks.h"
#include "Photo.h"
#include "Pictures.h"
#include "ScriptedDialogs.h"
#include "TestMain.h"
#include "Unit1.h"
#include "WindowTesting.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

// Works the staff area of TForm1 on a freshly seeded score and checks both sides of each step: the
// window through record(), listRows(), enabledStates() and shownPhoto(), the database through SQL
// helpers that bypass the window. openWindow() seeds, connects and opens both areas, so every test
// starts from members 101 and 102. events() calls single handlers from both extremes of the
// enabled states, while the other tests follow longer roads of clicks. Answers and files for
// dialogs must be queued before the step that asks, and clear() drops earlier boxes but keeps what
// is queued.
Q_DECLARE_METATYPE(ShownBox)

using Zandrel::TForm1;

namespace {

const ShownBox NoStaff{MessageIcon::Warning, "提示", "没有工作人员信息，请先添加！"};
const ShownBox SelectToModify{MessageIcon::Error, "错误", "请选择需要修改的工作人员！"};
// Modifying leaves the number field alone, as the number is what finds the member to change.
const ShownBox ModifyNotice{MessageIcon::Warning, "提示信息",
                            "修改工作人员数据不能修改工号，如果要修改工号，请将该工作人员删除再重新"
                            "添加！"};
const ShownBox AddIncomplete{MessageIcon::Error, "错误", "请将工作人员信息填写完整！"};
const ShownBox Added{MessageIcon::Information, "提示", "成功添加工作人员！"};
const ShownBox AddFailed{MessageIcon::Error, "错误",
                         "添加工作人员失败，请注意：工号不能重复！同时检查是否对SQL服务器有操作"
                         "权限！"};
const ShownBox ChangeIncomplete{MessageIcon::Error, "错误", "请将员工信息填写完整！"};
const ShownBox Changed{MessageIcon::Information, "提示", "工作人员信息修改成功！"};
// Stands for a statement the server refuses, such as one on a missing table. A statement that runs
// but finds no such member gives RecordGone instead.
const ShownBox ChangeFailed{MessageIcon::Error, "错误提示",
                            "工作人员信息修改失败！请检查SQL服务器上是否存在数据库score及对SQL"
                            "服务器是否有操作权限！"};
const ShownBox SelectToDelete{MessageIcon::Error, "错误", "请先选择需要删除的人员信息！"};
const ShownBox RatingsQuestion{MessageIcon::Question, "询问",
                               "成功删除工作人员！是否要从评分数据中删除该工作人员的所有记录？"};
const ShownBox RatingsDeleted{MessageIcon::Information, "提示",
                              "成功从评分数据中删除该工作人员的所有数据！"};
// Shown by change and delete alike when the member, as the window knows it, is no longer in the
// database.
const ShownBox RecordGone{MessageIcon::Error, "错误", "记录不存在或已被修改，请刷新后重试！"};
// The photo reader's refusal of a file that is no JPEG, in the default error box.
const ShownBox NotJpeg{MessageIcon::Error, "Zandrel", "The picture is not a JPEG image."};

// Title and filter are compared as a whole with the recorded request.
const FileRequest PhotoDialog{"选择一张Jpg图片，本程序目前只支持JPG格式的图片",
                              "Jpg图片(*.jpg;*.jpeg) (*.jpg *.jpeg)"};

// The line breaks belong to the compared text, and number and name are those in the record fields,
// not read from the database; a question about the absent member 109 can therefore be built too.
ShownBox deleteQuestion(const QString& number, const QString& name) {
    return {MessageIcon::Question, "询问",
            "警告：\r\n删除工作人员数据将影响评分数据，请谨慎操作！\r\n\r\n确定要删除工号为:" +
                number + "\r\n姓名为:" + name + "\r\n\r\n的员工信息吗？"};
}

// The controls whose enabled state carries the group's editing state: number, name, sex and job,
// then add, delete, modify, save new, save change, photo and cancel.
const char* const EditingControls[] = {"Edit6",    "Edit7",    "ComboBox2", "ComboBox3",
                                       "Button16", "Button17", "Button18",  "Button19",
                                       "Button20", "Button21", "Button22"};

// Gives one digit for each control in the order of EditingControls. "01110000111" means name, sex
// and job on, then save change, photo and cancel on, and the rest off: the state while modifying.
QString enabledStates(QWidget& form) {
    return enabledStates(form, EditingControls);
}

// Forces all eleven controls to one value, whatever the window's own logic would allow, to give
// events() its two starting points.
void setEnabledStates(QWidget& form, bool enabled) {
    setEnabledStates(form, EditingControls, enabled);
}

// The record as "number|name|sex|job", an empty part where nothing is chosen.
QString record(QWidget& form) {
    return QStringList{control<QLineEdit>(form, "Edit6")->text(),
                       control<QLineEdit>(form, "Edit7")->text(),
                       control<QComboBox>(form, "ComboBox2")->currentText(),
                       control<QComboBox>(form, "ComboBox3")->currentText()}
        .join(u'|');
}

// The counterpart of record(). A missing part reads as empty, and a text not found in a list gives
// index -1, which clears the choice: "x|y||" leaves sex and job unchosen. It writes to disabled
// controls as well, which events() needs.
void setRecord(QWidget& form, const QString& record) {
    const QStringList parts = record.split(u'|');
    control<QLineEdit>(form, "Edit6")->setText(parts.value(0));
    control<QLineEdit>(form, "Edit7")->setText(parts.value(1));
    auto* sex = control<QComboBox>(form, "ComboBox2");
    sex->setCurrentIndex(sex->findText(parts.value(2)));
    auto* job = control<QComboBox>(form, "ComboBox3");
    job->setCurrentIndex(job->findText(parts.value(3)));
}

// One string per row, such as "101 张三 男 收银员 无", in the order shown. Tests that compare the whole
// list sort it first, so the display order is not part of what they check.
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

// Looks in the first column, which holds the number, and returns -1 when the member is not listed;
// tests use that to show that a row is gone.
int rowOf(QTreeWidget* list, const QString& number) {
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->text(0) == number)
            return i;
    }
    return -1;
}

// A missing photo and an empty one both come back as an empty array; photoIsNull() tells them
// apart.
QByteArray storedPhoto(const DbBackend& db, const QString& number) {
    return scalarOnScore(db, "select WkPhoto from WkInfo where sWkNums=:n", {{":n", number}})
        .toByteArray();
}

// Counts instead of reading the value, so it is true only if the member exists and its photo
// column is NULL; an absent member counts 0 and gives false.
bool photoIsNull(const DbBackend& db, const QString& number) {
    return countOnScore(db, "select count(*) from WkInfo where sWkNums=:n and WkPhoto is null",
                        {{":n", number}}) == 1;
}

} // namespace

class tst_StaffMaintenance : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void listShowsStaffWithJobs_data() { addBackendColumn(), addBackendRows(); }
    void listShowsStaffWithJobs();
    void emptyList_data() { addBackendColumn(), addBackendRows(); }
    void emptyList();
    void events_data();
    void events();
    void addChangeDelete_data();
    void addChangeDelete();
    void photosStoredByteForByte_data();
    void photosStoredByteForByte();
    void photoRefused_data();
    void photoRefused();
    void storedPhotoKeptWhenShownWithout_data() { addBackendColumn(), addBackendRows(); }
    void storedPhotoKeptWhenShownWithout();
    void unreadablePhotoNeverPassedOn_data() { addBackendColumn(), addBackendRows(); }
    void unreadablePhotoNeverPassedOn();
    void memberChangedElsewhere_data();
    void memberChangedElsewhere();

private:
    // A window on score of `db` holding the seed jobs and staff 101 (male, cashier, no photo)
    // and 102 (female, network admin, photo "stored.jpg"), each with a rating; connected, with
    // both maintenance areas open and the boxes shown while opening forgotten.
    std::unique_ptr<TForm1> openWindow(const DbBackend& db, ScriptedDialogs& dialogs);
    void seed(const DbBackend& db);
    // Builds the path without looking for the file, so it also serves for "missing.jpg", which
    // must not exist.
    QString file(const char* name) const { return files_.filePath(QString::fromLatin1(name)); }
    QByteArray bytesOf(const char* name) const;
    // The number must be in the list at this moment, since its row is looked up anew at each call.
    static void clickRow(TForm1& form, const QString& number) {
        clickListRow(staffList(form),
                     staffList(form)->topLevelItem(rowOf(staffList(form), number)));
    }
    static void clickEmptyArea(TForm1& form) { ::clickEmptyArea(staffList(form)); }
    static QTreeWidget* staffList(TForm1& form) { return control<QTreeWidget>(form, "ListView2"); }
    // Looks at the picture on the label, while shownPhoto() gives the bytes that would be saved.
    // The two could drift apart, so tests check both.
    static bool picturePresent(TForm1& form) {
        return !control<QLabel>(form, "Image1")->pixmap().isNull();
    }

    // Lives as long as the test object, so the picture files are written once and shared by all
    // rows. Tests only read them.
    QTemporaryDir files_;
    // Replaced at each openWindow(), so every window starts without saved settings. It is a member
    // so that the folder outlasts the window the caller holds.
    std::unique_ptr<QTemporaryDir> settingsDir_;
};

void tst_StaffMaintenance::initTestCase() {
    QApplication::setApplicationName(QStringLiteral("Zandrel"));
    QVERIFY(files_.isValid());
    const auto write = [this](const char* name, const QByteArray& bytes) {
        QFile out(file(name));
        HELPER_VERIFY(out.open(QIODevice::WriteOnly));
        // Compares the count written with the size, so a short write shows here and not later as a
        // puzzling photo mismatch.
        HELPER_COMPARE(out.write(bytes), bytes.size());
    };
    // Photos are told apart by their bytes, so each patterned file gets its own last number.
    write("stored.jpg", encoded(patterned(300, 400, 1), "JPG"));
    write("prior.jpg", encoded(patterned(300, 400, 2), "JPG"));
    write("chosen.jpeg", encoded(patterned(120, 160, 3), "JPG"));
    // Noise at quality 100 compresses badly, which is what makes the file large; the check below
    // asks for more than 3,145,728 bytes, so that the test of several megabytes earns its name.
    write("large.jpg", encoded(noise(2000, 1500), "JPG", 100));
    // Real PNG data under a .jpg name: it can be refused only by looking at the content.
    write("png.jpg", encoded(patterned(74, 98, 4), "PNG"));
    write("text.jpg", "not a picture at all\n");
    QVERIFY(bytesOf("large.jpg").size() > 3 * 1024 * 1024);
}

// The function returns a value, so it cannot use the test macros that leave with a bare return; an
// unreadable file ends the program instead.
QByteArray tst_StaffMaintenance::bytesOf(const char* name) const {
    QFile in(file(name));
    if (!in.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", name);
    return in.readAll();
}

void tst_StaffMaintenance::seed(const DbBackend& db) {
    // Also used to start over between the two rounds of events(), so it has to work on a score
    // that already exists or has lost a table.
    createInitialisedScore(db);
    // After the name come the job number and then the sex code: "001", "0" is a male cashier.
    // Swapping the two would give a member with no matching job, who is not listed.
    addStaff(db, "101", "张三", "001", "0");
    addStaff(db, "102", "李四", "002", "1", bytesOf("stored.jpg"));
    // One rating for each member, so that tests of deletion can tell the ratings of the deleted
    // member from those of others.
    addRating(db, {.wkNum = "101", .jobNum = "001", .score = 5, .memo = "好"});
    addRating(db, {.wkNum = "102", .jobNum = "002", .score = 5, .memo = "好"});
}

std::unique_ptr<TForm1> tst_StaffMaintenance::openWindow(const DbBackend& db,
                                                         ScriptedDialogs& dialogs) {
    seed(db);
    settingsDir_ = std::make_unique<QTemporaryDir>();
    auto form = std::make_unique<TForm1>(settingsDir_->filePath(QStringLiteral("Setup.ini")));
    form->show();
    control<QLineEdit>(*form, "Edit1")->setText(db.serverIP);
    control<QLineEdit>(*form, "Edit2")->setText(db.user);
    control<QLineEdit>(*form, "Edit3")->setText(db.password);
    // The order is fixed: the two opening buttons are enabled only once the window is connected.
    click(*form, "Button2");
    click(*form, "Button6");
    click(*form, "Button7");
    // Both opening buttons show a notice; without this each test would have to expect them.
    dialogs.clear();
    return form;
}

// Sex shown from the code (0 male, anything else female), the photo marker, the job's title; a
// member whose job is gone is not listed. Choosing a row chooses its sex and job.
void tst_StaffMaintenance::listShowsStaffWithJobs() {
    FETCH_BACKEND(db);
    ScriptedDialogs dialogs;
    auto form = openWindow(db, dialogs);
    // Code "2" is neither 0 nor 1 and must still be shown as female. Job "999" of the next member
    // does not exist, so the join drops him and three rows remain of four members.
    addStaff(db, "103", "王五", "003", "2");
    addStaff(db, "104", "赵六", "999", "0");

    // The two members were added behind the window's back and appear only after this refresh.
    click(*form, "Button15");

    QStringList rows = listRows(staffList(*form));
    rows.sort();
    QCOMPARE(rows, (QStringList{"101 张三 男 收银员 无", "102 李四 女 网管 有",
                                "103 王五 女 技术员 无"}));
    QCOMPARE(dialogs.boxes(), QList<ShownBox>{});

    clickRow(*form, "103");
    QCOMPARE(record(*form), QStringLiteral("103|王五|女|技术员"));
    QVERIFY(!picturePresent(*form));
    clickRow(*form, "102");
    QCOMPARE(record(*form), QStringLiteral("102|李四|女|网管"));
    // The bytes are those of the stored file, while the picture beside them is scaled to 74 by 98
    // from 300 by 400. Saving must use the bytes, not the scaled picture.
    QCOMPARE(form->shownPhoto().bytes(), bytesOf("stored.jpg"));
    QCOMPARE(control<QLabel>(*form, "Image1")->pixmap().size(), QSize(74, 98));
}

// An empty joined list clears the photo and says so; the record stays.
void tst_StaffMaintenance::emptyList() {
    FETCH_BACKEND(db);
    ScriptedDialogs dialogs;
    auto form = openWindow(db, dialogs);
    clickRow(*form, "102");
    QVERIFY(picturePresent(*form));
    // Points every member at a job that does not exist: the rows stay in WkInfo, but the list,
    // which joins the jobs, comes back empty.
    execOnScore(db, "update WkInfo set sWkJobNum='999'");

    click(*form, "Button15");

    QCOMPARE(dialogs.boxes(), QList<ShownBox>{NoStaff});
    QCOMPARE(staffList(*form)->topLevelItemCount(), 0);
    QVERIFY(!picturePresent(*form));
    QVERIFY(form->shownPhoto().isEmpty());
    // The record keeps 102 although the row is gone from the list; only list and photo are
    // cleared.
    QCOMPARE(record(*form), QStringLiteral("102|李四|女|网管"));
}

// Each event of the group from both extremes of the enabled states: a control the event names
// ends as named, every other one keeps its state. `states` lists Edit6, Edit7, ComboBox2,
// ComboBox3 and Button16 to Button22 as '1' (enabled), '0' (disabled) or '.' (not touched).
// Before each event the photo "prior.jpg" is shown; `photo` says what is shown afterwards.
void tst_StaffMaintenance::events_data() {
    addBackendColumn();
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("before");  // number|name|sex|job
    QTest::addColumn<QString>("answers"); // Y and N for questions, or the chosen file's name
    QTest::addColumn<QString>("states");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("photo"); // prior, none, stored (of 102), chosen
    QTest::addColumn<QList<ShownBox>>("boxes");
    // True when the event must load the list again, which events() sees by member 199 turning up.
    QTest::addColumn<bool>("reloads");

    const QString cashier = "101|张三|男|收银员";
    // Number 103 is free in the seed, so saving this record as new succeeds, while 101 would be a
    // duplicate.
    const QString newcomer = "103|王五|女|网管";
    // Reading an entry: "save new" expects "00001.10000", so the four fields go off, add and
    // modify on, delete keeps its state, and the last four buttons go off; "||女|网管" means that
    // number and name are emptied while sex and job stay for the next entry. Cancel expects the
    // same states but empties all four. A row of eleven dots stands for an event that must not
    // touch any control, as with each refused save. Delete answered No still clears the photo and
    // reloads the list.
    const struct {
        const char* name;
        const char* event;
        QString before;
        // For Button21 this is the file to choose, and empty means that the dialog is cancelled.
        // For the other events each letter answers one question, in order.
        const char* answers;
        const char* states;
        QString after;
        const char* photo;
        QList<ShownBox> boxes;
        bool reloads;
    } rows[] = {
        {"row selected",
         "select",
         "x|y||",
         "",
         ".....11....",
         "102|李四|女|网管",
         "stored",
         {},
         false},
        {"row unselected by a click on the empty area",
         "unselect",
         "x|y||",
         "",
         ".....11....",
         "102|李四|女|网管",
         "stored",
         {},
         false},
        {"row without photo selected",
         "select 101",
         newcomer,
         "",
         ".....11....",
         cashier,
         "none",
         {},
         false},
        {"add", "Button16", cashier, "", "11110001.11", "|||", "none", {}, false},
        {"modify", "Button18", cashier, "", ".111000.111", cashier, "prior", {ModifyNotice}, false},
        {"modify without number",
         "Button18",
         "|张三|男|收银员",
         "",
         "...........",
         "|张三|男|收银员",
         "prior",
         {SelectToModify},
         false},
        {"photo chosen",
         "Button21",
         cashier,
         "chosen.jpeg",
         "...........",
         cashier,
         "chosen",
         {},
         false},
        {"photo dialog cancelled",
         "Button21",
         cashier,
         "",
         "...........",
         cashier,
         "prior",
         {},
         false},
        {"photo not a JPEG",
         "Button21",
         cashier,
         "png.jpg",
         "...........",
         cashier,
         "prior",
         {NotJpeg},
         false},
        {"save new", "Button19", newcomer, "", "00001.10000", "||女|网管", "prior", {Added}, true},
        {"save new without name",
         "Button19",
         "103||女|网管",
         "",
         "...........",
         "103||女|网管",
         "prior",
         {AddIncomplete},
         false},
        {"save new without sex",
         "Button19",
         "103|王五||网管",
         "",
         "...........",
         "103|王五||网管",
         "prior",
         {AddIncomplete},
         false},
        {"save new without job",
         "Button19",
         "103|王五|女|",
         "",
         "...........",
         "103|王五|女|",
         "prior",
         {AddIncomplete},
         false},
        {"save new of a number in use",
         "Button19",
         "101|重复|男|网管",
         "",
         "...........",
         "101|重复|男|网管",
         "prior",
         {AddFailed},
         false},
        {"save change",
         "Button20",
         "101|张三丰|男|技术员",
         "",
         ".0001...000",
         "||男|技术员",
         "prior",
         {Changed},
         true},
        {"save change without name",
         "Button20",
         "101||男|收银员",
         "",
         "...........",
         "101||男|收银员",
         "prior",
         {ChangeIncomplete},
         false},
        {"save change without job",
         "Button20",
         "101|张三|男|",
         "",
         "...........",
         "101|张三|男|",
         "prior",
         {ChangeIncomplete},
         false},
        {"save change refused by the server",
         "Button20",
         "101|新名|男|收银员",
         "",
         "...........",
         "101|新名|男|收银员",
         "prior",
         {ChangeFailed},
         false},
        {"save change of a member that is gone",
         "Button20",
         "109|无名|男|收银员",
         "",
         "...........",
         "109|无名|男|收银员",
         "prior",
         {RecordGone},
         true},
        {"cancel", "Button22", newcomer, "", "00001.10000", "|||", "prior", {}, false},
        {"delete, keeping the ratings",
         "Button17",
         cashier,
         "YN",
         "...........",
         cashier,
         "none",
         {deleteQuestion("101", "张三"), RatingsQuestion},
         true},
        {"delete, answered No",
         "Button17",
         cashier,
         "N",
         "...........",
         cashier,
         "none",
         {deleteQuestion("101", "张三")},
         true},
        {"delete without sex",
         "Button17",
         "101|张三||收银员",
         "",
         "...........",
         "101|张三||收银员",
         "prior",
         {SelectToDelete},
         false},
        {"delete of a member that is gone",
         "Button17",
         "109|无名|男|收银员",
         "Y",
         "...........",
         "109|无名|男|收银员",
         "none",
         {deleteQuestion("109", "无名"), RecordGone},
         true},
        {"refresh", "Button15", cashier, "", "...........", cashier, "prior", {}, true},
    };
    // Combines every event with every back end; events() then runs each combination twice, once
    // from each extreme.
    for (const QString& backend : backendNames()) {
        for (const auto& row : rows)
            QTest::newRow(qPrintable(backend + ": " + row.name))
                << backend << QString(row.event) << row.before << QString(row.answers)
                << QString(row.states) << row.after << QString(row.photo) << row.boxes
                << row.reloads;
    }
}

void tst_StaffMaintenance::events() {
    FETCH_BACKEND(db);
    QFETCH(QString, event);
    QFETCH(QString, before);
    QFETCH(QString, answers);
    QFETCH(QString, states);
    QFETCH(QString, after);
    QFETCH(QString, photo);
    QFETCH(QList<ShownBox>, boxes);
    QFETCH(bool, reloads);
    // The handlers are called directly, because in the round with everything disabled a click on
    // the button would do nothing.
    static const QHash<QString, void (TForm1::*)()> handlers{
        {"Button15", &TForm1::Button15Click}, {"Button16", &TForm1::Button16Click},
        {"Button17", &TForm1::Button17Click}, {"Button18", &TForm1::Button18Click},
        {"Button19", &TForm1::Button19Click}, {"Button20", &TForm1::Button20Click},
        {"Button21", &TForm1::Button21Click}, {"Button22", &TForm1::Button22Click}};
    // Turns the word in the photo column into the expected bytes; "none" is the empty array, which
    // is also what an empty shownPhoto() gives.
    const QMap<QString, QByteArray> photos{{"prior", bytesOf("prior.jpg")},
                                           {"none", {}},
                                           {"stored", bytesOf("stored.jpg")},
                                           {"chosen", bytesOf("chosen.jpeg")}};

    ScriptedDialogs dialogs;
    auto form = openWindow(db, dialogs);
    // Both rounds use the same window, so whatever the first one changed in database, list or
    // record has to be put back at the start of the second.
    for (const bool enabledBefore : {false, true}) {
        if (enabledBefore) // the database as it was for the first round
            QVERIFY_THROWS_NO_EXCEPTION(seed(db));
        // Brings the list in line with the seed before member 199 is added; a row left from the
        // first round would otherwise look like a reload.
        click(*form, "Button15");
        // There must be a selected row to leave. It is chosen before setRecord(), so that the
        // "before" values overwrite what the selection filled in.
        if (event == "unselect")
            clickRow(*form, "102");
        addStaff(db, "199", "新人", "001", "0"); // a row that only a reload can show
        setRecord(*form, before);
        // The prior photo comes in through the window's own handler. It uses up this file at once,
        // so the answers for the event itself are queued only afterwards.
        dialogs.expectFile(file("prior.jpg"));
        form->Button21Click();
        // Comes after the preparation, since choosing a row changes the enabled states itself.
        setEnabledStates(*form, enabledBefore);
        // An empty QString plays the cancelled dialog. Each branch queues just what its event asks
        // for, as leftovers are counted below.
        if (event == "Button21")
            dialogs.expectFile(answers.isEmpty() ? QString() : file(qPrintable(answers)));
        else
            for (const QChar answer : answers)
                dialogs.expectQuestion(answer == u'Y');
        // Forgets boxes from the preparation; the answers queued above must survive it.
        dialogs.clear();
        // Dropped last, so that the preparation still finds the table and only the event meets the
        // refusal. The row is recognised by the end of its tag, so renaming it in the table means
        // changing this text too.
        if (QByteArray(QTest::currentDataTag()).endsWith("refused by the server"))
            execOnScore(db, "drop table WkInfo");

        // Selecting goes through real clicks on the list, the buttons through their handlers.
        // These run inside runGuarded(), since an error leaving a handler has to end as a box, as
        // the PNG row expects.
        if (event == "select")
            clickRow(*form, "102");
        else if (event == "select 101")
            clickRow(*form, "101");
        else if (event == "unselect")
            clickEmptyArea(*form);
        else
            runGuarded([&] { (form.get()->*handlers.value(event))(); });

        // Put on both sides of the comparison only so that a failure message tells which round it
        // was.
        const QString prefix = enabledBefore ? "all enabled before: " : "all disabled before: ";
        // A dot takes the value from before: ".....11...." becomes "00000110000" in the first
        // round and "11111111111" in the second. Only the first can show that a control was
        // switched on, and only the second that one was switched off.
        QCOMPARE(prefix + enabledStates(*form), prefix + expectedStates(states, enabledBefore));
        QCOMPARE(record(*form), after);
        QCOMPARE(form->shownPhoto().bytes(), photos.value(photo));
        QCOMPARE(picturePresent(*form), photo != "none");
        QCOMPARE(dialogs.boxes(), boxes);
        QCOMPARE(dialogs.unusedAnswers(), 0);
        // Member 199 was added after the last refresh, so he is listed exactly if the event
        // reloaded the list. This catches a missing reload as well as a needless one.
        QCOMPARE(rowOf(staffList(*form), "199") >= 0, reloads);
    }
}

// The road of a staff member through the group, by clicks: added with a photo, chosen again,
// changed, then deleted with or without its ratings. The ratings of others stay. A summary of the
// ratings that lost a table (a query tool, a partial restore) stops no deletion: both steps of it
// are done and reported.
void tst_StaffMaintenance::addChangeDelete_data() {
    // The damaged summary is combined with removing the ratings, the case in which the deletion
    // reaches the ratings themselves.
    addBackendColumn();
    QTest::addColumn<bool>("removeRatings");
    QTest::addColumn<bool>("summaryDamaged");
    for (const QString& backend : backendNames()) {
        QTest::newRow(qPrintable(backend + ": ratings removed")) << backend << true << false;
        QTest::newRow(qPrintable(backend + ": ratings kept")) << backend << false << false;
        QTest::newRow(qPrintable(backend + ": ratings removed, summary damaged"))
            << backend << true << true;
    }
}

void tst_StaffMaintenance::addChangeDelete() {
    FETCH_BACKEND(db);
    QFETCH(bool, removeRatings);
    QFETCH(bool, summaryDamaged);
    ScriptedDialogs dialogs;
    auto form = openWindow(db, dialogs);

    click(*form, "Button16");
    // Typed as keystrokes, so the field's limit applies: the fourth character is dropped and the
    // member is stored as "103", which the queries below rely on.
    QTest::keyClicks(control<QLineEdit>(*form, "Edit6"), "1034"); // takes three characters
    control<QLineEdit>(*form, "Edit7")->insert("王五");
    // Index 1 is female, stored as "1", and index 1 of the jobs is "002". The change further down
    // picks indexes 0 and 2, stored as "0" and "003".
    control<QComboBox>(*form, "ComboBox2")->setCurrentIndex(1);
    control<QComboBox>(*form, "ComboBox3")->setCurrentIndex(1);
    dialogs.expectFile(file("chosen.jpeg"));
    click(*form, "Button21");
    click(*form, "Button19");
    // Exactly one request: saving must not ask for the file again.
    QCOMPARE(dialogs.fileRequests(), QList<FileRequest>{PhotoDialog});
    QCOMPARE(dialogs.boxes(), QList<ShownBox>{Added});
    // Read straight from the table, because a list that looks right does not show that the right
    // codes were stored.
    QCOMPARE(selectOnScore(db, "select sWkName,sWkSex,sWkJobNum from WkInfo where sWkNums='103'"),
             (QList<QVariantList>{{"王五", "1", "002"}}));
    QCOMPARE(storedPhoto(db, "103"), bytesOf("chosen.jpeg"));
    QVERIFY(listRows(staffList(*form)).contains("103 王五 女 网管 有"));

    clickRow(*form, "103");
    click(*form, "Button18");
    QLineEdit* name = control<QLineEdit>(*form, "Edit7");
    // insert() puts text at the cursor and replaces a selection; without selecting first, the new
    // name would be joined to the old one.
    name->selectAll();
    name->insert("王六");
    control<QComboBox>(*form, "ComboBox2")->setCurrentIndex(0);
    control<QComboBox>(*form, "ComboBox3")->setCurrentIndex(2);
    // Button18 has shown its notice by now; without this it would stand before Changed in the
    // list.
    dialogs.clear();
    click(*form, "Button20");
    QCOMPARE(dialogs.boxes(), QList<ShownBox>{Changed});
    QCOMPARE(selectOnScore(db, "select sWkName,sWkSex,sWkJobNum from WkInfo where sWkNums='103'"),
             (QList<QVariantList>{{"王六", "0", "003"}}));
    // The photo was not chosen again, only shown through the row, and the change must leave it as
    // it was.
    QCOMPARE(storedPhoto(db, "103"), bytesOf("chosen.jpeg"));
    QVERIFY(listRows(staffList(*form)).contains("103 王六 男 技术员 有"));

    // Makes three ratings in all: those of 101 and 102 from the seed and this one. Removing the
    // member's ratings must leave 2, keeping them 3.
    addRating(db, {.wkNum = "103", .jobNum = "002", .score = 5, .memo = "好"});
    // Comes after the rating is stored, so only the deletion meets the missing table.
    if (summaryDamaged)
        execOnScore(db, "drop table RatingMonths");
    clickRow(*form, "103");
    dialogs.clear();
    // Two questions follow each other: whether to delete the member, then whether to remove the
    // ratings. The first must be Yes, or the second is not asked.
    dialogs.expectQuestion(true);
    dialogs.expectQuestion(removeRatings);
    click(*form, "Button17");
    QList<ShownBox> expected{deleteQuestion("103", "王六"), RatingsQuestion};
    // Keeping the ratings ends without a further box. With removal the same success box is
    // expected for the damaged summary as for a whole one.
    if (removeRatings)
        expected << RatingsDeleted;
    QCOMPARE(dialogs.boxes(), expected);
    QCOMPARE(countOnScore(db, "select count(*) from WkInfo where sWkNums='103'"), 0);
    QCOMPARE(countOnScore(db, "select count(*) from Scores where sWkNum='103'"),
             removeRatings ? 0 : 1);
    // The total guards the ratings of 101 and 102, which a deletion without the member's number in
    // its condition would take along.
    QCOMPARE(countOnScore(db, "select count(*) from Scores"), removeRatings ? 2 : 3);
    QCOMPARE(rowOf(staffList(*form), "103"), -1);
    // The record still names the deleted member, so delete and modify stay usable.
    QCOMPARE(record(*form), QStringLiteral("103|王六|男|技术员"));
    QVERIFY(control<QPushButton>(*form, "Button17")->isEnabled());
}

// A photo is stored exactly as the chosen file, whatever its size, is shown again when its row is
// chosen, and a change saved with it shown writes the same bytes back.
void tst_StaffMaintenance::photosStoredByteForByte_data() {
    addBackendColumn();
    QTest::addColumn<QString>("photoFile");
    // The small file shows that the bytes are not encoded anew; the large one, over 3 MiB, that no
    // length limit on the way to the column or back cuts them.
    for (const QString& backend : backendNames()) {
        QTest::newRow(qPrintable(backend + ": small")) << backend << "chosen.jpeg";
        QTest::newRow(qPrintable(backend + ": several megabytes")) << backend << "large.jpg";
    }
}

void tst_StaffMaintenance::photosStoredByteForByte() {
    FETCH_BACKEND(db);
    QFETCH(QString, photoFile);
    const QByteArray bytes = bytesOf(qPrintable(photoFile));
    ScriptedDialogs dialogs;
    auto form = openWindow(db, dialogs);

    // Puts the group into adding first, because save new and photo are enabled only there or must
    // be clickable for the road to go on.
    click(*form, "Button16");
    setRecord(*form, "105|孙七|女|技术员");
    dialogs.expectFile(file(qPrintable(photoFile)));
    click(*form, "Button21");
    QVERIFY(picturePresent(*form));
    click(*form, "Button19");
    QCOMPARE(dialogs.lastBox(), Added);
    QCOMPARE(storedPhoto(db, "105"), bytes);

    // Clears the shown photo, so that the bytes compared after the next click can only have come
    // from the database and not from the file chosen earlier.
    clickRow(*form, "101"); // another row, without photo, in between
    QVERIFY(form->shownPhoto().isEmpty());
    clickRow(*form, "105");
    QCOMPARE(form->shownPhoto().bytes(), bytes);
    QCOMPARE(control<QLabel>(*form, "Image1")->pixmap().size(), QSize(74, 98));

    // Modifies without choosing a photo. What is saved is the photo loaded with the row, which
    // must still be the original bytes and not the 74 by 98 picture.
    click(*form, "Button18");
    setRecord(*form, "105|孙八|女|技术员");
    click(*form, "Button20");
    QCOMPARE(dialogs.lastBox(), Changed);
    QCOMPARE(storedPhoto(db, "105"), bytes);
    // The photo of another member must be untouched, which shows that the change was limited to
    // number 105.
    QCOMPARE(storedPhoto(db, "102"), bytesOf("stored.jpg"));
}

// What is no JPEG, or cannot be read, is refused with the reader's text, and the shown photo
// stays; the dialog asks for JPEG files.
void tst_StaffMaintenance::photoRefused_data() {
    addBackendColumn();
    QTest::addColumn<QString>("path");
    QTest::addColumn<ShownBox>("box");
    // The first two files exist and fail on their content, the third cannot be opened at all. Its
    // expected text holds the full path, so it is built from the temporary folder at run time.
    for (const QString& backend : backendNames()) {
        QTest::newRow(qPrintable(backend + ": a PNG named .jpg"))
            << backend << file("png.jpg") << NotJpeg;
        QTest::newRow(qPrintable(backend + ": text named .jpg"))
            << backend << file("text.jpg") << NotJpeg;
        QTest::newRow(qPrintable(backend + ": no such file"))
            << backend << file("missing.jpg")
            << ShownBox{MessageIcon::Error, "Zandrel",
                        "Cannot open file \"" + file("missing.jpg") +
                            "\". No such file or directory."};
    }
}

void tst_StaffMaintenance::photoRefused() {
    FETCH_BACKEND(db);
    QFETCH(QString, path);
    QFETCH(ShownBox, box);
    ScriptedDialogs dialogs;
    auto form = openWindow(db, dialogs);
    // Member 102 has a photo, so there is one to lose when the new file is refused; modifying is
    // needed because it enables the photo button.
    clickRow(*form, "102");
    click(*form, "Button18");
    dialogs.clear();

    dialogs.expectFile(path);
    click(*form, "Button21");

    QCOMPARE(dialogs.fileRequests(), QList<FileRequest>{PhotoDialog});
    QCOMPARE(dialogs.boxes(), QList<ShownBox>{box});
    QCOMPARE(form->shownPhoto().bytes(), bytesOf("stored.jpg"));
    QVERIFY(picturePresent(*form));

    // Saving after the refusal shows that the kept photo is also the one written, not just the one
    // displayed.
    click(*form, "Button20");
    QCOMPARE(dialogs.lastBox(), Changed);
    QCOMPARE(storedPhoto(db, "102"), bytesOf("stored.jpg"));
}

// A member shown without a photo keeps the photo stored meanwhile: a change never clears it, and
// a new member without photo is stored without one.
void tst_StaffMaintenance::storedPhotoKeptWhenShownWithout() {
    FETCH_BACKEND(db);
    ScriptedDialogs dialogs;
    auto form = openWindow(db, dialogs);
    clickRow(*form, "101");
    QVERIFY(form->shownPhoto().isEmpty());
    // Stores a photo after the row was chosen, as another operator would, so the window still
    // believes that the member has none.
    execOnScore(db, "update WkInfo set WkPhoto=:p where sWkNums='101'",
                {{":p", bytesOf("prior.jpg")}});

    click(*form, "Button18");
    setRecord(*form, "101|张三|男|技术员");
    click(*form, "Button20");
    QCOMPARE(dialogs.lastBox(), Changed);
    QCOMPARE(storedPhoto(db, "101"), bytesOf("prior.jpg"));
    // The new job number shows that the change really was written; otherwise the kept photo would
    // prove nothing.
    QCOMPARE(scalarOnScore(db, "select sWkJobNum from WkInfo where sWkNums='101'").toString(),
             QStringLiteral("003"));

    // The other side of the same rule: for a new member an empty photo must be stored as NULL, not
    // as zero bytes, and the list marks it 无.
    click(*form, "Button16");
    setRecord(*form, "106|周九|男|网管");
    click(*form, "Button19");
    QCOMPARE(dialogs.lastBox(), Added);
    QVERIFY(photoIsNull(db, "106"));
    QVERIFY(listRows(staffList(*form)).contains("106 周九 男 网管 无"));
}

// Stored bytes that are no JPEG: choosing that row shows the reader's error and no photo, so the
// photo of the member shown before is never saved for this one.
void tst_StaffMaintenance::unreadablePhotoNeverPassedOn() {
    FETCH_BACKEND(db);
    ScriptedDialogs dialogs;
    auto form = openWindow(db, dialogs);
    execOnScore(db, "update WkInfo set WkPhoto=:p where sWkNums='101'",
                {{":p", QByteArray("not a picture at all")}});
    // First shows a member with a good photo, so that there is something which could wrongly stay
    // on display when 101 fails to load.
    clickRow(*form, "102");
    QCOMPARE(form->shownPhoto().bytes(), bytesOf("stored.jpg"));
    dialogs.clear();

    clickRow(*form, "101");
    // Only icon and title are checked, as the wording belongs to the reader.
    QCOMPARE(dialogs.boxes().size(), 1);
    QCOMPARE(dialogs.lastBox().icon, MessageIcon::Error);
    QCOMPARE(dialogs.lastBox().title, QStringLiteral("Zandrel"));
    QVERIFY(form->shownPhoto().isEmpty());
    QVERIFY(!picturePresent(*form));
    // The fields are filled although the photo failed, so the member can still be changed.
    QCOMPARE(record(*form), QStringLiteral("101|张三|男|收银员"));

    // With no photo shown, the change leaves the photo column alone: the unreadable bytes stay
    // with 101, and the photo of 102 does not reach him.
    click(*form, "Button18");
    click(*form, "Button20");
    QCOMPARE(dialogs.lastBox(), Changed);
    QCOMPARE(storedPhoto(db, "101"), QByteArray("not a picture at all"));
    QCOMPARE(storedPhoto(db, "102"), bytesOf("stored.jpg"));
}

// A change or deletion of a member that another operator removed or renamed since the list was
// loaded stores nothing, says so, asks nothing more and shows the list afresh; no row appears
// and the ratings of that number stay.
void tst_StaffMaintenance::memberChangedElsewhere_data() {
    addBackendColumn();
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("elsewhere");
    // The outside change is given as SQL. A rename counts for deletion because the window asks
    // about the name it holds: with 李四 in the record and 李思 in the table, the member is no longer
    // the one the operator agreed to delete.
    for (const QString& backend : backendNames()) {
        QTest::newRow(qPrintable(backend + ": change with photo of a deleted member"))
            << backend << "change"
            << "delete from WkInfo where sWkNums='102'";
        QTest::newRow(qPrintable(backend + ": delete of a deleted member"))
            << backend << "delete"
            << "delete from WkInfo where sWkNums='102'";
        QTest::newRow(qPrintable(backend + ": delete of a renamed member"))
            << backend << "delete"
            << "update WkInfo set sWkName='李思' where sWkNums='102'";
    }
}

void tst_StaffMaintenance::memberChangedElsewhere() {
    FETCH_BACKEND(db);
    QFETCH(QString, event);
    QFETCH(QString, elsewhere);
    ScriptedDialogs dialogs;
    auto form = openWindow(db, dialogs);
    // The record is filled before the outside change, so the window works from outdated values
    // from here on.
    clickRow(*form, "102");
    execOnScore(db, elsewhere);
    // Taken after the outside change and compared at the end. An equal result shows that the
    // window neither wrote a row nor brought a deleted one back, photo included.
    const QList<QVariantList> staffElsewhere =
        selectOnScore(db, "select sWkNums,sWkName,WkPhoto from WkInfo order by sWkNums");

    if (event == "change") {
        click(*form, "Button18");
        setRecord(*form, "102|李四|女|技术员");
        // Drops the notice shown by Button18, which would otherwise stand before RecordGone.
        dialogs.clear();
        click(*form, "Button20");
        QCOMPARE(dialogs.boxes(), QList<ShownBox>{RecordGone});
        QCOMPARE(enabledStates(*form), QStringLiteral("01110000111")); // still modifying
        QCOMPARE(record(*form), QStringLiteral("102|李四|女|技术员"));
    } else {
        dialogs.clear();
        // A single answer is queued because the question about the ratings must not follow when no
        // member was deleted.
        dialogs.expectQuestion(true);
        click(*form, "Button17");
        QCOMPARE(dialogs.boxes(), (QList<ShownBox>{deleteQuestion("102", "李四"), RecordGone}));
    }

    QCOMPARE(selectOnScore(db, "select sWkNums,sWkName,WkPhoto from WkInfo order by sWkNums"),
             staffElsewhere);
    // The rating of 102 from the seed must survive, even where the member was already removed
    // elsewhere.
    QCOMPARE(countOnScore(db, "select count(*) from Scores where sWkNum='102'"), 1);
    QStringList shown = listRows(staffList(*form));
    shown.sort();
    // After the reload the list shows the table as it is now: only 101 when the member was
    // deleted, and 102 under the new name when he was renamed.
    QStringList expected{"101 张三 男 收银员 无"};
    if (elsewhere.startsWith("update"))
        expected << "102 李思 女 网管 有";
    QCOMPARE(shown, expected);
}

// As in the other test, the include below supplies the meta-object code for a Q_OBJECT class
// declared in a source file; without it the program would not link.
RATING_TEST_MAIN(tst_StaffMaintenance)
#include "tst_staffmaintenance.moc"
