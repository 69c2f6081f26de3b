#pragma once

#include <QString>
#include <QStringList>

class IniValues;

// Setup.ini, read and written with the rules of the Windows private-profile functions:
// section and key names match without regard to case, a written key replaces its value where it
// stands or is appended to its section, values are read up to 2047 characters.
// Encodings read: UTF-8 (with or without BOM), UTF-16 with BOM, GB18030 when not valid UTF-8.
// A write keeps the file's encoding and line endings; a new file is UTF-8 with CR LF, mode 0600.
//
// Reading follows GetPrivateProfileString: blanks around section names, key names and values are
// ignored; a value in matching quotation marks (" or ') is read without them; lines beginning
// with ';', lines before the first section and lines without a name are no keys; a key line
// without '=' has no value (the default is read); of duplicate sections and keys the first one
// counts. A missing file reads as empty. A file that is there but cannot be read, or is no
// settings file at all (binary content, a folder, more than MaxFileSize bytes), throws
// SettingsReadError naming the file and the reason: settings that were not read are never
// silently replaced by the defaults.
//
// Writing changes only the line of the key (or adds one); every other byte stays as it was, and a
// write that would change how any other line reads (a file whose encoding would no longer be
// recognised, a damaged last line) is refused. A value that would not read back exactly as
// written (too long, blanks or quotation marks around it) is refused with a message saying why.
// Line breaks in a written value are written as blanks, so that a value stays on its line.
// The new file replaces the old one whole (see replaceFileContents), keeping the file's mode and,
// where the writer may, its owner. A file that is no settings file is kept beside the new one as
// "Setup.ini.unreadable" (numbered when that name is taken), never overwritten unseen.
// A write that cannot be made throws SettingsError("Unable to write to <full path>").
class IniFile {
public:
    static constexpr int MaxValueLength = 2047;
    static constexpr qint64 MaxFileSize = 1024 * 1024;

    // The file at `path`. With a `personalPath`, a write that may not go to `path` (a file of
    // the computer's, read-only for the user) goes to that file of the user's own instead, made
    // as a copy of the file read in a folder of its own (mode 0700), and every read and write
    // after it goes there too.
    explicit IniFile(QString path, QString personalPath = {});

    // The file read and written: after a write to the personal file, that one.
    const QString& path() const { return path_; }

    // The whole file, read once.
    IniValues read() const;
    // One value, from a read of the whole file.
    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue) const;
    int readInteger(const QString& section, const QString& key, int defaultValue) const;

    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);

    // Why `value` would not read back exactly as written; the empty text when it would.
    static QString readBackProblem(const QString& value);

private:
    void startPersonalCopy() const;
    void writeInPlace(const QString& section, const QString& key, const QString& value);

    QString path_;
    QString personalPath_;
};

// The keys of a settings file as one read found them.
class IniValues {
public:
    IniValues() = default;

    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue) const;
    // Whole number in decimal; anything else (empty, a word) gives the default.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;

private:
    friend class IniFile;
    explicit IniValues(QStringList lines) : lines_(std::move(lines)) {}

    QStringList lines_;
};
