/*
 * Cuts a date range into calendar months and turns the figures of each into staff lists per job
 * title. loadNotice queries the figures once per month and hands them to noticeMonth, which sorts
 * the members into their jobs and has every list ranked anew. Totals and mean are copied
 * unchanged, so they can include ratings of people who appear in no list.
 */
#include "ReportNotice.h"

#include <QHash>
#include <algorithm>

namespace {

// The ranking within one job: by fair score, then by number of ratings, as the staff table ranks;
// equal scores share a rank.
void rankWithinJob(QList<StaffFigures>& staff) {
    std::stable_sort(staff.begin(), staff.end(), [](const StaffFigures& a, const StaffFigures& b) {
        if (a.rated() != b.rated())
            return a.rated();
        if (a.fairScore != b.fairScore)
            return a.fairScore > b.fairScore;
        return a.ratings > b.ratings;
    });
    for (int i = 0; i < staff.size(); ++i) {
        if (!staff[i].rated()) {
            staff[i].rank = 0;
            continue;
        }
        // The rank after a tie skips places: fair scores 4.2, 4.2, 4.0 give 1, 1, 3. Tied members
        // share a rank even when their numbers of ratings differ.
        const bool tied = i > 0 && staff[i].fairScore == staff[i - 1].fairScore;
        staff[i].rank = tied ? staff[i - 1].rank : i + 1;
    }
}

} // namespace

NoticeMonth noticeMonth(const ReportFigures& figures, const QDate& from, const QDate& to,
                        const QString& jobNum) {
    NoticeMonth month;
    month.from = from;
    month.to = to;
    month.totalRatings = figures.totalRatings;
    month.overallMean = figures.overallMean;
    month.fromSummary = figures.fromSummary;

    // Positions in month.jobs by case-folded job number; the first title with a number wins. They
    // hold only until removeIf below shifts the list.
    QHash<QString, int> jobIndex;
    for (const JobTitle& title : figures.jobTitles) {
        const QString key = title.jobNum.toCaseFolded();
        if (jobIndex.contains(key) || (!jobNum.isEmpty() && key != jobNum.toCaseFolded()))
            continue;
        jobIndex.insert(key, int(month.jobs.size()));
        month.jobs << NoticeJob{title.jobNum, title.jobName, {}};
    }
    for (const StaffFigures& member : figures.staff) {
        if (member.deletedStaff || (jobNum.isEmpty() && member.deletedJob))
            continue;
        // Within one job, everyone the figures list: its members and those rated in it.
        const QString key = (jobNum.isEmpty() ? member.jobNum : jobNum).toCaseFolded();
        const auto found = jobIndex.constFind(key);
        if (found != jobIndex.constEnd())
            month.jobs[*found].staff << member;
    }
    month.jobs.removeIf([](const NoticeJob& job) { return job.staff.isEmpty(); });
    for (NoticeJob& job : month.jobs)
        rankWithinJob(job.staff);
    return month;
}

QList<NoticeMonth> loadNotice(Query& query, const QString& dbConnStr, const ReportFilter& filter) {
    QList<NoticeMonth> months;
    // Only the first month can begin mid-month: 15 January to 10 March gives 15 to 31 January, all
    // of February, then 1 to 10 March.
    for (QDate start = filter.from; start <= filter.to;
         start = QDate(start.year(), start.month(), 1).addMonths(1)) {
        ReportFilter month = filter;
        month.from = start;
        month.to = std::min(QDate(start.year(), start.month(), start.daysInMonth()), filter.to);
        months << noticeMonth(loadReportFigures(query, dbConnStr, month), month.from, month.to,
                              filter.jobNum);
    }
    return months;
}
