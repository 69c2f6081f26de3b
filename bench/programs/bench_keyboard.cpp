// The on-screen keyboard keeps up with typing: each key press of a pinyin spelling, from the
// key's click to the candidates on the bar, against the bare pinyin engine doing the same search
// (the spelling so far, from where the last search left off) and fetching the same candidates.
// A second pair of figures goes on to the candidates painted, against a bare widget that asks
// the engine and paints the same candidates in the same font. Medians and 99th percentiles over
// every key press of several spellings; the candidates are checked to be the engine's.

#include "BenchRun.h"
#include "PinyinEngine.h"
#include "TouchKeyboard.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <pinyinime.h>

using Pemberlo::PinyinEngine;
using Pemberlo::TouchKeyboard;

namespace {

// What customers write: words, phrases and a sentence.
const QList<QByteArray> Spellings = {"nihao",    "xiexie",   "fuwuhenhao",         "taidubucuo",
                                     "henmanyi", "zhongguo", "dengdaishijianchang"};

// The candidates the bare side fetches per press: a page of the bar at most.
constexpr int PageCandidates = 10;

QStringList bareCandidates(size_t count) {
    QStringList texts;
    ime_pinyin::char16 buffer[65];
    for (size_t index = 0; index < count && index < PageCandidates; ++index) {
        if (!ime_pinyin::im_get_candidate(index, buffer, 64))
            break;
        texts.append(QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer)));
    }
    return texts;
}

// The bare program's candidate bar: the engine's candidates painted in the keyboard's font.
class BareBar : public QWidget {
public:
    BareBar() {
        font_ = QFont(QStringLiteral("黑体"));
        font_.setPixelSize(18);
        resize(TouchKeyboard::Width, 52);
    }
    void setCandidates(QStringList texts) {
        texts_ = std::move(texts);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font_);
        int left = 8;
        for (const QString& text : texts_) {
            painter.drawText(left, 30, text);
            left += painter.fontMetrics().horizontalAdvance(text) + 24;
        }
    }

private:
    QFont font_;
    QStringList texts_;
};

struct KeyTimes {
    QList<double> toBar;   // click to the candidates on the bar
    QList<double> toShown; // ...and painted
};

// One round of ours: every spelling typed key by key, then taken with the space key.
void typeOnKeyboard(TouchKeyboard& keyboard, KeyTimes& times) {
    for (const QByteArray& spelling : Spellings) {
        for (const char letter : spelling) {
            QPushButton* key = keyboard.keyButton(QString(QChar::fromLatin1(letter)));
            const auto start = Bench::Clock::now();
            QTest::mouseClick(key, Qt::LeftButton);
            times.toBar << Bench::msSince(start);
            QCoreApplication::processEvents();
            times.toShown << Bench::msSince(start);
        }
        Bench::require(!keyboard.candidatesShown().isEmpty() &&
                           keyboard.candidatesShown().first() ==
                               PinyinEngine::instance().candidate(0),
                       QStringLiteral("the bar does not show the engine's candidates for ") +
                           QString::fromLatin1(spelling));
        QTest::mouseClick(keyboard.keyButton(QStringLiteral("空格")), Qt::LeftButton);
    }
}

// One round of the bare engine: the same searches, the same candidates fetched, and painted.
void typeOnBareEngine(BareBar& bar, KeyTimes& times) {
    for (const QByteArray& spelling : Spellings) {
        ime_pinyin::im_reset_search();
        for (qsizetype length = 1; length <= spelling.size(); ++length) {
            const auto start = Bench::Clock::now();
            const size_t count = ime_pinyin::im_search(spelling.constData(), size_t(length));
            QStringList texts = bareCandidates(count);
            times.toBar << Bench::msSince(start);
            bar.setCandidates(std::move(texts));
            QCoreApplication::processEvents();
            times.toShown << Bench::msSince(start);
        }
    }
    ime_pinyin::im_reset_search();
}

} // namespace

int main(int argc, char* argv[]) {
    Bench::prepareEnvironment();
    QApplication app(argc, argv);

    QWidget window;
    window.resize(TouchKeyboard::Width, 100 + TouchKeyboard::Height);
    auto* box = new QPlainTextEdit(&window);
    box->setGeometry(0, 0, TouchKeyboard::Width, 100);
    auto* keyboard = new TouchKeyboard(box, false, &window);
    keyboard->move(0, 100);
    window.show();
    BareBar bare;
    bare.show();
    QCoreApplication::processEvents();
    // Both sides share the one engine: its dictionary is opened before the first round.
    Bench::require(PinyinEngine::instance().open(),
                   QStringLiteral("the pinyin dictionary cannot be read"));

    KeyTimes ours, reference;
    for (int round = 0; round < Bench::warmups(); ++round) {
        KeyTimes discarded;
        typeOnKeyboard(*keyboard, discarded);
        typeOnBareEngine(bare, discarded);
    }
    for (int round = 0; round < Bench::runs(); ++round) {
        typeOnKeyboard(*keyboard, ours);
        typeOnBareEngine(bare, reference);
    }

    bool met = true;
    const Bench::Samples toBar{ours.toBar, reference.toBar};
    met &= Bench::printRatio(QStringLiteral("keyboard: key to candidates"), toBar, 1.3);
    met &= Bench::printPercentileRatio(QStringLiteral("keyboard: key to candidates, 99th pct"),
                                       toBar, 0.99, 1.3);
    const Bench::Samples toShown{ours.toShown, reference.toShown};
    met &= Bench::printRatio(QStringLiteral("keyboard: key to candidates painted"), toShown, 1.3);
    met &= Bench::printPercentileRatio(
        QStringLiteral("keyboard: key to candidates painted, 99th pct"), toShown, 0.99, 1.3);
    return met ? 0 : 1;
}
