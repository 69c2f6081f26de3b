#include "RatingSummarySql.h"

#include "EngineSql.h"
#include "FollowUp.h"

// The summary's statements on the embedded store (RatingSummarySql.h).
//
// Times are text "YYYY-MM-DD HH:MM:SS.SSS": a rating's day is the first ten characters, its month
// the first seven followed by "-01", so that the day filters' text comparisons and the summary
// agree. A score that is not a number (the store checks no types) counts as 0 in the total, as
// sum() counts it.
//
// A build goes through the ratings in the order of their row numbers, up to the last row there
// was when it started (upTo). A rating is counted when its row number is at most `done` or above
// upTo: the triggers count those, the build's steps the others as they reach them. Writers and
// steps take the store's one write lock in turn, so a step sees every rating of its rows.

namespace RatingSummary::Embedded {
namespace {

QString period(const Level& level, const QString& time) {
    if (level.period == Days.period)
        return EngineSql::dayOf(EngineKind::Embedded, time);
    return EngineSql::monthOf(EngineKind::Embedded, time);
}

QString table(const Level& level) {
    QStringList counts;
    for (const QString& count : scoreCounts())
        counts << count + QStringLiteral(" INTEGER not null");
    return QStringLiteral("create table %1(%2 TEXT not null,"
                          "sWkNum TEXT COLLATE NOCASE not null,"
                          "sWkJobNum TEXT COLLATE NOCASE not null,"
                          "ratings INTEGER not null,total NUMERIC not null,%3,"
                          "lastRating TEXT not null,"
                          "primary key(%2, sWkNum, sWkJobNum)) without rowid")
        .arg(level.table, level.period, joined(counts, ","));
}

// Whether the rating whose row number is `rowNumber` is counted in the summary.
QString counted(Mode mode, const QString& rowNumber) {
    if (mode == Mode::Kept)
        return QStringLiteral("1");
    return QStringLiteral("(%1 <= (select done from %2) or %1 > (select upTo from %2))")
        .arg(rowNumber, BuildTable);
}

QString rowKey(const Level& level, const QString& row) {
    return QStringLiteral("%1 = %2 and sWkNum = %3.sWkNum and sWkJobNum = %3.sWkJobNum")
        .arg(level.period, period(level, row + QStringLiteral(".dtDateTime")), row);
}

// Whether the rating `row` (a trigger's row or an alias of Scores) counts: the build has reached
// it, and it is not set aside.
QString countedRating(Mode mode, const QString& row) {
    return counted(mode, row + QStringLiteral(".rowid")) + QStringLiteral(" and ") +
           FollowUp::notSetAside(row);
}

// The ratings counted in the day row being changed, as `s`. The bound on the time starts the
// look-up at the day in the index of the member's ratings (FollowUp::MemberIndex).
QString ratingsOfDay(Mode mode) {
    return QStringLiteral("from Scores as s where s.sWkNum = RatingDays.sWkNum "
                          "and s.dtDateTime >= RatingDays.day "
                          "and s.sWkJobNum = RatingDays.sWkJobNum "
                          "and substr(s.dtDateTime, 1, 10) = RatingDays.day and ") +
           countedRating(mode, QStringLiteral("s"));
}

// The days of the month row being changed, as `d`.
QString daysOfMonth() {
    return QStringLiteral("from RatingDays as d where d.sWkNum = RatingMonths.sWkNum "
                          "and d.sWkJobNum = RatingMonths.sWkJobNum "
                          "and d.day >= substr(RatingMonths.month, 1, 7) "
                          "and substr(d.day, 1, 7) || '-01' = RatingMonths.month");
}

// The latest rating still counted in the row being changed, and its total, looked up afresh.
// Days do not overlap: a month's latest rating is its last day's, one row (days left without
// ratings are gone before the months change). A day's is looked for back from the row's latest
// (no rating it counts is later) and is the first rating still counted, rather than reading every
// later rating of the member.
QString latest(const Level& level, Mode mode) {
    if (level.period == Days.period)
        return QStringLiteral("select s.dtDateTime ") + ratingsOfDay(mode) +
               QStringLiteral(" and s.dtDateTime <= RatingDays.lastRating "
                              "order by s.dtDateTime desc limit 1");
    return QStringLiteral("select d.lastRating ") + daysOfMonth() +
           QStringLiteral(" order by d.day desc limit 1");
}

QString totalAfresh(const Level& level, Mode mode) {
    if (level.period == Days.period)
        return QStringLiteral("select coalesce(sum(s.iWkScore + 0), 0) ") + ratingsOfDay(mode);
    return QStringLiteral("select coalesce(sum(d.total), 0) ") + daysOfMonth();
}

// Counts the rating `new` (in a trigger) into its row of the level.
QString count(const Level& level, Mode mode) {
    QStringList values{period(level, QStringLiteral("new.dtDateTime")),
                       QStringLiteral("new.sWkNum"), QStringLiteral("new.sWkJobNum"),
                       QStringLiteral("1"), QStringLiteral("new.iWkScore + 0")};
    QStringList sums;
    for (const QString& column : {RatingsColumn, TotalColumn})
        sums << QStringLiteral("%1 = %2.%1 + excluded.%1").arg(column, level.table);
    for (int score = 0; score <= 5; ++score) {
        values << QStringLiteral("new.iWkScore = %1").arg(score);
        sums
            << QStringLiteral("%1 = %2.%1 + excluded.%1").arg(scoreCountColumn(score), level.table);
    }
    values << QStringLiteral("new.dtDateTime");
    sums << QStringLiteral("lastRating = max(%1.lastRating, excluded.lastRating)").arg(level.table);
    // An insert from a select takes a where clause before its conflict clause.
    return QStringLiteral(
               "insert into %1(%2) select %3 where %4 on conflict(%5, sWkNum, sWkJobNum) "
               "do update set %6")
        .arg(level.table, columnsOf(level), joined(values),
             countedRating(mode, QStringLiteral("new")), level.period, joined(sums));
}

// Takes the rating `old` (in a trigger) out of its row of the level; a row left without ratings
// goes. When the rating was the latest of its row, the latest is looked up again; when its score
// was no number from 0 to 5 (an infinite one would make the total NaN), so is the total.
QStringList forget(const Level& level, Mode mode) {
    const QString score = QStringLiteral("(old.iWkScore + 0)");
    QStringList changes{
        QStringLiteral("ratings = ratings - 1"),
        QStringLiteral("total = case when %1 between 0 and 5 then total - %1 else (%2) end")
            .arg(score, totalAfresh(level, mode))};
    for (int score = 0; score <= 5; ++score)
        changes << QStringLiteral("%1 = %1 - (old.iWkScore = %2)")
                       .arg(scoreCountColumn(score))
                       .arg(score);
    changes << QStringLiteral("lastRating = case when lastRating > old.dtDateTime then lastRating "
                              "else coalesce((%1), lastRating) end")
                   .arg(latest(level, mode));
    const QString row = rowKey(level, QStringLiteral("old"));
    return {QStringLiteral("update %1 set %2 where %3 and %4")
                .arg(level.table, joined(changes), row, countedRating(mode, QStringLiteral("old"))),
            QStringLiteral("delete from %1 where %2 and ratings <= 0").arg(level.table, row)};
}

// Takes the ratings of the mark `key` (new in a trigger on RatingMarks), set aside now, out of the
// level; a row left without ratings goes. As forget() does for one rating: the latest and (for a
// score that is no number from 0 to 5) the total looked up again among the ratings still counted.
// The mark's ratings share its time, so they lie in one period, in the rows of their jobs (several
// alike in all three columns of the key are one mark). The figures of the row's job are tallied
// in one sub-select by the key and set as a row of values: a sub-select per figure looked the
// ratings up nine times, and a grouped sub-select makes the store build a temporary table every
// time, which took more than all the rest of a mark.
QStringList setAside(const Level& level, Mode mode, const QString& key) {
    const QString ratingsOfRow =
        QStringLiteral("from Scores as s where %1 and %2 and s.sWkJobNum = %3.sWkJobNum")
            .arg(FollowUp::sameRating(QStringLiteral("s"), key),
                 counted(mode, QStringLiteral("s.rowid")), level.table);
    QStringList figures{
        QStringLiteral("%1.ratings - count(*)").arg(level.table),
        QStringLiteral("case when count(case when not (s.iWkScore + 0 between 0 and 5) then 1 "
                       "end) = 0 then %1.total - coalesce(sum(s.iWkScore + 0), 0) else (%2) end")
            .arg(level.table, totalAfresh(level, mode))};
    for (int score = 0; score <= 5; ++score)
        figures << QStringLiteral("%1.%2 - count(case when s.iWkScore = %3 then 1 end)")
                       .arg(level.table, scoreCountColumn(score))
                       .arg(score);
    const QString counts = QStringLiteral("(%1) = (select %2 %3)")
                               .arg(joined(QStringList{RatingsColumn, TotalColumn} + scoreCounts()),
                                    joined(figures), ratingsOfRow);
    const QString lastRating =
        QStringLiteral("lastRating = case when lastRating > %1.dtDateTime then lastRating "
                       "else coalesce((%2), lastRating) end")
            .arg(key, latest(level, mode));
    const QString rows =
        QStringLiteral("%1.setAside and %2 = %3 and sWkNum = %1.sWkNum")
            .arg(key, level.period, period(level, key + QStringLiteral(".dtDateTime")));
    return {QStringLiteral("update %1 set %2, %3 where %4 and exists (select 1 %5)")
                .arg(level.table, counts, lastRating, rows, ratingsOfRow),
            QStringLiteral("delete from %1 where %2 and ratings <= 0").arg(level.table, rows)};
}

// Counts the ratings of the mark `key`, restored now, into the level again.
QString restored(const Level& level, Mode mode, const QString& key) {
    QStringList figures{QStringLiteral("count(*)"), QStringLiteral("sum(s.iWkScore + 0)")};
    for (int score = 0; score <= 5; ++score)
        figures << QStringLiteral("sum(s.iWkScore = %1)").arg(score);
    figures << QStringLiteral("max(s.dtDateTime)");
    QStringList sums;
    for (const QString& column : QStringList{RatingsColumn, TotalColumn} + scoreCounts())
        sums << QStringLiteral("%1 = %2.%1 + excluded.%1").arg(column, level.table);
    sums << QStringLiteral("lastRating = max(%1.lastRating, excluded.lastRating)").arg(level.table);
    return QStringLiteral(
               "insert into %1(%2) select %3, s.sWkNum, s.sWkJobNum, %4 from Scores as s "
               "where %5.setAside and %6 and %7 group by 1, 2, 3 "
               "on conflict(%8, sWkNum, sWkJobNum) do update set %9")
        .arg(level.table, columnsOf(level), period(level, QStringLiteral("s.dtDateTime")),
             joined(figures), key, FollowUp::sameRating(QStringLiteral("s"), key),
             counted(mode, QStringLiteral("s.rowid")), level.period, joined(sums));
}

// The days of each job (JobDaysTable) count every rating the build has reached, set aside or not.

QString jobDaysTable() {
    return QStringLiteral("create table %1(day TEXT not null, sWkJobNum TEXT COLLATE NOCASE not "
                          "null, ratings INTEGER not null, total NUMERIC not null, "
                          "primary key(day, sWkJobNum)) without rowid")
        .arg(JobDaysTable);
}

QString jobDayKey(const QString& row) {
    return QStringLiteral("day = substr(%1.dtDateTime, 1, 10) and sWkJobNum = %1.sWkJobNum")
        .arg(row);
}

QString countJobDay(Mode mode) {
    return QStringLiteral("insert into %1(day, sWkJobNum, ratings, total) select "
                          "substr(new.dtDateTime, 1, 10), new.sWkJobNum, 1, new.iWkScore + 0 "
                          "where %2 on conflict(day, sWkJobNum) do update set "
                          "ratings = %1.ratings + 1, total = %1.total + excluded.total")
        .arg(JobDaysTable, counted(mode, QStringLiteral("new.rowid")));
}

// As forget(). A total looked up afresh (a score that is no number from 0 to 5, which only an
// earlier version let in) reads the ratings of every member: rare enough not to need an index.
QStringList forgetJobDay(Mode mode) {
    const QString score = QStringLiteral("(old.iWkScore + 0)");
    const QString afresh =
        QStringLiteral("select coalesce(sum(s.iWkScore + 0), 0) from Scores as s where "
                       "s.sWkJobNum = %1.sWkJobNum and substr(s.dtDateTime, 1, 10) = %1.day and %2")
            .arg(JobDaysTable, counted(mode, QStringLiteral("s.rowid")));
    const QString row = jobDayKey(QStringLiteral("old"));
    return {QStringLiteral("update %1 set ratings = ratings - 1, total = case when %2 between 0 "
                           "and 5 then total - %2 else (%3) end where %4 and %5")
                .arg(JobDaysTable, score, afresh, row, counted(mode, QStringLiteral("old.rowid"))),
            QStringLiteral("delete from %1 where %2 and ratings <= 0").arg(JobDaysTable, row)};
}

QString countJobDaysStep() {
    return QStringLiteral(
               "insert into %1(day, sWkJobNum, ratings, total) select substr(dtDateTime, 1, 10), "
               "sWkJobNum, count(*), sum(iWkScore + 0) from Scores where rowid > (select done "
               "from %2) and rowid <= (select stepEnd from %2) group by 1, 2 "
               "on conflict(day, sWkJobNum) do update set ratings = %1.ratings + "
               "excluded.ratings, total = %1.total + excluded.total")
        .arg(JobDaysTable, BuildTable);
}

QString trigger(const QString& name, const QString& event, const QStringList& body) {
    return QStringLiteral("create trigger %1 after %2 begin %3; end")
        .arg(name, event, joined(body, "; "));
}

QStringList triggers(Mode mode) {
    const QStringList count{Embedded::count(Days, mode), Embedded::count(Months, mode),
                            countJobDay(mode)};
    // The months look their latest rating up in the days, so the days change first.
    const QStringList forget =
        Embedded::forget(Days, mode) + Embedded::forget(Months, mode) + forgetJobDay(mode);
    // Kept, only the columns the summary holds matter, and the address, which decides with them
    // whether a rating is set aside: a changed comment changes nothing. While building, a changed
    // row number (a query tool may change it) moves the rating into or out of what is counted. The
    // new row is counted first, so that a total looked up afresh while the old one is taken out
    // holds it.
    const QString updated =
        mode == Mode::Kept
            ? QStringLiteral("update of sWkNum, sWkJobNum, iWkScore, sClIP, dtDateTime")
            : QStringLiteral("update");
    // A mark whose rating changed (by hand) gives its old rating back before it takes the new.
    const QString onMarks = QStringLiteral(" on ") + FollowUp::MarksTable;
    const auto restore = [mode](const QString& key) {
        return QStringList{Embedded::restored(Days, mode, key),
                           Embedded::restored(Months, mode, key)};
    };
    const auto setAside = [mode](const QString& key) {
        return Embedded::setAside(Days, mode, key) + Embedded::setAside(Months, mode, key);
    };
    return {trigger(InsertTrigger, QStringLiteral("insert on Scores"), count),
            trigger(DeleteTrigger, QStringLiteral("delete on Scores"), forget),
            trigger(UpdateTrigger, updated + QStringLiteral(" on Scores"), count + forget),
            trigger(MarkInsertTrigger, QStringLiteral("insert") + onMarks,
                    setAside(QStringLiteral("new"))),
            trigger(MarkUpdateTrigger,
                    QStringLiteral("update") + onMarks + QStringLiteral(" when ") +
                        markChanged(EngineKind::Embedded),
                    restore(QStringLiteral("old")) + setAside(QStringLiteral("new"))),
            trigger(MarkDeleteTrigger, QStringLiteral("delete") + onMarks,
                    restore(QStringLiteral("old")))};
}

// Named with database and schema, so that they reach score whichever form the connection string
// has (the administration program's job deletion runs with either).
QStringList dropTriggers() {
    QStringList drops;
    for (const QString& name : triggerNames(EngineKind::Embedded) + markTriggerNames())
        drops << QStringLiteral("drop trigger if exists score.dbo.%1").arg(name);
    return drops;
}

QStringList scoreCheck() {
    // A number from 0 to 5: text, a blob or an infinite number is none, and NULL is refused by
    // the column.
    const QString refused =
        QStringLiteral("when not (typeof(new.iWkScore) in ('integer', 'real') "
                       "and new.iWkScore between 0 and 5) begin select raise(abort, '%1'); end")
            .arg(ScoreCheckMessage);
    return {QStringLiteral("create trigger if not exists %1 before insert on Scores %2")
                .arg(ScoreCheckOnInsert, refused),
            QStringLiteral("create trigger if not exists %1 before update of iWkScore on Scores %2")
                .arg(ScoreCheckOnUpdate, refused)};
}

QStringList tables() {
    return {
        table(Days),
        // Where a deleted rating's month looks up the latest of its days.
        QStringLiteral("create index ix_ratingdays_staff on RatingDays(sWkNum, sWkJobNum, day)"),
        table(Months), jobDaysTable()};
}

// Counts the ratings of the build's next step (row numbers above done, up to stepEnd) into the
// level.
QString countStep(const Level& level) {
    QStringList figures{QStringLiteral("count(*)"), QStringLiteral("sum(iWkScore + 0)")};
    for (int score = 0; score <= 5; ++score)
        figures << QStringLiteral("sum(iWkScore = %1)").arg(score);
    figures << QStringLiteral("max(dtDateTime)");
    QStringList sums;
    for (const QString& column : QStringList{RatingsColumn, TotalColumn} + scoreCounts())
        sums << QStringLiteral("%1 = %2.%1 + excluded.%1").arg(column, level.table);
    sums << QStringLiteral("lastRating = max(%1.lastRating, excluded.lastRating)").arg(level.table);
    return QStringLiteral(
               "insert into %1(%2) select %3, sWkNum, sWkJobNum, %4 from Scores "
               "where rowid > (select done from %5) and rowid <= (select stepEnd from %5) "
               "and %8 group by 1, 2, 3 on conflict(%6, sWkNum, sWkJobNum) do update set %7")
        .arg(level.table, columnsOf(level), period(level, QStringLiteral("dtDateTime")),
             joined(figures), BuildTable, level.period, joined(sums),
             FollowUp::notSetAside(QStringLiteral("Scores")));
}

QStringList step(int rows) {
    const QString end =
        rows > 0 ? QStringLiteral("min(upTo, coalesce((select rowid from Scores where rowid > "
                                  "%1.done order by rowid limit 1 offset %2), upTo))")
                       .arg(BuildTable)
                       .arg(rows - 1)
                 : QStringLiteral("upTo");
    return {QStringLiteral("update %1 set stepEnd = %2").arg(BuildTable, end), countStep(Days),
            countStep(Months), countJobDaysStep(),
            QStringLiteral("update %1 set counted = counted + (select count(*) from Scores where "
                           "rowid > %1.done and rowid <= %1.stepEnd), done = stepEnd")
                .arg(BuildTable)};
}

QStringList start(qint64 total) {
    return FollowUp::definition(EngineKind::Embedded) + tables() +
           QStringList{
               QStringLiteral("create table %1(done INTEGER not null, upTo INTEGER not null, "
                              "stepEnd INTEGER not null, counted INTEGER not null, "
                              "total INTEGER not null)")
                   .arg(BuildTable),
               QStringLiteral("insert into %1 values(0, coalesce((select max(rowid) from "
                              "Scores), 0), 0, 0, %2)")
                   .arg(BuildTable)
                   .arg(total)} +
           triggers(Mode::Building) + scoreCheck();
}

QStringList finish() {
    return dropTriggers() + triggers(Mode::Kept) +
           QStringList{QStringLiteral("drop table %1").arg(BuildTable)};
}

QStringList remove() {
    QStringList drops = dropTriggers();
    for (const QString& table : summaryTables() + QStringList{BuildTable})
        drops << QStringLiteral("drop table if exists %1").arg(table);
    return drops;
}

QStringList definition() {
    return tables() + triggers(Mode::Kept) + scoreCheck();
}

// A step holds the store's one write lock throughout: there is no limit to set on it.
QStringList stepOf(int rows, int) {
    return step(rows);
}

QString stepTaken() {
    return QStringLiteral("select count(*) as finished from %1 where done >= upTo").arg(BuildTable);
}

QString progress() {
    return QStringLiteral("select done as reached, upTo as whole from %1").arg(BuildTable);
}

QString parts() {
    return QStringLiteral(
               "select (select count(*) from score.dbo.sqlite_master where type = 'table' "
               "and lower(name) in (%1)) as tables, (select count(*) from score.dbo.sqlite_master "
               "where type = 'trigger' and lower(name) in (%2)) as triggers, "
               "(select count(*) from score.dbo.sqlite_master where type = 'trigger' "
               "and lower(name) in (%2) and lower(sql) like '%%3%') as building, "
               "(select count(*) from score.dbo.sqlite_master where type = 'table' "
               "and lower(name) = '%3') as build, "
               "(select count(*) from score.dbo.sqlite_master where type = 'trigger' "
               "and lower(name) in (%2) and lower(sql) like '%%4%') as markAware, "
               "(select count(*) from score.dbo.sqlite_master where type = 'table' "
               "and lower(name) = '%4') as marks, "
               "(select count(*) from score.dbo.sqlite_master where type = 'trigger' "
               "and lower(name) in (%5) and lower(tbl_name) = '%4') as markTriggers")
        .arg(quotedList(summaryTables()), quotedList(triggerNames(EngineKind::Embedded)),
             BuildTable.toLower(), FollowUp::MarksTable.toLower(), quotedList(markTriggerNames()));
}

QStringList withMarkAwareTriggers(const QStringList& followUp) {
    return followUp + dropTriggers() + triggers(Mode::Kept);
}

} // namespace

const EngineStatements& statements() {
    static const EngineStatements embedded{
        .definition = definition,
        .start = start,
        .step = stepOf,
        .stepTaken = stepTaken,
        .buildFinished = [] { return QString(); },
        .finish = finish,
        .lateScoreCheck = [] { return QStringList(); },
        .dropBuild = [] { return QStringList(); },
        .analyse = [] { return QString(); },
        .progress = progress,
        .parts = parts,
        .withMarkAwareTriggers = withMarkAwareTriggers,
        .remove = remove,
        .dropTriggers = dropTriggers,
    };
    return embedded;
}

} // namespace RatingSummary::Embedded
