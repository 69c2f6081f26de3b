#pragma once

#include <QString>

// The reversible hexadecimal coding of the password in Setup.ini: the password's bytes in
// GB18030 (the code page of Chinese Windows extends GBK, in which programs there write it), each
// byte as two upper-case hexadecimal digits. An ASCII password codes one character to one pair.
//
// TextToHex never fails. HexToText reads the pairs back into bytes and decodes them as GB18030;
// bytes that are not valid GB18030 (a password saved by an earlier version, which wrote each
// character up to U+00FF as one byte) are read one character per byte. An odd length reads as
// the empty password; a pair that is not hexadecimal throws ConversionError.
QString TextToHex(const QString& text);
QString HexToText(const QString& hex);
