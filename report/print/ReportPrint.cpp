/*
 * Turns collected rating figures into printed pages: a landscape report and a portrait notice with
 * one section for each month. The helpers first shape texts and tables; printReport and
 * printNotice then queue these on a PrintLayout in reading order, and its paint call at the end
 * draws the pages, with a callback for the page's own header and footer. Its result is what both
 * functions return. The PDF functions run the same two functions on a QPdfWriter that writes into
 * memory, so a change to the pages reaches paper and PDF alike.
 */
#include "ReportPrint.h"

#include "PrintLayout.h"
#include "ReportCharts.h"
#include "ReportTables.h"

#include <QBuffer>
#include <QHash>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

namespace {

const QString ReportTitle = QStringLiteral("员工评分统计");
const QString NoticeTitle = QStringLiteral("服务评价公示");
const QString Everyone = QStringLiteral("全部职务");
// %1 takes a whole phrase about the comment's length, %2 the number of characters printed;
// commentText fills both.
const QString CommentCut = QStringLiteral("……（%1，只印前 %2 字）");

// The Mm values are millimetres for PrintLayout, the Points values font sizes. The report uses the
// header and footer heights, the notice the footer's alone.
constexpr qreal HeaderMm = 14;
constexpr qreal FooterMm = 8;
constexpr qreal HeaderPoints = 9;
constexpr qreal FooterPoints = 8;
constexpr qreal ChartPoints = 8;
// Two charts with their headings fit on one landscape page.
constexpr qreal ChartMm = 72;
// The notice's columns, the same in every job's table.
const QList<qreal> NoticeColumnShares{9, 12, 31, 16, 14, 18};

QString madeAtText(const QDateTime& madeAt) {
    return QStringLiteral("制表时间：%1").arg(madeAt.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

QString pageNumberText(const PrintLayout::Page& page) {
    return QStringLiteral("第 %1 页，共 %2 页").arg(page.number).arg(page.count);
}

// Both texts go into the same rectangle, one aligned left and one right, so a long `left` would
// run into the page number. Pen and font are set here because the painter may still carry those of
// the header.
void drawFooter(QPainter& painter, const PrintLayout::Page& page, const QString& left) {
    painter.setPen(Qt::black);
    painter.setFont(PrintLayout::font(FooterPoints));
    painter.drawText(page.footer, Qt::AlignLeft | Qt::AlignBottom, left);
    painter.drawText(page.footer, Qt::AlignRight | Qt::AlignBottom, pageNumberText(page));
}

// Line breaks and runs of spaces are collapsed first, so the length is counted on the text as it
// would print. A comment of 620 characters prints its first 500 and then "……（留言共 620 字，只印前 500
// 字）"; one of exactly 500 prints whole unless memoCut is set.
QString commentText(const RatingComment& comment) {
    QString text = comment.memo.simplified();
    if (text.size() > PrintedMemoLength || comment.memoCut) {
        // With memoCut the text at hand is itself shortened, so its size is not the comment's real
        // length and the phrase can say no more than that it exceeds MemoLength.
        const QString length = comment.memoCut ? QStringLiteral("留言超过 %1 字").arg(MemoLength)
                                               : QStringLiteral("留言共 %1 字").arg(text.size());
        text = text.left(PrintedMemoLength) + CommentCut.arg(length).arg(PrintedMemoLength);
    }
    // The mark goes in front after the cutting, so it neither counts towards the printed length
    // nor gets cut off.
    if (comment.setAside)
        text.prepend(setAsideMark(comment.setAsideReason));
    return text;
}

TextTable commentTable(const QList<RatingComment>& comments, const QList<StaffFigures>& staff) {
    // Names are looked up by case-folded number, so "a01" finds member "A01". The hash spares a
    // search through the staff for each comment; a number that is not among `staff` gets
    // DeletedStaffName.
    QHash<QString, QString> names;
    for (const StaffFigures& member : staff)
        names.insert(member.wkNum.toCaseFolded(), member.name);
    TextTable table;
    table.headers = {QStringLiteral("时间"), QStringLiteral("工号"), QStringLiteral("姓名"),
                     QStringLiteral("分数"), QStringLiteral("留言")};
    // One flag for each header, in the same order; here the score is the one numeric column. A
    // column added to the headers needs its flag here and its cell in the rows below.
    table.numbers = {false, false, false, true, false};
    for (const RatingComment& comment : comments)
        table.rows << QStringList{formatTime(comment.ratedAt), comment.wkNum,
                                  names.value(comment.wkNum.toCaseFolded(), DeletedStaffName),
                                  formatScore(comment.score), commentText(comment)};
    return table;
}

// Without ratings there is no average to state, so a plain sentence takes the place of the
// figures.
QString summaryText(const ReportFigures& figures) {
    if (figures.totalRatings == 0)
        return QStringLiteral("所选条件下没有评分记录。");
    return QStringLiteral("共 %1 名员工，%2 条评分，总平均分 %3。")
        .arg(figures.staff.size())
        .arg(figures.totalRatings)
        .arg(formatAverage(figures.overallMean));
}

QPageLayout a4(QPageLayout::Orientation orientation, const QMarginsF& margins) {
    return QPageLayout(QPageSize(QPageSize::A4), orientation, margins, QPageLayout::Millimeter);
}

// A PDF written by `print` into memory, on pages of `layout`.
template <typename Print>
QByteArray pdfOf(const QString& title, const QPageLayout& layout, Print print) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer has a block of its own because the PDF is complete once the writer is
        // destroyed. Reading the buffer while the writer still lived could return a file without
        // its end.
        QPdfWriter writer(&buffer);
        writer.setTitle(title);
        writer.setCreator(ReportTitle);
        // The page layout has to be in place before `print` runs, since the pages are laid out on
        // the device as it stands then.
        writer.setPageLayout(layout);
        print(writer);
    }
    return buffer.data();
}

QString noticeSubtitle(const NoticeMonth& month) {
    const QDate first(month.from.year(), month.from.month(), 1);
    const QDate last(first.year(), first.month(), first.daysInMonth());
    if (month.from == first && month.to == last)
        return QStringLiteral("%1年%2月").arg(first.year()).arg(first.month());
    return QStringLiteral("%1年%2月%3日至%4日")
        .arg(first.year())
        .arg(first.month())
        .arg(month.from.day())
        .arg(month.to.day());
}

QString noticeIntroduction(const NoticeMonth& month) {
    if (month.totalRatings == 0)
        return QStringLiteral("本期没有顾客评分。");
    return QStringLiteral(
               "本期共收到顾客评分 %1 次，总平均分 %2 分（满分 5 分）。各职务员工按公平排名分"
               "排列：评分次数少的员工，公平排名分更接近总平均分，评分越多越接近本人的平均分。")
        .arg(month.totalRatings)
        .arg(formatAverage(month.overallMean));
}

// The six cells of a row follow the order of the headers and of NoticeColumnShares. A member
// without ratings keeps the row with a count of 0, but rank, average and fair score stay blank, as
// a printed 0 would read as a bad result.
TextTable noticeTable(const NoticeJob& job) {
    TextTable table;
    table.headers = {QStringLiteral("排名"),   QStringLiteral("工号"),
                     QStringLiteral("姓名"),   QStringLiteral("评分次数"),
                     QStringLiteral("平均分"), QStringLiteral("公平排名分")};
    table.numbers = {true, false, false, true, true, true};
    for (const StaffFigures& member : job.staff)
        table.rows << QStringList{member.rated() ? QString::number(member.rank) : QString(),
                                  member.wkNum,
                                  member.name,
                                  QString::number(member.ratings),
                                  member.rated() ? formatAverage(member.average()) : QString(),
                                  member.rated() ? formatAverage(member.fairScore) : QString()};
    return table;
}

} // namespace

// The columns come out in the order of their numbers, and OtherScores is the one that can drop
// out. With no staff at all it drops out too, since any_of is false for an empty list.
QList<int> shownStaffColumns(const ReportFigures& figures) {
    const bool anyOtherScore = std::any_of(figures.staff.cbegin(), figures.staff.cend(),
                                           [](const StaffFigures& m) { return m.otherScores > 0; });
    QList<int> columns;
    for (int column = 0; column < StaffColumn::Count; ++column) {
        if (column != StaffColumn::OtherScores || anyOtherScore)
            columns << column;
    }
    return columns;
}

QString periodDescription(const ReportFilter& filter) {
    // Both ends open is tested first, so each later test can rely on the other end being a valid
    // day.
    if (!filter.from.isValid() && !filter.to.isValid())
        return QStringLiteral("全部日期");
    if (!filter.to.isValid())
        return QStringLiteral("%1 起").arg(formatDay(filter.from));
    if (!filter.from.isValid())
        return QStringLiteral("至 %1").arg(formatDay(filter.to));
    return QStringLiteral("%1 至 %2").arg(formatDay(filter.from), formatDay(filter.to));
}

QString jobDescription(const QString& jobName, const QString& jobNum) {
    return QStringLiteral("%1（%2）").arg(jobName, jobNum);
}

// The narrowest choice wins: a member before a job, a job before everyone. The numbers decide, not
// the names, so an empty name with a number still counts as chosen.
QString trendSubject(const QString& jobName, const QString& jobNum, const QString& memberName,
                     const QString& wkNum) {
    if (!wkNum.isEmpty())
        return QStringLiteral("%1（%2）").arg(memberName, wkNum);
    if (!jobNum.isEmpty())
        return jobDescription(jobName, jobNum);
    return QStringLiteral("全部员工");
}

ReportPrint reportPrint(const ReportFigures& figures, const ReportFilter& filter,
                        const QString& jobName, const TrendFigures& trend,
                        const QString& trendSubject) {
    ReportPrint report;
    report.filter = filter;
    report.jobName = jobName;
    // The time is taken when the report is put together, not when it is painted, so printing the
    // same ReportPrint twice shows the same time.
    report.madeAt = QDateTime::currentDateTime();
    report.figures = figures;
    // The staff and jobs to print are lists of their own beside `figures`, so a caller can reorder
    // them without touching the summary and the chart. withComments stays false here; a report
    // with comments needs it and the comments set afterwards.
    report.staff = figures.staff;
    report.staffColumns = shownStaffColumns(figures);
    report.jobs = jobsByNumber(figures.jobs);
    report.trend = trend;
    report.trendSubject = trendSubject;
    return report;
}

// The drawings keep references into `report`, which works because layout.paint runs before this
// function returns.
bool printReport(QPagedPaintDevice& device, const ReportPrint& report) {
    PrintLayout layout(device, HeaderMm, FooterMm);
    const qreal dotsPerInch = device.logicalDpiX();
    const ChartLook look = ChartLook::print(PrintLayout::font(ChartPoints));

    layout.addParagraph(summaryText(report.figures));
    layout.addTable(QStringLiteral("员工评分"), staffTable(report.staff, report.staffColumns));
    layout.addParagraph(fairScoreExplanation(), 8);
    layout.addTable(QStringLiteral("职务汇总"), jobTable(report.jobs));
    const ReportFigures& figures = report.figures;
    layout.addDrawing(QStringLiteral("平均分图表"), ChartMm,
                      [&figures, look, dotsPerInch](QPainter& painter, const QRectF& area) {
                          // The chart is made anew inside the drawing because paintChart takes it
                          // over; one made outside could be painted just once.
                          QChart* chart = makeReportChart(look);
                          showAverages(chart, figures, look);
                          paintChart(painter, area, dotsPerInch, chart);
                      });
    const TrendFigures& trend = report.trend;
    const QString& subject = report.trendSubject;
    layout.addDrawing(QStringLiteral("评分趋势"), ChartMm,
                      [&trend, &subject, look, dotsPerInch](QPainter& painter, const QRectF& area) {
                          QChart* chart = makeReportChart(look);
                          showTrend(chart, trend, subject, look);
                          paintChart(painter, area, dotsPerInch, chart);
                      });
    if (report.withComments) {
        // A list that is exactly CommentLimit long may have been cut at the limit, so its heading
        // speaks of the newest ones instead of giving a total.
        const QString heading =
            report.comments.size() == CommentLimit
                ? QStringLiteral("留言（最近 %1 条）").arg(CommentLimit)
                : QStringLiteral("留言（共 %1 条）").arg(report.comments.size());
        layout.addTable(heading, commentTable(report.comments, figures.staff));
    }

    // Both values go in with a single arg call, so a "%1" or "%2" inside a job name is printed as
    // it is and not replaced.
    const QString scope = QStringLiteral("时间范围：%1　　职务：%2")
                              .arg(periodDescription(report.filter),
                                   report.jobName.isEmpty() ? Everyone : report.jobName);
    const QString made = madeAtText(report.madeAt);
    return layout.paint([&](QPainter& painter, const PrintLayout::Page& page) {
        // The lowest 3 mm of the 14 mm header stay free between the rule and the page's content.
        // The title sits at the top of the remaining 11 mm and the scope line at the bottom.
        const QRectF header = page.header.adjusted(0, 0, 0, -layout.mm(3));
        painter.setPen(Qt::black);
        painter.setFont(PrintLayout::font(HeaderPoints + 2, true));
        painter.drawText(header, Qt::AlignLeft | Qt::AlignTop, ReportTitle);
        painter.setFont(PrintLayout::font(HeaderPoints));
        painter.drawText(header, Qt::AlignLeft | Qt::AlignBottom, scope);
        painter.drawText(header, Qt::AlignRight | Qt::AlignBottom, made);
        // A pen of width 0 draws the thinnest line the device has, whatever the painter's scaling.
        painter.setPen(QPen(Qt::black, 0));
        painter.drawLine(header.bottomLeft(), header.bottomRight());
        drawFooter(painter, page, QString());
    });
}

bool printNotice(QPagedPaintDevice& device, const QList<NoticeMonth>& months,
                 const QDateTime& madeAt) {
    PrintLayout layout(device, 0, FooterMm);
    for (const NoticeMonth& month : months) {
        // A new page is asked for before the month's title, so that no month starts below
        // another's tables.
        layout.startNewPage();
        layout.addTitle(NoticeTitle, noticeSubtitle(month));
        layout.addParagraph(noticeIntroduction(month), 10);
        for (const NoticeJob& job : month.jobs)
            layout.addTable(job.jobName, noticeTable(job), 10, NoticeColumnShares);
        // Without this sentence a month with no jobs would end after its introduction and look as
        // if its tables were lost.
        if (month.jobs.isEmpty())
            layout.addParagraph(QStringLiteral("没有可列出的员工。"), 10);
    }
    const QString made = madeAtText(madeAt);
    return layout.paint([&made](QPainter& painter, const PrintLayout::Page& page) {
        drawFooter(painter, page, made);
    });
}

// A4 landscape less these margins leaves 273 by 190 mm. Taking off 14 mm of header and 8 mm of
// footer leaves 168 mm, where two charts of 72 mm use 144 and leave 24 mm for headings and gaps.
// Larger margins can push the second chart to the next page.
QPageLayout reportPageLayout() {
    return a4(QPageLayout::Landscape, QMarginsF(12, 10, 12, 10));
}

QPageLayout noticePageLayout() {
    return a4(QPageLayout::Portrait, QMarginsF(18, 15, 18, 12));
}

QByteArray reportPdf(const ReportPrint& report) {
    return pdfOf(ReportTitle, reportPageLayout(),
                 [&report](QPdfWriter& writer) { printReport(writer, report); });
}

// `months` and `madeAt` are captured by reference, which holds because pdfOf calls the function
// before it returns.
QByteArray noticePdf(const QList<NoticeMonth>& months, const QDateTime& madeAt) {
    return pdfOf(NoticeTitle, noticePageLayout(),
                 [&](QPdfWriter& writer) { printNotice(writer, months, madeAt); });
}
