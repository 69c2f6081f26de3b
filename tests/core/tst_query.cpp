// The query object on both engines: rows read whole and forwards, fields by name, bound values,
// the score.dbo. prefix, writing a field back, batches, error texts, and the connections it
// keeps between statements.

#include "ConnStr.h"
#include "ConnectionPool.h"
#include "Database.h"
#include "DbBackends.h"
#include "Engines.h"
#include "Errors.h"
#include "Fixtures.h"
#include "HelperChecks.h"
#include "Query.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSqlError>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(20240601);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    bytes[0] = '\0';
    bytes[1] = '\'';
    return bytes;
}

// The text of the DatabaseError that `run` throws, or a note that it threw none.
template <typename Run> QString errorOf(Run run) {
    try {
        run();
    } catch (const DatabaseError& error) {
        return error.text();
    }
    return "(no error)";
}

} // namespace

class tst_Query : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void rowsAndFields_data() {
        addBackendColumn();
        addBackendRows();
    }
    void rowsAndFields();
    void boundValuesStayValues_data() {
        addBackendColumn();
        addBackendRows();
    }
    void boundValuesStayValues();
    void scorePrefixUnderServerForm_data() {
        addBackendColumn();
        addBackendRows();
    }
    void scorePrefixUnderServerForm();
    void largePhotoRoundTrip_data() {
        addBackendColumn();
        addBackendRows();
    }
    void largePhotoRoundTrip();
    void batchIsOneTransaction_data() {
        addBackendColumn();
        addBackendRows();
    }
    void batchIsOneTransaction();
    void errorTextsHoldNoSecret_data() {
        addBackendColumn();
        addBackendRows();
    }
    void errorTextsHoldNoSecret();
    void passwordMaskedWhereItStands_data();
    void passwordMaskedWhereItStands();
    void oneLetterPasswordLeavesTheMessage();
    void poolReusesAndDiscards_data() {
        addBackendColumn();
        addBackendRows();
    }
    void poolReusesAndDiscards();
    void poolClosesIdleConnections_data() {
        addBackendColumn();
        addBackendRows();
    }
    void poolClosesIdleConnections();
    void dropWhilePooled_data() {
        addBackendColumn();
        addBackendRows();
    }
    void dropWhilePooled();
    void pooledEmbeddedFileReplaced();
    void pooledPostgresConnectionDies();
};

void tst_Query::cleanup() {
    ConnectionPool::setIdleTimeout(60s);
    ConnectionPool::setCheckAfter(1s);
}

void tst_Query::rowsAndFields() {
    FETCH_BACKEND(db);
    createInitialisedScore(db);
    addStaff(db, "101", "张三", "001", "1", QByteArray("\xFF\xD8jpeg", 6));
    addStaff(db, "102", "李四", "001", "1");
    execOnScore(db, "insert into WkInfo(sWkNums,sWkName,sWkSex,sWkJobNum) "
                    "values('103','王五','x','001')");

    Query query;
    query.setConnStr(db.dbConnStr());
    query.setSql("select * from wkinfo where sWkJobNum=:job order by sWkNums");
    query.bind(":job", "999");
    query.open();
    QVERIFY(query.isOpen());
    QVERIFY(query.eof());
    QCOMPARE(query.recordCount(), 0);
    QVERIFY_THROWS_EXCEPTION(DatabaseError, query.fieldText("sWkName"));

    query.bind(":job", "001");
    query.open();
    QCOMPARE(query.recordCount(), 3);
    QCOMPARE(query.fieldText("SWKNUMS"), QString("101"));
    QCOMPARE(query.fieldText("swkname"), QString("张三"));
    QCOMPARE(query.fieldInt("sWkSex"), 1);
    QVERIFY(!query.fieldIsNull("wkphoto"));
    QCOMPARE(query.fieldBytes("WkPhoto"), QByteArray("\xFF\xD8jpeg", 6));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, query.fieldText("noSuchField"));
    query.next();
    QCOMPARE(query.fieldText("sWkNums"), QString("102"));
    QVERIFY(query.fieldIsNull("WkPhoto"));
    QCOMPARE(query.fieldText("WkPhoto"), QString(""));
    QVERIFY(query.fieldBytes("WkPhoto").isEmpty());
    query.next();
    QVERIFY_THROWS_EXCEPTION(DatabaseError, query.fieldInt("sWkSex")); // "x"
    query.next();
    QVERIFY(query.eof());
    QVERIFY_THROWS_EXCEPTION(DatabaseError, query.next());

    query.close();
    QVERIFY(!query.isOpen());
    QVERIFY(query.eof());
}

void tst_Query::boundValuesStayValues() {
    FETCH_BACKEND(db);
    createInitialisedScore(db);
    const QString hostile = "x'); drop table Jobs; --";
    Query query;
    query.setConnStr(db.dbConnStr());
    query.setSql("insert into jobs(sJobNum,sJobName) values(:jobNum,:jobName)");
    query.bind(":jobNum", "004");
    query.bind(":jobName", hostile);
    query.execute();
    QCOMPARE(query.rowsAffected(), 1);
    query.bind(":jobNum", "005"); // bound again: replaces the value
    query.bind(":jobName", QString());
    query.execute();

    query.setSql("update jobs set sJobName=:jobName where sJobNum>=:jobNum");
    query.bind(":jobNum", "004");
    query.bind(":jobName", "同名");
    query.execute();
    QCOMPARE(query.rowsAffected(), 2);

    QCOMPARE(scalarOnScore(db, "select count(*) from Jobs").toInt(), 5);
    QCOMPARE(
        scalarOnScore(db, "select count(*) from Jobs where sJobName=:n", {{":n", "同名"}}).toInt(),
        2);
    execOnScore(db, "insert into jobs values('006',:n)", {{":n", hostile}});
    QCOMPARE(scalarOnScore(db, "select sJobName from Jobs where sJobNum='006'").toString(),
             hostile);
}

void tst_Query::scorePrefixUnderServerForm() {
    FETCH_BACKEND(db);
    createInitialisedScore(db);
    addStaff(db, "101", "张三", "001", "1");
    for (const QString& connStr : {db.serverConnStr(), db.dbConnStr()}) {
        Query query;
        query.setConnStr(connStr);
        const QString sql = "select * from SCORE.DBO.jobs where sJobNum=:n";
        query.setSql(sql);
        query.bind(":n", "002");
        query.open();
        QCOMPARE(query.sql(), sql);
        QCOMPARE(query.recordCount(), 1);
        QCOMPARE(query.fieldText("sJobName"), QString("网管"));
    }
    Query query;
    query.setConnStr(db.serverConnStr());
    query.setSql("delete from score.dbo.wkinfo where sWkJobNum=:jobNum");
    query.bind(":jobNum", "001");
    query.execute();
    QCOMPARE(query.rowsAffected(), 1);
    QCOMPARE(scalarOnScore(db, "select count(*) from WkInfo").toInt(), 0);
}

void tst_Query::largePhotoRoundTrip() {
    FETCH_BACKEND(db);
    createInitialisedScore(db);
    const QByteArray big = randomBytes(21 * 1024 * 1024);
    addStaff(db, "101", "张三", "001", "1", big);
    Query query;
    query.setConnStr(db.dbConnStr());
    query.setSql("select * from WkInfo where sWkNums='101'");
    query.open();
    QVERIFY(query.fieldBytes("WkPhoto") == big);

    QByteArray other = big;
    other.chop(3 * 1024 * 1024 + 7);
    other[100] = char(other[100] ^ 0x55);
    execOnScore(db, "update WkInfo set WkPhoto=:p where sWkNums='101'", {{":p", other}});
    query.open();
    QVERIFY(query.fieldBytes("WkPhoto") == other);
}

void tst_Query::batchIsOneTransaction() {
    FETCH_BACKEND(db);
    createInitialisedScore(db);
    addStaff(db, "101", "张三", "001", "1");
    execOnScore(db, "insert into Scores values('101','001',4,'10.0.0.1','',:t)",
                {{":t", QDateTime::currentDateTime()}});

    Query query;
    query.setConnStr(db.serverConnStr());
    query.bind(":jobNum", "001");
    QVERIFY_THROWS_EXCEPTION(
        DatabaseError, query.executeBatch({"delete from score.dbo.wkinfo where sWkJobNum=:jobNum",
                                           "delete from score.dbo.nosuchtable"}));
    QCOMPARE(scalarOnScore(db, "select count(*) from WkInfo").toInt(), 1);

    const QStringList batch{"delete from score.dbo.wkinfo where sWkJobNum=:jobNum",
                            "delete from score.dbo.scores where sWkJobNum=:jobNum"};
    query.executeBatch(batch);
    QCOMPARE(query.sql(), batch.join("\r\n"));
    QCOMPARE(query.rowsAffected(), 2);
    QCOMPARE(scalarOnScore(db, "select count(*) from WkInfo").toInt(), 0);
    QCOMPARE(scalarOnScore(db, "select count(*) from Scores").toInt(), 0);
}

void tst_Query::errorTextsHoldNoSecret() {
    FETCH_BACKEND(db);
    createInitialisedScore(db);
    const QString password = db.password.isEmpty() ? QString("Zq9;secret") : db.password;
    Query query;
    query.setConnStr(DbConnStr(db.serverIP, db.user, password));
    query.setSql("select * from NoSuchTable");
    const QStringList texts{
        errorOf([&] { query.open(); }),
        errorOf([&] {
            query.setConnStr(
                DbConnStr(db.serverIP + (db.engine == EngineKind::Embedded ? "/missing" : ""),
                          db.user + "x", password));
            query.setSql("select * from Jobs");
            query.open();
        }),
    };
    for (const QString& text : texts) {
        QVERIFY2(text != "(no error)", "the statement succeeded");
        QVERIFY2(!text.contains(password), qPrintable(text));
        QVERIFY2(!text.contains("Provider=") && !text.contains("Password="), qPrintable(text));
    }
}

void tst_Query::passwordMaskedWhereItStands_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("libpq options")
        << "invalid option near: host='db' password=a dbname=score"
        << "invalid option near: host='db' password=******** dbname=score";
    QTest::newRow("quoted, with a blank and a quote") << "options: password='a b\\'c' user=x"
                                                      << "options: password=******** user=x";
    QTest::newRow("the connection string's form")
        << "Provider=SQLOLEDB.1;Password=a;User ID=sa"
        << "Provider=SQLOLEDB.1;Password=********;User ID=sa";
    QTest::newRow("no password in the message") << "password authentication failed for user \"a\""
                                                << "password authentication failed for user \"a\"";
}

// A driver's message keeps every word; only a password quoted as the password is masked.
void tst_Query::passwordMaskedWhereItStands() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(Engines::errorText(QSqlError(QString(), message)), shown);
}

// With the one-letter password "a", a refused login reads as the server wrote it.
void tst_Query::oneLetterPasswordLeavesTheMessage() {
    REQUIRE_BACKEND(db, "postgres");
    Query query;
    query.setConnStr(DbConnStr(db.serverIP, "nosuchrole", "a"));
    query.setSql("select 1");
    const QString text = errorOf([&] { query.open(); });
    QVERIFY2(text.contains("password authentication failed for user \"nosuchrole\""),
             qPrintable(text));
    QVERIFY2(!text.contains("********"), qPrintable(text));
}

void tst_Query::poolReusesAndDiscards() {
    FETCH_BACKEND(db);
    createInitialisedScore(db);
    Query query;
    query.setConnStr(db.dbConnStr());
    query.setSql("create temp table pooled(x int)");
    query.execute();
    // The next statement runs on the same connection: it still sees the session's table.
    query.setSql("select * from pooled");
    QVERIFY_THROWS_NO_EXCEPTION(query.open());

    // A failed statement takes its connection with it.
    query.setSql("select * from NoSuchTable");
    QVERIFY_THROWS_EXCEPTION(DatabaseError, query.open());
    query.setSql("select * from pooled");
    QVERIFY_THROWS_EXCEPTION(DatabaseError, query.open());
    query.setSql("select * from Jobs");
    query.open();
    QCOMPARE(query.recordCount(), 3);
}

void tst_Query::poolClosesIdleConnections() {
    FETCH_BACKEND(db);
    createInitialisedScore(db);
    ConnectionPool::closeAll();
    ConnectionPool::setIdleTimeout(300ms);
    execOnScore(db, "create temp table pooled(x int)");
    QCOMPARE(ConnectionPool::idleCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(ConnectionPool::idleCount(), 0, 5000);
    QVERIFY_THROWS_EXCEPTION(DatabaseError, selectOnScore(db, "select * from pooled"));
}

void tst_Query::dropWhilePooled() {
    FETCH_BACKEND(db);
    createInitialisedScore(db);
    execOnScore(db, "insert into jobs values('004','保安')");
    Query query;
    query.setConnStr(db.serverConnStr());
    query.setSql("select * from score.dbo.jobs");
    query.open();
    QVERIFY(ConnectionPool::idleCount() >= 1);
    QVERIFY_THROWS_NO_EXCEPTION(Database::dropScore(query));
    createInitialisedScore(db);
    QCOMPARE(scalarOnScore(db, "select count(*) from Jobs").toInt(), 3);
}

// Another program drops and recreates score while this one holds an idle connection to it.
void tst_Query::pooledEmbeddedFileReplaced() {
    REQUIRE_BACKEND(db, "sqlite");
    createInitialisedScore(db);
    execOnScore(db, "insert into jobs values('004','保安')");
    QCOMPARE(scalarOnScore(db, "select count(*) from Jobs").toInt(), 4);
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(db.serverIP + "/score.db" + suffix);
    createInitialisedScore(db); // finds no score, so drops nothing itself
    QCOMPARE(scalarOnScore(db, "select count(*) from Jobs").toInt(), 3);
}

// A server restart, here one backend terminated: found dead before a statement is sent, the
// connection is replaced; dying under a statement, it fails that statement and is not retried.
void tst_Query::pooledPostgresConnectionDies() {
    REQUIRE_BACKEND(db, "postgres");
    createInitialisedScore(db);
    // From a connection of its own (the server form), never the one being terminated.
    const auto terminate = [&](const QVariant& pid) {
        Query killer;
        killer.setConnStr(db.serverConnStr());
        killer.setSql("select pg_terminate_backend(:pid)");
        killer.bind(":pid", pid);
        killer.open();
        killer.setSql("select * from pg_stat_activity where pid=:pid");
        killer.bind(":pid", pid);
        HELPER_VERIFY(QTest::qWaitFor([&] { return (killer.open(), killer.eof()); }, 5000));
    };
    // The server process behind the query object's (pooled) connection.
    const auto pooledBackend = [&] {
        Query query;
        query.setConnStr(db.dbConnStr());
        query.setSql("select pg_backend_pid() as pid");
        query.open();
        return QVariant(query.fieldInt("pid"));
    };
    ConnectionPool::closeAll();
    const QVariant first = pooledBackend();
    QCOMPARE(pooledBackend(), first);
    ConnectionPool::setCheckAfter(0ms);
    terminate(first);
    const QVariant second = pooledBackend();
    QVERIFY(second.isValid() && second != first);

    ConnectionPool::setCheckAfter(1h);
    terminate(second);
    QVERIFY_THROWS_EXCEPTION(DatabaseError,
                             execOnScore(db, "insert into jobs values('009','不重复')"));
    QCOMPARE(scalarOnScore(db, "select count(*) from Jobs where sJobNum='009'").toInt(), 0);
}

QTEST_GUILESS_MAIN(tst_Query)
#include "tst_query.moc"
