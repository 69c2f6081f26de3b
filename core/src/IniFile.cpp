#include "IniFile.h"

#include "Errors.h"
#include "SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cerrno>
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

const QString SetAsideSuffix = QStringLiteral(".unreadable");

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

bool isControl(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 && u != u'\t' && u != u'\n' && u != u'\v' && u != u'\f' && u != u'\r';
}

bool holdsControl(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), isControl);
}

// A line of blanks and control characters only (a Ctrl-Z that an editor left at the end) means
// nothing, like a blank line.
bool meansNothing(const QString& text) {
    return std::all_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.isSpace() || isControl(c); });
}

QString trimmedStart(const QString& text);

// A line that gives a section or a key its value.
bool isKeyLine(const QString& line);

// Whether `line` can be a line of a settings file. A NUL, which every UTF-16 file without its
// byte-order mark and every binary file is full of, never can. Other control characters are
// taken as Windows takes them where they change nothing (a Ctrl-Z some editors leave at the end,
// a stray byte in a comment); in a section or key line they would become part of a name or
// value, so that line, and with it the file, is no text.
bool isTextLine(const QString& line) {
    if (line.contains(QChar(0)))
        return false;
    return !holdsControl(line) || !isKeyLine(line);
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

bool isKeyLine(const QString& line) {
    const LineMeaning meaning = meaningOf(line);
    return meaning.kind == LineMeaning::Section ||
           (meaning.kind == LineMeaning::Key && meaning.value.has_value());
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

// --- Finding sections and keys in the decoded lines ------------------------------------------

qsizetype findSection(const QStringList& lines, const QString& section) {
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const LineMeaning meaning = meaningOf(lines[i]);
        if (meaning.kind == LineMeaning::Section && sameName(meaning.name, section))
            return i;
    }
    return -1;
}

qsizetype sectionEnd(const QStringList& lines, qsizetype header) {
    qsizetype i = header + 1;
    while (i < lines.size() && meaningOf(lines[i]).kind != LineMeaning::Section)
        ++i;
    return i;
}

qsizetype findKey(const QStringList& lines, qsizetype header, const QString& key) {
    // The first of duplicate keys is the one read and written.
    const qsizetype end = sectionEnd(lines, header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const LineMeaning meaning = meaningOf(lines[i]);
        if (meaning.kind == LineMeaning::Key && sameName(meaning.name, key))
            return i;
    }
    return -1;
}

// The value as GetPrivateProfileString reads it; none when the key is missing or has no '='.
std::optional<QString> valueIn(const QStringList& lines, const QString& section,
                               const QString& key) {
    const qsizetype header = findSection(lines, section.trimmed());
    if (header < 0)
        return std::nullopt;
    const qsizetype line = findKey(lines, header, key.trimmed());
    if (line < 0)
        return std::nullopt;
    const std::optional<QString> value = meaningOf(lines[line]).value;
    if (!value)
        return std::nullopt;
    return withoutQuotes(*value).left(IniFile::MaxValueLength);
}

// --- The file as lines of bytes -------------------------------------------------------------

class IniDocument {
public:
    // The document `content` holds; nothing when it is no text.
    static std::optional<IniDocument> parse(const QByteArray& content);

    QStringList texts() const;
    void setValue(const QString& section, const QString& key, const QString& value);
    QByteArray bytes() const;
    TextEncoding encoding() const { return encoding_; }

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

    TextEncoding encoding_ = TextEncoding::Utf8;
    QByteArray bom_;
    QString lineBreak_ = QStringLiteral("\r\n");
    QList<Line> lines_;
};

std::optional<IniDocument> IniDocument::parse(const QByteArray& bytes) {
    IniDocument document;
    QByteArray content = bytes;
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
    for (const Line& line : std::as_const(document.lines_)) {
        if (!isTextLine(line.text))
            return std::nullopt;
    }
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

QStringList IniDocument::texts() const {
    QStringList texts;
    texts.reserve(lines_.size());
    for (const Line& line : lines_)
        texts << line.text;
    return texts;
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

void IniDocument::setValue(const QString& section, const QString& key, const QString& value) {
    const QString sectionName = section.trimmed();
    const QString keyName = key.trimmed();
    const QStringList lines = texts();
    const qsizetype header = findSection(lines, sectionName);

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

    const qsizetype existing = findKey(lines, header, keyName);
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

    // A new key follows the last line of its section that means something.
    qsizetype last = sectionEnd(lines, header) - 1;
    while (last > header && meansNothing(lines_[last].text))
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

// --- Loading the file -----------------------------------------------------------------------

struct LoadedFile {
    enum Status {
        Missing,     // no file: every key reads its default, a write makes the file
        Read,        // `document` holds it
        CannotOpen,  // no permission, a folder, an input error: `reason`
        NotSettings, // binary content or far too large: `reason`
    } status = Missing;
    QString reason;
    std::optional<IniDocument> document;
};

LoadedFile loadFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    if (info.isDir())
        return {LoadedFile::CannotOpen, QStringLiteral("这是一个文件夹，不是文件"), {}};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        const QString reason =
            info.isReadable() ? file.errorString() : QStringLiteral("没有读取它的权限");
        return {LoadedFile::CannotOpen, reason, {}};
    }
    const QString tooLarge =
        QStringLiteral("文件大于 %1 KB，不是设置文件").arg(IniFile::MaxFileSize / 1024);
    if (file.size() > IniFile::MaxFileSize)
        return {LoadedFile::NotSettings, tooLarge, {}};
    const QByteArray content = file.read(IniFile::MaxFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        return {LoadedFile::CannotOpen, file.errorString(), {}};
    if (content.size() > IniFile::MaxFileSize)
        return {LoadedFile::NotSettings, tooLarge, {}};
    std::optional<IniDocument> document = IniDocument::parse(content);
    if (!document)
        return {
            LoadedFile::NotSettings,
            QStringLiteral("内容不是文本（不是 UTF-8、带字节顺序标记的 UTF-16 或 GB18030 文本）"),
            {}};
    return {LoadedFile::Read, QString(), std::move(document)};
}

QString nativeFullPath(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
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

// Whether the file at `path` may be replaced, or made where it is missing: the file (through a
// link, the file it leads to) and the folder it is in must be writable.
bool maySave(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return mayWrite(info.absolutePath());
    const QString target = info.canonicalFilePath();
    return mayWrite(target) && mayWrite(QFileInfo(target).absolutePath());
}

// Keeps a file that is no settings file under a name of its own beside it, as a second link to
// the same file, so that the new Setup.ini replaces only the name. False when it cannot.
bool keepUnreadableFile(const QString& file) {
    const QByteArray existing = QFile::encodeName(file);
    for (int number = 0; number < 1000; ++number) {
        const QString aside =
            file + SetAsideSuffix + (number > 0 ? QStringLiteral(".%1").arg(number) : QString());
        if (::link(existing.constData(), QFile::encodeName(aside).constData()) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// An optional sign and one or more of the digits 0 to 9. By hand rather than a regular
// expression: every program reads its settings as it starts, and compiling an expression costs
// more than this whole check.
bool isWholeDecimalNumber(const QString& text) {
    const QStringView digits = text.startsWith(u'+') || text.startsWith(u'-')
                                   ? QStringView(text).sliced(1)
                                   : QStringView(text);
    return !digits.isEmpty() && std::all_of(digits.begin(), digits.end(),
                                            [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

// --- IniValues ------------------------------------------------------------------------------

QString IniValues::readString(const QString& section, const QString& key,
                              const QString& defaultValue) const {
    return valueIn(lines_, section, key).value_or(defaultValue.left(IniFile::MaxValueLength));
}

int IniValues::readInteger(const QString& section, const QString& key, int defaultValue) const {
    const QString text = readString(section, key, QString());
    bool inRange = false;
    const int value = text.toInt(&inRange, 10);
    return isWholeDecimalNumber(text) && inRange ? value : defaultValue;
}

// --- IniFile --------------------------------------------------------------------------------

IniFile::IniFile(QString path, QString personalPath)
    : path_(std::move(path)), personalPath_(std::move(personalPath)) {}

IniValues IniFile::read() const {
    const LoadedFile loaded = loadFile(path_);
    switch (loaded.status) {
    case LoadedFile::Missing:
        return {};
    case LoadedFile::Read:
        return IniValues(loaded.document->texts());
    case LoadedFile::CannotOpen:
    case LoadedFile::NotSettings:
        break;
    }
    throw SettingsReadError(
        QStringLiteral("无法读取设置文件“%1”：%2。").arg(nativeFullPath(path_), loaded.reason));
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const {
    return read().readString(section, key, defaultValue);
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const {
    return read().readInteger(section, key, defaultValue);
}

QString IniFile::readBackProblem(const QString& value) {
    if (value.size() > MaxValueLength)
        return QStringLiteral("长度超过 %1 个字符").arg(MaxValueLength);
    if (value.trimmed() != value)
        return QStringLiteral("开头或结尾的空白读取时会丢失");
    if (withoutQuotes(value) != value)
        return QStringLiteral("两端的引号读取时会丢失");
    return {};
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    // A line break in a value would start a line of its own and could pose as another key.
    QString oneLine = value;
    oneLine.replace(u'\r', u' ').replace(u'\n', u' ');
    if (const QString problem = readBackProblem(oneLine); !problem.isEmpty())
        throw SettingsError(QStringLiteral("“%1”的值无法保存到“%2”：%3。")
                                .arg(key.trimmed(), nativeFullPath(path_), problem));

    if (!personalPath_.isEmpty() && personalPath_ != path_ && !maySave(path_)) {
        if (!QFileInfo::exists(personalPath_))
            startPersonalCopy();
        path_ = personalPath_;
    }
    writeInPlace(section, key, oneLine);
}

// The user's own file begins as a copy of the file read, byte for byte, so that no key of it is
// lost; in a folder of the user's alone, since it holds the password.
void IniFile::startPersonalCopy() const {
    const SettingsError refused(QStringLiteral("Unable to write to ") +
                                nativeFullPath(personalPath_));
    const QString folder = QFileInfo(personalPath_).absolutePath();
    if (!QFileInfo::exists(folder)) {
        QDir().mkpath(QFileInfo(folder).absolutePath());
        if (!QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            throw refused;
    }
    if (!maySave(personalPath_))
        throw refused;
    if (loadFile(path_).status != LoadedFile::Read)
        return;
    QFile read(path_);
    if (!read.open(QIODevice::ReadOnly))
        throw refused;
    try {
        replaceFileContents(personalPath_, read.readAll(), 0600);
    } catch (const FileWriteError&) {
        throw refused;
    }
}

void IniFile::writeInPlace(const QString& section, const QString& key, const QString& value) {
    const SettingsError refused(QStringLiteral("Unable to write to ") + nativeFullPath(path_));
    LoadedFile loaded = loadFile(path_);
    if (loaded.status == LoadedFile::CannotOpen)
        throw refused;
    IniDocument document =
        loaded.status == LoadedFile::Read ? std::move(*loaded.document) : IniDocument();
    document.setValue(section, key, value);

    // Read back as every program will read it: every line as it was but the one written.
    const QByteArray bytes = document.bytes();
    const std::optional<IniDocument> readBack = IniDocument::parse(bytes);
    if (!readBack || readBack->texts() != document.texts() ||
        valueIn(readBack->texts(), section, key) != value) {
        // A file in the Chinese code page is told apart from UTF-8 only by its bytes that are
        // not UTF-8: where the line written held the last of them, the other lines would be
        // read as UTF-8 and say something else.
        if (document.encoding() == TextEncoding::Gb18030 && readBack &&
            readBack->encoding() == TextEncoding::Utf8)
            throw SettingsError(
                QStringLiteral("无法写入“%1”：这个文件是 GB18030（简体中文 Windows）编码的，"
                               "写入这个值之后整个文件会被当作 UTF-8 读取，其他行的文字就会读错。"
                               "请先把文件另存为 UTF-8 编码，再保存设置。")
                    .arg(nativeFullPath(path_)));
        throw refused;
    }

    if (!maySave(path_))
        throw refused;
    const QFileInfo info(path_);
    const QString target = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    if (loaded.status == LoadedFile::NotSettings && !keepUnreadableFile(target))
        throw refused;
    try {
        // The file holds the password in a reversible coding: a new one is its owner's alone.
        replaceFileContents(target, bytes, 0600);
    } catch (const FileWriteError&) {
        throw refused;
    }
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}
