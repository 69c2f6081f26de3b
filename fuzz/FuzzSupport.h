#pragma once

#include "Errors.h"
#include "IniFile.h"

// What the fuzz targets share: the input cut into parts, a private folder per process, and the
// way a broken invariant is reported (an abort, which libFuzzer records with the input).

#include <QByteArray>
#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

namespace fuzz {

inline QByteArray bytesOf(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The input cut at its first maxParts - 1 NUL bytes; the last part keeps any further NULs.
inline QByteArrayList splitAtNul(const QByteArray& input, int maxParts) {
    QByteArrayList parts;
    qsizetype start = 0;
    while (parts.size() < maxParts - 1) {
        const qsizetype nul = input.indexOf('\0', start);
        if (nul < 0)
            break;
        parts.append(input.mid(start, nul - start));
        start = nul + 1;
    }
    parts.append(input.mid(start));
    return parts;
}

// A broken invariant: says which and what it was about, then aborts.
[[noreturn]] inline void fail(const char* invariant, const QString& detail = QString()) {
    std::fprintf(stderr, "\nFUZZ INVARIANT BROKEN: %s\n", invariant);
    if (!detail.isEmpty())
        std::fprintf(stderr, "%s\n", detail.toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}

// Text shown in a report: printable ASCII as it is, everything else as \uXXXX, cut at 160.
inline QString shown(const QString& text) {
    QString out;
    for (const QChar c : text.left(160)) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F && c != u'\\')
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return u'"' + out + (text.size() > 160 ? QStringLiteral("\"...") : QStringLiteral("\"")) +
           QStringLiteral(" (%1 characters)").arg(text.size());
}

// A folder of this process's own, made once (in LLVMFuzzerInitialize) and removed at exit.
inline const QTemporaryDir& workFolder() {
    static const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/rating-fuzz-XXXXXX"));
    if (!folder.isValid())
        fail("a temporary folder could be made", folder.errorString());
    return folder;
}

inline QString setupIniPath() {
    return workFolder().filePath(QStringLiteral("Setup.ini"));
}

// Replaces Setup.ini with exactly these bytes.
inline void writeSetupIni(const QByteArray& bytes) {
    QFile file(setupIniPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fail("Setup.ini could be written for the input", file.errorString());
}

// The name an unreadable Setup.ini is kept under when settings are saved over it.
inline QString keptUnreadablePath() {
    return setupIniPath() + QStringLiteral(".unreadable");
}

inline void removeSetupIni() {
    QFile::remove(setupIniPath());
    QFile::remove(keptUnreadablePath());
}

// Whether the file is one the reader reads: a file that is there but cannot be read, or is no
// settings file, is reported by every read (SettingsReadError), never read as the defaults.
inline bool readable(const IniFile& file) {
    try {
        file.read();
        return true;
    } catch (const SettingsReadError&) {
        return false;
    }
}

// The bytes of Setup.ini, or nothing when there is no file.
inline std::optional<QByteArray> setupIniBytes() {
    QFile file(setupIniPath());
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        fail("Setup.ini could be read back", file.errorString());
    return file.readAll();
}

// Section and key names to read from a settings file: the four of Setup.ini and those the
// content seems to hold, read loosely in every encoding the reader knows. They only choose what
// to read (the reader itself is the judge of what they hold), so a loose reading is enough.
using KeyName = std::pair<QString, QString>; // section, key

inline QList<KeyName> keyNamesToRead(const QByteArray& content, qsizetype limit = 16) {
    const QString setup = QStringLiteral("Setup");
    QList<KeyName> names{{setup, QStringLiteral("IP")},
                         {setup, QStringLiteral("User")},
                         {setup, QStringLiteral("Password")},
                         {setup, QStringLiteral("SkinIndex")}};
    const auto addFrom = [&](QStringDecoder decoder) {
        const QString text = decoder(content);
        QString section;
        for (const QString& line : text.split(u'\n')) {
            const QString trimmed = line.trimmed();
            if (trimmed.startsWith(u'[')) {
                section = trimmed.mid(1).section(u']', 0, 0);
                continue;
            }
            if (trimmed.isEmpty() || trimmed.startsWith(u';'))
                continue;
            const KeyName name{section, trimmed.section(u'=', 0, 0)};
            if (!names.contains(name) && names.size() < limit)
                names.append(name);
        }
    };
    addFrom(QStringDecoder(QStringConverter::Utf8));
    addFrom(QStringDecoder(QStringConverter::Utf16LE));
    addFrom(QStringDecoder(QStringConverter::Utf16BE));
    if (QStringDecoder gb18030("GB18030"); gb18030.isValid())
        addFrom(std::move(gb18030));
    return names;
}

} // namespace fuzz
