// Fuzz target: the password coding of Setup.ini (TextToHex, HexToText).
// Invariants: HexToText on any text either gives text or throws ConversionError, nothing else;
// what it gives codes back to the same digits (in upper case); and HexToText(TextToHex(s)) == s.
#include "Errors.h"
#include "FuzzSupport.h"
#include "PasswordCoding.h"

using namespace fuzz;

namespace {

void decodeAnyText(const QString& hex) {
    QString text;
    try {
        text = HexToText(hex);
    } catch (const ConversionError&) {
        return;
    }
    // An odd number of digits reads as an empty password; otherwise every pair was a byte.
    if (hex.size() % 2 != 0) {
        if (!text.isEmpty())
            fail("an odd number of digits reads as an empty password");
        return;
    }
    // While one pair is one character, every decoded text codes back to its digits. With the
    // GB18030 coding this holds only for digits that are whole GB18030 sequences: REVISE HERE
    // then (for example: only when the text holds no U+FFFD).
    if (TextToHex(text) != hex.toUpper())
        fail("what HexToText reads codes back to the same digits", shown(hex));
}

// The round trip. For now only for text whose characters are all at most U+00FF: the coding
// writes one character per pair of digits. WIDEN HERE when the coding becomes GB18030 bytes
// (Chinese passwords round-trip): then every text GB18030 encodes must come back, i.e. call
// this for every decoded input, not only the Latin-1 ones.
void roundTrip(const QString& text) {
    const QString hex = TextToHex(text);
    QString back;
    try {
        back = HexToText(hex);
    } catch (const ConversionError&) {
        fail("HexToText reads whatever TextToHex writes", shown(text));
    }
    if (back != text)
        fail("HexToText(TextToHex(s)) == s", shown(text));
}

bool allLatin1(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = bytesOf(data, size);
    const QString utf8 = QString::fromUtf8(bytes);
    decodeAnyText(utf8);
    decodeAnyText(QString::fromLatin1(bytes));

    roundTrip(QString::fromLatin1(bytes)); // every byte one character up to U+00FF
    if (allLatin1(utf8))
        roundTrip(utf8);
    return 0;
}
