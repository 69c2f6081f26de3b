// The on-screen keyboard keeps up with typing: each key press of a pinyin spelling, from the press
// arriving at the keyboard (a mouse press and release at the key's place, delivered as Qt
// delivers a click) to the candidates painted on the bar, against a bare program: the pinyin
// engine's search of the spelling so far (going on from where the last search left off), the
// spelling as the bar shows it, as many candidates fetched as fit the bar, and those painted with
// the spelling in the same font on a widget of the keyboard's size. Both sides measure each word
// once and draw it with QPainter::drawText. A second figure, for information, stops before the
// painting on both sides. Medians and 99th percentiles over every key press of several
// spellings; the spelling and candidates on the bar are checked to be the bare program's, and a
// first round checks that each press painted the bar on both sides.

#include "BenchRun.h"
#include "CandidateBar.h"
#include "PinyinEngine.h"
#include "TouchKeyboard.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleHints>
#include <QTest>

#include <array>
#include <pinyinime.h>

using Pemberlo::CandidateBar;
using Pemberlo::PinyinEngine;
using Pemberlo::TouchKeyboard;

namespace {

// What customers write: words, phrases and a sentence.
const QList<QByteArray> Spellings = {"nihao",    "xiexie",   "fuwuhenhao",         "taidubucuo",
                                     "henmanyi", "zhongguo", "dengdaishijianchang"};

QFont barFont() {
    QFont font(QStringLiteral("黑体"));
    font.setPixelSize(18);
    return font;
}

// The bare program: one widget of the keyboard's size whose bar shows the spelling and the
// candidates of the engine's search, laid out as the keyboard lays them out (a part for the
// spelling, then each candidate in a cell of its width and some room, as many as fit before the
// page keys' place), painted with QPainter::drawText.
class BareBar : public QWidget {
public:
    BareBar() : font_(barFont()), metrics_(font_) {
        resize(TouchKeyboard::Width, TouchKeyboard::Height);
        const QRect bar = TouchKeyboard::candidateBarPlace();
        place_ = QRect(bar.topLeft(),
                       QPoint(TouchKeyboard::previousPagePlace().left() - 1 - CandidateBar::Gap,
                              bar.bottom()));
        baseline_ = place_.top() + (place_.height() + metrics_.ascent() - metrics_.descent()) / 2;
    }

    // The search of the first `length` letters of `spelling`, what the bar shows for it, and the
    // bar marked for painting.
    void search(const QByteArray& spelling, qsizetype length) {
        const size_t count = ime_pinyin::im_search(spelling.constData(), size_t(length));
        spelling_ = inSyllables(spelling.left(length));
        shownSpelling_ = spelling_;
        if (spelling_.size() * metrics_.maxWidth() > CandidateBar::SpellingWidth)
            shownSpelling_ =
                metrics_.elidedText(spelling_, Qt::ElideLeft, CandidateBar::SpellingWidth);
        texts_.clear();
        lefts_.clear();
        int left = place_.left() + CandidateBar::SpellingWidth + CandidateBar::Gap;
        for (size_t index = 0; index < count; ++index) {
            if (!ime_pinyin::im_get_candidate(index, buffer_.data(), buffer_.size() - 1))
                break;
            const QString text =
                QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer_.data()));
            const int advance = widthOf(text);
            const int width = std::max(CandidateBar::LeastCandidateWidth,
                                       advance + CandidateBar::CandidatePadding);
            if (left + width > place_.right() + 1 && !texts_.isEmpty())
                break;
            texts_.append(text);
            lefts_.append(left + (width - advance) / 2);
            left += width + CandidateBar::Gap;
        }
    }
    void repaintBar() { update(place_); }

    const QString& spelling() const { return spelling_; }
    const QStringList& candidates() const { return texts_; }
    QRect place() const { return place_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font_);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QPoint(place_.left(), baseline_), shownSpelling_);
        for (qsizetype n = 0; n < texts_.size(); ++n)
            painter.drawText(QPoint(lefts_[n], baseline_), texts_[n]);
    }

private:
    // The spelling in syllables, as the engine divides it ("ni'hao"), after the words chosen
    // (none while a spelling is typed).
    QString inSyllables(const QByteArray& letters) {
        const ime_pinyin::uint16* starts = nullptr;
        const size_t syllables = ime_pinyin::im_get_spl_start_pos(starts);
        const size_t fixed = std::min(ime_pinyin::im_get_fixed_len(), syllables);
        QString shown;
        for (size_t syllable = fixed; syllable < syllables; ++syllable) {
            if (syllable > fixed)
                shown += u'\'';
            shown += QString::fromLatin1(
                letters.mid(starts[syllable], starts[syllable + 1] - starts[syllable]));
        }
        shown += QString::fromLatin1(letters.mid(syllables > 0 ? starts[syllables] : 0));
        return shown;
    }

    // Each word measured once, as the keyboard measures it: the same words come back key after
    // key and round after round, and neither side measures them again.
    int widthOf(const QString& text) {
        auto known = widths_.constFind(text);
        if (known == widths_.cend())
            known = widths_.insert(text, metrics_.horizontalAdvance(text));
        return *known;
    }

    QFont font_;
    QFontMetrics metrics_;
    QHash<QString, int> widths_;
    QRect place_;
    int baseline_ = 0;
    std::array<ime_pinyin::char16, 65> buffer_{};
    QString spelling_;      // as the engine divides it
    QString shownSpelling_; // as the bar shows it
    QStringList texts_;
    QList<int> lefts_;
};

// Watches a widget's paint events during the checking round: whether one painted the whole of
// `place`.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget* widget, QRect place) : widget_(widget), place_(place) {
        widget_->installEventFilter(this);
    }
    ~PaintWatch() override { widget_->removeEventFilter(this); }
    // Whether `place` was painted since the last call.
    bool painted() { return std::exchange(painted_, false); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::Paint &&
            QRegion(place_).subtracted(static_cast<QPaintEvent*>(event)->region()).isEmpty())
            painted_ = true;
        return false;
    }

private:
    QWidget* widget_;
    QRect place_;
    bool painted_ = false;
};

struct KeyTimes {
    QList<double> toBar;   // press to the candidates on the bar (not yet painted)
    QList<double> toShown; // ...and painted
};

// The keyboard in its window, and a bare bar beside it.
struct Sides {
    TouchKeyboard* keyboard;
    BareBar* bare;
};

void requireSameBar(const Sides& sides, const QByteArray& spelling, qsizetype length) {
    const QString typed = QString::fromLatin1(spelling.left(length));
    Bench::require(!sides.keyboard->candidatesShown().isEmpty() &&
                       sides.keyboard->candidatesShown() == sides.bare->candidates(),
                   QStringLiteral("the bar does not show the bare program's candidates for ") +
                       typed);
    Bench::require(sides.keyboard->composition() == sides.bare->spelling(),
                   QStringLiteral("the bar does not show the spelling of ") + typed);
}

// One key press of each side, timed to the candidates on the bar and on to them painted. Never
// inlined, so that a profiler counts exactly one side's press:
// valgrind --tool=callgrind --toggle-collect='*pressOnKeyboard*' (or '*pressOnBareBar*').
Q_NEVER_INLINE void pressOnKeyboard(TouchKeyboard& keyboard, const QPoint& key, KeyTimes& times) {
    const auto start = Bench::Clock::now();
    QTest::mouseClick(&keyboard, Qt::LeftButton, {}, key);
    times.toBar << Bench::msSince(start);
    QCoreApplication::processEvents();
    times.toShown << Bench::msSince(start);
}

Q_NEVER_INLINE void pressOnBareBar(BareBar& bare, const QByteArray& spelling, qsizetype length,
                                   KeyTimes& times) {
    const auto start = Bench::Clock::now();
    bare.search(spelling, length);
    bare.repaintBar();
    times.toBar << Bench::msSince(start);
    QCoreApplication::processEvents();
    times.toShown << Bench::msSince(start);
}

// One round of ours: every spelling typed key by key, then taken with the space key.
void typeOnKeyboard(const Sides& sides, KeyTimes& times, PaintWatch* watch) {
    TouchKeyboard& keyboard = *sides.keyboard;
    for (const QByteArray& spelling : Spellings) {
        for (qsizetype length = 1; length <= spelling.size(); ++length) {
            pressOnKeyboard(
                keyboard,
                keyboard.keyPlace(QString(QChar::fromLatin1(spelling[length - 1]))).center(),
                times);
            if (watch) {
                Bench::require(watch->painted(),
                               QStringLiteral("a key press did not paint the bar"));
                sides.bare->search(spelling, length);
                requireSameBar(sides, spelling, length);
            }
        }
        sides.bare->search(spelling, spelling.size());
        requireSameBar(sides, spelling, spelling.size());
        QTest::mouseClick(&keyboard, Qt::LeftButton, {},
                          keyboard.keyPlace(QStringLiteral("空格")).center());
        QCoreApplication::processEvents();
    }
    ime_pinyin::im_reset_search();
}

// One round of the bare program: the same searches, the same candidates fetched, and painted.
void typeOnBareEngine(const Sides& sides, KeyTimes& times, PaintWatch* watch) {
    for (const QByteArray& spelling : Spellings) {
        ime_pinyin::im_reset_search();
        for (qsizetype length = 1; length <= spelling.size(); ++length) {
            pressOnBareBar(*sides.bare, spelling, length, times);
            if (watch)
                Bench::require(watch->painted(), QStringLiteral("the bare bar was not painted"));
        }
    }
    ime_pinyin::im_reset_search();
}

} // namespace

int main(int argc, char* argv[]) {
    Bench::prepareEnvironment();
    QApplication app(argc, argv);
    // No blinking cursor in the comment box: its repaints would fall into either side's figure.
    QGuiApplication::styleHints()->setCursorFlashTime(0);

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
    const Sides sides{keyboard, &bare};

    // The first warm-up round checks that every press painted the bar, on both sides.
    {
        KeyTimes discarded;
        PaintWatch oursPainted(keyboard, bare.place());
        PaintWatch barePainted(&bare, bare.place());
        typeOnKeyboard(sides, discarded, &oursPainted);
        typeOnBareEngine(sides, discarded, &barePainted);
    }
    for (int round = 1; round < Bench::warmups(); ++round) {
        KeyTimes discarded;
        typeOnKeyboard(sides, discarded, nullptr);
        typeOnBareEngine(sides, discarded, nullptr);
    }
    // Neither side always runs first: ours, bare, bare, ours, ...
    KeyTimes ours, reference;
    for (int round = 0; round < Bench::runs(); ++round) {
        if (round % 2 == 0) {
            typeOnKeyboard(sides, ours, nullptr);
            typeOnBareEngine(sides, reference, nullptr);
        } else {
            typeOnBareEngine(sides, reference, nullptr);
            typeOnKeyboard(sides, ours, nullptr);
        }
    }

    bool met = true;
    const Bench::Samples toShown{ours.toShown, reference.toShown};
    met &= Bench::printRatio(QStringLiteral("keyboard: key to candidates shown"), toShown, 1.3);
    met &= Bench::printPercentileRatio(
        QStringLiteral("keyboard: key to candidates shown, 99th pct"), toShown, 0.99, 1.3);
    // For information: the same presses stopped before the painting, the keyboard's event,
    // search and page against the engine's search, the spelling and the candidates fetched and
    // laid out.
    const Bench::Samples toBar{ours.toBar, reference.toBar};
    met &=
        Bench::printInformation(QStringLiteral("keyboard: key to candidates, not painted"), toBar);
    return met ? 0 : 1;
}
