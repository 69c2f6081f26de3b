// The looks both programs offer: the Skin list, applying a skin to the whole application, and
// what the windows rely on in every skin (password stars, their own fonts and label colours).
// Set RATING_SCREENSHOTS to a folder to keep a picture of the sample window in each skin.

#include "Errors.h"
#include "Fonts.h"
#include "Skins.h"
#include "TestMain.h"
#include "WindowTesting.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <memory>

namespace {

// A window with the controls the programs use, laid out as theirs are: absolute places.
struct SampleWindow {
    // The parent of the group boxes and, through them, of every control. It is held by value, so
    // all of them are deleted with the sample; the pointers below do not own anything and must not
    // be used after it.
    QWidget window;
    QGroupBox* group = nullptr;
    QGroupBox* disabledGroup = nullptr;
    QLabel* blueLabel = nullptr;
    QLineEdit* password = nullptr;
    QPushButton* bigButton = nullptr;
    QPushButton* disabledButton = nullptr;

    SampleWindow() {
        window.setFixedSize(520, 300);
        QFont tahoma("Tahoma");
        tahoma.setPixelSize(11);
        // Child widgets inherit this font unless they set their own, as the blue label and the big
        // button do further down.
        window.setFont(tahoma);

        group = new QGroupBox("SQL服务器设置", &window);
        group->setGeometry(8, 8, 257, 190);
        auto* label = new QLabel("服务器IP:", group);
        label->setGeometry(16, 24, 50, 13);
        auto* edit = new QLineEdit("127.0.0.1", group);
        edit->setGeometry(72, 21, 169, 21);
        password = new QLineEdit("secret", group);
        password->setEchoMode(QLineEdit::Password);
        password->setGeometry(72, 53, 169, 21);
        auto* disabledEdit = new QLineEdit("disabled", group);
        disabledEdit->setGeometry(72, 85, 169, 21);
        disabledEdit->setEnabled(false);
        (new QPushButton("保存配置", group))->setGeometry(28, 116, 89, 33);
        disabledButton = new QPushButton("建立数据库", group);
        disabledButton->setGeometry(140, 116, 89, 33);
        disabledButton->setEnabled(false);
        auto* combo = new QComboBox(group);
        combo->addItems({"男", "女"});
        combo->setGeometry(28, 157, 93, 21);
        auto* disabledCombo = new QComboBox(group);
        disabledCombo->addItem("Smokey Quartz Kamri");
        disabledCombo->setGeometry(130, 157, 111, 21);
        disabledCombo->setEnabled(false);

        disabledGroup = new QGroupBox("职务维护", &window);
        disabledGroup->setGeometry(271, 8, 241, 190);
        // Disabling the group box disables the button and the list placed in it too, so each
        // screenshot also holds controls that are disabled through their parent.
        disabledGroup->setEnabled(false);
        (new QPushButton("刷  新", disabledGroup))->setGeometry(17, 24, 81, 33);
        auto* list = new QTreeWidget(disabledGroup);
        list->setGeometry(16, 63, 209, 110);
        list->setHeaderLabels({"职务编号", "职务名称"});
        list->setRootIsDecorated(false);
        new QTreeWidgetItem(list, {"001", "经理"});

        auto* rating = new QGroupBox("评分", &window);
        rating->setGeometry(8, 204, 504, 88);
        blueLabel = new QLabel("请选择分数:", rating);
        QFont labelFont("宋体");
        labelFont.setPixelSize(16);
        labelFont.setBold(true);
        blueLabel->setFont(labelFont);
        // The palette is copied and only the text colour changed. setColor() without a colour
        // group sets it for the active, inactive and disabled states alike.
        QPalette bluePalette = blueLabel->palette();
        bluePalette.setColor(QPalette::WindowText, Qt::blue);
        blueLabel->setPalette(bluePalette);
        blueLabel->setGeometry(16, 24, 120, 18);
        auto* list2 = new QTreeWidget(rating);
        list2->setGeometry(150, 20, 120, 60);
        list2->setHeaderLabels({"工号", "姓名"});
        list2->setRootIsDecorated(false);
        auto* item = new QTreeWidgetItem(list2, {"007", "王芳"});
        // Makes the row current, which also selects it, so that the pictures include a skin's
        // selection colours.
        list2->setCurrentItem(item);
        bigButton = new QPushButton("统计员工评分", rating);
        QFont buttonFont("黑体");
        buttonFont.setPixelSize(32);
        bigButton->setFont(buttonFont);
        bigButton->setGeometry(280, 10, 216, 70);
        (new QPlainTextEdit("该同志是个好同志", rating))->setGeometry(16, 46, 120, 34);
    }
};

// Reads the application's palette, not a widget's, so the answer follows the last applySkin()
// call.
QColor windowColour() {
    return QApplication::palette().color(QPalette::Window);
}

} // namespace

// The tests change the look of the whole application, so they share state. initTestCase() records
// the untouched look before any skin is applied, and cleanup() goes back to "Windows" after each
// test and each data row, so a test may assume the system look when it starts.
class tst_skins : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void skinListExactlyInOrder();
    void eachSkinHasItsOwnLook();
    void systemLookRestoresTheDefault();
    void unknownNameRefused_data();
    void unknownNameRefused();
    void windowsKeepWhatTheyRelyOn_data();
    void windowsKeepWhatTheyRelyOn();
    void disabledControlsLookDisabled_data();
    void disabledControlsLookDisabled();
    void chineseFontNamesFindChineseFonts_data();
    void chineseFontNamesFindChineseFonts();

private:
    static QImage startLookShot();
    // The palette and picture of the look before the first applySkin() call, against which
    // systemLookRestoresTheDefault() compares. Taking them any later could record a skin instead.
    QPalette startPalette_;
    QImage startShot_;
};

// The sample window as drawn in the look in force, without the password edit's text (the system
// look shows stars where Qt's own style shows dots).
QImage tst_skins::startLookShot() {
    // A fresh window for each picture, so nothing an earlier skin left in a widget can reach the
    // comparison.
    SampleWindow sample;
    sample.password->clear();
    sample.window.show();
    return sample.window.grab().toImage();
}

void tst_skins::initTestCase() {
    // Has to come before the picture is taken: with the substitutions installed afterwards, later
    // windows could be drawn in other fonts and would no longer match startShot_.
    installFontSubstitutions();
    startPalette_ = QApplication::palette();
    startShot_ = startLookShot();
}

void tst_skins::init() {
    // A style sheet Qt cannot parse is dropped with a warning, leaving a skin without its look.
    QTest::failOnWarning(
        QRegularExpression("style ?sheet", QRegularExpression::CaseInsensitiveOption));
}

// Qt Test runs this after a failed test as well, so one failure does not leave its skin to the
// next test.
void tst_skins::cleanup() {
    applySkin("Windows");
}

void tst_skins::skinListExactlyInOrder() {
    const QStringList expected{
        "Windows",        "Amethyst Kamri",    "Iceberg Classico",    "Slate Classico",
        "Sapphire Kamri", "Lavender Classico", "Emerald Light Slate", "Smokey Quartz Kamri"};
    QCOMPARE(skinNames(), expected);
}

// One window lives through all the skins, so each picture differs from the others by the skin
// alone. Two skins may share neither a window colour nor a whole picture; with eight skins that
// makes 0 + 1 + ... + 7 = 28 comparisons of pictures.
void tst_skins::eachSkinHasItsOwnLook() {
    SampleWindow sample;
    sample.window.show();
    QHash<QRgb, QString> windowColours;
    QList<QImage> shots;

    for (const QString& name : skinNames()) {
        applySkin(name);
        QVERIFY2(!windowColours.contains(windowColour().rgb()),
                 qPrintable(name + " has the window colour of " +
                            windowColours.value(windowColour().rgb())));
        windowColours.insert(windowColour().rgb(), name);
        QCOMPARE(qApp->styleSheet().isEmpty(), name == "Windows");
        // An '@' still in the finished sheet is a colour placeholder that was not filled in.
        // indexOf() gives -1 when there is none, which passes; otherwise the message quotes 20
        // characters from that place.
        const qsizetype unfilled = qApp->styleSheet().indexOf('@');
        QVERIFY2(unfilled < 0,
                 qPrintable(name + ": no colour for " + qApp->styleSheet().mid(unfilled, 20)));

        const QImage shot = sample.window.grab().toImage();
        // Pictures are appended in the order of skinNames(), so shots[i] belongs to skinNames()[i]
        // and the message names the right skin.
        for (qsizetype i = 0; i < shots.size(); ++i)
            QVERIFY2(shot != shots[i], qPrintable(name + " looks like " + skinNames()[i]));
        shots.append(shot);
        // replace() changes the string it is called on, hence the copy of the name. "Slate
        // Classico" is saved as "skin-Slate_Classico".
        saveScreenshotIfAsked(sample.window, "skin-" + QString(name).replace(' ', '_'));
    }
    // The drop-down arrows the sheets name come from the library's resources.
    QVERIFY(QFile::exists(":/skins/arrow-down.png"));
    QVERIFY(QFile::exists(":/skins/arrow-down-disabled.png"));
}

void tst_skins::systemLookRestoresTheDefault() {
    applySkin("Smokey Quartz Kamri");
    // Shows first that the skin did change the palette; without this, an applySkin() that did
    // nothing would pass the checks below.
    QVERIFY(QApplication::palette() != startPalette_);

    applySkin("Windows");
    QCOMPARE(QApplication::palette(), startPalette_);
    QVERIFY(qApp->styleSheet().isEmpty());
    // The comparison is exact to the pixel, so a palette, font or style setting left behind by the
    // skin shows up here if it changes the drawing.
    QCOMPARE(startLookShot(), startShot_);
}

void tst_skins::unknownNameRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("unknown") << "Carbon";
    // Names are matched as they stand: a blank at the end is not trimmed away, and the error text
    // repeats it.
    QTest::newRow("trailing blank") << "Slate Classico ";
    QTest::newRow("empty") << "";
}

void tst_skins::unknownNameRefused() {
    QFETCH(QString, name);
    // Starts from a skin with a style sheet of its own, so that falling back to the system look
    // would be noticed as well as a half-applied skin.
    applySkin("Sapphire Kamri");
    const QString sheet = qApp->styleSheet();
    try {
        applySkin(name);
        QFAIL("an unknown skin name was applied");
    } catch (const AppError& e) {
        QCOMPARE(e.text(), "Style '" + name + "' not found");
    }
    QCOMPARE(qApp->styleSheet(), sheet); // the skin in force stays
}

void tst_skins::windowsKeepWhatTheyRelyOn_data() {
    QTest::addColumn<QString>("name");
    for (const QString& name : skinNames())
        QTest::newRow(qPrintable(name)) << name;
}

void tst_skins::windowsKeepWhatTheyRelyOn() {
    QFETCH(QString, name);
    SampleWindow sample; // made before the skin, as the windows are
    sample.window.show();
    applySkin(name);

    // The character comes from the application's style, so a skin that replaces the style has to
    // keep it. "secret" has six letters, hence the six stars.
    QCOMPARE(QApplication::style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter), int('*'));
    QCOMPARE(sample.password->displayText(), QString("******"));
    // The label's colour and the fonts were set on the widgets themselves. A style sheet rule that
    // gave every label a colour or every widget a font would override them and fail here.
    QCOMPARE(sample.blueLabel->palette().color(QPalette::WindowText), QColor(Qt::blue));
    QCOMPARE(sample.blueLabel->font().pixelSize(), 16);
    QVERIFY(sample.blueLabel->font().bold());
    QCOMPARE(sample.bigButton->font().pixelSize(), 32);

    // The label really is drawn in blue.
    const QImage label = sample.blueLabel->grab().toImage();
    int bluePixels = 0;
    for (int y = 0; y < label.height(); ++y)
        for (int x = 0; x < label.width(); ++x) {
            const QRgb pixel = label.pixel(x, y);
            // The condition adds 1 for each pixel that is clearly blue; paler pixels at the
            // smoothed edges of the letters are left out. More than 20 of the label's 120 x 18 =
            // 2160 pixels must pass, so a few stray ones are not enough.
            bluePixels += qBlue(pixel) > 180 && qRed(pixel) < 90 && qGreen(pixel) < 90;
        }
    QVERIFY2(bluePixels > 20, qPrintable(QString::number(bluePixels)));
}

// Uses the same rows, one for each skin, so a skin added to skinNames() is tested here too.
void tst_skins::disabledControlsLookDisabled_data() {
    windowsKeepWhatTheyRelyOn_data();
}

void tst_skins::disabledControlsLookDisabled() {
    QFETCH(QString, name);
    SampleWindow sample;
    sample.window.show();
    applySkin(name);

    // The same button, enabled and disabled, must not look the same.
    const QImage disabled = sample.disabledButton->grab().toImage();
    // The same widget is drawn in both states, so text, font and size are equal and any difference
    // comes from its being enabled.
    sample.disabledButton->setEnabled(true);
    const QImage enabled = sample.disabledButton->grab().toImage();
    QVERIFY(disabled != enabled);

    const QPalette palette = QApplication::palette();
    // The palette is checked besides the picture because a widget drawn straight from palette
    // colours, without a style sheet rule, shows its disabled state only if these roles differ.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        QVERIFY2(palette.color(QPalette::Disabled, role) != palette.color(QPalette::Active, role),
                 qPrintable(QString("role %1").arg(int(role))));
}

// The Chinese and the English name of a font must lead to the same installed family. The rows name
// real fonts, so the Noto CJK and DejaVu families have to be installed where the test runs.
void tst_skins::chineseFontNamesFindChineseFonts_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("found");
    QTest::newRow("宋体") << "宋体"
                          << "Noto Serif CJK SC";
    QTest::newRow("SimSun") << "SimSun"
                            << "Noto Serif CJK SC";
    QTest::newRow("黑体") << "黑体"
                          << "Noto Sans CJK SC";
    QTest::newRow("SimHei") << "SimHei"
                            << "Noto Sans CJK SC";
    QTest::newRow("Tahoma") << "Tahoma"
                            << "DejaVu Sans";
}

void tst_skins::chineseFontNamesFindChineseFonts() {
    QFETCH(QString, family);
    QFETCH(QString, found);
    QFont font(family);
    font.setPixelSize(16);
    // QFontInfo reports the family actually chosen, whereas QFont::family() would only return the
    // name asked for. The result rests on the substitutions installed in initTestCase().
    QCOMPARE(QFontInfo(font).family(), found);
}

RATING_TEST_MAIN(tst_skins)
#include "tst_skins.moc"
