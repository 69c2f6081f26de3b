/*
 * Sets up and inspects the database score for tests, on either back end. A DbBackend supplies the
 * connection strings with which the fixtures change score through Query, while selects open a
 * RawConnection, so they read what a separate program would find stored. The fixtures build on one
 * another: an initialised score is an empty one plus a batch, and an empty one starts with a drop.
 * The embedded store's folder is kept between calls and tied to the running data row, so a back
 * end has to be asked for inside the row that uses it.
 */
#include "DbBackends.h"

#include "Database.h"
#include "Errors.h"
#include "Query.h"
#include "RatingSummary.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

namespace {

const QString kSqlite = QStringLiteral("sqlite");
const QString kPostgres = QStringLiteral("postgres");

// The embedded store's folder of the running test function and data row. A new row gets a new
// folder; the previous one is removed with its files.
QString freshStoreFolderForCurrentTest() {
    static std::unique_ptr<QTemporaryDir> dir;
    static QString owner;
    const QString key =
        QString::fromLatin1(QTest::currentTestFunction() ? QTest::currentTestFunction() : "") +
        QLatin1Char('/') +
        QString::fromLatin1(QTest::currentDataTag() ? QTest::currentDataTag() : "");
    // For function thing on row sqlite the key is "thing/sqlite". Asking again in that row keeps
    // the folder and its files; any other key replaces it.
    if (!dir || owner != key) {
        dir = std::make_unique<QTemporaryDir>();
        owner = key;
        if (!dir->isValid())
            qFatal("Cannot make a temporary folder for the embedded store: %s",
                   qPrintable(dir->errorString()));
    }
    return dir->path();
}

DbBackend postgresBackend() {
    DbBackend db;
    db.name = kPostgres;
    db.engine = EngineKind::PostgreSql;
    db.serverIP = qEnvironmentVariable("RATING_TEST_PG");
    db.user = qEnvironmentVariable("RATING_TEST_PG_USER");
    db.password = qEnvironmentVariable("RATING_TEST_PG_PASSWORD");
    // A missing address is only recorded here, so that the caller can choose between skipping and
    // failing the row.
    if (db.serverIP.isEmpty()) {
        db.available = false;
        db.unavailableReason =
            QStringLiteral("No PostgreSQL server for the tests: set RATING_TEST_PG (host:port), "
                           "RATING_TEST_PG_USER and RATING_TEST_PG_PASSWORD, or run ./test.sh");
    }
    return db;
}

// Sets the text and the values but runs nothing: the caller still has to execute the query.
void runOn(Query& query, const QString& sql, const Bindings& bindings) {
    query.setSql(sql);
    for (const auto& [name, value] : bindings)
        query.bind(name, value);
}

} // namespace

QString DbBackend::serverConnStr() const {
    return ServerConnStr(serverIP, user, password);
}
QString DbBackend::dbConnStr() const {
    return DbConnStr(serverIP, user, password);
}

QStringList backendNames() {
    return {kSqlite, kPostgres};
}

void addBackendColumn() {
    QTest::addColumn<QString>("backend");
}

void addBackendRows() {
    for (const QString& name : backendNames())
        QTest::newRow(qPrintable(name)) << name;
}

namespace DbBackends {

DbBackend backend(const QString& name) {
    if (name == kPostgres)
        return postgresBackend();
    // A mistyped name ends the program instead of quietly testing the embedded store.
    if (name != kSqlite)
        qFatal("Unknown database back end '%s'", qPrintable(name));
    DbBackend db;
    db.name = kSqlite;
    db.engine = EngineKind::Embedded;
    db.serverIP = freshStoreFolderForCurrentTest();
    db.user = QStringLiteral("sa");
    return db;
}

DbBackend current() {
    const void* data = QTest::qData("backend", qMetaTypeId<QString>());
    return backend(*static_cast<const QString*>(data));
}

// Letter case is ignored, so "TRUE" counts too, but "1" or an unset variable does not.
bool missingServerFails() {
    return qEnvironmentVariable("CI").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

} // namespace DbBackends

void dropScoreIfPresent(const DbBackend& db) {
    Query query;
    query.setConnStr(db.serverConnStr());
    if (Database::probeScore(query))
        Database::dropScore(query);
}

void createEmptyScore(const DbBackend& db) {
    // Rows on PostgreSQL share one server, so a score left by an earlier row has to go before a
    // new one is created.
    dropScoreIfPresent(db);
    Query query;
    query.setConnStr(db.serverConnStr());
    Database::createScore(query);
}

void createInitialisedScore(const DbBackend& db) {
    createEmptyScore(db);
    Query query;
    query.setConnStr(db.dbConnStr());
    Database::initialiseScore(query);
}

void dropScoreCheck(const DbBackend& db) {
    Query query;
    query.setConnStr(db.dbConnStr());
    query.setSql(QString());
    // The embedded store holds the check as two triggers, and one left behind would still guard
    // its kind of write; PostgreSQL has a single constraint. With "if exists", a check already
    // gone is no error.
    query.executeBatch(
        db.engine == EngineKind::Embedded
            ? QStringList{QStringLiteral("drop trigger if exists tr_scores_score_insert"),
                          QStringLiteral("drop trigger if exists tr_scores_score_update")}
            : QStringList{
                  QStringLiteral("alter table Scores drop constraint if exists ck_scores_score")});
}

void removeRatingSummary(const DbBackend& db) {
    Query query;
    query.setConnStr(db.dbConnStr());
    RatingSummary::remove(query);
    dropScoreCheck(db);
}

int execOnScore(const DbBackend& db, const QString& sql, const Bindings& bindings) {
    Query query;
    query.setConnStr(db.dbConnStr());
    runOn(query, sql, bindings);
    query.execute();
    return query.rowsAffected();
}

RawConnection::RawConnection(const DbBackend& db) {
    static int opened = 0;
    // Qt registers connections by name, and adding a name again replaces the earlier connection.
    // The counter keeps objects that live at the same time apart.
    name_ = QStringLiteral("raw-connection-%1").arg(++opened);
    QSqlDatabase connection;
    if (db.engine == EngineKind::Embedded) {
        connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        // mode=rw: a missing score is an error, never made afresh.
        connection.setDatabaseName(
            QUrl::fromLocalFile(embeddedScoreFile(db.serverIP)).toString(QUrl::FullyEncoded) +
            QStringLiteral("?mode=rw"));
        // Without QSQLITE_OPEN_URI the name set above would be taken as a plain file name and its
        // mode ignored. The timeout waits up to 10 seconds for another connection's lock.
        connection.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=10000"));
    } else {
        connection = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
        // "localhost:5432" splits into host "localhost" and port 5432.
        connection.setHostName(db.serverIP.section(u':', 0, 0));
        connection.setPort(db.serverIP.section(u':', 1).toInt());
        connection.setUserName(db.user);
        connection.setPassword(db.password);
        connection.setDatabaseName(QStringLiteral("score"));
    }
    if (!connection.open()) {
        const QString error = connection.lastError().text();
        // The destructor does not run after a throwing constructor, so the name is removed here.
        // Qt wants no handle left at that point, hence the reset first, and the error text is
        // copied before it.
        connection = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
        throw DatabaseError(error);
    }
}

RawConnection::~RawConnection() {
    // The false keeps Qt from reopening the connection just to close it. Handles obtained from
    // database() must be gone by now.
    QSqlDatabase::database(name_, false).close();
    QSqlDatabase::removeDatabase(name_);
}

QSqlDatabase RawConnection::database() const {
    return QSqlDatabase::database(name_, false);
}

QList<QVariantList> selectOnScore(const DbBackend& db, const QString& sql,
                                  const Bindings& bindings) {
    const RawConnection connection(db);
    QList<QVariantList> rows;
    {
        // The inner block destroys the query and its handle before the connection is removed; the
        // rows hold their own values.
        QSqlQuery query(connection.database());
        query.setForwardOnly(true);
        bool ok = query.prepare(sql);
        for (const auto& [name, value] : bindings)
            query.bindValue(name, value);
        // After a failed prepare nothing is executed, so lastError() still tells why the prepare
        // failed.
        ok = ok && query.exec();
        if (!ok)
            throw DatabaseError(query.lastError().text());
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < query.record().count(); ++i)
                row << query.value(i);
            rows << row;
        }
    }
    return rows;
}

QVariant scalarOnScore(const DbBackend& db, const QString& sql, const Bindings& bindings) {
    const QList<QVariantList> rows = selectOnScore(db, sql, bindings);
    if (rows.isEmpty() || rows.first().isEmpty())
        return {};
    return rows.first().first();
}

int countOnScore(const DbBackend& db, const QString& sql, const Bindings& bindings) {
    // No row, or a value that is not a number, also gives 0.
    return scalarOnScore(db, sql, bindings).toInt();
}
