#pragma once

#include <QString>

// Setup.ini, read and written with the rules of the Windows private-profile functions:
// section and key names match without regard to case, a written key replaces its value where it
// stands or is appended to its section, values are read up to 2047 characters.
// Every read and every write is one access of the file; nothing is cached.
// Encodings read: UTF-8 (with or without BOM), UTF-16 LE with BOM, GB18030 when not valid UTF-8.
// A write keeps the file's encoding and line endings; a new file is UTF-8 with CR LF, mode 0600.
// A write that cannot be made throws SettingsError("Unable to write to <full path>").
class IniFile {
public:
    static constexpr int MaxValueLength = 2047;

    explicit IniFile(QString path);

    const QString& path() const { return path_; }

    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue) const;
    // Whole number in decimal; anything else (empty, a word) gives the default.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;

    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);

private:
    QString path_;
};
