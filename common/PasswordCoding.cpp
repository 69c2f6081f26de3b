#include "PasswordCoding.h"

#include "Errors.h"

namespace {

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

} // namespace

QString TextToHex(const QString& text) {
    QString hex;
    hex.reserve(text.size() * 2);
    for (const QChar c : text)
        hex += QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0');
    return hex;
}

QString HexToText(const QString& hex) {
    // An odd length is not an error: the password simply reads as empty.
    if (hex.size() % 2 != 0)
        return {};

    QString text;
    text.reserve(hex.size() / 2);
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        const int high = hexDigitValue(hex[i]);
        const int low = hexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0) {
            // The pair is read as the Pascal hexadecimal literal "$" + pair.
            throw ConversionError(
                QStringLiteral("''$%1'' is not a valid integer value").arg(hex.mid(i, 2)));
        }
        text += QChar(char16_t(high * 16 + low));
    }
    return text;
}
