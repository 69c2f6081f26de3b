// The CSV export of the staff table: quoting, the guard against formulas, and a file read back
// as a spreadsheet program reads it.
#include "CsvExport.h"
#include "Errors.h"
#include "ReportTables.h"
#include "SmallFileSystem.h"
#include "TestMain.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest/QtTest>

namespace {

// Reads CSV as RFC 4180 describes it: records ended by CR LF, quoted fields with doubled quotes.
QList<QStringList> parseCsv(const QString& text) {
    // A record is stored only when its CR LF is met, so text after the last CR LF is dropped. A
    // file without the closing line break would come back one record short.
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // The doubled quote has to be tested before the closing one, or the first of the pair
            // would end the field. At the end of "say ""hi""" the last three quotes are read as
            // one literal quote and then the closing one.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            record << field;
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            // Only the pair CR LF ends a record. A lone CR or LF outside quotes falls through to
            // the last branch and stays in the field, so an export with bare LF line ends would
            // show up as too few records.
            record << field;
            records << record;
            record.clear();
            field.clear();
            // Skips the LF of the pair, which would otherwise begin the first field of the next
            // record.
            ++i;
        } else {
            field += c;
        }
    }
    return records;
}

StaffFigures member(const QString& wkNum, const QString& name, int ratings, double total) {
    StaffFigures figures;
    figures.wkNum = wkNum;
    figures.name = name;
    figures.jobName = QStringLiteral("收银员");
    figures.ratings = ratings;
    figures.total = total;
    // Every rating is counted as a 5 whatever the total says, so the counts and the average need
    // not agree: 200 ratings totalling 920 average 4.60.
    figures.perScore[5] = ratings;
    figures.fairScore = 4.25;
    figures.rank = 1;
    figures.lastRating = QDateTime(QDate(2024, 5, 1), QTime(14, 3, 22));
    return figures;
}

} // namespace

// QtTest runs each private slot as a test and calls the slot of the same name ending in _data
// first, if there is one, to fill the rows that QFETCH reads.
class tst_ReportExport : public QObject {
    Q_OBJECT

private slots:
    void field_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain Chinese") << "张三"
                                       << "张三";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("comma") << "王,五"
                               << "\"王,五\"";
        QTest::newRow("quote") << "say \"hi\""
                               << "\"say \"\"hi\"\"\"";
        QTest::newRow("line break") << "a\r\nb"
                                    << "\"a\r\nb\"";
        QTest::newRow("bare LF") << "a\nb"
                                 << "\"a\nb\"";
        // A blank at either end is enough to bring quotes, even with no comma, quote or line break
        // in the text.
        QTest::newRow("blank at the start") << " a"
                                            << "\" a\"";
        QTest::newRow("blank at the end") << "a "
                                          << "\"a \"";
    }
    void field() {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QCOMPARE(Csv::field(text), field);
    }

    void textField_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::newRow("equals") << "=1+2"
                                << "'=1+2";
        QTest::newRow("plus") << "+86 123"
                              << "'+86 123";
        QTest::newRow("minus") << "-2"
                               << "'-2";
        QTest::newRow("at") << "@SUM(A1)"
                            << "'@SUM(A1)";
        // A tab gets the apostrophe but no quotes; the carriage return below needs both, being a
        // line break character too.
        QTest::newRow("tab") << "\t=1"
                             << "'\t=1";
        QTest::newRow("carriage return") << "\r=1"
                                         << "\"'\r=1\"";
        // The apostrophe ends up inside the quotes, as the first character of the cell's content.
        // Placed before the opening quote, it would make the field unquoted for a CSV reader.
        QTest::newRow("formula that needs quotes") << "=HYPERLINK(\"x\",\"y\")"
                                                   << "\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\"";
        // Only a sign at the start counts; names that contain one further on are left as they are.
        QTest::newRow("sign inside") << "张=三"
                                     << "张=三";
        QTest::newRow("plain") << "A01"
                               << "A01";
    }
    void textField() {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QCOMPARE(Csv::textField(text), field);
    }

    void staffTableReadBack() {
        // One plain row, one with formulas in both text columns, and one with a comma, quotes and
        // a bare LF.
        const QList<StaffFigures> staff{
            member("A01", "张三", 200, 920),
            member("=1+2", "=HYPERLINK(\"http://x\")", 2, 10),
            member("B,1", "王\"五\"\n二号", 1, 5),
        };
        QList<int> columns;
        for (int column = 0; column < StaffColumn::Count; ++column)
            columns << column;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("员工评分.csv");
        QVERIFY_THROWS_NO_EXCEPTION(saveReportFile(path, tableCsv(staffTable(staff, columns))));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QVERIFY(bytes.endsWith("\r\n"));
        // Every line break outside a quoted field is CR LF.
        QCOMPARE(bytes.count("\r\n"), 4);
        // The four CR LF of the header and three members, plus the bare LF kept inside the quoted
        // name of the third member.
        QCOMPARE(bytes.count('\n'), 5);

        const QList<QStringList> records = parseCsv(QString::fromUtf8(bytes.mid(3)));
        QCOMPARE(records.size(), 4);
        QCOMPARE(records[0], (QStringList{"排名", "工号", "姓名", "职务", "评分次数", "平均分",
                                          "公平排名分", "0分", "1分", "2分", "3分", "4分", "5分",
                                          "其他分值", "最近评分时间"}));
        QCOMPARE(records[1], (QStringList{"1", "A01", "张三", "收银员", "200", "4.60", "4.25", "0",
                                          "0", "0", "0", "0", "200", "0", "2024-05-01 14:03:22"}));
        // The apostrophe belongs to the stored text, so reading the file back removes the quotes
        // around a field but not the guard.
        QCOMPARE(records[2][1], QStringLiteral("'=1+2"));
        QCOMPARE(records[2][2], QStringLiteral("'=HYPERLINK(\"http://x\")"));
        QCOMPARE(records[3][1], QStringLiteral("B,1"));
        QCOMPARE(records[3][2], QStringLiteral("王\"五\"\n二号"));
        for (const QStringList& record : records)
            QCOMPARE(record.size(), columns.size());
    }

    void chosenColumnsOnly() {
        // The list of columns sets both which ones appear and their order; 9 over 2 ratings gives
        // 4.50.
        const QByteArray bytes = tableCsv(
            staffTable({member("A01", "张三", 2, 9)}, {StaffColumn::Name, StaffColumn::Average}));
        QCOMPARE(bytes, QByteArray("\xEF\xBB\xBF") + "姓名,平均分\r\n张三,4.50\r\n");
    }

    void unwritableFile() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("no such folder/员工评分.csv");
        try {
            saveReportFile(path, "x");
            QFAIL("Saving into a missing folder succeeded");
        } catch (const AppError& error) {
            // Only the start is compared, because the reason that follows is not fixed here.
            QVERIFY2(error.text().startsWith(QStringLiteral("无法写入文件“%1”").arg(path)),
                     qPrintable(error.text()));
        }
        QVERIFY(!QFile::exists(path));
    }

    // An export onto a full disk never replaces the existing file with a cut or empty one, and
    // says that it failed.
    void fullDiskKeepsTheExistingFile() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        MOUNT_SMALL_FILE_SYSTEM(disk, dir.filePath("small"), "64k");
        const QString path = disk.folder() + "/员工评分.csv";
        // A valid export is saved while there is still room, so that the failing one has a file it
        // could damage. Filling the disk before this would make the first save fail instead.
        const QByteArray before =
            tableCsv(staffTable({member("A01", "张三", 2, 9)}, {StaffColumn::Name}));
        saveReportFile(path, before);
        disk.fill();

        try {
            saveReportFile(path, QByteArray(32 * 1024, 'y'));
            QFAIL("the export onto a full disk was reported as saved");
        } catch (const AppError& error) {
            QCOMPARE(error.text(), "无法写入文件“" + path + "”：No space left on device。");
        }
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), before);
        // Hidden files are listed too, so that a temporary file left behind by the failed save
        // would be noticed.
        QCOMPARE(QDir(disk.folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{"filler", "员工评分.csv"}));
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so its moc output has to be included here,
// after the class.
RATING_TEST_GUILESS_MAIN(tst_ReportExport)
#include "tst_reportexport.moc"
