#pragma once

#include "ReportFigures.h"

#include <QDate>
#include <QList>
#include <QString>

class Query;

// The monthly notice to post: per month, per job title, the staff ranked by the fair ranking with
// their number of ratings and their average.

struct NoticeJob {
    QString jobNum;
    QString jobName;
    // Ranked within the job (rank counts from 1 in the job); members without ratings last,
    // without a rank.
    QList<StaffFigures> staff;
};

struct NoticeMonth {
    QDate from; // the month's first day, or the filter's when it begins later
    QDate to;   // the month's last day, or the filter's when it ends earlier
    int totalRatings = 0;
    double overallMean = 0;
    QList<NoticeJob> jobs;    // the job titles in the server's order; jobs without staff left out
    bool fromSummary = false; // as ReportFigures::fromSummary
};

// The notice of one month from its figures: each member in the list of the job held now, or, for
// the figures of one job (`jobNum`), everyone in that job's list. Staff members no longer in
// WkInfo, and members of a job that is gone, are in no list, as in the other programs' lists.
NoticeMonth noticeMonth(const ReportFigures& figures, const QDate& from, const QDate& to,
                        const QString& jobNum = {});

// The notice of each month from `filter.from` to `filter.to` (both required), through the same
// figures as the staff table. Throws DatabaseError.
QList<NoticeMonth> loadNotice(Query& query, const QString& dbConnStr, const ReportFilter& filter);
