// The statistics window's follow-up of low ratings on both engines: the cases with their filters
// and counts, a case opened with its rating, photo and history, taken up and closed, a rating set
// aside and restored, the comments list marking it, and a database without the follow-up's tables.
#include "DbBackends.h"
#include "Errors.h"
#include "Fixtures.h"
#include "FollowUpActions.h"
#include "HeadlessReport.h"
#include "HelperChecks.h"
#include "IniFile.h"
#include "Pictures.h"
#include "Query.h"
#include "RatingTexts.h"
#include "ReportTables.h"
#include "ReportWindow.h"
#include "ScriptedDialogs.h"
#include "Settings.h"
#include "TestMain.h"
#include "WindowTesting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest/QtTest>

namespace {

QDateTime at(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString setupFor(const QTemporaryDir& dir, const DbBackend& db) {
    IniFile ini(dir.filePath(QStringLiteral("Setup.ini")));
    writeConnectionSettings(ini, db.serverIP, db.user, db.password);
    return ini.path();
}

// 张三 (101, job 001, with a photo): a 0 with a comment from 10.0.0.9 and a 1, long overdue, and a
// 5; 李四 (102, job 002): a 0 stored now, not yet due.
void fill(const DbBackend& db) {
    createInitialisedScore(db);
    addStaff(db, "101", "张三", "001", "0", jpegOf(Qt::blue));
    addStaff(db, "102", "李四", "002");
    addRating(db, {.wkNum = "101",
                   .score = 0,
                   .clientIp = "10.0.0.9",
                   .memo = "等了很久",
                   .time = at("2024-04-01 09:00")});
    addRating(db, {.wkNum = "101", .score = 1, .time = at("2024-04-10 09:00")});
    addRating(db, {.wkNum = "101", .score = 5, .time = at("2024-04-11 09:00")});
    addRating(db, {.wkNum = "102", .jobNum = "002", .score = 0, .memo = "没人理"});
}

const QList<const char*> StepButtons{"caseStartButton", "caseCloseButton", "setAsideButton",
                                     "restoreButton"};

QStringList columnOf(const QTreeWidget* list, int column) {
    QStringList texts;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        texts << list->topLevelItem(row)->text(column);
    return texts;
}

// The window on the follow-up's tab, loaded.
struct OpenWindow {
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    ReportWindow window;

    explicit OpenWindow(const DbBackend& db) : window(setupFor(dir, db)) {
        window.resize(1200, 800);
        window.show();
        HELPER_VERIFY(QTest::qWaitForWindowExposed(&window));
        window.startUp();
        window.findChild<QTabWidget*>("tabs")->setCurrentIndex(ReportWindow::FollowUpTab);
    }

    template <typename T> T* child(const char* name) {
        T* found = window.findChild<T*>(QString::fromLatin1(name));
        if (found == nullptr)
            qFatal("no child %s", name);
        return found;
    }
    QTreeWidget* cases() { return child<QTreeWidget>("caseList"); }
    QString counts() {
        return child<QLabel>("caseCounts")->text() + ' ' +
               child<QLabel>("caseOverdueCount")->text();
    }
    void select(int row) { cases()->setCurrentItem(cases()->topLevelItem(row)); }
    void chooseState(const QString& text) {
        auto* filter = child<QComboBox>("caseStateFilter");
        filter->setCurrentIndex(filter->findText(text));
        emit filter->activated(filter->currentIndex());
    }
};

} // namespace

class tst_FollowUpPanel : public QObject {
    Q_OBJECT

private slots:
    void casesAndFilters_data() {
        addBackendColumn();
        addBackendRows();
    }
    // Every low rating is a case, oldest first; the overdue ones stand out and are counted; the
    // filters narrow the list, the counts stay those of every state.
    void casesAndFilters() {
        FETCH_BACKEND(db);
        QVERIFY_THROWS_NO_EXCEPTION(fill(db));
        OpenWindow open(db);
        QTreeWidget* cases = open.cases();
        QCOMPARE(columnOf(cases, 1), (QStringList{"张三", "张三", "李四"}));
        QCOMPARE(columnOf(cases, 3), (QStringList{"0", "1", "0"}));
        QCOMPARE(columnOf(cases, 5), (QStringList{"待处理", "待处理", "待处理"}));
        QCOMPARE(columnOf(cases, 6).mid(0, 2),
                 (QStringList{"2024-04-22（已超期）", "2024-05-01（已超期）"}));
        QVERIFY(!columnOf(cases, 6)[2].contains("超期"));
        QCOMPARE(cases->topLevelItem(0)->foreground(0).color(), QColor(0xc0, 0x00, 0x00));
        QCOMPARE(cases->topLevelItem(2)->foreground(0).style(), Qt::NoBrush);
        QCOMPARE(open.counts(), QStringLiteral("待处理 3　处理中 0　已办结 0 超期 2"));

        open.child<QCheckBox>("caseOverdueCheck")->setChecked(true);
        QCOMPARE(columnOf(cases, 1), (QStringList{"张三", "张三"}));
        open.child<QCheckBox>("caseOverdueCheck")->setChecked(false);

        auto* staff = open.child<QComboBox>("caseStaffFilter");
        staff->setCurrentIndex(staff->findData("102"));
        emit staff->activated(staff->currentIndex());
        QCOMPARE(columnOf(cases, 4), (QStringList{"没人理"}));
        QCOMPARE(open.counts(), QStringLiteral("待处理 1　处理中 0　已办结 0 超期 0"));
        staff->setCurrentIndex(0);
        emit staff->activated(0);

        open.chooseState("处理中");
        QCOMPARE(cases->topLevelItemCount(), 0);
        QCOMPARE(open.counts(), QStringLiteral("待处理 3　处理中 0　已办结 0 超期 2"));
    }

    void caseTakenUpAndClosed_data() {
        addBackendColumn();
        addBackendRows();
    }
    // A case shows its rating and the staff member's photo; taken up and closed with a note, it
    // keeps each step in its history; closing without a note is refused.
    void caseTakenUpAndClosed() {
        FETCH_BACKEND(db);
        QVERIFY_THROWS_NO_EXCEPTION(fill(db));
        OpenWindow open(db);
        open.select(0);
        const QString rating = open.child<QLabel>("caseRating")->text();
        QVERIFY2(rating.contains("评分终端：10.0.0.9\n员工：张三（101）\n"), qPrintable(rating));
        QVERIFY2(rating.contains("分数：0\n留言：等了很久"), qPrintable(rating));
        QVERIFY(!open.child<QLabel>("casePhoto")->pixmap().isNull());
        QCOMPARE(open.child<QTreeWidget>("caseTrail")->topLevelItemCount(), 0);
        QCOMPARE(enabledStates(open.window, StepButtons), QStringLiteral("1110"));

        open.child<QPushButton>("caseStartButton")->click();
        QCOMPARE(columnOf(open.cases(), 5)[0], QStringLiteral("处理中"));
        QCOMPARE(open.counts(), QStringLiteral("待处理 2　处理中 1　已办结 0 超期 2"));
        // The case stays selected after the change.
        QCOMPARE(open.cases()->currentItem(), open.cases()->topLevelItem(0));

        open.child<QPushButton>("caseCloseButton")->click();
        QCOMPARE(open.dialogs.lastBox(), (ShownBox{MessageIcon::Information, "差评跟进",
                                                   "办结前请在“处理情况”中写明做了什么。"}));
        QCOMPARE(columnOf(open.cases(), 5)[0], QStringLiteral("处理中"));

        open.child<QPlainTextEdit>("caseNote")->setPlainText("已致电顾客道歉，并安排复训");
        open.child<QPushButton>("caseCloseButton")->click();
        QCOMPARE(columnOf(open.cases(), 5)[0], QStringLiteral("已办结"));
        QVERIFY(!columnOf(open.cases(), 6)[0].contains("超期"));
        QCOMPARE(open.counts(), QStringLiteral("待处理 2　处理中 0　已办结 1 超期 1"));
        QTreeWidget* trail = open.child<QTreeWidget>("caseTrail");
        QCOMPARE(columnOf(trail, 2), (QStringList{"待处理 → 处理中", "处理中 → 已办结"}));
        QCOMPARE(columnOf(trail, 3)[1], QStringLiteral("已致电顾客道歉，并安排复训"));
        QVERIFY(columnOf(trail, 4)[1].contains(FollowUp::computerAccount()));
        QCOMPARE(open.child<QPlainTextEdit>("caseNote")->toPlainText(),
                 QStringLiteral("已致电顾客道歉，并安排复训"));

        QCoreApplication::processEvents();
        saveScreenshotIfAsked(open.window, "report-follow-up");

        // The export writes the cases as listed, with what a daily list needs.
        const QString path = open.dir.filePath("差评.csv");
        open.dialogs.expectFile(path);
        open.window.exportClick();
        QCOMPARE(open.dialogs.fileRequests().last().title, QStringLiteral("导出差评跟进"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll().mid(3)).split("\r\n");
        QCOMPARE(lines.mid(0, 2),
                 (QStringList{"员工编号,姓名,评分时间,评分终端,职务,分数,留言,状态,到期日,超期,"
                              "原因或处理情况",
                              "101,张三,2024-04-01 09:00:00,10.0.0.9,收银员,0,等了很久,已办结,"
                              "2024-04-22,,已致电顾客道歉，并安排复训"}));
        QVERIFY2(lines[2].endsWith(",待处理,2024-05-01,是,"), qPrintable(lines[2]));
        QCOMPARE(lines.size(), 5); // three cases and the end of the last line

        // Without a window, from a timer: the same table.
        ReportRequest ask;
        ask.output = ReportOutput::Cases;
        QCOMPARE(makeReport(ask, setupFor(open.dir, db)).bytes, (file.seek(0), file.readAll()));
        ask.overdueOnly = true;
        const QStringList overdue =
            QString::fromUtf8(makeReport(ask, setupFor(open.dir, db)).bytes.mid(3)).split("\r\n");
        QCOMPARE(overdue.size(), 3);
        QCOMPARE(overdue[1], lines[2]);
    }

    void ratingSetAsideAndRestored_data() {
        addBackendColumn();
        addBackendRows();
    }
    // A rating set aside leaves the cases and the figures, is listed with its reason among the
    // ratings set aside and in the comments, and counts again once restored.
    void ratingSetAsideAndRestored() {
        FETCH_BACKEND(db);
        QVERIFY_THROWS_NO_EXCEPTION(fill(db));
        OpenWindow open(db);
        const auto ratingsOf101 = [&] {
            for (const StaffFigures& member : open.window.figures().staff)
                if (member.wkNum == "101")
                    return member.ratings;
            return -1;
        };
        QCOMPARE(ratingsOf101(), 3);

        open.select(0);
        auto* reason = open.child<QComboBox>("setAsideReason");
        reason->setEditText("");
        open.child<QPushButton>("setAsideButton")->click();
        QCOMPARE(open.dialogs.lastBox().text, QStringLiteral("作废评分前请选择或填写原因。"));
        QCOMPARE(open.cases()->topLevelItemCount(), 3);

        reason->setEditText("顾客本人来电说明是误按");
        open.child<QPushButton>("setAsideButton")->click();
        QCOMPARE(columnOf(open.cases(), 3), (QStringList{"1", "0"}));
        QCOMPARE(open.counts(), QStringLiteral("待处理 2　处理中 0　已办结 0 超期 1"));
        QTRY_COMPARE(ratingsOf101(), 2);

        // The comments of 张三 show the rating as set aside, with its reason.
        open.window.findChild<QTabWidget*>("tabs")->setCurrentIndex(ReportWindow::StaffTab);
        auto* staffTable = open.window.findChild<QTableView*>("staffTable");
        for (int row = 0; row < staffTable->model()->rowCount(); ++row)
            if (staffTable->model()->index(row, StaffColumn::Number).data().toString() == "101")
                staffTable->selectRow(row);
        auto* comments = open.window.findChild<QTreeWidget*>("commentList");
        QCOMPARE(comments->topLevelItemCount(), 1);
        QCOMPARE(comments->topLevelItem(0)->text(3),
                 QStringLiteral("〔已作废：顾客本人来电说明是误按〕等了很久"));
        comments->setCurrentItem(comments->topLevelItem(0));
        QVERIFY(open.window.findChild<QPlainTextEdit*>("commentText")
                    ->toPlainText()
                    .startsWith("这条评分已作废（顾客本人来电说明是误按），不计入任何统计。"));

        open.window.findChild<QTabWidget*>("tabs")->setCurrentIndex(ReportWindow::FollowUpTab);
        open.chooseState("已作废");
        QCOMPARE(columnOf(open.cases(), 6), (QStringList{"顾客本人来电说明是误按"}));
        QCOMPARE(open.child<QLabel>("caseCounts")->text(),
                 QStringLiteral("已作废的评分 1 条，不计入任何统计。"));
        open.select(0);
        QCOMPARE(enabledStates(open.window, StepButtons), QStringLiteral("0001"));
        QCOMPARE(columnOf(open.child<QTreeWidget>("caseTrail"), 2), (QStringList{"有效 → 已作废"}));
        open.child<QPushButton>("restoreButton")->click();
        QCOMPARE(open.cases()->topLevelItemCount(), 0);
        QTRY_COMPARE(ratingsOf101(), 3);
        open.chooseState("全部状态");
        QCOMPARE(open.cases()->topLevelItemCount(), 3);
    }

    void flagsShown_data() {
        addBackendColumn();
        addBackendRows();
    }
    // Below the cases, the ratings a rule flags, each with its sentence, within the last 31 days
    // of the period at most; a flagged rating set aside is flagged no more.
    void flagsShown() {
        FETCH_BACKEND(db);
        QVERIFY_THROWS_NO_EXCEPTION(fill(db));
        QVERIFY_THROWS_NO_EXCEPTION(addRating(db, {.wkNum = "102",
                                                   .jobNum = "002",
                                                   .score = 0,
                                                   .clientIp = "10.0.0.5",
                                                   .memo = RatingTexts::DefaultComment + "\r\n",
                                                   .time = at("2024-04-02 10:00")}));
        OpenWindow open(db);
        auto* flags = open.child<QTreeWidget>("flagList");
        auto* flagsBox = qobject_cast<QGroupBox*>(flags->parentWidget());
        QVERIFY(flagsBox);
        // Every date: the last 31 days up to the server's today, which hold no rating here.
        const QDate today = QDate::currentDate();
        QCOMPARE(flagsBox->title(),
                 QStringLiteral("值得一看的评分：%1 至 %2（最多看所选期间的最后 31 天；只是提示，"
                                "不会自动作废）")
                     .arg(today.addDays(-30).toString("yyyy-MM-dd"), today.toString("yyyy-MM-dd")));
        QCOMPARE(flags->topLevelItemCount(), 0);

        auto* range = open.child<QComboBox>("rangeFilter");
        range->setCurrentIndex(range->findText("自定义"));
        open.child<QDateEdit>("fromDate")->setDate(QDate(2024, 3, 1));
        open.child<QDateEdit>("toDate")->setDate(QDate(2024, 4, 30));
        open.window.reload();
        QCOMPARE(flagsBox->title(),
                 QStringLiteral("值得一看的评分：2024-03-31 至 2024-04-30（最多看所选期间的最后 "
                                "31 天；只是提示，不会自动作废）"));
        QCOMPARE(columnOf(flags, 0), QStringList{"0 分配默认留言"});
        QCOMPARE(columnOf(flags, 1), QStringList{"10.0.0.5"});
        QCOMPARE(columnOf(flags, 2), QStringList{"李四"});
        QCOMPARE(
            columnOf(flags, 4)[0],
            QStringLiteral(
                "终端 10.0.0.5 在 2024-04-02 10:00 给李四（102）评了 0 分，留言却是终端预先填好的"
                "“该同志是个好同志”，可能是误触，或没看清就提交了。"));

        QCOMPARE(columnOf(open.cases(), 6)[1], QStringLiteral("2024-04-23（已超期）"));
        open.select(1);
        open.child<QComboBox>("setAsideReason")->setCurrentIndex(0);
        open.child<QPushButton>("setAsideButton")->click();
        QTRY_COMPARE(flags->topLevelItemCount(), 0);
    }

    void missingTables_data() {
        addBackendColumn();
        addBackendRows();
    }
    // Without a table of the follow-up the tab says which and how to restore it; the rest of the
    // window still shows its figures.
    void missingTables() {
        FETCH_BACKEND(db);
        QVERIFY_THROWS_NO_EXCEPTION(fill(db));
        QVERIFY_THROWS_NO_EXCEPTION(execOnScore(db, "drop table RatingCases"));
        OpenWindow open(db);
        auto* missing = open.child<QLabel>("caseMissing");
        QVERIFY(missing->isVisible());
        QVERIFY2(missing->text().startsWith(
                     "数据库中找不到差评跟进所需的数据表（RatingCases），这一页无法使用"),
                 qPrintable(missing->text()));
        QVERIFY(missing->text().contains("统计员工评分"));
        QCOMPARE(open.cases()->topLevelItemCount(), 0);
        QCOMPARE(open.window.figures().totalRatings, 4);
        QVERIFY(open.dialogs.boxes().isEmpty());

        ReportRequest ask;
        ask.output = ReportOutput::Cases;
        QVERIFY_THROWS_EXCEPTION(AppError, makeReport(ask, setupFor(open.dir, db)));
        try {
            makeReport(ask, setupFor(open.dir, db));
        } catch (const AppError& error) {
            QCOMPARE(error.text(),
                     QStringLiteral("数据库中没有差评跟进所需的数据表（RatingCases）："
                                    "在管理程序中点“统计员工评分”即可补建"));
        }
    }

    void indexOffered_data() {
        addBackendColumn();
        addBackendRows();
    }
    // A database of an earlier version lacks the indexes of the follow-up: the tab lists the cases
    // all the same and offers to make them, saying what it costs the counters on this engine; once
    // made, the offer goes and the list stays as it was.
    void indexOffered() {
        FETCH_BACKEND(db);
        QVERIFY_THROWS_NO_EXCEPTION(fill(db));
        QVERIFY_THROWS_NO_EXCEPTION(execOnScore(db, "drop index " + FollowUp::LowRatingsIndex));
        QVERIFY_THROWS_NO_EXCEPTION(execOnScore(db, "drop index " + FollowUp::MemberIndex));
        OpenWindow open(db);
        const QStringList shown = columnOf(open.cases(), 0);
        QCOMPARE(shown.size(), 3);
        auto* offer = open.child<QLabel>("caseIndexMissing");
        QVERIFY(offer->isVisible());
        QCOMPARE(offer->text().contains("评分要等待"), db.engine == EngineKind::Embedded);
        QCOMPARE(offer->text().contains("超过十秒的评分会失败"), db.engine == EngineKind::Embedded);
        QCOMPARE(offer->text().contains("照常评分"), db.engine == EngineKind::PostgreSql);
        open.child<QPushButton>("caseIndexButton")->click();
        QVERIFY(open.dialogs.boxes().isEmpty());
        QVERIFY(!offer->isVisible());
        QCOMPARE(columnOf(open.cases(), 0), shown);
        Query query;
        query.setConnStr(db.dbConnStr());
        QVERIFY(FollowUp::missingIndexes(query).isEmpty());

        // A new database has it from the start.
        QVERIFY_THROWS_NO_EXCEPTION(fill(db));
        OpenWindow fresh(db);
        QVERIFY(!fresh.child<QLabel>("caseIndexMissing")->isVisible());
    }
};

RATING_TEST_MAIN(tst_FollowUpPanel)
#include "tst_followuppanel.moc"
