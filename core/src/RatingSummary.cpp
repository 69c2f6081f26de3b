#include "RatingSummary.h"

#include "EngineSql.h"
#include "Errors.h"
#include "FollowUp.h"
#include "Query.h"
#include "RatingSummarySql.h"

namespace RatingSummary {

// --- What the engines' statements share ---------------------------------------------------------

namespace {

QStringList figureColumnList() {
    return QStringList{RatingsColumn, TotalColumn} + scoreCounts() + QStringList{LastRatingColumn};
}

} // namespace

QStringList scoreCounts() {
    QStringList counts;
    for (int score = 0; score <= 5; ++score)
        counts << scoreCountColumn(score);
    return counts;
}

QString columnsOf(const Level& level) {
    return level.period + QStringLiteral(", sWkNum, sWkJobNum, ") +
           figureColumnList().join(QStringLiteral(", "));
}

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
    QStringList changes;
    for (const char* column : {"setAside", "sWkNum", "sClIP", "dtDateTime"})
        changes << QStringLiteral("old.%1 %2 new.%1")
                       .arg(QLatin1String(column), EngineSql::distinctFrom(engine));
    return changes.join(QStringLiteral(" or "));
}

QString quotedList(const QStringList& names) {
    QStringList quoted;
    for (const QString& name : names)
        quoted << QLatin1Char('\'') + name.toLower() + QLatin1Char('\'');
    return quoted.join(QStringLiteral(", "));
}

QString joined(const QStringList& parts, const char* separator) {
    return parts.join(QLatin1String(separator));
}

// --- Running them -------------------------------------------------------------------------------

namespace {

const EngineStatements& statementsOf(EngineKind engine) {
    return engine == EngineKind::Embedded ? Embedded::statements() : Postgres::statements();
}

const EngineStatements& statementsOf(Query& query) {
    return statementsOf(query.engine());
}

void runBatch(Query& query, const QStringList& statements) {
    query.setSql(QString());
    query.executeBatch(statements);
}

// Runs what `statements` holds; nothing when it is empty.
void runIfAny(Query& query, const QStringList& statements) {
    if (!statements.isEmpty())
        runBatch(query, statements);
}

// Whether the one row of the select `statement` says `finished`.
bool finished(Query& query, const QString& statement) {
    query.setSql(statement);
    query.open();
    const bool finished = query.fieldInt(QStringLiteral("finished")) > 0;
    query.close();
    return finished;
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
    query.setSql(statementsOf(engine).parts());
    query.open();
    Parts parts;
    parts.tables = query.fieldInt(QStringLiteral("tables"));
    // The embedded store has no rights of its own: the login reads what is there.
    parts.readable =
        engine == EngineKind::Embedded ? parts.tables : query.fieldInt(QStringLiteral("readable"));
    parts.triggers = query.fieldInt(QStringLiteral("triggers"));
    parts.buildingTriggers = query.fieldInt(QStringLiteral("building"));
    parts.build = query.fieldInt(QStringLiteral("build")) > 0;
    parts.markAware = query.fieldInt(QStringLiteral("markAware"));
    parts.marks = query.fieldInt(QStringLiteral("marks")) > 0;
    parts.markTriggers = query.fieldInt(QStringLiteral("markTriggers"));
    query.close();
    const QString buildFinished = statementsOf(engine).buildFinished();
    if (parts.build && !buildFinished.isEmpty())
        parts.finished = finished(query, buildFinished);
    return parts;
}

qint64 ratingCount(Query& query) {
    query.setSql(QStringLiteral("select count(*) as ratings from Scores"));
    query.open();
    const qint64 count = query.fieldText(QStringLiteral("ratings")).toLongLong();
    query.close();
    return count;
}

// The check of the scores where it is added apart from the build: best done where the ratings may
// be held for a moment; tried again at the build's end and at the next start.
void tryLateScoreCheck(Query& query) {
    try {
        runIfAny(query, statementsOf(query).lateScoreCheck());
    } catch (const DatabaseError&) {
    }
}

// Once a build has counted the last rating, the triggers count every rating again.
void finishBuild(Query& query) {
    runBatch(query, statementsOf(query).finish());
    tryLateScoreCheck(query);
}

} // namespace

// --- The summary --------------------------------------------------------------------------------

QString scoreCountColumn(int score) {
    return QStringLiteral("score%1").arg(score);
}

QStringList definition(EngineKind engine) {
    return FollowUp::definition(engine) + statementsOf(engine).definition();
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
    query.setSql(statementsOf(query).progress());
    query.open();
    const double reached = query.fieldText(QStringLiteral("reached")).toDouble();
    const double whole = query.fieldText(QStringLiteral("whole")).toDouble();
    query.close();
    // Ratings stored meanwhile may push the count past the whole: not done until it is.
    return whole > 0 ? qBound(0.0, reached / whole, 0.99) : 0.99;
}

void startBuild(Query& query) {
    const qint64 total = ratingCount(query);
    runBatch(query, statementsOf(query).start(total));
    tryLateScoreCheck(query);
}

bool buildStep(Query& query, int rows, int limitMs) {
    const EngineStatements& statements = statementsOf(query);
    switch (state(query)) {
    case State::Complete:
        // A finished build may leave its row for a while; it goes now.
        runIfAny(query, statements.dropBuild());
        return true;
    case State::Building:
        break;
    case State::Missing:
    case State::Damaged:
    case State::Unreadable:
        throw DatabaseError(QStringLiteral("No summary of the ratings is being built."));
    }
    if (!finished(query, statements.stepTaken())) {
        runBatch(query, statements.step(rows, limitMs));
        if (!finished(query, statements.stepTaken()))
            return false;
    }
    finishBuild(query);
    return state(query) == State::Complete;
}

void build(Query& query) {
    startBuild(query);
    while (!buildStep(query, 0)) {
    }
    const EngineStatements& statements = statementsOf(query);
    runIfAny(query, statements.dropBuild());
    if (const QString analyse = statements.analyse(); !analyse.isEmpty()) {
        query.setSql(analyse);
        query.execute();
    }
}

void addFollowUp(Query& query) {
    if (FollowUp::missingTables(query).isEmpty())
        return;
    const EngineStatements& statements = statementsOf(query);
    const QStringList followUp = FollowUp::definition(query.engine());
    runBatch(query, state(query) == State::Complete && partsOf(query).markAware == 0
                        ? statements.withMarkAwareTriggers(followUp)
                        : followUp);
}

void remove(Query& query) {
    runBatch(query, statementsOf(query).remove());
}

void executeRatingsBatch(Query& query, const QStringList& statements) {
    try {
        query.executeBatch(statements);
    } catch (const DatabaseError&) {
        // Only the embedded store compiles the summary's triggers into the statements that
        // change ratings, and so fails them when a summary table is gone.
        const QStringList dropTriggers = statementsOf(query).dropTriggers();
        if (dropTriggers.isEmpty())
            throw;
        // Keeps what the caller bound: the batch runs again with the same values.
        Query look;
        look.setConnStr(query.connStr());
        if (state(look) != State::Damaged)
            throw;
        runBatch(look, dropTriggers);
        query.executeBatch(statements);
    }
}

} // namespace RatingSummary
