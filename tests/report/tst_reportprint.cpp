// The reports people hand around, on both engines: the printed report and the monthly notice as
// PDF (their text read back with poppler's pdftotext, as a person searching or copying it gets
// it), the CSV tables against the window's, and the program run from its command line without a
// display, for each failure its one line and exit status and never a half-written file.
#include "CsvExport.h"
#include "DbBackends.h"
#include "Fixtures.h"
#include "FollowUpActions.h"
#include "HeadlessReport.h"
#include "IniFile.h"
#include "Query.h"
#include "RatingSummary.h"
#include "ReportFixture.h"
#include "ReportPrint.h"
#include "ReportTables.h"
#include "ReportWindow.h"
#include "ScriptedDialogs.h"
#include "Settings.h"
#include "SmallFileSystem.h"
#include "TestMain.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest/QtTest>

namespace {

QString writeSetup(const QString& folder, const DbBackend& db) {
    IniFile ini(QDir(folder).filePath(QStringLiteral("Setup.ini")));
    writeConnectionSettings(ini, db.serverIP, db.user, db.password);
    return ini.path();
}

// The output of one of poppler's tools on a PDF in memory.
QString popplerOutput(const QString& tool, QStringList arguments, const QByteArray& pdf) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("report.pdf"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size())
        return {};
    out.close();
    QProcess process;
    arguments << file;
    // pdftotext writes to standard output when told "-"; the others always do.
    if (tool == QLatin1String("pdftotext"))
        arguments << QStringLiteral("-");
    process.start(tool, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("(%1 failed: %2)").arg(tool, process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of page `page` (from 1), or of every page, as pdftotext reads it.
QString pdfText(const QByteArray& pdf, int page = 0) {
    QStringList arguments{QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
                  << QString::number(page);
    return popplerOutput(QStringLiteral("pdftotext"), arguments, pdf);
}

int pdfPageCount(const QByteArray& pdf) {
    const QString info = popplerOutput(QStringLiteral("pdfinfo"), {}, pdf);
    return QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
}

// The fonts' lines of pdffonts that are not embedded.
QStringList fontsNotEmbedded(const QByteArray& pdf) {
    QStringList lines = popplerOutput(QStringLiteral("pdffonts"), {}, pdf).split('\n');
    QStringList missing;
    for (const QString& line : lines.mid(2)) {
        const QStringList columns = line.simplified().split(' ');
        // name type [type] encoding emb sub uni object ID: emb is the fifth from the end.
        if (columns.size() >= 6 && columns[columns.size() - 5] != QLatin1String("yes"))
            missing << line;
    }
    return missing;
}

// Keeps a PDF in the folder of the screenshots when asked (RATING_SCREENSHOTS), to look at.
void savePdfIfAsked(const QByteArray& pdf, const QString& name) {
    const QString folder = qEnvironmentVariable("RATING_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QVERIFY(QDir().mkpath(folder));
    QFile file(QDir(folder).filePath(name + QStringLiteral(".pdf")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(pdf), pdf.size());
}

QString withoutBlanks(QString text) {
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

// A table's texts as a person sees them, its header first.
QList<QStringList> shownTable(const QTableView* table) {
    const QAbstractItemModel* model = table->model();
    QList<QStringList> rows;
    QStringList header;
    for (int column = 0; column < model->columnCount(); ++column) {
        if (!table->isColumnHidden(column))
            header << model->headerData(column, Qt::Horizontal).toString();
    }
    rows << header;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column) {
            if (!table->isColumnHidden(column))
                cells << model->index(row, column).data().toString();
        }
        rows << cells;
    }
    return rows;
}

// The rows of a CSV of ours (no field holds a comma or a quote in the fixture).
QList<QStringList> csvRows(const QByteArray& bytes) {
    QList<QStringList> rows;
    QString text = QString::fromUtf8(bytes.mid(3));
    text.chop(2);
    for (const QString& line : text.split(QStringLiteral("\r\n")))
        rows << line.split(QLatin1Char(','));
    return rows;
}

ReportRequest request(ReportOutput output, const QString& file = QStringLiteral("x")) {
    ReportRequest request;
    request.output = output;
    request.file = file;
    return request;
}

// A member of the long table: a number, and a name of up to 50 characters.
StaffFigures longTableMember(int index) {
    StaffFigures member;
    member.wkNum = QStringLiteral("M%1").arg(index, 3, 10, QLatin1Char('0'));
    member.name = index % 10 == 0 ? QStringLiteral("欧阳") + QString(48, QChar(u'长'))
                                  : QStringLiteral("员工%1号").arg(index);
    member.jobName = QStringLiteral("收银员");
    member.ratings = 1000 + index;
    member.total = member.ratings * 4;
    member.perScore[4] = member.ratings;
    member.fairScore = 4;
    member.rank = index + 1;
    member.lastRating = QDateTime(QDate(2024, 5, 1), QTime(8, 0));
    return member;
}

} // namespace

class tst_ReportPrint : public QObject {
    Q_OBJECT

    struct Run {
        int status = -1;
        QString output;
        QString errors;
    };

    QTemporaryDir programs_;
    QString program_; // a copy of Report in a folder of its own, which reads Setup.ini there

private slots:
    void initTestCase() {
        QVERIFY(programs_.isValid());
        program_ = programs_.filePath(QStringLiteral("Report"));
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/Report"),
                            program_));
        QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty());
    }

    void reportPdf_data() {
        addBackendColumn();
        addBackendRows();
    }
    // Every page has the header with the period, the job and when it was made, and its number;
    // the names and figures are text in embedded fonts.
    void reportPdf() {
        FETCH_BACKEND(db);
        ReportFixture::prepare(db);
        QTemporaryDir dir;
        const QString setup = writeSetup(dir.path(), db);

        const QByteArray pdf = makeReport(request(ReportOutput::Pdf), setup).bytes;
        QVERIFY(pdf.startsWith("%PDF"));
        if (db.engine == EngineKind::Embedded)
            savePdfIfAsked(pdf, QStringLiteral("report"));
        const int pages = pdfPageCount(pdf);
        QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
        const QString made = QStringLiteral("制表时间：") +
                             QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd"));
        for (int page = 1; page <= pages; ++page) {
            const QString text = pdfText(pdf, page);
            QVERIFY2(text.contains(QStringLiteral("员工评分统计")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("时间范围：全部日期")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("职务：全部职务")), qPrintable(text));
            QVERIFY2(text.contains(made), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("第 %1 页，共 %2 页").arg(page).arg(pages)),
                     qPrintable(text));
        }
        const QString text = pdfText(pdf);
        for (const char* expected :
             {"共 7 名员工，218 条评分，总平均分 4.46。", "张三", "李四", "王五", "赵六", "钱七",
              "孤儿", "（已删除）", "（已删除职务）", "4.60", "1.70", "200", "职务汇总",
              "平均分图表", "评分趋势", "全部员工的评分趋势（按月）", "公平排名分"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
        // A Kangxi radical in place of the ideograph would read the same but match nothing.
        QVERIFY(!text.contains(QChar(0x2F49))); // ⽉ for 月
        QCOMPARE(fontsNotEmbedded(pdf), QStringList());
    }

    void reportPdfOfAJob_data() {
        addBackendColumn();
        addBackendRows();
    }
    // One job, the days of April, and the comments of the period.
    void reportPdfOfAJob() {
        FETCH_BACKEND(db);
        ReportFixture::prepare(db);
        QTemporaryDir dir;
        ReportRequest ask = request(ReportOutput::Pdf);
        ask.job = QStringLiteral("网管");
        ask.from = QDate(2024, 4, 1);
        ask.to = QDate(2024, 4, 30);
        ask.comments = true;
        const QByteArray pdf = makeReport(ask, writeSetup(dir.path(), db)).bytes;
        if (db.engine == EngineKind::Embedded)
            savePdfIfAsked(pdf, QStringLiteral("report-of-a-job"));
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("时间范围：2024-04-01 至 2024-04-30")),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("职务：网管（002）")));
        QVERIFY(text.contains(QStringLiteral("网管（002）的评分趋势（按月）")));
        QVERIFY(text.contains(QStringLiteral("共 2 名员工，13 条评分，总平均分 2.23。")));
        QVERIFY(!text.contains(QStringLiteral("张三")));
        // The comments: markup as written, the huge one cut with a word.
        QVERIFY(text.contains(QStringLiteral("留言（共 4 条）")));
        QVERIFY(text.contains(QStringLiteral("还行")));
        QVERIFY2(withoutBlanks(text).contains(withoutBlanks(ReportFixture::MarkupMemo)),
                 qPrintable(text));
        QVERIFY(withoutBlanks(text).contains(QStringLiteral("（留言超过4000字，只印前500字）")));
    }

    void setAsideCommentPrinted_data() {
        addBackendColumn();
        addBackendRows();
    }
    // A comment of a rating set aside is printed with the mark and its reason.
    void setAsideCommentPrinted() {
        FETCH_BACKEND(db);
        ReportFixture::prepare(db);
        Query query;
        query.setConnStr(db.dbConnStr());
        const CaseList cases = loadCases(query, db.dbConnStr(), {}, QDate(2024, 4, 1));
        QVERIFY(!cases.cases.isEmpty());
        QCOMPARE(cases.cases[0].memo, ReportFixture::MarkupMemo);
        QCOMPARE(FollowUp::setAside(query, cases.cases[0].rating, "恶意评价", "zhao@office"),
                 FollowUp::Change::Done);
        QTemporaryDir dir;
        ReportRequest ask = request(ReportOutput::Pdf);
        ask.comments = true;
        const QString text =
            withoutBlanks(pdfText(makeReport(ask, writeSetup(dir.path(), db)).bytes));
        QVERIFY2(text.contains(withoutBlanks("〔已作废：恶意评价〕" + ReportFixture::MarkupMemo)),
                 qPrintable(text));
        QCOMPARE(text.count("已作废"), 1);
    }

    // A table over many pages repeats its header on each and breaks only between rows: every
    // member is on exactly one page, whole, even a name of 50 characters that wraps.
    void longTable() {
        ReportFigures figures;
        for (int i = 0; i < 150; ++i)
            figures.staff << longTableMember(i);
        figures.totalRatings = 150;
        ReportPrint report = reportPrint(figures, {}, {}, {}, QStringLiteral("全部员工"));
        const QByteArray pdf = ::reportPdf(report);
        savePdfIfAsked(pdf, QStringLiteral("report-long-table"));
        const int pages = pdfPageCount(pdf);
        QVERIFY2(pages >= 5, qPrintable(QString::number(pages)));

        QMap<QString, int> seen;
        int tablePages = 0;
        for (int page = 1; page <= pages; ++page) {
            const QString text = pdfText(pdf, page);
            const QRegularExpression number(QStringLiteral("\\bM\\d{3}\\b"));
            bool hasRows = false;
            for (auto match = number.globalMatch(text); match.hasNext();) {
                ++seen[match.next().captured()];
                hasRows = true;
            }
            if (!hasRows)
                continue;
            ++tablePages;
            QVERIFY2(text.contains(QStringLiteral("公平排名分")) &&
                         text.contains(QStringLiteral("最近评分时间")),
                     qPrintable(QStringLiteral("page %1 has no header row").arg(page)));
        }
        QVERIFY(tablePages >= 4);
        QCOMPARE(seen.size(), 150);
        for (auto it = seen.cbegin(); it != seen.cend(); ++it)
            QVERIFY2(it.value() == 1, qPrintable(it.key()));
        // The long names wrap onto more lines of their cells, every character there.
        const QString all = pdfText(pdf);
        QCOMPARE(all.count(QStringLiteral("欧阳")), 15);
        QCOMPARE(all.count(QChar(u'长')), 15 * 48 + fairScoreExplanation().count(QChar(u'长')));
    }

    void notice_data() {
        addBackendColumn();
        addBackendRows();
    }
    // One page per month, each ready to post: the title, the month, per job the ranked staff.
    void notice() {
        FETCH_BACKEND(db);
        ReportFixture::prepare(db);
        QTemporaryDir dir;
        ReportRequest ask = request(ReportOutput::Notice);
        ask.from = QDate(2024, 3, 1);
        ask.to = QDate(2024, 4, 30);
        const QByteArray pdf = makeReport(ask, writeSetup(dir.path(), db)).bytes;
        if (db.engine == EngineKind::Embedded)
            savePdfIfAsked(pdf, QStringLiteral("notice"));
        QCOMPARE(pdfPageCount(pdf), 2);
        QCOMPARE(fontsNotEmbedded(pdf), QStringList());

        const QString march = pdfText(pdf, 1);
        for (const char* expected :
             {"服务评价公示", "2024年3月", "本期共收到顾客评分 203 次，总平均分 4.60 分", "收银员",
              "网管", "技术员", "排名", "评分次数", "平均分", "公平排名分", "张三", "李四", "王五",
              "赵六", "钱七", "第 1 页，共 2 页", "制表时间："})
            QVERIFY2(march.contains(QString::fromUtf8(expected)), expected);
        // Members who are gone and members of a job that is gone are in no list.
        QVERIFY(!march.contains(QStringLiteral("孤儿")));
        QVERIFY(!march.contains(DeletedStaffName));
        // Ranked by the fair ranking: against March's mean of 4.60, 李四's two ratings of 5 come
        // out above 张三's two hundred averaging 4.60.
        QVERIFY(march.indexOf(QStringLiteral("李四")) < march.indexOf(QStringLiteral("张三")));
        const QString april = pdfText(pdf, 2);
        QVERIFY(april.contains(QStringLiteral("2024年4月")));
        QVERIFY(april.contains(QStringLiteral("本期共收到顾客评分 13 次")));
        QVERIFY(april.contains(QStringLiteral("第 2 页，共 2 页")));
    }

    void csvEqualsWindow_data() {
        addBackendColumn();
        QTest::addColumn<int>("table");
        QTest::addColumn<int>("tab");
        for (const QString& b : backendNames()) {
            QTest::newRow(qPrintable(b + ": staff"))
                << b << int(CsvTable::Staff) << int(ReportWindow::StaffTab);
            QTest::newRow(qPrintable(b + ": jobs"))
                << b << int(CsvTable::Jobs) << int(ReportWindow::JobsTab);
            QTest::newRow(qPrintable(b + ": trends"))
                << b << int(CsvTable::Trends) << int(ReportWindow::TrendTab);
            QTest::newRow(qPrintable(b + ": counters"))
                << b << int(CsvTable::Counters) << int(ReportWindow::CountersTab);
        }
    }
    // The CSV of each table made without a window is the window's table as it first shows it.
    void csvEqualsWindow() {
        FETCH_BACKEND(db);
        QFETCH(int, table);
        QFETCH(int, tab);
        ReportFixture::prepare(db);
        QVERIFY_THROWS_NO_EXCEPTION(addRating(db, {"A01", "001", 5, "10.0.0.8"}));
        QTemporaryDir dir;
        const QString setup = writeSetup(dir.path(), db);

        ReportRequest ask = request(ReportOutput::Csv);
        ask.table = CsvTable(table);
        const QList<QStringList> csv = csvRows(makeReport(ask, setup).bytes);

        ScriptedDialogs dialogs;
        ReportWindow window(setup);
        window.startUp();
        auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("tabs"));
        tabs->setCurrentIndex(tab);
        static const QStringList tables{"staffTable", "jobTable", "", "trendTable", "counterTable"};
        const QList<QStringList> shown = shownTable(window.findChild<QTableView*>(tables[tab]));
        QCOMPARE(dialogs.boxes().size(), 0);
        QVERIFY(shown.size() > 1);
        QCOMPARE(csv, shown);
    }

    void headlessFailures_data() {
        addBackendColumn();
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason"); // %1 the server address, %2 the work folder
        for (const QString& b : backendNames()) {
            const auto row = [&](const char* name) {
                return &(QTest::newRow(qPrintable(b + QStringLiteral(": ") + name)) << b);
            };
            *row("no server") << "unreachable"
                              << "--csv %2/out.csv" << 1 << "无法连接数据库服务器“%1”：";
            *row("no database")
                << "no database"
                << "--pdf %2/out.csv" << 1
                << "服务器“%1”上还没有评分数据库，请先在管理程序中建立数据库并初始化";
            *row("unknown job") << "ratings"
                                << "--notice %2/out.csv --month 2024-03 --job 厨师" << 1
                                << "没有名为“厨师”的职务";
            *row("unknown staff member")
                << "ratings"
                << "--csv %2/out.csv --table trends --staff Q99" << 1 << "没有工号为“Q99”的员工";
            *row("missing folder") << "ratings"
                                   << "--csv %2/none/out.csv" << 1 << "文件夹“%2/none”不存在";
            *row("a folder for a file") << "ratings"
                                        << "--csv %2" << 1 << "“%2”是一个文件夹，不能写成文件";
            *row("bad command line") << "ratings"
                                     << "--csv %2/out.csv --table people" << 2
                                     << "表“people”不存在：可选 staff、jobs、trends、counters";
        }
    }
    // Without a display and without a variable set for it, as from a timer: each failure gives its
    // one line and exit status, and the file there before is left as it was.
    void headlessFailures() {
        FETCH_BACKEND(db);
        QFETCH(QString, state);
        QFETCH(QString, arguments);
        QFETCH(int, status);
        QFETCH(QString, reason);
        const DbBackend target = ReportFixture::inState(db, state);
        QTemporaryDir work;
        writeSetup(programs_.path(), target);
        const QString before = QStringLiteral("the file of before");
        QFile out(work.filePath(QStringLiteral("out.csv")));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(before.toUtf8());
        out.close();

        const auto fill = [&](QString text) {
            return text.replace(QStringLiteral("%1"), target.serverIP)
                .replace(QStringLiteral("%2"), work.path());
        };
        const Run run = runHeadless(fill(arguments));
        QCOMPARE(run.status, status);
        QCOMPARE(run.output, QString());
        QVERIFY2(run.errors.endsWith('\n') && run.errors.count('\n') == 1, qPrintable(run.errors));
        QVERIFY2(run.errors.startsWith(QStringLiteral("Report: ") + fill(reason)),
                 qPrintable(run.errors));
        // The file of before as it was, and nothing beside it.
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(out.readAll()), before);
        QCOMPARE(
            QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{"out.csv"});
    }

    // Settings that cannot be read name no database: the line says which file and why.
    void headlessUnreadableSettings() {
        const QString setup = programs_.filePath(QStringLiteral("Setup.ini"));
        QFile::remove(setup);
        QVERIFY(QDir().mkdir(setup));
        QTemporaryDir work;
        const Run run = runHeadless(QStringLiteral("--csv ") + work.filePath("out.csv"));
        QVERIFY(QDir().rmdir(setup));
        QCOMPARE(run.status, 1);
        QCOMPARE(run.errors,
                 QStringLiteral("Report: 无法读取设置文件“%1”：这是一个文件夹，不是文件。\n")
                     .arg(setup));
        QVERIFY(QDir(work.path()).isEmpty());
    }

    // A folder that may not be written, and a disk that fills up: the file there before stays.
    void headlessUnwritable() {
        QTemporaryDir work;
        MOUNT_SMALL_FILE_SYSTEM(disk, work.filePath(QStringLiteral("small")), "256k");
        REQUIRE_BACKEND(db, QStringLiteral("sqlite"));
        ReportFixture::prepare(db);
        writeSetup(programs_.path(), db);
        const QString path = disk.folder() + QStringLiteral("/统计.pdf");
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("before");
        out.close();

        disk.fill();
        Run run = runHeadless(QStringLiteral("--pdf ") + path);
        QCOMPARE(run.status, 1);
        QCOMPARE(run.errors,
                 QStringLiteral("Report: 无法写入文件“%1”：No space left on device。\n").arg(path));
        QVERIFY(disk.makeReadOnly());
        run = runHeadless(QStringLiteral("--pdf ") + path);
        QCOMPARE(run.status, 1);
        QCOMPARE(run.errors, QStringLiteral("Report: 文件夹“%1”不可写入\n").arg(disk.folder()));
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(out.readAll(), QByteArray("before"));
    }

    void headlessReports_data() {
        addBackendColumn();
        addBackendRows();
    }
    // What a timer runs: the notice of last month, and help; nothing on standard error.
    void headlessReports() {
        FETCH_BACKEND(db);
        ReportFixture::prepare(db);
        writeSetup(programs_.path(), db);
        QTemporaryDir work;
        const QString path = work.filePath(QStringLiteral("公示-2024-03.pdf"));
        const Run run = runHeadless(QStringLiteral("--notice %1 --month 2024-03").arg(path));
        QCOMPARE(run.errors, QString());
        QCOMPARE(run.output, QString());
        QCOMPARE(run.status, 0);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray pdf = file.readAll();
        QVERIFY(pdfText(pdf).contains(QStringLiteral("2024年3月")));
        QCOMPARE(QDir(work.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

        const Run help = runHeadless(QStringLiteral("--help"));
        QCOMPARE(help.status, 0);
        QCOMPARE(help.errors, QString());
        QVERIFY(help.output.startsWith(QStringLiteral("用法：Report [选项]")));
    }

    void headlessWithoutSummary_data() {
        addBackendColumn();
        QTest::addColumn<QString>("table");
        for (const QString& b : backendNames()) {
            QTest::newRow(qPrintable(b + ": staff")) << b << "staff";
            QTest::newRow(qPrintable(b + ": trends")) << b << "trends";
        }
    }
    // A summary of the ratings that lost its days stops no report: the same table, grouped from
    // the ratings themselves, with one line on standard error that says so; the status is done.
    // The summary itself is left for the window (or the administration program) to rebuild.
    void headlessWithoutSummary() {
        FETCH_BACKEND(db);
        QFETCH(QString, table);
        ReportFixture::prepare(db);
        writeSetup(programs_.path(), db);
        QTemporaryDir work;
        const auto csvOf = [&](const QString& name) {
            const QString path = work.filePath(name);
            const Run run =
                runHeadless(QStringLiteral("--csv %1 --table %2 --from 2024-03-12 --to 2024-04-30")
                                .arg(path, table));
            QFile file(path);
            return std::make_pair(run,
                                  file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        };
        const auto [summed, summedCsv] = csvOf(QStringLiteral("summed.csv"));
        QCOMPARE(summed.errors, QString());
        QCOMPARE(summed.status, 0);

        QVERIFY_THROWS_NO_EXCEPTION(
            execOnScore(db, QStringLiteral("drop table ") + RatingSummary::DaysTable));
        const auto [grouped, groupedCsv] = csvOf(QStringLiteral("grouped.csv"));
        QCOMPARE(grouped.status, 0);
        QCOMPARE(grouped.output, QString());
        QCOMPARE(grouped.errors,
                 QStringLiteral("Report: 评分汇总不完整，本次统计直接从评分记录计算，数字相同，"
                                "只是慢一些；打开统计程序的窗口即可在后台重建评分汇总\n"));
        QVERIFY(csvRows(groupedCsv).size() > 1);
        QCOMPARE(groupedCsv, summedCsv);
        Query query;
        query.setConnStr(db.dbConnStr());
        QCOMPARE(RatingSummary::state(query), RatingSummary::State::Damaged);
    }

private:
    // The copy of Report with `arguments` (blank-separated), with no display and no variable
    // that names one.
    Run runHeadless(const QString& arguments) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"})
            environment.remove(QString::fromLatin1(name));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program_, arguments.split(' ', Qt::SkipEmptyParts));
        if (!process.waitForFinished(120000))
            return {};
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }
};

RATING_TEST_MAIN(tst_ReportPrint)
#include "tst_reportprint.moc"
