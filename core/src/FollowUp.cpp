/*
 * Keeps the state that staff attach to ratings, marks and cases, in tables of their own beside
 * Scores, tied to a rating by staff number, address and time. The definitions for each engine put
 * triggers on those tables, so the trail is written by the database itself with each change,
 * whichever program makes it. Other functions look in the engine's catalogue for missing tables
 * and indexes, build the indexes on Scores, and give conditions for callers to put in their own
 * statements. Functions that take a Query replace its statement, so a caller sets its own
 * afterwards.
 */
#include "FollowUp.h"

#include "Query.h"
#include "SharedSql.h"

namespace FollowUp {
namespace {

// Put unescaped between single quotes in the triggers, so the text may hold no apostrophe. On
// PostgreSQL it is also the format of a raise, where a percent sign would ask for an argument.
const QString TrailFixedMessage = QStringLiteral("The trail of the follow-up is never changed.");

// The trail's triggers: those that write a line for each change of a mark or a case, and those
// that refuse to change a line.
const QString MarksTrailTrigger = QStringLiteral("tr_ratingmarks_trail");
// On PostgreSQL this one name serves both the function and its trigger; the embedded store has one
// trigger per event, named with _insert, _update or _delete added.
const QString CasesTrailTrigger = QStringLiteral("tr_ratingcases_trail");
// The embedded store adds _update and _delete to the name. PostgreSQL uses it for the function and
// its row trigger, and adds _truncate for the statement trigger that calls the same function.
const QString TrailFixedTrigger = QStringLiteral("tr_ratingtrail_fixed");
// PostgreSQL truncates a table without its row triggers, which keep the trail and the summary of
// the ratings: marks and cases go row by row.
const QString RowByRowTrigger = QStringLiteral("tr_followup_row_by_row");
// The same limits hold as for TrailFixedMessage: no apostrophe and no percent sign, since it
// becomes the format of a raise.
const QString RowByRowMessage =
    QStringLiteral("Marks and cases are removed row by row, each with its line in the trail.");

// Both versions of trailLine() list their values in exactly this order, so a column added or moved
// here must be changed in both. The columns id and at are left out, so that the table's defaults
// number and time the line.
const QString TrailColumns =
    QStringLiteral("login, account, sWkNum, sClIP, dtDateTime, what, oldState, newState, note");

// --- The embedded store
// ---------------------------------------------------------------------------
//
// Times are the store's text "YYYY-MM-DD HH:MM:SS.SSS"; a rating's time is kept as the text it was
// stored with. The store has no logins: the trail's login stays empty.

namespace Embedded {

// Shared by marks, cases and the trail. NOCASE matches the columns of Scores, so a staff number
// compares the same way in a key as in the rating it belongs to.
QString keyColumns() {
    return QStringLiteral("sWkNum TEXT COLLATE NOCASE not null, sClIP TEXT COLLATE NOCASE not "
                          "null, dtDateTime TEXT not null");
}

// Goes into the trail's table definition as a default in parentheses, so the store works out the
// time for each line as it is written, not once when the table is made.
QString now() {
    return SharedSql::serverNow(EngineKind::Embedded);
}

// A line of the trail for the row `row` of a mark or case, from `oldState` to `newState`.
QString trailLine(const QString& what, const QString& row, const QString& oldState,
                  const QString& newState, const QString& note, const QString& account) {
    // `account`, `oldState`, `newState` and `note` are SQL expressions and are inserted as they
    // stand, so a literal must bring its own quotes; only `what` is quoted here. With `row` "new"
    // the key becomes new.sWkNum, new.sClIP, new.dtDateTime. All eight texts go in with a single
    // arg() call, so nothing inside one of them is taken for a placeholder.
    return QStringLiteral("insert into %1(%2) values(null, %3, %4.sWkNum, %4.sClIP, "
                          "%4.dtDateTime, '%5', %6, %7, %8)")
        .arg(TrailTable, TrailColumns, account, row, what, oldState, newState, note);
}

// Gives an expression, not a value: the trigger evaluates it for the row at hand. An update can
// therefore ask for the state of "old" and of "new" and record both sides of the change.
QString markState(const QString& row) {
    return QStringLiteral("case when %1.setAside then '%2' else '%3' end")
        .arg(row, SetAsideState, ValidState);
}

// `body` is a single statement without its closing semicolon, which is added here. Because of "if
// not exists", a store that already has a trigger of this name keeps the body it has; changing the
// text here does not change such a store.
QString trigger(const QString& name, const QString& event, const QString& body) {
    return QStringLiteral("create trigger if not exists %1 %2 begin %3; end")
        .arg(name, event, body);
}

// The order matters: each table comes before the index and the triggers that name it. Every
// statement carries "if not exists", so the list can be run again on a store that has some or all
// of these objects, and the rows in them stay.
QStringList definition() {
    // raise(abort) undoes the whole statement that fired the trigger, so an update of many lines
    // of the trail that meets this trigger changes none of them.
    const QString refused = QStringLiteral("select raise(abort, '%1')").arg(TrailFixedMessage);
    return {
        QStringLiteral("create table if not exists %1(name TEXT COLLATE NOCASE primary key not "
                       "null, value TEXT not null) without rowid")
            .arg(SettingsTable),
        QStringLiteral("create table if not exists %1(%2, setAside INTEGER not null, reason TEXT "
                       "not null, account TEXT not null, changedAt TEXT not null, "
                       "primary key(%3)) without rowid")
            .arg(MarksTable, keyColumns(), RatingKeyColumns),
        QStringLiteral("create table if not exists %1(%2, state TEXT not null, note TEXT not null, "
                       "account TEXT not null, changedAt TEXT not null, primary key(%3)) "
                       "without rowid")
            .arg(CasesTable, keyColumns(), RatingKeyColumns),
        // The lines' numbers grow as they are written without `autoincrement`, since no line is
        // ever deleted; it would write the store's table of sequences with every line.
        QStringLiteral("create table if not exists %1(id INTEGER primary key, "
                       "at TEXT not null default (%2), login TEXT, account TEXT not null, %3, "
                       "what TEXT not null, oldState TEXT, newState TEXT, note TEXT not null)")
            .arg(TrailTable, now(), keyColumns()),
        QStringLiteral("create index if not exists ix_ratingtrail_rating on %1(%2)")
            .arg(TrailTable, RatingKeyColumns),
        trigger(TrailFixedTrigger + QStringLiteral("_update"),
                QStringLiteral("before update on ") + TrailTable, refused),
        trigger(TrailFixedTrigger + QStringLiteral("_delete"),
                QStringLiteral("before delete on ") + TrailTable, refused),
        trigger(MarksTrailTrigger + QStringLiteral("_insert"),
                QStringLiteral("after insert on ") + MarksTable,
                trailLine(MarkChange, QStringLiteral("new"), QStringLiteral("'%1'").arg(ValidState),
                          markState(QStringLiteral("new")), QStringLiteral("new.reason"),
                          QStringLiteral("new.account"))),
        trigger(MarksTrailTrigger + QStringLiteral("_update"),
                QStringLiteral("after update on %1 when old.setAside is not new.setAside")
                    .arg(MarksTable),
                trailLine(MarkChange, QStringLiteral("new"), markState(QStringLiteral("old")),
                          markState(QStringLiteral("new")), QStringLiteral("new.reason"),
                          QStringLiteral("new.account"))),
        trigger(MarksTrailTrigger + QStringLiteral("_delete"),
                QStringLiteral("after delete on ") + MarksTable,
                trailLine(Removed, QStringLiteral("old"), markState(QStringLiteral("old")),
                          QStringLiteral("null"), QStringLiteral("''"), QStringLiteral("''"))),
        trigger(CasesTrailTrigger + QStringLiteral("_insert"),
                QStringLiteral("after insert on ") + CasesTable,
                trailLine(CaseChange, QStringLiteral("new"), QStringLiteral("'%1'").arg(OpenState),
                          QStringLiteral("new.state"), QStringLiteral("new.note"),
                          QStringLiteral("new.account"))),
        trigger(CasesTrailTrigger + QStringLiteral("_update"),
                QStringLiteral("after update on %1 when old.state is not new.state or old.note "
                               "is not new.note")
                    .arg(CasesTable),
                trailLine(CaseChange, QStringLiteral("new"), QStringLiteral("old.state"),
                          QStringLiteral("new.state"), QStringLiteral("new.note"),
                          QStringLiteral("new.account"))),
        trigger(CasesTrailTrigger + QStringLiteral("_delete"),
                QStringLiteral("after delete on ") + CasesTable,
                trailLine(Removed, QStringLiteral("old"), QStringLiteral("old.state"),
                          QStringLiteral("null"), QStringLiteral("''"), QStringLiteral("''"))),
    };
}

} // namespace Embedded

// --- PostgreSQL
// -----------------------------------------------------------------------------------
//
// The trail's functions run with the rights of the tables' owner, so that a login allowed to change
// marks and cases writes the trail without any right of its own on it; the login they record is
// the session's.

namespace Postgres {

// The collation ci must exist before these columns are made; the initialisation batch of score
// creates it. Times here keep microseconds, so a time taken from Scores, which holds milliseconds,
// is stored without rounding and still equals the rating's.
QString keyColumns() {
    return QStringLiteral("sWkNum varchar(50) collate ci not null, sClIP varchar(50) collate ci "
                          "not null, dtDateTime timestamp not null");
}

QString trailLine(const QString& what, const QString& row, const QString& oldState,
                  const QString& newState, const QString& note, const QString& account) {
    // The table is named with its schema because the trigger functions run with a search path that
    // leaves out public. The login is session_user, since current_user inside a "security definer"
    // function is the function's owner and would be the same on every line.
    return QStringLiteral("insert into public.%1(%2) values(session_user, %3, %4.sWkNum, "
                          "%4.sClIP, %4.dtDateTime, '%5', %6, %7, %8)")
        .arg(TrailTable, TrailColumns, account, row, what, oldState, newState, note);
}

// The text is the same as the embedded store's, though setAside is a boolean here and an integer
// there; "case when" takes either.
QString markState(const QString& row) {
    return QStringLiteral("case when %1.setAside then '%2' else '%3' end")
        .arg(row, SetAsideState, ValidState);
}

// A row trigger after insert, update and delete on `table` whose function runs `onInsert`,
// `onUpdate` when `changed` holds, and `onDelete`.
QStringList trailTrigger(const QString& name, const QString& table, const QString& onInsert,
                         const QString& changed, const QString& onUpdate, const QString& onDelete) {
    // One function serves all three events and branches on tg_op. An update for which `changed`
    // does not hold writes no line. The result of a row trigger that runs after the change is
    // ignored, hence "return null"; an error in the insert, however, undoes the change with it, so
    // no change stays without its line. The dollar quoting lets the quoted states stand in the
    // body as they are. The function comes first in the list because the trigger refers to it.
    return {QStringLiteral("create or replace function %1() returns trigger language plpgsql "
                           "security definer set search_path = pg_catalog, pg_temp as $body$ "
                           "begin if tg_op = 'INSERT' then %2; elsif tg_op = 'UPDATE' then "
                           "if %3 then %4; end if; else %5; end if; return null; end $body$")
                .arg(name, onInsert, changed, onUpdate, onDelete),
            QStringLiteral("create or replace trigger %1 after insert or update or delete on %2 "
                           "for each row execute function %1()")
                .arg(name, table)};
}

// Tables come first, then the functions, then the triggers that call them. Running the list again
// leaves existing tables and their rows as they are, but replaces functions and triggers, so a
// changed trigger text reaches a database that already has them; a changed column does not.
QStringList definition() {
    QStringList statements{
        QStringLiteral("create table if not exists %1(name varchar(50) collate ci primary key, "
                       "value text not null)")
            .arg(SettingsTable),
        QStringLiteral("create table if not exists %1(%2, setAside boolean not null, reason text "
                       "not null, account text not null, changedAt timestamp(3) not null, "
                       "primary key(%3))")
            .arg(MarksTable, keyColumns(), RatingKeyColumns),
        QStringLiteral("create table if not exists %1(%2, state text not null, note text not "
                       "null, account text not null, changedAt timestamp(3) not null, "
                       "primary key(%3))")
            .arg(CasesTable, keyColumns(), RatingKeyColumns),
        QStringLiteral("create table if not exists %1(id bigint generated always as identity "
                       "primary key, at timestamp(3) not null default localtimestamp(3), "
                       "login text, account text not null, %2, what text not null, "
                       "oldState text, newState text, note text not null)")
            .arg(TrailTable, keyColumns()),
        QStringLiteral("create index if not exists ix_ratingtrail_rating on %1(%2)")
            .arg(TrailTable, RatingKeyColumns),
        QStringLiteral("create or replace function %1() returns trigger language plpgsql as "
                       "$body$ begin raise exception '%2'; end $body$")
            .arg(TrailFixedTrigger, TrailFixedMessage),
        QStringLiteral("create or replace trigger %1 before update or delete on %2 for each row "
                       "execute function %1()")
            .arg(TrailFixedTrigger, TrailTable),
        QStringLiteral("create or replace trigger %1_truncate before truncate on %2 for each "
                       "statement execute function %1()")
            .arg(TrailFixedTrigger, TrailTable),
        QStringLiteral("create or replace function %1() returns trigger language plpgsql as "
                       "$body$ begin raise exception '%2'; end $body$")
            .arg(RowByRowTrigger, RowByRowMessage)};
    // PostgreSQL keeps trigger names per table, so both tables can have a trigger of the same name
    // calling the one function made above.
    for (const QString& table : {MarksTable, CasesTable})
        statements << QStringLiteral("create or replace trigger %1 before truncate on %2 for "
                                     "each statement execute function %1()")
                          .arg(RowByRowTrigger, table);
    // A new mark is logged as a change from ValidState, because a rating without a mark counts as
    // valid. An update is logged when setAside changes; one that alters only the reason leaves no
    // line, on either engine.
    statements << trailTrigger(
        MarksTrailTrigger, MarksTable,
        trailLine(MarkChange, QStringLiteral("new"), QStringLiteral("'%1'").arg(ValidState),
                  markState(QStringLiteral("new")), QStringLiteral("new.reason"),
                  QStringLiteral("new.account")),
        QStringLiteral("old.setAside is distinct from new.setAside"),
        trailLine(MarkChange, QStringLiteral("new"), markState(QStringLiteral("old")),
                  markState(QStringLiteral("new")), QStringLiteral("new.reason"),
                  QStringLiteral("new.account")),
        trailLine(Removed, QStringLiteral("old"), markState(QStringLiteral("old")),
                  QStringLiteral("null"), QStringLiteral("''"), QStringLiteral("''")));
    // Cases differ from marks in that a new note alone is logged too, with the same state on both
    // sides. A rating without a case counts as open, so an insert starts from OpenState. A removal
    // has an empty account and note, since a delete brings neither and the row's own account came
    // with its last write.
    statements << trailTrigger(
        CasesTrailTrigger, CasesTable,
        trailLine(CaseChange, QStringLiteral("new"), QStringLiteral("'%1'").arg(OpenState),
                  QStringLiteral("new.state"), QStringLiteral("new.note"),
                  QStringLiteral("new.account")),
        QStringLiteral("old.state is distinct from new.state or old.note is distinct from "
                       "new.note"),
        trailLine(CaseChange, QStringLiteral("new"), QStringLiteral("old.state"),
                  QStringLiteral("new.state"), QStringLiteral("new.note"),
                  QStringLiteral("new.account")),
        trailLine(Removed, QStringLiteral("old"), QStringLiteral("old.state"),
                  QStringLiteral("null"), QStringLiteral("''"), QStringLiteral("''")));
    return statements;
}

} // namespace Postgres

} // namespace

// missingTables() reports in this order and looks for exactly these names, so a table added to the
// definitions has to be added here to be noticed when it is absent.
QStringList tableNames() {
    return {SettingsTable, MarksTable, CasesTable, TrailTable};
}

QStringList definition(EngineKind engine) {
    return engine == EngineKind::Embedded ? Embedded::definition() : Postgres::definition();
}

// Asks the catalogue which of the tables are there and returns the rest, in the order and spelling
// of tableNames(). An empty list means that all of them exist. It looks at names only, not at
// columns or triggers.
QStringList missingTables(Query& query) {
    QStringList quoted;
    // PostgreSQL stores names written without quotes in lower case, so the catalogue is asked in
    // lower case; on the embedded store, which keeps the spelling of the create statement, the
    // query lowers the name itself. The names are constants of the program, so quoting them needs
    // no escaping.
    for (const QString& name : tableNames())
        quoted << QLatin1Char('\'') + name.toLower() + QLatin1Char('\'');
    if (query.engine() == EngineKind::Embedded)
        query.setSql(QStringLiteral("select lower(name) as name from score.dbo.sqlite_master "
                                    "where type = 'table' and lower(name) in (%1)")
                         .arg(quoted.join(QStringLiteral(", "))));
    else
        query.setSql(QStringLiteral("select relname as name from score.dbo.pg_class where "
                                    "relnamespace = 'public'::regnamespace and relkind = 'r' "
                                    "and relname in (%1)")
                         .arg(quoted.join(QStringLiteral(", "))));
    query.open();
    QStringList present;
    for (; !query.eof(); query.next())
        present << query.fieldText(QStringLiteral("name"));
    query.close();
    // Compared in lower case, as the names were asked for, but returned as tableNames() spells
    // them, so that callers can look for a constant such as MarksTable.
    QStringList missing;
    for (const QString& name : tableNames())
        if (!present.contains(name.toLower()))
            missing << name;
    return missing;
}

// notSetAside() names the marks table, and a statement that names a table the database lacks
// fails; this tells beforehand whether the condition can be used.
bool setAsideKnown(Query& query) {
    return !missingTables(query).contains(MarksTable);
}

// Returns the statements and leaves running them to the caller; `query` is used only to see which
// tables exist, since a delete from an absent table would fail. Each delete fires the trail's
// triggers, so a mark or case that goes leaves a line of its removal. The table's own name serves
// as the key alias, because the delete gives it no other.
QStringList forgetGoneRatings(Query& query) {
    const QStringList missing = missingTables(query);
    QStringList statements;
    for (const QString& table : {MarksTable, CasesTable})
        if (!missing.contains(table))
            statements << QStringLiteral("delete from score.dbo.%1 where not exists (select 1 "
                                         "from score.dbo.Scores as s where %2)")
                              .arg(table, sameRating(QStringLiteral("s"), table));
    return statements;
}

namespace {

// Both the index of low ratings and the condition of the statements meant to use it come from
// here, so the two cannot drift apart. A changed MaxLowScore does not alter an index already made,
// and hasIndex() does not compare the condition.
QString lowScoreAtMost(const QString& column) {
    return QStringLiteral("%1 <= %2").arg(column).arg(MaxLowScore);
}

// The keys of the index `name` (LowRatingsIndex or MemberIndex).
QStringList indexKeys(const QString& name) {
    // An index serves a search from its first key onwards: this one finds a staff member's ratings
    // and, within them, a time. Every name other than MemberIndex gets the keys of the low
    // ratings.
    if (name == MemberIndex)
        return {QStringLiteral("sWkNum"), QStringLiteral("dtDateTime"), QStringLiteral("sClIP")};
    return {QStringLiteral("iWkScore"), QStringLiteral("dtDateTime")};
}

// The columns PostgreSQL keeps beside the keys of the index `name`: with those of the index of
// low ratings the list of cases counts every case in the index alone and reads only the ratings
// it shows. The embedded store reads each rating of the index from the table either way.
QStringList includedColumns(const QString& name) {
    if (name == LowRatingsIndex)
        return {QStringLiteral("sWkNum"), QStringLiteral("sClIP"), QStringLiteral("sWkJobNum")};
    return {};
}

// How many columns the index `name` holds on PostgreSQL: an index of the name with fewer was
// made by an earlier version.
int postgresColumns(const QString& name) {
    // LowRatingsIndex has 2 keys and 3 included columns, which makes 5; MemberIndex has 3 keys and
    // nothing included, which makes 3. A column added to either list changes the number, so
    // existing indexes then count as missing and are built again by addMissingIndexes().
    return int(indexKeys(name).size() + includedColumns(name).size());
}

// The statement that makes the index `name` (LowRatingsIndex or MemberIndex); `how`: "" or
// "concurrently"; `scores`: the table's name as the statement needs it.
QString makeIndex(EngineKind engine, const QString& name, const QString& how,
                  const QString& scores) {
    const QString comma = QStringLiteral(", ");
    // SQLite has no "include" clause, so the part stays empty there, as it does for an index
    // without included columns.
    const QString included =
        engine == EngineKind::PostgreSql && !includedColumns(name).isEmpty()
            ? QStringLiteral(" include (%1)").arg(includedColumns(name).join(comma))
            : QString();
    // Makes a partial index: ratings above the limit take no room in it, and storing one does not
    // touch it.
    const QString condition =
        name == LowRatingsIndex
            ? QStringLiteral(" where ") + lowScoreAtMost(QStringLiteral("iWkScore"))
            : QString();
    // For MemberIndex on Scores with an empty `how` this gives "create index", "if not exists",
    // the name and "on Scores(sWkNum, dtDateTime, sClIP)", with nothing after the bracket. The
    // extra blank that an empty `how` leaves does no harm.
    return QStringLiteral("create index %1 if not exists %2 on %3(%4)%5%6")
        .arg(how, name, scores, indexKeys(name).join(comma), included, condition);
}

const QStringList& indexNames() {
    static const QStringList names{MemberIndex, LowRatingsIndex};
    return names;
}

// Each statement on its own, outside a transaction, as a build beside the writers must be.
void runEach(Query& query, const QStringList& statements) {
    for (const QString& statement : statements) {
        query.setSql(statement);
        query.execute();
    }
}

} // namespace

// Part of the batch that makes score, run just after its tables are created. Scores is still empty
// then, so there are no writers to build beside and "concurrently" is not needed.
QStringList indexDefinitions(EngineKind engine) {
    QStringList statements;
    for (const QString& name : indexNames())
        statements << makeIndex(engine, name, QString(), QStringLiteral("Scores"));
    return statements;
}

QString lowRatingsCondition(const QString& alias) {
    // Written as the index's own condition: the engines use a partial index only for a
    // statement whose conditions include it.
    return lowScoreAtMost(alias + QStringLiteral(".iWkScore"));
}

// On the embedded store the name alone decides. PostgreSQL must also report the index as valid,
// which it is not after a concurrent build that failed, and with the expected number of columns;
// indnatts counts keys and included columns together.
bool hasIndex(Query& query, const QString& name) {
    if (query.engine() == EngineKind::Embedded)
        query.setSql(QStringLiteral("select count(*) as found from score.dbo.sqlite_master "
                                    "where type = 'index' and lower(name) = '%1'")
                         .arg(name.toLower()));
    else
        query.setSql(QStringLiteral("select count(*) as found from score.dbo.pg_index as i join "
                                    "score.dbo.pg_class as c on c.oid = i.indexrelid where "
                                    "c.relnamespace = 'public'::regnamespace and c.relname = '%1' "
                                    "and i.indisvalid and i.indnatts = %2")
                         .arg(name.toLower())
                         .arg(postgresColumns(name)));
    // A count without grouping gives one row even when nothing matches, so the field can be read
    // without testing eof() first.
    query.open();
    const bool found = query.fieldInt(QStringLiteral("found")) > 0;
    query.close();
    return found;
}

// On PostgreSQL "missing" includes an index that is there under its name but is invalid or has
// another number of columns, so creating it with "if not exists" alone would do nothing.
QStringList missingIndexes(Query& query) {
    QStringList missing;
    for (const QString& name : indexNames())
        if (!hasIndex(query, name))
            missing << name;
    return missing;
}

// Brings an existing database up to the present indexes. The embedded store gets one batch, in
// which "if not exists" passes over what is there. PostgreSQL gets single statements, and only for
// the indexes that missingIndexes() names, so a database already up to date rebuilds nothing.
void addMissingIndexes(Query& query) {
    const QString scores = QStringLiteral("score.dbo.Scores");
    if (query.engine() == EngineKind::Embedded) {
        QStringList statements;
        for (const QString& name : indexNames())
            statements << makeIndex(query.engine(), name, QString(), scores);
        statements << QStringLiteral("drop index if exists score.dbo.%1").arg(EarlierMemberIndex);
        query.setSql(QString());
        query.executeBatch(statements);
        return;
    }
    // What an interrupted build left is there, unusable, and would be taken for the index.
    for (const QString& name : missingIndexes(query))
        runEach(query, {QStringLiteral("drop index concurrently if exists score.dbo.%1").arg(name),
                        makeIndex(query.engine(), name, QStringLiteral("concurrently"), scores)});
    // Dropped last, once the present indexes are built, so that searches by staff member are not
    // left without an index during the build. On a database that no longer has it the statement
    // does nothing.
    runEach(
        query,
        {QStringLiteral("drop index concurrently if exists score.dbo.%1").arg(EarlierMemberIndex)});
}

// True for a rating without a mark and for one whose mark has setAside off; only a mark that is on
// excludes it. `alias` must not be "m": inside the subquery that name means the mark, which would
// then be compared with itself.
QString notSetAside(const QString& alias, const QString& marksTable) {
    return QStringLiteral("not exists (select 1 from %1 as m where m.setAside and %2)")
        .arg(marksTable, sameRating(alias, QStringLiteral("m")));
}

// All three columns together identify a rating. The embedded store compares the time as text, so
// "2024-05-01 09:30:00" and "2024-05-01 09:30:00.000" are different keys there; a mark or case
// must carry the time exactly as Scores has it.
QString sameRating(const QString& alias, const QString& keyAlias) {
    return QStringLiteral("%1.sWkNum = %2.sWkNum and %1.sClIP = %2.sClIP and "
                          "%1.dtDateTime = %2.dtDateTime")
        .arg(alias, keyAlias);
}

} // namespace FollowUp
