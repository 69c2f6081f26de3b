#include "TouchKeyboard.h"

#include "PinyinEngine.h"
#include "TouchSize.h"

#include <QFont>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStaticText>
#include <QTextCursor>
#include <QTouchEvent>
#include <limits>

namespace Pemberlo {

namespace {

// The keyboard's designed measures, in pixels at 96 dpi.
constexpr int Margin = 8;
constexpr int Gap = 4;
constexpr int KeyHeight = 36; // at least TouchHeight
constexpr int Unit = 48;      // the width of a letter's key
constexpr int BarHeight = KeyHeight;
constexpr int PageKeyWidth = Unit;
static_assert(KeyHeight >= TouchHeight && Unit >= TouchHeight);
static_assert(CandidateBar::LeastCandidateWidth >= TouchHeight);
static_assert(CandidateBar::Gap == Gap);

// Backspace held down repeats as a button's auto-repeat does: after a pause, then steadily.
constexpr int RepeatDelayMs = 300;
constexpr int RepeatIntervalMs = 100;

// The mouse among the pointers; fingers are known by their touch points' ids.
constexpr int MousePointer = std::numeric_limits<int>::min();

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

// The candidates' part of the bar: between the bar's left and its page keys.
QRect candidatesPlace() {
    const QRect bar = TouchKeyboard::candidateBarPlace();
    return {bar.left(), bar.top(), TouchKeyboard::previousPagePlace().left() - Gap - bar.left(),
            bar.height()};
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
    return {Margin + CandidateBar::SpellingWidth + Gap, Margin, CandidateBar::LeastCandidateWidth,
            BarHeight};
}

QRect TouchKeyboard::previousPagePlace() {
    return nextPagePlace().translated(-PageKeyWidth - Gap, 0);
}

QRect TouchKeyboard::nextPagePlace() {
    const QRect bar = candidateBarPlace();
    return {bar.right() + 1 - PageKeyWidth, bar.top(), PageKeyWidth, bar.height()};
}

TouchKeyboard::TouchKeyboard(QPlainTextEdit* target, bool withDoneKey, QWidget* parent)
    : QWidget(parent), target_(target), keys_(keyPlaces(withDoneKey)), font_(keyFont()),
      bar_(candidatesPlace(), font_) {
    setObjectName(QStringLiteral("Keyboard"));
    // The comment box keeps the focus and its cursor while the keys are pressed.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_AcceptTouchEvents);
    // The keyboard's background is its window's colour, filled by Qt: nothing beneath it is
    // painted again when a key changes.
    setAutoFillBackground(true);
    setFont(font_);
    resize(Width, Height);
}

TouchKeyboard::~TouchKeyboard() {
    if (!spelling_.isEmpty())
        PinyinEngine::instance().reset();
}

// --- Presses -------------------------------------------------------------------------------------

bool TouchKeyboard::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        touched(static_cast<const QTouchEvent&>(*event));
        event->accept();
        return true;
    case QEvent::TouchCancel:
    case QEvent::Hide:
        // Nothing held down acts any more.
        for (const Press& held : std::as_const(presses_))
            update(placeOf(held.target));
        presses_.clear();
        repeat_.stop();
        return QWidget::event(event);
    default:
        return QWidget::event(event);
    }
}

void TouchKeyboard::touched(const QTouchEvent& touch) {
    for (const QEventPoint& point : touch.points()) {
        const QPoint at = point.position().toPoint();
        switch (point.state()) {
        case QEventPoint::Pressed:
            pointerPressed(point.id(), at);
            break;
        case QEventPoint::Updated:
            pointerMoved(point.id(), at);
            break;
        case QEventPoint::Released:
            pointerReleased(point.id(), at);
            break;
        default:
            break;
        }
    }
}

// A double click is a press as well (QWidget's default), so that a key pressed twice in quick
// succession acts twice.
void TouchKeyboard::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pointerPressed(MousePointer, event->position().toPoint());
}

void TouchKeyboard::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton)
        pointerMoved(MousePointer, event->position().toPoint());
}

void TouchKeyboard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pointerReleased(MousePointer, event->position().toPoint());
}

void TouchKeyboard::pointerPressed(int pointer, const QPoint& at) {
    presses_.removeIf([pointer](const Press& held) { return held.pointer == pointer; });
    const Target target = targetAt(at);
    if (target.kind == Target::Kind::None || !answers(target))
        return;
    presses_.append({pointer, target, true});
    update(placeOf(target));
    if (target.kind == Target::Kind::Key && keys_[target.index].key == Key::Backspace) {
        repeatPointer_ = pointer;
        repeat_.start(RepeatDelayMs, this);
    }
}

// A pointer that slides off its key lets it go without acting; sliding back holds it again.
void TouchKeyboard::pointerMoved(int pointer, const QPoint& at) {
    for (Press& held : presses_) {
        if (held.pointer != pointer)
            continue;
        const QRect place = placeOf(held.target);
        const bool over = place.contains(at);
        if (over == held.over)
            return;
        held.over = over;
        update(place);
        if (isRepeating(held) && over)
            repeat_.start(RepeatDelayMs, this);
        else if (isRepeating(held))
            repeat_.stop();
        return;
    }
}

void TouchKeyboard::pointerReleased(int pointer, const QPoint& at) {
    for (qsizetype n = 0; n < presses_.size(); ++n) {
        if (presses_[n].pointer != pointer)
            continue;
        const Press held = presses_.takeAt(n);
        const QRect place = placeOf(held.target);
        update(place);
        if (isRepeating(held))
            repeat_.stop();
        if (held.over && place.contains(at) && answers(held.target))
            activate(held.target);
        return;
    }
}

// Backspace repeats while the pointer that pressed it last holds it down and stays on it.
bool TouchKeyboard::isRepeating(const Press& held) const {
    return held.pointer == repeatPointer_ && held.target.kind == Target::Kind::Key &&
           keys_[held.target.index].key == Key::Backspace;
}

void TouchKeyboard::timerEvent(QTimerEvent* event) {
    if (event->timerId() != repeat_.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    repeat_.start(RepeatIntervalMs, this);
    backspace();
}

TouchKeyboard::Target TouchKeyboard::targetAt(const QPoint& point) const {
    if (candidateBarPlace().contains(point)) {
        if (previousPagePlace().contains(point))
            return {Target::Kind::PreviousPage};
        if (nextPagePlace().contains(point))
            return {Target::Kind::NextPage};
        const qsizetype candidate = bar_.candidateAt(point);
        return candidate < 0 ? Target{} : Target{Target::Kind::Candidate, candidate};
    }
    for (qsizetype n = 0; n < keys_.size(); ++n) {
        if (keys_[n].place.contains(point))
            return {Target::Kind::Key, n};
    }
    return {};
}

QRect TouchKeyboard::placeOf(const Target& target) const {
    switch (target.kind) {
    case Target::Kind::Key:
        return keys_[target.index].place;
    case Target::Kind::Candidate:
        return bar_.candidatePlace(target.index);
    case Target::Kind::PreviousPage:
        return previousPagePlace();
    case Target::Kind::NextPage:
        return nextPagePlace();
    case Target::Kind::None:
        break;
    }
    return {};
}

bool TouchKeyboard::answers(const Target& target) const {
    switch (target.kind) {
    case Target::Kind::Key:
        return keys_[target.index].key != Key::Shift || !chinese_;
    case Target::Kind::Candidate:
        return target.index < bar_.size();
    case Target::Kind::PreviousPage:
        return canPageBack();
    case Target::Kind::NextPage:
        return canPageOn();
    case Target::Kind::None:
        break;
    }
    return false;
}

bool TouchKeyboard::isHeld(const Target& target) const {
    for (const Press& held : presses_) {
        if (held.target == target && held.over)
            return true;
    }
    return false;
}

void TouchKeyboard::activate(const Target& target) {
    switch (target.kind) {
    case Target::Kind::Key:
        press(keys_[target.index].key, keys_[target.index].text);
        break;
    case Target::Kind::Candidate:
        chooseCandidate(pageStarts_.last() + int(target.index));
        break;
    case Target::Kind::PreviousPage:
        pageStarts_.removeLast();
        showPage(pageStarts_.takeLast());
        break;
    case Target::Kind::NextPage:
        showPage(pageStarts_.last() + int(bar_.size()));
        break;
    case Target::Kind::None:
        break;
    }
}

bool TouchKeyboard::canPageBack() const {
    return !spelling_.isEmpty() && pageStarts_.size() > 1;
}

bool TouchKeyboard::canPageOn() const {
    return !spelling_.isEmpty() && !pageStarts_.isEmpty() &&
           pageStarts_.last() + bar_.size() < candidateCount_;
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
        update(); // the letters' captions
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
        update();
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
            update();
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
        showSearch();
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
    showSearch();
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
    showSearch();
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
    const QString text = QString(composition_).remove(u'\'');
    clearComposition();
    write(text);
}

QString TouchKeyboard::composition() const {
    return composition_;
}

// The engine's search changed: what the spelling has become, and its first page.
void TouchKeyboard::showSearch() {
    if (spelling_.isEmpty()) {
        composition_.clear();
    } else {
        composition_ = PinyinEngine::instance().composition();
        if (composition_.isEmpty())
            composition_ = QString::fromLatin1(spelling_);
    }
    pageStarts_.clear();
    showPage(0);
}

// The page of candidates from `first`: as many as fit the bar beside the spelling and the page
// keys, fetched from the engine one by one until the bar is full.
void TouchKeyboard::showPage(int first) {
    PinyinEngine& engine = PinyinEngine::instance();
    pageStarts_.append(first);
    // A finger on a candidate or a page key of the page before lets go of it.
    presses_.removeIf([](const Press& held) { return held.target.kind != Target::Kind::Key; });
    const bool noEngine = !spelling_.isEmpty() && !engine.isOpen();
    bar_.startPage(noEngine ? NoPinyin : composition_);
    for (int index = first; index < candidateCount_; ++index) {
        const QString text = engine.candidate(index);
        if (text.isEmpty() || !bar_.add(text))
            break;
    }
    update(candidatesPlace());
    // The page keys only when they change: mostly they stay as they are while a spelling grows.
    const PageKeys pageKeys{!spelling_.isEmpty(), canPageBack(), canPageOn()};
    if (pageKeys != pageKeys_) {
        pageKeys_ = pageKeys;
        update(previousPagePlace());
        update(nextPagePlace());
    }
}

void TouchKeyboard::clearComposition() {
    spelling_.clear();
    candidateCount_ = 0;
    PinyinEngine::instance().reset();
    showSearch();
}

// --- Writing -------------------------------------------------------------------------------------

void TouchKeyboard::write(const QString& text) {
    target_->insertPlainText(text);
    target_->ensureCursorVisible();
}

// --- Painting ------------------------------------------------------------------------------------

// Only what a change touched is painted: after a key press, that key and the candidates. When
// that is more than one rectangle, each part is painted within its own: the raster engine copies
// glyphs and faces much faster within a rectangle than within a region of several.
void TouchKeyboard::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRegion& region = event->region();
    const QRect bounds = event->rect();
    const bool severalParts = region.rectCount() > 1;
    const auto paintsPart = [&](const QRect& part) {
        if (!bounds.intersects(part) || (severalParts && !region.intersects(part)))
            return false;
        if (severalParts)
            painter.setClipRect(part);
        return true;
    };
    if (paintsPart(candidatesPlace())) {
        qsizetype heldCandidate = -1;
        for (const Press& held : std::as_const(presses_)) {
            if (held.target.kind == Target::Kind::Candidate && held.over)
                heldCandidate = held.target.index;
        }
        bar_.paint(painter, palette(), heldCandidate);
    }
    if (pageKeys_.shown && paintsPart(previousPagePlace())) {
        paintKey(painter, previousPagePlace(), PreviousPageCaption,
                 isHeld({Target::Kind::PreviousPage}), pageKeys_.back);
    }
    if (pageKeys_.shown && paintsPart(nextPagePlace())) {
        paintKey(painter, nextPagePlace(), NextPageCaption, isHeld({Target::Kind::NextPage}),
                 pageKeys_.on);
    }
    for (qsizetype n = 0; n < keys_.size(); ++n) {
        const KeyPlace& key = keys_[n];
        if (!paintsPart(key.place))
            continue;
        const Target target{Target::Kind::Key, n};
        // Shift stays down while it holds.
        const bool held = isHeld(target) || (key.key == Key::Shift && shift_);
        paintKey(painter, key.place, captionOf(key), held, answers(target));
    }
}

void TouchKeyboard::paintKey(QPainter& painter, const QRect& place, const QString& caption,
                             bool held, bool enabled) {
    const QPalette& colours = palette();
    const KeyFaces::Look look = held      ? KeyFaces::Look::Held
                                : enabled ? KeyFaces::Look::Up
                                          : KeyFaces::Look::Disabled;
    painter.drawPixmap(place.topLeft(),
                       faces_.face(place.size(), look, colours, devicePixelRatioF()));
    painter.setPen(held      ? colours.color(QPalette::HighlightedText)
                   : enabled ? colours.color(QPalette::ButtonText)
                             : colours.color(QPalette::Disabled, QPalette::ButtonText));
    // Each caption laid out once: a key press paints its key's.
    auto text = captions_.constFind(caption);
    if (text == captions_.cend()) {
        QStaticText laidOut(caption);
        laidOut.prepare(QTransform(), font_);
        text = captions_.insert(caption, laidOut);
    }
    const QSizeF size = text->size();
    painter.drawStaticText(QPointF(place.x() + (place.width() - size.width()) / 2,
                                   place.y() + (place.height() - size.height()) / 2),
                           *text);
}

// The letters show capitals while shift holds in 英; the switch shows the mode in force.
QString TouchKeyboard::captionOf(const KeyPlace& key) const {
    switch (key.key) {
    case Key::Letter:
        return shift_ && !chinese_ ? key.text.toUpper() : key.text;
    case Key::Language:
        return chinese_ ? ToEnglishCaption : ToChineseCaption;
    default:
        return key.text;
    }
}

const TouchKeyboard::KeyPlace* TouchKeyboard::keyOf(const QString& text) const {
    for (const KeyPlace& key : keys_) {
        if (key.text == text)
            return &key;
    }
    return nullptr;
}

QRect TouchKeyboard::keyPlace(const QString& text) const {
    const KeyPlace* key = keyOf(text);
    return key ? key->place : QRect();
}

QString TouchKeyboard::keyCaption(const QString& text) const {
    const KeyPlace* key = keyOf(text);
    return key ? captionOf(*key) : QString();
}

bool TouchKeyboard::keyEnabled(const QString& text) const {
    const KeyPlace* key = keyOf(text);
    return key && answers({Target::Kind::Key, key - keys_.constData()});
}

} // namespace Pemberlo
