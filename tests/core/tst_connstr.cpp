// Connection strings: the two exact forms, the quoting of values that would split them, and
// reading them back into where they lead.

#include "ConnStr.h"
#include "Errors.h"
#include "TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtTest>

// Checks that connection strings are written in one exact form and that parseConnStr leads back
// from them to the same user, password and place. The tests build a string with ServerConnStr or
// DbConnStr and compare either its text or the parsed target; malformed strings are typed by hand
// and must end in a DatabaseError. The server address alone decides between the embedded store and
// PostgreSQL. initTestCase must redirect the data folder first, since two tests work out the
// default store's path and one deletes it.
class tst_ConnStr : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void exactForms();
    void quoting_data();
    void quoting();
    void roundTrip_data();
    void roundTrip();
    void engineChoice_data();
    void engineChoice();
    void malformed_data();
    void malformed();
    void defaultStoreIsPrivate();
};

// Qt Test runs this before the other slots and their _data functions, so the folder expected in
// engineChoice_data is already the redirected one. Without it defaultStoreIsPrivate would remove
// the user's real StaffRating folder.
void tst_ConnStr::initTestCase() {
    // Keeps the default store of these tests out of the user's own data folder.
    QStandardPaths::setTestModeEnabled(true);
}

void tst_ConnStr::exactForms() {
    QCOMPARE(DbConnStr("127.0.0.1", "sa", ""),
             QString("Provider=SQLOLEDB.1;Password=;Persist Security Info=True;User ID=sa;"
                     "Initial Catalog=score;Data Source=127.0.0.1"));
    QCOMPARE(ServerConnStr("127.0.0.1", "sa", ""),
             QString("Provider=SQLOLEDB.1;Password=;Persist Security Info=True;User ID=sa;"
                     "Data Source=127.0.0.1"));
    // Neither the equals sign nor letters outside ASCII call for quotes, and the port stays in
    // Data Source just as it was given.
    QCOMPARE(ServerConnStr("db.example:5433", "管理员", "p@ss=wörd"),
             QString("Provider=SQLOLEDB.1;Password=p@ss=wörd;Persist Security Info=True;"
                     "User ID=管理员;Data Source=db.example:5433"));
}

// Each value as it stands in the password's place: plain unless it could change the string.
void tst_ConnStr::quoting_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain") << "secret"
                           << "secret";
    QTest::newRow("equals sign") << "a=b"
                                 << "a=b";
    QTest::newRow("inner blank") << "two words"
                                 << "two words";
    QTest::newRow("empty") << ""
                           << "";
    // Unquoted, the semicolon would end the password and the rest would count as a Data Source of
    // its own.
    QTest::newRow("semicolon") << "x;Data Source=evil"
                               << "\"x;Data Source=evil\"";
    QTest::newRow("leading blank") << " pw"
                                   << "\" pw\"";
    QTest::newRow("trailing blank") << "pw "
                                    << "\"pw \"";
    QTest::newRow("only blanks") << "   "
                                 << "\"   \"";
    QTest::newRow("single quote") << "it's"
                                  << "\"it's\"";
    QTest::newRow("double quote") << "say \"hi\""
                                  << "'say \"hi\"'";
    // With both kinds inside, no choice of outer quote avoids a clash: double quotes go outside
    // and the inner one is doubled, so a'b"c becomes "a'b""c".
    QTest::newRow("both quotes") << "a'b\"c"
                                 << "\"a'b\"\"c\"";
}

// Tries each value in two places, as the password of a server string and as the user of a database
// string, because both must follow the same quoting rule.
void tst_ConnStr::quoting() {
    QFETCH(QString, value);
    QFETCH(QString, written);
    QCOMPARE(ServerConnStr("h", "u", value),
             "Provider=SQLOLEDB.1;Password=" + written +
                 ";Persist Security Info=True;User ID=u;Data Source=h");
    QCOMPARE(DbConnStr("h", value, "p"),
             "Provider=SQLOLEDB.1;Password=p;Persist Security Info=True;User ID=" + written +
                 ";Initial Catalog=score;Data Source=h");
}

// Whatever the values hold, reading the string back gives them exactly.
void tst_ConnStr::roundTrip_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << "sa"
                           << "";
    QTest::newRow("injection") << "sa"
                               << "x;Data Source=evil.example;User ID=root";
    QTest::newRow("quotes") << "o'brien"
                            << "\"quoted\"";
    // The password is '""'. Each inner double quote is written twice, so the reader has to turn
    // four in a row back into two.
    QTest::newRow("both quotes") << "a\"b'c"
                                 << "'\"\"'";
    QTest::newRow("blanks") << " sa "
                            << "  ";
    QTest::newRow("equals and chinese") << "用户=1"
                                        << "密码;=";
}

void tst_ConnStr::roundTrip() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    // The comma form of a port has to be split on reading: host db.example, port 1433.
    const QString server = "db.example,1433";
    for (bool withDatabase : {false, true}) {
        const QString text = withDatabase ? DbConnStr(server, user, password)
                                          : ServerConnStr(server, user, password);
        const ConnectionTarget target = parseConnStr(text);
        QCOMPARE(target.user, user);
        QCOMPARE(target.password, password);
        QCOMPARE(target.engine, EngineKind::PostgreSql);
        QCOMPARE(target.host, QString("db.example"));
        QCOMPARE(target.port, 1433);
        // A server string names no database, and the parsed target must show that as an empty name
        // rather than assume score.
        QCOMPARE(target.database, withDatabase ? QString("score") : QString());
    }
}

void tst_ConnStr::engineChoice_data() {
    QTest::addColumn<QString>("serverIP");
    QTest::addColumn<bool>("embedded");
    QTest::addColumn<QString>("place"); // folder, or host:port
    const QString own =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/StaffRating";
    QTest::newRow("127.0.0.1") << "127.0.0.1" << true << own;
    QTest::newRow("localhost") << "localhost" << true << own;
    QTest::newRow("LocalHost") << "LocalHost" << true << own;
    QTest::newRow("(local)") << "(local)" << true << own;
    QTest::newRow("dot") << "." << true << own;
    QTest::newRow("empty") << "" << true << own;
    QTest::newRow("folder") << "/srv/rating" << true << "/srv/rating";
    QTest::newRow("folder untidy") << "/srv//rating/" << true << "/srv/rating";
    QTest::newRow("folder with blank") << "/srv/my rating" << true << "/srv/my rating";
    // A port turns even a loopback address into a server to connect to; only the bare local names
    // mean the embedded store.
    QTest::newRow("loopback with port") << "127.0.0.1:55002" << false << "127.0.0.1:55002";
    QTest::newRow("localhost comma port") << "localhost,5433" << false << "localhost:5433";
    QTest::newRow("host") << "db.example" << false << "db.example:5432";
    QTest::newRow("address") << "10.0.0.5" << false << "10.0.0.5:5432";
    QTest::newRow("address port") << "10.0.0.5:6000" << false << "10.0.0.5:6000";
    QTest::newRow("other loopback") << "127.0.1.1" << false << "127.0.1.1:5432";
    // The colons of a bare IPv6 address must not be taken for a port separator: the whole of ::1
    // is the host and the port falls back to 5432. A port needs the brackets, as in the next row.
    QTest::newRow("ipv6") << "::1" << false << "::1:5432";
    QTest::newRow("ipv6 port") << "[fe80::1]:6000" << false << "fe80::1:6000";
}

void tst_ConnStr::engineChoice() {
    QFETCH(QString, serverIP);
    QFETCH(bool, embedded);
    QFETCH(QString, place);
    const ConnectionTarget target = parseConnStr(ServerConnStr(serverIP, "sa", "pw"));
    QCOMPARE(target.engine, embedded ? EngineKind::Embedded : EngineKind::PostgreSql);
    if (embedded)
        QCOMPARE(target.storeFolder, place);
    else
        QCOMPARE(target.host + ":" + QString::number(target.port), place);
}

void tst_ConnStr::malformed_data() {
    QTest::addColumn<QString>("text");
    const QString head = "Provider=SQLOLEDB.1;Password=Geheim1;Persist Security Info=True;"
                         "User ID=sa;";
    QTest::newRow("empty") << "";
    QTest::newRow("not a connection string") << "Geheim1";
    QTest::newRow("other provider") << "Provider=MSDASQL;Password=Geheim1;User ID=sa;Data Source=h";
    // Dropping the final semicolon leaves a well-formed string, so the missing Data Source is the
    // one thing to reject.
    QTest::newRow("no data source") << head.chopped(1);
    // The first 29 characters end right after "Password=" (20 for the provider part, 9 for the
    // name), so the quoted text lands in the password's place. Change the number along with the
    // start of head.
    QTest::newRow("unclosed quote") << head.left(29) + "\"Geheim1;Data Source=h";
    QTest::newRow("text after quote") << head.left(29) + "\"Geheim1\"x;Data Source=h";
    QTest::newRow("twice") << head + "Data Source=h;Data Source=g";
    // Here the password's text serves as a part's name, so an error that repeated the unknown name
    // would be caught too.
    QTest::newRow("unknown part") << head + "Data Source=h;Geheim1=1";
    QTest::newRow("other database") << head + "Initial Catalog=master;Data Source=h";
    QTest::newRow("bad port") << head + "Data Source=h:port";
    QTest::newRow("port out of range") << head + "Data Source=h:70000";
    QTest::newRow("no host") << head + "Data Source=:5432";
}

void tst_ConnStr::malformed() {
    QFETCH(QString, text);
    try {
        parseConnStr(text);
        QFAIL("accepted");
    } catch (const DatabaseError& error) {
        // Error texts may be shown or logged, so they must not repeat the password, whichever part
        // of the string was at fault.
        QVERIFY2(!error.text().contains("Geheim1"), qPrintable(error.text()));
        QVERIFY(!error.text().isEmpty());
    }
}

void tst_ConnStr::defaultStoreIsPrivate() {
    const QString expected =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/StaffRating";
    // Removed first so that the call itself has to create the folder; one left by an earlier run
    // would have its old permissions checked instead.
    QDir(expected).removeRecursively();
    QCOMPARE(defaultStoreFolder(), expected);
    const QFileInfo folder(expected);
    QVERIFY(folder.isDir());
    // Masks out the owner's bits and expects nothing to remain: mode 0700 passes, while 0750 fails
    // on the group's read and execute bits.
    QCOMPARE(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                     QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
             QFile::Permissions());
    QDir(expected).removeRecursively();
}

RATING_TEST_GUILESS_MAIN(tst_ConnStr)
#include "tst_connstr.moc"
