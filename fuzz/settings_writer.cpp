// Fuzz target: the settings-file writer. The input is, cut at its first three NUL bytes:
//   section NUL key NUL value NUL file content
// (section, key and value in UTF-8; the content is any bytes). Without a third NUL there is no
// file before the write; an empty or unusable section or key name is "Setup" or "IP".
// One IniFile::writeString, then the invariants that must always hold:
// - either the write succeeds and the key reads back as the value (with its line breaks as
//   blanks), or it throws SettingsError and the file is left byte for byte as it was (or still
//   missing);
// - no other key reads differently afterwards;
// - a file the write makes is readable by its owner only (mode 0600);
// - no temporary file of the write stays in the folder; a file that was no settings file is
//   kept whole as Setup.ini.unreadable.
#include "Errors.h"
#include "FuzzSupport.h"
#include "IniFile.h"

#include <QFileInfo>

using namespace fuzz;

namespace {

// No value can be this: a value never holds a line break.
const QString Missing = QStringLiteral("\n<missing>\n");

bool sameName(const QString& a, const QString& b) {
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// A name a settings file can hold and give back: not empty, on one line, and not read as a
// comment, a section header or part of the value.
bool usableSection(const QString& name) {
    const QString trimmed = name.trimmed();
    return !trimmed.isEmpty() && !name.contains(u'\r') && !name.contains(u'\n') &&
           !name.contains(u']');
}

bool usableKey(const QString& name) {
    const QString trimmed = name.trimmed();
    return !trimmed.isEmpty() && !name.contains(u'\r') && !name.contains(u'\n') &&
           !name.contains(u'=') && !trimmed.startsWith(u';') && !trimmed.startsWith(u'[');
}

// The new file is made beside Setup.ini and renamed over it: nothing of it may stay behind. A
// file that was no settings file is kept, whole, under a name of its own.
void checkNothingElseInFolder(const std::optional<QByteArray>& keptUnreadable) {
    QStringList expected{QStringLiteral("Setup.ini")};
    if (keptUnreadable)
        expected << QStringLiteral("Setup.ini.unreadable");
    const QStringList entries =
        QDir(workFolder().path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (!expected.contains(entry))
            fail("a write leaves no other file behind", entries.join(u' '));
    }
    if (keptUnreadable) {
        QFile kept(keptUnreadablePath());
        if (!kept.open(QIODevice::ReadOnly) || kept.readAll() != *keptUnreadable)
            fail("a file that was no settings file is kept whole beside the new one");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    workFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayList parts = splitAtNul(bytesOf(data, size), 4);
    QString section = QString::fromUtf8(parts.value(0));
    QString key = QString::fromUtf8(parts.value(1));
    const QString value = QString::fromUtf8(parts.value(2));
    if (!usableSection(section))
        section = QStringLiteral("Setup");
    if (!usableKey(key))
        key = QStringLiteral("IP");

    removeSetupIni();
    QByteArray content;
    if (parts.size() == 4) {
        content = parts[3];
        writeSetupIni(content);
    }
    const std::optional<QByteArray> before = setupIniBytes();

    IniFile file(setupIniPath());
    const bool wasReadable = readable(file);
    QList<std::pair<KeyName, QString>> others;
    for (const KeyName& name : wasReadable ? keyNamesToRead(content) : QList<KeyName>()) {
        if (!sameName(name.first, section) || !sameName(name.second, key))
            others.append({name, file.readString(name.first, name.second, Missing)});
    }

    try {
        file.writeString(section, key, value);
    } catch (const SettingsError&) {
        if (setupIniBytes() != before)
            fail("a refused write leaves the file as it was");
        checkNothingElseInFolder(std::nullopt);
        return 0;
    }
    checkNothingElseInFolder(wasReadable ? std::nullopt : before);

    // The invariant for every value: it reads back whole, or the write is refused (above).
    QString expected = value;
    expected.replace(u'\r', u' ').replace(u'\n', u' ');
    const QString readBack = file.readString(section, key, Missing);
    if (readBack != expected)
        fail("a written value reads back as written (line breaks as blanks)",
             QStringLiteral("section %1, key %2\nwritten   %3\nread back %4")
                 .arg(shown(section), shown(key), shown(expected),
                      readBack == Missing ? QStringLiteral("nothing (no such key)")
                                          : shown(readBack)));

    for (const auto& [name, old] : others) {
        if (file.readString(name.first, name.second, Missing) != old)
            fail("a write changes no other key",
                 QStringLiteral("written %1 %2, changed %3 %4\nfrom %5\nto   %6")
                     .arg(shown(section), shown(key), shown(name.first), shown(name.second),
                          shown(old), shown(file.readString(name.first, name.second, Missing))));
    }

    const auto othersMay = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                           QFileDevice::ExeGroup | QFileDevice::ReadOther |
                           QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (!before && (QFileInfo(setupIniPath()).permissions() & othersMay))
        fail("a new settings file is readable by its owner only");
    return 0;
}
