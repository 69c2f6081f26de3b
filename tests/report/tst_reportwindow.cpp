// The statistics window on both engines: the messages at start, the sortable staff table, the
// selected member's chart and comments, the filters and the export.
#include "DbBackends.h"
#include "Errors.h"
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
#include "WindowTesting.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest/QtTest>

namespace {

QString writeSetup(const QTemporaryDir& dir, const QString& serverIP, const QString& user,
                   const QString& password, int skinIndex = 0) {
    IniFile ini(dir.filePath(QStringLiteral("Setup.ini")));
    writeConnectionSettings(ini, serverIP, user, password);
    writeSkinIndex(ini, skinIndex);
    return ini.path();
}

QString setupFor(const QTemporaryDir& dir, const DbBackend& db, int skinIndex = 0) {
    return writeSetup(dir, db.serverIP, db.user, db.password, skinIndex);
}

QStringList column(const QTableView* table, int column) {
    QStringList texts;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        texts << table->model()->index(row, column).data().toString();
    return texts;
}

int rowOf(const QTableView* table, const QString& wkNum) {
    return int(column(table, StaffColumn::Number).indexOf(wkNum));
}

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

} // namespace

class tst_ReportWindow : public QObject {
    Q_OBJECT

private:
private slots:
    void startUpMessages_data() {
        addBackendColumn();
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text"); // the beginning of the text
        for (const QString& b : backendNames()) {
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

        DbBackend target = db;
        if (state == "unreachable") {
            target.serverIP = db.engine == EngineKind::Embedded
                                  ? QStringLiteral("/nonexistent/rating-store")
                                  : QStringLiteral("127.0.0.1:1");
        } else if (state == "no database") {
            QVERIFY_THROWS_NO_EXCEPTION(dropScoreIfPresent(db));
        } else if (state == "no tables") {
            QVERIFY_THROWS_NO_EXCEPTION(createEmptyScore(db));
        } else if (state == "no ratings") {
            QVERIFY_THROWS_NO_EXCEPTION(createInitialisedScore(db));
        } else {
            ReportFixture::prepare(db);
        }
        QTemporaryDir dir;
        ScriptedDialogs dialogs;
        ReportWindow window(setupFor(dir, target));
        window.startUp();

        if (icon < 0) {
            QCOMPARE(dialogs.boxes().size(), 0);
            QCOMPARE(window.figures().totalRatings, ReportFixture::TotalRatings);
            return;
        }
        QCOMPARE(dialogs.boxes().size(), 1);
        const ShownBox box = dialogs.lastBox();
        QCOMPARE(int(box.icon), icon);
        QCOMPARE(box.title, title);
        const QString expected = text.contains("%1") ? text.arg(target.serverIP) : text;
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
        QVERIFY_THROWS_NO_EXCEPTION(damaged ? void(execOnScore(db, "drop table RatingDays"))
                                            : removeRatingSummary(db));
        QTemporaryDir dir;
        ScriptedDialogs dialogs;
        ReportWindow window(setupFor(dir, db));
        window.startUp();
        QCOMPARE(dialogs.boxes().size(), 0);
        QCOMPARE(window.figures().totalRatings, ReportFixture::TotalRatings);
        QCOMPARE(window.findChild<QTableView*>("staffTable")->model()->rowCount(), 7);
        const QLabel* status = window.findChild<QLabel*>("summaryLabel");
        const QString building = damaged ? QStringLiteral("评分汇总需要重建，正在后台重建（已完成 ")
                                         : QStringLiteral("评分汇总正在后台建立（已完成 ");
        QTRY_VERIFY_WITH_TIMEOUT(window.figures().fromSummary || status->text().contains(building),
                                 20000);

        QTRY_VERIFY_WITH_TIMEOUT(window.figures().fromSummary, 60000);
        QCOMPARE(window.figures().totalRatings, ReportFixture::TotalRatings);
        QVERIFY2(status->text().startsWith(QStringLiteral("共 7 名员工，218 条评分，")) &&
                     !status->text().contains(QStringLiteral("评分汇总")),
                 qPrintable(status->text()));
        Query query;
        query.setConnStr(db.dbConnStr());
        QCOMPARE(RatingSummary::state(query), RatingSummary::State::Complete);
    }

    // Settings that cannot be read are reported and name no database: nothing is read from one,
    // not even this computer's own store.
    void unreadableSettings() {
        QTemporaryDir dir;
        const QString setupPath = dir.filePath(QStringLiteral("Setup.ini"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Setup.ini")));
        ScriptedDialogs dialogs;
        ReportWindow window(setupPath);
        window.startUp();

        QCOMPARE(
            dialogs.boxes(),
            (QList<ShownBox>{{MessageIcon::Error, QCoreApplication::applicationName(),
                              "无法读取设置文件“" + setupPath + "”：这是一个文件夹，不是文件。"}}));
        QCOMPARE(window.findChild<QLabel*>("summaryLabel")->text(),
                 QStringLiteral("设置文件无法读取，没有读取评分数据。"));
        QCOMPARE(window.findChild<QTableView*>("staffTable")->model()->rowCount(), 0);
    }

    // The stored skin is the look in force; a position outside the Skin list gives the system
    // look, and the file keeps its value.
    void storedSkin_data() {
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
        ReportWindow window(writeSetup(dir, "127.0.0.1", "sa", "", skinIndex));
        QCOMPARE(dialogs.boxes().size(), 0);
        QVERIFY(lookIs(look));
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
        QCOMPARE(column(table, StaffColumn::Name)[3], DeletedStaffName);
        // The scores outside 0 to 5 have a column of their own.
        QVERIFY(!table->isColumnHidden(StaffColumn::OtherScores));

        // Numbers sort as numbers, not as text.
        table->sortByColumn(StaffColumn::Ratings, Qt::AscendingOrder);
        QCOMPARE(column(table, StaffColumn::Ratings),
                 (QStringList{"0", "0", "2", "2", "4", "10", "200"}));
        table->sortByColumn(StaffColumn::Average, Qt::DescendingOrder);
        QCOMPARE(column(table, StaffColumn::Average),
                 (QStringList{"5.00", "4.75", "4.60", "3.75", "1.70", "", ""}));
        table->sortByColumn(StaffColumn::LastRating, Qt::DescendingOrder);
        QCOMPARE(column(table, StaffColumn::Number).mid(0, 5),
                 (QStringList{"E01", "D01", "B01", "A02", "A01"}));
        table->sortByColumn(StaffColumn::Rank, Qt::DescendingOrder);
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
        table->selectRow(rowOf(table, "B01"));
        QCOMPARE(window.findChild<QGroupBox*>("commentGroup")->title(),
                 QStringLiteral("王五（B01）的留言"));
        QCOMPARE(barValues(window.findChild<QChartView*>("distributionChart")),
                 (QList<qreal>{1, 4, 2, 3, 0, 0}));

        auto* comments = window.findChild<QTreeWidget*>("commentList");
        QCOMPARE(comments->topLevelItemCount(), 4);
        QTreeWidgetItem* markup = comments->topLevelItem(3);
        QCOMPARE(markup->text(0), QStringLiteral("2024-04-01 10:00:00"));
        QCOMPARE(markup->text(1), QStringLiteral("0"));
        QCOMPARE(markup->text(2), QStringLiteral("网管"));
        comments->setCurrentItem(markup);
        // Shown as the customer typed it, never as markup.
        auto* text = window.findChild<QPlainTextEdit*>("commentText");
        QCOMPARE(text->toPlainText(), ReportFixture::MarkupMemo);
        comments->setCurrentItem(comments->topLevelItem(0));
        QVERIFY(text->toPlainText().startsWith(ReportFixture::HugeMemoStart));
        QVERIFY(text->toPlainText().endsWith(QStringLiteral("（留言过长，只显示前 4000 个字。）")));
        comments->setCurrentItem(comments->topLevelItem(1));

        // A member without ratings has an empty distribution and no comments.
        table->selectRow(rowOf(table, "C01"));
        QCOMPARE(barValues(window.findChild<QChartView*>("distributionChart")),
                 (QList<qreal>{0, 0, 0, 0, 0, 0}));
        QCOMPARE(comments->topLevelItemCount(), 0);
        QCOMPARE(dialogs.boxes().size(), 0);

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

        jobFilter->setCurrentIndex(jobFilter->findData("002"));
        auto* range = window.findChild<QComboBox*>("rangeFilter");
        range->setCurrentIndex(range->findText("自定义"));
        window.findChild<QDateEdit*>("fromDate")->setDate(QDate(2024, 4, 1));
        window.findChild<QDateEdit*>("toDate")->setDate(QDate(2024, 4, 1));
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
        window.reload();
        QCOMPARE(table->model()->rowCount(), 0);
        QCOMPARE(window.findChild<QLabel*>("summaryLabel")->text(),
                 QStringLiteral("起始日期晚于截止日期，请重新选择时间范围。"));

        // Choosing in a list reloads by itself, a moment later.
        range->setCurrentIndex(range->findText("全部日期"));
        emit range->activated(range->currentIndex());
        QVERIFY(!window.findChild<QDateEdit*>("fromDate")->isEnabled());
        jobFilter->setCurrentIndex(0);
        emit jobFilter->activated(0);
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
        table->sortByColumn(StaffColumn::Ratings, Qt::DescendingOrder);

        const QString path = dir.filePath("统计.csv");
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
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n");
        QCOMPARE(lines.size(), 9); // header, seven members, and the end of the last line
        QVERIFY(lines[0].startsWith("排名,工号,姓名,职务,评分次数,平均分,公平排名分,0分,"));
        // In the order shown.
        QVERIFY2(lines[1].startsWith("1,A01,张三,收银员,200,4.60,"), qPrintable(lines[1]));
        QVERIFY2(lines[2].startsWith("5,B01,王五,网管,10,1.70,"), qPrintable(lines[2]));
        QVERIFY2(lines[3].contains(",D01,（已删除）,网管,4,3.75,"), qPrintable(lines[3]));

        // Cancelled: nothing written, nothing said.
        dialogs.clear();
        QVERIFY(file.remove());
        dialogs.expectFile(QString());
        window.exportClick();
        QCOMPARE(dialogs.boxes().size(), 0);
        QVERIFY(!QFile::exists(path));
    }
};

RATING_TEST_MAIN(tst_ReportWindow)
#include "tst_reportwindow.moc"
