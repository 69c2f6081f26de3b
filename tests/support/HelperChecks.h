#pragma once

#include <QtTest/QTest>
#include <exception>
#include <string>

// Checks for helper functions. QVERIFY and QCOMPARE only leave the function they are in, so a
// failure inside a helper would leave the helper and let the test go on with meaningless checks.
// These record the failure as QVERIFY and QCOMPARE do and then end the running test function by
// an exception. QtTest (6.4) does not catch it per function: the test programs' main
// (TestMain.h) does, reports the function as failed and goes on with the next one.
namespace TestSupport {
struct TestEnded : std::exception {
    TestEnded() : function(QTest::currentTestFunction() ? QTest::currentTestFunction() : "") {}
    const char* what() const noexcept override { return "a helper's check failed"; }
    std::string function; // the test function it ended
};
} // namespace TestSupport

#define HELPER_VERIFY2(condition, message)                                                         \
    do {                                                                                           \
        if (!QTest::qVerify(static_cast<bool>(condition), #condition, message, __FILE__,           \
                            __LINE__))                                                             \
            throw TestSupport::TestEnded();                                                        \
    } while (false)

#define HELPER_VERIFY(condition) HELPER_VERIFY2(condition, "")

#define HELPER_COMPARE(actual, expected)                                                           \
    do {                                                                                           \
        if (!QTest::qCompare(actual, expected, #actual, #expected, __FILE__, __LINE__))            \
            throw TestSupport::TestEnded();                                                        \
    } while (false)
