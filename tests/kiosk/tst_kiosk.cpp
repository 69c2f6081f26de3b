// The rating kiosk's window, driven as a customer drives it: lists opened and an entry taken with
// the keyboard, the comment typed, the button clicked. Every database case runs on the embedded
// store and on the PostgreSQL server.

#include "Database.h"
#include "DbBackends.h"
#include "Errors.h"
#include "Fixtures.h"
#include "HelperChecks.h"
#include "KeyboardTaps.h"
#include "Pictures.h"
#include "ScriptedDialogs.h"
#include "Unit1.h"
#include "WindowTesting.h"

#include "Fonts.h"
#include "IniFile.h"
#include "LocalIp.h"
#include "PasswordCoding.h"
#include "Query.h"
#include "Settings.h"
#include "SharedSql.h"
#include "Skins.h"
#include "TestMain.h"
#include "TouchKeyboard.h"
#include "WholeScreen.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStyle>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <memory>
#include <optional>

using Pemberlo::KioskMode;
using Pemberlo::TForm1;
using Pemberlo::TouchKeyboard;

Q_DECLARE_METATYPE(KioskMode)

namespace {

const QString Cashier = QStringLiteral("收银员");
const QString DefaultCommentStored = QStringLiteral("该同志是个好同志\r\n");
const ShownBox RequiredChoices{MessageIcon::Error, QStringLiteral("请填写完整"),
                               QStringLiteral("职务、员工编号和评分是必选项！")};
const ShownBox CommentNeeded{MessageIcon::Warning, QStringLiteral("提示"),
                             QStringLiteral("评分为0或5分的请说明理由！")};
const ShownBox Thanks{MessageIcon::Information, QStringLiteral("成功提交"),
                      QStringLiteral("感谢您对我们工作人员的评价！")};
const ShownBox Refused{MessageIcon::Warning, QStringLiteral("警告"),
                       QStringLiteral("你不能在半小时内对同一个工作人员重复评分！")};
const QStringList ScoreEntries{QStringLiteral("  0 分"), QStringLiteral("  1 分"),
                               QStringLiteral("  2 分"), QStringLiteral("  3 分"),
                               QStringLiteral("  4 分"), QStringLiteral("  5 分")};

// The seed jobs 001 收银员, 002 网管 (no staff) and 003 技术员, and three staff members:
// 101 张三 (male, cashier, red photo), 102 李四 (female, cashier, no photo),
// 301 王五 (female, technician, blue photo).
void seedShop(const DbBackend& db) {
    createInitialisedScore(db);
    addStaff(db, "101", "张三", "001", "0", jpegOf(Qt::red));
    addStaff(db, "102", "李四", "001", "1", NoPhoto);
    addStaff(db, "301", "王五", "003", "1", jpegOf(Qt::blue));
}

int ratingCount(const DbBackend& db) {
    return scalarOnScore(db, QStringLiteral("select count(*) from Scores")).toInt();
}

struct StoredRating {
    QString wkNum;
    QString jobNum;
    double score = -1;
    QString clientIp;
    QString memo;
    QDateTime time;
};

// The one rating in Scores (fails the test when there is not exactly one).
StoredRating onlyRating(const DbBackend& db) {
    const QList<QVariantList> rows = selectOnScore(
        db, QStringLiteral("select sWkNum,sWkJobNum,iWkScore,sClIP,sMemo,dtDateTime from Scores"));
    if (rows.size() != 1) {
        QTest::qFail(qPrintable(QStringLiteral("%1 ratings stored, not one").arg(rows.size())),
                     __FILE__, __LINE__);
        return {};
    }
    const QVariantList& row = rows.first();
    // The embedded store keeps the time as text in local time; PostgreSQL as a timestamp.
    const QDateTime time =
        row[5].typeId() == QMetaType::QString
            ? QDateTime::fromString(row[5].toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
            : row[5].toDateTime();
    return {row[0].toString(), row[1].toString(), row[2].toDouble(),
            row[3].toString(), row[4].toString(), time};
}

bool memoIsNull(const DbBackend& db) {
    return scalarOnScore(db, QStringLiteral("select count(*) from Scores where sMemo is null"))
               .toInt() > 0;
}

// The offscreen platform cannot raise an opened list or give it the keyboard, and says so at
// every opening; the rest of the messages go where they went.
QtMessageHandler otherMessages = nullptr;
void quietListOpenings(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg && (text == QLatin1String("This plugin does not support raise()") ||
                                 text == QLatin1String("This plugin does not support grabbing "
                                                       "the keyboard")))
        return;
    otherMessages(type, context, text);
}

// A kiosk program folder with its Setup.ini, and the kiosk started from it.
class Kiosk {
public:
    // Setup.ini names `db`'s server, login and password and the skin `skinIndex`.
    explicit Kiosk(const DbBackend& db, int skinIndex = 0, const KioskMode& mode = {}) {
        IniFile file(setupPath());
        writeConnectionSettings(file, db.serverIP, db.user, db.password);
        writeSkinIndex(file, skinIndex);
        start(mode);
    }
    // Setup.ini holds exactly `lines` (CR LF line ends).
    explicit Kiosk(const QStringList& lines) {
        QFile file(setupPath());
        if (!file.open(QIODevice::WriteOnly) || file.write(lines.join("\r\n").toUtf8()) < 0)
            qFatal("Cannot write %s", qPrintable(setupPath()));
        file.close();
        start();
    }

    QString setupPath() const { return folder.filePath(QStringLiteral("Setup.ini")); }
    TForm1& form() { return *window; }

    QComboBox* jobs() { return control<QComboBox>(*window, "ComboBox1"); }
    QComboBox* staff() { return control<QComboBox>(*window, "ComboBox2"); }
    QComboBox* scores() { return control<QComboBox>(*window, "ComboBox3"); }
    QPlainTextEdit* memo() { return control<QPlainTextEdit>(*window, "Memo1"); }
    QLabel* label(int n) { return control<QLabel>(*window, QStringLiteral("Label%1").arg(n)); }
    QLabel* image() { return control<QLabel>(*window, "Image1"); }

    QStringList entries(QComboBox* list) {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->itemText(i);
        return texts;
    }
    QStringList card() {
        return {label(3)->text(), label(4)->text(), label(5)->text(), label(6)->text()};
    }

    // Takes the entry at `index` as a customer does with the keyboard: opens the list, moves to
    // the entry and presses Enter. True when the entry is then the chosen one.
    static bool choose(QComboBox* list, int index) {
        list->showPopup();
        QAbstractItemView* view = list->view();
        view->setCurrentIndex(list->model()->index(index, list->modelColumn()));
        QTest::keyClick(view, Qt::Key_Return);
        return list->currentIndex() == index;
    }
    static bool choose(QComboBox* list, const QString& text) {
        const int index = list->findText(text, Qt::MatchExactly);
        return index >= 0 && choose(list, index);
    }
    bool chooseJob(const QString& title) { return choose(jobs(), title); }
    bool chooseStaff(const QString& number) { return choose(staff(), number); }
    bool chooseScore(int score) { return choose(scores(), score); }

    // Empties the comment box and types `text`, each line committed as an input method commits
    // typed Chinese; "\n" is the Enter key.
    void typeComment(const QString& text) {
        memo()->selectAll();
        QTest::keyClick(memo(), Qt::Key_Delete);
        const QStringList lines = text.split(u'\n');
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(memo(), Qt::Key_Return);
            QInputMethodEvent commit;
            commit.setCommitString(lines[i]);
            QCoreApplication::sendEvent(memo(), &commit);
        }
    }
    void submit() { QTest::mouseClick(control<QPushButton>(*window, "Button1"), Qt::LeftButton); }

private:
    void start(const KioskMode& mode = {}) {
        window = std::make_unique<TForm1>(setupPath(), mode);
        window->showForCustomers();
    }

    QTemporaryDir folder;
    std::unique_ptr<TForm1> window;
};

} // namespace

class tst_Kiosk : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void formControls_data();
    void formControls();
    void windowSettings();
    void stationFillsTheScreen_data();
    void stationFillsTheScreen();
    void stationIsTouchSized_data();
    void stationIsTouchSized();
    void keyboardThroughout();
    void keyboardOnTouch();
    void typedCommentIsStored_data();
    void typedCommentIsStored();

    void startUp_data();
    void startUp();
    void startUpFailures_data();
    void startUpFailures();
    void badPasswordCoding();
    void unreadableSettingsTakeNoRating_data();
    void unreadableSettingsTakeNoRating();
    void emptyJobs_data();
    void emptyJobs();

    void wholeRoad_data();
    void wholeRoad();
    void repeatRule_data();
    void repeatRule();
    void requiredChoices_data();
    void requiredChoices();
    void commentForExtremeScores_data();
    void commentForExtremeScores();
    void commentStoredExactly_data();
    void commentStoredExactly();

    void staffCard_data();
    void staffCard();
    void anotherJobKeepsCard_data();
    void anotherJobKeepsCard();
    void twoJobsOneTitle_data();
    void twoJobsOneTitle();
    void photoThatCannotBeDecoded_data();
    void photoThatCannotBeDecoded();
    void failedJobChoiceClearsJobNumber_data();
    void failedJobChoiceClearsJobNumber();
    void databaseFailureOnSubmit_data();
    void databaseFailureOnSubmit();
    void lockHeldLongEndsInTheErrorBox();
    void racingKiosksStoreOneRating_data();
    void racingKiosksStoreOneRating();
    void kioskLoginCanOnlyRate();
    void kioskLoginReliesOnNothingItCanChange();
    void kioskLoginAfterScoreIsMadeAgain();

    void screenshot();
};

void tst_Kiosk::initTestCase() {
    // The title of the default error box, as the program sets it.
    QCoreApplication::setApplicationName(QStringLiteral("Pemberlo"));
    installFontSubstitutions();
    otherMessages = qInstallMessageHandler(quietListOpenings);
}

// --- The window --------------------------------------------------------------------------------

void tst_Kiosk::formControls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QRect>("geometry"); // labels: their size is their text's
    QTest::addColumn<QString>("caption");

    const auto row = [](const char* name, const char* parent, QRect geometry,
                        const char* caption = "") {
        QTest::newRow(name) << QString::fromUtf8(name) << QString::fromUtf8(parent) << geometry
                            << QString::fromUtf8(caption);
    };
    row("GroupBox1", "Form1", {8, 8, 618, 137}, "选择工作人员");
    row("Label1", "GroupBox1", {16, 24, 0, 0}, "职务选择:");
    row("ComboBox1", "GroupBox1", {99, 22, 105, 21});
    row("Label2", "GroupBox1", {224, 24, 0, 0}, "员工编号:");
    row("ComboBox2", "GroupBox1", {307, 22, 105, 21});
    row("Label3", "GroupBox1", {16, 64, 0, 0}, "工号:");
    row("Label4", "GroupBox1", {224, 64, 0, 0}, "姓名:");
    row("Label5", "GroupBox1", {16, 104, 0, 0}, "性别:");
    row("Label6", "GroupBox1", {224, 104, 0, 0}, "职务:");
    row("Image1", "GroupBox1", {512, 22, 71, 98});
    row("GroupBox2", "Form1", {8, 151, 618, 296}, "评分");
    row("Label7", "GroupBox2", {16, 32, 0, 0},
        "请选择分数:            最低为0分，最高为5分，请认真选择");
    row("ComboBox3", "GroupBox2", {116, 30, 77, 21});
    row("Label8", "GroupBox2", {16, 64, 0, 0},
        "如果您对我们的工作人员有任何意见或建议可以在下面填写：");
    row("Memo1", "GroupBox2", {16, 96, 585, 145});
    row("Button1", "GroupBox2", {260, 251, 97, 34}, "确定提交");
}

void tst_Kiosk::formControls() {
    QFETCH(QString, name);
    QFETCH(QString, parentName);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);

    ScriptedDialogs dialogs;
    Kiosk kiosk(DbBackends::backend("sqlite")); // no database: the window is all that counts
    QWidget* widget = control<QWidget>(kiosk.form(), name);
    QCOMPARE(widget->parentWidget()->objectName(), parentName);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        QCOMPARE(widget->pos(), geometry.topLeft());
        QCOMPARE(label->text(), caption);
        // Sized to the text: nothing of the caption is cut off.
        QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(caption));
        QVERIFY(label->height() >= label->fontMetrics().height());
    } else {
        QCOMPARE(widget->geometry(), geometry);
        if (auto* group = qobject_cast<QGroupBox*>(widget))
            QCOMPARE(group->title(), caption);
        if (auto* button = qobject_cast<QPushButton*>(widget))
            QCOMPARE(button->text(), caption);
    }
}

void tst_Kiosk::windowSettings() {
    ScriptedDialogs dialogs;
    Kiosk kiosk(DbBackends::backend("sqlite"));
    TForm1& form = kiosk.form();

    QCOMPARE(form.objectName(), QStringLiteral("Form1"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Pemberlo"));
    QCOMPARE(form.size(), QSize(634, 455));
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!form.windowIcon().isNull());
    const QRect screen = form.screen()->availableGeometry();
    QVERIFY(qAbs(form.geometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(form.geometry().center().y() - screen.center().y()) <= 1);

    // Fonts: the window's, the labels', the comment box's and the button's.
    QCOMPARE(form.font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(form.font().pixelSize(), 11);
    QCOMPARE(kiosk.scores()->font().family(), QStringLiteral("Tahoma"));
    for (int n = 1; n <= 8; ++n) {
        QLabel* label = kiosk.label(n);
        // Label7 may take its blanks from a fixed-pitch font first (see the gap below).
        QVERIFY(label->font().families().contains(QStringLiteral("宋体")));
        QCOMPARE(label->font().pixelSize(), 16);
        QVERIFY(label->font().bold());
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::blue));
    }
    QCOMPARE(kiosk.memo()->font().family(), QStringLiteral("宋体"));
    QCOMPARE(kiosk.memo()->font().pixelSize(), 16);
    QVERIFY(!kiosk.memo()->font().bold());
    QCOMPARE(kiosk.memo()->palette().color(QPalette::Text), QColor(Qt::blue));
    auto* button = control<QPushButton>(form, "Button1");
    QCOMPARE(button->font().family(), QStringLiteral("宋体"));
    QCOMPARE(button->font().pixelSize(), 16);
    QVERIFY(button->font().bold());

    // The score list lies over the blanks of Label7 and hides none of its text.
    QLabel* label7 = kiosk.label(7);
    const QFontMetrics metrics = label7->fontMetrics();
    const int listLeft = kiosk.scores()->x() - label7->x();
    const int listRight = listLeft + kiosk.scores()->width();
    QVERIFY(metrics.horizontalAdvance(QStringLiteral("请选择分数:")) <= listLeft);
    QVERIFY(metrics.horizontalAdvance(QStringLiteral("请选择分数:            ")) >= listRight);

    // Lists that take only their own entries, unsorted; the comment box scrolls.
    for (QComboBox* list : {kiosk.jobs(), kiosk.staff(), kiosk.scores()})
        QVERIFY(!list->isEditable());
    QCOMPARE(kiosk.memo()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(kiosk.image()->hasScaledContents());

    // Tab order: job list, staff list, score list, comment, button.
    const QStringList order{"ComboBox1", "ComboBox2", "ComboBox3", "Memo1", "Button1"};
    for (int i = 0; i + 1 < order.size(); ++i) {
        QWidget* from = control<QWidget>(form, order[i]);
        QWidget* next = from->nextInFocusChain();
        while (next->focusPolicy() == Qt::NoFocus)
            next = next->nextInFocusChain();
        QCOMPARE(next->objectName(), order[i + 1]);
    }
    QVERIFY(kiosk.memo()->tabChangesFocus());
}

void tst_Kiosk::stationFillsTheScreen_data() {
    QTest::addColumn<KioskMode>("mode");
    QTest::newRow("the form") << KioskMode{.station = true};
    QTest::newRow("the form and the keyboard")
        << KioskMode{.station = true, .keyboard = KioskMode::Keyboard::Always};
}

// A station's window covers the screen; the form keeps its designed layout, centred in it with
// the keyboard below it when there is one.
void tst_Kiosk::stationFillsTheScreen() {
    QFETCH(KioskMode, mode);
    ScriptedDialogs dialogs;
    Kiosk kiosk(DbBackends::backend("sqlite"), 0, mode);
    TForm1& form = kiosk.form();
    QCOMPARE(form.geometry(), form.screen()->geometry());
    QVERIFY(form.windowState() & Qt::WindowFullScreen);

    auto* first = control<QGroupBox>(form, "GroupBox1");
    auto* second = control<QGroupBox>(form, "GroupBox2");
    QCOMPARE(second->pos() - first->pos(), QPoint(0, 143));
    // The form's designed margins (8 pixels) around the groups, the rest shared alike.
    const QRect shown(first->pos() - QPoint(8, 8), TForm1::designedSize(mode));
    QVERIFY((shown.center() - form.rect().center()).manhattanLength() <= 1);
    if (form.keyboard())
        QCOMPARE(form.keyboard()->geometry().topLeft(), shown.topLeft() + QPoint(0, 455));
    saveScreenshotIfAsked(form, QStringLiteral("kiosk-station-%1").arg(form.keyboard() ? 2 : 1));
}

void tst_Kiosk::stationIsTouchSized_data() {
    stationFillsTheScreen_data();
}

// On a 22-inch screen of 1920 x 1080 (about 100 dpi) a station's drop-down entries, its submit
// button and the keys of its keyboard are at least 9 mm high.
void tst_Kiosk::stationIsTouchSized() {
    QFETCH(KioskMode, mode);
    ScriptedDialogs dialogs;
    Kiosk kiosk(DbBackends::backend("sqlite"), 0, mode);
    const double factor = fillingFactor(QSizeF(1920, 1080), TForm1::designedSize(mode));
    const double millimetresPerPixel = 25.4 / (std::hypot(1920, 1080) / 22);
    const auto millimetres = [&](int designedPixels) {
        return designedPixels * factor * millimetresPerPixel;
    };

    QVERIFY(millimetres(control<QPushButton>(kiosk.form(), "Button1")->height()) >= 9);
    kiosk.jobs()->addItem(Cashier);
    kiosk.staff()->addItem(QStringLiteral("101"));
    // The lists themselves keep their designed size; the entries a finger picks from grow.
    for (QComboBox* list : {kiosk.jobs(), kiosk.staff(), kiosk.scores()}) {
        list->showPopup();
        const int entry = list->view()->visualRect(list->model()->index(0, 0)).height();
        list->hidePopup();
        QVERIFY2(millimetres(entry) >= 9, qPrintable(QStringLiteral("%1: entries %2 mm high")
                                                         .arg(list->objectName())
                                                         .arg(millimetres(entry), 0, 'f', 1)));
    }
    if (TouchKeyboard* keyboard = kiosk.form().keyboard()) {
        for (const auto& key : TouchKeyboard::keyPlaces(false))
            QVERIFY2(millimetres(key.place.height()) >= 9, qPrintable(key.text));
        QVERIFY(millimetres(TouchKeyboard::candidateBarPlace().height()) >= 9);
        QVERIFY(keyboard->isVisible());
    }
}

// What the keyboard may never cover, in the window's coordinates.
QList<QRect> uncoverable(TForm1& form) {
    QList<QRect> places;
    for (const char* name : {"Memo1", "Button1"}) {
        QWidget* control = ::control<QWidget>(form, name);
        places.append(QRect(control->mapTo(&form, QPoint(0, 0)), control->size()));
    }
    return places;
}

// --keyboard: the keyboard below the form, all the time; the form's controls where they were.
void tst_Kiosk::keyboardThroughout() {
    ScriptedDialogs dialogs;
    Kiosk kiosk(DbBackends::backend("sqlite"), 0, {.keyboard = KioskMode::Keyboard::Always});
    TForm1& form = kiosk.form();
    QCOMPARE(form.size(), QSize(634, 455 + TouchKeyboard::Height));
    QCOMPARE(form.minimumSize(), form.maximumSize());
    TouchKeyboard* keyboard = form.keyboard();
    QVERIFY(keyboard && keyboard->isVisible());
    QCOMPARE(keyboard->geometry(), QRect(0, 455, TouchKeyboard::Width, TouchKeyboard::Height));
    for (const QRect& place : uncoverable(form))
        QVERIFY(!keyboard->geometry().intersects(place));
    QCOMPARE(control<QGroupBox>(form, "GroupBox1")->geometry(), QRect(8, 8, 618, 137));
    QCOMPARE(control<QGroupBox>(form, "GroupBox2")->geometry(), QRect(8, 151, 618, 296));
    QVERIFY(keyboard->keyPlace(QStringLiteral("完成")).isNull()); // it stays
    saveScreenshotIfAsked(form, QStringLiteral("kiosk-keyboard"));
}

// On a touch screen the keyboard comes when the comment box is touched (not clicked with the
// mouse), and goes when the customer is done: its key 完成, or another control of the form.
void tst_Kiosk::keyboardOnTouch() {
    ScriptedDialogs dialogs;
    Kiosk kiosk(DbBackends::backend("sqlite"), 0, {.keyboard = KioskMode::Keyboard::OnTouch});
    TForm1& form = kiosk.form();
    QCOMPARE(form.size(), QSize(634, 455));
    QVERIFY(!form.keyboard());

    QWidget* box = kiosk.memo()->viewport();
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(!form.keyboard() || !form.keyboard()->isVisible());

    // A touch screen of the test's own, gone with it.
    const std::unique_ptr<QPointingDevice> touchScreen(QTest::createTouchDevice());
    const auto touch = [&] {
        QTest::touchEvent(&form, touchScreen.get()).press(0, box->mapTo(&form, QPoint(30, 30)));
        QTest::touchEvent(&form, touchScreen.get()).release(0, box->mapTo(&form, QPoint(30, 30)));
        QCoreApplication::processEvents();
    };
    touch();
    QVERIFY(form.keyboard() && form.keyboard()->isVisible());
    QCOMPARE(form.size(), QSize(634, 455 + TouchKeyboard::Height));
    for (const QRect& place : uncoverable(form))
        QVERIFY(!form.keyboard()->geometry().intersects(place));

    // Done: what was spelled stays in the box.
    kiosk.memo()->clear();
    for (const QString& key :
         {QStringLiteral("h"), QStringLiteral("a"), QStringLiteral("o"), QStringLiteral("完成")})
        KeyboardTaps::tapKey(form.keyboard(), key);
    QVERIFY(!form.keyboard()->isVisible());
    QCOMPARE(form.size(), QSize(634, 455));
    QCOMPARE(kiosk.memo()->toPlainText(), QStringLiteral("好"));

    // Another control of the form: the keyboard goes too.
    touch();
    QVERIFY(form.keyboard()->isVisible());
    kiosk.scores()->setFocus(Qt::MouseFocusReason);
    QVERIFY(!form.keyboard()->isVisible());
    QCOMPARE(form.size(), QSize(634, 455));
}

void tst_Kiosk::typedCommentIsStored_data() {
    addBackendColumn();
    addBackendRows();
}

// A score of 0 needs a comment: the default one wiped out with the keyboard's backspace is
// refused; "nihao" typed on the keyboard and its first candidate chosen gives 你好, which
// satisfies the rule and is stored as the comment.
void tst_Kiosk::typedCommentIsStored() {
    FETCH_BACKEND(db);
    QVERIFY_THROWS_NO_EXCEPTION(seedShop(db));
    ScriptedDialogs dialogs;
    Kiosk kiosk(db, 0, {.keyboard = KioskMode::Keyboard::Always});
    TouchKeyboard* keyboard = kiosk.form().keyboard();
    QVERIFY(kiosk.chooseJob(Cashier));
    QVERIFY(kiosk.chooseStaff("101"));
    QVERIFY(kiosk.chooseScore(0));

    kiosk.memo()->moveCursor(QTextCursor::End);
    while (!kiosk.memo()->document()->isEmpty())
        KeyboardTaps::tapKey(keyboard, QStringLiteral("退格"));
    kiosk.submit();
    QCOMPARE(dialogs.boxes(), QList<ShownBox>({CommentNeeded}));
    dialogs.clear();

    KeyboardTaps::tapLetters(keyboard, QStringLiteral("nihao"));
    KeyboardTaps::tapCandidate(keyboard, 0);
    QCOMPARE(kiosk.memo()->toPlainText(), QStringLiteral("你好"));
    kiosk.submit();
    QCOMPARE(dialogs.boxes(), QList<ShownBox>({Thanks}));
    QCOMPARE(onlyRating(db).memo, QStringLiteral("你好"));
    QCOMPARE(onlyRating(db).score, 0.0);
}

// --- Start-up ----------------------------------------------------------------------------------

void tst_Kiosk::startUp_data() {
    addBackendColumn();
    QTest::addColumn<int>("storedSkin");
    QTest::addColumn<int>("skinIndex");
    for (const QString& backend : backendNames()) {
        QTest::newRow(qPrintable(backend + ": last skin")) << backend << 7 << 7;
        QTest::newRow(qPrintable(backend + ": below the list")) << backend << -1 << 0;
        QTest::newRow(qPrintable(backend + ": beyond the list")) << backend << 8 << 0;
    }
}

void tst_Kiosk::startUp() {
    FETCH_BACKEND(db);
    QFETCH(int, storedSkin);
    QFETCH(int, skinIndex);
    QVERIFY_THROWS_NO_EXCEPTION(seedShop(db));

    // Another look before the start, so that the start is seen to change it.
    applySkin(skinNames().at(skinIndex == 0 ? 3 : 0));
    ScriptedDialogs dialogs;
    Kiosk kiosk(db, storedSkin);

    QCOMPARE(dialogs.boxes(), QList<ShownBox>());
    QVERIFY(lookIs(skinNames().at(skinIndex)));
    QCOMPARE(kiosk.form().serverIP(), db.serverIP);
    QCOMPARE(kiosk.form().loginUser(), db.user);
    QCOMPARE(kiosk.form().loginPassword(), db.password);
    QCOMPARE(kiosk.form().skinIndex(), skinIndex);
    QCOMPARE(IniFile(kiosk.setupPath()).readInteger("Setup", "SkinIndex", 0), storedSkin);
    QCOMPARE(kiosk.form().connStr(), db.dbConnStr());
    QCOMPARE(kiosk.form().sqlText(), QStringLiteral("select * from Jobs"));

    QCOMPARE(kiosk.entries(kiosk.jobs()), QStringList({"收银员", "网管", "技术员"}));
    QCOMPARE(kiosk.entries(kiosk.scores()), ScoreEntries);
    QCOMPARE(kiosk.memo()->toPlainText(), QStringLiteral("该同志是个好同志\n"));
    for (QComboBox* list : {kiosk.jobs(), kiosk.staff(), kiosk.scores()})
        QCOMPARE(list->currentIndex(), -1);
    QVERIFY(kiosk.image()->pixmap().isNull());
}

void tst_Kiosk::startUpFailures_data() {
    addBackendColumn();
    QTest::addColumn<QString>("failure");
    for (const QString& backend : backendNames()) {
        QTest::newRow(qPrintable(backend + ": no database")) << backend << "no database";
        QTest::newRow(qPrintable(backend + ": no Jobs table")) << backend << "no table";
    }
    QTest::newRow("no server") << "sqlite"
                               << "no server";
}

// A start-up step that fails shows the default error box, skips the later steps and leaves a
// window in the stored skin with the default comment, the score list and an empty job list.
void tst_Kiosk::startUpFailures() {
    FETCH_BACKEND(db);
    QFETCH(QString, failure);

    DbBackend target = db;
    if (failure == "no database") {
        QVERIFY_THROWS_NO_EXCEPTION(dropScoreIfPresent(db));
    } else if (failure == "no table") {
        QVERIFY_THROWS_NO_EXCEPTION(createEmptyScore(db));
    } else {
        // A PostgreSQL address where nothing listens.
        target.serverIP = QStringLiteral("127.0.0.1:1");
        target.user = QStringLiteral("rating");
        target.password = QStringLiteral("secret-word");
    }

    applySkin(QStringLiteral("Windows"));
    ScriptedDialogs dialogs;
    Kiosk kiosk(target, 4);

    QCOMPARE(dialogs.boxes().size(), 1);
    const ShownBox box = dialogs.boxes().first();
    QCOMPARE(box.icon, MessageIcon::Error);
    QCOMPARE(box.title, QStringLiteral("Pemberlo"));
    QVERIFY(box.text.endsWith(u'.'));
    if (!target.password.isEmpty())
        QVERIFY2(!box.text.contains(target.password), qPrintable(box.text));

    QCOMPARE(kiosk.form().skinIndex(), 4);
    QVERIFY(lookIs(skinNames().at(4)));
    QCOMPARE(kiosk.form().connStr(), target.dbConnStr());
    QCOMPARE(kiosk.memo()->toPlainText(), QStringLiteral("该同志是个好同志\n"));
    QCOMPARE(kiosk.entries(kiosk.scores()), ScoreEntries);
    QCOMPARE(kiosk.jobs()->count(), 0);

    dialogs.clear();
    QVERIFY(kiosk.chooseScore(3));
    kiosk.submit();
    QCOMPARE(dialogs.boxes(), QList<ShownBox>({RequiredChoices}));
    QCOMPARE(dialogs.endProgramCalls(), 0);
}

// A password that cannot be decoded stops the start-up at once: no skin, no comment, the designed
// score entries, no connection string, no job list.
void tst_Kiosk::badPasswordCoding() {
    applySkin(QStringLiteral("Windows"));
    ScriptedDialogs dialogs;
    Kiosk kiosk(
        QStringList{"[Setup]", "IP=10.1.2.3", "User=kiosk", "Password=61ZZ", "SkinIndex=3"});

    QCOMPARE(dialogs.boxes(), QList<ShownBox>({{MessageIcon::Error, "Pemberlo",
                                                "''$ZZ'' is not a valid integer value."}}));
    QCOMPARE(kiosk.form().serverIP(), QStringLiteral("10.1.2.3"));
    QCOMPARE(kiosk.form().loginUser(), QStringLiteral("kiosk"));
    QCOMPARE(kiosk.form().loginPassword(), QString());
    QCOMPARE(kiosk.form().skinIndex(), 0);
    QVERIFY(lookIs(QStringLiteral("Windows")));
    QCOMPARE(kiosk.memo()->toPlainText(), QString());
    QCOMPARE(kiosk.entries(kiosk.scores()), QStringList({"0", "1", "2", "3", "4", "5"}));
    QCOMPARE(kiosk.scores()->currentIndex(), -1);
    QCOMPARE(kiosk.form().connStr(), QString());
    QCOMPARE(kiosk.jobs()->count(), 0);

    dialogs.clear();
    kiosk.submit();
    QCOMPARE(dialogs.boxes(), QList<ShownBox>({RequiredChoices}));
}

void tst_Kiosk::unreadableSettingsTakeNoRating_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    QTest::newRow("binary")
        << QByteArray("\x7F"
                      "ELF\x02\x01\x01\0\0\0",
                      10)
        << "内容不是文本（不是 UTF-8、带字节顺序标记的 UTF-16 或 GB18030 文本）";
    QTest::newRow("UTF-16 without its byte-order mark")
        << QByteArray("[\0S\0e\0t\0u\0p\0]\0\r\0\n\0I\0P\0=\0x\0", 26)
        << "内容不是文本（不是 UTF-8、带字节顺序标记的 UTF-16 或 GB18030 文本）";
    QTest::newRow("a folder in its place") << QByteArray() << "这是一个文件夹，不是文件";
}

// Settings that are there but cannot be read are reported, naming the file and why, and the
// kiosk takes no rating with settings it did not read: it does not fall back to this computer's
// own store, where nobody would look for the ratings.
void tst_Kiosk::unreadableSettingsTakeNoRating() {
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    REQUIRE_BACKEND(db, "sqlite");
    QTemporaryDir folder;
    const QString setupPath = folder.filePath("Setup.ini");
    if (content.isEmpty()) {
        QVERIFY(QDir(folder.path()).mkdir("Setup.ini"));
    } else {
        QFile file(setupPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }

    ScriptedDialogs dialogs;
    TForm1 form(setupPath);
    QCOMPARE(dialogs.boxes(),
             QList<ShownBox>({{MessageIcon::Error, "Pemberlo",
                               "无法读取设置文件“" + setupPath + "”：" + reason + "。"}}));
    QCOMPARE(form.connStr(), QString());
    QCOMPARE(control<QComboBox>(form, "ComboBox1")->count(), 0);

    dialogs.clear();
    QTest::mouseClick(control<QPushButton>(form, "Button1"), Qt::LeftButton);
    QCOMPARE(dialogs.boxes(), QList<ShownBox>({RequiredChoices}));
    QCOMPARE(dialogs.endProgramCalls(), 0);
}

void tst_Kiosk::emptyJobs_data() {
    addBackendColumn();
    addBackendRows();
}

void tst_Kiosk::emptyJobs() {
    FETCH_BACKEND(db);
    QVERIFY_THROWS_NO_EXCEPTION(createInitialisedScore(db));
    QVERIFY_THROWS_NO_EXCEPTION(execOnScore(db, QStringLiteral("delete from Jobs")));

    ScriptedDialogs dialogs;
    Kiosk kiosk(db);
    QCOMPARE(dialogs.boxes(),
             QList<ShownBox>({{MessageIcon::Error, "信息提示",
                               "没有职务可供选择，请通知管理人员对服务器进行维护！"}}));
    QCOMPARE(kiosk.jobs()->count(), 0);
    QCOMPARE(kiosk.jobs()->currentIndex(), -1);
}

// --- The customer's road -----------------------------------------------------------------------

void tst_Kiosk::wholeRoad_data() {
    addBackendColumn();
    addBackendRows();
}

void tst_Kiosk::wholeRoad() {
    FETCH_BACKEND(db);
    QVERIFY_THROWS_NO_EXCEPTION(seedShop(db));

    ScriptedDialogs dialogs;
    Kiosk kiosk(db);
    QVERIFY(kiosk.chooseJob(Cashier));
    QCOMPARE(kiosk.entries(kiosk.staff()), QStringList({"101", "102"}));
    QCOMPARE(kiosk.staff()->currentIndex(), -1);
    QCOMPARE(kiosk.form().currentJobNum(), QStringLiteral("001"));
    QVERIFY(kiosk.chooseStaff("101"));
    QCOMPARE(kiosk.form().currentWkNum(), QStringLiteral("101"));
    QVERIFY(kiosk.chooseScore(4));
    QCOMPARE(dialogs.boxes(), QList<ShownBox>());

    kiosk.submit();

    QCOMPARE(dialogs.boxes(), QList<ShownBox>({Thanks}));
    QCOMPARE(dialogs.endProgramCalls(), 1);
    QCOMPARE(kiosk.form().clientIP(), GetLocalIP());
    QCOMPARE(kiosk.form().commentText(), DefaultCommentStored);
    const StoredRating rating = onlyRating(db);
    QCOMPARE(rating.wkNum, QStringLiteral("101"));
    QCOMPARE(rating.jobNum, QStringLiteral("001"));
    QCOMPARE(rating.score, 4.0);
    QCOMPARE(rating.clientIp, GetLocalIP());
    QCOMPARE(rating.memo, DefaultCommentStored);
    QVERIFY2(rating.time.isValid(), "the rating's time cannot be read");
    QVERIFY(qAbs(rating.time.secsTo(QDateTime::currentDateTime())) < 120);
}

void tst_Kiosk::repeatRule_data() {
    addBackendColumn();
    QTest::addColumn<QString>("earlierStaff");
    QTest::addColumn<bool>("otherAddress");
    QTest::addColumn<bool>("refused");
    for (const QString& backend : backendNames()) {
        QTest::newRow(qPrintable(backend + ": same staff, same address"))
            << backend << "101" << false << true;
        QTest::newRow(qPrintable(backend + ": other staff, same address"))
            << backend << "102" << false << false;
        QTest::newRow(qPrintable(backend + ": same staff, other address"))
            << backend << "101" << true << false;
    }
}

// A rating of the same staff member from the same address less than 30 minutes old refuses the
// new one; either of them different, the new one is stored. The kiosk ends both ways.
void tst_Kiosk::repeatRule() {
    FETCH_BACKEND(db);
    QFETCH(QString, earlierStaff);
    QFETCH(bool, otherAddress);
    QFETCH(bool, refused);
    QVERIFY_THROWS_NO_EXCEPTION(seedShop(db));
    const QString earlierAddress = otherAddress ? QStringLiteral("192.0.2.77") : GetLocalIP();
    QVERIFY_THROWS_NO_EXCEPTION(addRating(
        db, {.wkNum = earlierStaff, .score = 3, .clientIp = earlierAddress, .memo = "earlier"}));

    ScriptedDialogs dialogs;
    Kiosk kiosk(db);
    QVERIFY(kiosk.chooseJob(Cashier));
    QVERIFY(kiosk.chooseStaff("101"));
    QVERIFY(kiosk.chooseScore(2));
    kiosk.submit();

    QCOMPARE(dialogs.boxes(), QList<ShownBox>({refused ? Refused : Thanks}));
    QCOMPARE(dialogs.endProgramCalls(), 1);
    QCOMPARE(ratingCount(db), refused ? 1 : 2);
}

void tst_Kiosk::requiredChoices_data() {
    addBackendColumn();
    QTest::addColumn<bool>("job");
    QTest::addColumn<bool>("staff");
    QTest::addColumn<bool>("score");
    for (const QString& backend : backendNames()) {
        QTest::newRow(qPrintable(backend + ": nothing")) << backend << false << false << false;
        QTest::newRow(qPrintable(backend + ": score only")) << backend << false << false << true;
        QTest::newRow(qPrintable(backend + ": no staff")) << backend << true << false << true;
        QTest::newRow(qPrintable(backend + ": no score")) << backend << true << true << false;
    }
}

void tst_Kiosk::requiredChoices() {
    FETCH_BACKEND(db);
    QFETCH(bool, job);
    QFETCH(bool, staff);
    QFETCH(bool, score);
    QVERIFY_THROWS_NO_EXCEPTION(seedShop(db));

    ScriptedDialogs dialogs;
    Kiosk kiosk(db);
    if (job)
        QVERIFY(kiosk.chooseJob(Cashier));
    if (staff)
        QVERIFY(kiosk.chooseStaff("102"));
    if (score)
        QVERIFY(kiosk.chooseScore(3));
    dialogs.clear();

    kiosk.submit();

    QCOMPARE(dialogs.boxes(), QList<ShownBox>({RequiredChoices}));
    QCOMPARE(dialogs.endProgramCalls(), 0);
    QCOMPARE(ratingCount(db), 0);
    QCOMPARE(kiosk.memo()->toPlainText(), QStringLiteral("该同志是个好同志\n"));
}

void tst_Kiosk::commentForExtremeScores_data() {
    addBackendColumn();
    QTest::addColumn<int>("score");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("stored");
    for (const QString& backend : backendNames()) {
        QTest::newRow(qPrintable(backend + ": 0, empty")) << backend << 0 << "" << true << "";
        QTest::newRow(qPrintable(backend + ": 5, empty")) << backend << 5 << "" << true << "";
        QTest::newRow(qPrintable(backend + ": 0, one blank"))
            << backend << 0 << " " << false << " ";
        QTest::newRow(qPrintable(backend + ": 5, one line break")) << backend << 5 << "\n"
                                                                   << false << "\r\n";
        QTest::newRow(qPrintable(backend + ": 3, empty")) << backend << 3 << "" << false << "";
    }
}

// For 0 and 5 only an empty comment is refused; once a comment is typed the same press goes on.
void tst_Kiosk::commentForExtremeScores() {
    FETCH_BACKEND(db);
    QFETCH(int, score);
    QFETCH(QString, typed);
    QFETCH(bool, refused);
    QFETCH(QString, stored);
    QVERIFY_THROWS_NO_EXCEPTION(seedShop(db));

    ScriptedDialogs dialogs;
    Kiosk kiosk(db);
    QVERIFY(kiosk.chooseJob(Cashier));
    QVERIFY(kiosk.chooseStaff("101"));
    QVERIFY(kiosk.chooseScore(score));
    kiosk.typeComment(typed);
    kiosk.submit();

    if (refused) {
        QCOMPARE(dialogs.boxes(), QList<ShownBox>({CommentNeeded}));
        QCOMPARE(dialogs.endProgramCalls(), 0);
        QCOMPARE(ratingCount(db), 0);
        QCOMPARE(kiosk.scores()->currentIndex(), score);
        dialogs.clear();
        stored = QStringLiteral("服务周到");
        kiosk.typeComment(stored);
        kiosk.submit();
    }
    QCOMPARE(dialogs.boxes(), QList<ShownBox>({Thanks}));
    QCOMPARE(onlyRating(db).memo, stored);
    QCOMPARE(onlyRating(db).score, double(score));
    QVERIFY2(!memoIsNull(db), "an empty comment is stored as empty text, not NULL");
}

void tst_Kiosk::commentStoredExactly_data() {
    addBackendColumn();
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("stored");

    QString longComment;
    while (longComment.size() < 100000)
        longComment += QStringLiteral("服务很好, very good service; ");
    longComment.truncate(100000);

    for (const QString& backend : backendNames()) {
        const auto row = [&](const char* tag, const QString& comment, const QString& stored) {
            QTest::newRow(qPrintable(backend + ": " + tag)) << backend << comment << stored;
        };
        row("quotes", "It's \"fine\" ''", "It's \"fine\" ''");
        row("statement text", "'; drop table Scores; --", "'; drop table Scores; --");
        row("emoji", "👍🏽 服务周到 😀", "👍🏽 服务周到 😀");
        row("no-break space", "a\u00a0b", "a\u00a0b");
        row("CR LF line breaks", "one\r\ntwo\r\n\r\nthree", "one\r\ntwo\r\n\r\nthree");
        row("LF line breaks", "one\ntwo\n", "one\r\ntwo\r\n");
        row("100 000 characters", longComment, longComment);
    }
}

// A comment pasted into the box reaches the server as a bound value and is stored as it stands,
// its line breaks as CR LF.
void tst_Kiosk::commentStoredExactly() {
    FETCH_BACKEND(db);
    QFETCH(QString, comment);
    QFETCH(QString, stored);
    QVERIFY_THROWS_NO_EXCEPTION(seedShop(db));

    ScriptedDialogs dialogs;
    Kiosk kiosk(db);
    QVERIFY(kiosk.chooseJob(Cashier));
    QVERIFY(kiosk.chooseStaff("101"));
    QVERIFY(kiosk.chooseScore(0));
    kiosk.memo()->setPlainText(comment);
    kiosk.submit();

    QCOMPARE(dialogs.boxes(), QList<ShownBox>({Thanks}));
    const StoredRating rating = onlyRating(db);
    QCOMPARE(rating.memo.size(), stored.size());
    QCOMPARE(rating.memo, stored);
}

// --- Staff selection and card ------------------------------------------------------------------

void tst_Kiosk::staffCard_data() {
    addBackendColumn();
    addBackendRows();
}

// The card shows number, name, sex and job title with full-width colons and the photo stretched
// to fill the picture; a staff member without photo leaves the picture empty.
void tst_Kiosk::staffCard() {
    FETCH_BACKEND(db);
    QVERIFY_THROWS_NO_EXCEPTION(seedShop(db));
    QVERIFY_THROWS_NO_EXCEPTION(addStaff(db, "103", "赵六", "001", "7", jpegOf(Qt::green)));

    ScriptedDialogs dialogs;
    Kiosk kiosk(db);
    QVERIFY(kiosk.chooseJob(Cashier));

    QVERIFY(kiosk.chooseStaff("101"));
    QCOMPARE(kiosk.card(), QStringList({"工号：101", "姓名：张三", "性别：男", "职务：收银员"}));
    QImage picture = kiosk.image()->pixmap().toImage();
    QCOMPARE(picture.size(), QSize(71, 98));
    QVERIFY(qAbs(picture.pixelColor(35, 49).red() - 255) < 16);
    QVERIFY(picture.pixelColor(35, 49).green() < 16);
    for (int n = 3; n <= 6; ++n)
        QVERIFY(kiosk.label(n)->width() >=
                kiosk.label(n)->fontMetrics().horizontalAdvance(kiosk.label(n)->text()));

    QVERIFY(kiosk.chooseStaff("102"));
    QCOMPARE(kiosk.card(), QStringList({"工号：102", "姓名：李四", "性别：女", "职务：收银员"}));
    QVERIFY(kiosk.image()->pixmap().isNull());

    QVERIFY(kiosk.chooseStaff("103"));
    QCOMPARE(kiosk.card(), QStringList({"工号：103", "姓名：赵六", "性别：女", "职务：收银员"}));
    picture = kiosk.image()->pixmap().toImage();
    QCOMPARE(picture.size(), QSize(71, 98));
    QVERIFY(picture.pixelColor(35, 49).green() > 240);
    QCOMPARE(dialogs.boxes(), QList<ShownBox>());
}

void tst_Kiosk::anotherJobKeepsCard_data() {
    addBackendColumn();
    addBackendRows();
}

// Choosing another job refills the staff list without a choice and notes the job's number, also
// for a job without staff; the card and the noted staff number stay, and a submission now needs
// a staff number from the new list.
void tst_Kiosk::anotherJobKeepsCard() {
    FETCH_BACKEND(db);
    QVERIFY_THROWS_NO_EXCEPTION(seedShop(db));

    ScriptedDialogs dialogs;
    Kiosk kiosk(db);
    QVERIFY(kiosk.chooseJob(Cashier));
    QVERIFY(kiosk.chooseStaff("101"));
    QVERIFY(kiosk.chooseScore(3));
    const QStringList card = kiosk.card();

    QVERIFY(kiosk.chooseJob("网管"));
    QCOMPARE(dialogs.boxes(), QList<ShownBox>({{MessageIcon::Information, "提示信息",
                                                "该职务还没有添加工作人员！"}}));
    QCOMPARE(kiosk.staff()->count(), 0);
    QCOMPARE(kiosk.form().currentJobNum(), QStringLiteral("002"));

    QVERIFY(kiosk.chooseJob("技术员"));
    QCOMPARE(kiosk.entries(kiosk.staff()), QStringList({"301"}));
    QCOMPARE(kiosk.staff()->currentIndex(), -1);
    QCOMPARE(kiosk.form().currentJobNum(), QStringLiteral("003"));
    QCOMPARE(kiosk.card(), card);
    QVERIFY(!kiosk.image()->pixmap().isNull());
    QCOMPARE(kiosk.form().currentWkNum(), QStringLiteral("101"));

    dialogs.clear();
    kiosk.submit();
    QCOMPARE(dialogs.boxes(), QList<ShownBox>({RequiredChoices}));

    dialogs.clear();
    QVERIFY(kiosk.chooseStaff("301"));
    kiosk.submit();
    QCOMPARE(dialogs.boxes(), QList<ShownBox>({Thanks}));
    QCOMPARE(onlyRating(db).wkNum, QStringLiteral("301"));
    QCOMPARE(onlyRating(db).jobNum, QStringLiteral("003"));
}

void tst_Kiosk::twoJobsOneTitle_data() {
    addBackendColumn();
    addBackendRows();
}

// Two jobs with one title: the title is listed twice, either entry lists the staff of both, and
// the number noted is the first job the server returns for the title.
void tst_Kiosk::twoJobsOneTitle() {
    FETCH_BACKEND(db);
    QVERIFY_THROWS_NO_EXCEPTION(seedShop(db));
    QVERIFY_THROWS_NO_EXCEPTION(
        execOnScore(db, QStringLiteral("insert into Jobs(sJobNum,sJobName) values('004',:name)"),
                    {{":name", Cashier}}));
    QVERIFY_THROWS_NO_EXCEPTION(addStaff(db, "401", "孙七", "004", "0", NoPhoto));

    ScriptedDialogs dialogs;
    Kiosk kiosk(db);
    QCOMPARE(kiosk.entries(kiosk.jobs()), QStringList({"收银员", "网管", "技术员", "收银员"}));
    QVERIFY(Kiosk::choose(kiosk.jobs(), 3));

    QStringList staff = kiosk.entries(kiosk.staff());
    staff.sort();
    QCOMPARE(staff, QStringList({"101", "102", "401"}));
    QCOMPARE(kiosk.form().currentJobNum(), QStringLiteral("001"));
    QCOMPARE(dialogs.boxes(), QList<ShownBox>());
}

void tst_Kiosk::photoThatCannotBeDecoded_data() {
    addBackendColumn();
    addBackendRows();
}

// A stored photo that does not decode (rows need not come from the administration program)
// leaves the card without a picture; the rest of the card and the rating work as for a member
// without a photo.
void tst_Kiosk::photoThatCannotBeDecoded() {
    FETCH_BACKEND(db);
    QVERIFY_THROWS_NO_EXCEPTION(seedShop(db));
    QVERIFY_THROWS_NO_EXCEPTION(
        addStaff(db, "104", "钱八", "001", "0", QByteArray("this is not a picture at all")));

    ScriptedDialogs dialogs;
    Kiosk kiosk(db);
    QVERIFY(kiosk.chooseJob(Cashier));
    QVERIFY(kiosk.chooseStaff("101"));
    QVERIFY(!kiosk.image()->pixmap().isNull());
    QVERIFY(kiosk.chooseScore(3));

    QVERIFY(kiosk.chooseStaff("104"));
    QCOMPARE(dialogs.boxes(), QList<ShownBox>());
    QCOMPARE(kiosk.card(), QStringList({"工号：104", "姓名：钱八", "性别：男", "职务：收银员"}));
    QVERIFY(kiosk.image()->pixmap().isNull());
    QCOMPARE(kiosk.form().currentWkNum(), QStringLiteral("104"));

    kiosk.submit();
    QCOMPARE(dialogs.boxes(), QList<ShownBox>({Thanks}));
    QCOMPARE(onlyRating(db).wkNum, QStringLiteral("104"));
}

void tst_Kiosk::failedJobChoiceClearsJobNumber_data() {
    addBackendColumn();
    addBackendRows();
}

// A job choice whose statements fail shows the default error box and leaves no job number noted
// and no staff list, so nothing can be submitted for the job chosen before.
void tst_Kiosk::failedJobChoiceClearsJobNumber() {
    FETCH_BACKEND(db);
    QVERIFY_THROWS_NO_EXCEPTION(seedShop(db));

    ScriptedDialogs dialogs;
    Kiosk kiosk(db);
    QVERIFY(kiosk.chooseJob(Cashier));
    QVERIFY(kiosk.chooseStaff("101"));
    QVERIFY(kiosk.chooseScore(3));
    QVERIFY_THROWS_NO_EXCEPTION(execOnScore(db, QStringLiteral("drop table WkInfo")));

    QVERIFY(kiosk.chooseJob("技术员"));
    QCOMPARE(dialogs.boxes().size(), 1);
    QCOMPARE(dialogs.boxes().first().icon, MessageIcon::Error);
    QCOMPARE(dialogs.boxes().first().title, QStringLiteral("Pemberlo"));
    QCOMPARE(kiosk.form().currentJobNum(), QString());
    QCOMPARE(kiosk.staff()->count(), 0);

    dialogs.clear();
    kiosk.submit();
    QCOMPARE(dialogs.boxes(), QList<ShownBox>({RequiredChoices}));
    QCOMPARE(ratingCount(db), 0);
}

void tst_Kiosk::databaseFailureOnSubmit_data() {
    addBackendColumn();
    addBackendRows();
}

// The database failing during the press: the default error box, nothing stored, the kiosk open
// with every choice and the comment as they were, ready for another press.
void tst_Kiosk::databaseFailureOnSubmit() {
    FETCH_BACKEND(db);
    QVERIFY_THROWS_NO_EXCEPTION(seedShop(db));

    ScriptedDialogs dialogs;
    Kiosk kiosk(db);
    QVERIFY(kiosk.chooseJob(Cashier));
    QVERIFY(kiosk.chooseStaff("102"));
    QVERIFY(kiosk.chooseScore(1));
    kiosk.typeComment(QStringLiteral("一般"));
    QVERIFY_THROWS_NO_EXCEPTION(execOnScore(db, QStringLiteral("drop table Scores")));

    kiosk.submit();

    QCOMPARE(dialogs.boxes().size(), 1);
    QCOMPARE(dialogs.boxes().first().icon, MessageIcon::Error);
    QCOMPARE(dialogs.boxes().first().title, QStringLiteral("Pemberlo"));
    QVERIFY2(db.password.isEmpty() || !dialogs.boxes().first().text.contains(db.password),
             "the error shows the password");
    QCOMPARE(dialogs.endProgramCalls(), 0);
    QVERIFY(kiosk.form().isVisible());
    QCOMPARE(kiosk.jobs()->currentText(), Cashier);
    QCOMPARE(kiosk.staff()->currentText(), QStringLiteral("102"));
    QCOMPARE(kiosk.scores()->currentIndex(), 1);
    QCOMPARE(kiosk.memo()->toPlainText(), QStringLiteral("一般"));
    QCOMPARE(kiosk.form().commentText(), QStringLiteral("一般"));
}

// A transaction left open on the server (a query tool, a stuck client) after it stored a rating of
// the same staff member from another address holds that member's row of the summary, which the
// submission must write: the kiosk waits a few seconds, then shows the error box with every
// choice kept instead of freezing the counter; once the other transaction ends, the same press
// stores the rating.
void tst_Kiosk::lockHeldLongEndsInTheErrorBox() {
    REQUIRE_BACKEND(db, "postgres");
    QVERIFY_THROWS_NO_EXCEPTION(seedShop(db));
    std::optional<RawConnection> holder(std::in_place, db);
    QSqlQuery hold(holder->database());
    QVERIFY(hold.exec("begin"));
    QVERIFY(hold.exec("insert into Scores values ('101', '001', 3, '192.0.2.9', '', "
                      "localtimestamp)"));

    ScriptedDialogs dialogs;
    Kiosk kiosk(db);
    QVERIFY(kiosk.chooseJob(Cashier));
    QVERIFY(kiosk.chooseStaff("101"));
    QVERIFY(kiosk.chooseScore(4));
    kiosk.submit();
    QCOMPARE(dialogs.boxes().size(), 1);
    QCOMPARE(dialogs.boxes().first().icon, MessageIcon::Error);
    QCOMPARE(dialogs.endProgramCalls(), 0);
    QCOMPARE(kiosk.staff()->currentText(), QStringLiteral("101"));

    QVERIFY(hold.exec("commit"));
    hold = QSqlQuery();
    holder.reset();
    dialogs.clear();
    kiosk.submit();
    QCOMPARE(dialogs.boxes(), QList<ShownBox>({Thanks}));
    QCOMPARE(ratingCount(db), 2);
}

// A connection of its own that holds the lock a writer of ratings needs, as a busy server does,
// so that racing kiosks are all held at the same point of their submission.
class BusyWriter {
public:
    explicit BusyWriter(const DbBackend& db) : name_(QStringLiteral("busy-writer")) {
        QSqlDatabase connection;
        if (db.engine == EngineKind::Embedded) {
            connection = QSqlDatabase::addDatabase("QSQLITE", name_);
            connection.setDatabaseName(db.serverIP + "/score.db");
        } else {
            connection = QSqlDatabase::addDatabase("QPSQL", name_);
            connection.setHostName(db.serverIP.section(u':', 0, 0));
            connection.setPort(db.serverIP.section(u':', 1).toInt());
            connection.setUserName(db.user);
            connection.setPassword(db.password);
            connection.setDatabaseName("score");
        }
        QSqlQuery lock(connection);
        held_ = connection.open() &&
                (db.engine == EngineKind::Embedded
                     ? lock.exec("begin immediate")
                     : lock.exec("begin") && lock.exec("lock table Scores in share mode"));
    }
    ~BusyWriter() {
        release();
        QSqlDatabase::removeDatabase(name_);
    }
    bool held() const { return held_; }
    void release() {
        QSqlDatabase connection = QSqlDatabase::database(name_, false);
        if (connection.isOpen()) {
            QSqlQuery(connection).exec("commit");
            connection.close();
        }
    }

private:
    QString name_;
    bool held_ = false;
};

void tst_Kiosk::racingKiosksStoreOneRating_data() {
    addBackendColumn();
    QTest::addColumn<bool>("serverBusy");
    QTest::addColumn<QString>("isolation"); // the database's default on PostgreSQL
    for (const QString& backend : backendNames()) {
        QTest::newRow(qPrintable(backend + ": server busy")) << backend << true << QString();
        QTest::newRow(qPrintable(backend + ": server idle")) << backend << false << QString();
    }
    for (const char* isolation : {"repeatable read", "serializable"})
        QTest::newRow(qPrintable(QStringLiteral("postgres: the database defaults to ") +
                                 QLatin1String(isolation)))
            << QStringLiteral("postgres") << false << QString::fromLatin1(isolation);
}

// Kiosk programs on one computer submitting for the same staff member at the same moment: the
// repeat check and the insert are one step, so exactly one rating is stored and every other
// kiosk shows the refusal. Each kiosk is a process of its own, and all of them press the button
// when the test says so; with the server busy writing, all of them are held until it is done.
// The submission states its own isolation: a database whose sessions default to another changes
// nothing.
void tst_Kiosk::racingKiosksStoreOneRating() {
    FETCH_BACKEND(db);
    QFETCH(bool, serverBusy);
    QFETCH(QString, isolation);
    QVERIFY_THROWS_NO_EXCEPTION(seedShop(db));
    if (!isolation.isEmpty())
        QVERIFY_THROWS_NO_EXCEPTION(execOnScore(
            db, QStringLiteral("alter database score set default_transaction_isolation = '%1'")
                    .arg(isolation)));
    QTemporaryDir folder;
    const QString setupPath = folder.filePath("Setup.ini");
    IniFile setup(setupPath);
    writeConnectionSettings(setup, db.serverIP, db.user, db.password);
    const QString submitter = QCoreApplication::applicationDirPath() + "/kiosk_submitter";
    QVERIFY2(QFileInfo(submitter).isExecutable(), qPrintable(submitter));

    constexpr int Kiosks = 6;
    std::vector<std::unique_ptr<QProcess>> kiosks;
    for (int i = 0; i < Kiosks; ++i) {
        auto kiosk = std::make_unique<QProcess>();
        kiosk->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        kiosk->start(submitter, {setupPath, Cashier, "101", "4"});
        kiosks.push_back(std::move(kiosk));
    }
    for (auto& kiosk : kiosks) {
        QVERIFY(kiosk->waitForStarted(10000));
        while (!kiosk->canReadLine())
            QVERIFY2(kiosk->waitForReadyRead(30000), "a kiosk did not get ready");
        QCOMPARE(kiosk->readLine().trimmed(), QByteArray("ready"));
    }

    std::optional<BusyWriter> busy;
    if (serverBusy) {
        busy.emplace(db);
        QVERIFY(busy->held());
    }
    for (auto& kiosk : kiosks)
        kiosk->write("go\n");
    if (busy) {
        QTest::qWait(1500); // every kiosk has pressed and waits for the server
        busy->release();
    }
    QStringList outcomes;
    for (auto& kiosk : kiosks) {
        QVERIFY(kiosk->waitForFinished(30000));
        QCOMPARE(kiosk->exitCode(), 0);
        outcomes << QString::fromUtf8(kiosk->readAllStandardOutput().trimmed());
    }
    QCOMPARE(outcomes.count(Thanks.title), 1);
    QCOMPARE(outcomes.count(Refused.title), Kiosks - 1);
    QCOMPARE(ratingCount(db), 1);
}

// Runs psql on score as the server's superuser, as the server's administrator runs the scripts.
bool psqlAsSuperuser(const DbBackend& db, const QStringList& arguments) {
    QProcess psql;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PGPASSWORD", qEnvironmentVariable("RATING_TEST_PG_SUPERUSER_PASSWORD"));
    psql.setProcessEnvironment(environment);
    psql.setProcessChannelMode(QProcess::ForwardedChannels);
    psql.start("psql",
               QStringList{"-X", "-q", "-h", db.serverIP.section(u':', 0, 0), "-p",
                           db.serverIP.section(u':', 1), "-U",
                           qEnvironmentVariable("RATING_TEST_PG_SUPERUSER"), "-d", "score"} +
                   arguments);
    psql.closeWriteChannel();
    return psql.waitForFinished(60000) && psql.exitStatus() == QProcess::NormalExit &&
           psql.exitCode() == 0;
}

// The login the script makes for the kiosks on PostgreSQL: the customer's whole road works with
// it; it can change or delete no row, make or drop no table and cannot drop score. The
// administration login still drops score while a kiosk's session lies idle on it.
void tst_Kiosk::kioskLoginCanOnlyRate() {
    REQUIRE_BACKEND(admin, "postgres");
    QVERIFY_THROWS_NO_EXCEPTION(seedShop(admin));
    QVERIFY(psqlAsSuperuser(admin, {"-f", KIOSK_ROLE_SCRIPT}));
    QVERIFY(psqlAsSuperuser(admin, {"-f", KIOSK_ROLE_SCRIPT})); // again: nothing changes
    QVERIFY(psqlAsSuperuser(admin, {"-c", "alter role staff_rating_kiosk password 'kiosk-word'"}));
    DbBackend kiosk = admin;
    kiosk.user = "staff_rating_kiosk";
    kiosk.password = "kiosk-word";

    for (const ShownBox& outcome : {Thanks, Refused}) {
        ScriptedDialogs dialogs;
        Kiosk counter(kiosk);
        QVERIFY(counter.chooseJob(Cashier));
        QVERIFY(counter.chooseStaff("101"));
        QVERIFY(counter.chooseScore(4));
        counter.submit();
        QCOMPARE(dialogs.boxes(), QList<ShownBox>({outcome}));
    }
    QCOMPARE(ratingCount(admin), 1);

    const RawConnection connection(kiosk);
    for (const char* refused :
         {"update Scores set iWkScore = 5", "delete from Scores", "update Jobs set sJobName = 'x'",
          "delete from Jobs", "insert into Jobs values ('009', 'x')", "delete from WkInfo",
          "update WkInfo set WkPhoto = null", "truncate Scores", "create table Other(x int)",
          "create temp table Other(x int)", "drop table Scores", "alter table Jobs add x int",
          // The follow-up of ratings is the managers' alone.
          "select * from RatingSettings", "insert into RatingSettings values ('lowScore', '5')",
          "select * from RatingMarks", "delete from RatingMarks",
          "insert into RatingMarks select sWkNum, sClIP, dtDateTime, true, 'x', 'x', "
          "localtimestamp from Scores",
          "select * from RatingCases",
          "insert into RatingCases select sWkNum, sClIP, dtDateTime, "
          "'closed', 'x', 'x', localtimestamp from Scores",
          "select * from RatingTrail",
          "insert into RatingTrail(account, sWkNum, sClIP, "
          "dtDateTime, what, note) values ('x', 'x', 'x', localtimestamp, 'mark', 'x')"}) {
        QSqlQuery statement(connection.database());
        QVERIFY2(!statement.exec(refused), refused);
    }
    Query query;
    query.setConnStr(kiosk.serverConnStr());
    QVERIFY_THROWS_EXCEPTION(DatabaseError, Database::dropScore(query));
    QCOMPARE(ratingCount(admin), 1);
    QCOMPARE(countOnScore(admin, "select count(*) from Jobs"), 3);

    query.setConnStr(admin.serverConnStr());
    QVERIFY_THROWS_NO_EXCEPTION(Database::dropScore(query));
}

// The kiosk login as the script makes it, with the password "kiosk-word", on `admin`'s server.
DbBackend kioskLogin(const DbBackend& admin) {
    HELPER_VERIFY(psqlAsSuperuser(admin, {"-f", KIOSK_ROLE_SCRIPT}));
    HELPER_VERIFY(
        psqlAsSuperuser(admin, {"-c", "alter role staff_rating_kiosk password 'kiosk-word'"}));
    DbBackend kiosk = admin;
    kiosk.user = "staff_rating_kiosk";
    kiosk.password = "kiosk-word";
    return kiosk;
}

// A customer of `kiosk`'s login rating 101 with 4; the box the kiosk showed.
QList<ShownBox> rate(const DbBackend& kiosk, const QString& wkNum) {
    ScriptedDialogs dialogs;
    Kiosk counter(kiosk);
    HELPER_VERIFY(counter.chooseJob(Cashier));
    HELPER_VERIFY(counter.chooseStaff(wkNum));
    HELPER_VERIFY(counter.chooseScore(4));
    counter.submit();
    return dialogs.boxes();
}

// Any login may change its own defaults. The kiosk login made itself a read-only login with a
// time limit of a millisecond, another isolation, a search path that leads nowhere and a time
// zone 14 hours ahead: the counters rate all the same, at the server's time, and the script keeps
// the number of its sessions below the server's.
void tst_Kiosk::kioskLoginReliesOnNothingItCanChange() {
    REQUIRE_BACKEND(admin, "postgres");
    QVERIFY_THROWS_NO_EXCEPTION(seedShop(admin));
    const DbBackend kiosk = kioskLogin(admin);
    QCOMPARE(countOnScore(admin, "select rolconnlimit from pg_roles "
                                 "where rolname = 'staff_rating_kiosk'"),
             50);
    const auto resetDefaults = qScopeGuard([&] {
        psqlAsSuperuser(admin, {"-c", "alter role staff_rating_kiosk reset all"});
    });
    {
        const RawConnection own(kiosk);
        for (const char* change :
             {"alter role staff_rating_kiosk set default_transaction_read_only = on",
              "alter role staff_rating_kiosk set statement_timeout = '1ms'",
              "alter role staff_rating_kiosk set lock_timeout = '1ms'",
              "alter role staff_rating_kiosk set default_transaction_isolation = 'serializable'",
              "alter role staff_rating_kiosk set search_path = nowhere",
              "alter role staff_rating_kiosk set timezone = 'Pacific/Kiritimati'",
              "alter role staff_rating_kiosk set datestyle = 'SQL, DMY'"}) {
            QSqlQuery statement(own.database());
            QVERIFY2(statement.exec(change), change);
        }
    }
    closeIdleConnections(); // the login's defaults take effect in its next sessions

    QCOMPARE(rate(kiosk, "101"), QList<ShownBox>({Thanks}));
    QCOMPARE(rate(kiosk, "101"), QList<ShownBox>({Refused}));
    QCOMPARE(rate(kiosk, "102"), QList<ShownBox>({Thanks}));
    QCOMPARE(ratingCount(admin), 2);
    // Stamped by the server's clock in the server's zone, not 14 hours ahead.
    QCOMPARE(countOnScore(admin, "select count(*) from Scores where dtDateTime between "
                                 "localtimestamp - interval '1 minute' and localtimestamp"),
             2);
    closeIdleConnections();
}

// The kiosk login's rights belong to the database: dropped, made and initialised again by
// Zandrel's buttons, score gives them to the login again, and the counters rate on.
void tst_Kiosk::kioskLoginAfterScoreIsMadeAgain() {
    REQUIRE_BACKEND(admin, "postgres");
    QVERIFY_THROWS_NO_EXCEPTION(seedShop(admin));
    const DbBackend kiosk = kioskLogin(admin);
    QCOMPARE(rate(kiosk, "101"), QList<ShownBox>({Thanks}));

    QVERIFY_THROWS_NO_EXCEPTION(seedShop(admin)); // dropped, made and initialised again
    closeIdleConnections();
    QCOMPARE(rate(kiosk, "101"), QList<ShownBox>({Thanks}));
    QCOMPARE(ratingCount(admin), 1);
    // The others are still kept out.
    DbBackend stranger = admin;
    stranger.user = "rating_stranger";
    stranger.password = "stranger-word";
    QVERIFY(psqlAsSuperuser(admin, {"-c", "drop role if exists rating_stranger"}));
    QVERIFY(psqlAsSuperuser(admin,
                            {"-c", "create role rating_stranger login password 'stranger-word'"}));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, RawConnection{stranger});
    QVERIFY(psqlAsSuperuser(admin, {"-c", "drop role rating_stranger"}));
    closeIdleConnections();
}

// --- A picture of the window -------------------------------------------------------------------

// The window after start in a skin, and with a staff card, as a customer sees them; saved as
// pictures when RATING_SCREENSHOTS names a folder.
void tst_Kiosk::screenshot() {
    REQUIRE_BACKEND(db, "sqlite");
    QVERIFY_THROWS_NO_EXCEPTION(seedShop(db));

    ScriptedDialogs dialogs;
    Kiosk kiosk(db, 4);
    QVERIFY(QTest::qWaitForWindowExposed(&kiosk.form()));
    QCOMPARE(kiosk.form().grab().size(), QSize(634, 455));
    saveScreenshotIfAsked(kiosk.form(), "kiosk-start");

    QVERIFY(kiosk.chooseJob(Cashier));
    QVERIFY(kiosk.chooseStaff("101"));
    QVERIFY(kiosk.chooseScore(5));
    saveScreenshotIfAsked(kiosk.form(), "kiosk-card");
    QCOMPARE(dialogs.boxes(), QList<ShownBox>());
}

RATING_TEST_MAIN(tst_Kiosk)
#include "tst_kiosk.moc"
