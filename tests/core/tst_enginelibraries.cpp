// What a program loads for its database: only the libraries of the engine it uses, and only once
// it connects. A kiosk on the embedded store never loads libpq (nor the TLS, Kerberos and LDAP
// libraries under it); one on PostgreSQL never loads SQLite; and a program loads neither before
// its first statement. The statements run through libpq on PostgreSQL (a submission is a batch
// sent through it) work with the library loaded that way.

#include "DbBackends.h"
#include "Fixtures.h"
#include "TestMain.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

class tst_EngineLibraries : public QObject {
    Q_OBJECT

private slots:
    void onlyTheEngineInUse_data();
    void onlyTheEngineInUse();
};

void tst_EngineLibraries::onlyTheEngineInUse_data() {
    addBackendColumn();
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<QString>("notLoaded");
    QTest::newRow("sqlite") << "sqlite"
                            << "libsqlite3."
                            << "libpq.";
    QTest::newRow("postgres") << "postgres"
                              << "libpq."
                              << "libsqlite3.";
}

void tst_EngineLibraries::onlyTheEngineInUse() {
    FETCH_BACKEND(db);
    QFETCH(QString, loaded);
    QFETCH(QString, notLoaded);
    createInitialisedScore(db);

    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QCoreApplication::applicationDirPath() + "/engine_libraries",
                  {db.serverIP, db.user, db.password});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), 0);
    const QStringList lines =
        QString::fromLocal8Bit(program.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);

    QCOMPARE(lines.filter("at start "), QStringList());
    QCOMPARE(lines.filter("after " + loaded).size(), 1);
    QCOMPARE(lines.filter("after " + notLoaded), QStringList());
    QCOMPARE(lines.last(), QString("stored"));
    QCOMPARE(countOnScore(db, "select count(*) from Scores where sClIP='10.7.7.7'"), 1);
}

RATING_TEST_GUILESS_MAIN(tst_EngineLibraries)
#include "tst_enginelibraries.moc"
