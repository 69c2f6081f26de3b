// The statistics program's command line: which arguments open the window, what each accepted
// command line asks for, and the one-line reason of each one refused.
#include "ReportCommandLine.h"
#include "TestMain.h"

#include <QtTest/QtTest>

namespace {

QStringList words(const char* line) {
    return QString::fromUtf8(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The request as one line, for comparing whole requests in a table.
QString describe(const ReportRequest& request) {
    static const QStringList outputs{"window", "help", "pdf", "notice", "csv"};
    static const QStringList tables{"staff", "jobs", "trends", "counters"};
    return QStringLiteral("%1 %2 table=%3 from=%4 to=%5 job=%6 staff=%7 step=%8 comments=%9")
        .arg(outputs[int(request.output)], request.file, tables[int(request.table)],
             request.from.toString(Qt::ISODate), request.to.toString(Qt::ISODate), request.job,
             request.staff,
             request.step == TrendStep::Month ? QStringLiteral("month") : QStringLiteral("week"))
        .arg(request.comments ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace

class tst_ReportCommandLine : public QObject {
    Q_OBJECT

private slots:
    void opensWindow_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("window");
        QTest::newRow("no argument") << "" << true;
        QTest::newRow("as Zandrel starts it") << "/sys" << true;
        QTest::newRow("any word") << "/sys extra" << true;
        QTest::newRow("an option") << "--pdf x.pdf" << false;
        QTest::newRow("help") << "--help" << false;
        QTest::newRow("an option after /sys") << "/sys --csv x.csv" << false;
    }
    void opensWindow() {
        QFETCH(QString, line);
        QFETCH(bool, window);
        QCOMPARE(::opensWindow(line.split(' ', Qt::SkipEmptyParts)), window);
    }

    void accepted_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("request");
        QTest::newRow("pdf") << "--pdf 统计.pdf"
                             << "pdf 统计.pdf table=staff from= to= job= staff= step=month "
                                "comments=false";
        QTest::newRow("pdf with everything")
            << "--pdf a.pdf --from 2024-01-01 --to 2024-03-31 --job 收银员 --step week --comments"
            << "pdf a.pdf table=staff from=2024-01-01 to=2024-03-31 job=收银员 staff= step=week "
               "comments=true";
        QTest::newRow("notice of a month")
            << "--notice n.pdf --month 2024-02"
            << "notice n.pdf table=staff from=2024-02-01 to=2024-02-29 job= staff= step=month "
               "comments=false";
        QTest::newRow("notice of months") << "--notice n.pdf --from 2024-01-15 --to 2024-03-10"
                                          << "notice n.pdf table=staff from=2024-01-15 "
                                             "to=2024-03-10 job= staff= step=month comments=false";
        QTest::newRow("staff table by default")
            << "--csv s.csv"
            << "csv s.csv table=staff from= to= job= staff= step=month comments=false";
        QTest::newRow("one end open") << "--csv s.csv --table jobs --from 2024-05-01"
                                      << "csv s.csv table=jobs from=2024-05-01 to= job= staff= "
                                         "step=month comments=false";
        QTest::newRow("trend of a member")
            << "--csv t.csv --table trends --staff A01 --step week"
            << "csv t.csv table=trends from= to= job= staff=A01 step=week comments=false";
        QTest::newRow("counters, value after =")
            << "--csv=c.csv --table=counters --job=001"
            << "csv c.csv table=counters from= to= job=001 staff= step=month comments=false";
        QTest::newRow("help wins") << "--pdf a.pdf --help --bogus"
                                   << "help a.pdf table=staff from= to= job= staff= step=month "
                                      "comments=false";
    }
    void accepted() {
        QFETCH(QString, line);
        QFETCH(QString, request);
        try {
            QCOMPARE(describe(parseCommandLine(line.split(' ', Qt::SkipEmptyParts))), request);
        } catch (const CommandLineError& error) {
            QFAIL(qPrintable(error.text()));
        }
    }

    void refused_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no report")
            << "--from 2024-01-01"
            << "没有指定要生成的报表：请用 --pdf、--notice、--csv 或 --cases（--help "
               "查看说明）";
        QTest::newRow("two reports")
            << "--pdf a.pdf --csv b.csv"
            << "一次只能生成一种报表：--pdf、--notice、--csv、--cases 只能选一个";
        QTest::newRow("unknown option") << "--pdf a.pdf --pfd"
                                        << "未知的选项“--pfd”（--help 列出所有选项）";
        QTest::newRow("stray word") << "--pdf a.pdf b.pdf"
                                    << "多余的参数“b.pdf”";
        QTest::newRow("missing value") << "--csv"
                                       << "选项 --csv 后面要跟文件";
        QTest::newRow("empty file name") << "--csv="
                                         << "文件名不能为空";
        QTest::newRow("twice") << "--csv a.csv --job 1 --job 2"
                               << "选项 --job 只能给一次";
        QTest::newRow("switch with a value") << "--pdf a.pdf --comments=yes"
                                             << "选项 --comments 不带值";
        QTest::newRow("bad date") << "--csv a.csv --from 2024-5-1"
                                  << "日期“2024-5-1”不对：请写成 年-月-日，如 2024-05-01";
        QTest::newRow("no such day") << "--csv a.csv --to 2023-02-29"
                                     << "日期“2023-02-29”不对：请写成 年-月-日，如 2024-05-01";
        QTest::newRow("bad month") << "--notice a.pdf --month 2024-13"
                                   << "月份“2024-13”不对：请写成 年-月，如 2024-05";
        QTest::newRow("backwards") << "--csv a.csv --from 2024-05-02 --to 2024-05-01"
                                   << "起始日期 2024-05-02 晚于截止日期 2024-05-01";
        QTest::newRow("notice without period") << "--notice a.pdf --from 2024-05-01"
                                               << "--notice 需要 --month，或者 --from 与 --to";
        QTest::newRow("month and days") << "--notice a.pdf --month 2024-05 --to 2024-05-03"
                                        << "--month 不能与 --from、--to 同用";
        QTest::newRow("month for csv") << "--csv a.csv --month 2024-05"
                                       << "选项 --month 不能用于 --csv";
        QTest::newRow("table for pdf") << "--pdf a.pdf --table jobs"
                                       << "选项 --table 不能用于 --pdf";
        QTest::newRow("comments for notice") << "--notice a.pdf --month 2024-05 --comments"
                                             << "选项 --comments 不能用于 --notice";
        QTest::newRow("staff outside trends") << "--csv a.csv --staff A01"
                                              << "选项 --staff 只用于 --table trends";
        QTest::newRow("step outside trends") << "--csv a.csv --table jobs --step week"
                                             << "选项 --step 只用于 --table trends";
        QTest::newRow("unknown table") << "--csv a.csv --table people"
                                       << "表“people”不存在：可选 staff、jobs、trends、counters";
        QTest::newRow("unknown step") << "--csv a.csv --table trends --step day"
                                      << "周期“day”不存在：可选 week、month";
        QTest::newRow("unknown state") << "--cases a.csv --state later"
                                       << "状态“later”不存在：可选 open、working、closed、setaside";
        QTest::newRow("overdue for csv") << "--csv a.csv --overdue"
                                         << "选项 --overdue 不能用于 --csv";
        QTest::newRow("table for cases") << "--cases a.csv --table jobs"
                                         << "选项 --table 不能用于 --cases";
        QTest::newRow("set aside and overdue")
            << "--cases a.csv --state setaside --overdue"
            << "已作废的评分没有超期：--state setaside 不能与 --overdue 同用";
    }

    // The list of cases takes the filters of the follow-up tab.
    void casesRequest_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("request");
        QTest::newRow("every case") << "--cases c.csv"
                                    << "c.csv state= overdue=false staff= job= from= to=";
        QTest::newRow("daily overdue list") << "--cases=c.csv --overdue --job 001"
                                            << "c.csv state= overdue=true staff= job=001 from= to=";
        QTest::newRow("closed of a member in April")
            << "--cases c.csv --state closed --staff A01 --from 2024-04-01 --to 2024-04-30"
            << "c.csv state=closed overdue=false staff=A01 job= from=2024-04-01 to=2024-04-30";
        QTest::newRow("set aside") << "--cases c.csv --state setaside"
                                   << "c.csv state=setAside overdue=false staff= job= from= to=";
    }
    void casesRequest() {
        QFETCH(QString, line);
        QFETCH(QString, request);
        try {
            const ReportRequest parsed = parseCommandLine(line.split(' ', Qt::SkipEmptyParts));
            QCOMPARE(parsed.output, ReportOutput::Cases);
            QCOMPARE(QStringLiteral("%1 state=%2 overdue=%3 staff=%4 job=%5 from=%6 to=%7")
                         .arg(parsed.file, parsed.caseState,
                              parsed.overdueOnly ? QStringLiteral("true") : QStringLiteral("false"),
                              parsed.staff, parsed.job, parsed.from.toString(Qt::ISODate),
                              parsed.to.toString(Qt::ISODate)),
                     request);
        } catch (const CommandLineError& error) {
            QFAIL(qPrintable(error.text()));
        }
    }
    void refused() {
        QFETCH(QString, line);
        QFETCH(QString, reason);
        try {
            parseCommandLine(line.split(' ', Qt::SkipEmptyParts));
            QFAIL("the command line was accepted");
        } catch (const CommandLineError& error) {
            QCOMPARE(error.text(), reason);
        }
    }

    // The help names every option the parser takes.
    void helpListsEveryOption() {
        const QString help = commandLineHelp(QStringLiteral("staff-rating-report"));
        QVERIFY(help.startsWith(QStringLiteral("用法：staff-rating-report [选项]\n")));
        for (const char* option : {"--pdf 文件", "--notice 文件", "--csv 文件", "--table 表",
                                   "--month 年-月", "--from 日期", "--to 日期", "--job 职务",
                                   "--step 周期", "--staff 工号", "--comments", "--help"}) {
            QVERIFY2(help.contains(QStringLiteral("\n  ") + QString::fromUtf8(option)), option);
            const QString name = QString::fromUtf8(option).section(' ', 0, 0);
            // An option the help lists is one the parser knows.
            try {
                parseCommandLine(words("--pdf a.pdf") << name);
            } catch (const CommandLineError& error) {
                QVERIFY2(!error.text().startsWith(QStringLiteral("未知的选项")),
                         qPrintable(error.text()));
            }
        }
    }
};

RATING_TEST_APPLESS_MAIN(tst_ReportCommandLine)
#include "tst_reportcommandline.moc"
