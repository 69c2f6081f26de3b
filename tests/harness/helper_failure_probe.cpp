// A test program whose second function fails inside a helper, for tst_testmain: the program must
// report that function as failed and still run the others.

#include "HelperChecks.h"
#include "TestMain.h"

#include <QObject>
#include <QtTest/QTest>

namespace {
void helperThatFails() {
    HELPER_COMPARE(1 + 1, 3);
}
} // namespace

class probe : public QObject {
    Q_OBJECT

private slots:
    void before() { QVERIFY(true); }
    void failsInAHelper_data() {
        QTest::addColumn<int>("row");
        QTest::newRow("first") << 1;
        QTest::newRow("second") << 2;
    }
    void failsInAHelper() {
        helperThatFails();
        QFAIL("the helper's failure did not end the function");
    }
    void after() { QVERIFY(true); }
    void alsoAfter() { QVERIFY(true); }
};

RATING_TEST_GUILESS_MAIN(probe)
#include "helper_failure_probe.moc"
