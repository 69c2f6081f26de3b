// The statistics window on both engines: the messages at start, the sortable staff table, the
// selected member's chart and comments, the filters and the export.
#include "DbBackends.h"
#include "Errors.h"
#include "Fixtures.h"
#include "IniFile.h"
#include "Query.h"
#include "RatingSummary.h"
#include "ReportFixture.h"
#include "ReportTables.h"
#include "ReportWindow.h"
#include "ScriptedDialogs.h"
#include "Settings.h"
#include "Skins.h"
#include "TestMain.h"
#include "Translations.h"
#include "WindowTesting.h"

#include <QAction>
#include <QBarSeries>
#include <QBarSet>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest/QtTest>

namespace {

// Writes a Setup.ini into the test's own directory and returns its path, which goes to the
// ReportWindow constructor. The file lives only as long as `dir`, so the directory has to outlive
// the window.
QString writeSetup(const QTemporaryDir& dir, const QString& serverIP, const QString& user,
                   const QString& password, int skinIndex = 0) {
    IniFile ini(dir.filePath(QStringLiteral("Setup.ini")));
    writeConnectionSettings(ini, serverIP, user, password);
    writeSkinIndex(ini, skinIndex);
    return ini.path();
}

// Points the settings at a test backend. A test that needs other connection values, or no database
// at all, calls writeSetup itself.
QString setupFor(const QTemporaryDir& dir, const DbBackend& db, int skinIndex = 0) {
    return writeSetup(dir, db.serverIP, db.user, db.password, skinIndex);
}

// Reads the display texts through the view's own model, so the rows come in the order currently
// sorted, and a hidden column can be read like a visible one.
QStringList column(const QTableView* table, int column) {
    QStringList texts;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        texts << table->model()->index(row, column).data().toString();
    return texts;
}

// Every cell of `table`, column by column.
QList<QStringList> cells(const QTableView* table) {
    // Returns copies of the texts, so a list taken earlier can be compared after the table has
    // been reloaded.
    QList<QStringList> columns;
    for (int index = 0; index < table->model()->columnCount(); ++index)
        columns << column(table, index);
    return columns;
}

// Gives the row at the present sort order, or -1 if the number is not listed. The result goes
// stale with the next sort or reload, so look it up right before selecting.
int rowOf(const QTableView* table, const QString& wkNum) {
    return int(column(table, StaffColumn::Number).indexOf(wkNum));
}

// The heights of the first bar set of the first series, from left to right. A chart without a
// series gives an empty list, which differs from a chart whose bars are all zero. The cast is
// unchecked: the first series must be a QBarSeries with at least one set.
QList<qreal> barValues(const QChartView* view) {
    const auto series = view->chart()->series();
    if (series.isEmpty())
        return {};
    const QBarSet* set = static_cast<QBarSeries*>(series.first())->barSets().first();
    QList<qreal> values;
    for (int i = 0; i < set->count(); ++i)
        values << set->at(i);
    return values;
}

// Finds the series by the name it carries in the chart and returns only its y values. An unknown
// name gives an empty list, so a comparison with expected values fails instead of crashing. The
// cast is unchecked, so the name must belong to a line series.
QList<qreal> lineValues(const QChartView* view, const QString& name) {
    for (QAbstractSeries* series : view->chart()->series()) {
        if (series->name() != name)
            continue;
        QList<qreal> values;
        for (const QPointF& point : static_cast<QLineSeries*>(series)->points())
            values << point.y();
        return values;
    }
    return {};
}

// Runs the external pdftotext, which must be on the PATH. The final "-" sends the text to standard
// output instead of a file, and UTF-8 is asked for because the texts searched are Chinese. If the
// tool cannot be started the result is empty.
QString pdfTextOf(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

class tst_ReportWindow : public QObject {
    Q_OBJECT

private:
private slots:
    // One row per backend and state, holding the message box expected at start. An icon of -1
    // stands for no box at all, and a text may contain %1 for the server's address.
    void startUpMessages_data() {
        addBackendColumn();
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text"); // the beginning of the text
        for (const QString& b : backendNames()) {
            // Starts a row and fills its first two columns, backend and state; the caller streams
            // icon, title and text in the order the columns were added. It returns a pointer
            // because newRow gives a reference to a row that must be extended, not copied.
            const auto row = [&](const char* state) {
                return &(QTest::newRow(qPrintable(b + QStringLiteral(": ") + state))
                         << b << QString::fromLatin1(state));
            };
            *row("unreachable") << int(MessageIcon::Error) << "无法连接数据库"
                                << "无法连接数据库服务器“%1”：\n";
            *row("no database") << int(MessageIcon::Warning) << "没有评分数据库"
                                << "服务器“%1”上还没有评分数据库。\n\n"
                                   "请先在管理程序中建立数据库并初始化。";
            *row("no tables") << int(MessageIcon::Error) << "无法读取评分数据"
                              << "评分数据库存在，但无法读取评分数据：\n";
            *row("no ratings") << int(MessageIcon::Information) << "没有评分记录"
                               << "评分数据库中还没有任何评分记录。\n\n"
                                  "顾客在评分终端评分之后，这里就会显示统计结果。";
            *row("ratings") << -1 << ""
                            << "";
        }
    }
    void startUpMessages() {
        FETCH_BACKEND(db);
        QFETCH(QString, state);
        QFETCH(int, icon);
        QFETCH(QString, title);
        QFETCH(QString, text);

        // The window connects to what inState returns, not to `db`, so the expected text below
        // must take its address from `target` as well.
        const DbBackend target = ReportFixture::inState(db, state);
        QTemporaryDir dir;
        ScriptedDialogs dialogs;
        ReportWindow window(setupFor(dir, target));
        window.startUp();

        // The state with ratings: silence alone would not prove success, so the total is compared
        // too.
        if (icon < 0) {
            QCOMPARE(dialogs.boxes().size(), 0);
            QCOMPARE(window.figures().totalRatings, ReportFixture::TotalRatings);
            return;
        }
        // Exactly one box: a failed start must not report the same trouble twice.
        QCOMPARE(dialogs.boxes().size(), 1);
        const ShownBox box = dialogs.lastBox();
        QCOMPARE(int(box.icon), icon);
        QCOMPARE(box.title, title);
        // Only some of the texts name the server. QString::arg on a text without a placeholder
        // would print a warning, so it is called only where %1 occurs.
        const QString expected = text.contains("%1") ? text.arg(target.serverIP) : text;
        // Only the beginning is compared, because the texts ending in a colon and a line break are
        // followed by a detail the data table leaves out.
        QVERIFY2(box.text.startsWith(expected), qPrintable(box.text));
        // Whatever went wrong, the window shows no figures of before.
        QCOMPARE(window.findChild<QTableView*>("staffTable")->model()->rowCount(), 0);
    }

    void earlierVersionsDatabase_data() {
        addBackendColumn();
        QTest::addColumn<bool>("damaged");
        for (const QString& backend : backendNames()) {
            QTest::newRow(qPrintable(backend + ": no summary")) << backend << false;
            QTest::newRow(qPrintable(backend + ": a damaged summary")) << backend << true;
        }
    }
    // A database of an earlier version, without the summary of the ratings, or one whose summary
    // lost a table: the start shows the figures grouped from the ratings at once, builds the
    // summary in the background, saying so in the status line, and reads the same figures from
    // it once it is complete.
    void earlierVersionsDatabase() {
        FETCH_BACKEND(db);
        QFETCH(bool, damaged);
        ReportFixture::prepare(db);
        // Both branches must have type void for the conditional to compile, hence the cast on the
        // first. One branch drops a single table of the summary, the other removes the summary
        // altogether.
        QVERIFY_THROWS_NO_EXCEPTION(damaged ? void(execOnScore(db, "drop table RatingDays"))
                                            : removeRatingSummary(db));
        QTemporaryDir dir;
        ScriptedDialogs dialogs;
        ReportWindow window(setupFor(dir, db));
        window.startUp();
        QCOMPARE(dialogs.boxes().size(), 0);
        // The total is right straight after startUp(), before the event loop has had a chance to
        // bring in a finished summary.
        QCOMPARE(window.figures().totalRatings, ReportFixture::TotalRatings);
        QCOMPARE(window.findChild<QTableView*>("staffTable")->model()->rowCount(), 7);
        // The label is looked up once and its text read anew each time, so the later checks see
        // the current status.
        const QLabel* status = window.findChild<QLabel*>("summaryLabel");
        // The two cases are worded differently: a damaged summary is being rebuilt, a missing one
        // is being built for the first time.
        const QString building = damaged ? QStringLiteral("评分汇总需要重建，正在后台重建（已完成 ")
                                         : QStringLiteral("评分汇总正在后台建立（已完成 ");
        // With this little data the build can finish before the progress text is ever seen, so a
        // window already reading from the summary passes too. The QTRY macros run the event loop
        // while waiting, which lets the background work reach the window.
        QTRY_VERIFY_WITH_TIMEOUT(window.figures().fromSummary || status->text().contains(building),
                                 20000);

        QTRY_VERIFY_WITH_TIMEOUT(window.figures().fromSummary, 60000);
        QCOMPARE(window.figures().totalRatings, ReportFixture::TotalRatings);
        // Once complete, the status line is back to the plain totals and no longer mentions the
        // summary.
        QVERIFY2(status->text().startsWith(QStringLiteral("共 7 名员工，218 条评分，")) &&
                     !status->text().contains(QStringLiteral("评分汇总")),
                 qPrintable(status->text()));
        // Asks the database itself over a separate query, so the result does not rest on the
        // window's own word that the summary is finished.
        Query query;
        query.setConnStr(db.dbConnStr());
        QCOMPARE(RatingSummary::state(query), RatingSummary::State::Complete);
    }

    void summaryDamagedWhileOpen_data() {
        addBackendColumn();
        addBackendRows();
    }
    // A summary that loses a table while the window is open (a query tool): the next refresh
    // shows the same figures grouped from the ratings, says the summary is being rebuilt, and
    // reads the summary again once it is.
    void summaryDamagedWhileOpen() {
        FETCH_BACKEND(db);
        ReportFixture::prepare(db);
        QTemporaryDir dir;
        ScriptedDialogs dialogs;
        ReportWindow window(setupFor(dir, db));
        window.startUp();
        // Without this the test would prove nothing: the window has to be reading from the summary
        // before a table is taken away.
        QVERIFY(window.figures().fromSummary);
        // The whole table is kept, not just the total, so that any cell that differs between the
        // two ways of reading shows up.
        const QList<QStringList> before =
            cells(window.findChild<QTableView*>(QStringLiteral("staffTable")));

        QVERIFY_THROWS_NO_EXCEPTION(
            execOnScore(db, QStringLiteral("drop table ") + RatingSummary::MonthsTable));
        window.findChild<QPushButton*>(QStringLiteral("refreshButton"))->click();
        // click() runs the handler before it returns, so the fallback to the ratings can be
        // checked at once, before the waits below let the rebuilt summary take over.
        QVERIFY(!window.figures().fromSummary);
        QCOMPARE(cells(window.findChild<QTableView*>(QStringLiteral("staffTable"))), before);
        const QLabel* status = window.findChild<QLabel*>(QStringLiteral("summaryLabel"));
        // As at the start, a rebuild that ends too quickly to be seen in the status line is
        // accepted.
        QTRY_VERIFY_WITH_TIMEOUT(
            window.figures().fromSummary ||
                status->text().contains(QStringLiteral("评分汇总需要重建，正在后台重建")),
            20000);
        QTRY_VERIFY_WITH_TIMEOUT(window.figures().fromSummary, 60000);
        // Compared a second time because the figures now come from the rebuilt summary, where the
        // comparison above covered those grouped from the ratings.
        QCOMPARE(cells(window.findChild<QTableView*>(QStringLiteral("staffTable"))), before);
        QVERIFY2(!status->text().contains(QStringLiteral("评分汇总")), qPrintable(status->text()));
        QCOMPARE(dialogs.boxes().size(), 0);
    }

    // Settings that cannot be read are reported and name no database: nothing is read from one,
    // not even this computer's own store.
    void unreadableSettings() {
        QTemporaryDir dir;
        const QString setupPath = dir.filePath(QStringLiteral("Setup.ini"));
        // A folder with the file's name makes reading fail on any platform and for any user, which
        // taking away permissions would not do for an administrator.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Setup.ini")));
        ScriptedDialogs dialogs;
        ReportWindow window(setupPath);
        window.startUp();

        // Comparing the whole list checks the number of boxes as well as icon, title and text.
        QCOMPARE(
            dialogs.boxes(),
            (QList<ShownBox>{{MessageIcon::Error, QCoreApplication::applicationName(),
                              "无法读取设置文件“" + setupPath + "”：这是一个文件夹，不是文件。"}}));
        // The status line says why the table is empty, since the box is gone once it has been
        // closed.
        QCOMPARE(window.findChild<QLabel*>("summaryLabel")->text(),
                 QStringLiteral("设置文件无法读取，没有读取评分数据。"));
        QCOMPARE(window.findChild<QTableView*>("staffTable")->model()->rowCount(), 0);
    }

    // The stored skin is the look in force; a position outside the Skin list gives the system
    // look, and the file keeps its value.
    void storedSkin_data() {
        // Positions 0 to 7 are in the list. The rows test both ends: -1 and 8 lie just outside and
        // fall back to the system look, while 7 is the last position that still names a skin.
        QTest::addColumn<int>("skinIndex");
        QTest::addColumn<QString>("look");
        QTest::newRow("below the list") << -1 << "Windows";
        QTest::newRow("beyond the list") << 8 << "Windows";
        QTest::newRow("last of the list") << 7 << "Smokey Quartz Kamri";
        QTest::newRow("first built-in skin") << 1 << "Amethyst Kamri";
    }
    void storedSkin() {
        QFETCH(int, skinIndex);
        QFETCH(QString, look);
        applySkin(QStringLiteral("Slate Classico")); // a look of before, which the start replaces
        QTemporaryDir dir;
        ScriptedDialogs dialogs;
        // startUp() is deliberately not called: the look must already be in force once the
        // constructor returns, and no database is needed for it.
        ReportWindow window(writeSetup(dir, "127.0.0.1", "sa", "", skinIndex));
        QCOMPARE(dialogs.boxes().size(), 0);
        QVERIFY(lookIs(look));
        // The position is kept as read, so -1 or 8 stays what it was and is not replaced by the
        // fallback.
        QCOMPARE(window.settings().skinIndex, skinIndex);
    }

    void staffTable_data() {
        addBackendColumn();
        addBackendRows();
    }
    void staffTable() {
        FETCH_BACKEND(db);
        ReportFixture::prepare(db);
        QTemporaryDir dir;
        ScriptedDialogs dialogs;
        ReportWindow window(setupFor(dir, db));
        window.startUp();
        QCOMPARE(dialogs.boxes().size(), 0);
        auto* table = window.findChild<QTableView*>("staffTable");
        QCOMPARE(table->model()->rowCount(), 7);

        // Ranked first, and the first row is selected.
        QCOMPARE(column(table, StaffColumn::Number).mid(0, 5),
                 (QStringList{"A01", "A02", "E01", "D01", "B01"}));
        QCOMPARE(table->currentIndex().row(), 0);
        // D01 has ratings but no longer a staff entry; its ratings still count, under the fixed
        // name for deleted staff.
        QCOMPARE(column(table, StaffColumn::Name)[3], DeletedStaffName);
        // The scores outside 0 to 5 have a column of their own.
        QVERIFY(!table->isColumnHidden(StaffColumn::OtherScores));

        // Numbers sort as numbers, not as text.
        table->sortByColumn(StaffColumn::Ratings, Qt::AscendingOrder);
        // As text the order would be 0, 0, 10, 2, 2, 200, 4.
        QCOMPARE(column(table, StaffColumn::Ratings),
                 (QStringList{"0", "0", "2", "2", "4", "10", "200"}));
        table->sortByColumn(StaffColumn::Average, Qt::DescendingOrder);
        // Members without ratings have an empty average and sort below the numbers. The ranking is
        // not this order: A01 is first with 4.60 although two members average 5.00 and 4.75.
        QCOMPARE(column(table, StaffColumn::Average),
                 (QStringList{"5.00", "4.75", "4.60", "3.75", "1.70", "", ""}));
        table->sortByColumn(StaffColumn::LastRating, Qt::DescendingOrder);
        QCOMPARE(column(table, StaffColumn::Number).mid(0, 5),
                 (QStringList{"E01", "D01", "B01", "A02", "A01"}));
        table->sortByColumn(StaffColumn::Rank, Qt::DescendingOrder);
        // Empty ranks count as higher than any number, the opposite of empty averages: they come
        // last in the ascending order at start and therefore first here.
        QCOMPARE(column(table, StaffColumn::Rank), (QStringList{"", "", "5", "4", "3", "2", "1"}));

        auto* jobs = window.findChild<QTableView*>("jobTable");
        QCOMPARE(jobs->model()->rowCount(), 6);
    }

    void selectedMember_data() {
        addBackendColumn();
        addBackendRows();
    }
    void selectedMember() {
        FETCH_BACKEND(db);
        ReportFixture::prepare(db);
        QTemporaryDir dir;
        ScriptedDialogs dialogs;
        ReportWindow window(setupFor(dir, db));
        window.resize(1200, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.startUp();

        auto* table = window.findChild<QTableView*>("staffTable");
        // Selecting a row loads the chart and the comments before the call returns, so the checks
        // below need no waiting.
        table->selectRow(rowOf(table, "B01"));
        QCOMPARE(window.findChild<QGroupBox*>("commentGroup")->title(),
                 QStringLiteral("王五（B01）的留言"));
        // One bar for each score from 0 to 5. The counts add up to 1 + 4 + 2 + 3 = 10 ratings, and
        // (0×1 + 1×4 + 2×2 + 3×3) / 10 = 1.70, the average the other tests expect for B01.
        QCOMPARE(barValues(window.findChild<QChartView*>("distributionChart")),
                 (QList<qreal>{1, 4, 2, 3, 0, 0}));

        auto* comments = window.findChild<QTreeWidget*>("commentList");
        // Four of B01's ten ratings carry a comment; ratings without one are not listed.
        QCOMPARE(comments->topLevelItemCount(), 4);
        QTreeWidgetItem* markup = comments->topLevelItem(3);
        QCOMPARE(markup->text(0), QStringLiteral("2024-04-01 10:00:00"));
        // A score of 0 is a real score and is shown as such, not left blank.
        QCOMPARE(markup->text(1), QStringLiteral("0"));
        QCOMPARE(markup->text(2), QStringLiteral("网管"));
        comments->setCurrentItem(markup);
        // Shown as the customer typed it, never as markup.
        auto* text = window.findChild<QPlainTextEdit*>("commentText");
        QCOMPARE(text->toPlainText(), ReportFixture::MarkupMemo);
        // The overlong comment is cut, and the note at the end tells the reader that it was.
        comments->setCurrentItem(comments->topLevelItem(0));
        QVERIFY(text->toPlainText().startsWith(ReportFixture::HugeMemoStart));
        QVERIFY(text->toPlainText().endsWith(QStringLiteral("（留言过长，只显示前 4000 个字。）")));
        comments->setCurrentItem(comments->topLevelItem(1));

        // A member without ratings has an empty distribution and no comments.
        table->selectRow(rowOf(table, "C01"));
        // Six zero bars, not an empty list: the chart keeps its score axis for a member without
        // ratings.
        QCOMPARE(barValues(window.findChild<QChartView*>("distributionChart")),
                 (QList<qreal>{0, 0, 0, 0, 0, 0}));
        QCOMPARE(comments->topLevelItemCount(), 0);
        QCOMPARE(dialogs.boxes().size(), 0);

        // The picture names do not contain the engine, so only one engine saves them. B01 is
        // selected again first, because C01 would give an empty chart.
        if (db.engine == EngineKind::Embedded) {
            table->selectRow(rowOf(table, "B01"));
            comments->setCurrentItem(comments->topLevelItem(1));
            // The charts lay themselves out in posted events.
            QCoreApplication::processEvents();
            saveScreenshotIfAsked(window, "report");
            auto* tabs = window.findChild<QTabWidget*>("tabs");
            tabs->setCurrentIndex(1);
            QCoreApplication::processEvents();
            saveScreenshotIfAsked(window, "report-jobs");
            tabs->setCurrentIndex(2);
            QCoreApplication::processEvents();
            saveScreenshotIfAsked(window, "report-averages");
        }
    }

    void filterControls_data() {
        addBackendColumn();
        addBackendRows();
    }
    void filterControls() {
        FETCH_BACKEND(db);
        ReportFixture::prepare(db);
        QTemporaryDir dir;
        ScriptedDialogs dialogs;
        ReportWindow window(setupFor(dir, db));
        window.startUp();

        // Every job, titles that appear twice told apart by their numbers.
        auto* jobFilter = window.findChild<QComboBox*>("jobFilter");
        QStringList entries;
        for (int i = 0; i < jobFilter->count(); ++i)
            entries << jobFilter->itemText(i);
        QCOMPARE(entries, (QStringList{"全部职务", "收银员（001）", "网管（002）", "技术员（003）",
                                       "收银员（004）"}));

        // Each entry carries the job's number as its data, which finds the job whatever its title
        // or place in the list.
        jobFilter->setCurrentIndex(jobFilter->findData("002"));
        auto* range = window.findChild<QComboBox*>("rangeFilter");
        range->setCurrentIndex(range->findText("自定义"));
        // The same day at both ends means that whole day: B01's ratings of 2024-04-01, one of them
        // at 10:00:00, are all counted, so the end date is inclusive.
        window.findChild<QDateEdit*>("fromDate")->setDate(QDate(2024, 4, 1));
        window.findChild<QDateEdit*>("toDate")->setDate(QDate(2024, 4, 1));
        // setCurrentIndex() does not emit activated(), the signal that starts the delayed reload,
        // so the filters are applied here by hand and the result is there on return.
        window.reload();

        auto* table = window.findChild<QTableView*>("staffTable");
        QCOMPARE(column(table, StaffColumn::Number), QStringList{"B01"});
        QCOMPARE(window.findChild<QLabel*>("summaryLabel")->text(),
                 QStringLiteral(
                     "共 1 名员工，10 条评分，总平均分 1.70（2024-04-01 至 2024-04-01，网管）"));
        // The job survives the reload of the job list.
        QCOMPARE(jobFilter->currentData().toString(), QStringLiteral("002"));

        // A range that ends before it begins is not asked for.
        window.findChild<QDateEdit*>("toDate")->setDate(QDate(2024, 3, 1));
        // The refused range also empties the table, so figures of the previous range do not stay
        // under the new dates.
        window.reload();
        QCOMPARE(table->model()->rowCount(), 0);
        QCOMPARE(window.findChild<QLabel*>("summaryLabel")->text(),
                 QStringLiteral("起始日期晚于截止日期，请重新选择时间范围。"));

        // Choosing in a list reloads by itself, a moment later.
        range->setCurrentIndex(range->findText("全部日期"));
        // activated() stands for a choice by the user; Qt does not emit it when code changes the
        // index, so the test does.
        emit range->activated(range->currentIndex());
        // The date fields are switched off at once, ahead of the delayed reload.
        QVERIFY(!window.findChild<QDateEdit*>("fromDate")->isEnabled());
        jobFilter->setCurrentIndex(0);
        emit jobFilter->activated(0);
        // All seven members return only when the delayed reload has run, hence the wait.
        QTRY_COMPARE(table->model()->rowCount(), 7);
        QCOMPARE(dialogs.boxes().size(), 0);
    }

    void exportTable_data() {
        addBackendColumn();
        addBackendRows();
    }
    void exportTable() {
        FETCH_BACKEND(db);
        ReportFixture::prepare(db);
        QTemporaryDir dir;
        ScriptedDialogs dialogs;
        ReportWindow window(setupFor(dir, db));
        window.startUp();
        auto* table = window.findChild<QTableView*>("staffTable");
        // An order other than the one at start, so that the file can show it follows the table and
        // not the ranking.
        table->sortByColumn(StaffColumn::Ratings, Qt::DescendingOrder);

        const QString path = dir.filePath("统计.csv");
        // The answer must be lined up before exportClick(), which asks for the file and finishes
        // the export before it returns.
        dialogs.expectFile(path);
        window.exportClick();
        QCOMPARE(dialogs.fileRequests().size(), 1);
        QCOMPARE(dialogs.fileRequests().first().title, QStringLiteral("导出员工评分表"));
        QCOMPARE(dialogs.lastBox(),
                 (ShownBox{MessageIcon::Information, "导出 CSV",
                           QStringLiteral("已将 7 名员工的统计导出到：\n%1").arg(path)}));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The byte order mark lets spreadsheet programs recognise UTF-8; without it the Chinese
        // headings may be read in the local code page. It is three bytes long, hence mid(3) below.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n");
        QCOMPARE(lines.size(), 9); // header, seven members, and the end of the last line
        QVERIFY(lines[0].startsWith("排名,工号,姓名,职务,评分次数,平均分,公平排名分,0分,"));
        // In the order shown.
        QVERIFY2(lines[1].startsWith("1,A01,张三,收银员,200,4.60,"), qPrintable(lines[1]));
        // Second by number of ratings although ranked fifth: the rank column keeps its value when
        // the table is sorted otherwise.
        QVERIFY2(lines[2].startsWith("5,B01,王五,网管,10,1.70,"), qPrintable(lines[2]));
        QVERIFY2(lines[3].contains(",D01,（已删除）,网管,4,3.75,"), qPrintable(lines[3]));

        // Cancelled: nothing written, nothing said.
        dialogs.clear();
        // The file from the first export has to go, or the last check could not tell whether a
        // cancelled export wrote one.
        QVERIFY(file.remove());
        // An empty path is how a cancelled file dialog answers.
        dialogs.expectFile(QString());
        window.exportClick();
        QCOMPARE(dialogs.boxes().size(), 0);
        QVERIFY(!QFile::exists(path));
    }

    void trendTab_data() {
        addBackendColumn();
        addBackendRows();
    }
    // The trend is read when its tab is shown: per month or week, for everyone within the
    // filters or for the member selected in the staff table.
    void trendTab() {
        FETCH_BACKEND(db);
        ReportFixture::prepare(db);
        QTemporaryDir dir;
        ScriptedDialogs dialogs;
        ReportWindow window(setupFor(dir, db));
        window.startUp();
        auto* trendTable = window.findChild<QTableView*>("trendTable");
        // Nothing has been read yet: the figures are in the window, but the trend tab has not been
        // shown.
        QCOMPARE(trendTable->model()->rowCount(), 0);
        window.findChild<QTabWidget*>("tabs")->setCurrentIndex(ReportWindow::TrendTab);
        QCOMPARE(column(trendTable, TrendColumn::Period),
                 (QStringList{"2024年3月", "2024年4月", "2024年5月"}));
        // 203 + 13 + 2 = 218, so every rating of the fixture falls into one of the three months.
        QCOMPARE(column(trendTable, TrendColumn::Ratings), (QStringList{"203", "13", "2"}));
        const auto* chart = window.findChild<QChartView*>("trendChart");
        QCOMPARE(chart->chart()->title(), QStringLiteral("全部员工的评分趋势（按月）"));
        QCOMPARE(lineValues(chart, "评分次数"), (QList<qreal>{203, 13, 2}));

        auto* step = window.findChild<QComboBox*>("trendStep");
        // Entry 1 is the weekly step. Unlike the filters above, this choice takes effect within
        // the signal, so the table is checked without waiting.
        step->setCurrentIndex(1);
        emit step->activated(1);
        QCOMPARE(trendTable->model()->rowCount(), 9);
        QCOMPARE(column(trendTable, TrendColumn::Period).first(), QStringLiteral("2024年第10周"));

        auto* subject = window.findChild<QComboBox*>("trendSubject");
        // Entry 1 follows the selection in the staff table. From here on, selecting a member there
        // redraws the trend even though another tab is in front.
        subject->setCurrentIndex(1);
        emit subject->activated(1);
        auto* staff = window.findChild<QTableView*>("staffTable");
        staff->selectRow(rowOf(staff, "B01"));
        QCOMPARE(chart->chart()->title(), QStringLiteral("王五（B01）的评分趋势（按周）"));
        // B01's ten ratings fall into a single week, which leaves one row and one point; weeks
        // before and after are not filled with zeros.
        QCOMPARE(column(trendTable, TrendColumn::Ratings), QStringList{"10"});
        QCOMPARE(lineValues(chart, "平均分"), QList<qreal>{1.7});
        if (db.engine == EngineKind::Embedded) {
            subject->setCurrentIndex(0);
            emit subject->activated(0);
            QCoreApplication::processEvents();
            saveScreenshotIfAsked(window, "report-trend");
        }
        QCOMPARE(dialogs.boxes().size(), 0);
    }

    void countersTab_data() {
        addBackendColumn();
        addBackendRows();
    }
    // The counters are read when their tab is shown; a silent counter stands out in red, and
    // the tab's table is what the export writes.
    void countersTab() {
        FETCH_BACKEND(db);
        ReportFixture::prepare(db);
        // Added without a date, so it counts as given now, and from a second address: this is the
        // one counter that is not silent. It must be there before startUp() and before the tab is
        // shown.
        QVERIFY_THROWS_NO_EXCEPTION(addRating(db, {"A01", "001", 5, "10.0.0.8"}));
        QTemporaryDir dir;
        ScriptedDialogs dialogs;
        ReportWindow window(setupFor(dir, db));
        window.resize(1200, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.startUp();
        window.findChild<QTabWidget*>("tabs")->setCurrentIndex(ReportWindow::CountersTab);
        auto* table = window.findChild<QTableView*>("counterTable");
        QCOMPARE(column(table, CounterColumn::Address), (QStringList{"10.0.0.7", "10.0.0.8"}));
        QCOMPARE(column(table, CounterColumn::Today), (QStringList{"0", "1"}));
        QCOMPARE(column(table, CounterColumn::State)[1], QStringLiteral("正常"));
        // The text goes on with how long the counter has been silent, which grows with the
        // calendar, so only the beginning can be compared.
        QVERIFY(column(table, CounterColumn::State)[0].startsWith(QStringLiteral("已 ")));
        const QColor silent =
            table->model()->index(0, 0).data(Qt::ForegroundRole).value<QBrush>().color();
        QCOMPARE(silent, QColor(190, 20, 20));
        // A counter in order supplies no colour of its own, which leaves the text to the palette
        // and keeps it readable under every skin.
        QVERIFY(!table->model()->index(1, 0).data(Qt::ForegroundRole).isValid());
        QVERIFY(
            window.findChild<QLabel*>("countersLabel")
                ->text()
                .startsWith(QStringLiteral("共 2 台评分终端，其中 1 台超过 1 个工作日没有评分")));
        // The charts lay themselves out in posted events.
        QCoreApplication::processEvents();
        saveScreenshotIfAsked(window, "report-counters");

        const QString path = dir.filePath("终端.csv");
        dialogs.expectFile(path);
        // The same button as for the staff table: the tab in front decides what is exported, and
        // with it the title of the dialog and the message.
        window.exportClick();
        QCOMPARE(dialogs.fileRequests().last().title, QStringLiteral("导出评分终端"));
        QCOMPARE(dialogs.lastBox(),
                 (ShownBox{MessageIcon::Information, "导出 CSV",
                           QStringLiteral("已将“评分终端”导出到：\n%1").arg(path)}));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll().mid(3)).split("\r\n");
        QCOMPARE(lines[0], QStringLiteral("终端地址,评分次数,今天,最近 7 天,最近评分时间,状态"));
        // The second counter's single rating counts in all three columns: in total, today and
        // within the last 7 days. The time that follows is the moment of the test and is not
        // compared.
        QVERIFY2(lines[2].startsWith(QStringLiteral("10.0.0.8,1,1,1,")), qPrintable(lines[2]));
    }

    // Ctrl+Tab and Ctrl+PgDn go to the next tab, Ctrl+Shift+Tab and Ctrl+PgUp back, wherever
    // the focus is: the staff table would otherwise take Ctrl+Tab for itself.
    void tabKeys() {
        QTemporaryDir dir;
        ScriptedDialogs dialogs;
        // startUp() is not called, so the keys are tested on empty tabs and no database has to be
        // prepared.
        ReportWindow window(writeSetup(dir, dir.filePath("store"), "sa", ""));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* tabs = window.findChild<QTabWidget*>("tabs");
        auto* table = window.findChild<QTableView*>("staffTable");
        // Starts in the staff table, the widget that would use Ctrl+Tab to move between its cells.
        table->setFocus();
        QTest::keyClick(table, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(tabs->currentIndex(), 1);
        // Changing the tab hides the widget that had the focus, so each key goes to whichever
        // widget has it now.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(tabs->currentIndex(), 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
        // Qt reports Shift+Tab as Key_Backtab, not as Key_Tab with Shift. The two keys together
        // lead from tab 2 over 1 to 0.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab,
                        Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(tabs->currentIndex(), 0);
        // Going back from the first tab wraps around to the last.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
        QCOMPARE(tabs->currentIndex(), tabs->count() - 1);
    }

    // The print preview in Chinese, showing the report's pages.
    void printPreview() {
        REQUIRE_BACKEND(db, "sqlite");
        ReportFixture::prepare(db);
        // Installed before the preview is created, because its button texts come from Qt's own
        // translations.
        installQtTranslations();
        QTemporaryDir dir;
        ScriptedDialogs dialogs;
        ReportWindow window(setupFor(dir, db));
        window.resize(1200, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.startUp();

        QStringList actions;
        int pages = 0;
        QString title;
        // printPreviewClick() does not return until the preview is closed, so the inspection is
        // queued beforehand and runs inside the dialog's event loop. It only collects values; they
        // are compared after the dialog has closed.
        QTimer::singleShot(0, [&] {
            auto* preview = window.findChild<QPrintPreviewDialog*>("printPreview");
            // If the preview is not found, title and page count keep their starting values and the
            // comparisons below fail.
            if (!preview)
                return;
            title = preview->windowTitle();
            for (const QAction* action : preview->findChildren<QAction*>())
                actions << action->text();
            auto* pagesShown = preview->findChild<QPrintPreviewWidget*>();
            // Lays out the pages now, so that the count read next is that of the finished report.
            pagesShown->updatePreview();
            pages = pagesShown->pageCount();
            QCoreApplication::processEvents();
            saveScreenshotIfAsked(*preview, "report-print-preview");
            // Closes the preview and thereby lets printPreviewClick() return.
            preview->reject();
        });
        window.printPreviewClick();
        QCOMPARE(title, QStringLiteral("打印预览 - 员工评分统计"));
        for (const char* text : {"打印", "打印设置", "下一页", "放大", "横向"})
            QVERIFY2(actions.contains(QString::fromUtf8(text)), qPrintable(actions.join(", ")));
        QCOMPARE(pages, 2);
        QCOMPARE(dialogs.boxes().size(), 0);
    }

    void pdfExport_data() {
        addBackendColumn();
        addBackendRows();
    }
    // The PDF of what the window shows: the staff in the order shown, the comments when asked.
    void pdfExport() {
        FETCH_BACKEND(db);
        ReportFixture::prepare(db);
        QTemporaryDir dir;
        ScriptedDialogs dialogs;
        ReportWindow window(setupFor(dir, db));
        window.startUp();
        // Sorted by ratings, 王五 (B01) moves from fifth place to second; the report has to follow
        // that order, as the check on the text shows.
        window.findChild<QTableView*>("staffTable")
            ->sortByColumn(StaffColumn::Ratings, Qt::DescendingOrder);
        // Comments go into the report only when this box is checked, so it is set before the
        // export.
        window.findChild<QCheckBox*>("commentsCheck")->setChecked(true);

        const QString path = dir.filePath("统计.pdf");
        dialogs.expectFile(path);
        window.pdfClick();
        QCOMPARE(dialogs.fileRequests().last().title, QStringLiteral("导出统计报告"));
        QCOMPARE(dialogs.lastBox(),
                 (ShownBox{MessageIcon::Information, "导出 PDF",
                           QStringLiteral("已将统计报告导出到：\n%1").arg(path)}));
        const QString text = pdfTextOf(path);
        QVERIFY2(text.indexOf("王五") < text.indexOf("钱七"), qPrintable(text));
        // Six comments for all the staff shown, four of them B01's: the report is not limited to
        // the selected member.
        QVERIFY(text.contains(QStringLiteral("留言（共 6 条）")));
        QVERIFY(text.contains(QStringLiteral("非常好")));

        // Nothing shown, nothing printed.
        window.findChild<QComboBox*>("rangeFilter")->setCurrentIndex(7);
        // The start lies one day after the end, so the range is refused and the table becomes
        // empty.
        window.findChild<QDateEdit*>("fromDate")->setDate(QDate(2030, 1, 2));
        window.findChild<QDateEdit*>("toDate")->setDate(QDate(2030, 1, 1));
        window.reload();
        // Forgets the first export's box and file request, so that the comparisons below see only
        // what this click causes.
        dialogs.clear();
        window.pdfClick();
        QCOMPARE(dialogs.boxes(), (QList<ShownBox>{{MessageIcon::Information, "打印",
                                                    "没有可打印的统计：表中没有员工。"}}));
        // The empty table is noticed before a file is asked for, so the user does not choose a
        // name for nothing.
        QCOMPARE(dialogs.fileRequests().size(), 0);
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so the code moc generates for it has to be
// included after it, as the next line does.
RATING_TEST_MAIN(tst_ReportWindow)
#include "tst_reportwindow.moc"
