#include "RatingSummary.h"

#include "Query.h"

namespace RatingSummary {
namespace {

// One level of the summary: its table and the column that holds its day or month.
struct Level {
    QString table;
    QString period;
};

const Level Days{QStringLiteral("RatingDays"), QStringLiteral("day")};
const Level Months{QStringLiteral("RatingMonths"), QStringLiteral("month")};

// The figures of a summary row, after its three key columns.
const QStringList ScoreCounts{QStringLiteral("score0"), QStringLiteral("score1"),
                              QStringLiteral("score2"), QStringLiteral("score3"),
                              QStringLiteral("score4"), QStringLiteral("score5")};

QStringList figureColumnList() {
    return QStringList{QStringLiteral("ratings"), QStringLiteral("total")} + ScoreCounts +
           QStringList{QStringLiteral("lastRating")};
}

QString figureColumns() {
    return figureColumnList().join(QStringLiteral(", "));
}

// The figures of a month from those of its days.
QString sumsOfDays() {
    QStringList sums;
    for (const QString& column : figureColumnList())
        sums << (column == QLatin1String("lastRating") ? QStringLiteral("max(lastRating)")
                                                       : QStringLiteral("sum(%1)").arg(column));
    return sums.join(QStringLiteral(", "));
}

QString columnsOf(const Level& level) {
    return level.period + QStringLiteral(", sWkNum, sWkJobNum, ") + figureColumns();
}

// The names the triggers and (on PostgreSQL) their functions go by.
const QString InsertTrigger = QStringLiteral("tr_scores_tally_insert");
const QString DeleteTrigger = QStringLiteral("tr_scores_tally_delete");
const QString UpdateTrigger = QStringLiteral("tr_scores_tally_update");
const QString TruncateTrigger = QStringLiteral("tr_scores_tally_truncate");

QStringList triggerNames(EngineKind engine) {
    QStringList names{InsertTrigger, DeleteTrigger, UpdateTrigger};
    // SQLite has no truncation: a delete of every row runs the delete trigger for each.
    if (engine == EngineKind::PostgreSql)
        names << TruncateTrigger;
    return names;
}

QString quotedList(const QStringList& names) {
    QStringList quoted;
    for (const QString& name : names)
        quoted << QLatin1Char('\'') + name.toLower() + QLatin1Char('\'');
    return quoted.join(QStringLiteral(", "));
}

// --- The embedded store -------------------------------------------------------------------------
//
// Times are text "YYYY-MM-DD HH:MM:SS.SSS": a rating's day is the first ten characters, its month
// the first seven followed by "-01", so that the day filters' text comparisons and the summary
// agree. A score that is not a number (the store checks no types) counts as 0 in the total, as
// sum() counts it.

QString embeddedPeriod(const Level& level, const QString& time) {
    if (level.period == Days.period)
        return QStringLiteral("substr(%1, 1, 10)").arg(time);
    return QStringLiteral("substr(%1, 1, 7) || '-01'").arg(time);
}

QString embeddedTable(const Level& level) {
    QStringList counts;
    for (const QString& count : ScoreCounts)
        counts << count + QStringLiteral(" INTEGER not null");
    return QStringLiteral("create table %1(%2 TEXT not null,"
                          "sWkNum TEXT COLLATE NOCASE not null,"
                          "sWkJobNum TEXT COLLATE NOCASE not null,"
                          "ratings INTEGER not null,total NUMERIC not null,%3,"
                          "lastRating TEXT not null,"
                          "primary key(%2, sWkNum, sWkJobNum)) without rowid")
        .arg(level.table, level.period, counts.join(QLatin1Char(',')));
}

// The latest rating still counted in the summary row being changed.
QString embeddedLatest(const Level& level) {
    if (level.period == Days.period)
        return QStringLiteral("select max(s.dtDateTime) from Scores as s "
                              "where s.sWkNum = RatingDays.sWkNum "
                              "and s.sWkJobNum = RatingDays.sWkJobNum "
                              "and substr(s.dtDateTime, 1, 10) = RatingDays.day");
    return QStringLiteral("select max(d.lastRating) from RatingDays as d "
                          "where d.sWkNum = RatingMonths.sWkNum "
                          "and d.sWkJobNum = RatingMonths.sWkJobNum "
                          "and d.day >= substr(RatingMonths.month, 1, 7) "
                          "and substr(d.day, 1, 7) || '-01' = RatingMonths.month");
}

QString embeddedRowKey(const Level& level, const QString& row) {
    return QStringLiteral("%1 = %2 and sWkNum = %3.sWkNum and sWkJobNum = %3.sWkJobNum")
        .arg(level.period, embeddedPeriod(level, row + QStringLiteral(".dtDateTime")), row);
}

// Counts the rating `new` (in a trigger) into its row of the level.
QString embeddedCount(const Level& level) {
    QStringList values{embeddedPeriod(level, QStringLiteral("new.dtDateTime")),
                       QStringLiteral("new.sWkNum"), QStringLiteral("new.sWkJobNum"),
                       QStringLiteral("1"), QStringLiteral("new.iWkScore + 0")};
    QStringList sums;
    for (const QString& column : {QStringLiteral("ratings"), QStringLiteral("total")})
        sums << QStringLiteral("%1 = %2.%1 + excluded.%1").arg(column, level.table);
    for (int score = 0; score < ScoreCounts.size(); ++score) {
        values << QStringLiteral("new.iWkScore = %1").arg(score);
        sums << QStringLiteral("%1 = %2.%1 + excluded.%1").arg(ScoreCounts[score], level.table);
    }
    values << QStringLiteral("new.dtDateTime");
    sums << QStringLiteral("lastRating = max(%1.lastRating, excluded.lastRating)").arg(level.table);
    return QStringLiteral("insert into %1(%2) values(%3) on conflict(%4, sWkNum, sWkJobNum) "
                          "do update set %5")
        .arg(level.table, columnsOf(level), values.join(QStringLiteral(", ")), level.period,
             sums.join(QStringLiteral(", ")));
}

// Takes the rating `old` (in a trigger) out of its row of the level; a row left without ratings
// goes. When the rating was the latest of its row, the latest is looked up again.
QStringList embeddedForget(const Level& level) {
    QStringList changes{QStringLiteral("ratings = ratings - 1"),
                        QStringLiteral("total = total - (old.iWkScore + 0)")};
    for (int score = 0; score < ScoreCounts.size(); ++score)
        changes
            << QStringLiteral("%1 = %1 - (old.iWkScore = %2)").arg(ScoreCounts[score]).arg(score);
    changes << QStringLiteral("lastRating = case when lastRating > old.dtDateTime then lastRating "
                              "else coalesce((%1), lastRating) end")
                   .arg(embeddedLatest(level));
    const QString row = embeddedRowKey(level, QStringLiteral("old"));
    return {QStringLiteral("update %1 set %2 where %3")
                .arg(level.table, changes.join(QStringLiteral(", ")), row),
            QStringLiteral("delete from %1 where %2 and ratings <= 0").arg(level.table, row)};
}

QString embeddedTrigger(const QString& name, const QString& event, const QStringList& body) {
    return QStringLiteral("create trigger %1 after %2 on Scores begin %3; end")
        .arg(name, event, body.join(QStringLiteral("; ")));
}

QStringList embeddedTriggers() {
    const QStringList count{embeddedCount(Days), embeddedCount(Months)};
    // The months look their latest rating up in the days, so the days change first.
    const QStringList forget = embeddedForget(Days) + embeddedForget(Months);
    return {embeddedTrigger(InsertTrigger, QStringLiteral("insert"), count),
            embeddedTrigger(DeleteTrigger, QStringLiteral("delete"), forget),
            // Only the columns the summary holds; a changed comment or address changes nothing.
            embeddedTrigger(UpdateTrigger,
                            QStringLiteral("update of sWkNum, sWkJobNum, iWkScore, dtDateTime"),
                            forget + count)};
}

QString embeddedFill(const Level& level) {
    QStringList figures{QStringLiteral("count(*)"), QStringLiteral("sum(iWkScore + 0)")};
    for (int score = 0; score < ScoreCounts.size(); ++score)
        figures << QStringLiteral("sum(iWkScore = %1)").arg(score);
    figures << QStringLiteral("max(dtDateTime)");
    if (level.period == Days.period)
        return QStringLiteral("insert into RatingDays(%1) select %2, sWkNum, sWkJobNum, %3 "
                              "from Scores group by 1, 2, 3")
            .arg(columnsOf(Days), embeddedPeriod(Days, QStringLiteral("dtDateTime")),
                 figures.join(QStringLiteral(", ")));
    // The months from the days, which hold the same ratings in far fewer rows.
    return QStringLiteral("insert into RatingMonths(%1) select substr(day, 1, 7) || '-01', "
                          "sWkNum, sWkJobNum, %2 from RatingDays group by 1, 2, 3")
        .arg(columnsOf(Months), sumsOfDays());
}

// --- PostgreSQL ---------------------------------------------------------------------------------
//
// The triggers' functions run with the rights of their owner (the summary's owner) and a fixed
// search path, and name every table with its schema. Deletions and changes are handled a
// statement at a time, from the rows the statement removed or added, so that deleting a job's
// ratings costs one pass over them; the kiosk's single insert is counted row by row, which is the
// cheapest for one row.

QString postgresPeriod(const Level& level, const QString& time) {
    if (level.period == Days.period)
        return QStringLiteral("cast(%1 as date)").arg(time);
    return QStringLiteral("cast(date_trunc('month', %1) as date)").arg(time);
}

QString postgresTable(const Level& level) {
    QStringList counts;
    for (const QString& count : ScoreCounts)
        counts << count + QStringLiteral(" integer not null");
    return QStringLiteral("create table %1(%2 date not null,"
                          "sWkNum varchar(50) collate ci not null,"
                          "sWkJobNum varchar(50) collate ci not null,"
                          "ratings integer not null,total numeric not null,%3,"
                          "lastRating timestamp(3) not null,"
                          "primary key(%2, sWkNum, sWkJobNum))")
        .arg(level.table, level.period, counts.join(QLatin1Char(',')));
}

// The figures of the ratings in `source`, one row per summary row they belong to.
QString postgresTally(const Level& level, const QString& source) {
    QStringList figures{postgresPeriod(level, QStringLiteral("dtDateTime")),
                        QStringLiteral("sWkNum"), QStringLiteral("sWkJobNum"),
                        QStringLiteral("count(*)"), QStringLiteral("sum(iWkScore)")};
    for (int score = 0; score < ScoreCounts.size(); ++score)
        figures << QStringLiteral("count(*) filter (where iWkScore = %1)").arg(score);
    figures << QStringLiteral("max(dtDateTime)");
    return QStringLiteral("select %1 from %2 group by 1, 2, 3")
        .arg(figures.join(QStringLiteral(", ")), source);
}

QString postgresAddToRow() {
    QStringList sums{QStringLiteral("ratings = t.ratings + excluded.ratings"),
                     QStringLiteral("total = t.total + excluded.total")};
    for (const QString& count : ScoreCounts)
        sums << QStringLiteral("%1 = t.%1 + excluded.%1").arg(count);
    sums << QStringLiteral("lastRating = greatest(t.lastRating, excluded.lastRating)");
    return sums.join(QStringLiteral(", "));
}

// Counts the rating `new` (a row trigger) into its row of the level.
QString postgresCountRow(const Level& level) {
    QStringList values{postgresPeriod(level, QStringLiteral("new.dtDateTime")),
                       QStringLiteral("new.sWkNum"), QStringLiteral("new.sWkJobNum"),
                       QStringLiteral("1"), QStringLiteral("new.iWkScore")};
    for (int score = 0; score < ScoreCounts.size(); ++score)
        values << QStringLiteral("cast(new.iWkScore = %1 as integer)").arg(score);
    values << QStringLiteral("new.dtDateTime");
    return QStringLiteral("insert into public.%1 as t(%2) values(%3) "
                          "on conflict(%4, sWkNum, sWkJobNum) do update set %5")
        .arg(level.table, columnsOf(level), values.join(QStringLiteral(", ")), level.period,
             postgresAddToRow());
}

// Counts the ratings of the transition table `source` into the level.
QString postgresCountRows(const Level& level, const QString& source) {
    return QStringLiteral("insert into public.%1 as t(%2) %3 "
                          "on conflict(%4, sWkNum, sWkJobNum) do update set %5")
        .arg(level.table, columnsOf(level), postgresTally(level, source), level.period,
             postgresAddToRow());
}

QString postgresLatest(const Level& level) {
    if (level.period == Days.period)
        return QStringLiteral("select max(s.dtDateTime) from public.Scores as s "
                              "where s.sWkNum = t.sWkNum and s.sWkJobNum = t.sWkJobNum "
                              "and s.dtDateTime >= t.day and s.dtDateTime < t.day + 1");
    return QStringLiteral("select max(d.lastRating) from public.RatingDays as d "
                          "where d.sWkNum = t.sWkNum and d.sWkJobNum = t.sWkJobNum "
                          "and d.day >= t.month "
                          "and d.day < cast(t.month + interval '1 month' as date)");
}

// Takes the ratings of the transition table `source` out of the level; rows left without ratings
// go, and rows that lost their latest rating look it up again.
QStringList postgresForgetRows(const Level& level, const QString& source) {
    QStringList columns{QStringLiteral("period"), QStringLiteral("sWkNum"),
                        QStringLiteral("sWkJobNum")};
    columns << figureColumnList();
    QStringList changes{QStringLiteral("ratings = t.ratings - g.ratings"),
                        QStringLiteral("total = t.total - g.total")};
    for (const QString& count : ScoreCounts)
        changes << QStringLiteral("%1 = t.%1 - g.%1").arg(count);
    changes << QStringLiteral("lastRating = case when t.lastRating > g.lastRating "
                              "then t.lastRating else coalesce((%1), t.lastRating) end")
                   .arg(postgresLatest(level));
    const QString sameRow = QStringLiteral("t.%1 = g.period and t.sWkNum = g.sWkNum "
                                           "and t.sWkJobNum = g.sWkJobNum")
                                .arg(level.period);
    return {QStringLiteral("update public.%1 as t set %2 from (%3) as g(%4) where %5")
                .arg(level.table, changes.join(QStringLiteral(", ")), postgresTally(level, source),
                     columns.join(QStringLiteral(", ")), sameRow),
            QStringLiteral("delete from public.%1 as t using (select distinct %2, sWkNum, "
                           "sWkJobNum from %3) as g(period, sWkNum, sWkJobNum) "
                           "where %4 and t.ratings <= 0")
                .arg(level.table, postgresPeriod(level, QStringLiteral("dtDateTime")), source,
                     sameRow)};
}

QString postgresFunction(const QString& name, const QStringList& body) {
    return QStringLiteral("create function %1() returns trigger language plpgsql "
                          "security definer set search_path = pg_catalog, pg_temp as $body$ "
                          "begin %2; return null; end $body$")
        .arg(name, body.join(QStringLiteral("; ")));
}

QStringList postgresTriggers() {
    const QString removed = QStringLiteral("removed");
    const QString added = QStringLiteral("added");
    // The months look their latest rating up in the days, so the days change first.
    const QStringList forget =
        postgresForgetRows(Days, removed) + postgresForgetRows(Months, removed);
    return {
        postgresFunction(InsertTrigger, {postgresCountRow(Days), postgresCountRow(Months)}),
        postgresFunction(DeleteTrigger, forget),
        postgresFunction(UpdateTrigger, forget + QStringList{postgresCountRows(Days, added),
                                                             postgresCountRows(Months, added)}),
        postgresFunction(TruncateTrigger,
                         {QStringLiteral("truncate public.RatingDays, public.RatingMonths")}),
        QStringLiteral("create trigger %1 after insert on Scores for each row "
                       "execute function %1()")
            .arg(InsertTrigger),
        QStringLiteral("create trigger %1 after delete on Scores referencing old table as removed "
                       "for each statement execute function %1()")
            .arg(DeleteTrigger),
        QStringLiteral("create trigger %1 after update on Scores referencing old table as removed "
                       "new table as added for each statement execute function %1()")
            .arg(UpdateTrigger),
        QStringLiteral("create trigger %1 after truncate on Scores for each statement "
                       "execute function %1()")
            .arg(TruncateTrigger),
    };
}

// The rows of a database that had no summary. The ratings are grouped first by their numbers as
// spelled, a comparison of bytes, and the spellings that the columns' rule takes for one number
// merged afterwards: sorting millions of ratings by that rule would take several times as long.
// Rows go in day by day (month by month), so that a day's rows lie together in the table, as the
// kiosks' rows do.
QString postgresFill(const Level& level) {
    if (level.period == Months.period)
        return QStringLiteral("insert into RatingMonths(%1) select %2, sWkNum, sWkJobNum, %3 "
                              "from RatingDays group by 1, 2, 3 order by 1")
            .arg(columnsOf(Months),
                 postgresPeriod(Months, QStringLiteral("cast(day as timestamp)")), sumsOfDays());
    QStringList spelled{QStringLiteral("cast(dtDateTime as date) as day"),
                        QStringLiteral("sWkNum collate \"C\" as sWkNum"),
                        QStringLiteral("sWkJobNum collate \"C\" as sWkJobNum"),
                        QStringLiteral("count(*) as ratings"),
                        QStringLiteral("sum(iWkScore) as total")};
    for (int score = 0; score < ScoreCounts.size(); ++score)
        spelled << QStringLiteral("count(*) filter (where iWkScore = %1) as %2")
                       .arg(score)
                       .arg(ScoreCounts[score]);
    spelled << QStringLiteral("max(dtDateTime) as lastRating");
    return QStringLiteral("insert into RatingDays(%1) select day, min(sWkNum), min(sWkJobNum), %2 "
                          "from (select %3 from Scores group by 1, 2, 3) as spelled "
                          "group by day, sWkNum collate ci, sWkJobNum collate ci order by day")
        .arg(columnsOf(Days), sumsOfDays(), spelled.join(QStringLiteral(", ")));
}

QStringList tables(EngineKind engine) {
    const bool embedded = engine == EngineKind::Embedded;
    return {
        embedded ? embeddedTable(Days) : postgresTable(Days),
        // Where a deleted rating's month looks up the latest of its days.
        QStringLiteral("create index ix_ratingdays_staff on RatingDays(sWkNum, sWkJobNum, day)"),
        embedded ? embeddedTable(Months) : postgresTable(Months)};
}

QStringList triggers(EngineKind engine) {
    return engine == EngineKind::Embedded ? embeddedTriggers() : postgresTriggers();
}

} // namespace

QStringList definition(EngineKind engine) {
    return tables(engine) + triggers(engine);
}

bool present(Query& query) {
    const EngineKind engine = query.engine();
    const QStringList tableNames{Days.table, Months.table};
    if (engine == EngineKind::Embedded) {
        query.setSql(QStringLiteral("select count(*) as parts from sqlite_master "
                                    "where (type = 'table' and lower(name) in (%1)) "
                                    "or (type = 'trigger' and lower(name) in (%2))")
                         .arg(quotedList(tableNames), quotedList(triggerNames(engine))));
    } else {
        query.setSql(QStringLiteral("select (select count(*) from pg_trigger "
                                    "where tgrelid = to_regclass('public.scores') "
                                    "and tgname in (%1)) + (select count(*) from pg_class "
                                    "where relnamespace = 'public'::regnamespace "
                                    "and relname in (%2) and relkind = 'r' "
                                    "and has_table_privilege(oid, 'select')) as parts")
                         .arg(quotedList(triggerNames(engine)), quotedList(tableNames)));
    }
    query.open();
    const int parts = query.fieldInt(QStringLiteral("parts"));
    query.close();
    return parts == tableNames.size() + triggerNames(engine).size();
}

void add(Query& query) {
    const EngineKind engine = query.engine();
    QStringList batch;
    if (engine == EngineKind::PostgreSql) {
        // Kiosks may go on reading while the summary is made; their ratings wait for it.
        batch << QStringLiteral("lock table Scores in share row exclusive mode");
        // The summary compares numbers as the ratings' columns do; a table laid out by hand
        // with other rules keeps its figures grouped from the ratings themselves.
        batch << QStringLiteral(
            "do $check$ begin if (select count(*) from pg_attribute "
            "where attrelid = 'public.scores'::regclass and attname in ('swknum', 'swkjobnum') "
            "and attcollation = to_regcollation('public.ci')) <> 2 then "
            "raise exception 'The ratings compare their numbers by other rules.'; "
            "end if; end $check$");
    }
    batch << tables(engine);
    if (engine == EngineKind::Embedded) {
        batch << embeddedFill(Days) << embeddedFill(Months);
    } else {
        // The planner learns the new tables' contents at once, not at the server's next round of
        // maintenance.
        batch << postgresFill(Days) << postgresFill(Months)
              << QStringLiteral("analyze RatingDays, RatingMonths");
    }
    batch << triggers(engine);
    query.setSql(QString());
    query.executeBatch(batch);
}

} // namespace RatingSummary
