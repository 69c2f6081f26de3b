// The test programs' main: a helper's failed check ends its test function, which is reported as
// failed, and the program goes on with the next functions instead of aborting.

#include "TestMain.h"

#include <QProcess>
#include <QtTest/QTest>

using namespace Qt::StringLiterals;

// Runs the separate probe program once per data row and judges it by exit status, exit code and
// output, so an abort there cannot take this test down too. Each row supplies the probe's
// arguments and the functions that must, or must not, appear in its output.
class tst_TestMain : public QObject {
    Q_OBJECT

private slots:
    void helperFailureEndsOnlyItsFunction_data();
    void helperFailureEndsOnlyItsFunction();
};

void tst_TestMain::helperFailureEndsOnlyItsFunction_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("passed");
    QTest::addColumn<QStringList>("notRun");

    QTest::newRow("all functions")
        << QStringList() << QStringList{"before", "after", "alsoAfter"} << QStringList();
    // The "0" has to stay with -maxwarnings as its value, not be taken for a function name.
    QTest::newRow("named functions, options kept")
        << QStringList{"-maxwarnings", "0", "failsInAHelper", "alsoAfter"}
        << QStringList{"alsoAfter"} << QStringList{"before", "after"};
}

void tst_TestMain::helperFailureEndsOnlyItsFunction() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, passed);
    QFETCH(QStringList, notRun);

    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QStringLiteral(HELPER_FAILURE_PROBE), arguments);
    // Also false when the probe could not be started.
    QVERIFY(probe.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(probe.readAll());

    QCOMPARE(probe.exitStatus(), QProcess::NormalExit); // no SIGABRT
    QVERIFY2(probe.exitCode() != 0, qPrintable(output));
    QVERIFY2(
        output.contains(u"FAIL!  : probe::failsInAHelper(first) Compared values are not the same"),
        qPrintable(output));
    QVERIFY2(!output.contains(u"did not end the function"), qPrintable(output));
    // The failure in row "first" ends the remaining rows as well.
    QVERIFY2(!output.contains(u"failsInAHelper(second)"), qPrintable(output));
    for (const QString& function : passed)
        QVERIFY2(output.contains(u"PASS   : probe::"_s + function + u"()"_s), qPrintable(output));
    // The "probe::" prefix keeps "after" from matching inside "alsoAfter", which does run in the
    // second row.
    for (const QString& function : notRun)
        QVERIFY2(!output.contains(u"probe::"_s + function + u"()"_s), qPrintable(output));
}

RATING_TEST_GUILESS_MAIN(tst_TestMain)
#include "tst_testmain.moc"
