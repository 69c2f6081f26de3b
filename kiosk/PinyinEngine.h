#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Pemberlo {

// The pinyin engine behind the on-screen keyboard: Google's pinyin engine with its dictionary, as
// Debian ships them (libgooglepinyin0). One small object keeps the engine's interface: the
// dictionary opened once, on the first search; a spelling searched; candidates fetched a page at
// a time; a candidate chosen; the search reset. The engine holds one search for the whole
// program, so there is one engine object.
//
// No user dictionary: a kiosk serves many customers, and what one of them wrote is neither
// remembered nor offered to the next.
class PinyinEngine {
public:
    // The longest spelling the engine takes, in letters.
    static constexpr int LongestSpelling = 32;

    static PinyinEngine& instance();

    // Opens the dictionary unless it is open; false when it cannot be read.
    bool open();
    bool isOpen() const { return opened_; }

    // Searches `spelling` (lower-case letters), going on from the last search where the two
    // agree; returns the number of candidates. The first candidate is the whole spelling as one
    // sentence; choices already made stay made.
    int search(const QByteArray& spelling);
    // The candidates from `first`, at most `count` of them.
    QStringList candidates(int first, int count) const;
    QString candidate(int index) const;
    // Makes candidate `index` the text of the first syllables not yet chosen; returns the number
    // of candidates for the syllables after them.
    int choose(int index);
    // Undoes the last choice; returns the number of candidates.
    int cancelLastChoice();
    // Whether choices cover every syllable of the spelling: candidate(0) is then the whole text.
    bool allChosen() const;
    // Whether any syllable is chosen.
    bool anyChosen() const;
    // What the spelling has become so far: the chosen text followed by the letters not yet
    // chosen, syllables apart, e.g. "你hao" or "ni'hao".
    QString composition() const;
    // Forgets the search and the choices.
    void reset();

private:
    PinyinEngine() = default;
    ~PinyinEngine();
    PinyinEngine(const PinyinEngine&) = delete;
    PinyinEngine& operator=(const PinyinEngine&) = delete;

    bool opened_ = false;
    QByteArray spelling_;
};

} // namespace Pemberlo
