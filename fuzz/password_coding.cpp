// Fuzz target: the password coding of Setup.ini (TextToHex, HexToText).
// Invariants: HexToText on any text either gives text or throws ConversionError, nothing else;
// what it gives from whole GB18030 sequences codes back to the same digits (in upper case); and
// HexToText(TextToHex(s)) == s for every text.
#include "Errors.h"
#include "FuzzSupport.h"
#include "PasswordCoding.h"

#include <QStringDecoder>

using namespace fuzz;

namespace {

bool isGb18030(const QByteArray& bytes) {
    QStringDecoder decoder("GB18030", QStringConverter::Flag::Stateless);
    const QString ignored = decoder(bytes);
    return !decoder.hasError();
}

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
    // Digits that are whole GB18030 byte sequences decode to the text that codes back to them;
    // any other bytes are read one character each, as earlier versions wrote them.
    if (isGb18030(QByteArray::fromHex(hex.toLatin1())) && TextToHex(text) != hex.toUpper())
        fail("what HexToText reads codes back to the same digits", shown(hex));
}

// Every text comes back as it was coded.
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = bytesOf(data, size);
    const QString utf8 = QString::fromUtf8(bytes);
    decodeAnyText(utf8);
    decodeAnyText(QString::fromLatin1(bytes));

    roundTrip(QString::fromLatin1(bytes)); // every byte one character up to U+00FF
    roundTrip(utf8);                       // Chinese and everything else as well
    return 0;
}
