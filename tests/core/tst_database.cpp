// The statements that differ by engine, each on the embedded store and on PostgreSQL: the life of
// the database score, the schema's rules for texts, and the kiosk's rating statements by the
// server's clock.

#include "ConnStr.h"
#include "Database.h"
#include "DbBackends.h"
#include "Errors.h"
#include "KioskSql.h"
#include "Query.h"
#include "SmallFileSystem.h"
#include "TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {

int countTables(const DbBackend& db) {
    Query query;
    query.setConnStr(db.serverConnStr());
    return Database::countRatingTables(query);
}

bool probe(const DbBackend& db) {
    Query query;
    query.setConnStr(db.serverConnStr());
    return Database::probeScore(query);
}

void initialise(const DbBackend& db) {
    Query query;
    query.setConnStr(db.dbConnStr());
    Database::initialiseScore(query);
}

QStringList jobs(const DbBackend& db) {
    QStringList rows;
    for (const QVariantList& row : selectOnScore(db, "select * from Jobs"))
        rows << row.at(0).toString() + "=" + row.at(1).toString();
    return rows;
}

// The server's clock, as the ratings take it: this computer's local time on the embedded store,
// the server's local time on PostgreSQL.
QDateTime serverNow(const DbBackend& db) {
    Query query;
    query.setConnStr(db.dbConnStr());
    query.setSql(db.engine == EngineKind::Embedded
                     ? "select strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') as servertime"
                     : "select localtimestamp(3) as servertime");
    query.open();
    return query.fieldDateTime("servertime");
}

// The kiosk's submission, the very statements it runs, of a rating of `wkNum` from `clientIp`:
// true when it was stored, false when a rating less than 30 minutes old refused it.
bool submit(const DbBackend& db, const QString& wkNum, const QString& clientIp) {
    Query query;
    query.setConnStr(db.dbConnStr());
    query.bind(":wkNum", wkNum);
    query.bind(":jobNum", "001");
    query.bind(":score", 5);
    query.bind(":clientIp", clientIp);
    query.bind(":memo", QString()); // nothing typed: stored as the empty text, not NULL
    query.executeBatch(KioskSql::storeRatingUnlessRecent(db.engine));
    return query.rowsAffected() > 0;
}

void insertRatingAt(const DbBackend& db, const QString& clientIp, const QDateTime& time) {
    execOnScore(db,
                "insert into Scores(sWkNum,sWkJobNum,iWkScore,sClIP,sMemo,dtDateTime) "
                "values('007','001',3,:ip,'',:time)",
                {{":ip", clientIp}, {":time", time}});
}

} // namespace

class tst_Database : public QObject {
    Q_OBJECT

private slots:
    void lifecycle_data() {
        addBackendColumn();
        addBackendRows();
    }
    void lifecycle();
    void initialisationIsAllOrNothing_data() {
        addBackendColumn();
        addBackendRows();
    }
    void initialisationIsAllOrNothing();
    void tableCountSeesEachName_data() {
        addBackendColumn();
        addBackendRows();
    }
    void tableCountSeesEachName();
    void unreachableServer_data();
    void unreachableServer();
    void textsIgnoreCase_data() {
        addBackendColumn();
        addBackendRows();
    }
    void textsIgnoreCase();
    void keysIgnoreTrailingBlanks_data();
    void keysIgnoreTrailingBlanks();
    void textLength_data();
    void textLength();
    void ratingTakesServerTime_data() {
        addBackendColumn();
        addBackendRows();
    }
    void ratingTakesServerTime();
    void thirtyMinutesByMinuteBoundaries_data() {
        addBackendColumn();
        addBackendRows();
    }
    void thirtyMinutesByMinuteBoundaries();
    void embeddedFilesArePrivate();
    void readOnlyStoreCanBeRead();
    void storeMadeByHandTakesWriteAheadLog();
    void dropEndsIdleSessionsOnly();
};

void tst_Database::lifecycle() {
    FETCH_BACKEND(db);
    QVERIFY_THROWS_NO_EXCEPTION(dropScoreIfPresent(db));
    QVERIFY(!probe(db));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, initialise(db)); // no database to connect to
    QVERIFY_THROWS_EXCEPTION(DatabaseError, countTables(db));

    Query query;
    query.setConnStr(db.serverConnStr());
    Database::createScore(query);
    QCOMPARE(query.sql(), QString("create database score"));
    QVERIFY(probe(db));
    QCOMPARE(countTables(db), 0);
    QVERIFY_THROWS_EXCEPTION(DatabaseError, Database::createScore(query));

    initialise(db);
    QCOMPARE(countTables(db), 3);
    QCOMPARE(jobs(db), QStringList({"001=收银员", "002=网管", "003=技术员"}));
    QCOMPARE(scalarOnScore(db, "select count(*) from WkInfo").toInt(), 0);
    QCOMPARE(scalarOnScore(db, "select count(*) from Scores").toInt(), 0);

    Database::dropScore(query);
    QCOMPARE(query.sql(), QString("drop database score"));
    QVERIFY(!probe(db));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, Database::dropScore(query));
}

void tst_Database::initialisationIsAllOrNothing() {
    FETCH_BACKEND(db);
    createInitialisedScore(db);
    execOnScore(db, "insert into jobs values('004','保安')");
    QVERIFY_THROWS_EXCEPTION(DatabaseError, initialise(db));
    QCOMPARE(countTables(db), 3);
    QCOMPARE(jobs(db), QStringList({"001=收银员", "002=网管", "003=技术员", "004=保安"}));

    // With one table gone, the batch still fails as a whole: no table and no seed is added.
    execOnScore(db, "drop table Scores");
    QVERIFY_THROWS_EXCEPTION(DatabaseError, initialise(db));
    QCOMPARE(countTables(db), 2);
    QCOMPARE(jobs(db).size(), 4);
}

void tst_Database::tableCountSeesEachName() {
    FETCH_BACKEND(db);
    createEmptyScore(db);
    execOnScore(db, "create table WKINFO(x int)");
    QCOMPARE(countTables(db), 1);
    execOnScore(db, "create table jobs(x int)");
    execOnScore(db, "create table other(x int)");
    QCOMPARE(countTables(db), 2);
}

void tst_Database::unreachableServer_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("serverIP"); // empty: the back end's own
    QTest::addColumn<QString>("password");
    QTest::newRow("sqlite: missing folder") << "sqlite"
                                            << "/nonexistent/rating"
                                            << "Zx81-secret";
    QTest::newRow("postgres: wrong password") << "postgres"
                                              << ""
                                              << "Zx81-secret";
    QTest::newRow("postgres: no server") << "postgres"
                                         << "127.0.0.1:1"
                                         << "Zx81-secret";
}

void tst_Database::unreachableServer() {
    FETCH_BACKEND(db);
    QFETCH(QString, serverIP);
    QFETCH(QString, password);
    const QString connStr =
        ServerConnStr(serverIP.isEmpty() ? db.serverIP : serverIP, db.user, password);
    Query query;
    query.setConnStr(connStr);
    try {
        Database::probeScore(query);
        QFAIL("the probe succeeded");
    } catch (const DatabaseError& error) {
        QVERIFY2(!error.text().contains(password), qPrintable(error.text()));
        QVERIFY2(!error.text().contains("Provider="), qPrintable(error.text()));
    }
    QVERIFY_THROWS_EXCEPTION(DatabaseError, Database::createScore(query));
}

void tst_Database::textsIgnoreCase() {
    FETCH_BACKEND(db);
    createInitialisedScore(db);
    execOnScore(db, "insert into Jobs values('a01','Cashier')");
    QVERIFY_THROWS_EXCEPTION(DatabaseError, execOnScore(db, "insert into jobs values('A01','x')"));
    execOnScore(db,
                "insert into WkInfo(sWkNums,sWkName,sWkSex,sWkJobNum) values('w1','N','0','A01')");
    QVERIFY_THROWS_EXCEPTION(DatabaseError,
                             execOnScore(db, "insert into WkInfo(sWkNums,sWkName,sWkSex,sWkJobNum) "
                                             "values('W1','M','1','a01')"));
    QCOMPARE(scalarOnScore(db, "select sJobNum from Jobs where sJobName=:n", {{":n", "CASHIER"}})
                 .toString(),
             QString("a01"));
    // The join of every staff list compares job numbers the same way.
    QCOMPARE(scalarOnScore(db, "select count(*) from wkinfo inner join jobs on "
                               "wkinfo.swkjobnum=jobs.sjobnum where jobs.sJobName='cashier'")
                 .toInt(),
             1);
}

void tst_Database::keysIgnoreTrailingBlanks_data() {
    addBackendColumn();
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("accepted");
    for (const QString& b : backendNames()) {
        QTest::newRow(qPrintable(b + ": job, trailing blank")) << b << "Jobs"
                                                               << "01"
                                                               << "01 " << false;
        QTest::newRow(qPrintable(b + ": job, case and blanks")) << b << "Jobs"
                                                                << "ab"
                                                                << "AB  " << false;
        QTest::newRow(qPrintable(b + ": job, leading blank")) << b << "Jobs"
                                                              << "01"
                                                              << " 01" << true;
        QTest::newRow(qPrintable(b + ": staff, trailing blank")) << b << "WkInfo"
                                                                 << "7"
                                                                 << "7 " << false;
        QTest::newRow(qPrintable(b + ": staff, blank inside")) << b << "WkInfo"
                                                               << "7 1"
                                                               << "71" << true;
    }
}

// Job and staff numbers that differ only by trailing blanks (or case) look the same in every list,
// so the database keeps them unique as the original server did.
void tst_Database::keysIgnoreTrailingBlanks() {
    FETCH_BACKEND(db);
    QFETCH(QString, table);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, accepted);
    createInitialisedScore(db);
    const QString insert =
        table == "Jobs"
            ? "insert into Jobs values(:n,'x')"
            : "insert into WkInfo(sWkNums,sWkName,sWkSex,sWkJobNum) values(:n,'N','0','001')";
    execOnScore(db, insert, {{":n", first}});
    if (accepted)
        QCOMPARE(execOnScore(db, insert, {{":n", second}}), 1);
    else
        QVERIFY_THROWS_EXCEPTION(DatabaseError, execOnScore(db, insert, {{":n", second}}));
}

void tst_Database::textLength_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("accepted");
    for (const QString& b : backendNames()) {
        QTest::newRow(qPrintable(b + ": 50 chinese")) << b << "sWkName" << 50 << true;
        QTest::newRow(qPrintable(b + ": 51 name")) << b << "sWkName" << 51 << false;
        QTest::newRow(qPrintable(b + ": 51 number")) << b << "sWkNums" << 51 << false;
        QTest::newRow(qPrintable(b + ": 51 sex")) << b << "sWkSex" << 51 << false;
    }
}

void tst_Database::textLength() {
    FETCH_BACKEND(db);
    QFETCH(QString, column);
    QFETCH(int, length);
    QFETCH(bool, accepted);
    createInitialisedScore(db);
    QMap<QString, QVariant> values{
        {"sWkNums", "001"}, {"sWkName", "N"}, {"sWkSex", "0"}, {"sWkJobNum", "001"}};
    values[column] = QString(length, QChar(0x5F20)); // 张
    const auto insert = [&] {
        execOnScore(db,
                    "insert into WkInfo(sWkNums,sWkName,sWkSex,sWkJobNum) "
                    "values(:sWkNums,:sWkName,:sWkSex,:sWkJobNum)",
                    {{":sWkNums", values["sWkNums"]},
                     {":sWkName", values["sWkName"]},
                     {":sWkSex", values["sWkSex"]},
                     {":sWkJobNum", values["sWkJobNum"]}});
    };
    if (accepted) {
        insert();
        QCOMPARE(scalarOnScore(db, "select " + column + " from WkInfo").toString(),
                 values[column].toString());
    } else {
        QVERIFY_THROWS_EXCEPTION(DatabaseError, insert());
        QCOMPARE(scalarOnScore(db, "select count(*) from WkInfo").toInt(), 0);
    }
}

void tst_Database::ratingTakesServerTime() {
    FETCH_BACKEND(db);
    createInitialisedScore(db);
    const QDateTime before = serverNow(db);
    QVERIFY(submit(db, "007", "192.168.1.20"));
    const QDateTime after = serverNow(db);

    Query query;
    query.setConnStr(db.dbConnStr());
    query.setSql("select * from scores");
    query.open();
    QCOMPARE(query.recordCount(), 1);
    QCOMPARE(query.fieldText("swknum"), QString("007"));
    QCOMPARE(query.fieldText("SWKJOBNUM"), QString("001"));
    QCOMPARE(query.fieldInt("iWkScore"), 5);
    QCOMPARE(query.fieldText("sClIP"), QString("192.168.1.20"));
    QVERIFY(!query.fieldIsNull("sMemo"));
    QCOMPARE(query.fieldText("sMemo"), QString(""));
    const QDateTime stored = query.fieldDateTime("dtDateTime");
    QVERIFY2(before <= stored && stored <= after, qPrintable(stored.toString(Qt::ISODateWithMs)));
    query.close();

    QVERIFY(!submit(db, "007", "192.168.1.20"));
    QVERIFY(submit(db, "008", "192.168.1.20"));
    QVERIFY(submit(db, "007", "192.168.1.21"));
    QCOMPARE(countOnScore(db, "select count(*) from Scores"), 3);
}

// datediff(mi, stored, now) < 30 counts minute boundaries: a rating is recent from the start of
// the minute 29 minutes before the current one on, the future included. Each case is a rating
// from an address of its own, and the kiosk's submission from that address is refused exactly
// when the rating is recent.
void tst_Database::thirtyMinutesByMinuteBoundaries() {
    FETCH_BACKEND(db);
    createInitialisedScore(db);
    for (int attempt = 0; attempt < 3; ++attempt) {
        execOnScore(db, "delete from Scores");
        QDateTime now = serverNow(db);
        if (now.time().second() >= 50) { // keep clear of the next minute
            QTest::qWait((61 - now.time().second()) * 1000);
            now = serverNow(db);
        }
        const QDateTime minuteStart(now.date(), QTime(now.time().hour(), now.time().minute()));
        const QList<std::tuple<QString, QDateTime, bool>> cases{
            {"now", now, true},
            {"edge in: 29 minutes before this minute", minuteStart.addSecs(-29 * 60), true},
            {"edge out: a moment earlier", minuteStart.addSecs(-29 * 60).addMSecs(-1), false},
            {"29 minutes", now.addSecs(-29 * 60), true},
            {"30 minutes", now.addSecs(-30 * 60), false},
            {"a day", now.addDays(-1), false},
            {"future", now.addSecs(3600), true},
        };
        for (const auto& [ip, time, recent] : cases)
            insertRatingAt(db, ip, time);
        QStringList wrong;
        for (const auto& [ip, time, recent] : cases)
            if (submit(db, "007", ip) == recent)
                wrong << ip;
        const QDateTime end = serverNow(db);
        if (end.time().minute() != now.time().minute())
            continue; // the minute turned during the check: the edges moved, try again
        QVERIFY2(wrong.isEmpty(), qPrintable("wrong: " + wrong.join(", ")));
        return;
    }
    QFAIL("the minute turned during every attempt");
}

void tst_Database::embeddedFilesArePrivate() {
    REQUIRE_BACKEND(db, "sqlite");
    createInitialisedScore(db);
    execOnScore(db, "insert into jobs values('009','x')");
    const QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    for (const char* name : {"score.db", "score.db-wal"}) {
        const QFileInfo file(db.serverIP + "/" + name);
        QVERIFY2(file.exists(), name);
        QCOMPARE(file.permissions() & others, QFile::Permissions());
    }
}

// The statistics of a store that the user may only read (another account's, a read-only disk):
// opening it writes nothing, so it reads. Shown on a store whose file system is made read-only
// once the store has been written and every connection closed.
void tst_Database::readOnlyStoreCanBeRead() {
    REQUIRE_BACKEND(stores, "sqlite");
    MOUNT_SMALL_FILE_SYSTEM(disk, stores.serverIP + "/readonly", "4m");
    DbBackend db = stores;
    db.serverIP = disk.folder();
    createInitialisedScore(db);
    execOnScore(db, "insert into jobs values('009','保安')");
    closeIdleConnections();
    QVERIFY(disk.makeReadOnly());

    QCOMPARE(jobs(db), QStringList({"001=收银员", "002=网管", "003=技术员", "009=保安"}));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, execOnScore(db, "insert into jobs values('010','x')"));
}

// A store laid out by hand, in SQLite's default journal mode, takes the write-ahead log at its
// first connection, so that the programs can work on it at the same time.
void tst_Database::storeMadeByHandTakesWriteAheadLog() {
    REQUIRE_BACKEND(db, "sqlite");
    {
        QSqlDatabase byHand = QSqlDatabase::addDatabase("QSQLITE", "by-hand");
        byHand.setDatabaseName(db.serverIP + "/score.db");
        QVERIFY(byHand.open());
        QSqlQuery create(byHand);
        QVERIFY(create.exec("create table Jobs(sJobNum nvarchar(50) primary key not null,"
                            "sJobName nvarchar(50) not null)"));
        QVERIFY(create.exec("pragma journal_mode"));
        QVERIFY(create.next());
        QCOMPARE(create.value(0).toString(), QString("delete"));
    }
    QSqlDatabase::removeDatabase("by-hand");

    QCOMPARE(execOnScore(db, "insert into Jobs values('001','x')"), 1);
    QCOMPARE(scalarOnScore(db, "pragma journal_mode").toString(), QString("wal"));
}

// Dropping score ends the sessions other programs keep idle on it (their pooled connections),
// and still fails while another program is in the middle of a statement.
void tst_Database::dropEndsIdleSessionsOnly() {
    REQUIRE_BACKEND(db, "postgres");
    createInitialisedScore(db);
    const auto psql = [&](const QStringList& arguments) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PGPASSWORD", db.password);
        process->setProcessEnvironment(environment);
        process->start("psql", QStringList{"-h", db.serverIP.section(u':', 0, 0), "-p",
                                           db.serverIP.section(u':', 1), "-U", db.user, "-d",
                                           "score", "-X", "-q"} +
                                   arguments);
        return process;
    };
    const auto sessionsOnScore = [&](const QString& state) {
        Query query;
        query.setConnStr(db.serverConnStr());
        query.setSql("select count(*) as n from pg_stat_activity "
                     "where datname = 'score' and state = :state");
        query.bind(":state", state);
        query.open();
        return query.fieldInt("n");
    };

    // A program in the middle of a long statement: the drop fails and score stays.
    auto busy = psql({"-c", "select pg_sleep(60)"});
    QVERIFY(busy->waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(sessionsOnScore("active"), 1, 5000);
    Query query;
    query.setConnStr(db.serverConnStr());
    QVERIFY_THROWS_EXCEPTION(DatabaseError, Database::dropScore(query));
    QVERIFY(probe(db));
    execOnScore(db, "select pg_cancel_backend(pid) from pg_stat_activity "
                    "where datname = 'score' and state = 'active' and pid <> pg_backend_pid()");
    QVERIFY(busy->waitForFinished(10000));

    // A program that only holds its connection open: the drop succeeds.
    auto idle = psql({});
    QVERIFY(idle->waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(sessionsOnScore("idle"), 1, 5000);
    QVERIFY_THROWS_NO_EXCEPTION(Database::dropScore(query));
    QVERIFY(!probe(db));
    idle->closeWriteChannel();
    QVERIFY(idle->waitForFinished(10000));
}

RATING_TEST_GUILESS_MAIN(tst_Database)
#include "tst_database.moc"
