#pragma once

#include "ConnStr.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtTest/QTest>
#include <utility>

// The two database back ends every database test runs on: the embedded store (SQLite) in a fresh
// temporary folder per test, and the PostgreSQL server named by the environment:
//   RATING_TEST_PG           "host:port" of the server
//   RATING_TEST_PG_USER      a login role with CREATEDB
//   RATING_TEST_PG_PASSWORD  its password
// Without RATING_TEST_PG the PostgreSQL rows are skipped, except under CI=true where they fail.
//
// Typical use:
//   void tst_x::thing_data() { addBackendColumn(); addBackendRows(); }
//   void tst_x::thing() {
//       FETCH_BACKEND(db);               // skips or fails the row when the server is missing
//       createInitialisedScore(db);      // a fresh score with the three tables and seed jobs
//       execOnScore(db, "insert into WkInfo (wkNum, wkName) values (:n, :m)",
//                   {{":n", "001"}, {":m", "Ann"}});
//       ...
//   }
// Tables that combine the engines with cases of their own:
//   addBackendColumn(); QTest::addColumn<int>("n");
//   for (const QString& b : backendNames()) QTest::newRow(qPrintable(b + ": one")) << b << 1;

struct DbBackend {
    QString name; // "sqlite" or "postgres"
    EngineKind engine = EngineKind::Embedded;
    QString serverIP;      // the server address as the user types it (key IP, Edit1)
    QString user;          // login (unused by the embedded store)
    QString password;      // password (unused by the embedded store)
    bool available = true; // false: PostgreSQL without RATING_TEST_PG
    QString unavailableReason;

    QString serverConnStr() const; // ServerConnStr(serverIP, user, password)
    QString dbConnStr() const;     // DbConnStr(serverIP, user, password)
};

// The names of the back ends, in row order: "sqlite", "postgres".
QStringList backendNames();
// Adds the QString column "backend" to the current test's data table.
void addBackendColumn();
// Adds one row per back end, tagged with its name (after addBackendColumn()).
void addBackendRows();

namespace DbBackends {
// The back end named `name`. The embedded store gets a fresh temporary folder for each test
// function and data row (the same folder when asked again within one of them).
DbBackend backend(const QString& name);
// The back end of the current data row's "backend" column.
DbBackend current();
// True when a missing PostgreSQL server must fail the test (CI=true).
bool missingServerFails();
} // namespace DbBackends

// Declares `var` as the back end of the current data row. An unavailable back end skips the row,
// or fails it under CI=true.
#define FETCH_BACKEND(var)                                                                         \
    const DbBackend var = DbBackends::current();                                                   \
    do {                                                                                           \
        if (!var.available) {                                                                      \
            if (DbBackends::missingServerFails())                                                  \
                QFAIL(qPrintable(var.unavailableReason));                                          \
            QSKIP(qPrintable(var.unavailableReason));                                              \
        }                                                                                          \
    } while (false)

// Same for a back end chosen by name, e.g. in a loop over backendNames().
#define REQUIRE_BACKEND(var, name)                                                                 \
    const DbBackend var = DbBackends::backend(name);                                               \
    do {                                                                                           \
        if (!var.available) {                                                                      \
            if (DbBackends::missingServerFails())                                                  \
                QFAIL(qPrintable(var.unavailableReason));                                          \
            QSKIP(qPrintable(var.unavailableReason));                                              \
        }                                                                                          \
    } while (false)

// Fixtures. Each throws DatabaseError on failure; wrap a call in QVERIFY_THROWS_NO_EXCEPTION to
// have the failure reported with its text as a failed test instead of ending the program.
using Bindings = QList<std::pair<QString, QVariant>>;

// Drops the database score when it exists (closing this process's pooled connections to it).
void dropScoreIfPresent(const DbBackend& db);
// A fresh, empty database score (dropped first when present): no tables.
void createEmptyScore(const DbBackend& db);
// A fresh database score with the initialisation batch run: three tables, three seed jobs.
void createInitialisedScore(const DbBackend& db);
// Takes the check of the scores (RatingSummary.h) out of score: a score that is no number from 0
// to 5 can then be stored, as versions before the check let it be.
void dropScoreCheck(const DbBackend& db);
// Takes the summary of the ratings (RatingSummary.h) and the check of the scores out of score:
// score is then laid out as versions before the summary laid it out.
void removeRatingSummary(const DbBackend& db);
// Runs one statement on score (database form) and returns the rows it affected.
int execOnScore(const DbBackend& db, const QString& sql, const Bindings& bindings = {});
// Runs one select on score, on a connection of its own outside the programs' pool, and returns
// its rows, each a list of the column values in order.
QList<QVariantList> selectOnScore(const DbBackend& db, const QString& sql,
                                  const Bindings& bindings = {});
// The first column of the first row of a select on score (an invalid QVariant when no row).
QVariant scalarOnScore(const DbBackend& db, const QString& sql, const Bindings& bindings = {});
// The count a "select count(*) ..." on score gives.
int countOnScore(const DbBackend& db, const QString& sql, const Bindings& bindings = {});

// A connection to score of its own, outside the programs' pool, as another program has one:
// open while it lives. Throws DatabaseError when score cannot be opened (it is never created).
class RawConnection {
public:
    explicit RawConnection(const DbBackend& db);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    QSqlDatabase database() const;

private:
    QString name_;
};
