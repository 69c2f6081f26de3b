/*
 * Runs a test object through QTest::qExec and, when a helper's TestEnded comes out of it, starts
 * qExec again with the functions after the ended one. Options are repeated in each run, while the
 * list of functions shrinks until a run reaches its end or nothing is left. A restart is a whole
 * new run, so initTestCase and cleanupTestCase run again with it.
 */
#include "TestMain.h"

#include "HelperChecks.h"

#include <QMetaMethod>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// The test functions as QtTest finds them: private slots without parameters that are neither a
// data function nor one of the four that frame the others.
QStringList testFunctionsOf(const QObject* test) {
    static const QStringList framing{u"initTestCase"_s, u"cleanupTestCase"_s, u"init"_s,
                                     u"cleanup"_s};
    QStringList names;
    const QMetaObject* meta = test->metaObject();
    // Starting at methodOffset() leaves out what the test class inherits.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        const QString name = QString::fromLatin1(method.name());
        if (method.methodType() == QMetaMethod::Slot && method.access() == QMetaMethod::Private &&
            method.parameterCount() == 0 && !name.endsWith(u"_data"_s) && !framing.contains(name))
            names << name;
    }
    return names;
}

QString functionOf(const QString& selection) {
    // The part before the first colon: "realQuestion:yes" gives "realQuestion", and a name without
    // a tag stays as it is.
    return selection.section(u':', 0, 0);
}

} // namespace

int TestSupport::runTestFunctions(QObject* test, int argc, char** argv) {
    const QStringList functions = testFunctionsOf(test);
    QStringList options;
    QStringList selected; // functions (or function:tag) named on the command line
    for (int i = 1; i < argc; ++i) {
        // An argument that names no test function, a misspelt one included, counts as an option
        // and reaches qExec unchanged.
        const QString argument = QString::fromLocal8Bit(argv[i]);
        (functions.contains(functionOf(argument)) ? selected : options) << argument;
    }
    const QString program = QString::fromLocal8Bit(argv[0]);

    QStringList remaining = selected; // empty: all of them, in QtTest's order
    int failures = 0;
    for (;;) {
        try {
            failures += QTest::qExec(test, QStringList{program} + options + remaining);
            return failures;
        } catch (const TestEnded& ended) {
            ++failures;
            // Empty stood for all functions; the names are needed now to cut off those already
            // run.
            if (remaining.isEmpty())
                remaining = functions;
            const QString function = QString::fromStdString(ended.function);
            qsizetype next = 0;
            // The first loop finds the ended function and the second passes its other entries:
            // with a:x, a:y, b and a ended, next becomes 2 and b is left. A name not in the list,
            // such as initTestCase, takes next to the end, so nothing runs again.
            while (next < remaining.size() && functionOf(remaining[next]) != function)
                ++next;
            while (next < remaining.size() && functionOf(remaining[next]) == function)
                ++next;
            remaining = remaining.mid(next);
            // Passed on to qExec, an empty list would start all the functions over again.
            if (remaining.isEmpty())
                return failures;
        }
    }
}
