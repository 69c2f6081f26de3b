// The reversible coding of the password in Setup.ini.
#include "Errors.h"
#include "PasswordCoding.h"
#include "TestMain.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;

// Checks both directions of the password coding against fixed pairs of text and hex, then against
// each other. The table-driven slots take their rows from the _data slot of the same name, so a
// new case needs only a new row there. Decoding has three outcomes that must stay apart: text, an
// empty string for an odd number of digits, and a ConversionError for an even-length input with a
// bad pair. The round trips compare only the text that comes back, so the fixed pairs are what
// pins the stored form.
class tst_PasswordCoding : public QObject {
    Q_OBJECT

private slots:
    void textToHex_data();
    void textToHex();
    void hexToText_data();
    void hexToText();
    void badPairIsAConversionError_data();
    void badPairIsAConversionError();
    void everyCharacterUpToFFRoundTrips();
    void passwordsRoundTrip_data();
    void passwordsRoundTrip();
};

void tst_PasswordCoding::textToHex_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hex");

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("abc") << u"abc"_s << u"616263"_s;
    // Each byte keeps its leading zero: unpadded, these two codes would give "1F", which reads
    // back as the single character U+001F.
    QTest::newRow("leading zero below 0x10") << u"\u0001\u000F"_s << u"010F"_s;
    QTest::newRow("upper-case digits") << u"Z~"_s << u"5A7E"_s;
    QTest::newRow("Chinese, two bytes each as Windows writes them") << u"密码"_s << u"C3DCC2EB"_s;
    QTest::newRow("euro sign") << u"€"_s << u"A2E3"_s;
    // In UTF-16 this is a surrogate pair, so the two halves must be coded together; one QChar at a
    // time has no valid coding.
    QTest::newRow("emoji, four bytes") << u"\U0001F600"_s << u"9439FC36"_s;
    QTest::newRow("Latin-1 letter, two bytes") << u"é"_s << u"A8A6"_s;
}

void tst_PasswordCoding::textToHex() {
    QFETCH(QString, text);
    QFETCH(QString, hex);
    QCOMPARE(TextToHex(text), hex);
}

void tst_PasswordCoding::hexToText_data() {
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("abc") << u"616263"_s << u"abc"_s;
    QTest::newRow("lower-case digits") << u"6a6b6c"_s << u"jkl"_s;
    QTest::newRow("mixed case in one pair") << u"6A6b"_s << u"jk"_s;
    // FF begins no GB18030 character, so this too is read one byte per character. The expected
    // text is built from QChars because it starts with a null character.
    QTest::newRow("code 00 and FF") << u"00ff"_s << QString(QChar(0)) + QChar(0xFF);
    QTest::newRow("Chinese password written on Windows") << u"C3DCC2EB"_s << u"密码"_s;
    QTest::newRow("the same in lower case") << u"c3dcc2eb"_s << u"密码"_s;
    // Earlier versions wrote a character up to U+00FF as one byte; those bytes are no GB18030.
    QTest::newRow("earlier Latin-1 coding") << u"6361E9"_s << u"caé"_s;
    QTest::newRow("odd length reads empty") << u"61626"_s << QString();
    // The length is judged before the digits: three characters give an empty text, although G
    // alone would be an error.
    QTest::newRow("odd length before a bad pair") << u"6G1"_s << QString();
}

void tst_PasswordCoding::hexToText() {
    QFETCH(QString, hex);
    QFETCH(QString, text);
    const QString decoded = HexToText(hex);
    QCOMPARE(decoded, text);
}

void tst_PasswordCoding::badPairIsAConversionError_data() {
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("message");

    QTest::newRow("letter beyond F") << u"G1"_s << u"''$G1'' is not a valid integer value"_s;
    QTest::newRow("bad second pair") << u"61zz62"_s << u"''$zz'' is not a valid integer value"_s;
    // QString::toInt would accept this pair and the signed one below, since it ignores surrounding
    // blanks and takes a sign; both characters must be hex digits.
    QTest::newRow("blank in a pair") << u"6 "_s << u"''$6 '' is not a valid integer value"_s;
    QTest::newRow("sign") << u"-1"_s << u"''$-1'' is not a valid integer value"_s;
    QTest::newRow("full-width digits")
        << u"\uFF11\uFF12"_s << u"''$\uFF11\uFF12'' is not a valid integer value"_s;
}

void tst_PasswordCoding::badPairIsAConversionError() {
    QFETCH(QString, hex);
    QFETCH(QString, message);
    try {
        const QString partial = HexToText(hex);
        QFAIL(qPrintable(u"decoded without an error as "_s + partial));
    } catch (const ConversionError& error) {
        QCOMPARE(error.text(), message);
    }
}

void tst_PasswordCoding::everyCharacterUpToFFRoundTrips() {
    QString all;
    // The counter is wider than a byte, so it can reach 0x100 and end the loop.
    for (char16_t code = 0; code <= 0xFF; ++code)
        all += QChar(code);
    QCOMPARE(HexToText(TextToHex(all)), all);
    // ASCII codes exactly as it always has: one pair per character.
    const QString ascii = all.left(0x80);
    // QByteArray::toHex writes lower-case digits, hence toUpper.
    QCOMPARE(TextToHex(ascii), QString::fromLatin1(ascii.toLatin1().toHex().toUpper()));
}

void tst_PasswordCoding::passwordsRoundTrip_data() {
    QTest::addColumn<QString>("password");

    QTest::newRow("Chinese") << u"密码"_s;
    QTest::newRow("euro sign") << u"价格€100"_s;
    QTest::newRow("emoji") << u"pass\U0001F600word"_s;
    QTest::newRow("just above U+00FF") << u"\u0100"_s + u"1"_s;
    QTest::newRow("mixed scripts") << u"Ā1 пароль ά 한국"_s;
}

void tst_PasswordCoding::passwordsRoundTrip() {
    QFETCH(QString, password);
    QCOMPARE(HexToText(TextToHex(password)), password);
}

RATING_TEST_APPLESS_MAIN(tst_PasswordCoding)
#include "tst_passwordcoding.moc"
