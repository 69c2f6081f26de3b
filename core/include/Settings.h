#pragma once

#include <QString>

class IniFile;

// The values both programs take from Setup.ini at start.
struct StoredSettings {
    QString serverIP = QStringLiteral("127.0.0.1");
    QString loginUser = QStringLiteral("sa");
    QString loginPassword; // plain, in memory only
    int skinIndex = 0;
};

// The start-up read, from one read of the file, step by step into `settings`: address, login,
// password, skin index. A file that is there but cannot be read throws SettingsReadError before
// any step, leaving `settings` at the defaults. A password coding that fails throws
// ConversionError; what was read before stays in `settings`, the password stays empty and the
// skin index 0.
void readStoredSettings(const IniFile& file, StoredSettings& settings);

// Writes IP, User and Password (coded) in that order; each is one write. A value that would not
// read back as typed is refused with SettingsError before anything is written.
void writeConnectionSettings(IniFile& file, const QString& serverIP, const QString& loginUser,
                             const QString& loginPassword);
void writeSkinIndex(IniFile& file, int skinIndex);
