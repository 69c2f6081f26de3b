#include "IniFile.h"

#include "Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <optional>
#include <unistd.h>

// The file is kept as the lines it holds, each with its original bytes, so that a write changes
// the one line it concerns (or adds one) and leaves every other byte as it was, whatever the
// encoding and however the other lines are written.

namespace {

enum class TextEncoding { Utf8, Utf16LE, Utf16BE, Gb18030 };

const QByteArray Utf8Bom("\xEF\xBB\xBF");
const QByteArray Utf16LEBom("\xFF\xFE");
const QByteArray Utf16BEBom("\xFE\xFF");

QStringDecoder decoderFor(TextEncoding encoding) {
    // A byte-order mark is cut off before decoding; one further on is a character like any other.
    const auto flags = QStringConverter::Flag::ConvertInitialBom;
    switch (encoding) {
    case TextEncoding::Utf8:
        return QStringDecoder(QStringConverter::Utf8, flags);
    case TextEncoding::Utf16LE:
        return QStringDecoder(QStringConverter::Utf16LE, flags);
    case TextEncoding::Utf16BE:
        return QStringDecoder(QStringConverter::Utf16BE, flags);
    case TextEncoding::Gb18030:
        break;
    }
    QStringDecoder gb18030("GB18030", flags);
    // Without ICU there is no GB18030: Latin-1 at least keeps every byte and every ASCII name.
    return gb18030.isValid() ? std::move(gb18030) : QStringDecoder(QStringConverter::Latin1, flags);
}

QStringEncoder encoderFor(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
        return QStringEncoder(QStringConverter::Utf8);
    case TextEncoding::Utf16LE:
        return QStringEncoder(QStringConverter::Utf16LE);
    case TextEncoding::Utf16BE:
        return QStringEncoder(QStringConverter::Utf16BE);
    case TextEncoding::Gb18030:
        break;
    }
    QStringEncoder gb18030("GB18030");
    return gb18030.isValid() ? std::move(gb18030) : QStringEncoder(QStringConverter::Latin1);
}

bool isValidUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString ignored = decoder(bytes);
    return !decoder.hasError();
}

QString trimmedStart(const QString& text) {
    qsizetype start = 0;
    while (start < text.size() && text[start].isSpace())
        ++start;
    return text.mid(start);
}

// What one line means to the private-profile functions.
struct LineMeaning {
    enum Kind { Other, Section, Key } kind = Other; // Other: blank, comment or unreadable
    QString name;                                   // section or key name, trimmed
    std::optional<QString> value;                   // trimmed; none on a key line without '='
};

LineMeaning meaningOf(const QString& line) {
    const QString text = trimmedStart(line);
    if (text.isEmpty() || text.startsWith(u';'))
        return {};
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0)
            return {};
        return {LineMeaning::Section, text.mid(1, close - 1).trimmed(), std::nullopt};
    }
    const qsizetype equals = text.indexOf(u'=');
    if (equals < 0)
        return {LineMeaning::Key, text.trimmed(), std::nullopt};
    const QString name = text.left(equals).trimmed();
    if (name.isEmpty())
        return {};
    return {LineMeaning::Key, name, text.mid(equals + 1).trimmed()};
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A value in matching single or double quotation marks is read without them.
QString withoutQuotes(const QString& value) {
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

// Windows refuses to write a read-only file or into a read-only folder, whoever asks. On Linux
// root passes access(2) whatever the mode, so a file or folder without any write bit at all is
// taken as read-only as well.
bool mayWrite(const QString& path) {
    const QFileInfo info(path);
    const auto anyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return info.exists() && (info.permissions() & anyWrite) &&
           ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

class IniDocument {
public:
    // The file as it stands; a missing file is an empty document that will be written as new.
    // Returns nothing when the file exists but cannot be read.
    static std::optional<IniDocument> load(const QString& path);

    bool existedBefore() const { return existed_; }
    std::optional<QString> value(const QString& section, const QString& key) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    QByteArray bytes() const;

private:
    struct Line {
        QByteArray bytes;  // as stored, with its line break
        QString text;      // decoded, without the line break
        QString lineBreak; // "\r\n", "\n", or empty on a last line without one
    };

    void splitIntoLines(const QByteArray& content);
    Line makeLine(const QString& text, const QString& lineBreak) const;
    Line newLine(const QString& text) const { return makeLine(text, lineBreak_); }
    void ensureBreakAfter(qsizetype index);
    qsizetype findSection(const QString& section) const;
    qsizetype sectionEnd(qsizetype header) const;
    qsizetype findKey(qsizetype header, const QString& key) const;

    bool existed_ = false;
    TextEncoding encoding_ = TextEncoding::Utf8;
    QByteArray bom_;
    QString lineBreak_ = QStringLiteral("\r\n");
    QList<Line> lines_;
};

std::optional<IniDocument> IniDocument::load(const QString& path) {
    IniDocument document;
    QFile file(path);
    if (!file.exists())
        return document;
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    document.existed_ = true;

    if (content.startsWith(Utf16LEBom)) {
        document.encoding_ = TextEncoding::Utf16LE;
        document.bom_ = Utf16LEBom;
    } else if (content.startsWith(Utf16BEBom)) {
        document.encoding_ = TextEncoding::Utf16BE;
        document.bom_ = Utf16BEBom;
    } else if (content.startsWith(Utf8Bom)) {
        document.encoding_ = TextEncoding::Utf8;
        document.bom_ = Utf8Bom;
    } else {
        // A file made on Chinese Windows is in its ANSI code page, which GB18030 covers.
        document.encoding_ = isValidUtf8(content) ? TextEncoding::Utf8 : TextEncoding::Gb18030;
    }
    content.remove(0, document.bom_.size());
    document.splitIntoLines(content);
    return document;
}

void IniDocument::splitIntoLines(const QByteArray& content) {
    // Lines end at LF; in UTF-16 at the code unit LF. In UTF-8 and GB18030 the byte 0x0A is
    // never part of another character.
    const bool wide = encoding_ == TextEncoding::Utf16LE || encoding_ == TextEncoding::Utf16BE;
    const QByteArray lf = encoding_ == TextEncoding::Utf16LE   ? QByteArray("\n\0", 2)
                          : encoding_ == TextEncoding::Utf16BE ? QByteArray("\0\n", 2)
                                                               : QByteArray("\n");
    QString firstBreak;
    qsizetype start = 0;
    while (start < content.size()) {
        qsizetype end = content.indexOf(lf, start);
        while (wide && end >= 0 && (end - start) % 2 != 0)
            end = content.indexOf(lf, end + 1);
        const qsizetype next = end >= 0 ? end + lf.size() : content.size();
        Line line;
        line.bytes = content.mid(start, next - start);
        QStringDecoder decoder = decoderFor(encoding_);
        line.text = decoder(QByteArrayView(content).sliced(start, (end >= 0 ? end : next) - start));
        if (end >= 0) {
            line.lineBreak = QStringLiteral("\n");
            if (line.text.endsWith(u'\r')) {
                line.text.chop(1);
                line.lineBreak = QStringLiteral("\r\n");
            }
            if (firstBreak.isEmpty())
                firstBreak = line.lineBreak;
        }
        lines_.append(line);
        start = next;
    }
    // New lines follow the file's first line break.
    if (!firstBreak.isEmpty())
        lineBreak_ = firstBreak;
}

IniDocument::Line IniDocument::makeLine(const QString& text, const QString& lineBreak) const {
    QStringEncoder encoder = encoderFor(encoding_);
    return {encoder(text + lineBreak), text, lineBreak};
}

void IniDocument::ensureBreakAfter(qsizetype index) {
    Line& line = lines_[index];
    if (!line.lineBreak.isEmpty())
        return;
    // A last line that ends in a lone CR only lacks its LF.
    const bool endsInCr = line.text.endsWith(u'\r');
    if (endsInCr)
        line.text.chop(1);
    line.lineBreak = endsInCr ? QStringLiteral("\r\n") : lineBreak_;
    QStringEncoder encoder = encoderFor(encoding_);
    line.bytes += QByteArray(encoder(endsInCr ? QStringLiteral("\n") : lineBreak_));
}

qsizetype IniDocument::findSection(const QString& section) const {
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const LineMeaning meaning = meaningOf(lines_[i].text);
        if (meaning.kind == LineMeaning::Section && sameName(meaning.name, section))
            return i;
    }
    return -1;
}

qsizetype IniDocument::sectionEnd(qsizetype header) const {
    qsizetype i = header + 1;
    while (i < lines_.size() && meaningOf(lines_[i].text).kind != LineMeaning::Section)
        ++i;
    return i;
}

qsizetype IniDocument::findKey(qsizetype header, const QString& key) const {
    // The first of duplicate keys is the one read and written.
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const LineMeaning meaning = meaningOf(lines_[i].text);
        if (meaning.kind == LineMeaning::Key && sameName(meaning.name, key))
            return i;
    }
    return -1;
}

std::optional<QString> IniDocument::value(const QString& section, const QString& key) const {
    const qsizetype header = findSection(section.trimmed());
    if (header < 0)
        return std::nullopt;
    const qsizetype line = findKey(header, key.trimmed());
    if (line < 0)
        return std::nullopt;
    return meaningOf(lines_[line].text).value;
}

void IniDocument::setValue(const QString& section, const QString& key, const QString& value) {
    const QString sectionName = section.trimmed();
    const QString keyName = key.trimmed();
    const qsizetype header = findSection(sectionName);

    if (header < 0) {
        // A new section goes at the end of the file, set off by a blank line.
        if (!lines_.isEmpty()) {
            ensureBreakAfter(lines_.size() - 1);
            if (!lines_.last().text.trimmed().isEmpty())
                lines_.append(newLine(QString()));
        }
        lines_.append(newLine(u'[' + sectionName + u']'));
        lines_.append(newLine(keyName + u'=' + value));
        return;
    }

    const qsizetype existing = findKey(header, keyName);
    if (existing >= 0) {
        // The name keeps its spelling and the blanks around "="; only the value changes.
        const QString& text = lines_[existing].text;
        const qsizetype equals = text.indexOf(u'=');
        qsizetype valueStart = equals < 0 ? text.size() : equals + 1;
        while (valueStart < text.size() && text[valueStart].isSpace())
            ++valueStart;
        const QString prefix = equals < 0 ? text + u'=' : text.left(valueStart);
        lines_[existing] = makeLine(prefix + value, lines_[existing].lineBreak);
        return;
    }

    // A new key follows the last line of its section that is not blank.
    qsizetype last = sectionEnd(header) - 1;
    while (last > header && lines_[last].text.trimmed().isEmpty())
        --last;
    ensureBreakAfter(last);
    lines_.insert(last + 1, newLine(keyName + u'=' + value));
}

QByteArray IniDocument::bytes() const {
    QByteArray content = bom_;
    for (const Line& line : lines_)
        content += line.bytes;
    return content;
}

bool isWholeDecimalNumber(const QString& text) {
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
    return wholeNumber.match(text).hasMatch();
}

} // namespace

IniFile::IniFile(QString path) : path_(std::move(path)) {}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const {
    // A file that is missing or cannot be read gives the default, as for a missing key.
    const std::optional<IniDocument> document = IniDocument::load(path_);
    std::optional<QString> value;
    if (document)
        value = document->value(section, key);
    return (value ? withoutQuotes(*value) : defaultValue).left(MaxValueLength);
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const {
    const QString text = readString(section, key, QString());
    bool inRange = false;
    const int value = text.toInt(&inRange, 10);
    return isWholeDecimalNumber(text) && inRange ? value : defaultValue;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    const QFileInfo info(path_);
    const QString fullPath = QDir::toNativeSeparators(info.absoluteFilePath());
    const SettingsError refused(QStringLiteral("Unable to write to ") + fullPath);

    std::optional<IniDocument> document = IniDocument::load(path_);
    if (!document)
        throw refused;

    // A line break in a value would start a line of its own and could pose as another key.
    QString oneLine = value;
    oneLine.replace(u'\r', u' ').replace(u'\n', u' ');
    document->setValue(section, key, oneLine);

    // The new file is made beside the file the path leads to, and renamed over it.
    const QFileInfo target(document->existedBefore() ? info.canonicalFilePath()
                                                     : info.absoluteFilePath());
    if (document->existedBefore() && !mayWrite(target.filePath()))
        throw refused;
    if (!mayWrite(target.absolutePath()))
        throw refused;

    QSaveFile file(target.filePath());
    if (!file.open(QIODevice::WriteOnly))
        throw refused;
    if (document->existedBefore()) {
        // QSaveFile keeps the mode; keep the owner too where we may (a write by root would
        // otherwise leave the operator a file only root can read).
        if ((target.ownerId() != ::geteuid() || target.groupId() != ::getegid()) &&
            ::fchown(file.handle(), target.ownerId(), target.groupId()) != 0) {
            // Not ours to give away: the file becomes the writer's, with the same mode.
        }
    } else {
        // The file holds the password in a reversible coding: for its owner's eyes only.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    file.write(document->bytes());
    if (!file.commit())
        throw refused;
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}
