#pragma once

#include <QtTest/QTest>
#include <exception>

// Checks for helper functions. QVERIFY and QCOMPARE only leave the function they are in, so a
// failure inside a helper would leave the helper and let the test go on with meaningless checks.
// These record the failure as QVERIFY and QCOMPARE do and then end the running test function:
// QtTest catches the exception, ends that test function and goes on with the next.
namespace TestSupport {
struct TestEnded : std::exception {
    const char* what() const noexcept override { return "a helper's check failed"; }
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
