// The dialogs seam: the real boxes as a person sees them, ending the program, the default error
// box and the guard every event handler runs under, and the scripted dialogs the window tests use.

#include "Dialogs.h"
#include "EventGuard.h"
#include "ScriptedDialogs.h"
#include "TestMain.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <stdexcept>

namespace {

// Runs `look` on the modal box once it is open, then closes it with `button`.
void whenBoxOpens(std::function<void(QMessageBox*)> look, QMessageBox::StandardButton button) {
    // A modal box holds its caller in an event loop of its own, so this has to be queued before
    // the box is opened; the timer then fires inside that loop.
    QTimer::singleShot(0, [look, button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // On failure this leaves the lambda before look runs, so the looked flag of the calling
        // test stays false.
        QVERIFY2(box, "no modal message box is open");
        look(box);
        // The click ends the box's loop and lets the waiting call return. A failed QCOMPARE inside
        // look leaves look alone, so the box is still closed and the test does not hang.
        box->button(button)->click();
    });
}

} // namespace

// A slot ending in _data supplies the rows for the slot named like it without that ending. The
// tests of the real boxes need the real dialogs in force, which holds because each ScriptedDialogs
// here is a local that puts the earlier ones back when its test ends.
class tst_dialogs : public QObject {
    Q_OBJECT

private slots:
    // The error boxes expected further down carry this name as their title.
    void initTestCase() { QCoreApplication::setApplicationName("Pemberlo"); }

    void realMessageBox_data();
    void realMessageBox();
    void realQuestion_data();
    void realQuestion();
    void endProgramQuitsOnceTheLoopRuns();

    void defaultErrorBox_data();
    void defaultErrorBox();
    void guardShowsWhatTheHandlerLetsThrough();
    void guardedHandlerOnASignal();

    void scriptedRecordsAndAnswersInOrder();
    void scriptedFailsOnUnexpectedQuestion();
    void scriptedRestoresThePreviousDialogs();
};

void tst_dialogs::realMessageBox_data() {
    QTest::addColumn<MessageIcon>("icon");
    QTest::addColumn<QMessageBox::Icon>("expected");
    QTest::newRow("error") << MessageIcon::Error << QMessageBox::Critical;
    QTest::newRow("warning") << MessageIcon::Warning << QMessageBox::Warning;
    QTest::newRow("information") << MessageIcon::Information << QMessageBox::Information;
    // A question icon given to message() still gets a lone OK button, as realMessageBox checks for
    // each row; Yes and No belong to ask().
    QTest::newRow("question") << MessageIcon::Question << QMessageBox::Question;
}

void tst_dialogs::realMessageBox() {
    QFETCH(MessageIcon, icon);
    QFETCH(QMessageBox::Icon, expected);
    QWidget owner;
    // Set before the box opens, since the parent check below expects this widget.
    Dialogs::setOwner(&owner);

    bool looked = false;
    // The lambda runs while message() is still waiting, so its references to the locals hold.
    whenBoxOpens(
        [&](QMessageBox* box) {
            looked = true;
            QCOMPARE(box->icon(), expected);
            QCOMPARE(box->windowTitle(), QString("提示"));
            QCOMPARE(box->text(), QString("成功添加工作人员！"));
            QCOMPARE(box->standardButtons(), QMessageBox::Ok);
            QCOMPARE(box->parentWidget(), &owner);
        },
        QMessageBox::Ok);
    Dialogs::current().message(icon, "提示", "成功添加工作人员！");
    // The checks sit in the lambda, so without this line a box that was never looked at would
    // pass.
    QVERIFY(looked);
    // The owner is a local widget, so the dialogs must let go of it before it is destroyed.
    Dialogs::setOwner(nullptr);
}

void tst_dialogs::realQuestion_data() {
    QTest::addColumn<QMessageBox::StandardButton>("pressed");
    QTest::addColumn<bool>("answer");
    QTest::newRow("yes") << QMessageBox::Yes << true;
    QTest::newRow("no") << QMessageBox::No << false;
}

void tst_dialogs::realQuestion() {
    QFETCH(QMessageBox::StandardButton, pressed);
    QFETCH(bool, answer);

    bool looked = false;
    whenBoxOpens(
        [&](QMessageBox* box) {
            looked = true;
            QCOMPARE(box->icon(), QMessageBox::Question);
            QCOMPARE(box->windowTitle(), QString("询问"));
            QCOMPARE(box->text(), QString("确定要删除吗？"));
            QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
            // Enter and Escape keep the data.
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
            QCOMPARE(box->escapeButton(), box->button(QMessageBox::No));
        },
        pressed);
    // The timer presses the row's button during this call, so the result is the answer to that
    // button: true for Yes, false for No.
    QCOMPARE(Dialogs::current().ask("询问", "确定要删除吗？"), answer);
    QVERIFY(looked);
}

void tst_dialogs::endProgramQuitsOnceTheLoopRuns() {
    // Asked before the loop runs, and with events handled before it starts: the quit must
    // neither be lost nor end the loop before it ran.
    Dialogs::current().endProgram();
    // Handles what is already queued, so a quit that was merely posted would be used up here,
    // before exec() starts.
    QCoreApplication::processEvents();
    QTimer::singleShot(10000, [] { QCoreApplication::exit(1); }); // a lost quit ends here
    // A proper quit makes exec() return 0 and the fallback timer makes it return 1, so the two
    // cannot be confused.
    QCOMPARE(QApplication::exec(), 0);
}

// A full stop is added where the text has none, is not doubled where it has one, and is left off
// an empty text. The Chinese row expects the ASCII full stop as well.
void tst_dialogs::defaultErrorBox_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no full stop") << "Unable to write to /x/Setup.ini"
                                  << "Unable to write to /x/Setup.ini.";
    QTest::newRow("full stop") << "Table missing."
                               << "Table missing.";
    QTest::newRow("chinese text") << "无法连接"
                                  << "无法连接.";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_dialogs::defaultErrorBox() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    // Installed before the call, since a real modal box would wait here for someone to close it.
    ScriptedDialogs dialogs;
    showDefaultError(text);
    QCOMPARE(dialogs.boxes(), QList<ShownBox>{(ShownBox{MessageIcon::Error, "Pemberlo", shown})});
}

void tst_dialogs::guardShowsWhatTheHandlerLetsThrough() {
    ScriptedDialogs dialogs;
    bool after = false;
    runGuarded([&] {
        // The throw leaves the handler at once, so after is still false when the third handler
        // starts. The QVERIFY below therefore shows that the guard keeps running handlers after
        // two failures.
        throw ConversionError("''$zz'' is not a valid integer value");
        after = true;
    });
    // A standard exception is to be shown just like the ConversionError above: its text with a
    // full stop added, under the application's name.
    runGuarded([] { throw std::runtime_error("plain failure"); });
    runGuarded([&] { after = true; });

    QVERIFY(after);
    // Two boxes for three handlers, as the one that does not throw shows nothing.
    const QList<ShownBox> expected{
        {MessageIcon::Error, "Pemberlo", "''$zz'' is not a valid integer value."},
        {MessageIcon::Error, "Pemberlo", "plain failure."},
    };
    QCOMPARE(dialogs.boxes(), expected);
}

namespace {
// A receiver whose handler throws on every click, for guarded() to wrap.
class Window : public QObject {
public:
    void failingClick() { throw DatabaseError("no such table: Jobs"); }
};
} // namespace

void tst_dialogs::guardedHandlerOnASignal() {
    ScriptedDialogs dialogs;
    Window window;
    QPushButton button;
    // Qt does not support exceptions that leave a slot called by a signal, so the wrapper has to
    // catch them before they get back to the button.
    connect(&button, &QPushButton::clicked, &window, guarded(&window, &Window::failingClick));
    button.click();
    // The second click shows that the connection still works after a failure.
    button.click();
    QCOMPARE(dialogs.boxes().size(), 2);
    QCOMPARE(dialogs.lastBox(), (ShownBox{MessageIcon::Error, "Pemberlo", "no such table: Jobs."}));
}

void tst_dialogs::scriptedRecordsAndAnswersInOrder() {
    ScriptedDialogs dialogs;
    dialogs.expectQuestion(true);
    dialogs.expectQuestion(false);
    dialogs.expectFile("/tmp/a.jpg");
    // An empty path is an answer in its own right and stands for Cancel; it is not the same as an
    // empty queue, which would fail the test.
    dialogs.expectFile("");

    // The calls go through current(), the way the program reaches its dialogs, so the installation
    // is tested along with the answers.
    Dialogs& current = Dialogs::current();
    QCOMPARE(&current, &dialogs);
    current.message(MessageIcon::Warning, "提示", "one");
    QCOMPARE(current.ask("询问", "two"), true);
    QCOMPARE(current.ask("询问", "three"), false);
    QCOMPARE(current.chooseFile("选择", "Jpg (*.jpg)"), QString("/tmp/a.jpg"));
    QCOMPARE(current.chooseFile("again", "*.jpeg"), QString());
    current.endProgram();

    // Messages and questions share one list in the order shown; file dialogs are kept apart and
    // add no box.
    const QList<ShownBox> boxes{{MessageIcon::Warning, "提示", "one"},
                                {MessageIcon::Question, "询问", "two"},
                                {MessageIcon::Question, "询问", "three"}};
    QCOMPARE(dialogs.boxes(), boxes);
    const QList<FileRequest> files{{"选择", "Jpg (*.jpg)"}, {"again", "*.jpeg"}};
    QCOMPARE(dialogs.fileRequests(), files);
    QCOMPARE(dialogs.endProgramCalls(), 1);
    // Two questions and two file dialogs have taken the four queued answers.
    QCOMPARE(dialogs.unusedAnswers(), 0);

    // Queued after the others were used up, so that clear() finds exactly one waiting answer,
    // which it has to leave.
    dialogs.expectQuestion(true);
    dialogs.clear();
    QVERIFY(dialogs.boxes().isEmpty());
    QVERIFY(dialogs.fileRequests().isEmpty());
    QCOMPARE(dialogs.endProgramCalls(), 0);
    QCOMPARE(dialogs.unusedAnswers(), 1);
}

void tst_dialogs::scriptedFailsOnUnexpectedQuestion() {
    ScriptedDialogs dialogs;
    // Comes before the call because the failure is raised inside ask() and not by a check in this
    // function. Continue lets the lines after it run, so the answer and the record can be checked
    // too.
    QEXPECT_FAIL("", "a question nobody queued an answer for fails the test", Continue);
    const bool answer = Dialogs::current().ask("询问", "确定要删除吗？");
    QVERIFY(!answer);
    // The question was recorded before its missing answer was noticed.
    QCOMPARE(dialogs.boxes().size(), 1);
}

void tst_dialogs::scriptedRestoresThePreviousDialogs() {
    // Kept to compare with at the end, when both scripted objects are gone.
    Dialogs* real = &Dialogs::current();
    {
        // The nested blocks make inner go before outer, the order that putting back the earlier
        // dialogs depends on.
        ScriptedDialogs outer;
        {
            ScriptedDialogs inner;
            QCOMPARE(&Dialogs::current(), &inner);
            showDefaultError("inner");
        }
        QCOMPARE(&Dialogs::current(), &outer);
        // The error box went to inner alone; outer must not have seen it.
        QVERIFY(outer.boxes().isEmpty());
    }
    // The outer object had kept null for the real dialogs, and installing null brings back the
    // same object as before.
    QCOMPARE(&Dialogs::current(), real);
}

// The message boxes and the button need a QApplication, so this is the variant whose main makes
// one.
RATING_TEST_MAIN(tst_dialogs)
#include "tst_dialogs.moc"
