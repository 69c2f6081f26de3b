#pragma once

#include <QtTest/QTest>

class QObject;

// The main of every test program: QTEST_MAIN and its kin, except that a test function ended by a
// helper's failed check (HelperChecks.h) is reported as failed and the program goes on with the
// functions after it. QtTest 6.4 would end the whole program there (SIGABRT), hiding every later
// result.
namespace TestSupport {
// Runs the test functions of test as QTest::qExec does, with the same arguments; returns the
// number of failures (0 when all passed).
int runTestFunctions(QObject* test, int argc, char** argv);
} // namespace TestSupport

#define RATING_TEST_MAIN_WRAPPER(TestObject, ...)                                                  \
    int main(int argc, char* argv[]) {                                                             \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                         \
        __VA_ARGS__                                                                                \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return TestSupport::runTestFunctions(&tc, argc, argv);                                     \
    }

// With the application object QTEST_MAIN makes (QApplication where widgets are linked).
#define RATING_TEST_MAIN(TestObject) RATING_TEST_MAIN_WRAPPER(TestObject, QTEST_MAIN_SETUP())
#define RATING_TEST_GUILESS_MAIN(TestObject)                                                       \
    RATING_TEST_MAIN_WRAPPER(TestObject, QTEST_QAPP_SETUP(QCoreApplication))
#define RATING_TEST_APPLESS_MAIN(TestObject) RATING_TEST_MAIN_WRAPPER(TestObject)
