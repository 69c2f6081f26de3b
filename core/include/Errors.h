#pragma once

#include <QString>
#include <stdexcept>

// Every failure the programs report is an AppError: its text is what the user may see,
// so it never carries a password or a connection string.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

// The settings file could not be written ("Unable to write to %s"), or a value was refused
// because it would not read back as written.
class SettingsError : public AppError {
public:
    using AppError::AppError;
};

// The settings file is there but cannot be read or is no settings file (no permission, a folder,
// binary content, far too large). The text names the file and the reason.
class SettingsReadError : public SettingsError {
public:
    using SettingsError::SettingsError;
};

// A file could not be written whole; the old file, if any, is as it was. The text is the
// system's reason.
class FileWriteError : public AppError {
public:
    using AppError::AppError;
};

// A text that is not a number where one was expected (the password coding).
class ConversionError : public AppError {
public:
    using AppError::AppError;
};

// Anything the database layer refuses: no server, login refused, missing database or table,
// a statement refused by the server, a row that is gone.
class DatabaseError : public AppError {
public:
    using AppError::AppError;
};

// A picture that cannot be read as JPEG, or a file that cannot be opened.
class ImageError : public AppError {
public:
    using AppError::AppError;
};
