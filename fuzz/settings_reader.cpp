// Fuzz target: the settings-file reader. The input is the bytes of a Setup.ini; the keys are read
// through IniFile and through the start-up read.
// Invariants: nothing crashes; the only exceptions are our documented ones (ConversionError from
// the password coding, SettingsReadError for a file that is no settings file, reported by every
// read and leaving the start-up read at the defaults); reading neither makes nor changes the file;
// a value read holds at most 2047 characters; the default is read only for a key that is not there;
// a whole number read by readInteger is what readString reads; the start-up read reads what IniFile
// reads.
#include "Errors.h"
#include "FuzzSupport.h"
#include "IniFile.h"
#include "PasswordCoding.h"
#include "Settings.h"

using namespace fuzz;

namespace {

// Two defaults no value can be: a value never holds a line break.
const QString DefaultA = QStringLiteral("\n<default A>\n");
const QString DefaultB = QStringLiteral("\n<default B>\n");
constexpr int IntDefault = -1234567;

void readKey(const IniFile& file, const KeyName& name) {
    const auto& [section, key] = name;
    const QString a = file.readString(section, key, DefaultA);
    const QString b = file.readString(section, key, DefaultB);
    if (a.size() > IniFile::MaxValueLength)
        fail("a value read holds at most 2047 characters", shown(section) + u' ' + shown(key));
    if (a != b && (a != DefaultA || b != DefaultB))
        fail("the default is read only for a missing key", shown(section) + u' ' + shown(key));

    const int number = file.readInteger(section, key, IntDefault);
    if (number != IntDefault) {
        bool isNumber = false;
        const int fromText = a.toInt(&isNumber, 10);
        if (!isNumber || fromText != number)
            fail("readInteger reads the number readString reads",
                 shown(section) + u' ' + shown(key));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    workFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray content = bytesOf(data, size);
    writeSetupIni(content);
    const IniFile file(setupIniPath());
    if (!readable(file)) {
        // No settings file: the start-up read reports it before any step and reads nothing.
        StoredSettings settings{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z"), 5};
        try {
            readStoredSettings(file, settings);
            fail("the start-up read reports a file the reader cannot read");
        } catch (const SettingsReadError&) {
        }
        if (settings.serverIP != QStringLiteral("127.0.0.1") || settings.skinIndex != 0)
            fail("an unreadable file leaves the start-up read at the defaults");
        return 0;
    }

    for (const KeyName& name : keyNamesToRead(content))
        readKey(file, name);
    // Names the file cannot hold as written: blanks around them, another case, empty.
    readKey(file, {QStringLiteral(" setup "), QStringLiteral(" ip ")});
    readKey(file, {QString(), QString()});

    StoredSettings settings;
    try {
        readStoredSettings(file, settings);
        const QString password =
            file.readString(QStringLiteral("Setup"), QStringLiteral("Password"), QString());
        if (settings.loginPassword != HexToText(password))
            fail("the start-up read decodes the coded password IniFile reads");
        if (settings.skinIndex !=
            file.readInteger(QStringLiteral("Setup"), QStringLiteral("SkinIndex"), 0))
            fail("the start-up read reads the skin index IniFile reads");
    } catch (const ConversionError&) {
        // A coded password that is not hexadecimal: documented, and what was read before stays.
        if (!settings.loginPassword.isEmpty() || settings.skinIndex != 0)
            fail("after a bad password coding the password is empty and the skin index 0");
    } catch (const SettingsError&) {
    }
    if (settings.serverIP !=
        file.readString(QStringLiteral("Setup"), QStringLiteral("IP"), QStringLiteral("127.0.0.1")))
        fail("the start-up read reads the address IniFile reads");
    if (settings.loginUser !=
        file.readString(QStringLiteral("Setup"), QStringLiteral("User"), QStringLiteral("sa")))
        fail("the start-up read reads the login IniFile reads");

    if (setupIniBytes() != content)
        fail("reading leaves the file as it was");
    return 0;
}
