#pragma once

#include <QString>

// The reversible hexadecimal coding of the password in Setup.ini.
// TextToHex writes each UTF-16 code unit as upper-case hex with at least two digits;
// HexToText reads pairs back, one character per pair, and throws ConversionError on a bad pair.
QString TextToHex(const QString& text);
QString HexToText(const QString& hex);
