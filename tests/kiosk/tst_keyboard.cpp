// The kiosk's on-screen keyboard on its own, writing into a comment box, with the real pinyin
// engine and its dictionary: keys pressed with the mouse as a customer presses them.

#include "PinyinEngine.h"
#include "TestMain.h"
#include "TouchKeyboard.h"
#include "TouchSize.h"

#include <QPlainTextEdit>
#include <QPushButton>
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
    }

    // Presses the keys of `keys` one by one: a letter, digit or mark, or a key's caption.
    void press(const QStringList& keys) {
        for (const QString& key : keys) {
            QPushButton* button = keyboard->keyButton(key);
            QVERIFY2(button, qPrintable(QStringLiteral("no key %1").arg(key)));
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }
    void type(const QString& letters) {
        QStringList keys;
        for (const QChar letter : letters)
            keys.append(QString(letter));
        press(keys);
    }
    void chooseCandidate(int n) {
        QPushButton* button = keyboard->candidateButton(n);
        QVERIFY2(button, qPrintable(QStringLiteral("no candidate %1 shown").arg(n)));
        QTest::mouseClick(button, Qt::LeftButton);
    }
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
    QVERIFY(!writing.keyboard->previousPageButton()->isEnabled());
    QVERIFY(writing.keyboard->nextPageButton()->isEnabled());

    QTest::mouseClick(writing.keyboard->nextPageButton(), Qt::LeftButton);
    const QStringList second = writing.keyboard->candidatesShown();
    QVERIFY(!second.isEmpty());
    // The next candidates of the engine's list, none of the first page again.
    QCOMPARE(second, PinyinEngine::instance().candidates(int(first.size()), int(second.size())));
    QVERIFY(writing.keyboard->previousPageButton()->isEnabled());

    QTest::mouseClick(writing.keyboard->previousPageButton(), Qt::LeftButton);
    QCOMPARE(writing.keyboard->candidatesShown(), first);
    QVERIFY(!writing.keyboard->previousPageButton()->isEnabled());

    // A word of the second page goes into the box.
    QTest::mouseClick(writing.keyboard->nextPageButton(), Qt::LeftButton);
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
    QVERIFY(!writing.keyboard->keyButton(Shift)->isEnabled()); // capitals belong to 英
    writing.press({Language});
    QVERIFY(!writing.keyboard->chinese());
    writing.press({Shift});
    QCOMPARE(writing.keyboard->keyButton(QStringLiteral("g"))->text(), QStringLiteral("G"));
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
    QList<QPushButton*> buttons = writing.keyboard->findChildren<QPushButton*>();
    QVERIFY(buttons.size() > 50);
    for (QPushButton* button : buttons) {
        if (button->isHidden())
            continue;
        QVERIFY2(button->height() >= TouchHeight && button->width() >= TouchHeight,
                 qPrintable(button->text()));
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        QVERIFY(writing.keyboard->rect().contains(button->geometry()));
    }
    // No two keys overlap.
    const auto places = TouchKeyboard::keyPlaces(true);
    for (qsizetype i = 0; i < places.size(); ++i) {
        QVERIFY(!places[i].place.intersects(TouchKeyboard::candidateBarPlace()));
        for (qsizetype j = i + 1; j < places.size(); ++j)
            QVERIFY(!places[i].place.intersects(places[j].place));
    }
}

void tst_Keyboard::doneKey() {
    Writing touched(true);
    QSignalSpy done(touched.keyboard, &TouchKeyboard::done);
    touched.type(QStringLiteral("hao"));
    touched.press({QStringLiteral("完成")});
    QCOMPARE(done.count(), 1);
    QCOMPARE(touched.text(), QStringLiteral("好"));

    Writing always(false);
    QVERIFY(!always.keyboard->keyButton(QStringLiteral("完成")));
}

RATING_TEST_MAIN(tst_Keyboard)
#include "tst_keyboard.moc"
