#include "TouchKeyboard.h"

#include "PinyinEngine.h"
#include "TouchSize.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

namespace Pemberlo {

namespace {

// The keyboard's designed measures, in pixels at 96 dpi.
constexpr int Margin = 8;
constexpr int Gap = 4;
constexpr int KeyHeight = 36; // at least TouchHeight
constexpr int Unit = 48;      // the width of a letter's key
constexpr int BarHeight = KeyHeight;
constexpr int PageButtonWidth = Unit;
constexpr int CompositionWidth = 160;
constexpr int CandidatePadding = 24;
constexpr int CandidateButtons = 10; // the most one page shows
static_assert(KeyHeight >= TouchHeight && Unit >= TouchHeight);

// The keyboard's own texts.
const QString BackspaceCaption = QStringLiteral("退格");
const QString LineBreakCaption = QStringLiteral("换行");
const QString SpaceCaption = QStringLiteral("空格");
const QString ShiftCaption = QStringLiteral("大写");
const QString ChineseCaption = QStringLiteral("中/英");
// The switch shows the mode in force and the one it goes to.
const QString ToEnglishCaption = QStringLiteral("中→英");
const QString ToChineseCaption = QStringLiteral("英→中");
const QString DoneCaption = QStringLiteral("完成");
const QString PreviousPageCaption = QStringLiteral("◀");
const QString NextPageCaption = QStringLiteral("▶");
const QString NoPinyin = QStringLiteral("拼音输入不可用");

using Key = TouchKeyboard::Key;

struct KeyDesign {
    Key key;
    QString text;
    double units = 1;
};

QList<KeyDesign> keysOf(Key key, const QString& texts) {
    QList<KeyDesign> keys;
    for (const QChar text : texts)
        keys.append({key, QString(text)});
    return keys;
}

// The rows, top to bottom.
QList<QList<KeyDesign>> rows(bool withDoneKey) {
    QList<QList<KeyDesign>> rows;
    rows.append(keysOf(Key::Text, QStringLiteral("1234567890")) +
                QList<KeyDesign>{{Key::Backspace, BackspaceCaption, 1.5}});
    rows.append(keysOf(Key::Letter, QStringLiteral("qwertyuiop")) +
                keysOf(Key::Text, QStringLiteral("、")));
    rows.append(keysOf(Key::Letter, QStringLiteral("asdfghjkl")) +
                keysOf(Key::Text, QStringLiteral("：；")));
    rows.append(QList<KeyDesign>{{Key::Shift, ShiftCaption, 1.5}} +
                keysOf(Key::Letter, QStringLiteral("zxcvbnm")) +
                keysOf(Key::Text, QStringLiteral("，。")) +
                QList<KeyDesign>{{Key::LineBreak, LineBreakCaption, 1.5}});
    QList<KeyDesign> last{{Key::Language, ChineseCaption, 2}};
    last += keysOf(Key::Text, QStringLiteral("“”"));
    last.append({Key::Space, SpaceCaption, 4});
    last += keysOf(Key::Text, QStringLiteral("！？"));
    if (withDoneKey)
        last.append({Key::Done, DoneCaption, 2});
    rows.append(last);
    return rows;
}

QFont keyFont() {
    QFont font(QStringLiteral("黑体"));
    font.setPixelSize(18);
    return font;
}

QPushButton* makeKey(QWidget* parent) {
    auto* button = new QPushButton(parent);
    // The comment box keeps the focus and its cursor while the keys are pressed.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(keyFont());
    return button;
}

} // namespace

QList<TouchKeyboard::KeyPlace> TouchKeyboard::keyPlaces(bool withDoneKey) {
    QList<KeyPlace> places;
    int top = Margin + BarHeight + Gap;
    for (const QList<KeyDesign>& row : rows(withDoneKey)) {
        double units = 0;
        for (const KeyDesign& key : row)
            units += key.units;
        const int rowWidth = int(units * Unit) + Gap * int(row.size() - 1);
        int left = (Width - rowWidth) / 2;
        for (const KeyDesign& key : row) {
            const int width = int(key.units * Unit);
            places.append({key.key, key.text, QRect(left, top, width, KeyHeight)});
            left += width + Gap;
        }
        top += KeyHeight + Gap;
    }
    return places;
}

QRect TouchKeyboard::candidateBarPlace() {
    return {Margin, Margin, Width - 2 * Margin, BarHeight};
}

QRect TouchKeyboard::firstCandidatePlace() {
    return {Margin + CompositionWidth + Gap, Margin, Unit, BarHeight};
}

TouchKeyboard::TouchKeyboard(QPlainTextEdit* target, bool withDoneKey, QWidget* parent)
    : QWidget(parent), target_(target), metrics_(keyFont()) {
    setObjectName(QStringLiteral("Keyboard"));
    resize(Width, Height);
    buildCandidateBar();
    buildKeys(withDoneKey);
    updateCaptions();
}

TouchKeyboard::~TouchKeyboard() {
    if (!spelling_.isEmpty())
        PinyinEngine::instance().reset();
}

void TouchKeyboard::buildKeys(bool withDoneKey) {
    for (const KeyPlace& place : keyPlaces(withDoneKey)) {
        QPushButton* button = makeKey(this);
        button->setGeometry(place.place);
        button->setAutoRepeat(place.key == Key::Backspace);
        connect(button, &QPushButton::clicked, this,
                [this, key = place.key, text = place.text] { press(key, text); });
        keys_.append({button, place});
    }
}

void TouchKeyboard::buildCandidateBar() {
    const QRect bar = candidateBarPlace();
    composition_ = new QLabel(this);
    composition_->setFont(keyFont());
    composition_->setGeometry(bar.left(), bar.top(), CompositionWidth, bar.height());
    for (int n = 0; n < CandidateButtons; ++n) {
        QPushButton* button = makeKey(this);
        button->hide();
        connect(button, &QPushButton::clicked, this,
                [this, n] { chooseCandidate(pageStarts_.last() + n); });
        candidates_.append(button);
    }
    previousPage_ = makeKey(this);
    previousPage_->setText(PreviousPageCaption);
    previousPage_->setGeometry(bar.right() + 1 - 2 * PageButtonWidth - Gap, bar.top(),
                               PageButtonWidth, bar.height());
    connect(previousPage_, &QPushButton::clicked, this, [this] {
        pageStarts_.removeLast();
        showPage(pageStarts_.takeLast());
    });
    nextPage_ = makeKey(this);
    nextPage_->setText(NextPageCaption);
    nextPage_->setGeometry(bar.right() + 1 - PageButtonWidth, bar.top(), PageButtonWidth,
                           bar.height());
    connect(nextPage_, &QPushButton::clicked, this,
            [this] { showPage(pageStarts_.last() + int(candidatesShown().size())); });
    previousPage_->hide();
    nextPage_->hide();
}

// --- Keys ----------------------------------------------------------------------------------------

void TouchKeyboard::press(Key key, const QString& text) {
    switch (key) {
    case Key::Letter:
        typeLetter(text.front());
        return;
    case Key::Backspace:
        backspace();
        return;
    case Key::Shift:
        shift_ = !shift_;
        updateCaptions();
        return;
    default:
        break;
    }
    // Every other key first takes the spelling's first candidate, as a space does.
    if (!spelling_.isEmpty()) {
        takeFirstCandidate();
        if (key == Key::Space)
            return;
    }
    switch (key) {
    case Key::Text:
        write(text);
        break;
    case Key::LineBreak:
        write(QStringLiteral("\n"));
        break;
    case Key::Space:
        write(QStringLiteral(" "));
        break;
    case Key::Language:
        chinese_ = !chinese_;
        shift_ = false;
        updateCaptions();
        break;
    case Key::Done:
        emit done();
        break;
    default:
        break;
    }
}

void TouchKeyboard::typeLetter(QChar letter) {
    if (!chinese_) {
        write(shift_ ? QString(letter.toUpper()) : QString(letter));
        if (shift_) {
            shift_ = false;
            updateCaptions();
        }
        return;
    }
    if (spelling_.size() >= PinyinEngine::LongestSpelling)
        return;
    spelling_ += char(letter.toLatin1());
    searchSpelling();
}

// Backspace takes back the last choice, then the last letter of the spelling; without a
// spelling, the character before the comment box's cursor.
void TouchKeyboard::backspace() {
    PinyinEngine& engine = PinyinEngine::instance();
    if (spelling_.isEmpty()) {
        QTextCursor cursor = target_->textCursor();
        cursor.deletePreviousChar();
        target_->setTextCursor(cursor);
        return;
    }
    if (engine.anyChosen()) {
        candidateCount_ = engine.cancelLastChoice();
        pageStarts_.clear();
        showPage(0);
        return;
    }
    spelling_.chop(1);
    if (spelling_.isEmpty())
        clearComposition();
    else
        searchSpelling();
}

// --- Candidates ----------------------------------------------------------------------------------

void TouchKeyboard::searchSpelling() {
    candidateCount_ = PinyinEngine::instance().search(spelling_);
    pageStarts_.clear();
    showPage(0);
}

void TouchKeyboard::chooseCandidate(int index) {
    PinyinEngine& engine = PinyinEngine::instance();
    candidateCount_ = engine.choose(index);
    if (engine.allChosen()) {
        const QString text = engine.candidate(0);
        clearComposition();
        write(text);
        return;
    }
    pageStarts_.clear();
    showPage(0);
}

void TouchKeyboard::takeFirstCandidate() {
    if (candidateCount_ > 0 && PinyinEngine::instance().isOpen()) {
        const QString text = PinyinEngine::instance().candidate(0);
        clearComposition();
        write(text);
    } else {
        commitComposition();
    }
}

void TouchKeyboard::commitComposition() {
    if (spelling_.isEmpty())
        return;
    const QString text = composition().remove(u'\'');
    clearComposition();
    write(text);
}

QString TouchKeyboard::composition() const {
    if (spelling_.isEmpty())
        return {};
    const QString shown = PinyinEngine::instance().composition();
    return shown.isEmpty() ? QString::fromLatin1(spelling_) : shown;
}

// The page of candidates from `first`: as many as fit the bar beside the spelling and the page
// buttons.
void TouchKeyboard::showPage(int first) {
    pageStarts_.append(first);
    showComposition();
    const QRect bar = candidateBarPlace();
    const int right = previousPage_->x() - Gap;
    int left = firstCandidatePlace().left();
    const QStringList texts = PinyinEngine::instance().candidates(
        first, std::min(CandidateButtons, candidateCount_ - first));
    int shown = 0;
    for (const QString& text : texts) {
        const int width = candidateWidth(text);
        if (left + width > right && shown > 0)
            break;
        QPushButton* button = candidates_[shown++];
        button->setText(text);
        button->setGeometry(left, bar.top(), std::min(width, right - left), bar.height());
        button->show();
        left += width + Gap;
    }
    for (int n = shown; n < candidates_.size(); ++n)
        candidates_[n]->hide();
    previousPage_->setVisible(!spelling_.isEmpty());
    nextPage_->setVisible(!spelling_.isEmpty());
    previousPage_->setEnabled(pageStarts_.size() > 1);
    nextPage_->setEnabled(first + shown < candidateCount_);
}

int TouchKeyboard::candidateWidth(const QString& text) {
    constexpr qsizetype WidthsKept = 4096;
    if (const auto known = candidateWidths_.constFind(text); known != candidateWidths_.cend())
        return *known;
    if (candidateWidths_.size() >= WidthsKept)
        candidateWidths_.clear();
    const int width = std::max(Unit, metrics_.horizontalAdvance(text) + CandidatePadding);
    candidateWidths_.insert(text, width);
    return width;
}

void TouchKeyboard::showComposition() {
    QString shown = composition();
    if (!spelling_.isEmpty() && !PinyinEngine::instance().isOpen())
        shown = NoPinyin;
    // A long spelling shows its end, where the customer types.
    if (shown.size() > CompositionWidth / Unit &&
        metrics_.horizontalAdvance(shown) > CompositionWidth)
        shown = metrics_.elidedText(shown, Qt::ElideLeft, CompositionWidth);
    composition_->setText(shown);
}

QStringList TouchKeyboard::candidatesShown() const {
    QStringList texts;
    for (QPushButton* button : candidates_) {
        if (!button->isHidden())
            texts.append(button->text());
    }
    return texts;
}

QPushButton* TouchKeyboard::candidateButton(int n) const {
    return n >= 0 && n < candidates_.size() && !candidates_[n]->isHidden() ? candidates_[n]
                                                                           : nullptr;
}

QPushButton* TouchKeyboard::keyButton(const QString& text) const {
    for (const auto& [button, place] : keys_) {
        if (place.text == text)
            return button;
    }
    return nullptr;
}

void TouchKeyboard::clearComposition() {
    spelling_.clear();
    candidateCount_ = 0;
    PinyinEngine::instance().reset();
    pageStarts_.clear();
    showPage(0);
}

// --- Writing -------------------------------------------------------------------------------------

void TouchKeyboard::write(const QString& text) {
    target_->insertPlainText(text);
    target_->ensureCursorVisible();
}

// The letters' keys show capitals while shift holds in 英; the switch shows the mode in force.
void TouchKeyboard::updateCaptions() {
    for (const auto& [button, place] : keys_) {
        if (place.key == Key::Letter)
            button->setText(shift_ && !chinese_ ? place.text.toUpper() : place.text);
        else if (place.key == Key::Language)
            button->setText(chinese_ ? ToEnglishCaption : ToChineseCaption);
        else
            button->setText(place.text);
        if (place.key == Key::Shift) {
            button->setEnabled(!chinese_);
            button->setCheckable(true);
            button->setChecked(shift_);
        }
    }
}

} // namespace Pemberlo
