#pragma once

#include "ReportFigures.h"
#include "ReportNotice.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

class QPagedPaintDevice;
class QPageLayout;

// What the statistics program prints, on A4 pages: the report of what the window shows, and the
// monthly notice to post. The same pages go to the printer, the print preview and PDF files.

struct ReportPrint {
    ReportFilter filter;
    QString jobName; // of the filter's job; empty for every job
    QDateTime madeAt;
    ReportFigures figures;     // for the summary line and the average chart
    QList<StaffFigures> staff; // in the order to print
    QList<int> staffColumns;   // StaffColumn, in the order to print
    QList<JobFigures> jobs;    // in the order to print
    TrendFigures trend;
    QString trendSubject; // whose trend: "全部员工", a job, a member
    bool withComments = false;
    QList<RatingComment> comments; // the newest of the period, when withComments
};

// The report of `figures` as the program prints it without a window: the staff in ranking order
// with every column the window shows, the jobs by number, as the window first lists them.
ReportPrint reportPrint(const ReportFigures& figures, const ReportFilter& filter,
                        const QString& jobName, const TrendFigures& trend,
                        const QString& trendSubject);

// The staff table's columns the window shows for these figures: the column of other scores only
// where a member has such scores.
QList<int> shownStaffColumns(const ReportFigures& figures);

// The header's description of a filter's days: "2024-03-01 至 2024-03-31", "全部日期", or one
// end open: "2024-03-01 起", "至 2024-03-31".
QString periodDescription(const ReportFilter& filter);

// Whose trend, for its title: everyone, everyone of a job ("收银员（001）"), or one member
// ("张三（A01）").
QString trendSubject(const QString& jobName, const QString& jobNum, const QString& memberName,
                     const QString& wkNum);
// A job as the header names it: "收银员（001）".
QString jobDescription(const QString& jobName, const QString& jobNum);

// A printed comment is cut to this many characters (the window shows it whole).
inline constexpr int PrintedMemoLength = 500;

// The pages as designed: the report on A4 landscape, the notice on A4 portrait.
QPageLayout reportPageLayout();
QPageLayout noticePageLayout();

// Lays out the report on the pages of `device` as its page layout stands and paints them; false
// when the device refused (a printer that failed).
bool printReport(QPagedPaintDevice& device, const ReportPrint& report);
// The notice, each month from a new page on.
bool printNotice(QPagedPaintDevice& device, const QList<NoticeMonth>& months,
                 const QDateTime& madeAt);

// The same as PDF files in memory.
QByteArray reportPdf(const ReportPrint& report);
QByteArray noticePdf(const QList<NoticeMonth>& months, const QDateTime& madeAt);
