#include "RatingSummary.h"

#include "Errors.h"
#include "FollowUp.h"
#include "Query.h"

namespace RatingSummary {
namespace {

// One level of the summary: its table and the column that holds its day or month.
struct Level {
    QString table;
    QString period;
};

const Level Days{DaysTable, DayColumn};
const Level Months{MonthsTable, MonthColumn};

// Where a build keeps how far it has come. There only while the summary is being built.
const QString BuildTable = QStringLiteral("RatingSummaryBuild");

// The names the triggers and (on PostgreSQL) their functions go by.
const QString InsertTrigger = QStringLiteral("tr_scores_tally_insert");
const QString DeleteTrigger = QStringLiteral("tr_scores_tally_delete");
const QString UpdateTrigger = QStringLiteral("tr_scores_tally_update");
const QString TruncateTrigger = QStringLiteral("tr_scores_tally_truncate");
// On the ratings set aside (FollowUp.h): a rating set aside leaves the summary, one restored comes
// back into it.
const QString MarkInsertTrigger = QStringLiteral("tr_marks_tally_insert");
const QString MarkUpdateTrigger = QStringLiteral("tr_marks_tally_update");
const QString MarkDeleteTrigger = QStringLiteral("tr_marks_tally_delete");

// The check of the scores: a constraint on PostgreSQL; on the embedded store, which cannot add one
// to a table that exists, two triggers.
const QString ScoreCheck = QStringLiteral("ck_scores_score");
const QString ScoreCheckOnInsert = QStringLiteral("tr_scores_score_insert");
const QString ScoreCheckOnUpdate = QStringLiteral("tr_scores_score_update");
const QString ScoreCheckMessage = QStringLiteral("The score must be a number from 0 to 5.");

// How long the build's own transactions wait for a lock that writers of ratings hold before they
// give up, to try again later: writers that come meanwhile wait behind them at most that long.
const QString BuildLockWait = QStringLiteral("500ms");

// How full PostgreSQL fills the pages of the days and months: every rating updates its rows in
// place, and an update that finds room on its row's page touches neither index.
constexpr int RowsPageFill = 90;

// A build counts a rating once, when it reaches it; until then the triggers leave it alone.
// Kept: the summary is complete and the triggers count every rating.
enum class Mode { Kept, Building };

QStringList scoreCounts() {
    QStringList counts;
    for (int score = 0; score <= 5; ++score)
        counts << scoreCountColumn(score);
    return counts;
}

QStringList figureColumnList() {
    return QStringList{RatingsColumn, TotalColumn} + scoreCounts() + QStringList{LastRatingColumn};
}

QString figureColumns() {
    return figureColumnList().join(QStringLiteral(", "));
}

QString columnsOf(const Level& level) {
    return level.period + QStringLiteral(", sWkNum, sWkJobNum, ") + figureColumns();
}

// The figures of a month from those of its days.
QString sumsOfDays() {
    QStringList sums;
    for (const QString& column : figureColumnList())
        sums << (column == LastRatingColumn ? QStringLiteral("max(lastRating)")
                                            : QStringLiteral("sum(%1)").arg(column));
    return sums.join(QStringLiteral(", "));
}

QStringList summaryTables() {
    return {DaysTable, MonthsTable, JobDaysTable};
}

QStringList triggerNames(EngineKind engine) {
    QStringList names{InsertTrigger, DeleteTrigger, UpdateTrigger};
    // SQLite has no truncation: a delete of every row runs the delete trigger for each.
    if (engine == EngineKind::PostgreSql)
        names << TruncateTrigger;
    return names;
}

QStringList markTriggerNames() {
    return {MarkInsertTrigger, MarkUpdateTrigger, MarkDeleteTrigger};
}

// The triggers on RatingMarks run when a mark changes whether a rating counts: it is set aside or
// restored, or (by hand) the rating it refers to changes.
QString markChanged(EngineKind engine) {
    const QString differs = engine == EngineKind::Embedded ? QStringLiteral("is not")
                                                           : QStringLiteral("is distinct from");
    QStringList changes;
    for (const char* column : {"setAside", "sWkNum", "sClIP", "dtDateTime"})
        changes << QStringLiteral("old.%1 %2 new.%1").arg(QLatin1String(column), differs);
    return changes.join(QStringLiteral(" or "));
}

QString quotedList(const QStringList& names) {
    QStringList quoted;
    for (const QString& name : names)
        quoted << QLatin1Char('\'') + name.toLower() + QLatin1Char('\'');
    return quoted.join(QStringLiteral(", "));
}

QString joined(const QStringList& parts, const char* separator = ", ") {
    return parts.join(QLatin1String(separator));
}

// --- The embedded store -------------------------------------------------------------------------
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

namespace Embedded {

QString period(const Level& level, const QString& time) {
    if (level.period == Days.period)
        return QStringLiteral("substr(%1, 1, 10)").arg(time);
    return QStringLiteral("substr(%1, 1, 7) || '-01'").arg(time);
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

} // namespace Embedded

// --- PostgreSQL ---------------------------------------------------------------------------------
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

namespace Postgres {

QString period(const Level& level, const QString& time) {
    if (level.period == Days.period)
        return QStringLiteral("cast(%1 as date)").arg(time);
    return QStringLiteral("cast(date_trunc('month', %1) as date)").arg(time);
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

} // namespace Postgres

// --- Running them -------------------------------------------------------------------------------

void runBatch(Query& query, const QStringList& statements) {
    query.setSql(QString());
    query.executeBatch(statements);
}

// The parts of the summary the catalogue of score holds, whichever form the connection string has.
struct Parts {
    int tables = 0;           // of summaryTables()
    int readable = 0;         // of them, those the login may read
    int triggers = 0;         // the summary's triggers on Scores
    int buildingTriggers = 0; // of them, those that count as a build does
    bool build = false;       // the build's table
    bool finished = false;    // ... says the build is done
    int markAware = 0;        // of the triggers on Scores, those that pass over ratings set aside
    bool marks = false;       // the table of the ratings set aside (FollowUp.h)
    int markTriggers = 0;     // the summary's triggers on it
};

Parts partsOf(Query& query) {
    const EngineKind engine = query.engine();
    const QString tableNames = quotedList(summaryTables());
    const QString build = BuildTable.toLower();
    const QString marks = FollowUp::MarksTable.toLower();
    const QString markTriggers = quotedList(markTriggerNames());
    if (engine == EngineKind::Embedded) {
        query.setSql(
            QStringLiteral(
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
                .arg(tableNames, quotedList(triggerNames(engine)), build, marks, markTriggers));
    } else {
        query.setSql(
            QStringLiteral(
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
                .arg(tableNames, quotedList(triggerNames(engine)), build, marks, markTriggers));
    }
    query.open();
    Parts parts;
    parts.tables = query.fieldInt(QStringLiteral("tables"));
    parts.readable =
        engine == EngineKind::Embedded ? parts.tables : query.fieldInt(QStringLiteral("readable"));
    parts.triggers = query.fieldInt(QStringLiteral("triggers"));
    parts.buildingTriggers = query.fieldInt(QStringLiteral("building"));
    parts.build = query.fieldInt(QStringLiteral("build")) > 0;
    parts.markAware = query.fieldInt(QStringLiteral("markAware"));
    parts.marks = query.fieldInt(QStringLiteral("marks")) > 0;
    parts.markTriggers = query.fieldInt(QStringLiteral("markTriggers"));
    query.close();
    if (parts.build && engine == EngineKind::PostgreSql) {
        query.setSql(QStringLiteral("select count(*) as finished from score.dbo.%1 where finished")
                         .arg(BuildTable));
        query.open();
        parts.finished = query.fieldInt(QStringLiteral("finished")) > 0;
        query.close();
    }
    return parts;
}

qint64 ratingCount(Query& query) {
    query.setSql(QStringLiteral("select count(*) as ratings from Scores"));
    query.open();
    const qint64 count = query.fieldText(QStringLiteral("ratings")).toLongLong();
    query.close();
    return count;
}

// Once a build has counted the last rating, the triggers count every rating again.
void finishBuild(Query& query) {
    runBatch(query,
             query.engine() == EngineKind::Embedded ? Embedded::finish() : Postgres::finish());
    if (query.engine() == EngineKind::PostgreSql) {
        // Best done where the ratings may be held for a moment; tried again at the next start.
        try {
            runBatch(query, Postgres::addScoreCheck());
        } catch (const DatabaseError&) {
        }
    }
}

// On PostgreSQL the build's row goes some time after the triggers stopped reading it, so that no
// trigger that started reading before could find it gone.
void dropBuildTable(Query& query) {
    runBatch(query,
             {Postgres::lockWait(), QStringLiteral("drop table if exists %1").arg(BuildTable)});
}

bool stepDone(Query& query) {
    if (query.engine() == EngineKind::PostgreSql) {
        query.setSql(
            QStringLiteral("select count(*) as finished from %1 where finished").arg(BuildTable));
        query.open();
        const bool finished = query.fieldInt(QStringLiteral("finished")) > 0;
        query.close();
        return finished;
    }
    query.setSql(
        QStringLiteral("select count(*) as finished from %1 where done >= upTo").arg(BuildTable));
    query.open();
    const bool finished = query.fieldInt(QStringLiteral("finished")) > 0;
    query.close();
    return finished;
}

} // namespace

QString scoreCountColumn(int score) {
    return QStringLiteral("score%1").arg(score);
}

QStringList definition(EngineKind engine) {
    if (engine == EngineKind::Embedded)
        return FollowUp::definition(engine) + Embedded::tables() + Embedded::triggers(Mode::Kept) +
               Embedded::scoreCheck();
    return FollowUp::definition(engine) + Postgres::tables() + Postgres::triggers(Mode::Kept) +
           QStringList{QStringLiteral("alter table Scores add constraint %1 %2")
                           .arg(ScoreCheck, Postgres::scoreCheckCondition())};
}

State state(Query& query) {
    const Parts parts = partsOf(query);
    const int triggers = int(triggerNames(query.engine()).size());
    if (parts.tables == 0 && parts.triggers == 0 && !parts.build && parts.markTriggers == 0)
        return State::Missing;
    const int tables = int(summaryTables().size());
    if (parts.tables != tables || parts.triggers != triggers)
        return State::Damaged;
    // Triggers that pass the ratings set aside need their table and the triggers that take a
    // rating out or back in when it is set aside or restored. A summary of an earlier version
    // counts every rating: exact while nothing can have been set aside.
    const bool markAware = parts.markAware == triggers && parts.marks &&
                           parts.markTriggers == int(markTriggerNames().size());
    const bool earlier = parts.markAware == 0 && !parts.marks && parts.markTriggers == 0;
    if (!markAware && !earlier)
        return State::Damaged;
    if (parts.readable != tables)
        return State::Unreadable;
    // A finished build's triggers count every rating, whichever way they are written.
    if (parts.build && parts.finished)
        return State::Complete;
    if (parts.build && parts.buildingTriggers == triggers)
        return State::Building;
    if (!parts.build && parts.buildingTriggers == 0)
        return State::Complete;
    // Triggers that count as a build does without its table count nothing; a build whose
    // triggers count every rating would count the ratings it reaches twice.
    return State::Damaged;
}

double buildProgress(Query& query) {
    switch (state(query)) {
    case State::Complete:
        return 1;
    case State::Building:
        break;
    default:
        return 0;
    }
    query.setSql(
        query.engine() == EngineKind::Embedded
            ? QStringLiteral("select done as reached, upTo as whole from %1").arg(BuildTable)
            : QStringLiteral("select counted as reached, total as whole from %1").arg(BuildTable));
    query.open();
    const double reached = query.fieldText(QStringLiteral("reached")).toDouble();
    const double whole = query.fieldText(QStringLiteral("whole")).toDouble();
    query.close();
    // Ratings stored meanwhile may push the count past the whole: not done until it is.
    return whole > 0 ? qBound(0.0, reached / whole, 0.99) : 0.99;
}

void startBuild(Query& query) {
    const qint64 total = ratingCount(query);
    runBatch(query, query.engine() == EngineKind::Embedded ? Embedded::start(total)
                                                           : Postgres::start(total));
    if (query.engine() == EngineKind::PostgreSql) {
        try {
            runBatch(query, Postgres::addScoreCheck());
        } catch (const DatabaseError&) {
            // Tried again when the build is done.
        }
    }
}

bool buildStep(Query& query, int rows, int limitMs) {
    switch (state(query)) {
    case State::Complete:
        // A finished build on PostgreSQL leaves its row for a while; it goes now.
        if (query.engine() == EngineKind::PostgreSql)
            dropBuildTable(query);
        return true;
    case State::Building:
        break;
    case State::Missing:
    case State::Damaged:
    case State::Unreadable:
        throw DatabaseError(QStringLiteral("No summary of the ratings is being built."));
    }
    if (!stepDone(query)) {
        if (query.engine() == EngineKind::Embedded)
            runBatch(query, Embedded::step(rows));
        else
            runBatch(query, Postgres::stepSettings(limitMs) + QStringList{Postgres::step(rows)});
        if (!stepDone(query))
            return false;
    }
    finishBuild(query);
    return state(query) == State::Complete;
}

void build(Query& query) {
    startBuild(query);
    while (!buildStep(query, 0)) {
    }
    if (query.engine() == EngineKind::PostgreSql) {
        dropBuildTable(query);
        // The planner learns the new tables' contents at once, not at the server's next round
        // of maintenance.
        query.setSql(QStringLiteral("analyze ") + summaryTables().join(QStringLiteral(", ")));
        query.execute();
    }
}

void addFollowUp(Query& query) {
    if (FollowUp::missingTables(query).isEmpty())
        return;
    const EngineKind engine = query.engine();
    QStringList statements = FollowUp::definition(engine);
    if (state(query) == State::Complete && partsOf(query).markAware == 0) {
        if (engine == EngineKind::Embedded) {
            statements += Embedded::dropTriggers() + Embedded::triggers(Mode::Kept);
        } else {
            statements.prepend(Postgres::lockWait());
            for (const QString& name : triggerNames(engine))
                statements << QStringLiteral("drop trigger if exists %1 on Scores").arg(name);
            statements += Postgres::triggers(Mode::Kept);
        }
    }
    runBatch(query, statements);
}

void remove(Query& query) {
    runBatch(query,
             query.engine() == EngineKind::Embedded ? Embedded::remove() : Postgres::remove());
}

void executeRatingsBatch(Query& query, const QStringList& statements) {
    try {
        query.executeBatch(statements);
    } catch (const DatabaseError&) {
        if (query.engine() != EngineKind::Embedded)
            throw;
        // Keeps what the caller bound: the batch runs again with the same values.
        Query look;
        look.setConnStr(query.connStr());
        if (state(look) != State::Damaged)
            throw;
        runBatch(look, Embedded::dropTriggers());
        query.executeBatch(statements);
    }
}

} // namespace RatingSummary
