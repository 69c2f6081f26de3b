#include "RatingSummarySql.h"

#include "EngineSql.h"
#include "FollowUp.h"

// The summary's statements on PostgreSQL (RatingSummarySql.h).
//
// The triggers' functions run with the rights of their owner (the summary's owner) and a fixed
// search path, and name every table with its schema. A function passes over a summary whose
// tables are gone, so that no rating ever fails for it. Ratings are counted a statement at a time,
// from the rows the statement added or removed, so that deleting a job's ratings costs one pass
// over them, and the rows of the summary are always taken in the order of their keys, days before
// months before the days of each job, so that writers that change ratings at the same time never
// wait for each other in a circle. The day of a rating is compared as a day, never as a range of
// times: for the last day a timestamp can hold, its end lies beyond it.
//
// A build goes through the ratings in the order staff number, address, time (the index of the
// members' ratings gives them by staff number, and the server sorts each member's), from the
// boundary it has reached on. A rating is counted when it lies before the
// boundary, or everything is once the build has finished. Writers take the build's row to share
// before they look at the boundary, and a step takes it for itself while it counts and moves the
// boundary, so that no rating falls between the two.

namespace RatingSummary::Postgres {
namespace {

// How full PostgreSQL fills the pages of the days and months: every rating updates its rows in
// place, and an update that finds room on its row's page touches neither index.
constexpr int RowsPageFill = 90;

QString period(const Level& level, const QString& time) {
    if (level.period == Days.period)
        return EngineSql::dayOf(EngineKind::PostgreSql, time);
    return EngineSql::monthOf(EngineKind::PostgreSql, time);
}

QString table(const Level& level) {
    QStringList counts;
    for (const QString& count : scoreCounts())
        counts << count + QStringLiteral(" integer not null");
    return QStringLiteral("create table %1(%2 date not null,"
                          "sWkNum varchar(50) collate ci not null,"
                          "sWkJobNum varchar(50) collate ci not null,"
                          "ratings integer not null,total numeric not null,%3,"
                          "lastRating timestamp(3) not null,"
                          "primary key(%2, sWkNum, sWkJobNum)) with (fillfactor = %4)")
        .arg(level.table, level.period, joined(counts, ","))
        .arg(RowsPageFill);
}

// Whether the rating `row` (a record or an alias of Scores' columns) is counted in the summary;
// `b` is the build's row in the functions.
QString counted(Mode mode, const QString& row) {
    if (mode == Mode::Kept)
        return QStringLiteral("true");
    return QStringLiteral("(b.finished or (b.started and (%1.sWkNum, %1.sClIP, %1.dtDateTime) < "
                          "(b.sWkNum collate public.ci, b.sClIP collate public.ci, b.dtDateTime)))")
        .arg(row);
}

QString marks() {
    return QStringLiteral("public.") + FollowUp::MarksTable;
}

// Whether the rating `row` counts: the build has reached it, and it is not set aside.
QString countedRating(Mode mode, const QString& row) {
    return counted(mode, row) + QStringLiteral(" and ") + FollowUp::notSetAside(row, marks());
}

// The ratings of the day row `t` for which `counts` holds, as `s`. Compared by their day rather
// than by a range of times, which for the last day a timestamp can hold would reach past it; the
// lower bound starts the look-up at the day in the index of the member's ratings
// (FollowUp::MemberIndex).
QString ratingsOfDay(const QString& counts) {
    return QStringLiteral("from public.Scores as s where s.sWkNum = t.sWkNum "
                          "and s.dtDateTime >= t.day "
                          "and s.sWkJobNum = t.sWkJobNum and cast(s.dtDateTime as date) = t.day "
                          "and ") +
           counts;
}

// The days of the month row `t`, as `d`. A month has at most 31 days; a date reaches far beyond
// the last month a timestamp can hold.
QString daysOfMonth() {
    return QStringLiteral("from public.RatingDays as d where d.sWkNum = t.sWkNum "
                          "and d.sWkJobNum = t.sWkJobNum and d.day >= t.month "
                          "and d.day < t.month + 31 "
                          "and date_trunc('month', cast(d.day as timestamp)) = t.month");
}

// As on the embedded store: a month's latest rating is its last day's. A day's is looked for
// back from the row's latest (no rating it counts is later) and is the first rating still
// counted. Each rating's mark is looked up by its whole key in turn: `offset 0` keeps the planner
// from joining the marks instead, which reads and sorts the whole day, and a trigger's statement
// keeps the plan it is given for every later call.
QString latest(const Level& level, Mode mode) {
    if (level.period == Days.period)
        return QStringLiteral("select s.dtDateTime ") +
               ratingsOfDay(counted(mode, QStringLiteral("s"))) +
               QStringLiteral(" and not exists (select 1 from %1 as m where m.setAside and %2 "
                              "offset 0) and s.dtDateTime <= t.lastRating "
                              "order by s.dtDateTime desc limit 1")
                   .arg(marks(), FollowUp::sameRating(QStringLiteral("s"), QStringLiteral("m")));
    return QStringLiteral("select d.lastRating ") + daysOfMonth() +
           QStringLiteral(" order by d.day desc limit 1");
}

QString totalAfresh(const Level& level, Mode mode) {
    if (level.period == Days.period)
        return QStringLiteral("select coalesce(sum(s.iWkScore), 0) ") +
               ratingsOfDay(countedRating(mode, QStringLiteral("s")));
    return QStringLiteral("select coalesce(sum(d.total), 0) ") + daysOfMonth();
}

// The figures of the ratings in `source` (aliased r) for which `where` holds, one row per summary
// row they belong to, in key order; `sign` -1 makes them negative, to take them out.
QString tally(const Level& level, const QString& source, const QString& where, int sign) {
    const QString minus = sign < 0 ? QStringLiteral("-") : QString();
    QStringList figures{period(level, QStringLiteral("r.dtDateTime")), QStringLiteral("r.sWkNum"),
                        QStringLiteral("r.sWkJobNum"), minus + QStringLiteral("count(*)"),
                        minus + QStringLiteral("sum(r.iWkScore)")};
    for (int score = 0; score <= 5; ++score)
        figures << minus + QStringLiteral("count(*) filter (where r.iWkScore = %1)").arg(score);
    figures << QStringLiteral("max(r.dtDateTime)");
    return QStringLiteral("select %1 from %2 where %3 group by 1, 2, 3 order by 1, 2, 3")
        .arg(joined(figures), source, where);
}

// Adds the tally of `source` to the level (sign 1) or takes it out (sign -1), row by row in key
// order. A row taken out looks its latest rating up again when it lost it, and its total when a
// score taken out was NaN (which makes any sum NaN); a row left without ratings keeps its latest
// as it was, since it goes (removeEmpty).
QString apply(const Level& level, Mode mode, const QString& source, const QString& where,
              int sign) {
    QStringList sums{QStringLiteral("ratings = t.ratings + excluded.ratings")};
    QString lastRating;
    if (sign > 0) {
        sums << QStringLiteral("total = t.total + excluded.total");
        lastRating = QStringLiteral("lastRating = greatest(t.lastRating, excluded.lastRating)");
    } else {
        const QString goes = QStringLiteral("t.ratings + excluded.ratings <= 0");
        sums << QStringLiteral("total = case when excluded.total = 'NaN' and not (%1) "
                               "then (%2) else t.total + excluded.total end")
                    .arg(goes, totalAfresh(level, mode));
        lastRating =
            QStringLiteral("lastRating = case when %1 or t.lastRating > excluded.lastRating "
                           "then t.lastRating else coalesce((%2), t.lastRating) end")
                .arg(goes, latest(level, mode));
    }
    for (const QString& count : scoreCounts())
        sums << QStringLiteral("%1 = t.%1 + excluded.%1").arg(count);
    sums << lastRating;
    return QStringLiteral("insert into public.%1 as t(%2) %3 on conflict(%4, sWkNum, sWkJobNum) "
                          "do update set %5")
        .arg(level.table, columnsOf(level), tally(level, source, where, sign), level.period,
             joined(sums));
}

// Removes the rows of the level that the ratings of `source` left without ratings.
QString removeEmpty(const Level& level, const QString& source, const QString& where) {
    return QStringLiteral(
               "delete from public.%1 as t using (select distinct %2 as period, "
               "r.sWkNum, r.sWkJobNum from %3 where %4) as g where t.%5 = g.period "
               "and t.sWkNum = g.sWkNum and t.sWkJobNum = g.sWkJobNum and t.ratings <= 0")
        .arg(level.table, period(level, QStringLiteral("r.dtDateTime")), source, where,
             level.period);
}

// Takes the ratings of `source` for which `where` holds out of the level, and removes the rows
// they left without ratings when there are any: mostly there are none, and the look for them
// would read every rating's row again.
QString takeOut(const Level& level, Mode mode, const QString& source, const QString& where) {
    return QStringLiteral("with a as (%1 returning t.ratings) select count(*) into emptied "
                          "from a where a.ratings <= 0; if emptied > 0 then %2; end if")
        .arg(apply(level, mode, source, where, -1), removeEmpty(level, source, where));
}

// Takes the ratings of `source` for which `where` holds out of both levels (days first: the months
// look their latest up in them).
QStringList forget(Mode mode, const QString& source, const QString& where) {
    return {takeOut(Days, mode, source, where), takeOut(Months, mode, source, where)};
}

// The days of each job (JobDaysTable) count every rating the build has reached, set aside or not,
// and come after the months wherever rows are taken.

QString jobDaysTable() {
    return QStringLiteral("create table %1(day date not null, sWkJobNum varchar(50) collate ci not "
                          "null, ratings integer not null, total numeric not null, "
                          "primary key(day, sWkJobNum))")
        .arg(JobDaysTable);
}

// As apply() for the days of each job. A total looked up afresh (a NaN score, which only an
// earlier version let in) reads the ratings of every member: rare enough not to need an index.
QString applyJobDays(Mode mode, const QString& source, const QString& where, int sign) {
    const QString minus = sign < 0 ? QStringLiteral("-") : QString();
    const QString tally =
        QStringLiteral("select cast(r.dtDateTime as date), r.sWkJobNum, %1count(*), "
                       "%1sum(r.iWkScore) from %2 where %3 group by 1, 2 order by 1, 2")
            .arg(minus, source, where);
    QString total = QStringLiteral("t.total + excluded.total");
    if (sign < 0)
        total = QStringLiteral("case when excluded.total = 'NaN' and t.ratings + excluded.ratings "
                               "> 0 then (select coalesce(sum(s.iWkScore), 0) from public.Scores "
                               "as s where s.sWkJobNum = t.sWkJobNum and s.dtDateTime >= t.day "
                               "and cast(s.dtDateTime as date) = t.day and %1) else %2 end")
                    .arg(counted(mode, QStringLiteral("s")), total);
    return QStringLiteral("insert into public.%1 as t(day, sWkJobNum, ratings, total) %2 "
                          "on conflict(day, sWkJobNum) do update set "
                          "ratings = t.ratings + excluded.ratings, total = %3")
        .arg(JobDaysTable, tally, total);
}

// As takeOut() for the days of each job.
QString takeOutJobDays(Mode mode, const QString& source, const QString& where) {
    return QStringLiteral(
               "with a as (%1 returning t.ratings) select count(*) into emptied from a where "
               "a.ratings <= 0; if emptied > 0 then delete from public.%2 as t using (select "
               "distinct cast(r.dtDateTime as date) as day, r.sWkJobNum from %3 where %4) as g "
               "where t.day = g.day and t.sWkJobNum = g.sWkJobNum and t.ratings <= 0; end if")
        .arg(applyJobDays(mode, source, where, -1), JobDaysTable, source, where);
}

// Takes the summary rows of the keys of the ratings in `sources`, in key order, days before months
// before the days of each job, before any is changed: a change of ratings may add to some and take
// from others. `where` says which ratings the days and months count, `reached` which the days of
// each job count.
QStringList lockRowsOf(const QStringList& sources, const QString& where, const QString& reached) {
    QStringList locks;
    for (const Level& level : {Days, Months}) {
        QStringList keys;
        for (const QString& source : sources)
            keys << QStringLiteral("select %1, r.sWkNum, r.sWkJobNum from %2 where %3")
                        .arg(period(level, QStringLiteral("r.dtDateTime")), source, where);
        locks << QStringLiteral("perform 1 from public.%1 as t where (t.%2, t.sWkNum, t.sWkJobNum) "
                                "in (%3) order by t.%2, t.sWkNum, t.sWkJobNum for update")
                     .arg(level.table, level.period, joined(keys, " union all "));
    }
    QStringList keys;
    for (const QString& source : sources)
        keys << QStringLiteral("select cast(r.dtDateTime as date), r.sWkJobNum from %1 where %2")
                    .arg(source, reached);
    locks << QStringLiteral("perform 1 from public.%1 as t where (t.day, t.sWkJobNum) in (%2) "
                            "order by t.day, t.sWkJobNum for update")
                 .arg(JobDaysTable, joined(keys, " union all "));
    return locks;
}

// The columns of a rating that decide what the summary holds: those it sums up, and the address,
// which with the staff number and the time says whether the rating is set aside (and, while
// building, places it before or after the boundary).
QStringList decidingColumns() {
    return {QStringLiteral("sWkNum"), QStringLiteral("sWkJobNum"), QStringLiteral("iWkScore"),
            QStringLiteral("sClIP"), QStringLiteral("dtDateTime")};
}

// How the server plans the statements of a function: `PerCall` leaves it to choose; `Once` keeps
// one plan for any values. The server plans a statement that takes a trigger's values afresh on
// every call while it guesses the plan for any values dearer, and it does guess so for a mark's
// take-out (a row's latest looked up between two times it cannot see), whose plan is the same
// look-up by the rows' keys either way: planned once, a mark takes a fifth of a millisecond less.
enum class Planning { PerCall, Once };

QString function(const QString& name, Mode mode, const QStringList& body,
                 Planning planning = Planning::PerCall) {
    QStringList needed = summaryTables() + QStringList{FollowUp::MarksTable};
    // `emptied`: how many rows a takeOut left without ratings; `x` and `y`: a mark's ratings and
    // their row of a level, `dayLatest` the new latest of the day the mark took from (setAside).
    QString declarations =
        QStringLiteral("declare emptied bigint; x record; y record; dayLatest timestamp; ");
    QString buildRow;
    if (mode == Mode::Building) {
        needed << BuildTable;
        declarations += QStringLiteral("b record; ");
        buildRow = QStringLiteral("select * into b from public.%1 for share; "
                                  "if not found then return null; end if; ")
                       .arg(BuildTable);
    }
    QStringList missing;
    for (const QString& table : needed)
        missing << QStringLiteral("to_regclass('public.%1') is null").arg(table.toLower());
    const QString plans = planning == Planning::Once
                              ? QStringLiteral(" set plan_cache_mode = force_generic_plan")
                              : QString();
    return QStringLiteral("create or replace function %1() returns trigger language plpgsql "
                          "security definer set search_path = pg_catalog, pg_temp%6 as $body$ "
                          "%2begin if %3 then return null; end if; %4%5; return null; end $body$")
        .arg(name, declarations, joined(missing, " or "), buildRow, joined(body, "; "), plans);
}

// The ratings of the mark `key` (new or old in a trigger on RatingMarks) that the build has
// reached, as `r`, taken for this transaction first: a deletion of one of them waits for the mark
// and then finds it set aside, or the mark waits for the deletion and then finds it gone, so that
// it is taken out of the summary exactly once.
QString markRatings() {
    return QStringLiteral("public.Scores as r");
}

QString ofMark(Mode mode, const QString& key) {
    return FollowUp::sameRating(QStringLiteral("r"), key) + QStringLiteral(" and ") +
           counted(mode, QStringLiteral("r"));
}

QString lockMarkRatings(const QString& key) {
    return QStringLiteral("perform 1 from public.Scores as r where %1 for update")
        .arg(FollowUp::sameRating(QStringLiteral("r"), key));
}

// The row of the level that the one rating `x` (found by lookAtMarkRatings) of the mark `new`
// belongs to, as `t`. A day's row is taken by the day's key, the job compared as an expression:
// the server would otherwise take the index of the members' days, whose entries of a member the
// kiosks seldom touch, where the rows of a recent day lie together in the key that every rating
// of the day updates.
QString rowOfMarkRating(const Level& level) {
    const QString job = level.period == Days.period ? QStringLiteral("t.sWkJobNum || ''")
                                                    : QStringLiteral("t.sWkJobNum");
    return QStringLiteral("t.%1 = %2 and t.sWkNum = new.sWkNum collate public.ci "
                          "and %3 = x.job collate public.ci")
        .arg(level.period, period(level, QStringLiteral("x.at")), job);
}

// Takes the one rating `x` out of its row of the level by plain arithmetic, in one update that
// looks the row's latest up again only when the row keeps ratings and has lost its latest rating
// (one update of the row, which finds room on its page and so touches neither index), and removes
// a row left without ratings: statements the server sets up quickly, where a take-out of any
// ratings carries every look-up each time. The day's new latest is kept in `dayLatest`: a month
// that lost its latest rating lost it on that day, so that while the day keeps ratings its latest
// is the month's, and only a day left without ratings sends the month to its other days.
QString takeOutOne(const Level& level, Mode mode) {
    QStringList changes{QStringLiteral("ratings = t.ratings - 1"),
                        QStringLiteral("total = t.total - x.score")};
    for (int score = 0; score <= 5; ++score)
        changes << QStringLiteral("%1 = t.%1 - case when x.score = %2 then 1 else 0 end")
                       .arg(scoreCountColumn(score))
                       .arg(score);
    const bool days = level.period == Days.period;
    const QString newLatest =
        days ? QStringLiteral("coalesce((%1), t.lastRating)").arg(latest(level, mode))
             : QStringLiteral("coalesce(dayLatest, (%1), t.lastRating)").arg(latest(level, mode));
    changes << QStringLiteral("lastRating = case when t.ratings > 1 and t.lastRating <= x.at "
                              "then %1 else t.lastRating end")
                   .arg(newLatest);
    // A row's latest after the update is at most the rating's time only when it lost it there.
    const QString keep =
        days ? QStringLiteral(" elsif y.lastRating <= x.at then dayLatest := y.lastRating;")
             : QString();
    const QString row = rowOfMarkRating(level);
    return QStringLiteral("update public.%1 as t set %2 where %3 returning t.ratings, "
                          "t.lastRating into y; if found then if y.ratings <= 0 then delete from "
                          "public.%1 as t where %3;%4 end if; end if")
        .arg(level.table, joined(changes), row, keep);
}

// Takes the ratings of the mark `new` for this transaction and looks at those the build has
// reached, as `x`: how many, and for one of them its job, score and time.
QString lookAtMarkRatings(Mode mode) {
    return QStringLiteral("select count(*) as n, min(r.sWkJobNum) as job, min(r.iWkScore) as "
                          "score, min(r.dtDateTime) as at into x from (select * from "
                          "public.Scores as r where %1 for update) as r where %2")
        .arg(FollowUp::sameRating(QStringLiteral("r"), QStringLiteral("new")),
             counted(mode, QStringLiteral("r")));
}

// Takes the ratings of the mark `new`, set aside now, out of both levels. As a deletion does, it
// only takes from rows, each level's in key order, days before months: no other lock is needed.
// A mark is nearly always of one rating with a score from 0 to 5, taken out by takeOutOne; several
// ratings alike in the key, or a score an earlier version let in, go the general way.
QStringList setAside(Mode mode) {
    const QString key = QStringLiteral("new");
    return {lookAtMarkRatings(mode),
            QStringLiteral("if x.n = 1 and x.score >= 0 and x.score <= 5 then %1; %2; "
                           "elsif x.n > 0 then %3; end if")
                .arg(takeOutOne(Days, mode), takeOutOne(Months, mode),
                     joined(forget(mode, markRatings(), ofMark(mode, key)), "; "))};
}

// Counts the ratings of the mark `key`, restored now, into both levels again; as an insert does,
// it only adds to rows.
QStringList restored(Mode mode, const QString& key) {
    const QString where = ofMark(mode, key);
    return {lockMarkRatings(key), apply(Days, mode, markRatings(), where, 1),
            apply(Months, mode, markRatings(), where, 1)};
}

QString whenSetAside(const QString& key, const QStringList& statements) {
    return QStringLiteral("if %1.setAside then %2; end if").arg(key, joined(statements, "; "));
}

// Every trigger counts a statement's ratings at once, from the rows it added or removed, and takes
// the summary rows in key order, days, months, the days of each job: writers that change ratings
// at the same time (the kiosks, the administration program's deletions, a query tool) never wait
// for each other in a circle.
QStringList functions(Mode mode) {
    const QString added = QStringLiteral("added as r");
    const QString removed = QStringLiteral("removed as r");
    const QString where = countedRating(mode, QStringLiteral("r"));
    const QString reached = counted(mode, QStringLiteral("r"));
    const QStringList count{apply(Days, mode, added, where, 1),
                            apply(Months, mode, added, where, 1),
                            applyJobDays(mode, added, reached, 1)};
    const QStringList forget = Postgres::forget(mode, removed, where) +
                               QStringList{takeOutJobDays(mode, removed, reached)};
    // A change counts the new ratings first, so that a total looked up afresh while the old ones
    // are taken out holds them. A statement that changed no column that decides what the summary
    // holds (a comment) leaves it alone.
    const QString columns = decidingColumns().join(QStringLiteral(", "));
    QStringList change{QStringLiteral("if not exists (select %1 from added except all select %1 "
                                      "from removed) then return null; end if")
                           .arg(columns)};
    change << lockRowsOf({added, removed}, where, reached) << count << forget;
    return {
        function(InsertTrigger, mode, count),
        function(DeleteTrigger, mode, forget),
        function(UpdateTrigger, mode, change),
        function(TruncateTrigger, mode,
                 {QStringLiteral("truncate public.") +
                  summaryTables().join(QStringLiteral(", public."))}),
        function(MarkInsertTrigger, mode, {whenSetAside(QStringLiteral("new"), setAside(mode))},
                 Planning::Once),
        function(MarkUpdateTrigger, mode,
                 {whenSetAside(QStringLiteral("old"), restored(mode, QStringLiteral("old"))),
                  whenSetAside(QStringLiteral("new"), setAside(mode))},
                 Planning::Once),
        function(MarkDeleteTrigger, mode,
                 {whenSetAside(QStringLiteral("old"), restored(mode, QStringLiteral("old")))},
                 Planning::Once),
    };
}

QStringList triggers(Mode mode) {
    return functions(mode) +
           QStringList{QStringLiteral("create trigger %1 after insert on Scores referencing new "
                                      "table as added for each statement execute function %1()")
                           .arg(InsertTrigger),
                       QStringLiteral("create trigger %1 after delete on Scores referencing old "
                                      "table as removed for each statement execute function %1()")
                           .arg(DeleteTrigger),
                       // The server allows no list of columns on a trigger that sees the rows a
                       // statement changed; the function returns at once when none of those
                       // that matter changed.
                       QStringLiteral("create trigger %1 after update on Scores referencing old "
                                      "table as removed new table as added for each statement "
                                      "execute function %1()")
                           .arg(UpdateTrigger),
                       QStringLiteral("create trigger %1 after truncate on Scores for each "
                                      "statement execute function %1()")
                           .arg(TruncateTrigger),
                       QStringLiteral("create trigger %1 after insert on %2 for each row "
                                      "execute function %1()")
                           .arg(MarkInsertTrigger, FollowUp::MarksTable),
                       QStringLiteral("create trigger %1 after update on %2 for each row "
                                      "when (%3) execute function %1()")
                           .arg(MarkUpdateTrigger, FollowUp::MarksTable,
                                markChanged(EngineKind::PostgreSql)),
                       QStringLiteral("create trigger %1 after delete on %2 for each row "
                                      "execute function %1()")
                           .arg(MarkDeleteTrigger, FollowUp::MarksTable)};
}

QString scoreCheckCondition() {
    // NaN is greater than every number, so it is refused with the numbers above 5.
    return QStringLiteral("check (iWkScore >= 0 and iWkScore <= 5)");
}

QStringList tables() {
    return {
        table(Days),
        // Where a deleted rating's month looks up the latest of its days.
        QStringLiteral("create index ix_ratingdays_staff on RatingDays(sWkNum, sWkJobNum, day)"),
        table(Months), jobDaysTable()};
}

QString lockWait() {
    return QStringLiteral("select set_config('lock_timeout', '%1', true)").arg(BuildLockWait);
}

// What a step sets for its transaction, apart from the step: the server reads a statement's limit
// when the statement starts. The server guesses a step's ratings (a range over three columns) at
// a hundred times their number, enough for it to compile the step's plan to machine code: half a
// second before the first rating is counted, in every step, however few it counts.
QStringList stepSettings(int limitMs) {
    QString settings = QStringLiteral("select set_config('jit', 'off', true)");
    if (limitMs > 0)
        settings += QStringLiteral(", set_config('statement_timeout', '%1ms', true)").arg(limitMs);
    return {settings};
}

// The summary compares numbers as the ratings' columns do, and keys cannot be empty; a table laid
// out by hand with other rules keeps its figures grouped from the ratings themselves.
QString checkRatingsColumns() {
    return QStringLiteral(
        "do $check$ begin if (select count(*) from pg_attribute "
        "where attrelid = 'public.scores'::regclass "
        "and attname in ('swknum', 'swkjobnum', 'sclip', 'dtdatetime') and attnotnull "
        "and (attname = 'dtdatetime' or attcollation = to_regcollation('public.ci'))) <> 4 then "
        "raise exception 'The ratings compare their numbers by other rules.'; "
        "end if; end $check$");
}

QStringList start(qint64 total) {
    return QStringList{lockWait(),
                       // Writers of ratings wait for the triggers to be made, readers do not.
                       QStringLiteral("lock table Scores in share row exclusive mode"),
                       checkRatingsColumns()} +
           FollowUp::definition(EngineKind::PostgreSql) + tables() +
           QStringList{
               QStringLiteral("create table %1(sWkNum varchar(50) collate ci, "
                              "sClIP varchar(50) collate ci, dtDateTime timestamp(3), "
                              "started boolean not null, finished boolean not null, "
                              "counted bigint not null, total bigint not null)")
                   .arg(BuildTable),
               QStringLiteral("insert into %1 values(null, null, null, false, false, 0, %2)")
                   .arg(BuildTable)
                   .arg(total)} +
           triggers(Mode::Building);
}

// The ratings of the step: from the boundary `b` on (every rating before the first step), and
// before the first rating not counted in this step, `n`, when there is one.
QString stepRange(bool fromStart, bool toEnd) {
    QStringList conditions;
    if (!fromStart)
        conditions << QStringLiteral("(r.sWkNum, r.sClIP, r.dtDateTime) >= (b.sWkNum collate "
                                     "public.ci, b.sClIP collate public.ci, b.dtDateTime)");
    if (!toEnd)
        conditions << QStringLiteral("(r.sWkNum, r.sClIP, r.dtDateTime) < (n.sWkNum collate "
                                     "public.ci, n.sClIP collate public.ci, n.dtDateTime)");
    return conditions.isEmpty() ? QStringLiteral("true") : joined(conditions, " and ");
}

// Counts the ratings of the step's range into both levels and returns how many in `stepped`.
QStringList countRange(bool fromStart, bool toEnd) {
    const QString range = stepRange(fromStart, toEnd);
    if (fromStart && toEnd) {
        // Every rating at once, before any was counted: the days grouped from the ratings and the
        // months from the days. The ratings are grouped by their numbers as spelled, a comparison
        // of bytes, and the spellings that the columns' rule takes for one number merged
        // afterwards: sorting millions of ratings by that rule would take several times as long.
        QStringList spelled{QStringLiteral("cast(dtDateTime as date) as day"),
                            QStringLiteral("sWkNum collate \"C\" as sWkNum"),
                            QStringLiteral("sWkJobNum collate \"C\" as sWkJobNum"),
                            QStringLiteral("count(*) as ratings"),
                            QStringLiteral("sum(iWkScore) as total")};
        for (int score = 0; score <= 5; ++score)
            spelled << QStringLiteral("count(*) filter (where iWkScore = %1) as %2")
                           .arg(score)
                           .arg(scoreCountColumn(score));
        spelled << QStringLiteral("max(dtDateTime) as lastRating");
        return {
            QStringLiteral("insert into public.RatingDays(%1) select day, min(sWkNum), "
                           "min(sWkJobNum), %2 from (select %3 from public.Scores as r where %4 "
                           "group by 1, 2, 3) as spelled group by day, sWkNum collate public.ci, "
                           "sWkJobNum collate public.ci order by day")
                .arg(columnsOf(Days), sumsOfDays(), joined(spelled),
                     FollowUp::notSetAside(QStringLiteral("r"), marks())),
            QStringLiteral("insert into public.RatingMonths(%1) select %2, sWkNum, sWkJobNum, "
                           "%3 from public.RatingDays group by 1, 2, 3 order by 1")
                .arg(columnsOf(Months), period(Months, QStringLiteral("cast(day as timestamp)")),
                     sumsOfDays()),
            // The days of each job from the days and the ratings set aside, which they leave out.
            QStringLiteral("insert into public.%1(day, sWkJobNum, ratings, total) select day, "
                           "sWkJobNum, sum(ratings), sum(total) from (select day, sWkJobNum, "
                           "ratings, total from public.RatingDays union all select "
                           "cast(r.dtDateTime as date), r.sWkJobNum, 1, r.iWkScore from %2 as m "
                           "join public.Scores as r on %3 where m.setAside) as counted "
                           "group by day, sWkJobNum order by day")
                .arg(JobDaysTable, marks(),
                     FollowUp::sameRating(QStringLiteral("r"), QStringLiteral("m"))),
            QStringLiteral("select coalesce(sum(ratings), 0) into stepped from public.%1")
                .arg(JobDaysTable)};
    }
    const QString chunk = QStringLiteral("chunk as r");
    const QString notSetAside = FollowUp::notSetAside(QStringLiteral("r"), marks());
    return {QStringLiteral("with chunk as materialized (select r.* from public.Scores as r where "
                           "%1), days as (%2 returning 1), months as (%3 returning 1), "
                           "jobDays as (%4 returning 1) select count(*) into stepped from chunk")
                .arg(range, apply(Days, Mode::Kept, chunk, notSetAside, 1),
                     apply(Months, Mode::Kept, chunk, notSetAside, 1),
                     applyJobDays(Mode::Kept, chunk, QStringLiteral("true"), 1))};
}

// One step of a build as one block run on the server: it takes the build's row, finds where the
// step ends, counts the ratings up to there and moves the boundary.
QString step(int rows) {
    QStringList body{
        QStringLiteral("perform set_config('lock_timeout', '%1', true)").arg(BuildLockWait),
        QStringLiteral("select * into b from public.%1 for update").arg(BuildTable),
        QStringLiteral("if not found or b.finished then return; end if")};
    // Where the step ends: the first rating, in the order of the index, that it leaves for later.
    if (rows > 0) {
        const auto firstLeft = [&](bool fromStart) {
            return QStringLiteral("select r.sWkNum, r.sClIP, r.dtDateTime into n from "
                                  "public.Scores as r where %1 order by r.sWkNum, r.sClIP, "
                                  "r.dtDateTime offset %2 limit 1")
                .arg(stepRange(fromStart, true))
                .arg(rows);
        };
        body << QStringLiteral("if b.started then %1; else %2; end if")
                    .arg(firstLeft(false), firstLeft(true));
        // Ratings alike in all three (one address rating one member in one millisecond) lie
        // together on one side of a boundary: where they are more than a step, the step takes
        // them all.
        body << QStringLiteral("if b.started and (n.sWkNum, n.sClIP, n.dtDateTime) = (b.sWkNum "
                               "collate public.ci, b.sClIP collate public.ci, b.dtDateTime) then "
                               "select r.sWkNum, r.sClIP, r.dtDateTime into n from public.Scores "
                               "as r where (r.sWkNum, r.sClIP, r.dtDateTime) > (b.sWkNum collate "
                               "public.ci, b.sClIP collate public.ci, b.dtDateTime) order by "
                               "r.sWkNum, r.sClIP, r.dtDateTime limit 1; end if");
    }
    const auto counting = [&](bool fromStart, bool toEnd) {
        return joined(countRange(fromStart, toEnd), "; ");
    };
    const QString toEnd = rows > 0 ? QStringLiteral("n.sWkNum is null") : QStringLiteral("true");
    body << QStringLiteral("if %1 then if b.started then %2; else %3; end if; "
                           "else if b.started then %4; else %5; end if; end if")
                .arg(toEnd, counting(false, true), counting(true, true), counting(false, false),
                     counting(true, false));
    body << QStringLiteral("update public.%1 set started = true, finished = %2, "
                           "sWkNum = n.sWkNum, sClIP = n.sClIP, dtDateTime = n.dtDateTime, "
                           "counted = counted + stepped")
                .arg(BuildTable, toEnd);
    return QStringLiteral("do $step$ declare b record; n record; stepped bigint; begin "
                          "select null::varchar as sWkNum, null::varchar as sClIP, "
                          "null::timestamp as dtDateTime into n; %1; end $step$")
        .arg(joined(body, "; "));
}

// The triggers' functions back to counting every rating; the build's row stays until nothing can
// still be reading it (dropBuildTable).
QStringList finish() {
    return QStringList{lockWait()} + functions(Mode::Kept);
}

QStringList addScoreCheck() {
    // Not validated: a rating an earlier version let in stays; every new or changed one is
    // checked.
    return {QStringLiteral("select set_config('lock_timeout', '200ms', true)"),
            QStringLiteral("do $add$ begin if not exists (select from pg_constraint where "
                           "conname = '%1' and conrelid = 'public.scores'::regclass) then "
                           "alter table public.Scores add constraint %1 %2 not valid; end if; "
                           "end $add$")
                .arg(ScoreCheck, scoreCheckCondition())};
}

QStringList remove() {
    QStringList drops{lockWait()};
    for (const QString& name : triggerNames(EngineKind::PostgreSql) + markTriggerNames())
        drops << QStringLiteral("drop function if exists %1() cascade").arg(name);
    drops << QStringLiteral("drop table if exists ") +
                 (summaryTables() + QStringList{BuildTable}).join(QStringLiteral(", "));
    return drops;
}

QStringList definition() {
    return tables() + triggers(Mode::Kept) +
           QStringList{QStringLiteral("alter table Scores add constraint %1 %2")
                           .arg(ScoreCheck, scoreCheckCondition())};
}

QStringList stepOf(int rows, int limitMs) {
    return stepSettings(limitMs) + QStringList{step(rows)};
}

QString stepTaken() {
    return QStringLiteral("select count(*) as finished from %1 where finished").arg(BuildTable);
}

QString buildFinished() {
    return QStringLiteral("select count(*) as finished from score.dbo.%1 where finished")
        .arg(BuildTable);
}

// The build's row goes some time after the triggers stopped reading it, so that no trigger that
// started reading before could find it gone.
QStringList dropBuild() {
    return {lockWait(), QStringLiteral("drop table if exists %1").arg(BuildTable)};
}

// The planner learns the new tables' contents at once, not at the server's next round of
// maintenance.
QString analyse() {
    return QStringLiteral("analyze ") + summaryTables().join(QStringLiteral(", "));
}

QString progress() {
    return QStringLiteral("select counted as reached, total as whole from %1").arg(BuildTable);
}

QString parts() {
    return QStringLiteral(
               "select (select count(*) from score.dbo.pg_class where relnamespace = "
               "'public'::regnamespace and relname in (%1) and relkind = 'r') as tables, "
               "(select count(*) from score.dbo.pg_class where relnamespace = "
               "'public'::regnamespace "
               "and relname in (%1) and relkind = 'r' and has_table_privilege(oid, 'select')) "
               "as readable, (select count(*) from score.dbo.pg_trigger where tgrelid = "
               "to_regclass('public.scores') and tgname in (%2)) as triggers, "
               "(select count(*) from score.dbo.pg_trigger as t join pg_proc as p on p.oid = "
               "t.tgfoid "
               "where t.tgrelid = to_regclass('public.scores') and t.tgname in (%2) "
               "and lower(p.prosrc) like '%%3%') as building, "
               "(select count(*) from score.dbo.pg_class where relnamespace = "
               "'public'::regnamespace "
               "and relname = '%3' and relkind = 'r') as build, "
               "(select count(*) from score.dbo.pg_trigger as t join pg_proc as p on p.oid = "
               "t.tgfoid where t.tgrelid = to_regclass('public.scores') and t.tgname in (%2) "
               "and lower(p.prosrc) like '%%4%') as markAware, "
               "(select count(*) from score.dbo.pg_class where relnamespace = "
               "'public'::regnamespace and relname = '%4' and relkind = 'r') as marks, "
               "(select count(*) from score.dbo.pg_trigger where tgrelid = "
               "to_regclass('public.%4') and tgname in (%5)) as markTriggers")
        .arg(quotedList(summaryTables()), quotedList(triggerNames(EngineKind::PostgreSql)),
             BuildTable.toLower(), FollowUp::MarksTable.toLower(), quotedList(markTriggerNames()));
}

QStringList withMarkAwareTriggers(const QStringList& followUp) {
    QStringList statements = QStringList{lockWait()} + followUp;
    for (const QString& name : triggerNames(EngineKind::PostgreSql))
        statements << QStringLiteral("drop trigger if exists %1 on Scores").arg(name);
    return statements + triggers(Mode::Kept);
}

} // namespace

const EngineStatements& statements() {
    static const EngineStatements postgres{
        .definition = definition,
        .start = start,
        .step = stepOf,
        .stepTaken = stepTaken,
        .buildFinished = buildFinished,
        .finish = finish,
        .lateScoreCheck = addScoreCheck,
        .dropBuild = dropBuild,
        .analyse = analyse,
        .progress = progress,
        .parts = parts,
        .withMarkAwareTriggers = withMarkAwareTriggers,
        .remove = remove,
        .dropTriggers = [] { return QStringList(); },
    };
    return postgres;
}

} // namespace RatingSummary::Postgres
