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
#include "PostgresWire.h"
#include "Query.h"
#include "TestMain.h"

#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <ctime>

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
    void timesAsWritten_data();
    void timesAsWritten();
    void timesAcrossClockChanges_data() {
        addBackendColumn();
        addBackendRows();
    }
    void timesAcrossClockChanges();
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
    void photosByteForByte_data();
    void photosByteForByte();
    void placeholdersBesideBytes_data() {
        addBackendColumn();
        addBackendRows();
    }
    void placeholdersBesideBytes();
    void photosStoredUncompressed();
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
    void describesOnlyWhereBytesMayBe();
    void failedDescribeIsAskedAgain();
    void batchThatCannotBeSentFailsAtOnce();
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

void tst_Query::timesAsWritten_data() {
    addBackendColumn();
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("time"); // invalid: no time
    const QDate day(2024, 5, 1);
    const struct {
        const char* name;
        const char* text;
        QDateTime time;
    } cases[] = {
        {"as stored", "2024-05-01 10:20:30.123", QDateTime(day, QTime(10, 20, 30, 123))},
        {"without milliseconds", "2024-05-01 10:20:30", QDateTime(day, QTime(10, 20, 30))},
        {"a day", "2024-05-01", QDateTime(day, QTime(0, 0))},
        {"ISO 8601", "2024-05-01T10:20:30.5", QDateTime(day, QTime(10, 20, 30, 500))},
        {"no such day", "2024-02-30 10:20:30", QDateTime()},
        {"no such hour", "2024-05-01 25:20:30", QDateTime()},
        {"more after it", "2024-05-01 10:20:30.123 x", QDateTime()},
        {"no time", "nicht", QDateTime()},
    };
    for (const QString& backend : backendNames()) {
        for (const auto& each : cases)
            QTest::newRow(qPrintable(backend + ": " + each.name))
                << backend << QString::fromLatin1(each.text) << each.time;
    }
}

// Times written by the programs, by an earlier version or by hand are read as the wall-clock time
// they name; any other text is no time.
void tst_Query::timesAsWritten() {
    FETCH_BACKEND(db);
    QFETCH(QString, text);
    QFETCH(QDateTime, time);
    createInitialisedScore(db);
    Query query;
    query.setConnStr(db.dbConnStr());
    query.setSql("select cast(:t as varchar(40)) as at");
    query.bind(":t", text);
    query.open();
    if (time.isValid())
        QCOMPARE(query.fieldDateTime("at"), time);
    else
        QVERIFY(!query.fieldDateTime("at").isValid());
}

// Times are read as the local wall-clock time they name, also in a zone whose clocks change: the
// times of a day with one offset go through that offset, those of the days the clocks change one
// by one. Read in one result with days of summer and winter time mixed, each is the same time as
// the local time of its text and shows as stored, also in the hour the clocks go back.
void tst_Query::timesAcrossClockChanges() {
    FETCH_BACKEND(db);
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    const QByteArray zone = qgetenv("TZ");
    const auto restoreZone = qScopeGuard([&] {
        if (hadZone)
            qputenv("TZ", zone);
        else
            qunsetenv("TZ");
        tzset();
    });
    qputenv("TZ", "Europe/Berlin");
    tzset();
    // The zone is in use: summer and winter time differ.
    QCOMPARE(QDateTime(QDate(2024, 7, 1), QTime(12, 0)).offsetFromUtc(), 2 * 3600);
    QCOMPARE(QDateTime(QDate(2024, 1, 1), QTime(12, 0)).offsetFromUtc(), 3600);

    createInitialisedScore(db);
    const QString format = "yyyy-MM-dd HH:mm:ss.zzz";
    const QStringList texts{
        "2024-03-30 23:59:59.999", // winter time, the day before the clocks go forward
        "2024-03-31 01:59:59.000", // the day they go forward, before
        "2024-03-31 03:00:00.000", // and after
        "2024-03-30 08:00:00.000", // the day before again, after a day of another offset
        "2024-07-01 12:00:00.000", // summer time
        "2024-10-27 02:30:00.000", // the hour repeated as the clocks go back
        "2024-10-27 03:30:00.500", // winter time again
        "2024-10-26 02:30:00.000", // summer time, the day before
        "2024-07-01 23:00:00.000", // summer time, a day read before
    };
    QStringList selects;
    for (int i = 0; i < texts.size(); ++i)
        selects << QString("select %1 as n, cast(:t%1 as varchar(40)) as at").arg(i);
    Query query;
    query.setConnStr(db.dbConnStr());
    query.setSql(selects.join(" union all ") + " order by n");
    for (int i = 0; i < texts.size(); ++i)
        query.bind(QString(":t%1").arg(i), texts[i]);
    query.open();
    for (const QString& text : texts) {
        QVERIFY(!query.eof());
        const QDateTime read = query.fieldDateTime("at");
        const QDateTime local(QDate::fromString(text.left(10), Qt::ISODate),
                              QTime::fromString(text.mid(11), Qt::ISODateWithMs));
        QCOMPARE(read, local);
        QCOMPARE(read.offsetFromUtc(), local.offsetFromUtc());
        QCOMPARE(read.toString(format), text);
        query.next();
    }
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
        // Only the prefix that begins a word goes: the text inside a word stays as it is.
        const QString sql = "select sJobName, 'myscore.dbo.x' as word from SCORE.DBO.jobs "
                            "where sJobNum=:n";
        query.setSql(sql);
        query.bind(":n", "002");
        query.open();
        QCOMPARE(query.sql(), sql);
        QCOMPARE(query.recordCount(), 1);
        QCOMPARE(query.fieldText("sJobName"), QString("网管"));
        QCOMPARE(query.fieldText("word"), QString("myscore.dbo.x"));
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

// How a photo reaches the table and how it is read back: through the query object, or through
// Qt's driver directly as earlier versions of the programs stored and read photos.
enum class PhotoWay { Query, QtDriver };
Q_DECLARE_METATYPE(PhotoWay)

void tst_Query::photosByteForByte_data() {
    addBackendColumn();
    QTest::addColumn<PhotoWay>("writer");
    QTest::addColumn<PhotoWay>("reader");
    QTest::addColumn<bool>("earlierLayout"); // the photo column as earlier versions made it
    for (const QString& b : backendNames()) {
        const auto row = [&](const char* name) {
            return &(QTest::newRow(qPrintable(b + QStringLiteral(": ") + name)) << b);
        };
        *row("stored and read by the query object") << PhotoWay::Query << PhotoWay::Query << false;
        *row("stored by an earlier version") << PhotoWay::QtDriver << PhotoWay::Query << false;
        *row("read by an earlier version") << PhotoWay::Query << PhotoWay::QtDriver << false;
        *row("stored compressed by an earlier version's database")
            << PhotoWay::QtDriver << PhotoWay::Query << true;
    }
}

// Every byte value, a long run that compresses well, one byte, and no photo: each comes back
// exactly as it went in, whichever way it went and came.
void tst_Query::photosByteForByte() {
    FETCH_BACKEND(db);
    QFETCH(PhotoWay, writer);
    QFETCH(PhotoWay, reader);
    QFETCH(bool, earlierLayout);
    createInitialisedScore(db);
    if (earlierLayout && db.engine == EngineKind::PostgreSql)
        execOnScore(db, "alter table WkInfo alter column WkPhoto set storage extended");

    QByteArray everyByte;
    for (int round = 0; round < 4096; ++round)
        for (int value = 0; value < 256; ++value)
            everyByte += char((value * 7 + round) & 0xff);
    const QList<std::pair<QString, QByteArray>> photos{{"101", everyByte},
                                                       {"102", QByteArray(2 * 1024 * 1024, '\0')},
                                                       {"103", QByteArray(1, '\\')},
                                                       {"104", QByteArray()}};

    const RawConnection direct(db);
    for (const auto& [number, photo] : photos) {
        const QVariant value = photo.isNull() ? NoPhoto : QVariant(photo);
        if (writer == PhotoWay::Query) {
            addStaff(db, number, "员工", "001", "0", value);
        } else {
            QSqlQuery insert(direct.database());
            QVERIFY(insert.prepare("insert into WkInfo values(?, '员工', '0', '001', ?)"));
            insert.addBindValue(number);
            insert.addBindValue(value);
            QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
        }
    }

    for (const auto& [number, photo] : photos) {
        QByteArray read;
        bool null = false;
        if (reader == PhotoWay::Query) {
            Query query;
            query.setConnStr(db.dbConnStr());
            query.setSql("select sWkNums, sWkName, WkPhoto from WkInfo where sWkNums=:wkNum");
            query.bind(":wkNum", number);
            query.open();
            QCOMPARE(query.fieldText("sWkName"), QString("员工"));
            read = query.fieldBytes("WkPhoto");
            null = query.fieldIsNull("WkPhoto");
        } else {
            QSqlQuery select(direct.database());
            QVERIFY(select.prepare("select WkPhoto from WkInfo where sWkNums=?"));
            select.addBindValue(number);
            QVERIFY(select.exec() && select.next());
            read = select.value(0).toByteArray();
            null = select.isNull(0);
        }
        QCOMPARE(null, photo.isNull());
        QCOMPARE(read.size(), photo.size());
        QVERIFY2(read == photo, qPrintable(number));
    }
}

// Beside a photo, the other values of a statement keep their meaning: a placeholder's name inside
// a literal or a quoted name is text, a cast is a cast, and a value bound twice is one value.
void tst_Query::placeholdersBesideBytes() {
    FETCH_BACKEND(db);
    createInitialisedScore(db);
    addStaff(db, "101", "张三", "001");
    const QByteArray photo("\xFF\xD8:photo\0'", 10);
    Query query;
    query.setConnStr(db.dbConnStr());
    query.setSql("update WkInfo set WkPhoto=:photo, sWkName=':photo' || :name || ':name', "
                 "\"swksex\"=cast(length(:name) as varchar(50)) where sWkNums=:wkNum "
                 "/* :wkNum */ -- :photo");
    query.bind(":photo", photo);
    query.bind(":name", "李'四");
    query.bind(":wkNum", "101");
    query.execute();
    QCOMPARE(query.rowsAffected(), 1);

    query.setSql("select sWkName, sWkSex, WkPhoto, length(WkPhoto) as size from WkInfo "
                 "where sWkNums=:wkNum");
    query.bind(":wkNum", "101");
    query.open();
    QCOMPARE(query.fieldText("sWkName"), QString(":photo李'四:name"));
    QCOMPARE(query.fieldInt("sWkSex"), 3);
    QCOMPARE(query.fieldInt("size"), 10);
    QCOMPARE(query.fieldBytes("WkPhoto"), photo);
}

// JPEG data does not compress, so the server is not made to try: the photo column of PostgreSQL
// stores photos as they are, however well they would compress.
void tst_Query::photosStoredUncompressed() {
    REQUIRE_BACKEND(db, "postgres");
    createInitialisedScore(db);
    addStaff(db, "101", "张三", "001", "0", QByteArray(1024 * 1024, 'a'));
    QVERIFY(scalarOnScore(db, "select pg_column_compression(WkPhoto) from WkInfo").isNull());
    QCOMPARE(scalarOnScore(db, "select octet_length(WkPhoto) from WkInfo").toInt(), 1024 * 1024);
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

// Asking the server for the shape of a statement's rows costs two exchanges: it is asked only for
// statements whose rows may hold bytes (the photo), once per connection, or for those whose rows
// were seen to hold bytes; the answer is the same either way.
void tst_Query::describesOnlyWhereBytesMayBe() {
    REQUIRE_BACKEND(db, "postgres");
    createInitialisedScore(db);
    const QByteArray photo = randomBytes(4096);
    addStaff(db, "101", "张三", "001", "1", photo);
    execOnScore(db, "create table Extra(sWkNum varchar(50), Card bytea)");
    execOnScore(db, "insert into Extra values('101', :card)", {{":card", photo}});
    ConnectionPool::closeAll();

    Query query;
    query.setConnStr(db.dbConnStr());
    const auto describesFor = [&](const QString& sql, const char* field) {
        const int before = PostgresWire::describeCount();
        for (int run = 0; run < 2; ++run) {
            query.setSql(sql);
            query.bind(":n", "101");
            query.open();
            HELPER_VERIFY(!query.eof());
            if (QByteArray(field) == "photo")
                HELPER_COMPARE(query.fieldBytes(field), photo);
        }
        return PostgresWire::describeCount() - before;
    };
    QCOMPARE(describesFor("select * from Jobs", "sJobNum"), 0);
    QCOMPARE(describesFor("select sWkName from WkInfo where sWkNums=:n", "sWkName"), 0);
    QCOMPARE(describesFor("select WkPhoto as photo from WkInfo where sWkNums=:n", "photo"), 1);
    QCOMPARE(describesFor("select * from WkInfo where sWkNums=:n", "sWkName"), 1);
    // Bytes where no name says so: read once through Qt's driver, then described.
    QCOMPARE(describesFor("select Card as photo from Extra where sWkNum=:n", "photo"), 1);
    // A photo named only inside a literal or a comment holds no bytes.
    QCOMPARE(describesFor("select 'WkPhoto' as x /* WkPhoto */ from Jobs -- *, WkInfo", "x"), 0);
}

// A statement the server cannot describe now (its table is not there yet) is described once it
// can be, on the same connection: the failure is not remembered.
void tst_Query::failedDescribeIsAskedAgain() {
    REQUIRE_BACKEND(db, "postgres");
    createInitialisedScore(db);
    const RawConnection raw(db);
    QSqlDatabase connection = raw.database();
    const QString text = "select Picture from Later where Id=:id";
    const PostgresWire::Bindings bindings{{":id", "1"}};
    QVERIFY(!PostgresWire::describe(connection, text, bindings, true));
    QVERIFY(QSqlQuery(connection).exec("create table Later(Id text, Picture bytea)"));
    const int before = PostgresWire::describeCount();
    const auto shape = PostgresWire::describe(connection, text, bindings, true);
    QVERIFY(shape && shape->bytes && shape->readable);
    QCOMPARE(PostgresWire::describeCount(), before + 1);
    QVERIFY(PostgresWire::describe(connection, text, bindings, true));
    QCOMPARE(PostgresWire::describeCount(), before + 1); // remembered once described
}

// A batch that cannot be sent whole (here a statement with more values than the protocol carries)
// fails at once, with nothing of it done: it is never reported as done, and no result is waited
// for that will never come.
void tst_Query::batchThatCannotBeSentFailsAtOnce() {
    REQUIRE_BACKEND(db, "postgres");
    createInitialisedScore(db);
    const RawConnection raw(db);
    QSqlDatabase connection = raw.database();
    PostgresWire::Bindings bindings{{":job", "010"}};
    QStringList values;
    for (int i = 0; i < 65536; ++i) {
        const QString name = QStringLiteral(":v%1").arg(i);
        values << name;
        bindings << std::pair{name, QVariant(i)};
    }
    const QStringList batch{"insert into Jobs values(:job, '保安')",
                            "select coalesce(" + values.join(',') + ")"};
    QVERIFY_THROWS_EXCEPTION(DatabaseError, PostgresWire::runBatch(connection, batch, bindings));
    QCOMPARE(countOnScore(db, "select count(*) from Jobs where sJobNum='010'"), 0);
}

RATING_TEST_GUILESS_MAIN(tst_Query)
#include "tst_query.moc"
