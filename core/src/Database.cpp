#include "Database.h"

#include "ConnectionPool.h"
#include "Engines.h"
#include "FollowUp.h"
#include "Query.h"
#include "RatingSummary.h"

#include <QStringList>

namespace Database {
namespace {

// The initialisation batch of the embedded store. SQLite enforces no declared length, so each
// text column checks its own; NOCASE makes keys and comparisons ignore case.
QStringList embeddedBatch() {
    return {
        QStringLiteral(
            "create table Jobs("
            "sJobNum TEXT COLLATE NOCASE primary key not null check(length(sJobNum) <= 50),"
            "sJobName TEXT COLLATE NOCASE not null check(length(sJobName) <= 50))"),
        QStringLiteral(
            "create table WkInfo("
            "sWkNums TEXT COLLATE NOCASE primary key not null check(length(sWkNums) <= 50),"
            "sWkName TEXT COLLATE NOCASE not null check(length(sWkName) <= 50),"
            "sWkSex TEXT COLLATE NOCASE not null check(length(sWkSex) <= 50),"
            "sWkJobNum TEXT COLLATE NOCASE not null check(length(sWkJobNum) <= 50),"
            "WkPhoto BLOB)"),
        QStringLiteral("create table Scores("
                       "sWkNum TEXT COLLATE NOCASE not null check(length(sWkNum) <= 50),"
                       "sWkJobNum TEXT COLLATE NOCASE not null check(length(sWkJobNum) <= 50),"
                       "iWkScore NUMERIC not null,"
                       "sClIP TEXT COLLATE NOCASE not null check(length(sClIP) <= 50),"
                       "sMemo TEXT,"
                       "dtDateTime TEXT not null)"),
    };
}

// The initialisation batch of PostgreSQL. Every text column takes a case-insensitive collation:
// the programs write table and column names and compare numbers and titles without regard to
// case.
QStringList postgresBatch() {
    return {
        QStringLiteral("create collation if not exists ci "
                       "(provider = icu, locale = 'und-u-ks-level2', deterministic = false)"),
        QStringLiteral("create table Jobs("
                       "sJobNum varchar(50) collate ci primary key not null,"
                       "sJobName varchar(50) collate ci not null)"),
        QStringLiteral("create table WkInfo("
                       "sWkNums varchar(50) collate ci primary key not null,"
                       "sWkName varchar(50) collate ci not null,"
                       "sWkSex varchar(50) collate ci not null,"
                       "sWkJobNum varchar(50) collate ci not null,"
                       "WkPhoto bytea)"),
        // A JPEG does not compress; the server would try on every photo stored.
        QStringLiteral("alter table WkInfo alter column WkPhoto set storage external"),
        QStringLiteral("create table Scores("
                       "sWkNum varchar(50) collate ci not null,"
                       "sWkJobNum varchar(50) collate ci not null,"
                       "iWkScore numeric(18,2) not null,"
                       "sClIP varchar(50) collate ci not null,"
                       "sMemo text collate ci,"
                       "dtDateTime timestamp(3) not null)"),
    };
}

// Job and staff numbers are unique whatever their trailing blanks, which the comparisons of the
// programs' statements ignore: "01" and "01 " would be two jobs that look the same in every list.
// PostgreSQL's case-insensitive collation makes them unique regardless of case as well; SQLite's
// NOCASE does so for the Latin letters.
QStringList embeddedKeyIndexes() {
    return {
        QStringLiteral("create unique index ux_jobs_number on Jobs(rtrim(sJobNum) collate nocase)"),
        QStringLiteral(
            "create unique index ux_wkinfo_number on WkInfo(rtrim(sWkNums) collate nocase)"),
    };
}

QStringList postgresKeyIndexes() {
    return {
        QStringLiteral("create unique index ux_jobs_number on Jobs(rtrim(sJobNum))"),
        QStringLiteral("create unique index ux_wkinfo_number on WkInfo(rtrim(sWkNums))"),
    };
}

// The same on both engines: the kiosk's repeat check looks ratings up by staff member, time and
// address, the follow-up finds the low ratings by score and time (FollowUp.h). The index names are
// none of the three table names, which the statistics check counts.
QStringList indexAndSeeds(EngineKind engine) {
    return FollowUp::indexDefinitions(engine) +
           QStringList{
               QStringLiteral("insert into jobs values('001','收银员')"),
               QStringLiteral("insert into jobs values('002','网管')"),
               QStringLiteral("insert into jobs values('003','技术员')"),
           };
}

// The rights of the kiosks' own login (admin/kiosk-role.sql makes it, once, on the server) on a
// database score made again: they went with the database it was given them on. The owner of
// score, who runs the initialisation, may grant them on its own database and tables.
QString grantKioskRights() {
    return QStringLiteral("do $grant$ begin "
                          "if exists (select from pg_roles where rolname = '%1') then "
                          "revoke all on database score from public; "
                          "grant connect on database score to %1; "
                          "revoke create on schema public from public; "
                          "grant select on Jobs, WkInfo to %1; "
                          "grant select, insert on Scores to %1; "
                          "end if; end $grant$")
        .arg(KioskRole);
}

// Ends the sessions that other programs keep open on score without running a statement (the
// idle connections of their pools), which would otherwise make the server refuse the drop. A
// session in the middle of a statement is left alone, and the drop fails as it always did. The
// server shows the state of a session only to roles that may end it: the login's own sessions,
// and those of roles it is a member of.
void closeIdleSessionsOnScore(Query& query) {
    query.setSql(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity "
                                "where datname = 'score' and pid <> pg_backend_pid() "
                                "and state = 'idle'"));
    query.open();
    query.close();
}

} // namespace

bool probeScore(Query& query) {
    const ConnectionTarget& server = query.target();
    if (server.engine == EngineKind::Embedded) {
        query.setSql(QStringLiteral("find database score"));
        return Engines::embeddedScoreExists(server);
    }
    query.setSql(QStringLiteral("select datname from pg_database where datname = 'score'"));
    query.open();
    const bool found = !query.eof();
    query.close();
    return found;
}

void createScore(Query& query) {
    const ConnectionTarget& server = query.target();
    query.setSql(QStringLiteral("create database score"));
    if (server.engine == EngineKind::Embedded)
        Engines::createEmbeddedScore(server);
    else
        query.execute();
}

void dropScore(Query& query) {
    ConnectionTarget score = query.target();
    score.database = QStringLiteral("score");
    // Our own idle connections would keep the database in use (PostgreSQL refuses the drop) or
    // keep writing to a removed file (the embedded store).
    ConnectionPool::closeConnectionsTo(score);
    if (score.engine == EngineKind::Embedded) {
        query.setSql(QStringLiteral("drop database score"));
        Engines::dropEmbeddedScore(score);
        return;
    }
    closeIdleSessionsOnScore(query);
    query.setSql(QStringLiteral("drop database score"));
    query.execute();
}

QStringList initialisationBatch(EngineKind engine) {
    const bool embedded = engine == EngineKind::Embedded;
    return (embedded ? embeddedBatch() + embeddedKeyIndexes()
                     : postgresBatch() + postgresKeyIndexes()) +
           indexAndSeeds(engine) + RatingSummary::definition(engine) +
           (embedded ? QStringList() : QStringList{grantKioskRights()});
}

void initialiseScore(Query& query) {
    query.setSql(QString());
    query.executeBatch(initialisationBatch(query.engine()));
}

int countRatingTables(Query& query) {
    // Catalogue entries of any kind bearing one of the names, compared without regard to case.
    if (query.engine() == EngineKind::Embedded)
        query.setSql(QStringLiteral("select name from score.dbo.sqlite_master "
                                    "where lower(name) in ('jobs', 'scores', 'wkinfo')"));
    else
        query.setSql(QStringLiteral("select relname from score.dbo.pg_class "
                                    "where relnamespace = 'public'::regnamespace "
                                    "and lower(relname) in ('jobs', 'scores', 'wkinfo')"));
    query.open();
    const int count = query.recordCount();
    query.close();
    return count;
}

} // namespace Database
