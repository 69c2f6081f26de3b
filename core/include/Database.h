#pragma once

#include "ConnStr.h"

#include <QString>
#include <QStringList>

class Query;

// The operations whose statements differ by engine. Each runs through `query` with the connection
// string already set on it, and leaves the statement it ran in query.sql(); the query is closed
// afterwards. On the embedded store the server-level operations work on the store's file.
namespace Database {

// The probe for the database score, in the server form. True when it exists; throws when the
// server cannot be reached or refuses the login.
bool probeScore(Query& query);
// "create database score" (fails when it exists) and "drop database score" (fails when absent).
void createScore(Query& query);
void dropScore(Query& query);
// The login that admin/kiosk-role.sql makes on a PostgreSQL server for the kiosks: it may only
// read the jobs and the staff, and read and add ratings.
inline const QString KioskRole = QStringLiteral("staff_rating_kiosk");

// The initialisation batch in the database form: the three tables, the three seed jobs, the
// index for the kiosk's look-up and the summary of the ratings (RatingSummary.h), as one
// transaction: all of it or nothing. On PostgreSQL, where the server has the kiosks' login, that
// login gets its rights on the new database again.
void initialiseScore(Query& query);
// The statements of that batch, in the order they run: every statement a new database gets.
QStringList initialisationBatch(EngineKind engine);
// The number of catalogue entries of score named Jobs, Scores or WkInfo, in the server form.
// Throws when score does not exist.
int countRatingTables(Query& query);

} // namespace Database
