#include "ReportSql.h"

#include "EngineSql.h"
#include "FollowUp.h"
#include "RatingSummary.h"
#include "SharedSql.h"

#include <QStringList>

namespace ReportSql {
namespace {

// The conditions as parts of a where clause; `validOnly` leaves out the ratings set aside. A bound
// day (":fromTime", "YYYY-MM-DD") compares as its first moment (EngineSql::timeValue): on the
// embedded store, whose times are text, a rating stored with a date and no time (by a query tool)
// falls on its day, as in the summary.
// The rating conditions on the columns of Scores, named through `alias` when one is given.
QStringList conditionList(EngineKind engine, Conditions conditions, bool validOnly = true,
                          const QString& alias = {}) {
    const QString column = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    QStringList parts;
    if (conditions.from)
        parts << column + QStringLiteral("dtDateTime >= ") +
                     EngineSql::timeValue(engine, QStringLiteral(":fromTime"));
    if (conditions.to)
        parts << column + QStringLiteral("dtDateTime < ") +
                     EngineSql::timeValue(engine, QStringLiteral(":toTime"));
    if (conditions.job)
        parts << column + QStringLiteral("sWkJobNum = :jobNum");
    if (conditions.staff)
        parts << column + QStringLiteral("sWkNum = :wkNum");
    if (conditions.setAsideKnown && validOnly)
        parts << FollowUp::notSetAside(alias.isEmpty() ? QStringLiteral("Scores") : alias);
    return parts;
}

QString whereClause(EngineKind engine, Conditions conditions, QStringList parts = {},
                    bool validOnly = true) {
    parts << conditionList(engine, conditions, validOnly);
    if (parts.isEmpty())
        return {};
    return QStringLiteral(" where ") + parts.join(QStringLiteral(" and "));
}

QString countOfScore(int score) {
    return QStringLiteral("count(*) filter (where iWkScore = %1) as score%1").arg(score);
}

// The conditions of a case on the rating `s` and its case `c`.
QString caseState() {
    return QStringLiteral("coalesce(c.state, '%1')").arg(FollowUp::OpenState);
}

// Whether the case of the rating `s` is overdue: not closed, and rated before :overdueBefore.
QString caseOverdue(EngineKind engine) {
    return QStringLiteral("%1 <> '%2' and s.dtDateTime < %3")
        .arg(caseState(), FollowUp::ClosedState,
             EngineSql::timeValue(engine, QStringLiteral(":overdueBefore")));
}

// The cases of the rating conditions, whatever their state. The threshold (a whole number from
// the settings) is written in: the server then knows how few ratings it selects and reads them by
// the index of low ratings, also in a plan kept for other thresholds.
QStringList caseWhere(EngineKind engine, const Conditions& rating, int lowScore) {
    QStringList parts{QStringLiteral("s.iWkScore <= %1").arg(lowScore),
                      FollowUp::lowRatingsCondition(QStringLiteral("s")),
                      FollowUp::notSetAside(QStringLiteral("s"))};
    parts << conditionList(engine, rating, false, QStringLiteral("s"));
    return parts;
}

// Those the list shows of them: of the state and overdue asked for.
QString caseShown(EngineKind engine, const CaseConditions& conditions) {
    QStringList parts{QStringLiteral("1 = 1")};
    if (conditions.state)
        parts << caseState() + QStringLiteral(" = :state");
    if (conditions.overdue)
        parts << caseOverdue(engine);
    return parts.join(QStringLiteral(" and "));
}

QString casesFrom() {
    return QStringLiteral(" from Scores as s left join %1 as c on %2 where ")
        .arg(FollowUp::CasesTable, FollowUp::sameRating(QStringLiteral("s"), QStringLiteral("c")));
}

} // namespace

QString ratingGroups(EngineKind engine, Conditions conditions) {
    QStringList columns{QStringLiteral("sWkNum as wknum"), QStringLiteral("sWkJobNum as jobnum"),
                        QStringLiteral("count(*) as ratings"),
                        QStringLiteral("sum(iWkScore) as total")};
    for (int score = 0; score <= 5; ++score)
        columns << countOfScore(score);
    columns << QStringLiteral("max(dtDateTime) as lastrating");
    // The embedded store would otherwise read the table in the order of the kiosk's index, one
    // row look-up per rating, which is several times slower than reading it straight through.
    const QString from = engine == EngineKind::Embedded ? QStringLiteral(" from Scores not indexed")
                                                        : QStringLiteral(" from Scores");
    return QStringLiteral("select ") + columns.join(QStringLiteral(", ")) + from +
           whereClause(engine, conditions) + QStringLiteral(" group by sWkNum, sWkJobNum");
}

namespace {

using namespace RatingSummary;

// The rows of the summary that `parts` names, as selects to join with "union all": `monthColumns`
// of the months' table, `dayColumns` of the days'.
QStringList summaryRows(EngineKind engine, SummaryParts parts, const QString& monthColumns,
                        const QString& dayColumns) {
    const auto rows = [&](const QString& table, const QString& columns, QStringList conditions) {
        if (parts.job)
            conditions << QStringLiteral("sWkJobNum = :jobNum");
        if (parts.staff)
            conditions << QStringLiteral("sWkNum = :wkNum");
        QString select = QStringLiteral("select %1 from %2").arg(columns, table);
        if (!conditions.isEmpty())
            select += QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
        return select;
    };

    QStringList selects;
    if (parts.months) {
        QStringList bounds;
        if (parts.monthFrom)
            bounds << MonthColumn + QStringLiteral(" >= ") +
                          EngineSql::dayValue(engine, QStringLiteral(":monthFrom"));
        if (parts.monthTo)
            bounds << MonthColumn + QStringLiteral(" < ") +
                          EngineSql::dayValue(engine, QStringLiteral(":monthTo"));
        selects << rows(MonthsTable, monthColumns, bounds);
    }
    QStringList runs;
    for (int run = 1; run <= parts.dayRuns; ++run)
        runs << QStringLiteral("(%1 >= %2 and %1 < %3)")
                    .arg(DayColumn,
                         EngineSql::dayValue(engine, QStringLiteral(":dayFrom%1").arg(run)),
                         EngineSql::dayValue(engine, QStringLiteral(":dayTo%1").arg(run)));
    if (!runs.isEmpty())
        selects << rows(DaysTable, dayColumns,
                        {QLatin1Char('(') + runs.join(QStringLiteral(" or ")) + QLatin1Char(')')});
    // Nothing to read: a grouping of no rows keeps the shape of the result.
    if (selects.isEmpty())
        selects << rows(MonthsTable, monthColumns, {QStringLiteral("1 = 0")});
    return selects;
}

// A level's period with the ratings and total of its rows, for the trends.
QString periodFigures(const QString& periodColumn) {
    return QStringLiteral("%1 as period, %2, %3").arg(periodColumn, RatingsColumn, TotalColumn);
}

// The day a stored time belongs to, as the summary counts it: of Scores, or of its alias `alias`.
QString dayOfRating(EngineKind engine, const QString& alias = {}) {
    const QString time =
        alias.isEmpty() ? QStringLiteral("dtDateTime") : alias + QStringLiteral(".dtDateTime");
    return EngineSql::dayOf(engine, time);
}

} // namespace

QString summedRatingGroups(EngineKind engine, SummaryParts parts) {
    QStringList figureList{QStringLiteral("sWkNum"), QStringLiteral("sWkJobNum"), RatingsColumn,
                           TotalColumn};
    for (int score = 0; score <= 5; ++score)
        figureList << scoreCountColumn(score);
    figureList << LastRatingColumn;
    const QString figures = figureList.join(QStringLiteral(", "));
    const QStringList selects = summaryRows(engine, parts, figures, figures);

    QStringList columns{QStringLiteral("sWkNum as wknum"), QStringLiteral("sWkJobNum as jobnum"),
                        QStringLiteral("sum(%1) as ratings").arg(RatingsColumn),
                        QStringLiteral("sum(%1) as total").arg(TotalColumn)};
    for (int score = 0; score <= 5; ++score)
        columns << QStringLiteral("sum(%1) as score%2").arg(scoreCountColumn(score)).arg(score);
    columns << QStringLiteral("max(%1) as lastrating").arg(LastRatingColumn);
    return QStringLiteral("select ") + columns.join(QStringLiteral(", ")) +
           QStringLiteral(" from (") + selects.join(QStringLiteral(" union all ")) +
           QStringLiteral(") as summed group by sWkNum, sWkJobNum");
}

QString summedRatingsOverTime(EngineKind engine, SummaryParts parts) {
    const QStringList selects =
        summaryRows(engine, parts, periodFigures(MonthColumn), periodFigures(DayColumn));
    return QStringLiteral("select period, sum(%1) as ratings, sum(%2) as total from (")
               .arg(RatingsColumn, TotalColumn) +
           selects.join(QStringLiteral(" union all ")) +
           QStringLiteral(") as summed group by period");
}

namespace {

// The conditions on the day `day` (a day of the summary, or a rating's) and the job and staff
// numbers of the row `alias` of the summedRatingsPerDay conditions.
QStringList dayConditions(EngineKind engine, Conditions conditions, const QString& day,
                          const QString& alias) {
    QStringList parts;
    if (conditions.from)
        parts << day + QStringLiteral(" >= ") +
                     EngineSql::dayValue(engine, QStringLiteral(":fromDay"));
    if (conditions.to)
        parts << day + QStringLiteral(" < ") +
                     EngineSql::dayValue(engine, QStringLiteral(":toDay"));
    if (conditions.job)
        parts << alias + QStringLiteral(".sWkJobNum = :jobNum");
    if (conditions.staff)
        parts << alias + QStringLiteral(".sWkNum = :wkNum");
    return parts;
}

// The days of each job within `where` (their conditions), which count the ratings set aside as
// well, less those: one row per rating set aside, found from its mark.
QString summedJobDays(EngineKind engine, Conditions conditions, const QString& where) {
    const QString days =
        QStringLiteral("select %1 as period, %2 as ratings, %3 as total from %4 as t")
            .arg(DayColumn, RatingsColumn, TotalColumn, JobDaysTable) +
        where;
    if (!conditions.setAsideKnown)
        return days;
    const QString ratingDay = dayOfRating(engine, QStringLiteral("s"));
    QStringList setAside{QStringLiteral("m.") + FollowUp::SetAsideColumn};
    setAside << dayConditions(engine, conditions, ratingDay, QStringLiteral("s"));
    // From the marks to their ratings: the embedded store's planner, which knows nothing of how
    // few the marks are, would otherwise read every rating and look its mark up.
    const QString join =
        engine == EngineKind::Embedded ? QStringLiteral("cross join") : QStringLiteral("join");
    return days +
           QStringLiteral(" union all select %1, -1, -(s.iWkScore + 0) from %2 as m "
                          "%3 Scores as s on %4")
               .arg(ratingDay, FollowUp::MarksTable, join,
                    FollowUp::sameRating(QStringLiteral("s"), QStringLiteral("m"))) +
           whereClause(engine, {}, setAside);
}

} // namespace

QString summedRatingsPerDay(EngineKind engine, Conditions conditions) {
    const QString where = whereClause(
        engine, {},
        dayConditions(engine, conditions, QStringLiteral("t.") + DayColumn, QStringLiteral("t")));
    if (!conditions.staff)
        return QStringLiteral("select period, sum(%1) as ratings, sum(%2) as total from (%3) as "
                              "counted group by period")
            .arg(RatingsColumn, TotalColumn, summedJobDays(engine, conditions, where));
    return QStringLiteral("select t.%1 as period, sum(t.%2) as ratings, sum(t.%3) as total "
                          "from %4 as t%5 group by t.%1")
        .arg(DayColumn, RatingsColumn, TotalColumn, DaysTable, where);
}

QString ratingsPerDay(EngineKind engine, Conditions conditions) {
    const QString day = dayOfRating(engine);
    // As ratingGroups: straight through the table rather than in the order of an index.
    const QString from = engine == EngineKind::Embedded ? QStringLiteral(" from Scores not indexed")
                                                        : QStringLiteral(" from Scores");
    return QStringLiteral("select %1 as period, count(*) as ratings, sum(iWkScore) as total")
               .arg(day) +
           from + whereClause(engine, conditions) + QStringLiteral(" group by ") + day;
}

QString ratingsPerAddress(EngineKind engine, Conditions conditions) {
    Conditions period;
    period.from = conditions.from;
    period.to = conditions.to;
    const QStringList within = conditionList(engine, period);
    QStringList columns{QStringLiteral("sClIP as address")};
    columns << (within.isEmpty() ? QStringLiteral("count(*) as ratings")
                                 : QStringLiteral("count(*) filter (where %1) as ratings")
                                       .arg(within.join(QStringLiteral(" and "))));
    columns << QStringLiteral("count(*) filter (where dtDateTime >= %1) as recent")
                   .arg(EngineSql::timeValue(engine, QStringLiteral(":recentTime")))
            << QStringLiteral("count(*) filter (where dtDateTime >= %1) as today")
                   .arg(EngineSql::timeValue(engine, QStringLiteral(":todayTime")))
            << QStringLiteral("max(dtDateTime) as lastrating");

    Conditions rows;
    rows.job = conditions.job;
    rows.staff = conditions.staff;
    rows.setAsideKnown = conditions.setAsideKnown;
    // The embedded store finds everything asked for without a job in the index of the members'
    // ratings (FollowUp::MemberIndex), a fraction of the table with its comments. With a job it
    // reads the table straight through.
    const QString from = engine == EngineKind::Embedded && rows.job
                             ? QStringLiteral(" from Scores not indexed")
                             : QStringLiteral(" from Scores");
    return QStringLiteral("select ") + columns.join(QStringLiteral(", ")) + from +
           whereClause(engine, rows) + QStringLiteral(" group by sClIP");
}

namespace {

// The ratings the rules look at: those of the conditions that count and have a time.
QString flagWhere(EngineKind engine, Conditions conditions, QStringList parts = {}) {
    parts << QStringLiteral("dtDateTime is not null");
    return whereClause(engine, conditions, parts);
}

// The time of a rating as the rules order and measure it: PostgreSQL's timestamp; on the embedded
// store, whose times are text, milliseconds.
QString flagTime(EngineKind engine) {
    if (engine == EngineKind::PostgreSql)
        return QStringLiteral("dtDateTime");
    return QStringLiteral("cast(round(julianday(dtDateTime) * 86400000) as integer)");
}

// A span of `ms` milliseconds, to compare with a difference of two flagTime values.
QString flagSpan(EngineKind engine, qint64 ms) {
    if (engine == EngineKind::PostgreSql)
        return QStringLiteral("interval '%1 milliseconds'").arg(ms);
    return QString::number(ms);
}

constexpr qint64 MinuteMs = 60 * 1000;

} // namespace

QString flagRhythms(EngineKind engine, Conditions conditions, int openingMinutes,
                    int slackMinutes) {
    const QString gap = QStringLiteral("%1 - lag(%1) over w").arg(flagTime(engine));
    return QStringLiteral(
               "select wknum, clientip, prevat, ratedat, rn from (select sWkNum as wknum, "
               "sClIP as clientip, lag(dtDateTime) over w as prevat, dtDateTime as "
               "ratedat, row_number() over w as rn, %1 as gap from Scores%2 "
               "window w as (partition by sWkNum, sClIP order by dtDateTime)) as g "
               "where gap >= %3 and gap <= %4 order by wknum, clientip, rn")
        .arg(gap, flagWhere(engine, conditions), flagSpan(engine, openingMinutes * MinuteMs),
             flagSpan(engine, (openingMinutes + slackMinutes) * MinuteMs));
}

QString flagBursts(EngineKind engine, Conditions conditions, int ratings, int minutes) {
    // r: each rating's time, worked out once; n: whether the span that starts with a rating holds
    // enough ratings of its counter (the one `ratings` - 1 places later lies within it); b: whether
    // a span that holds enough started at most the span's length before the rating, up to its own
    // time.
    const QString span = flagSpan(engine, minutes * MinuteMs);
    return QStringLiteral(
               "with r as (select sClIP, dtDateTime, %1 as t from Scores%2), "
               "n as (select sClIP as clientip, dtDateTime as ratedat, t, row_number() over w as "
               "rn, case when lead(t, %3) over w - t <= %4 then 1 else 0 end as fills from r "
               "window w as (partition by sClIP order by t)), "
               "b as (select clientip, ratedat, rn, max(fills) over (partition by clientip "
               "order by t range between %4 preceding and current row) as inburst from n) "
               "select clientip, ratedat, rn from b where inburst = 1 order by clientip, rn")
        .arg(flagTime(engine), flagWhere(engine, conditions))
        .arg(ratings - 1)
        .arg(span);
}

QString flagZeros(EngineKind engine, Conditions conditions, int memoLength) {
    return QStringLiteral("select sWkNum as wknum, sClIP as clientip, dtDateTime as ratedat, "
                          "substr(sMemo, 1, %1) as memo from Scores")
               .arg(memoLength) +
           flagWhere(engine, conditions,
                     {QStringLiteral("iWkScore = 0"),
                      FollowUp::lowRatingsCondition(QStringLiteral("Scores"))});
}

QString flagTopCounters(EngineKind engine, Conditions conditions, int ratings, int percent) {
    const QString fives = QStringLiteral("sum(case when iWkScore = 5 then 1 else 0 end)");
    return QStringLiteral("select sClIP as clientip, count(*) as ratings, %1 as fives, "
                          "min(dtDateTime) as firstat, max(dtDateTime) as lastat from Scores")
               .arg(fives) +
           flagWhere(engine, conditions) +
           QStringLiteral(" group by sClIP having count(*) >= %1 and 100 * %2 >= %3 * count(*)")
               .arg(ratings)
               .arg(fives)
               .arg(percent);
}

QString serverTime(EngineKind engine) {
    return QStringLiteral("select %1 as now").arg(SharedSql::serverNow(engine));
}

QString staffMembers() {
    return QStringLiteral(
        "select sWkNums as wknum, sWkName as wkname, sWkJobNum as jobnum from WkInfo");
}

QString jobTitles() {
    return QStringLiteral("select sJobNum as jobnum, sJobName as jobname from Jobs");
}

QString comments(EngineKind engine, Conditions conditions, int limit, int memoLength) {
    const QStringList hasComment{QStringLiteral("sMemo is not null"),
                                 QStringLiteral("sMemo <> ''")};
    const QString setAside =
        conditions.setAsideKnown
            ? QStringLiteral("(select m.reason from %1 as m where m.setAside and %2)")
                  .arg(FollowUp::MarksTable,
                       FollowUp::sameRating(QStringLiteral("Scores"), QStringLiteral("m")))
            : QStringLiteral("null");
    return QStringLiteral("select dtDateTime as ratedat, iWkScore as score, sWkNum as wknum, "
                          "sWkJobNum as jobnum, "
                          "substr(sMemo, 1, %1) as memo, sClIP as clientip, %2 as ratedatkey, "
                          "%3 as setasidereason from Scores")
               .arg(memoLength)
               .arg(EngineSql::timeText(engine, QStringLiteral("dtDateTime")), setAside) +
           whereClause(engine, conditions, hasComment, false) +
           QStringLiteral(" order by dtDateTime desc limit %1").arg(limit);
}

QString lowRatingCases(EngineKind engine, CaseConditions conditions, int lowScore, int memoLength) {
    // One pass over the cases of the rating conditions, whatever their state, in the index of low
    // ratings alone (on PostgreSQL it holds every column the pass reads); only the rows shown go
    // to the ratings themselves, for their comment.
    const QString cases =
        QStringLiteral("select s.sWkNum, s.sClIP, s.dtDateTime, s.sWkJobNum, s.iWkScore, "
                       "%1 as state, coalesce(c.note, '') as note, "
                       "case when %2 then 1 else 0 end as late, "
                       "case when %3 then 1 else 0 end as shown")
            .arg(caseState(), caseOverdue(engine), caseShown(engine, conditions)) +
        casesFrom() + caseWhere(engine, conditions.rating, lowScore).join(QStringLiteral(" and "));
    const QString memo = QStringLiteral("(select substr(r.sMemo, 1, %1) from Scores as r where %2 "
                                        "limit 1)")
                             .arg(memoLength)
                             .arg(FollowUp::sameRating(QStringLiteral("r"), QStringLiteral("k")));
    const auto statesCount = [](const QString& state) {
        return QStringLiteral("coalesce(sum(case when state = '%1' then 1 else 0 end), 0)")
            .arg(state);
    };
    return QStringLiteral(
               "with k as (%1) "
               "select 0 as kind, sWkNum as wknum, sClIP as clientip, %2 as ratedatkey, "
               "dtDateTime as ratedat, sWkJobNum as jobnum, iWkScore as score, %6 as memo, "
               "state, note, 0 as opened, 0 as working, 0 as closed, 0 as overdue from k "
               "where shown = 1 "
               "union all "
               "select 1, null, null, null, null, null, null, null, null, null, %3, %4, %5, "
               "coalesce(sum(late), 0) from k order by kind, ratedat")
        .arg(cases, EngineSql::timeText(engine, QStringLiteral("dtDateTime")),
             statesCount(FollowUp::OpenState), statesCount(FollowUp::WorkingState),
             statesCount(FollowUp::ClosedState), memo);
}

QString setAsideRatings(EngineKind engine, CaseConditions conditions, int memoLength) {
    QStringList parts{QStringLiteral("m.%1").arg(FollowUp::SetAsideColumn)};
    parts << conditionList(engine, conditions.rating, false, QStringLiteral("s"));
    return QStringLiteral("select s.sWkNum as wknum, s.sClIP as clientip, %1 as ratedatkey, "
                          "s.dtDateTime as ratedat, s.sWkJobNum as jobnum, s.iWkScore as score, "
                          "substr(s.sMemo, 1, %2) as memo, '%3' as state, m.reason as note "
                          "from Scores as s join %4 as m on %5 where ")
               .arg(EngineSql::timeText(engine, QStringLiteral("s.dtDateTime")))
               .arg(memoLength)
               .arg(FollowUp::SetAsideState, FollowUp::MarksTable,
                    FollowUp::sameRating(QStringLiteral("s"), QStringLiteral("m"))) +
           parts.join(QStringLiteral(" and ")) + QStringLiteral(" order by s.dtDateTime");
}

QString staffPhoto() {
    return QStringLiteral("select WkPhoto from WkInfo where sWkNums = :wkNum");
}

} // namespace ReportSql
