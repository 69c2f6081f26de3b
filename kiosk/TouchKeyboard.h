#pragma once

#include <QByteArray>
#include <QFontMetrics>
#include <QHash>
#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace Pemberlo {

// The kiosk's own on-screen keyboard, for a touch screen without a keyboard: it writes into the
// comment box. Letters, digits, the common Chinese punctuation, space, backspace, line break,
// shift and the switch 中/英. In 中 the letters spell pinyin: the candidate bar shows the
// spelling and the Chinese words the pinyin engine offers for it, a page at a time; a touched
// word goes into the comment box (a word for the first syllables only leaves the rest to choose);
// backspace first takes back a choice, then letters of the spelling. Space takes the first
// candidate, and so does any other key before its own text.
//
// The keys never take the focus, so the comment box keeps its cursor; they answer the mouse and a
// finger alike. Every key is at least TouchHeight high.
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
    // The candidate bar's place in the keyboard, and the least place of its first candidate
    // (after the spelling; a longer word is wider).
    static QRect candidateBarPlace();
    static QRect firstCandidatePlace();

    // A keyboard that writes into `target`. `withDoneKey`: a key 完成 says the customer is done
    // (the keyboard that comes when the comment box is touched).
    TouchKeyboard(QPlainTextEdit* target, bool withDoneKey, QWidget* parent = nullptr);
    ~TouchKeyboard() override;

    bool chinese() const { return chinese_; }
    // The spelling being composed, as shown in the candidate bar; empty when there is none.
    QString composition() const;
    // The candidates on the bar's page, in order.
    QStringList candidatesShown() const;
    // The button of candidate `n` of the bar's page, the keys of `text`, the page buttons.
    QPushButton* candidateButton(int n) const;
    QPushButton* keyButton(const QString& text) const;
    QPushButton* nextPageButton() const { return nextPage_; }
    QPushButton* previousPageButton() const { return previousPage_; }

    // Writes what is being composed into the comment box as it stands (the words chosen and the
    // letters not yet chosen), so that nothing typed is lost when the customer submits or the
    // keyboard goes away.
    void commitComposition();

signals:
    // The key 完成 was pressed.
    void done();

private:
    void buildKeys(bool withDoneKey);
    void buildCandidateBar();
    void press(Key key, const QString& text);
    void typeLetter(QChar letter);
    void backspace();
    void chooseCandidate(int index);
    void takeFirstCandidate();
    void write(const QString& text);
    void searchSpelling();
    void showPage(int first);
    void showComposition();
    void clearComposition();
    void updateCaptions();
    int candidateWidth(const QString& text);

    QPlainTextEdit* target_;
    bool chinese_ = true;
    bool shift_ = false;
    QByteArray spelling_; // the letters of the pinyin being composed
    int candidateCount_ = 0;
    QList<int> pageStarts_; // the first candidate of each page shown so far
    QList<std::pair<QPushButton*, KeyPlace>> keys_;
    QLabel* composition_ = nullptr;
    QList<QPushButton*> candidates_;
    QPushButton* previousPage_ = nullptr;
    QPushButton* nextPage_ = nullptr;
    // The keys' font, measured once; the widths of the candidates met so far (the same words
    // come back key after key, and measuring Chinese text is the bar's costliest step).
    QFontMetrics metrics_;
    QHash<QString, int> candidateWidths_;
};

} // namespace Pemberlo
