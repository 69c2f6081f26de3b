// The reversible coding of the password in Setup.ini.
#include "Errors.h"
#include "PasswordCoding.h"

#include <QtTest/QTest>

using namespace Qt::StringLiterals;

// Checks both directions of the password coding with tables: Qt Test calls a _data slot first,
// then runs the slot of the same name once per row. TextToHex is expected to write each UTF-16
// unit as upper-case hex digits, two at least, and HexToText to read two digits at a time. The
// pair is lossless for characters up to U+00FF; the last two tests pin down both sides of that
// limit.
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
    void characterAboveFFDoesNotRoundTrip_data();
    void characterAboveFFDoesNotRoundTrip();
};

void tst_PasswordCoding::textToHex_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hex");

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("abc") << u"abc"_s << u"616263"_s;
    QTest::newRow("leading zero below 0x10") << u"\u0001\u000F"_s << u"010F"_s;
    QTest::newRow("upper-case digits") << u"\u00AB\u00FF"_s << u"ABFF"_s;
    // Two digits are a minimum, not a fixed width: 0x100 gives 100 and 0xFFF gives FFF, run
    // together with nothing to mark where one ends.
    QTest::newRow("three digits from 0x100") << u"\u0100\u0FFF"_s << u"100FFF"_s;
    QTest::newRow("four digits from 0x1000") << u"\u1000\u4E2D"_s << u"10004E2D"_s;
    QTest::newRow("surrogate pair, unit by unit") << u"\U0001F600"_s << u"D83DDE00"_s;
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
    QTest::newRow("code 00 and FF") << u"00ff"_s << QString(QChar(0)) + QChar(0xFF);
    QTest::newRow("odd length reads empty") << u"61626"_s << QString();
    // 6G would be an error as a pair, yet the expected result is empty: the odd length has to win
    // over the bad pair.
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
    // A lenient number parser would skip the blank or, in the next row, take the sign. Both
    // characters of a pair must be hex digits, and the message quotes the pair as typed.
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
        // Reached only when nothing was thrown; the decoded text is kept just to show it in the
        // failure.
        QFAIL(qPrintable(u"decoded without an error as "_s + partial));
    } catch (const ConversionError& error) {
        QCOMPARE(error.text(), message);
    }
}

void tst_PasswordCoding::everyCharacterUpToFFRoundTrips() {
    QString all;
    // The counter is wider than eight bits so that it can reach 0x100 and end the loop.
    for (char16_t code = 0; code <= 0xFF; ++code)
        all += QChar(code);
    const QString hex = TextToHex(all);
    QCOMPARE(hex.size(), 2 * all.size());
    QCOMPARE(HexToText(hex), all);
}

void tst_PasswordCoding::characterAboveFFDoesNotRoundTrip_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("readBack");

    // Three digits make the coding odd: the password reads back empty.
    QTest::newRow("odd coding") << u"a\u0100"_s << QString();
    // Four digits keep it even: the pairs read back as other characters.
    QTest::newRow("pairs no longer line up") << u"a\u4E2D"_s << u"aN-"_s;
}

// a and U+0100 give 61100, five digits, hence empty; a and U+4E2D give 614E2D, read as 61, 4E and
// 2D, which is aN-.
void tst_PasswordCoding::characterAboveFFDoesNotRoundTrip() {
    QFETCH(QString, password);
    QFETCH(QString, readBack);
    QCOMPARE(HexToText(TextToHex(password)), readBack);
}

QTEST_APPLESS_MAIN(tst_PasswordCoding)
#include "tst_passwordcoding.moc"
