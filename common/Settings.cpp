/*
 * Maps the connection details and the skin index to keys of one section, the password passing
 * through the hexadecimal coding both ways. Reading fills the whole struct, while connection and
 * skin index are saved separately, so saving one leaves the other's keys alone.
 */
#include "Settings.h"

#include "IniFile.h"
#include "PasswordCoding.h"

#include <QCoreApplication>
#include <QDir>

namespace {

const QString SetupSection = QStringLiteral("Setup");
const QString IPKey = QStringLiteral("IP");
const QString UserKey = QStringLiteral("User");
const QString PasswordKey = QStringLiteral("Password");
const QString SkinIndexKey = QStringLiteral("SkinIndex");

} // namespace

// Needs the QCoreApplication object to exist already, since Qt finds the folder through it.
QString settingsPathBesideProgram() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Setup.ini"));
}

void readStoredSettings(const IniFile& file, StoredSettings& settings) {
    // Step by step, so that a password that cannot be decoded leaves address and login read
    // and the password and skin index at their defaults.
    const StoredSettings defaults;
    // Clears what a reused struct held, so a throw below cannot leave an earlier password in it.
    settings = defaults;
    settings.serverIP = file.readString(SetupSection, IPKey, defaults.serverIP);
    settings.loginUser = file.readString(SetupSection, UserKey, defaults.loginUser);
    settings.loginPassword = HexToText(file.readString(SetupSection, PasswordKey, QString()));
    settings.skinIndex = file.readInteger(SetupSection, SkinIndexKey, defaults.skinIndex);
}

void writeConnectionSettings(IniFile& file, const QString& serverIP, const QString& loginUser,
                             const QString& loginPassword) {
    file.writeString(SetupSection, IPKey, serverIP);
    file.writeString(SetupSection, UserKey, loginUser);
    // The password sa1 is stored as 736131. If this write throws, the new address and login are
    // already saved.
    file.writeString(SetupSection, PasswordKey, TextToHex(loginPassword));
}

void writeSkinIndex(IniFile& file, int skinIndex) {
    file.writeInteger(SetupSection, SkinIndexKey, skinIndex);
}
