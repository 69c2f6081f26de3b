// The kiosk's on-screen keyboard on its own, writing into a comment box, with the real pinyin
// engine and its dictionary: keys pressed at their places with the mouse and with fingers, as a
// customer presses them.

#include "KeyboardTaps.h"
#include "PinyinEngine.h"
#include "TestMain.h"
#include "TouchKeyboard.h"
#include "TouchSize.h"

#include <QPlainTextEdit>
#include <QPointingDevice>
#include <QtTest>
#include <memory>

using Pemberlo::PinyinEngine;
using Pemberlo::TouchKeyboard;

namespace {

// A comment box with the keyboard below it, as the kiosk has them.
class Writing {
public:
    explicit Writing(bool withDoneKey = false) {
        window.resize(TouchKeyboard::Width, 100 + TouchKeyboard::Height);
        box = new QPlainTextEdit(&window);
        box->setGeometry(0, 0, TouchKeyboard::Width, 100);
        keyboard = new TouchKeyboard(box, withDoneKey, &window);
        keyboard->move(0, 100);
        window.show();
        box->setFocus();
    }

    // Presses the keys of `keys` one by one: a letter, digit or mark, or a key's caption.
    void press(const QStringList& keys) {
        for (const QString& key : keys)
            KeyboardTaps::tapKey(keyboard, key);
    }
    void type(const QString& letters) { KeyboardTaps::tapLetters(keyboard, letters); }
    void chooseCandidate(int n) { KeyboardTaps::tapCandidate(keyboard, n); }
    void tapAt(const QRect& place) { KeyboardTaps::tapAt(keyboard, place.center()); }
    QString text() const { return box->toPlainText(); }

    QWidget window;
    QPlainTextEdit* box = nullptr;
    TouchKeyboard* keyboard = nullptr;
};

const QString Backspace = QStringLiteral("退格");
const QString LineBreak = QStringLiteral("换行");
const QString Space = QStringLiteral("空格");
const QString Shift = QStringLiteral("大写");
const QString Language = QStringLiteral("中/英");

} // namespace

class tst_Keyboard : public QObject {
    Q_OBJECT

private slots:
    void engineSpellsWords_data();
    void engineSpellsWords();
    void typingPinyinWritesTheFirstCandidate();
    void candidatesComeInPages();
    void aWordForTheFirstSyllablesLeavesTheRest();
    void backspaceEditsTheSpellingFirst();
    void otherKeysTakeTheFirstCandidate_data();
    void otherKeysTakeTheFirstCandidate();
    void englishLettersAndShift();
    void pendingSpellingIsKept();
    void keysFitAFinger();
    void doneKey();
    void fingersTypeEachOnTheirOwn();
    void slidingOffAKeyLetsItGo();
    void backspaceRepeatsWhileHeld();
    void aQuickSecondPressCounts();
};

void tst_Keyboard::engineSpellsWords_data() {
    QTest::addColumn<QByteArray>("spelling");
    QTest::addColumn<QString>("first");
    QTest::newRow("nihao") << QByteArray("nihao") << QStringLiteral("你好");
    QTest::newRow("xiexie") << QByteArray("xiexie") << QStringLiteral("谢谢");
    QTest::newRow("a sentence") << QByteArray("fuwuhenhao") << QStringLiteral("服务很好");
}

void tst_Keyboard::engineSpellsWords() {
    QFETCH(QByteArray, spelling);
    QFETCH(QString, first);
    PinyinEngine& engine = PinyinEngine::instance();
    engine.reset();
    QVERIFY(engine.search(spelling) > 1);
    QCOMPARE(engine.candidate(0), first);
    QCOMPARE(engine.candidates(0, 3).first(), first);
    engine.reset();
}

void tst_Keyboard::typingPinyinWritesTheFirstCandidate() {
    Writing writing;
    writing.type(QStringLiteral("nihao"));
    QCOMPARE(writing.keyboard->composition(), QStringLiteral("ni'hao"));
    QCOMPARE(writing.keyboard->candidatesShown().first(), QStringLiteral("你好"));
    QCOMPARE(writing.text(), QString()); // the spelling is in the bar, not yet in the box
    writing.chooseCandidate(0);
    QCOMPARE(writing.text(), QStringLiteral("你好"));
    QCOMPARE(writing.keyboard->composition(), QString());
    QVERIFY(writing.keyboard->candidatesShown().isEmpty());
}

void tst_Keyboard::candidatesComeInPages() {
    Writing writing;
    writing.type(QStringLiteral("shi"));
    const QStringList first = writing.keyboard->candidatesShown();
    QVERIFY(first.size() >= 3);
    QVERIFY(!writing.keyboard->canPageBack());
    QVERIFY(writing.keyboard->canPageOn());

    writing.tapAt(TouchKeyboard::nextPagePlace());
    const QStringList second = writing.keyboard->candidatesShown();
    QVERIFY(!second.isEmpty());
    // The next candidates of the engine's list, none of the first page again.
    QCOMPARE(second, PinyinEngine::instance().candidates(int(first.size()), int(second.size())));
    QVERIFY(writing.keyboard->canPageBack());

    writing.tapAt(TouchKeyboard::previousPagePlace());
    QCOMPARE(writing.keyboard->candidatesShown(), first);
    QVERIFY(!writing.keyboard->canPageBack());
    // The page key that leads nowhere does nothing.
    writing.tapAt(TouchKeyboard::previousPagePlace());
    QCOMPARE(writing.keyboard->candidatesShown(), first);

    // A word of the second page goes into the box.
    writing.tapAt(TouchKeyboard::nextPagePlace());
    writing.chooseCandidate(0);
    QCOMPARE(writing.text(), second.first());
}

void tst_Keyboard::aWordForTheFirstSyllablesLeavesTheRest() {
    Writing writing;
    writing.type(QStringLiteral("nihao"));
    const int ni = int(writing.keyboard->candidatesShown().indexOf(QStringLiteral("你")));
    QVERIFY2(ni >= 0, qPrintable(writing.keyboard->candidatesShown().join(u' ')));
    writing.chooseCandidate(ni);
    QCOMPARE(writing.keyboard->composition(), QStringLiteral("你hao"));
    QCOMPARE(writing.text(), QString());
    // The first candidate is the whole sentence again; the others are words for the rest.
    const QStringList rest = writing.keyboard->candidatesShown();
    QCOMPARE(rest.first(), QStringLiteral("你好"));
    const int hao = int(rest.indexOf(QStringLiteral("号")));
    QVERIFY2(hao > 0, qPrintable(rest.join(u' ')));
    writing.chooseCandidate(hao);
    QCOMPARE(writing.text(), QStringLiteral("你号"));
}

void tst_Keyboard::backspaceEditsTheSpellingFirst() {
    Writing writing;
    writing.box->setPlainText(QStringLiteral("谢谢"));
    writing.box->moveCursor(QTextCursor::End);
    writing.type(QStringLiteral("nihao"));
    // A choice is taken back first...
    writing.chooseCandidate(int(writing.keyboard->candidatesShown().indexOf(QStringLiteral("你"))));
    writing.press({Backspace});
    QCOMPARE(writing.keyboard->composition(), QStringLiteral("ni'hao"));
    // ...then the letters, one by one...
    writing.press({Backspace, Backspace, Backspace});
    QCOMPARE(writing.keyboard->composition(), QStringLiteral("ni"));
    writing.press({Backspace, Backspace});
    QCOMPARE(writing.keyboard->composition(), QString());
    QCOMPARE(writing.text(), QStringLiteral("谢谢"));
    // ...and then the box's text.
    writing.press({Backspace});
    QCOMPARE(writing.text(), QStringLiteral("谢"));
}

void tst_Keyboard::otherKeysTakeTheFirstCandidate_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("written");
    QTest::newRow("space") << Space << QStringLiteral("你好");
    QTest::newRow("full stop") << QStringLiteral("。") << QStringLiteral("你好。");
    QTest::newRow("comma") << QStringLiteral("，") << QStringLiteral("你好，");
    QTest::newRow("digit") << QStringLiteral("5") << QStringLiteral("你好5");
    QTest::newRow("line break") << LineBreak << QStringLiteral("你好\n");
}

void tst_Keyboard::otherKeysTakeTheFirstCandidate() {
    QFETCH(QString, key);
    QFETCH(QString, written);
    Writing writing;
    writing.type(QStringLiteral("nihao"));
    writing.press({key});
    QCOMPARE(writing.text(), written);
    QCOMPARE(writing.keyboard->composition(), QString());
}

void tst_Keyboard::englishLettersAndShift() {
    Writing writing;
    QVERIFY(writing.keyboard->chinese());
    QVERIFY(!writing.keyboard->keyEnabled(Shift)); // capitals belong to 英
    writing.press({Shift});
    QVERIFY(writing.keyboard->chinese());
    QCOMPARE(writing.keyboard->keyCaption(QStringLiteral("g")), QStringLiteral("g"));
    QCOMPARE(writing.keyboard->keyCaption(Language), QStringLiteral("中→英"));
    writing.press({Language});
    QVERIFY(!writing.keyboard->chinese());
    QCOMPARE(writing.keyboard->keyCaption(Language), QStringLiteral("英→中"));
    writing.press({Shift});
    QCOMPARE(writing.keyboard->keyCaption(QStringLiteral("g")), QStringLiteral("G"));
    writing.type(QStringLiteral("good"));
    writing.press({Space, QStringLiteral("！"), QStringLiteral("“"), QStringLiteral("”"),
                   QStringLiteral("、"), QStringLiteral("："), QStringLiteral("；"),
                   QStringLiteral("？"), QStringLiteral("0")});
    QCOMPARE(writing.text(), QStringLiteral("Good ！“”、：；？0"));
    // Back to 中: letters spell again.
    writing.press({Language});
    writing.type(QStringLiteral("hao"));
    QCOMPARE(writing.keyboard->composition(), QStringLiteral("hao"));
}

// What is being spelled goes into the box as it stands when the customer submits or closes the
// keyboard: the words chosen and the letters not yet chosen.
void tst_Keyboard::pendingSpellingIsKept() {
    Writing writing;
    writing.type(QStringLiteral("nihaoma"));
    writing.chooseCandidate(
        int(writing.keyboard->candidatesShown().indexOf(QStringLiteral("你好"))));
    QCOMPARE(writing.keyboard->composition(), QStringLiteral("你好ma"));
    writing.keyboard->commitComposition();
    QCOMPARE(writing.text(), QStringLiteral("你好ma"));
    QCOMPARE(writing.keyboard->composition(), QString());
}

void tst_Keyboard::keysFitAFinger() {
    Writing writing(true);
    writing.type(QStringLiteral("nihao"));
    QCOMPARE(writing.keyboard->focusPolicy(), Qt::NoFocus);
    const QList<TouchKeyboard::KeyPlace> keys = TouchKeyboard::keyPlaces(true);
    QVERIFY(keys.size() > 50);
    QList<QRect> places;
    for (const TouchKeyboard::KeyPlace& key : keys)
        places.append(key.place);
    for (int n = 0; !writing.keyboard->candidatePlace(n).isNull(); ++n)
        places.append(writing.keyboard->candidatePlace(n));
    QVERIFY(places.size() > keys.size() + 2);
    places << TouchKeyboard::previousPagePlace() << TouchKeyboard::nextPagePlace();
    for (const QRect& place : places) {
        QVERIFY(place.height() >= TouchHeight && place.width() >= TouchHeight);
        QVERIFY(writing.keyboard->rect().contains(place));
    }
    // No two keys overlap, nor a key and the candidate bar.
    for (qsizetype i = 0; i < places.size(); ++i) {
        if (i < keys.size())
            QVERIFY(!places[i].intersects(TouchKeyboard::candidateBarPlace()));
        for (qsizetype j = i + 1; j < places.size(); ++j)
            QVERIFY(!places[i].intersects(places[j]));
    }
    // Pressing the keys leaves the comment box its focus and its cursor.
    QCOMPARE(writing.window.focusWidget(), writing.box);
}

void tst_Keyboard::doneKey() {
    Writing touched(true);
    QSignalSpy done(touched.keyboard, &TouchKeyboard::done);
    touched.type(QStringLiteral("hao"));
    touched.press({QStringLiteral("完成")});
    QCOMPARE(done.count(), 1);
    QCOMPARE(touched.text(), QStringLiteral("好"));

    Writing always(false);
    QVERIFY(always.keyboard->keyPlace(QStringLiteral("完成")).isNull());
}

// Fingers are followed each on its own: a key touched before the last one is let go of counts,
// and a key acts when its finger lifts.
void tst_Keyboard::fingersTypeEachOnTheirOwn() {
    Writing writing;
    const std::unique_ptr<QPointingDevice> touchScreen(QTest::createTouchDevice());
    QWindow* window = writing.window.windowHandle();
    const auto at = [&](const QString& key) {
        return KeyboardTaps::inWindow(writing.keyboard, writing.keyboard->keyPlace(key).center());
    };
    QTest::touchEvent(window, touchScreen.get()).press(0, at(QStringLiteral("n")));
    QTest::touchEvent(window, touchScreen.get()).stationary(0).press(1, at(QStringLiteral("i")));
    QCOMPARE(writing.keyboard->composition(), QString()); // nothing acts before its finger lifts
    QTest::touchEvent(window, touchScreen.get()).release(0, at(QStringLiteral("n"))).stationary(1);
    QCOMPARE(writing.keyboard->composition(), QStringLiteral("n"));
    QTest::touchEvent(window, touchScreen.get()).release(1, at(QStringLiteral("i")));
    QCOMPARE(writing.keyboard->composition(), QStringLiteral("ni"));

    // A finger on a candidate.
    const QPoint candidate =
        KeyboardTaps::inWindow(writing.keyboard, writing.keyboard->candidatePlace(0).center());
    const QString first = writing.keyboard->candidatesShown().first();
    QTest::touchEvent(window, touchScreen.get()).press(0, candidate);
    QTest::touchEvent(window, touchScreen.get()).release(0, candidate);
    QCOMPARE(writing.text(), first);
    QCOMPARE(writing.keyboard->composition(), QString());
}

// A press that slides off its key before it is let go of does nothing, as with a button; slid
// back onto the key, it acts.
void tst_Keyboard::slidingOffAKeyLetsItGo() {
    Writing writing;
    QWindow* window = writing.window.windowHandle();
    const QPoint n =
        KeyboardTaps::inWindow(writing.keyboard, writing.keyboard->keyPlace("n").center());
    const QPoint m =
        KeyboardTaps::inWindow(writing.keyboard, writing.keyboard->keyPlace("m").center());
    QTest::mousePress(window, Qt::LeftButton, {}, n);
    QTest::mouseMove(window, m);
    QTest::mouseRelease(window, Qt::LeftButton, {}, m);
    QCOMPARE(writing.keyboard->composition(), QString());

    QTest::mousePress(window, Qt::LeftButton, {}, n);
    QTest::mouseMove(window, m);
    QTest::mouseMove(window, n);
    QTest::mouseRelease(window, Qt::LeftButton, {}, n);
    QCOMPARE(writing.keyboard->composition(), QStringLiteral("n"));

    // The same for a finger.
    const std::unique_ptr<QPointingDevice> touchScreen(QTest::createTouchDevice());
    QTest::touchEvent(window, touchScreen.get()).press(0, n);
    QTest::touchEvent(window, touchScreen.get()).move(0, m);
    QTest::touchEvent(window, touchScreen.get()).release(0, m);
    QCOMPARE(writing.keyboard->composition(), QStringLiteral("n"));
}

// Backspace held down goes on deleting, after a pause, until it is let go of; it deletes once
// more when let go of, as a button's auto-repeat does.
void tst_Keyboard::backspaceRepeatsWhileHeld() {
    Writing writing;
    const QString text = QStringLiteral("一二三四五六七八九十");
    writing.box->setPlainText(text);
    writing.box->moveCursor(QTextCursor::End);
    QWindow* window = writing.window.windowHandle();
    const QPoint backspace =
        KeyboardTaps::inWindow(writing.keyboard, writing.keyboard->keyPlace(Backspace).center());
    QTest::mousePress(window, Qt::LeftButton, {}, backspace);
    QCOMPARE(writing.text(), text); // nothing yet: a short press deletes once, when let go of
    QTRY_VERIFY(writing.text().size() <= text.size() - 3);
    const qsizetype held = writing.text().size();
    QTest::mouseRelease(window, Qt::LeftButton, {}, backspace);
    const qsizetype left = writing.text().size();
    QCOMPARE(left, held - 1);
    QCOMPARE(writing.text(), text.left(left));
    // Let go of: no more.
    QTest::qWait(400);
    QCOMPARE(writing.text().size(), left);
}

// Two presses of a key in quick succession are a double click to Qt: both count.
void tst_Keyboard::aQuickSecondPressCounts() {
    Writing writing;
    writing.press({Language});
    QTest::mouseDClick(
        writing.window.windowHandle(), Qt::LeftButton, {},
        KeyboardTaps::inWindow(writing.keyboard, writing.keyboard->keyPlace("o").center()));
    QCOMPARE(writing.text(), QStringLiteral("oo"));
}

RATING_TEST_MAIN(tst_Keyboard)
#include "tst_keyboard.moc"
