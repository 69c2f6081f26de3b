/*
 * Lists the cases of low ratings and the ratings set aside, and works out when a case is due. The
 * two list loaders point the query at the database, read the settings, then build a statement from
 * conditions and bind the matching values; conditionsOf and the bind functions must agree on which
 * parts of the filter are in use. Overdue is worked out twice from the same working-day count: as
 * a date bound for the statement, and row by row in readCase.
 */
#include "FollowUpCases.h"

#include "Query.h"
#include "ReportFigures.h"
#include "ReportSql.h"

namespace {

bool workingDay(const QDate& day) {
    // Qt numbers the days from Monday as 1 to Sunday as 7; public holidays are not taken into
    // account.
    return day.dayOfWeek() <= 5;
}

QString dayText(const QDate& day) {
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

// The filter's period and job, as the Report's figures take them.
ReportFilter ratingFilterOf(const CaseFilter& filter) {
    return {filter.from, filter.to, filter.jobNum};
}

ReportSql::CaseConditions conditionsOf(const CaseFilter& filter) {
    ReportSql::CaseConditions conditions;
    // The leading :: picks the conditionsOf for a ReportFilter, not this one.
    conditions.rating = ::conditionsOf(ratingFilterOf(filter));
    conditions.rating.staff = !filter.wkNum.isEmpty();
    conditions.state = filter.state.has_value();
    conditions.overdue = filter.overdueOnly;
    return conditions;
}

// The values of the rating conditions the filter sets: its period, job and staff member.
void bindRatingFilter(Query& query, const CaseFilter& filter) {
    ::bindFilter(query, ratingFilterOf(filter));
    if (!filter.wkNum.isEmpty())
        query.bind(QStringLiteral(":wkNum"), filter.wkNum);
}

void bindFilter(Query& query, const CaseFilter& filter, const QDate& notOverdue) {
    bindRatingFilter(query, filter);
    if (filter.state)
        query.bind(QStringLiteral(":state"), *filter.state);
    // Bound even without overdueOnly, as the list's result also carries a count of overdue cases.
    query.bind(QStringLiteral(":overdueBefore"), dayText(notOverdue));
}

} // namespace

// Counting starts the day after the rating: with 1 working day, ratings of Friday, Saturday and
// Sunday all fall due on Monday. With 0 the day itself comes back.
QDate caseDueDate(const QDate& rated, int workingDays) {
    QDate day = rated;
    for (int counted = 0; counted < workingDays;) {
        day = day.addDays(1);
        if (workingDay(day))
            ++counted;
    }
    return day;
}

QDate firstDayNotOverdue(const QDate& today, int workingDays) {
    // The due date never falls as the day of the rating moves on: step back from today to the
    // last day whose due date lies before today.
    QDate day = today;
    // Take a Monday as today and 1 working day: ratings of Sunday, Saturday and Friday are due
    // today, but one of Thursday was due on Friday. The loop stops at Thursday and the result is
    // Friday.
    while (caseDueDate(day, workingDays) >= today)
        day = day.addDays(-1);
    return day.addDays(1);
}

FollowUpCase readCase(const Query& query, int dueDays, const QDate& today) {
    FollowUpCase item;
    // The key's time stays text, as RatingKey needs every digit; ratedat is read apart as a date
    // and time, from which the due day is counted.
    item.rating = {query.fieldText(QStringLiteral("wknum")),
                   query.fieldText(QStringLiteral("clientip")),
                   query.fieldText(QStringLiteral("ratedatkey"))};
    item.ratedAt = query.fieldDateTime(QStringLiteral("ratedat"));
    item.jobNum = query.fieldText(QStringLiteral("jobnum"));
    item.score = query.fieldText(QStringLiteral("score")).toDouble();
    item.memo = query.fieldText(QStringLiteral("memo"));
    item.state = query.fieldText(QStringLiteral("state"));
    item.note = query.fieldText(QStringLiteral("note"));
    item.due = caseDueDate(item.ratedAt.date(), dueDays);
    // A case due today is still in time, and a closed or set-aside one is not overdue whatever its
    // date.
    item.overdue = item.state != FollowUp::ClosedState && item.state != FollowUp::SetAsideState &&
                   item.due < today;
    return item;
}

CaseList loadCases(Query& query, const QString& dbConnStr, const CaseFilter& filter,
                   const QDate& today) {
    query.setConnStr(dbConnStr);
    const FollowUp::Settings settings = FollowUp::readSettings(query);
    const QDate notOverdue = firstDayNotOverdue(today, settings.dueDays);
    const ReportSql::CaseConditions conditions = conditionsOf(filter);

    CaseList list;
    query.setSql(
        ReportSql::lowRatingCases(query.engine(), conditions, settings.lowScore, CaseMemoLength));
    bindFilter(query, filter, notOverdue);
    query.open();
    for (; !query.eof(); query.next()) {
        // One result carries two sorts of row: kind 0 is a case, and any other row holds the
        // counts.
        if (query.fieldInt(QStringLiteral("kind")) == 0) {
            list.cases << readCase(query, settings.dueDays, today);
            continue;
        }
        list.counts.open = query.fieldInt(QStringLiteral("opened"));
        list.counts.working = query.fieldInt(QStringLiteral("working"));
        list.counts.closed = query.fieldInt(QStringLiteral("closed"));
        list.counts.overdue = query.fieldInt(QStringLiteral("overdue"));
    }
    query.close();
    return list;
}

CaseList loadSetAsideRatings(Query& query, const QString& dbConnStr, const CaseFilter& filter,
                             const QDate& today) {
    query.setConnStr(dbConnStr);
    const FollowUp::Settings settings = FollowUp::readSettings(query);
    CaseFilter ofRatings = filter;
    // Without these resets conditionsOf could switch on the state and overdue conditions, whose
    // values bindRatingFilter does not bind.
    ofRatings.state.reset();
    ofRatings.overdueOnly = false;
    CaseList list;
    query.setSql(
        ReportSql::setAsideRatings(query.engine(), conditionsOf(ofRatings), CaseMemoLength));
    bindRatingFilter(query, filter);
    query.open();
    for (; !query.eof(); query.next())
        list.cases << readCase(query, settings.dueDays, today);
    query.close();
    list.counts.setAside = int(list.cases.size());
    return list;
}

QStringList missingFollowUpTables(Query& query, const QString& dbConnStr) {
    query.setConnStr(dbConnStr);
    return FollowUp::missingTables(query);
}

bool indexesMissing(Query& query, const QString& dbConnStr) {
    query.setConnStr(dbConnStr);
    return !FollowUp::missingIndexes(query).isEmpty();
}

void addMissingIndexes(Query& query, const QString& dbConnStr) {
    query.setConnStr(dbConnStr);
    FollowUp::addMissingIndexes(query);
}

QByteArray loadStaffPhoto(Query& query, const QString& dbConnStr, const QString& wkNum) {
    query.setConnStr(dbConnStr);
    query.setSql(ReportSql::staffPhoto());
    query.bind(QStringLiteral(":wkNum"), wkNum);
    query.open();
    QByteArray bytes;
    // An unknown staff member and one without a photo both end as empty bytes.
    if (!query.eof() && !query.fieldIsNull(QStringLiteral("WkPhoto")))
        bytes = query.fieldBytes(QStringLiteral("WkPhoto"));
    query.close();
    return bytes;
}
