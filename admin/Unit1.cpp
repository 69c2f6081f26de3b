#include "Unit1.h"
#include "ui_Unit1.h"

#include "ConnStr.h"
#include "Database.h"
#include "Dialogs.h"
#include "Errors.h"
#include "EventGuard.h"
#include "Messages.h"
#include "ReportList.h"
#include "Skins.h"
#include "WindowStart.h"

#include <QCloseEvent>
#include <QIcon>
#include <QScopeGuard>
#include <QScreen>

// Outside any namespace, as Qt asks of a static library's resources.
static void initAdminResources() {
    Q_INIT_RESOURCE(Zandrel);
}

namespace Zandrel {

using namespace Messages;

TForm1::TForm1(const SettingsLocation& settings, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TForm1>()), settingsLocation_(settings) {
    ui->setupUi(this);
    setWindowLook();
    connectServerAndSkins();
    connectJobMaintenance();
    connectStaffMaintenance();
    connectStatisticsLaunch();
    // The boxes of the start-up (a password coding that cannot be read) sit over the window.
    Dialogs::setOwner(this);
    runGuarded([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

// A fixed single-line border without a maximise button, the program's own icon, centred on the
// screen, and report-style lists with the designed column widths.
void TForm1::setWindowLook() {
    initAdminResources();
    setFixedSingleBorder(this);
    setWindowIcon(QIcon(QStringLiteral(":/Zandrel.png")));
    if (const QScreen* shownOn = screen())
        move(shownOn->availableGeometry().center() - rect().center());

    setupReportList(ui->ListView1, {80, 80});
    setupReportList(ui->ListView2, {40, 60, 40, 60, 40});
}

void TForm1::connectServerAndSkins() {
    connect(ui->Button1, &QPushButton::clicked, this, guarded(this, &TForm1::Button1Click));
    connect(ui->Button2, &QPushButton::clicked, this, guarded(this, &TForm1::Button2Click));
    connect(ui->Button3, &QPushButton::clicked, this, guarded(this, &TForm1::Button3Click));
    connect(ui->Button4, &QPushButton::clicked, this, guarded(this, &TForm1::Button4Click));
    connect(ui->Button5, &QPushButton::clicked, this, guarded(this, &TForm1::Button5Click));
    connect(ui->Button6, &QPushButton::clicked, this, guarded(this, &TForm1::Button6Click));
    connect(ui->Button7, &QPushButton::clicked, this, guarded(this, &TForm1::Button7Click));
    connect(ui->Button23, &QPushButton::clicked, this, guarded(this, &TForm1::Button23Click));
    connect(ui->Button24, &QPushButton::clicked, this, guarded(this, &TForm1::Button24Click));
    // Only the operator's pick: a selection made by the program raises no change.
    connect(ui->ComboBox1, &QComboBox::activated, this, guarded(this, &TForm1::ComboBox1Change));
}

void TForm1::connectRowSelection(QTreeWidget* list,
                                 void (TForm1::*handler)(QTreeWidgetItem* item, bool selected)) {
    watchRowSelection(list, programSelecting_,
                      [this, handler](QTreeWidgetItem* item, bool selected) {
                          runGuarded([&] { (this->*handler)(item, selected); });
                      });
}

// ---------------------------------------------------------------------------------------------
// Window creation and close

void TForm1::FormCreate() {
    SetupIni = std::make_unique<IniFile>(settingsLocation_.path, settingsLocation_.personalPath);
    const StoredSettings stored = readSettingsIntoState();

    ui->Edit1->setText(ServerIP);
    ui->Edit2->setText(LoginUser);
    ui->Edit3->setText(LoginPassword);

    // The list holds the skins in their order, so a skin's position is its entry's.
    ui->ComboBox1->clear();
    ui->ComboBox1->addItems(skinNames());
    ui->ComboBox1->setCurrentIndex(applyStoredSkin(stored.skinIndex));

    ui->ComboBox2->addItem(QStringLiteral("男"));
    ui->ComboBox2->addItem(QStringLiteral("女"));
    ui->ComboBox2->setCurrentIndex(-1);
}

// The start-up read of Setup.ini. What was read before a failure (a password coding that is not
// hexadecimal) stays in the program state. A file that cannot be read at all is reported and the
// window goes on with the defaults, so that the operator can save settings anew.
StoredSettings TForm1::readSettingsIntoState() {
    StoredSettings stored;
    const auto keepWhatWasRead = qScopeGuard([this, &stored] {
        ServerIP = stored.serverIP;
        LoginUser = stored.loginUser;
        LoginPassword = stored.loginPassword;
    });
    try {
        readStoredSettings(*SetupIni, stored);
    } catch (const SettingsReadError& error) {
        showDefaultError(error.text());
    }
    return stored;
}

void TForm1::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    runGuarded([&] { FormCloseQuery(canClose); });
    if (canClose)
        event->accept();
    else
        event->ignore();
}

void TForm1::FormCloseQuery(bool& canClose) {
    canClose = true;
    SetupIni.reset();
}

// ---------------------------------------------------------------------------------------------
// Skin choice

void TForm1::Button23Click() {
    ui->ComboBox1->setVisible(true);
}

void TForm1::Button24Click() {
    ui->ComboBox1->setVisible(false);
}

void TForm1::ComboBox1Change() {
    applySkin(ui->ComboBox1->currentText());
    writeSkinIndex(*SetupIni, ui->ComboBox1->currentIndex());
}

// ---------------------------------------------------------------------------------------------
// Server settings, connection and database lifecycle

void TForm1::Button1Click() {
    if (ui->Edit1->text().isEmpty() || ui->Edit2->text().isEmpty()) {
        showMessage(MessageIcon::Error, ErrorTitle,
                    QStringLiteral("请填写SQL服务器IP和登录用户名！"));
        return;
    }
    if (ui->Edit3->text().isEmpty() &&
        !Dialogs::current().ask(QStringLiteral("询问"),
                                QStringLiteral("确定不需要密码登录SQL服务器吗？")))
        return;

    writeConnectionSettings(*SetupIni, ui->Edit1->text(), ui->Edit2->text(), ui->Edit3->text());
    showMessage(MessageIcon::Information, NoticeTitle, savedMessage());
}

// Where the settings went: beside the program, as always; an installed program names the file.
QString TForm1::savedMessage() const {
    const QString where = settingsLocation_.besideProgram
                              ? QStringLiteral("程序所在目录下的“Setup.ini”")
                              : QStringLiteral("“%1”").arg(SetupIni->path());
    return QStringLiteral("文件已经保存到%1中，\r\n\r\n"
                          "将该文件复制到客户端目录中以便于客户端连接数据库！")
        .arg(where);
}

void TForm1::Button2Click() {
    // Kept whatever the outcome: every later operation uses the values of this attempt.
    ServerIP = ui->Edit1->text();
    LoginUser = ui->Edit2->text();
    LoginPassword = ui->Edit3->text();
    try {
        ConnStr = ServerConnStr(ServerIP, LoginUser, LoginPassword);
        qrySql.setConnStr(ConnStr);
        Database::probeScore(qrySql); // whether score exists does not matter here
        qrySql.close();
        setServerControlsConnected(true);
    } catch (...) {
        showMessage(MessageIcon::Error, ErrorTitle,
                    QStringLiteral("连接服务器失败，请重新配置SQL服务器信息！"));
        setServerControlsConnected(false);
    }
}

void TForm1::setServerControlsConnected(bool connected) {
    setControlsEnabled({ui->Edit1, ui->Edit2, ui->Edit3, ui->Button1, ui->Button2}, !connected);
    setControlsEnabled({ui->Button3, ui->Button4, ui->Button5, ui->Button6, ui->Button7},
                       connected);
}

void TForm1::Button3Click() {
    try {
        ConnStr = ServerConnStr(ServerIP, LoginUser, LoginPassword);
        qrySql.setConnStr(ConnStr);
        Database::createScore(qrySql);
        showMessage(MessageIcon::Information, NoticeTitle, QStringLiteral("建立数据库成功！"));
    } catch (...) {
        showMessage(MessageIcon::Error, FailureTitle,
                    QStringLiteral("建立数据库失败，请检查服务器上是否存在数据库score并且数据库中"
                                   "是否存在数据以及是否对SQL数据库有操作权限!"));
    }
}

void TForm1::Button4Click() {
    if (!Dialogs::current().ask(QStringLiteral("确定删除数据库"),
                                QStringLiteral("确定要删除数据库吗？\r\n\r\n"
                                               "删除数据库将丢失所有原数据！")))
        return;
    try {
        ConnStr = ServerConnStr(ServerIP, LoginUser, LoginPassword);
        qrySql.setConnStr(ConnStr);
        Database::dropScore(qrySql);
        showMessage(MessageIcon::Warning, NoticeTitle,
                    QStringLiteral("删除数据库成功！所有原数据全部丢失，需要重新配置！"));
    } catch (...) {
        showMessage(MessageIcon::Error, FailureTitle,
                    QStringLiteral("删除数据库出错，请检查服务器上是否存在数据库score以及对SQL"
                                   "服务器是否有操作权限!"));
    }
}

void TForm1::Button5Click() {
    try {
        ConnStr = DbConnStr(ServerIP, LoginUser, LoginPassword);
        qrySql.setConnStr(ConnStr);
        Database::initialiseScore(qrySql);
        showMessage(MessageIcon::Information, NoticeTitle, QStringLiteral("初始化数据库成功！"));
    } catch (...) {
        showMessage(MessageIcon::Error, FailureTitle,
                    QStringLiteral("初始化数据库失败！请检查数据库是否存在，以及数据库中是否存在"
                                   "表Scores，Jobs，WkInfo!同时确定对SQL服务器是否有操作权限！"));
    }
}

// The first steps of both opening buttons; the list reloads follow in the handlers and catch
// nothing, so the area stays open when they fail.
void TForm1::openMaintenanceArea(QWidget* groupBox, const QString& message) {
    ConnStr = DbConnStr(ServerIP, LoginUser, LoginPassword);
    groupBox->setEnabled(true);
    setControlsEnabled({ui->Button3, ui->Button4, ui->Button5}, false);
    showMessage(MessageIcon::Information, NoticeTitle, message);
}

void TForm1::Button6Click() {
    openMaintenanceArea(ui->GroupBox2, QStringLiteral("现在可以对职务进行维护了！"));
    GetJobList();
}

// The job list is reloaded as well: it fills the staff form's job choice.
void TForm1::Button7Click() {
    openMaintenanceArea(ui->GroupBox3, QStringLiteral("现在可以对工作人员信息进行维护了！"));
    GetJobList();
    GetwkList();
}

} // namespace Zandrel
