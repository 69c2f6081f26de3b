#include "Unit1.h"
#include "ui_Unit1.h"

#include "ConnStr.h"
#include "Dialogs.h"
#include "Errors.h"
#include "EventGuard.h"
#include "IniFile.h"
#include "KioskSql.h"
#include "LocalIp.h"
#include "Photo.h"
#include "ProgramIcon.h"
#include "RatingSummary.h"
#include "RatingTexts.h"
#include "SharedSql.h"
#include "Skins.h"
#include "TouchKeyboard.h"
#include "TouchSize.h"
#include "WindowStart.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QInputDevice>
#include <QMouseEvent>
#include <QPalette>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>

// Outside any namespace, as Qt asks of a static library's resources.
static void initKioskResources() {
    Q_INIT_RESOURCE(kiosk);
}

namespace Pemberlo {

namespace {

constexpr int HighestScore = 5;
constexpr QSize FormSize(634, 455);

// The fonts as designed, sized in pixels (the form description knows only point sizes).
QFont designedFont(const QString& family, int pixelSize, bool bold) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void setFontAndColour(QWidget* widget, const QFont& font, QPalette::ColorRole role,
                      const QColor& colour) {
    widget->setFont(font);
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

void setCardText(QLabel* label, const QString& text) {
    label->setText(text);
    label->adjustSize();
}

} // namespace

TForm1::TForm1(const SettingsLocation& settings, const KioskMode& mode, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TForm1>()), mode(mode), settingsLocation(settings) {
    ui->setupUi(this);
    setUpWindow();
    connectHandlers();
    // The boxes of the start-up (no jobs, an unreachable server) sit over the window.
    Dialogs::setOwner(this);
    // A station's screen is the form's from the start: its boxes come up over the form, not on
    // an empty screen.
    if (mode.station)
        showForCustomers();
    runGuarded([this] { FormCreate(); });
}

// The focus moves on while the window's controls go: what the keyboard does then is over.
TForm1::~TForm1() {
    disconnect(focusWatch);
}

// --- The window ------------------------------------------------------------------------------

QIcon TForm1::programIcon() {
    initKioskResources();
    // Made once: the program and its window show the same picture. Decoded only when the window
    // system asks for it (X11 does as the window is shown; Wayland and the offscreen platform
    // never do): decoding it was a noticeable part of the kiosk's start.
    static const QIcon icon = iconDecodedOnUse(QStringLiteral(":/kiosk/Pemberlo.png"));
    return icon;
}

QSize TForm1::designedSize(const KioskMode& mode) {
    if (mode.keyboard == KioskMode::Keyboard::None)
        return FormSize;
    return FormSize + QSize(0, TouchKeyboard::Height);
}

void TForm1::showForCustomers() {
    if (mode.station)
        showFullScreen();
    else
        show();
}

void TForm1::setUpWindow() {
    setWindowIcon(programIcon());
    resize(FormSize);
    applyDesignedFonts();
    setUpKeyboard();
    if (mode.station) {
        setUpStation();
        return;
    }
    if (mode.keyboard == KioskMode::Keyboard::Always)
        resize(designedSize(mode));
    setFixedSingleBorder(this);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                        screen->availableGeometry()));
}

// The window covers the screen (main() has scaled every window so that the form, with the
// keyboard when there may be one, fills it); the form keeps its designed layout in the middle,
// and the window's own colour fills the rest. The drop-down entries grow to a finger's size; the
// lists themselves keep their designed places.
void TForm1::setUpStation() {
    formParts = {{ui->GroupBox1, ui->GroupBox1->pos()}, {ui->GroupBox2, ui->GroupBox2->pos()}};
    for (QComboBox* list : {ui->ComboBox1, ui->ComboBox2, ui->ComboBox3})
        makeEntriesTouchSized(list);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->geometry());
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (mode.station)
        placeFormInStation();
}

void TForm1::placeFormInStation() {
    formOrigin =
        QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, designedSize(mode), rect()).topLeft();
    for (const auto& [part, designedPlace] : formParts)
        part->move(formOrigin + designedPlace);
    if (keyboard_)
        keyboard_->move(formOrigin + QPoint(0, FormSize.height()));
}

// --- The on-screen keyboard --------------------------------------------------------------------

// Below the form, so that it covers none of its controls. Shown throughout, or on a touch screen
// when the comment box is touched; what is being spelled goes into the comment box before the
// submit button acts.
void TForm1::setUpKeyboard() {
    switch (mode.keyboard) {
    case KioskMode::Keyboard::None:
        return;
    case KioskMode::Keyboard::Always:
        makeKeyboard();
        keyboard_->show();
        break;
    case KioskMode::Keyboard::OnTouch:
        ui->Memo1->viewport()->installEventFilter(this);
        // Done when the customer goes on to another control of the form.
        focusWatch =
            connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
                if (keyboard_ && keyboard_->isVisible() && now && now != ui->Memo1 &&
                    isAncestorOf(now))
                    hideKeyboard();
            });
        break;
    }
    connect(ui->Button1, &QPushButton::pressed, this, [this] {
        if (keyboard_)
            keyboard_->commitComposition();
    });
}

void TForm1::makeKeyboard() {
    const bool onTouch = mode.keyboard == KioskMode::Keyboard::OnTouch;
    keyboard_ = new TouchKeyboard(ui->Memo1, onTouch, this);
    keyboard_->move(formOrigin + QPoint(0, FormSize.height()));
    connect(keyboard_, &TouchKeyboard::done, this, &TForm1::hideKeyboard);
}

// The window grows by the keyboard below the form (a station keeps room for it), staying on the
// screen.
void TForm1::showKeyboard() {
    if (!keyboard_)
        makeKeyboard();
    if (keyboard_->isVisible())
        return;
    keyboard_->show();
    if (mode.station)
        return;
    setFixedSize(designedSize(mode));
    if (const QScreen* screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        QRect frame = frameGeometry();
        if (frame.bottom() > available.bottom()) {
            frame.moveBottom(available.bottom());
            move(frame.topLeft());
        }
    }
}

void TForm1::hideKeyboard() {
    keyboard_->commitComposition();
    keyboard_->hide();
    if (!mode.station)
        setFixedSize(FormSize);
}

// A finger on the comment box brings the keyboard (a mouse click does not: it has a keyboard).
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->Memo1->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->pointingDevice() &&
            press->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen)
            showKeyboard();
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::applyDesignedFonts() {
    // Every control without a font of its own takes the window's.
    setFont(designedFont(QStringLiteral("Tahoma"), 11, false));

    const QFont labelFont = designedFont(QStringLiteral("宋体"), 16, true);
    for (QLabel* label : labels())
        setFontAndColour(label, labelFont, QPalette::WindowText, Qt::blue);

    setFontAndColour(ui->Memo1, designedFont(QStringLiteral("宋体"), 16, false), QPalette::Text,
                     Qt::blue);
    ui->Button1->setFont(designedFont(QStringLiteral("宋体"), 16, true));
    widenBlanksUnderScoreList();

    // Labels size themselves to their text.
    for (QLabel* label : labels())
        label->adjustSize();
}

QList<QLabel*> TForm1::labels() const {
    return {ui->Label1, ui->Label2, ui->Label3, ui->Label4,
            ui->Label5, ui->Label6, ui->Label7, ui->Label8};
}

// The score list lies over the twelve blanks of Label7's caption. In 宋体 a blank is half the
// character height wide; a font that stands in for it may have much narrower blanks, which would
// put the text after them under the list. The blanks and other Latin characters of this caption
// are then taken from the system's fixed-pitch font, whose blanks are at least as wide, and the
// Chinese characters still from the label font.
void TForm1::widenBlanksUnderScoreList() {
    QFont font = ui->Label7->font();
    if (QFontMetrics(font).horizontalAdvance(u' ') >= font.pixelSize() / 2)
        return;
    // The installed family, not an alias such as "monospace": a list of families takes no alias.
    const QString fixedPitch =
        QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family();
    font.setFamilies({fixedPitch, font.family()});
    ui->Label7->setFont(font);
}

// The change events run only on a choice by the customer (activated), never when the program
// fills or empties a list.
void TForm1::connectHandlers() {
    connect(ui->ComboBox1, &QComboBox::activated, this, guarded(this, &TForm1::ComboBox1Change));
    connect(ui->ComboBox2, &QComboBox::activated, this, guarded(this, &TForm1::ComboBox2Change));
    connect(ui->Button1, &QPushButton::clicked, this, guarded(this, &TForm1::Button1Click));
}

// --- Start-up ----------------------------------------------------------------------------------

void TForm1::FormCreate() {
    settings = std::make_unique<IniFile>(settingsLocation.path, settingsLocation.personalPath);
    readSettings();
    SkinIndex = applyStoredSkin(SkinIndex);

    // The default comment is one line with its line break, as a customer who leaves the box
    // unchanged submits it.
    ui->Memo1->clear();
    ui->Memo1->insertPlainText(RatingTexts::DefaultComment + u'\n');

    fillScoreList();
    ConnStr = DbConnStr(ServerIP, LoginUser, LoginPassword);
    qrySql.setConnStr(ConnStr);
    GetJobList();
}

void TForm1::readSettings() {
    StoredSettings stored;
    // What was read before a password coding that fails stays in the program state.
    const auto keepWhatWasRead = qScopeGuard([&] {
        ServerIP = stored.serverIP;
        LoginUser = stored.loginUser;
        LoginPassword = stored.loginPassword;
        SkinIndex = stored.skinIndex;
    });
    readStoredSettings(*settings, stored);
}

// Six entries "  0 分" to "  5 分"; an entry's position is the score stored.
void TForm1::fillScoreList() {
    ui->ComboBox3->clear();
    for (int score = 0; score <= HighestScore; ++score)
        ui->ComboBox3->addItem(QStringLiteral("  %1 分").arg(score));
    ui->ComboBox3->setCurrentIndex(-1);
}

void TForm1::GetJobList() {
    prepareStatement(SharedSql::jobList());
    qrySql.open();
    ui->ComboBox1->clear();
    if (qrySql.eof()) {
        Dialogs::current().message(
            MessageIcon::Error, QStringLiteral("信息提示"),
            QStringLiteral("没有职务可供选择，请通知管理人员对服务器进行维护！"));
    }
    for (; !qrySql.eof(); qrySql.next())
        ui->ComboBox1->addItem(qrySql.fieldText(QStringLiteral("sJobName")));
    ui->ComboBox1->setCurrentIndex(-1);
    qrySql.close();
}

// --- Staff selection and card ------------------------------------------------------------------

void TForm1::ComboBox1Change() {
    CurrentJobNum.clear();
    jobNumNoted = false;
    GetWkNums();
    lookUpJobNumber();
    jobNumNoted = true;
}

void TForm1::GetWkNums() {
    prepareStatement(KioskSql::staffNumbersOfJob());
    qrySql.bind(QStringLiteral(":jobName"), ui->ComboBox1->currentText());
    ui->ComboBox2->clear();
    qrySql.open();
    if (qrySql.eof()) {
        Dialogs::current().message(MessageIcon::Information, QStringLiteral("提示信息"),
                                   QStringLiteral("该职务还没有添加工作人员！"));
    }
    for (; !qrySql.eof(); qrySql.next())
        ui->ComboBox2->addItem(qrySql.fieldText(QStringLiteral("sWkNums")));
    ui->ComboBox2->setCurrentIndex(-1);
    qrySql.close();
}

// The number of the chosen job title, whether or not the job has staff; the empty text when no
// job bears the title any more.
void TForm1::lookUpJobNumber() {
    prepareStatement(SharedSql::jobNumberOfTitle());
    qrySql.bind(QStringLiteral(":jobName"), ui->ComboBox1->currentText());
    qrySql.open();
    CurrentJobNum = qrySql.eof() ? QString() : qrySql.fieldText(QStringLiteral("sJobNum"));
    qrySql.close();
}

void TForm1::ComboBox2Change() {
    CurrentWkNum.clear();
    wkNumNoted = false;
    GetWkInf();
    CurrentWkNum = ui->ComboBox2->currentText();
    wkNumNoted = true;
}

// Shows the card of the chosen staff number. A number that no longer exists leaves the card as
// it was. The card prefixes end in the full-width colon.
void TForm1::GetWkInf() {
    prepareStatement(KioskSql::staffCard());
    qrySql.bind(QStringLiteral(":wkNum"), ui->ComboBox2->currentText());
    qrySql.open();
    if (!qrySql.eof()) {
        setCardText(ui->Label3,
                    QStringLiteral("工号：") + qrySql.fieldText(QStringLiteral("sWkNums")));
        setCardText(ui->Label4,
                    QStringLiteral("姓名：") + qrySql.fieldText(QStringLiteral("sWkName")));
        const bool male = qrySql.fieldInt(QStringLiteral("sWkSex")) == 0;
        setCardText(ui->Label5, male ? QStringLiteral("性别：男") : QStringLiteral("性别：女"));
        setCardText(ui->Label6,
                    QStringLiteral("职务：") + qrySql.fieldText(QStringLiteral("sJobName")));
        showPhoto();
    }
    qrySql.close();
}

// The photo stretched to fill Image1 exactly, decoded at that size. No photo, or one that cannot
// be decoded (rows need not come from the administration program, which refuses such files),
// shows no picture: the customer can still rate the member.
void TForm1::showPhoto() {
    ui->Image1->clear();
    if (qrySql.fieldIsNull(QStringLiteral("WkPhoto")))
        return;
    try {
        const Photo photo =
            Photo::fromBytes(qrySql.fieldBytes(QStringLiteral("WkPhoto")), ui->Image1->size());
        ui->Image1->setPixmap(photo.pixmap());
    } catch (const ImageError&) {
        // Left without a picture.
    }
}

// --- Rating submission -------------------------------------------------------------------------

void TForm1::Button1Click() {
    if (!requiredChoicesMade()) {
        Dialogs::current().message(MessageIcon::Error, QStringLiteral("请填写完整"),
                                   QStringLiteral("职务、员工编号和评分是必选项！"));
        return;
    }
    const int score = ui->ComboBox3->currentIndex();
    // Only an empty box fails: blanks or a line break alone count as a comment.
    if ((score == 0 || score == HighestScore) && ui->Memo1->document()->isEmpty()) {
        Dialogs::current().message(MessageIcon::Warning, QStringLiteral("提示"),
                                   QStringLiteral("评分为0或5分的请说明理由！"));
        return;
    }

    ClientIP = GetLocalIP();
    CommentText = commentBoxText();
    if (storeRatingUnlessRecent(score)) {
        Dialogs::current().message(MessageIcon::Information, QStringLiteral("成功提交"),
                                   QStringLiteral("感谢您对我们工作人员的评价！"));
    } else {
        Dialogs::current().message(MessageIcon::Warning, QStringLiteral("警告"),
                                   QStringLiteral("你不能在半小时内对同一个工作人员重复评分！"));
    }
    Dialogs::current().endProgram();
}

// A job, a staff number and a score chosen, and the job and staff numbers noted for the
// entries on screen (a choice whose steps failed noted none).
bool TForm1::requiredChoicesMade() const {
    return ui->ComboBox1->currentIndex() >= 0 && ui->ComboBox2->currentIndex() >= 0 &&
           ui->ComboBox3->currentIndex() >= 0 && jobNumNoted && wkNumNoted;
}

// The comment as the customer typed it, each line break as CR LF. The box keeps line breaks as
// paragraph and line separators; its raw text is taken, since its plain-text view would also
// turn no-break spaces into spaces.
QString TForm1::commentBoxText() const {
    QString text = ui->Memo1->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return text;
}

// Stores the rating with the server's current time unless a rating of the chosen staff member
// from this address is less than 30 minutes old by the server's clock: the check and the insert
// are one step, so that of kiosks submitting at the same moment only one stores. True when stored.
bool TForm1::storeRatingUnlessRecent(int score) {
    const QStringList batch = KioskSql::storeRatingUnlessRecent(qrySql.engine());
    prepareStatement(batch.join(QStringLiteral("\r\n")));
    qrySql.bind(QStringLiteral(":wkNum"), CurrentWkNum);
    qrySql.bind(QStringLiteral(":jobNum"), CurrentJobNum);
    qrySql.bind(QStringLiteral(":score"), score);
    qrySql.bind(QStringLiteral(":clientIp"), ClientIP);
    qrySql.bind(QStringLiteral(":memo"), CommentText);
    // Whatever state the summary of the ratings is in, the rating goes in.
    RatingSummary::executeRatingsBatch(qrySql, batch);
    return qrySql.rowsAffected() > 0;
}

// Every statement runs the one way: its text in SqlText, on the connection string the start set
// on qrySql; then the caller binds its values and opens or executes.
void TForm1::prepareStatement(const QString& sql) {
    SqlText = sql;
    qrySql.setSql(SqlText);
}

} // namespace Pemberlo
