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

// The settings file beside the running program's own file, whatever the working folder.
QString settingsPathBesideProgram();

// The start-up read, step by step into `settings`: address, login, password, skin index.
// A password coding that fails throws ConversionError; what was read before stays in
// `settings`, the password stays empty and the skin index 0.
void readStoredSettings(const IniFile& file, StoredSettings& settings);

// Writes IP, User and Password (coded) in that order; each is one write.
void writeConnectionSettings(IniFile& file, const QString& serverIP, const QString& loginUser,
                             const QString& loginPassword);
void writeSkinIndex(IniFile& file, int skinIndex);
