#include "PinyinEngine.h"

#include <pinyinime.h>

#include <array>

namespace Pemberlo {

namespace {

// The longest candidate fetched, in characters: a sentence of the longest spelling.
constexpr size_t LongestCandidate = 64;

QString candidateText(size_t index) {
    std::array<ime_pinyin::char16, LongestCandidate + 1> buffer{};
    if (!ime_pinyin::im_get_candidate(index, buffer.data(), LongestCandidate))
        return {};
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()));
}

} // namespace

PinyinEngine& PinyinEngine::instance() {
    static PinyinEngine engine;
    return engine;
}

PinyinEngine::~PinyinEngine() {
    if (opened_)
        ime_pinyin::im_close_decoder();
}

bool PinyinEngine::open() {
    if (opened_)
        return true;
    // An empty name for the user dictionary: the engine then keeps none.
    opened_ = ime_pinyin::im_open_decoder(PINYIN_DICTIONARY, "");
    if (opened_)
        ime_pinyin::im_set_max_lens(LongestSpelling, LongestCandidate / 2);
    return opened_;
}

int PinyinEngine::search(const QByteArray& spelling) {
    if (!open())
        return 0;
    spelling_ = spelling.left(LongestSpelling);
    if (spelling_.isEmpty()) {
        reset();
        return 0;
    }
    return int(ime_pinyin::im_search(spelling_.constData(), size_t(spelling_.size())));
}

QStringList PinyinEngine::candidates(int first, int count) const {
    QStringList found;
    for (int index = first; index < first + count; ++index) {
        QString text = candidateText(size_t(index));
        if (text.isEmpty())
            break;
        found.append(std::move(text));
    }
    return found;
}

QString PinyinEngine::candidate(int index) const {
    return opened_ ? candidateText(size_t(index)) : QString();
}

int PinyinEngine::choose(int index) {
    return opened_ ? int(ime_pinyin::im_choose(size_t(index))) : 0;
}

int PinyinEngine::cancelLastChoice() {
    return opened_ ? int(ime_pinyin::im_cancel_last_choice()) : 0;
}

bool PinyinEngine::allChosen() const {
    if (!opened_ || spelling_.isEmpty())
        return false;
    const ime_pinyin::uint16* starts = nullptr;
    const size_t syllables = ime_pinyin::im_get_spl_start_pos(starts);
    return syllables > 0 && ime_pinyin::im_get_fixed_len() >= syllables;
}

bool PinyinEngine::anyChosen() const {
    return opened_ && !spelling_.isEmpty() && ime_pinyin::im_get_fixed_len() > 0;
}

QString PinyinEngine::composition() const {
    if (!opened_ || spelling_.isEmpty())
        return {};
    const ime_pinyin::uint16* starts = nullptr;
    const size_t syllables = ime_pinyin::im_get_spl_start_pos(starts);
    const size_t fixed = std::min(ime_pinyin::im_get_fixed_len(), syllables);
    // The chosen words are the start of the first candidate; while nothing is chosen, the letters
    // alone (fetching the candidate would cost as much as a page's word).
    QString shown = fixed > 0 ? candidateText(0).left(qsizetype(fixed)) : QString();
    for (size_t syllable = fixed; syllable < syllables; ++syllable) {
        if (syllable > fixed)
            shown += u'\'';
        shown += QString::fromLatin1(
            spelling_.mid(starts[syllable], starts[syllable + 1] - starts[syllable]));
    }
    // Letters the engine could not take into a syllable follow as typed.
    if (syllables > 0)
        shown += QString::fromLatin1(spelling_.mid(starts[syllables]));
    else
        shown += QString::fromLatin1(spelling_);
    return shown;
}

void PinyinEngine::reset() {
    spelling_.clear();
    if (opened_)
        ime_pinyin::im_reset_search();
}

} // namespace Pemberlo
