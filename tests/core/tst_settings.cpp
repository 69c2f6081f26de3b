// Setup.ini: the private-profile rules, the encodings, safe writes, and the start-up read.
#include "Errors.h"
#include "HelperChecks.h"
#include "IniFile.h"
#include "Settings.h"
#include "SmallFileSystem.h"
#include "TestMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Encodes text with a named Qt converter and puts bom in front. The encoder writes no byte-order
// mark by itself, so a caller that wants one must pass its bytes, and a call without bom yields
// UTF-16 that has no mark at all.
QByteArray encoded(const QString& text, const char* encoding, const QByteArray& bom = {}) {
    QStringEncoder encoder(encoding);
    Q_ASSERT(encoder.isValid());
    return bom + QByteArray(encoder(text));
}

QByteArray gb18030(const QString& text) {
    return encoded(text, "GB18030");
}

// Returns -1 when stat fails, a value that equals no real mode, so a comparison with an expected
// mode fails for an absent file too.
int modeOf(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    // The mask drops the file type bits: a regular file with st_mode 0100640 gives 0640.
    return int(status.st_mode & 07777);
}

} // namespace

// Qt Test calls init() and cleanup() around every test function, and around every row of a
// data-driven one, so each row starts in an empty folder of its own. A slot ending in _data fills
// the table from which the slot of the same name fetches its columns; the names and types in both
// must agree.
class tst_Settings : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void noFileGivesDefaults();
    void startUpRead_data();
    void startUpRead();
    void privateProfileReading_data();
    void privateProfileReading();
    void readInteger_data();
    void readInteger();
    void valuesAreCutAt2047Characters();
    void passwordRoundTrip_data();
    void passwordRoundTrip();
    void unreadableFile_data();
    void unreadableFile();

    void skinFirstCreatesFileWithSkinIndexOnly();
    void writesChangeOnlyTheirLine();
    void strayControlCharacterStaysLast();
    void newSectionIsAppended();
    void lineBreakInAValueStaysOnItsLine();
    void encodingAndLineEndingsAreKept_data();
    void encodingAndLineEndingsAreKept();
    void writeKeepsModeAndOwner();
    void writeGoesThroughALink();
    void refusedWrite_data();
    void refusedWrite();
    void valueThatWouldNotReadBackIsRefused_data();
    void valueThatWouldNotReadBackIsRefused();
    void rewriteNeverChangesAnotherLine_data();
    void rewriteNeverChangesAnotherLine();
    void unreadableFileIsKeptWhenReplaced();
    void fullDiskLeavesTheFileAsItWas();

private:
    // Valid only between init() and cleanup(), since it dereferences dir_.
    QString iniPath() const { return dir_->filePath(u"Setup.ini"_s); }
    void writeBytes(const QByteArray& bytes) const;
    QByteArray fileBytes() const;
    QStringList folderEntries() const;

    // Owns the folder on disk: destroying or resetting the object removes the folder with what is
    // in it.
    std::unique_ptr<QTemporaryDir> dir_;
};

void tst_Settings::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void tst_Settings::cleanup() {
    // Give back the write rights a test took away, so that the folder can be removed.
    ::chmod(QFile::encodeName(dir_->path()).constData(), 0700);
    ::chmod(QFile::encodeName(iniPath()).constData(), 0600);
    // Last, because both calls above still take their paths from dir_.
    dir_.reset();
}

// Replaces the whole content: WriteOnly alone truncates an existing file. The bytes go in
// untranslated, as Text mode is not set, so CR LF and LF arrive as the test spells them.
void tst_Settings::writeBytes(const QByteArray& bytes) const {
    QFile file(iniPath());
    HELPER_VERIFY(file.open(QIODevice::WriteOnly));
    HELPER_COMPARE(file.write(bytes), bytes.size());
}

// Gives an empty array both for an empty file and for one that cannot be opened. A test that must
// tell these apart checks QFile::exists() as well, as refusedWrite() does.
QByteArray tst_Settings::fileBytes() const {
    QFile file(iniPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden entries are listed too, so that a temporary or lock file left by a write shows up in the
// comparison. Without a sort argument QDir falls back to its own default, by name ignoring case,
// and the tests that expect several entries rely on that order.
QStringList tst_Settings::folderEntries() const {
    return QDir(dir_->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

void tst_Settings::noFileGivesDefaults() {
    const IniFile file(iniPath());
    // None of these values is a default, so a field that the read leaves alone fails the
    // comparisons below.
    StoredSettings settings{u"x"_s, u"y"_s, u"z"_s, 5};
    readStoredSettings(file, settings);
    QCOMPARE(settings.serverIP, u"127.0.0.1"_s);
    QCOMPARE(settings.loginUser, u"sa"_s);
    QCOMPARE(settings.loginPassword, QString());
    QCOMPARE(settings.skinIndex, 0);
    QVERIFY2(!QFile::exists(iniPath()), "reading must not create the file");
}

// Passwords are stored as two hexadecimal digits for each byte: 616263 is 61, 62, 63 and reads as
// "abc". The error column holds the text of the expected ConversionError and is empty where none
// may be raised.
void tst_Settings::startUpRead_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("serverIP");
    QTest::addColumn<QString>("loginUser");
    QTest::addColumn<QString>("loginPassword");
    QTest::addColumn<int>("skinIndex");
    QTest::addColumn<QString>("error");

    QTest::newRow("all keys")
        << "[Setup]\r\nIP=10.0.0.5\r\nUser=admin\r\nPassword=616263\r\nSkinIndex=3\r\n"_ba
        << u"10.0.0.5"_s << u"admin"_s << u"abc"_s << 3 << QString();
    QTest::newRow("names in any case, keys in any order")
        << "[SETUP]\nskinindex=7\npassword=6A6B\nuser=op\nip=db.local\n"_ba << u"db.local"_s
        << u"op"_s << u"jk"_s << 7 << QString();
    QTest::newRow("empty values are not defaults")
        << "[Setup]\r\nIP=\r\nUser=\r\nPassword=\r\nSkinIndex=\r\n"_ba << QString() << QString()
        << QString() << 0 << QString();
    QTest::newRow("section missing") << "[Other]\r\nIP=9.9.9.9\r\nSkinIndex=4\r\n"_ba
                                     << u"127.0.0.1"_s << u"sa"_s << QString() << 0 << QString();
    // Five digits do not form whole pairs. Unlike a pair with a wrong digit, this raises nothing,
    // and the read goes on to SkinIndex=2.
    QTest::newRow("odd password reads empty, silently")
        << "[Setup]\r\nPassword=61626\r\nSkinIndex=2\r\n"_ba << u"127.0.0.1"_s << u"sa"_s
        << QString() << 2 << QString();
    QTest::newRow("skin index as a word") << "[Setup]\r\nSkinIndex=three\r\n"_ba << u"127.0.0.1"_s
                                          << u"sa"_s << QString() << 0 << QString();
    // The first pair, 61, is good and the second, G1, is not. The password must come out empty and
    // not as the "a" already decoded, and the skin index must be 0, neither the 3 in the file nor
    // the 6 the test starts with.
    QTest::newRow("bad password pair ends the read at the password")
        << "[Setup]\r\nIP=10.0.0.5\r\nUser=admin\r\nPassword=61G1\r\nSkinIndex=3\r\n"_ba
        << u"10.0.0.5"_s << u"admin"_s << QString() << 0
        << u"''$G1'' is not a valid integer value"_s;
}

void tst_Settings::startUpRead() {
    QFETCH(QByteArray, content);
    QFETCH(QString, serverIP);
    QFETCH(QString, loginUser);
    QFETCH(QString, loginPassword);
    QFETCH(int, skinIndex);
    QFETCH(QString, error);

    writeBytes(content);
    // No row expects "old" or 6, so a field the read did not set is noticed. The object is passed
    // by reference, which lets the test inspect it even after the read has ended in an exception.
    StoredSettings settings{u"old"_s, u"old"_s, u"old"_s, 6};
    QString raised;
    try {
        readStoredSettings(IniFile(iniPath()), settings);
    } catch (const ConversionError& e) {
        // Only a ConversionError is caught here; raised stays empty when the read succeeds, which
        // is what the rows without an error expect.
        raised = e.text();
    }
    QCOMPARE(raised, error);
    QCOMPARE(settings.serverIP, serverIP);
    QCOMPARE(settings.loginUser, loginUser);
    QCOMPARE(settings.loginPassword, loginPassword);
    QCOMPARE(settings.skinIndex, skinIndex);
}

// A row that expects "DEFAULT" says that no value was found. An empty result would mean something
// else, namely a key that is present without a value.
void tst_Settings::privateProfileReading_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("value"); // of [Setup] IP, with the default "DEFAULT"

    QTest::newRow("blanks around names, '=' and value")
        << "  [ Setup ]  \r\n   IP   =   1.2.3.4  \r\n"_ba << u"1.2.3.4"_s;
    QTest::newRow("tab as a blank") << "[Setup]\r\n\tIP\t=\t1.2.3.4\t\r\n"_ba << u"1.2.3.4"_s;
    QTest::newRow("blanks inside the value stay") << "[Setup]\r\nIP=a  b\r\n"_ba << u"a  b"_s;
    QTest::newRow("'=' inside the value") << "[Setup]\r\nIP=a=b\r\n"_ba << u"a=b"_s;
    QTest::newRow("first of duplicate keys")
        << "[Setup]\r\nIP=first\r\nip=second\r\n"_ba << u"first"_s;
    // The search stops at the first [Setup] even though that section has no IP; the second section
    // of the same name is not consulted.
    QTest::newRow("first of duplicate sections")
        << "[Setup]\r\nUser=x\r\n[Setup]\r\nIP=second\r\n"_ba << u"DEFAULT"_s;
    QTest::newRow("comment line is no key")
        << "[Setup]\r\n;IP=commented\r\nIP=real\r\n"_ba << u"real"_s;
    // A line that is just the name counts as no key at all, so the default is returned and not an
    // empty string.
    QTest::newRow("line without '=' has no value") << "[Setup]\r\nIP\r\n"_ba << u"DEFAULT"_s;
    QTest::newRow("key before any section") << "IP=loose\r\n[Setup]\r\n"_ba << u"DEFAULT"_s;
    QTest::newRow("key of another section")
        << "[Setup]\r\n[Other]\r\nIP=other\r\n"_ba << u"DEFAULT"_s;
    // The blanks between the quotes survive. Quoting is thus the way to store a value that begins
    // or ends with a blank, since bare outer blanks are trimmed.
    QTest::newRow("double quotes are taken off") << "[Setup]\r\nIP=\" a \"\r\n"_ba << u" a "_s;
    QTest::newRow("single quotes are taken off") << "[Setup]\r\nIP='a'\r\n"_ba << u"a"_s;
    // The quotes come off only as a matching pair; a double quote at the start and a single one at
    // the end are both part of the value.
    QTest::newRow("unmatched quote stays") << "[Setup]\r\nIP=\"a'\r\n"_ba << u"\"a'"_s;
    QTest::newRow("last line without line break") << "[Setup]\r\nIP=end"_ba << u"end"_s;
    QTest::newRow("LF only") << "[Setup]\nIP=lf\n"_ba << u"lf"_s;
    QTest::newRow("empty file") << QByteArray() << u"DEFAULT"_s;
    // Control characters outside the section and key lines, as Windows reads them: nothing.
    QTest::newRow("Ctrl-Z after the last line")
        << "[Setup]\r\nIP=1.2.3.4\r\n\x1A"_ba << u"1.2.3.4"_s;
    QTest::newRow("control characters in a comment and a line without '='")
        << "; saved \x01\x7F\r\n[Setup]\r\n\x1B[0m\r\nIP=1.2.3.4\r\n"_ba << u"1.2.3.4"_s;
}

void tst_Settings::privateProfileReading() {
    QFETCH(QByteArray, content);
    QFETCH(QString, value);
    writeBytes(content);
    QCOMPARE(IniFile(iniPath()).readString(u"Setup"_s, u"IP"_s, u"DEFAULT"_s), value);
}

// The default 42 is not the value of any valid row, so a result of 42 means that the text was
// rejected as a whole. "3x" must give 42 and not the 3 a lenient parser would stop at.
void tst_Settings::readInteger_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value"); // with the default 42

    QTest::newRow("number") << u"7"_s << 7;
    QTest::newRow("zero") << u"0"_s << 0;
    QTest::newRow("negative") << u"-1"_s << -1;
    QTest::newRow("plus sign") << u"+2"_s << 2;
    QTest::newRow("leading zeros") << u"007"_s << 7;
    QTest::newRow("sign alone") << u"-"_s << 42;
    QTest::newRow("two signs") << u"+-1"_s << 42;
    QTest::newRow("sign after the digits") << u"1-"_s << 42;
    QTest::newRow("empty") << QString() << 42;
    QTest::newRow("word") << u"three"_s << 42;
    QTest::newRow("trailing letters") << u"3x"_s << 42;
    QTest::newRow("fraction") << u"1.0"_s << 42;
    QTest::newRow("hexadecimal") << u"0x10"_s << 42;
    QTest::newRow("Pascal hexadecimal") << u"$10"_s << 42;
    // One more than the largest 32-bit int, 2147483647; it must give the default and not wrap
    // round to a negative number.
    QTest::newRow("beyond int") << u"2147483648"_s << 42;
    // A digit by Unicode, but not one of the ASCII digits 0 to 9, so it does not count as a
    // number.
    QTest::newRow("full-width digit") << u"\uFF11"_s << 42;
}

void tst_Settings::readInteger() {
    QFETCH(QString, text);
    QFETCH(int, value);
    IniFile file(iniPath());
    // The text passes through the writer first, which also creates the file, so each row covers
    // the way from writeString() to readInteger().
    file.writeString(u"Setup"_s, u"SkinIndex"_s, text);
    QCOMPARE(file.readInteger(u"Setup"_s, u"SkinIndex"_s, 42), value);
}

// A longer value (written by hand or by another program) is cut on reading.
void tst_Settings::valuesAreCutAt2047Characters() {
    // The value is 2,049 characters long and its last two differ from the rest: a cut one
    // character too late would leave a "y" at the end, one too early an "x" too few.
    const QByteArray longValue = QByteArray(2047, 'x') + "yz";
    writeBytes("[Setup]\r\nUser=" + longValue + "\r\n");
    QCOMPARE(IniFile(iniPath()).readString(u"Setup"_s, u"User"_s, QString()),
             QString::fromLatin1(longValue.left(2047)));
}

// The storedLine column pins the coded form on disk as well as the value read back, so a change in
// both coder and decoder that still round-trips is noticed.
void tst_Settings::passwordRoundTrip_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("storedLine");
    QTest::addColumn<QString>("readBack");

    QTest::newRow("abc") << u"abc"_s << "Password=616263\r\n"_ba << u"abc"_s;
    QTest::newRow("empty password") << QString() << "Password=\r\n"_ba << QString();
    // The longest ASCII password that can be read back: 1023 characters become 2046 digits, below
    // the limit of 2047, while 1024 would need 2048.
    QTest::newRow("1023 ASCII characters fit the read limit")
        << QString(1023, u'a') << "Password=" + QByteArray("61").repeated(1023) + "\r\n"
        << QString(1023, u'a');
    // Each of the two characters is two bytes in GB18030, so they code to eight digits. In UTF-8
    // they would be three bytes each and the stored line would differ.
    QTest::newRow("Chinese") << u"密码"_s << "Password=C3DCC2EB\r\n"_ba << u"密码"_s;
}

void tst_Settings::passwordRoundTrip() {
    QFETCH(QString, password);
    QFETCH(QByteArray, storedLine);
    QFETCH(QString, readBack);

    IniFile file(iniPath());
    writeConnectionSettings(file, u"10.1.1.1"_s, u"op"_s, password);
    // This also fixes the form of a file made from nothing: CR LF line ends, and the keys in the
    // order IP, User, Password.
    QCOMPARE(fileBytes(), "[Setup]\r\nIP=10.1.1.1\r\nUser=op\r\n" + storedLine);

    StoredSettings settings;
    readStoredSettings(file, settings);
    QCOMPARE(settings.loginPassword, readBack);
    QCOMPARE(settings.serverIP, u"10.1.1.1"_s);
    QCOMPARE(settings.loginUser, u"op"_s);
}

void tst_Settings::unreadableFile_data() {
    QTest::addColumn<QByteArray>("content"); // written as Setup.ini, unless a row says otherwise
    QTest::addColumn<QString>("reason");

    const QString notText =
        u"内容不是文本（不是 UTF-8、带字节顺序标记的 UTF-16 或 GB18030 文本）"_s;
    // The length is given because the data holds NUL bytes: built from a plain C string, the array
    // would end after the first 8 of the 16 bytes.
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << notText;
    // The text itself is a valid settings file. Without the mark its zero bytes, one after each
    // ASCII character, are taken for binary content and not for UTF-16.
    QTest::newRow("UTF-16 without its byte-order mark")
        << encoded(u"[Setup]\r\nIP=10.0.0.5\r\n"_s, "UTF-16LE") << notText;
    QTest::newRow("NUL outside the key lines") << "[Setup]\r\nIP=10.0.0.5\r\n\0"_ba << notText;
    // It would be part of the address.
    QTest::newRow("control character in a key line") << "[Setup]\r\nIP=10.0.0.5\x1A"_ba << notText;
    // The added semicolons alone fill exactly 1 MB, and the section and key in front of them take
    // the file over the limit. Apart from its size the content would be a good settings file.
    QTest::newRow("larger than 1 MB") << "[Setup]\r\nIP=10.0.0.5\r\n" + QByteArray(1024 * 1024, ';')
                                      << u"文件大于 1024 KB，不是设置文件"_s;
    // The content column is not used in this row; unreadableFile() makes a folder instead.
    QTest::newRow("a folder in its place") << QByteArray() << u"这是一个文件夹，不是文件"_s;
    // Root reads any file whatever its mode.
    if (::geteuid() != 0)
        QTest::newRow("no permission")
            << QByteArray("[Setup]\r\nIP=1\r\n") << u"没有读取它的权限"_s;
}

// A file that is there but cannot be read is reported, naming the file and why, and no value of
// it is taken; nothing falls back silently to the defaults.
void tst_Settings::unreadableFile() {
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    // The two rows that need more than written bytes are recognised by name, so renaming them in
    // the data function means changing the strings here as well.
    const QByteArray tag = QTest::currentDataTag();
    if (tag == "a folder in its place") {
        QVERIFY(QDir(dir_->path()).mkdir(u"Setup.ini"_s));
    } else {
        // Written before the mode is taken away, since an ordinary user could no longer open the
        // file for writing afterwards.
        writeBytes(content);
        if (tag == "no permission")
            QCOMPARE(::chmod(QFile::encodeName(iniPath()).constData(), 0), 0);
    }

    StoredSettings settings{u"old"_s, u"old"_s, u"old"_s, 6};
    try {
        readStoredSettings(IniFile(iniPath()), settings);
        // Reached only when the read raised nothing.
        QFAIL("the file was read");
    } catch (const SettingsReadError& error) {
        QCOMPARE(error.text(), u"无法读取设置文件“"_s + iniPath() + u"”："_s + reason + u"。"_s);
    }
    QCOMPARE(settings.serverIP, u"127.0.0.1"_s);
    QCOMPARE(settings.skinIndex, 0);
}

// Writing one key into a file that does not exist yet must not write defaults for the others: they
// stay absent, and reading supplies them.
void tst_Settings::skinFirstCreatesFileWithSkinIndexOnly() {
    IniFile file(iniPath());
    writeSkinIndex(file, 5);

    QCOMPARE(fileBytes(), "[Setup]\r\nSkinIndex=5\r\n"_ba);
    // A new file is readable and writable by its owner alone; an existing one keeps the mode it
    // has, see writeKeepsModeAndOwner().
    QCOMPARE(modeOf(iniPath()), 0600);
    // A single entry shows that the write left no helper file beside the settings.
    QCOMPARE(folderEntries(), QStringList{u"Setup.ini"_s});

    StoredSettings settings;
    readStoredSettings(file, settings);
    QCOMPARE(settings.serverIP, u"127.0.0.1"_s);
    QCOMPARE(settings.loginUser, u"sa"_s);
    QCOMPARE(settings.loginPassword, QString());
    QCOMPARE(settings.skinIndex, 5);
}

void tst_Settings::writesChangeOnlyTheirLine() {
    // LF line ends, a comment, odd blanks, names in another case, a duplicate key, a section
    // after ours and a last line without a line break: only the written values change, and the
    // new key goes to the end of our section, before the blank line that ends it.
    writeBytes("; kiosk 3\n"
               "[Other]\n"
               "IP=9.9.9.9\n"
               "\n"
               "[ setup ]\n"
               "  skinindex = 2\n"
               "User =  old user  \n"
               "ip=old\n"
               "ip=second\n"
               "\n"
               "[Tail]\n"
               "X=1"_ba);
    IniFile file(iniPath());
    writeConnectionSettings(file, u"10.0.0.1"_s, u"sa"_s, u"abc"_s);
    writeSkinIndex(file, 4);

    // The blanks before a value stay while those after it go: "User =  old user  " becomes "User =
    // sa". Of the two ip lines the first is rewritten, as it is the one a read finds. The IP under
    // [Other] is not touched, and X=1 does not gain a line break.
    QCOMPARE(fileBytes(), "; kiosk 3\n"
                          "[Other]\n"
                          "IP=9.9.9.9\n"
                          "\n"
                          "[ setup ]\n"
                          "  skinindex = 4\n"
                          "User =  sa\n"
                          "ip=10.0.0.1\n"
                          "ip=second\n"
                          "Password=616263\n"
                          "\n"
                          "[Tail]\n"
                          "X=1"_ba);
    QCOMPARE(folderEntries(), QStringList{u"Setup.ini"_s});
}

// A Ctrl-Z an editor left after the last line stays where it is, after the keys: a new key goes
// before it, as before a blank line.
void tst_Settings::strayControlCharacterStaysLast() {
    writeBytes("[Setup]\r\nIP=1.2.3.4\r\n\x1A"_ba);
    IniFile file(iniPath());
    writeSkinIndex(file, 3);
    // Placed after the Ctrl-Z, the key would share a line with it, and a control character in a
    // key line makes the whole file unreadable (see unreadableFile_data()).
    QCOMPARE(fileBytes(), "[Setup]\r\nIP=1.2.3.4\r\nSkinIndex=3\r\n\x1A"_ba);
    QCOMPARE(file.readInteger(u"Setup"_s, u"SkinIndex"_s, 0), 3);
}

// The last line has no line break, so the writer must first end it; otherwise the new header would
// run on from "A=b". It then adds a blank line and the section, in the LF style of the file. The
// second write has to find that section and not append another.
void tst_Settings::newSectionIsAppended() {
    writeBytes("[Other]\nA=b"_ba);
    IniFile file(iniPath());
    writeSkinIndex(file, 1);
    file.writeString(u"Setup"_s, u"IP"_s, u"h"_s);
    QCOMPARE(fileBytes(), "[Other]\nA=b\n\n[Setup]\nSkinIndex=1\nIP=h\n"_ba);
}

// CR and LF are each replaced by one blank, which is why the CR LF in the address leaves two
// blanks and the LF in the user name one.
void tst_Settings::lineBreakInAValueStaysOnItsLine() {
    // A pasted line break must not smuggle a key of its own into the file.
    IniFile file(iniPath());
    writeConnectionSettings(file, u"host\r\nSkinIndex=6"_s, u"a\nb"_s, QString());
    writeSkinIndex(file, 1);

    QCOMPARE(fileBytes(),
             "[Setup]\r\nIP=host  SkinIndex=6\r\nUser=a b\r\nPassword=\r\nSkinIndex=1\r\n"_ba);
    // Had the line break survived, the pasted SkinIndex=6 would stand first and win over the 1
    // written after it.
    QCOMPARE(file.readInteger(u"Setup"_s, u"SkinIndex"_s, 0), 1);
}

void tst_Settings::encodingAndLineEndingsAreKept_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");

    // The user name shows that the file is read in its encoding; the write replaces IP where it
    // stands and appends SkinIndex, both in the file's encoding and with its line ends.
    const QString crlfBefore = u"; 收银台\r\n[Setup]\r\nUser=管理员\r\nIP=1.2.3.4\r\n"_s;
    const QString crlfAfter =
        u"; 收银台\r\n[Setup]\r\nUser=管理员\r\nIP=服务器\r\nSkinIndex=4\r\n"_s;
    // Derived from the CR LF texts so that the two variants cannot drift apart; the non-ASCII
    // comment line is there to show that untouched text keeps its bytes.
    QString lfBefore = crlfBefore;
    lfBefore.replace(u"\r\n"_s, u"\n"_s);
    QString lfAfter = crlfAfter;
    lfAfter.replace(u"\r\n"_s, u"\n"_s);

    const QByteArray utf8Bom("\xEF\xBB\xBF");
    const QByteArray utf16LEBom("\xFF\xFE");
    const QByteArray utf16BEBom("\xFE\xFF");

    QTest::newRow("UTF-8, CR LF") << encoded(crlfBefore, "UTF-8") << encoded(crlfAfter, "UTF-8");
    QTest::newRow("UTF-8, LF") << encoded(lfBefore, "UTF-8") << encoded(lfAfter, "UTF-8");
    QTest::newRow("UTF-8 with BOM")
        << encoded(crlfBefore, "UTF-8", utf8Bom) << encoded(crlfAfter, "UTF-8", utf8Bom);
    QTest::newRow("UTF-16 LE with BOM, CR LF") << encoded(crlfBefore, "UTF-16LE", utf16LEBom)
                                               << encoded(crlfAfter, "UTF-16LE", utf16LEBom);
    QTest::newRow("UTF-16 LE with BOM, LF")
        << encoded(lfBefore, "UTF-16LE", utf16LEBom) << encoded(lfAfter, "UTF-16LE", utf16LEBom);
    QTest::newRow("UTF-16 BE with BOM") << encoded(crlfBefore, "UTF-16BE", utf16BEBom)
                                        << encoded(crlfAfter, "UTF-16BE", utf16BEBom);
    QTest::newRow("GB18030, CR LF") << gb18030(crlfBefore) << gb18030(crlfAfter);
    QTest::newRow("GB18030, LF") << gb18030(lfBefore) << gb18030(lfAfter);
    // Bytes that mean nothing in GB18030 either are kept as they are, not replaced.
    QTest::newRow("GB18030 with stray bytes")
        << QByteArray("; \x80\xFF\r\n") + gb18030(u"[Setup]\r\nUser=管理员\r\nIP=1.2.3.4\r\n"_s)
        << QByteArray("; \x80\xFF\r\n") +
               gb18030(u"[Setup]\r\nUser=管理员\r\nIP=服务器\r\nSkinIndex=4\r\n"_s);
}

void tst_Settings::encodingAndLineEndingsAreKept() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);

    writeBytes(before);
    IniFile file(iniPath());
    // Checked before any write: a wrongly guessed encoding garbles the user name here, before the
    // comparison of bytes could blur the cause.
    QCOMPARE(file.readString(u"Setup"_s, u"User"_s, QString()), u"管理员"_s);

    file.writeString(u"Setup"_s, u"IP"_s, u"服务器"_s);
    writeSkinIndex(file, 4);
    // Compared as spaced hexadecimal so that a failure shows the differing bytes legibly, whatever
    // the encoding.
    QCOMPARE(fileBytes().toHex(' '), after.toHex(' '));
    QCOMPARE(file.readString(u"Setup"_s, u"IP"_s, QString()), u"服务器"_s);
}

void tst_Settings::writeKeepsModeAndOwner() {
    writeBytes("[Setup]\r\nIP=1\r\n"_ba);
    const QByteArray path = QFile::encodeName(iniPath());
    // 0640 is deliberately not the 0600 a new file gets, so a write that replaces the file without
    // carrying over its mode is caught.
    QCOMPARE(::chmod(path.constData(), 0640), 0);
    const bool root = ::geteuid() == 0;
    const uid_t nobody = 65534;
    // Giving a file to another user takes root, so the owner is checked in runs as root and the
    // mode in all runs.
    if (root)
        QCOMPARE(::chown(path.constData(), nobody, nobody), 0);

    IniFile file(iniPath());
    file.writeString(u"Setup"_s, u"IP"_s, u"2"_s);

    QCOMPARE(fileBytes(), "[Setup]\r\nIP=2\r\n"_ba);
    QCOMPARE(modeOf(iniPath()), 0640);
    if (root) {
        // A write by root leaves the operator's file the operator's.
        const QFileInfo info(iniPath());
        QCOMPARE(info.ownerId(), nobody);
        QCOMPARE(info.groupId(), nobody);
    }
}

void tst_Settings::writeGoesThroughALink() {
    QVERIFY(QDir(dir_->path()).mkdir(u"real"_s));
    const QString target = dir_->filePath(u"real/Setup.ini"_s);
    QFile targetFile(target);
    QVERIFY(targetFile.open(QIODevice::WriteOnly));
    targetFile.write("[Setup]\r\nIP=1\r\n");
    // Closing flushes what QFile has buffered; before that the text may not be on disk for IniFile
    // to read.
    targetFile.close();
    // The target is relative, so the system resolves it from the folder that holds the link, which
    // is dir_.
    QVERIFY(QFile::link(u"real/Setup.ini"_s, iniPath()));

    IniFile(iniPath()).writeString(u"Setup"_s, u"IP"_s, u"2"_s);

    // Putting a new file in place under the link's own path would turn the link into an ordinary
    // file and leave the target with the old value. Both ends are therefore checked.
    QVERIFY(QFileInfo(iniPath()).isSymLink());
    QFile written(target);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), "[Setup]\r\nIP=2\r\n"_ba);
    QCOMPARE(QDir(dir_->filePath(u"real"_s)).entryList(QDir::Files | QDir::Hidden),
             QStringList{u"Setup.ini"_s});
}

void tst_Settings::refusedWrite_data() {
    QTest::addColumn<int>("fileMode");   // -1: no file
    QTest::addColumn<int>("folderMode"); // -1: folder left as it is

    // Windows refuses these to any user; root is refused here as well.
    QTest::newRow("read-only file") << 0444 << -1;
    // By POSIX rules the file itself could still be overwritten where it stands; 0555 only forbids
    // creating, renaming and removing entries in the folder. The write is expected to be refused
    // all the same.
    QTest::newRow("file in a read-only folder") << 0600 << 0555;
    QTest::newRow("new file in a read-only folder") << -1 << 0555;
}

void tst_Settings::refusedWrite() {
    QFETCH(int, fileMode);
    QFETCH(int, folderMode);

    IniFile file(iniPath());
    QByteArray before;
    if (fileMode >= 0) {
        // Needs the rights that the next steps remove, so it comes first. In the row without a
        // file this block is skipped and before stays empty, which is what fileBytes() returns for
        // an absent file.
        writeSkinIndex(file, 2); // written before the file or folder became read-only
        before = fileBytes();
        QCOMPARE(::chmod(QFile::encodeName(iniPath()).constData(), mode_t(fileMode)), 0);
    }
    if (folderMode >= 0)
        QCOMPARE(::chmod(QFile::encodeName(dir_->path()).constData(), mode_t(folderMode)), 0);

    const QString expected = u"Unable to write to "_s + QFileInfo(iniPath()).absoluteFilePath();
    try {
        writeConnectionSettings(file, u"10.0.0.1"_s, u"sa"_s, u"abc"_s);
        QFAIL("the write was not refused");
    } catch (const SettingsError& error) {
        QCOMPARE(error.text(), expected);
    }

    // The refused write neither removes an existing file nor leaves a new, empty one behind.
    QCOMPARE(QFile::exists(iniPath()), fileMode >= 0);
    QCOMPARE(fileBytes(), before);
    if (fileMode >= 0)
        QCOMPARE(file.readInteger(u"Setup"_s, u"SkinIndex"_s, 0), 2);
    // Listing still works in a folder of mode 0555, so a temporary file left by the refused
    // attempt would be seen.
    const QStringList expectedEntries = fileMode >= 0 ? QStringList{u"Setup.ini"_s} : QStringList{};
    QCOMPARE(folderEntries(), expectedEntries);
}

// What the rows share is that the value would be written without trouble but read back
// differently: trimmed, without its quotes, cut at 2047 characters or with a character lost.
void tst_Settings::valueThatWouldNotReadBackIsRefused_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");

    QTest::newRow("address with a trailing blank")
        << u"10.0.0.5 "_s << u"pw"_s
        << u"服务器IP无法保存：开头或结尾的空白读取时会丢失。设置文件没有改动。"_s;
    QTest::newRow("address in quotes")
        << u"'10.0.0.5'"_s << u"pw"_s
        << u"服务器IP无法保存：两端的引号读取时会丢失。设置文件没有改动。"_s;
    QTest::newRow("address longer than the reader takes")
        << QString(2048, u'h') << u"pw"_s
        << u"服务器IP无法保存：长度超过 2047 个字符。设置文件没有改动。"_s;
    // 1,024 ASCII characters code to 2,048 digits; 512 Chinese ones as well.
    QTest::newRow("password of 1024 characters")
        << u"10.0.0.5"_s << QString(1024, u'a')
        << u"密码无法保存：太长（编码后超过 2047 个字符）。设置文件没有改动。"_s;
    QTest::newRow("Chinese password of 512 characters")
        << u"10.0.0.5"_s << QString(512, u'密')
        << u"密码无法保存：太长（编码后超过 2047 个字符）。设置文件没有改动。"_s;
    // U+D800 is the first half of a surrogate pair. Without the second half it stands for no
    // character and has no form in the encoding of the stored password.
    QTest::newRow("password with half a character")
        << u"10.0.0.5"_s << u"a"_s + QChar(0xD800)
        << u"密码无法保存：含有无法保存的字符。设置文件没有改动。"_s;
}

// Saving a value that could not be read back whole is refused before any key is written, with a
// message that says which field and why.
void tst_Settings::valueThatWouldNotReadBackIsRefused() {
    QFETCH(QString, address);
    QFETCH(QString, password);
    QFETCH(QString, message);
    // Each stored value differs from the one about to be saved, the user name included (op against
    // sa). In the password rows the address is good, so an unchanged file proves that all fields
    // are checked before the first is written.
    writeBytes("[Setup]\r\nIP=1.2.3.4\r\nUser=op\r\nPassword=616263\r\n");
    const QByteArray before = fileBytes();

    IniFile file(iniPath());
    try {
        writeConnectionSettings(file, address, u"sa"_s, password);
        QFAIL("the value was saved");
    } catch (const SettingsError& error) {
        QCOMPARE(error.text(), message);
    }
    QCOMPARE(fileBytes(), before);
}

// Two hazards are covered: a UTF-16 file with an odd number of bytes, where a lone byte at the end
// belongs to no character, and a GB18030 file that could pass for UTF-8 once its one telling line
// is replaced.
void tst_Settings::rewriteNeverChangesAnotherLine_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("value");    // of IP
    QTest::addColumn<QByteArray>("after"); // empty: the write is refused

    const QByteArray bom("\xFF\xFE");
    const auto utf16 = [&](const QString& text) {
        return bom + encoded(text, "UTF-16LE");
    };
    // The new line goes in before the stray byte, so everything decoded keeps its two-byte
    // alignment and the "X" remains the last byte.
    QTest::newRow("UTF-16, stray byte after the last line break: key added")
        << utf16(u"[Setup]\r\nUser=a\r\n"_s) + "X" << u"服务器"_s
        << utf16(u"[Setup]\r\nUser=a\r\nIP=服务器\r\n"_s) + "X";
    QTest::newRow("UTF-16, stray byte on the last line: another key rewritten")
        << utf16(u"[Setup]\r\nIP=1\r\nUser=a"_s) + "X" << u"服务器"_s
        << utf16(u"[Setup]\r\nIP=服务器\r\nUser=a"_s) + "X";
    // A line break after the stray byte would put every following character one byte off.
    QTest::newRow("UTF-16, stray byte on the last line: key added after it")
        << utf16(u"[Setup]\r\nUser=a"_s) + "X" << u"服务器"_s << QByteArray();
    // The file is GB18030 only because of its IP line: the user name's two bytes are valid UTF-8
    // as well, so the file with a plain address in the IP line would be read as UTF-8. The
    // refusal says so (the test below).
    QTest::newRow("GB18030, only the rewritten line is not UTF-8")
        << "[Setup]\r\nUser=\xC3\xA9\r\nIP="_ba + gb18030(u"旧"_s) + "\r\n"
        << u"10.0.0.1"_s << QByteArray();
    // The new value is not valid UTF-8 in its GB18030 form, so the file is still recognised as
    // GB18030 and the user name reads as before. That makes this write possible where the one
    // above is refused.
    QTest::newRow("GB18030, written in GB18030 again")
        << "[Setup]\r\nUser=\xC3\xA9\r\nIP="_ba + gb18030(u"旧"_s) + "\r\n"
        << u"服务器"_s << "[Setup]\r\nUser=\xC3\xA9\r\nIP="_ba + gb18030(u"服务器"_s) + "\r\n";
    // After this write the file is pure ASCII, which reads the same in UTF-8 and in GB18030, so
    // there is nothing to refuse.
    QTest::newRow("GB18030, other lines ASCII")
        << "[Setup]\r\nUser=op\r\nIP="_ba + gb18030(u"旧"_s) + "\r\n"
        << u"10.0.0.1"_s << "[Setup]\r\nUser=op\r\nIP=10.0.0.1\r\n"_ba;
}

// A rewrite changes the line of its key and nothing else; where the file could not be rewritten
// without changing how another line reads, it is refused and stays as it was.
void tst_Settings::rewriteNeverChangesAnotherLine() {
    QFETCH(QByteArray, before);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    writeBytes(before);
    IniFile file(iniPath());
    // Taken before the write and compared at the end in both branches: the neighbouring key must
    // read the same whether the write went through or was refused.
    const QString user = file.readString(u"Setup"_s, u"User"_s, QString());

    if (after.isEmpty()) {
        // The message is chosen by the start of the row name, so a refused GB18030 row has to
        // begin with "GB18030". It tells the operator to save the file as UTF-8 first; the UTF-16
        // case gets the general write error.
        const QString refusal =
            QByteArray(QTest::currentDataTag()).startsWith("GB18030")
                ? u"无法写入“"_s + iniPath() +
                      u"”：这个文件是 GB18030（简体中文 Windows）编码的，写入这个值之后整个文件"
                      "会被当作 UTF-8 读取，其他行的文字就会读错。请先把文件另存为 UTF-8 编码，"
                      "再保存设置。"_s
                : u"Unable to write to "_s + iniPath();
        try {
            file.writeString(u"Setup"_s, u"IP"_s, value);
            QFAIL("the write was not refused");
        } catch (const SettingsError& error) {
            QCOMPARE(error.text(), refusal);
        }
        // Refused means unchanged to the byte, the stray byte included.
        QCOMPARE(fileBytes().toHex(' '), before.toHex(' '));
    } else {
        file.writeString(u"Setup"_s, u"IP"_s, value);
        QCOMPARE(fileBytes().toHex(' '), after.toHex(' '));
        QCOMPARE(file.readString(u"Setup"_s, u"IP"_s, QString()), value);
    }
    QCOMPARE(file.readString(u"Setup"_s, u"User"_s, QString()), user);
}

// Settings saved over a file that is no settings file replace it, and the file is kept beside
// them under a name of its own: the operator was told it could not be read, nothing is lost.
void tst_Settings::unreadableFileIsKeptWhenReplaced() {
    // 18 counts every byte, with the leading NUL and the final 0xFF; without it the array would be
    // empty, as a C string ends at its first NUL.
    const QByteArray garbage("\0\x01\x02 not settings \xFF", 18);
    writeBytes(garbage);
    // Occupying the plain name forces the writer to move on to the next free one, ".unreadable.1",
    // instead of replacing what an earlier failure left.
    QFile aside(iniPath() + u".unreadable"_s);
    QVERIFY(aside.open(QIODevice::WriteOnly)); // an earlier one is kept as well
    aside.write("earlier");
    aside.close();

    IniFile file(iniPath());
    writeConnectionSettings(file, u"10.0.0.1"_s, u"sa"_s, u"abc"_s);

    // The first of the three keys replaces the unreadable content and the others join the new
    // file, so just one copy is set aside for the whole save.
    QCOMPARE(fileBytes(), "[Setup]\r\nIP=10.0.0.1\r\nUser=sa\r\nPassword=616263\r\n"_ba);
    QCOMPARE(folderEntries(),
             (QStringList{u"Setup.ini"_s, u"Setup.ini.unreadable"_s, u"Setup.ini.unreadable.1"_s}));
    QFile kept(iniPath() + u".unreadable.1"_s);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), garbage);
}

// A file system without room: the settings and every other key stay exactly as they were, and
// the failure is reported.
void tst_Settings::fullDiskLeavesTheFileAsItWas() {
    MOUNT_SMALL_FILE_SYSTEM(disk, dir_->filePath(u"small"_s), u"64k"_s);
    const QString path = disk.folder() + u"/Setup.ini"_s;
    IniFile file(path);
    // Done while there is still room, so that a complete file exists whose survival can be
    // checked.
    writeConnectionSettings(file, u"10.0.0.1"_s, u"sa"_s, u"abc"_s);
    writeSkinIndex(file, 3);
    // Read directly, because fileBytes() looks at iniPath(), which is not on the small file
    // system.
    QFile stored(path);
    QVERIFY(stored.open(QIODevice::ReadOnly));
    const QByteArray before = stored.readAll();
    stored.close();
    disk.fill();

    try {
        // 1000 characters code to 2000 digits, below the limit of 2047, so the length check lets
        // the password pass and the failure comes from the full disk. A shorter text might still
        // fit into space the file already occupies.
        writeConnectionSettings(file, u"a-much-longer-server-name.example"_s, u"sa"_s,
                                QString(1000, u'p'));
        QFAIL("the write on a full file system was reported as done");
    } catch (const SettingsError& error) {
        QCOMPARE(error.text(), u"Unable to write to "_s + path);
    }
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), before);
    // Sorted by QDir::Name alone, which respects case: the capital S comes before the small f. The
    // filler is what takes up the room; any third entry would be a remnant of the failed write.
    QCOMPARE(QDir(disk.folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{u"Setup.ini"_s, u"filler"_s}));
}

// The class with Q_OBJECT is defined in this source file and not in a header, so its generated moc
// code has to be included here, after the class.
RATING_TEST_GUILESS_MAIN(tst_Settings)
#include "tst_settings.moc"
