#include "PasswordCoding.h"

#include "Errors.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>

namespace {

constexpr char PasswordEncoding[] = "GB18030";

int hexDigitValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

QByteArray bytesOfPairs(const QString& hex) {
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        const int high = hexDigitValue(hex[i]);
        const int low = hexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0) {
            // The pair is read as the Pascal hexadecimal literal "$" + pair.
            throw ConversionError(
                QStringLiteral("''$%1'' is not a valid integer value").arg(hex.mid(i, 2)));
        }
        bytes += char(high * 16 + low);
    }
    return bytes;
}

} // namespace

QString TextToHex(const QString& text) {
    QStringEncoder encoder(PasswordEncoding, QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder.isValid() ? QByteArray(encoder(text)) : text.toLatin1();
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QString HexToText(const QString& hex) {
    // An odd length is not an error: the password simply reads as empty.
    if (hex.size() % 2 != 0)
        return {};
    const QByteArray bytes = bytesOfPairs(hex);
    // ASCII reads the same in GB18030; the decoder (ICU's, and its tables) is needed only past it.
    // A kiosk reads the password as it starts.
    if (std::all_of(bytes.begin(), bytes.end(), [](char byte) { return uchar(byte) < 0x80; }))
        return QString::fromLatin1(bytes);
    QStringDecoder decoder(PasswordEncoding, QStringConverter::Flag::Stateless);
    if (decoder.isValid()) {
        const QString text = decoder(bytes);
        if (!decoder.hasError())
            return text;
    }
    return QString::fromLatin1(bytes);
}
