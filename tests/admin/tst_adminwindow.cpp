// The administration window without a database: start-up from Setup.ini, the controls at start,
// the skin choice, saving the connection settings and closing.

#include "Errors.h"
#include "Fonts.h"
#include "HelperChecks.h"
#include "IniFile.h"
#include "ReportList.h"
#include "ScriptedDialogs.h"
#include "Skins.h"
#include "TestMain.h"
#include "Unit1.h"
#include "WindowTesting.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QStringDecoder>
#include <QStyle>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <memory>
#include <sys/stat.h>

using Zandrel::TForm1;

namespace {

// Entry 0 of the skin list, which the window falls back on when the settings give no usable index.
const QString DefaultLook = QStringLiteral("Windows");
// The look that init puts in force before each test. It differs from DefaultLook, so a test can
// tell a window that applied entry 0 from one that applied nothing. It is also the last entry of
// the list, index 7.
const QString StartLook = QStringLiteral("Smokey Quartz Kamri");

// A file that cannot be opened gives the same empty array as an empty file, so a test for a
// missing file has to ask QFile::exists.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole content. The folder must already exist, as QFile does not create it, and the
// bytes go out without any line-end conversion.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    HELPER_VERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    HELPER_COMPARE(file.write(bytes), bytes.size());
}

QByteArray utf8Ini(const QString& text) {
    return text.toUtf8();
}

} // namespace

// Apart from listReportsEachChangedRow, each test builds a window on a settings path inside its
// own temporary folder, works its controls by object name, and compares the recorded message
// boxes, the look in force and the bytes of the file. Whole files are compared rather than single
// keys, so a changed key order, line end or extra key fails a test.
class tst_AdminWindow : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls the private slots in the order declared here. initTestCase runs once, init
    // runs before each test and again for each data row, and a slot ending in _data supplies the
    // rows for the test of the same name.
    void initTestCase();
    void init();

    void startWithoutSettingsFile();
    void windowAndControlsAtStart();
    void startWithSkinIndex_data();
    void startWithSkinIndex();
    void startWithBadPasswordCoding();
    void startWithUnreadableSettingsFile();
    void passwordShownAsStars_data();
    void passwordShownAsStars();

    void showAndHideSkinList();
    void skinPickedWrittenAndKept();
    void skinWriteRefused();

    void saveSettings_data();
    void saveSettings();
    void saveKeepsUtf16File();
    void installedProgramSavesToTheUsersOwnFile();
    void saveRefused();
    void closeReleasesSettingsAndWritesNothing();
    void listReportsEachChangedRow();

    void renderScreenshots();

private:
    std::unique_ptr<TForm1> openWindow();

    // Owns the folder that iniPath_ normally points into. Assigning a new one in init deletes the
    // previous folder with all its files.
    std::unique_ptr<QTemporaryDir> dir_;
    // openWindow reads this when it is called, so a test that needs another path must change it
    // before that, as skinWriteRefused does.
    QString iniPath_;
};

// Runs before the first window exists, so the application name and the font substitutions hold for
// every window built here.
void tst_AdminWindow::initTestCase() {
    QApplication::setApplicationName(QStringLiteral("Zandrel"));
    installFontSubstitutions();
}

// A fresh folder for Setup.ini, and the start look that the program applies before the window.
void tst_AdminWindow::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    iniPath_ = dir_->filePath(QStringLiteral("Setup.ini"));
    // The previous test may have left another look in force, since a look is not tied to one
    // window.
    applySkin(StartLook);
}

// Builds the window but does not show it; a test that depends on visibility calls show itself. A
// ScriptedDialogs object has to exist before this call, because reading the settings can already
// bring up an error box.
std::unique_ptr<TForm1> tst_AdminWindow::openWindow() {
    return std::make_unique<TForm1>(iniPath_);
}

void tst_AdminWindow::startWithoutSettingsFile() {
    ScriptedDialogs dialogs;
    auto form = openWindow();

    QCOMPARE(control<QLineEdit>(*form, "Edit1")->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(control<QLineEdit>(*form, "Edit2")->text(), QStringLiteral("sa"));
    QCOMPARE(control<QLineEdit>(*form, "Edit3")->text(), QString());
    auto* skins = control<QComboBox>(*form, "ComboBox1");
    QStringList shownSkins;
    for (int i = 0; i < skins->count(); ++i)
        shownSkins << skins->itemText(i);
    QCOMPARE(shownSkins, (QStringList{"Windows", "Amethyst Kamri", "Iceberg Classico",
                                      "Slate Classico", "Sapphire Kamri", "Lavender Classico",
                                      "Emerald Light Slate", "Smokey Quartz Kamri"}));
    // init left StartLook in force, so finding DefaultLook afterwards proves that the window
    // itself applied entry 0.
    QCOMPARE(skins->currentIndex(), 0);
    QVERIFY(lookIs(DefaultLook));
    auto* sexes = control<QComboBox>(*form, "ComboBox2");
    QCOMPARE(sexes->count(), 2);
    QCOMPARE(sexes->itemText(0), QStringLiteral("男"));
    QCOMPARE(sexes->itemText(1), QStringLiteral("女"));
    // An index of -1 is Qt's value for no selection: the list is filled, but neither entry is
    // chosen yet.
    QCOMPARE(sexes->currentIndex(), -1);

    // These are the connection values the window works with, held apart from the texts in the
    // edits; saveSettings relies on the difference.
    QCOMPARE(form->serverIP(), QStringLiteral("127.0.0.1"));
    QCOMPARE(form->loginUser(), QStringLiteral("sa"));
    QCOMPARE(form->loginPassword(), QString());
    QVERIFY(dialogs.boxes().isEmpty());
    QVERIFY2(!QFile::exists(iniPath_), "the start created Setup.ini");
}

// Every control of the design at its place, with its state at start; the window fixed in size.
void tst_AdminWindow::windowAndControlsAtStart() {
    ScriptedDialogs dialogs;
    auto form = openWindow();
    QCOMPARE(form->windowTitle(), QStringLiteral("Zandrel"));
    QCOMPARE(form->size(), QSize(794, 575));
    QCOMPARE(form->minimumSize(), form->maximumSize());
    QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!form->windowIcon().isNull());

    struct Expected {
        const char* name;
        QRect geometry; // in the parent
        bool enabled;
    };
    const Expected expected[] = {
        {"GroupBox1", {8, 8, 257, 305}, true},    {"GroupBox2", {271, 8, 210, 559}, false},
        {"GroupBox3", {487, 8, 299, 559}, false}, {"GroupBox4", {8, 320, 257, 129}, true},
        {"GroupBox5", {8, 456, 257, 113}, true},  {"Edit1", {72, 21, 169, 21}, true},
        {"Edit2", {72, 53, 169, 21}, true},       {"Edit3", {72, 85, 169, 21}, true},
        {"Button1", {28, 128, 89, 33}, true},     {"Button2", {140, 128, 89, 33}, true},
        {"Button3", {28, 167, 89, 33}, false},    {"Button4", {140, 167, 89, 33}, false},
        {"Button5", {28, 206, 201, 33}, false},   {"Button6", {28, 245, 89, 33}, false},
        {"Button7", {140, 245, 89, 33}, false},   {"Button8", {17, 24, 81, 33}, true},
        {"Button9", {112, 24, 81, 33}, true},     {"Button10", {16, 63, 81, 33}, false},
        {"Button11", {112, 63, 81, 33}, false},   {"ListView1", {16, 102, 177, 203}, true},
        {"Edit4", {74, 324, 119, 21}, false},     {"Edit5", {74, 356, 119, 21}, false},
        {"Button12", {16, 392, 81, 33}, false},   {"Button13", {112, 392, 81, 33}, false},
        {"Button14", {16, 431, 177, 33}, false},  {"Image1", {184, 356, 74, 98}, true},
        {"Button15", {19, 24, 61, 33}, true},     {"Button16", {86, 24, 61, 33}, true},
        {"Button17", {153, 24, 61, 33}, false},   {"Button18", {220, 24, 61, 33}, false},
        {"ListView2", {10, 63, 278, 278}, true},  {"Edit6", {52, 356, 89, 21}, false},
        {"Edit7", {52, 383, 89, 21}, false},      {"Button19", {19, 472, 105, 33}, false},
        {"Button20", {183, 472, 105, 33}, false}, {"Button21", {19, 511, 105, 33}, false},
        {"Button22", {183, 511, 105, 33}, false}, {"ComboBox2", {52, 410, 93, 21}, false},
        {"ComboBox3", {52, 437, 93, 21}, false},  {"ComboBox1", {16, 88, 225, 21}, true},
        {"Button23", {16, 24, 101, 41}, true},    {"Button24", {140, 24, 101, 41}, true},
        {"Button25", {16, 28, 225, 73}, true},
    };
    for (const Expected& e : expected) {
        auto* widget = control<QWidget>(*form, e.name);
        // Passing the name makes a failure inside the loop tell which control is wrong.
        QVERIFY2(widget->geometry() == e.geometry, e.name);
        // isEnabledTo leaves the parent's own state out. Button8 therefore counts as enabled here,
        // while isEnabled below gives false for it because its group box is disabled.
        QVERIFY2(widget->isEnabledTo(widget->parentWidget()) == e.enabled, e.name);
    }

    // A disabled group box makes every control inside unusable.
    for (const char* inside : {"Button8", "ListView1", "Button15", "ListView2"})
        QVERIFY2(!control<QWidget>(*form, inside)->isEnabled(), inside);
    // isHidden tells whether the list itself is hidden. isVisible would be false for every control
    // here, since the window has not been shown.
    QVERIFY(control<QComboBox>(*form, "ComboBox1")->isHidden());
    QCOMPARE(control<QLineEdit>(*form, "Edit4")->maxLength(), 3);
    QCOMPARE(control<QLineEdit>(*form, "Edit6")->maxLength(), 3);
    QCOMPARE(control<QLineEdit>(*form, "Edit3")->echoMode(), QLineEdit::Password);
    QVERIFY(control<QLabel>(*form, "Image1")->hasScaledContents());
    QCOMPARE(control<QPushButton>(*form, "Button5")->text(),
             QStringLiteral("初始化数据库以便于维护"));
    QCOMPARE(control<QGroupBox>(*form, "GroupBox1")->title(), QStringLiteral("SQL服务器设置"));

    const QFont big = control<QPushButton>(*form, "Button25")->font();
    // QFont::family gives the name that was asked for and not the font substituted for it, so this
    // holds on a machine without the font.
    QCOMPARE(big.family(), QStringLiteral("黑体"));
    QCOMPARE(big.pointSize(), 24);
    QCOMPARE(form->font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(form->font().pointSize(), 8);

    auto* staff = control<QTreeWidget>(*form, "ListView2");
    QCOMPARE(staff->headerItem()->text(4), QStringLiteral("照片"));
    QCOMPARE(staff->header()->sectionSize(1), 60);
    QCOMPARE(staff->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(staff->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!staff->rootIsDecorated());

    // Keyboard order: the group boxes one after the other, within each as designed.
    const QStringList designed{
        "Edit1",     "Edit2",    "Edit3",    "Button1",   "Button2",   "Button3",   "Button4",
        "Button5",   "Button6",  "Button7",  "Button8",   "Button9",   "Button10",  "Button11",
        "ListView1", "Edit4",    "Edit5",    "Button12",  "Button13",  "Button14",  "Button15",
        "Button16",  "Button17", "Button18", "ListView2", "Edit6",     "Edit7",     "Button19",
        "Button20",  "Button21", "Button22", "ComboBox2", "ComboBox3", "ComboBox1", "Button23",
        "Button24",  "Button25"};
    QStringList order;
    QWidget* first = control<QWidget>(*form, "Edit1");
    QWidget* at = first;
    // The focus chain is a ring, so the walk is complete when it is back at its start. Testing
    // after the body lets Edit1 itself be counted; a test before it would end the loop at once.
    do {
        // The ring also holds widgets that Tab does not stop at and inner parts of compound
        // controls, which are left out here. Disabled and hidden controls stay in, so ComboBox1 is
        // counted. A control whose name is missing from the designed list is skipped without a
        // failure, so a new one must be added there to be checked.
        if (at->focusPolicy() & Qt::TabFocus && designed.contains(at->objectName()))
            order << at->objectName();
        at = at->nextInFocusChain();
    } while (at != first);
    QCOMPARE(order, designed);
}

// With eight skins, 7 is the last valid index and 8 the first beyond the list. That row, the
// negative one and the word all expect entry 0.
void tst_AdminWindow::startWithSkinIndex_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("selected");
    QTest::newRow("7: the last skin") << "7" << 7;
    QTest::newRow("3") << "3" << 3;
    QTest::newRow("8: beyond the list") << "8" << 0;
    QTest::newRow("-1") << "-1" << 0;
    QTest::newRow("a word") << "blue" << 0;
}

// The stored skin opens selected and in force; nothing is written, whatever the value.
void tst_AdminWindow::startWithSkinIndex() {
    QFETCH(QString, value);
    QFETCH(int, selected);
    const QByteArray stored = utf8Ini("[Setup]\r\nSkinIndex=" + value + "\r\n");
    writeBytes(iniPath_, stored);

    ScriptedDialogs dialogs;
    auto form = openWindow();
    auto* skins = control<QComboBox>(*form, "ComboBox1");
    QCOMPARE(skins->currentIndex(), selected);
    // The selection and the look are checked separately, as the list could name one skin while
    // another is in force.
    QVERIFY(lookIs(skinNames().at(selected)));
    QVERIFY(dialogs.boxes().isEmpty());
    QCOMPARE(readBytes(iniPath_), stored);
}

// A password coding that is not hexadecimal ends the creation at the read: the default error
// box, the design's texts in the edits, empty lists, the start skin still in force.
void tst_AdminWindow::startWithBadPasswordCoding() {
    // The pair 61 is valid and ZZ is not, and the error box names just the failing pair.
    // SkinIndex=2 is a valid value, so the start look remaining in force shows that the creation
    // ended before the skin was applied.
    writeBytes(iniPath_, utf8Ini("[Setup]\r\nIP=10.1.2.3\r\nUser=boss\r\nPassword=61ZZ\r\n"
                                 "SkinIndex=2\r\n"));

    ScriptedDialogs dialogs;
    auto form = openWindow();
    QCOMPARE(dialogs.boxes(), (QList<ShownBox>{{MessageIcon::Error, QStringLiteral("Zandrel"),
                                                "''$ZZ'' is not a valid integer value."}}));
    QCOMPARE(control<QLineEdit>(*form, "Edit1")->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(control<QLineEdit>(*form, "Edit2")->text(), QStringLiteral("sa"));
    QCOMPARE(control<QLineEdit>(*form, "Edit3")->text(), QString());
    QCOMPARE(control<QComboBox>(*form, "ComboBox1")->count(), 0);
    QCOMPARE(control<QComboBox>(*form, "ComboBox2")->count(), 0);
    QVERIFY(lookIs(StartLook));
    // The address and login already come from the file while the edits still hold the design's
    // texts. The password is thus read after these two values, and the edits and both lists are
    // filled only after the password.
    QCOMPARE(form->serverIP(), QStringLiteral("10.1.2.3"));
    QCOMPARE(form->loginUser(), QStringLiteral("boss"));
    QCOMPARE(form->loginPassword(), QString());
    QVERIFY(form->isEnabled());
}

// A settings file that is there but is no settings file (here one written as UTF-16 without its
// byte-order mark) is reported; the window goes on with the defaults, and saving the settings
// makes a new file and keeps the unreadable one beside it.
void tst_AdminWindow::startWithUnreadableSettingsFile() {
    // The length has to be given, because the text contains zero bytes and a plain C string would
    // end after the "[". It is 13 characters of two bytes each, 26 in all.
    const QByteArray unreadable("[\0S\0e\0t\0u\0p\0]\0\r\0\n\0I\0P\0=\0x\0", 26);
    writeBytes(iniPath_, unreadable);

    ScriptedDialogs dialogs;
    auto form = openWindow();
    QCOMPARE(dialogs.boxes(),
             (QList<ShownBox>{{MessageIcon::Error, QStringLiteral("Zandrel"),
                               "无法读取设置文件“" + iniPath_ +
                                   "”：内容不是文本（不是 UTF-8、带字节顺序标记的 UTF-16 或 "
                                   "GB18030 文本）。"}}));
    QCOMPARE(control<QLineEdit>(*form, "Edit1")->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(control<QLineEdit>(*form, "Edit2")->text(), QStringLiteral("sa"));
    // Unlike a bad password coding, which leaves both lists empty, an unreadable file lets the
    // creation run to its end.
    QCOMPARE(control<QComboBox>(*form, "ComboBox1")->count(), 8);
    QCOMPARE(control<QComboBox>(*form, "ComboBox2")->count(), 2);
    QVERIFY(lookIs(DefaultLook));

    // Drops the box from the start, so that the count below covers only what saving brings up.
    dialogs.clear();
    control<QLineEdit>(*form, "Edit1")->setText(QStringLiteral("10.0.0.5"));
    control<QLineEdit>(*form, "Edit3")->setText(QStringLiteral("abc"));
    QTest::mouseClick(control<QPushButton>(*form, "Button1"), Qt::LeftButton);
    QCOMPARE(dialogs.boxes().size(), 1);
    QCOMPARE(dialogs.boxes().first().icon, MessageIcon::Information);
    // The password is stored as two hexadecimal digits per byte: a, b and c become 61, 62 and 63.
    // There is no SkinIndex, because saving writes just the three connection keys.
    QCOMPARE(readBytes(iniPath_),
             QByteArray("[Setup]\r\nIP=10.0.0.5\r\nUser=sa\r\nPassword=616263\r\n"));
    QCOMPARE(readBytes(iniPath_ + ".unreadable"), unreadable);
}

void tst_AdminWindow::passwordShownAsStars_data() {
    QTest::addColumn<QString>("skin");
    for (const QString& skin : skinNames())
        QTest::newRow(qPrintable(skin)) << skin;
}

// Edit3 shows the stored password as one "*" per character under every skin.
void tst_AdminWindow::passwordShownAsStars() {
    QFETCH(QString, skin);
    // The six pairs 73 65 63 72 65 74 are the bytes of "secret", hence six stars below.
    writeBytes(iniPath_, utf8Ini("[Setup]\r\nPassword=736563726574\r\n"));
    ScriptedDialogs dialogs;
    auto form = openWindow();
    // The skin changes after the window exists, so the star has to survive the change: a Qt style
    // can bring its own password character.
    applySkin(skin);
    auto* password = control<QLineEdit>(*form, "Edit3");
    QCOMPARE(password->text(), QStringLiteral("secret"));
    QCOMPARE(password->displayText(), QStringLiteral("******"));
}

// Showing and hiding the list changes neither the skin nor the selection.
void tst_AdminWindow::showAndHideSkinList() {
    writeBytes(iniPath_, utf8Ini("[Setup]\r\nSkinIndex=4\r\n"));
    ScriptedDialogs dialogs;
    auto form = openWindow();
    // A child counts as visible only when its window is shown too, so the checks with isVisible
    // need this.
    form->show();
    auto* skins = control<QComboBox>(*form, "ComboBox1");
    auto* show = control<QPushButton>(*form, "Button23");
    auto* hide = control<QPushButton>(*form, "Button24");

    QTest::mouseClick(show, Qt::LeftButton);
    QVERIFY(skins->isVisible());
    // Each button sets a state and does not toggle it, so a second click on the same one must
    // leave the list as it is.
    QTest::mouseClick(show, Qt::LeftButton);
    QVERIFY(skins->isVisible());
    QTest::mouseClick(hide, Qt::LeftButton);
    QTest::mouseClick(hide, Qt::LeftButton);
    QVERIFY(!skins->isVisible());
    QTest::mouseClick(show, Qt::LeftButton);
    QVERIFY(skins->isVisible());
    QCOMPARE(skins->currentIndex(), 4);
    QVERIFY(lookIs(skinNames().at(4)));
    QVERIFY(dialogs.boxes().isEmpty());
}

// The operator's pick applies the skin and writes SkinIndex at once, into a new file with the
// one key when none existed; the next start opens in it.
void tst_AdminWindow::skinPickedWrittenAndKept() {
    ScriptedDialogs dialogs;
    auto form = openWindow();
    form->show();
    // The list is hidden at start, so it is brought up the way the operator would do it before
    // keys are sent to it.
    QTest::mouseClick(control<QPushButton>(*form, "Button23"), Qt::LeftButton);
    auto* skins = control<QComboBox>(*form, "ComboBox1");
    skins->setFocus();
    // A key event stands for the operator here: QComboBox emits its activated signal for a user's
    // pick, but not for a call of setCurrentIndex. One press of End goes straight from entry 0 to
    // entry 7.
    QTest::keyClick(skins, Qt::Key_End); // the operator picks the last entry
    QCOMPARE(skins->currentIndex(), 7);
    QVERIFY(lookIs(StartLook));
    // The edits hold an address and a login by now, but picking a skin must not write them along
    // with the index.
    QCOMPARE(readBytes(iniPath_), QByteArray("[Setup]\r\nSkinIndex=7\r\n"));

    QTest::keyClick(skins, Qt::Key_Up);
    QCOMPARE(readBytes(iniPath_), QByteArray("[Setup]\r\nSkinIndex=6\r\n"));
    QVERIFY(lookIs(skinNames().at(6)));
    QVERIFY(dialogs.boxes().isEmpty());

    form->close();
    // Destroying the window before the file is read again means that a write from its destructor
    // would be noticed as well as one made on closing.
    form.reset();
    QCOMPARE(readBytes(iniPath_), QByteArray("[Setup]\r\nSkinIndex=6\r\n"));

    // Without this, skin 6 would still be in force from the first window, and the last check would
    // pass even if the new window applied nothing.
    applySkin(StartLook);
    auto next = openWindow();
    QCOMPARE(control<QComboBox>(*next, "ComboBox1")->currentIndex(), 6);
    QVERIFY(lookIs(skinNames().at(6)));
}

// A refused write: the skin is already in force and shown, the default error box says so.
void tst_AdminWindow::skinWriteRefused() {
    // A settings path below a plain file cannot be written, not even by root.
    const QString blocker = dir_->filePath(QStringLiteral("plain-file"));
    writeBytes(blocker, "x");
    // Must be set before openWindow. The parent in this path is a file, so neither Setup.ini nor a
    // folder for it can be created there.
    iniPath_ = blocker + QStringLiteral("/Setup.ini");

    ScriptedDialogs dialogs;
    auto form = openWindow();
    form->show();
    QTest::mouseClick(control<QPushButton>(*form, "Button23"), Qt::LeftButton);
    auto* skins = control<QComboBox>(*form, "ComboBox1");
    skins->setFocus();
    QTest::keyClick(skins, Qt::Key_Down);

    QCOMPARE(skins->currentIndex(), 1);
    QVERIFY(lookIs(skinNames().at(1)));
    // Exactly one box is expected, the one for the write. That no settings could be read from this
    // path at the start is not reported.
    QCOMPARE(dialogs.boxes(), (QList<ShownBox>{{MessageIcon::Error, QStringLiteral("Zandrel"),
                                                "Unable to write to " + iniPath_ + "."}}));
}

// Each row gives the three texts typed, the answer to the question, the boxes in the order they
// must appear, and the complete file expected afterwards.
void tst_AdminWindow::saveSettings_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("answer"); // -1: no question expected, 0: No, 1: Yes
    QTest::addColumn<QList<ShownBox>>("boxes");
    QTest::addColumn<QByteArray>("file"); // empty: no file written

    const ShownBox missing{MessageIcon::Error, "错误", "请填写SQL服务器IP和登录用户名！"};
    const ShownBox question{MessageIcon::Question, "询问", "确定不需要密码登录SQL服务器吗？"};
    const ShownBox saved{MessageIcon::Information, "提示",
                         "文件已经保存到程序所在目录下的“Setup.ini”中，\r\n\r\n"
                         "将该文件复制到客户端目录中以便于客户端连接数据库！"};

    QTest::newRow("no address") << ""
                                << "sa"
                                << "pw" << -1 << QList<ShownBox>{missing} << QByteArray();
    // The password is empty too, yet only the error is expected: a missing login ends the save
    // before the question about the password is asked.
    QTest::newRow("no login") << "10.0.0.5"
                              << ""
                              << "" << -1 << QList<ShownBox>{missing} << QByteArray();
    QTest::newRow("no password, No") << "10.0.0.5"
                                     << "sa"
                                     << "" << 0 << QList<ShownBox>{question} << QByteArray();
    // After a Yes the Password key is still written, with nothing behind the equals sign.
    QTest::newRow("no password, Yes")
        << "10.0.0.5"
        << "sa"
        << "" << 1 << QList<ShownBox>{question, saved}
        << QByteArray("[Setup]\r\nIP=10.0.0.5\r\nUser=sa\r\nPassword=\r\n");
    // Values that would not come back as typed are refused before anything is written: blanks
    // around a value are lost on reading, and the reader takes at most 2047 characters.
    QTest::newRow("address of blanks")
        << "   "
        << "boss"
        << "abc" << -1
        << QList<ShownBox>{{MessageIcon::Error, "Zandrel",
                            "服务器IP无法保存：开头或结尾的空白读取时会丢失。设置文件没有改动。"}}
        << QByteArray();
    // Each p becomes the two digits 70, so 1024 characters make 2048 digits, one more than the
    // reader takes.
    QTest::newRow("password too long")
        << "10.0.0.5"
        << "sa" << QString(1024, u'p') << -1
        << QList<ShownBox>{{MessageIcon::Error, "Zandrel",
                            "密码无法保存：太长（编码后超过 2047 个字符）。设置文件没有改动。"}}
        << QByteArray();
    // 1023 characters make 2046 digits. This is the longest password of single-byte characters
    // that fits, as one more would need 2048.
    QTest::newRow("longest password")
        << "10.0.0.5"
        << "sa" << QString(1023, u'p') << -1 << QList<ShownBox>{saved}
        << "[Setup]\r\nIP=10.0.0.5\r\nUser=sa\r\nPassword=" + QByteArray("70").repeated(1023) +
               "\r\n";
    // The login goes into the file as UTF-8 text, while the password's digits are those of its
    // GB18030 bytes: A8A6 for the first character and C3DC for the second. A change of either
    // encoding would fail this row.
    QTest::newRow("Chinese login and password")
        << "db.example:5432"
        << "店长"
        << "é密" << -1 << QList<ShownBox>{saved}
        << QByteArray("[Setup]\r\nIP=db.example:5432\r\nUser=") + QString("店长").toUtf8() +
               QByteArray("\r\nPassword=A8A6C3DC\r\n");
}

// The checks, the question for an empty password, the three keys in order, the message.
// Saving changes neither the program state nor any control.
void tst_AdminWindow::saveSettings() {
    QFETCH(QString, address);
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(int, answer);
    QFETCH(QList<ShownBox>, boxes);
    QFETCH(QByteArray, file);

    ScriptedDialogs dialogs;
    // An answer is prepared only where a question is due. One prepared without need would stay
    // unused and fail the check of unusedAnswers below.
    if (answer >= 0)
        dialogs.expectQuestion(answer == 1);
    auto form = openWindow();
    control<QLineEdit>(*form, "Edit1")->setText(address);
    control<QLineEdit>(*form, "Edit2")->setText(login);
    control<QLineEdit>(*form, "Edit3")->setText(password);
    QTest::mouseClick(control<QPushButton>(*form, "Button1"), Qt::LeftButton);

    QCOMPARE(dialogs.boxes(), boxes);
    QCOMPARE(dialogs.unusedAnswers(), 0);
    // An empty array stands for no file at all. Existence is checked directly, because readBytes
    // would give an empty array for an empty file as well.
    if (file.isEmpty())
        QVERIFY(!QFile::exists(iniPath_));
    else
        QCOMPARE(readBytes(iniPath_), file);
    // The edits hold the row's texts by now, but these values are still those from the start:
    // saving goes to the file and not into the running window.
    QCOMPARE(form->serverIP(), QStringLiteral("127.0.0.1"));
    QCOMPARE(form->loginUser(), QStringLiteral("sa"));
    QCOMPARE(form->loginPassword(), QString());
    QVERIFY(control<QPushButton>(*form, "Button1")->isEnabled());
    QVERIFY(!control<QPushButton>(*form, "Button3")->isEnabled());
}

// An installed program that read the computer's Setup.ini saves to the user's own file and says
// which file it wrote; the skin follows it there.
void tst_AdminWindow::installedProgramSavesToTheUsersOwnFile() {
    const QString computers = dir_->filePath(QStringLiteral("etc/Setup.ini"));
    const QString own = dir_->filePath(QStringLiteral("config/staff-rating/Setup.ini"));
    // Only the folder of the computer's file is made here. The folders on the way to the user's
    // own file do not exist yet, so saving has to create them.
    QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("etc")));
    writeBytes(computers, "[Setup]\r\nIP=db.example\r\nSkinIndex=2\r\n");
    // Mode 0444 takes the write permission away, also from the owner. The temporary folder can
    // still be deleted at the end, since that depends on the folder's permissions and not on the
    // file's.
    QCOMPARE(::chmod(QFile::encodeName(computers).constData(), 0444), 0);
    // The location starts out with the computer's file alone; the two assignments below add the
    // user's own path and mark the settings as not lying beside the program.
    SettingsLocation location(computers);
    location.personalPath = own;
    location.besideProgram = false;

    ScriptedDialogs dialogs;
    // Built directly, because openWindow passes only a plain path and this test needs the whole
    // location.
    TForm1 form(location);
    QCOMPARE(control<QLineEdit>(form, "Edit1")->text(), QStringLiteral("db.example"));
    control<QLineEdit>(form, "Edit3")->setText(QStringLiteral("abc"));
    click(form, "Button1");

    QCOMPARE(
        dialogs.boxes(),
        (QList<ShownBox>{{MessageIcon::Information, "提示",
                          "文件已经保存到“" + own +
                              "”中，\r\n\r\n将该文件复制到客户端目录中以便于客户端连接数据库！"}}));
    // The user's file takes over what was read from the computer's: IP and SkinIndex keep their
    // places, and User and Password, which were missing there, are added at the end.
    QCOMPARE(readBytes(own), QByteArray("[Setup]\r\nIP=db.example\r\nSkinIndex=2\r\nUser=sa\r\n"
                                        "Password=616263\r\n"));
    QCOMPARE(readBytes(computers), QByteArray("[Setup]\r\nIP=db.example\r\nSkinIndex=2\r\n"));

    auto* skins = control<QComboBox>(form, "ComboBox1");
    skins->setFocus();
    QTest::keyClick(skins, Qt::Key_Down);
    // One step down from the stored 2 gives 3. The default of 0 would show up here if the key were
    // missing from the user's file.
    QCOMPARE(IniFile(own).readInteger("Setup", "SkinIndex", 0), 3);
    QCOMPARE(readBytes(computers), QByteArray("[Setup]\r\nIP=db.example\r\nSkinIndex=2\r\n"));
}

// A file written as UTF-16 by another program stays UTF-16; its other keys stay.
void tst_AdminWindow::saveKeepsUtf16File() {
    const QString before = QStringLiteral("[Setup]\r\nSkinIndex=2\r\nIP=旧服务器\r\n");
    // These two bytes are the byte-order mark for UTF-16 with the low byte first. They are put in
    // by hand, since the text from QString carries no mark.
    QByteArray utf16("\xFF\xFE", 2);
    // size counts 16-bit units, so the number of bytes is twice that. The units come in the
    // machine's own byte order, which has to be low byte first to agree with the mark.
    utf16 += QByteArray(reinterpret_cast<const char*>(before.utf16()), before.size() * 2);
    writeBytes(iniPath_, utf16);

    ScriptedDialogs dialogs;
    auto form = openWindow();
    QCOMPARE(control<QLineEdit>(*form, "Edit1")->text(), QStringLiteral("旧服务器"));
    control<QLineEdit>(*form, "Edit1")->setText(QStringLiteral("新服务器"));
    control<QLineEdit>(*form, "Edit3")->setText(QStringLiteral("pw"));
    QTest::mouseClick(control<QPushButton>(*form, "Button1"), Qt::LeftButton);

    const QByteArray after = readBytes(iniPath_);
    QVERIFY(after.startsWith("\xFF\xFE"));
    QStringDecoder fromUtf16(QStringDecoder::Utf16LE);
    // The mark is cut off before decoding, so the expected text has none. The new IP stands where
    // the old one stood, behind SkinIndex, while the two keys new to the file follow at the end;
    // "pw" is 70 77.
    QCOMPARE(
        QString(fromUtf16(after.mid(2))),
        QStringLiteral("[Setup]\r\nSkinIndex=2\r\nIP=新服务器\r\nUser=sa\r\nPassword=7077\r\n"));
}

// A write the system refuses reaches the default error box; the saved message is not shown.
void tst_AdminWindow::saveRefused() {
    const QString blocker = dir_->filePath(QStringLiteral("plain-file"));
    writeBytes(blocker, "x");
    iniPath_ = blocker + QStringLiteral("/Setup.ini");

    ScriptedDialogs dialogs;
    auto form = openWindow();
    // With an empty password the question would come first, and no answer is prepared for it here.
    control<QLineEdit>(*form, "Edit3")->setText(QStringLiteral("pw"));
    QTest::mouseClick(control<QPushButton>(*form, "Button1"), Qt::LeftButton);
    QCOMPARE(dialogs.boxes(), (QList<ShownBox>{{MessageIcon::Error, QStringLiteral("Zandrel"),
                                                "Unable to write to " + iniPath_ + "."}}));
}

// The window object still exists when settingsOpen turns false, so the settings are released by
// closing the window and not by destroying it. The stored file lacks User and Password, so a save
// on closing would show up as added keys.
void tst_AdminWindow::closeReleasesSettingsAndWritesNothing() {
    const QByteArray stored("[Setup]\r\nIP=10.0.0.5\r\nSkinIndex=3\r\n");
    writeBytes(iniPath_, stored);
    ScriptedDialogs dialogs;
    auto form = openWindow();
    form->show();
    QVERIFY(form->settingsOpen());
    QVERIFY(form->close());
    QVERIFY(!form->settingsOpen());
    QCOMPARE(readBytes(iniPath_), stored);
    QVERIFY(dialogs.boxes().isEmpty());
}

// A report list tells of the row that lost its selection as well as the one that gained it,
// also when a click on the empty area only unselects; changes made by the program tell nothing.
void tst_AdminWindow::listReportsEachChangedRow() {
    // The list is set up here without a window, so only setupReportList and watchRowSelection are
    // at work.
    QTreeWidget list;
    list.setSelectionMode(QAbstractItemView::SingleSelection);
    list.setSelectionBehavior(QAbstractItemView::SelectRows);
    list.setRootIsDecorated(false);
    list.setColumnCount(2);
    list.resize(200, 200);
    setupReportList(&list, {80, 80});
    for (const char* number : {"001", "002", "003"})
        list.addTopLevelItem(new QTreeWidgetItem(QStringList{number, "title"}));
    bool programMade = false;
    QStringList changes;
    // The flag is false at this call and turns true only near the end of the test, so
    // watchRowSelection must look at the variable at each change and not keep the value it had
    // here.
    watchRowSelection(&list, programMade, [&](QTreeWidgetItem* item, bool selected) {
        changes << item->text(0) + (selected ? " on" : " off");
    });
    list.show();
    // The clicks below need the rows' real positions, which are settled only once the list is laid
    // out on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    const auto clickRow = [&](int row) {
        // visualItemRect gives coordinates in the viewport, which is also the widget where an item
        // view receives its mouse events; the click therefore goes to the viewport and not to the
        // list.
        const QRect cell = list.visualItemRect(list.topLevelItem(row));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
    };

    clickRow(1);
    QCOMPARE(changes, QStringList{"002 on"});
    changes.clear();
    // Single selection moves from row 1 to row 2, which makes two changes. The callback must hear
    // of the loss before the gain.
    clickRow(2);
    QCOMPARE(changes, (QStringList{"002 off", "003 on"}));
    changes.clear();
    // A click on the row that is already selected changes no selection, so nothing may be
    // reported.
    clickRow(2);
    QVERIFY(changes.isEmpty());
    // The point lies below the three rows, so the click meets no item and just takes the selection
    // away.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(40, 180));
    QCOMPARE(changes, QStringList{"003 off"});
    QVERIFY(list.selectedItems().isEmpty());
    changes.clear();

    // Selecting a row, clearing the list while that row is selected, and making a new item current
    // all touch the selection. While the flag is set, none of it may reach the callback.
    programMade = true;
    list.topLevelItem(0)->setSelected(true);
    list.clear();
    list.addTopLevelItem(new QTreeWidgetItem(QStringList{"004", "title"}));
    list.setCurrentItem(list.topLevelItem(0));
    programMade = false;
    QVERIFY(changes.isEmpty());
}

// The window as the operator first sees it, and once per skin, at its designed size; saved as
// pictures when RATING_SCREENSHOTS names a folder.
void tst_AdminWindow::renderScreenshots() {
    writeBytes(iniPath_, "[Setup]\r\nIP=127.0.0.1\r\nUser=sa\r\nPassword=736563726574\r\n");
    ScriptedDialogs dialogs;
    auto form = openWindow();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // A grabbed picture is measured in device pixels, so this size holds for a display scale of 1.
    QCOMPARE(form->grab().size(), QSize(794, 575));
    saveScreenshotIfAsked(*form, QStringLiteral("admin-start"));

    QTest::mouseClick(control<QPushButton>(*form, "Button23"), Qt::LeftButton);
    for (int i = 0; i < skinNames().size(); ++i) {
        // The skin is applied directly, and the list is then set to the same index so that the
        // picture shows the name that belongs to the look.
        applySkin(skinNames().at(i));
        control<QComboBox>(*form, "ComboBox1")->setCurrentIndex(i);
        // Lets pending layout and paint events run, so that the picture shows the new skin and not
        // a state in between.
        QCoreApplication::processEvents();
        saveScreenshotIfAsked(*form, QStringLiteral("admin-skin-%1").arg(i));
    }
    QCOMPARE(dialogs.boxes(), QList<ShownBox>());
}

// The test class is defined in a source file and uses Q_OBJECT, so the code that moc generates for
// it has to be included below, after the class.
RATING_TEST_MAIN(tst_AdminWindow)
#include "tst_adminwindow.moc"
