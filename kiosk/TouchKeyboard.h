#pragma once

#include "CandidateBar.h"
#include "KeyFaces.h"

#include <QBasicTimer>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QRect>
#include <QStaticText>
#include <QString>
#include <QWidget>

class QPlainTextEdit;
class QTouchEvent;

namespace Pemberlo {

// The kiosk's own on-screen keyboard, for a touch screen without a keyboard: it writes into the
// comment box. Letters, digits, the common Chinese punctuation, space, backspace, line break,
// shift and the switch 中/英. In 中 the letters spell pinyin: the candidate bar shows the
// spelling and the Chinese words the pinyin engine offers for it, a page at a time; a touched
// word goes into the comment box (a word for the first syllables only leaves the rest to choose);
// backspace first takes back a choice, then letters of the spelling. Space takes the first
// candidate, and so does any other key before its own text.
//
// One widget paints its keys and its candidate bar and answers a press by its place: a key acts
// when it is let go of on it, as a button does, and backspace repeats while held. Fingers are
// followed each on its own, so that a key pressed before the last is let go of counts too. The
// keyboard never takes the focus, so the comment box keeps its cursor. Every key is at least
// TouchHeight high.
class TouchKeyboard : public QWidget {
    Q_OBJECT

public:
    // The keyboard's designed size: as wide as the kiosk's form.
    static constexpr int Width = 634;
    static constexpr int Height = 252;

    enum class Key {
        Letter,    // a to z: pinyin in 中, the letter itself in 英
        Text,      // a digit or a punctuation mark, written as it is
        Backspace, // 退格
        LineBreak, // 换行
        Space,     // 空格
        Shift,     // the next letter in capitals (英)
        Language,  // 中/英
        Done,      // 完成: the customer has finished writing
    };
    struct KeyPlace {
        Key key;
        QString text; // the letter, the text written, or the key's caption
        QRect place;  // in the keyboard, at its designed size
    };
    // Every key and its place, row by row; without the key 完成 when `withDoneKey` is false.
    static QList<KeyPlace> keyPlaces(bool withDoneKey);
    // The candidate bar's place in the keyboard (with its page keys), and the least place of its
    // first candidate (after the spelling; a longer word is wider).
    static QRect candidateBarPlace();
    static QRect firstCandidatePlace();
    // The page keys of the candidate bar (◀ ▶), shown while a spelling is composed.
    static QRect previousPagePlace();
    static QRect nextPagePlace();

    // A keyboard that writes into `target`. `withDoneKey`: a key 完成 says the customer is done
    // (the keyboard that comes when the comment box is touched).
    TouchKeyboard(QPlainTextEdit* target, bool withDoneKey, QWidget* parent = nullptr);
    ~TouchKeyboard() override;

    bool chinese() const { return chinese_; }
    // The spelling being composed, as shown in the candidate bar; empty when there is none.
    QString composition() const;
    // The candidates on the bar's page, in order, and the place of candidate `n` of them (a null
    // rectangle when there is none).
    QStringList candidatesShown() const { return bar_.candidates(); }
    QRect candidatePlace(int n) const { return bar_.candidatePlace(n); }
    // Whether the page keys lead anywhere.
    bool canPageBack() const;
    bool canPageOn() const;
    // The place of the key of `text` (a letter, digit or mark, or a key's caption), what it shows
    // now (a capital while shift holds), and whether it answers (shift only in 英). A null
    // rectangle when the keyboard has no such key.
    QRect keyPlace(const QString& text) const;
    QString keyCaption(const QString& text) const;
    bool keyEnabled(const QString& text) const;

    // Writes what is being composed into the comment box as it stands (the words chosen and the
    // letters not yet chosen), so that nothing typed is lost when the customer submits or the
    // keyboard goes away.
    void commitComposition();

signals:
    // The key 完成 was pressed.
    void done();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // What a press can be on: a key (by its index), a candidate of the page, a page key.
    struct Target {
        enum class Kind { None, Key, Candidate, PreviousPage, NextPage };
        Kind kind = Kind::None;
        qsizetype index = -1;
        bool operator==(const Target&) const = default;
    };
    // A mouse button or a finger held down on a target; `over` while it stays on it.
    struct Press {
        int pointer;
        Target target;
        bool over;
    };

    // Pointers: the mouse, or a finger by its touch point's id.
    void pointerPressed(int pointer, const QPoint& at);
    void pointerMoved(int pointer, const QPoint& at);
    void pointerReleased(int pointer, const QPoint& at);
    void touched(const QTouchEvent& touch);
    Target targetAt(const QPoint& point) const;
    QRect placeOf(const Target& target) const;
    bool answers(const Target& target) const;
    bool isHeld(const Target& target) const;
    void activate(const Target& target);
    bool isRepeating(const Press& held) const;

    // What the keys do.
    void press(Key key, const QString& text);
    void typeLetter(QChar letter);
    void backspace();
    void chooseCandidate(int index);
    void takeFirstCandidate();
    void write(const QString& text);
    void searchSpelling();
    void showSearch();
    void showPage(int first);
    void clearComposition();

    // Painting.
    void paintKey(QPainter& painter, const QRect& place, const QString& caption, bool held,
                  bool enabled);
    QString captionOf(const KeyPlace& key) const;
    const KeyPlace* keyOf(const QString& text) const;

    QPlainTextEdit* target_;
    QList<KeyPlace> keys_;
    QFont font_;
    CandidateBar bar_;
    bool chinese_ = true;
    bool shift_ = false;
    QByteArray spelling_; // the letters of the pinyin being composed
    QString composition_; // what the spelling has become, as the bar shows it
    int candidateCount_ = 0;
    QList<int> pageStarts_; // the first candidate of each page shown so far
    // The page keys as last shown: whether they are, and whether they lead anywhere.
    struct PageKeys {
        bool shown = false;
        bool back = false;
        bool on = false;
        bool operator==(const PageKeys&) const = default;
    };
    PageKeys pageKeys_;
    KeyFaces faces_;
    QHash<QString, QStaticText> captions_;
    QList<Press> presses_;
    QBasicTimer repeat_; // backspace held down
    int repeatPointer_ = 0;
};

} // namespace Pemberlo
