#pragma once

#include <QString>

// Setup.ini, read and written with the rules of the Windows private-profile functions:
// section and key names match without regard to case, a written key replaces its value where it
// stands or is appended to its section, values are read up to 2047 characters.
// Every read and every write is one access of the file; nothing is cached.
// Encodings read: UTF-8 (with or without BOM), UTF-16 LE with BOM, GB18030 when not valid UTF-8.
// A write keeps the file's encoding and line endings; a new file is UTF-8 with CR LF, mode 0600.
// A write that cannot be made throws SettingsError("Unable to write to <full path>").
//
// Reading follows GetPrivateProfileString: blanks around section names, key names and values are
// ignored; a value in matching quotation marks (" or ') is read without them; lines beginning
// with ';', lines before the first section and lines without a name are no keys; a key line
// without '=' has no value (the default is read); of duplicate sections and keys the first one
// counts. A missing or unreadable file reads as empty.
// Writing changes only the line of the key (or adds one); every other byte stays as it was.
// Line breaks in a written value are written as blanks, so that a value stays on its line.
// The new file is made beside the file the path leads to (through a link) and renamed over it,
// keeping the file's mode and, where the writer may, its owner.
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
