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

// The settings file could not be written ("Unable to write to %s").
class SettingsError : public AppError {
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
