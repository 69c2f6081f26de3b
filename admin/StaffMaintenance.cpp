#include "Unit1.h"
#include "ui_Unit1.h"

#include "AdminSql.h"
#include "ConnStr.h"
#include "Dialogs.h"
#include "EventGuard.h"
#include "Messages.h"
#include "RatingSummary.h"
#include "SharedSql.h"

namespace Zandrel {

// Staff maintenance: the group box "人员维护" (GetwkList, Button15Click to Button22Click,
// ListView2SelectItem). The controls are the working record: number (Edit6), name (Edit7), sex
// (the chosen entry of ComboBox2, whose position is the sex code), job (the chosen title of
// ComboBox3) and photo (ShownPhoto, shown in Image1). Operations read them, never the list.

using namespace Messages;

namespace {

const QString Male = QStringLiteral("男");
const QString Female = QStringLiteral("女");

// The number of the job titled `title`: the first row the server returns, or the empty text when
// no job has that title any more.
QString jobNumberOfTitle(Query& query, const QString& title) {
    query.setSql(SharedSql::jobNumberOfTitle());
    query.bind(QStringLiteral(":jobName"), title);
    query.open();
    const QString number = query.eof() ? QString() : query.fieldText(QStringLiteral("sJobNum"));
    query.close();
    return number;
}

// The record's photo: `shown` holds its exact bytes, `image` shows it.
void showPhoto(QLabel* image, Photo& shown, const Photo& photo) {
    shown = photo;
    image->setPixmap(shown.pixmap());
}

void clearPhoto(QLabel* image, Photo& shown) {
    shown = Photo();
    image->clear();
}

// What a save stores: the working record as the controls hold it.
struct StaffRecord {
    QString number;
    QString name;
    int sexCode = -1;
    QString jobTitle;
    QByteArray photo; // the shown photo's exact bytes; empty when none is shown
};

StaffRecord recordOf(const Ui::TForm1& form, const Photo& shownPhoto) {
    return {form.Edit6->text(), form.Edit7->text(), form.ComboBox2->currentIndex(),
            form.ComboBox3->currentText(), shownPhoto.bytes()};
}

// Stores a new staff member with its photo (NULL when none) in one statement: both or neither.
void insertStaff(Query& query, const StaffRecord& record) {
    const QString jobNumber = jobNumberOfTitle(query, record.jobTitle);
    query.setSql(AdminSql::insertStaff());
    query.bind(QStringLiteral(":wkNum"), record.number);
    query.bind(QStringLiteral(":wkName"), record.name);
    query.bind(QStringLiteral(":wkSex"), QString::number(record.sexCode));
    query.bind(QStringLiteral(":jobNum"), jobNumber);
    query.bind(QStringLiteral(":photo"), record.photo); // empty bytes bind NULL
    query.execute();
}

// Stores name, sex, job and, when one is shown, the photo of the staff member in one statement;
// without a shown photo the stored one stays. False when no member has that number.
bool updateStaff(Query& query, const StaffRecord& record) {
    const QString jobNumber = jobNumberOfTitle(query, record.jobTitle);
    const bool withPhoto = !record.photo.isEmpty();
    query.setSql(withPhoto ? AdminSql::updateStaffWithPhoto() : AdminSql::updateStaff());
    query.bind(QStringLiteral(":wkName"), record.name);
    query.bind(QStringLiteral(":wkSex"), QString::number(record.sexCode));
    query.bind(QStringLiteral(":jobNum"), jobNumber);
    if (withPhoto)
        query.bind(QStringLiteral(":photo"), record.photo);
    query.bind(QStringLiteral(":wkNum"), record.number);
    query.execute();
    return query.rowsAffected() > 0;
}

// Deletes the staff member with that number and name; false when no such row exists.
bool deleteStaffRow(Query& query, const QString& number, const QString& name) {
    query.setSql(AdminSql::deleteStaff());
    query.bind(QStringLiteral(":wkNum"), number);
    query.bind(QStringLiteral(":wkName"), name);
    query.execute();
    return query.rowsAffected() > 0;
}

void deleteRatingsOfStaff(Query& query, const QString& number) {
    query.setSql(AdminSql::deleteStaffRatings());
    query.bind(QStringLiteral(":wkNum"), number);
    RatingSummary::executeRatingsBatch(query, {AdminSql::deleteStaffRatings()});
}

QString deleteStaffQuestion(const QString& number, const QString& name) {
    return QStringLiteral("警告：\r\n删除工作人员数据将影响评分数据，请谨慎操作！\r\n\r\n"
                          "确定要删除工号为:") +
           number + QStringLiteral("\r\n姓名为:") + name + QStringLiteral("\r\n\r\n的员工信息吗？");
}

} // namespace

void TForm1::connectStaffMaintenance() {
    connect(ui->Button15, &QPushButton::clicked, this, guarded(this, &TForm1::Button15Click));
    connect(ui->Button16, &QPushButton::clicked, this, guarded(this, &TForm1::Button16Click));
    connect(ui->Button17, &QPushButton::clicked, this, guarded(this, &TForm1::Button17Click));
    connect(ui->Button18, &QPushButton::clicked, this, guarded(this, &TForm1::Button18Click));
    connect(ui->Button19, &QPushButton::clicked, this, guarded(this, &TForm1::Button19Click));
    connect(ui->Button20, &QPushButton::clicked, this, guarded(this, &TForm1::Button20Click));
    connect(ui->Button21, &QPushButton::clicked, this, guarded(this, &TForm1::Button21Click));
    connect(ui->Button22, &QPushButton::clicked, this, guarded(this, &TForm1::Button22Click));
    connectRowSelection(ui->ListView2, &TForm1::ListView2SelectItem);
}

// Lists the staff whose job exists, in the order the server returns them. The photos are not
// fetched: the list only says whether one is stored.
void TForm1::GetwkList() {
    ConnStr = DbConnStr(ServerIP, LoginUser, LoginPassword);
    qrySql.setConnStr(ConnStr);
    qrySql.setSql(AdminSql::selectStaffList());
    qrySql.open();

    const ProgramSelection programMade(*this);
    ui->ListView2->clear();
    if (qrySql.eof()) {
        clearPhoto(ui->Image1, ShownPhoto);
        showMessage(MessageIcon::Warning, NoticeTitle,
                    QStringLiteral("没有工作人员信息，请先添加！"));
    }
    for (; !qrySql.eof(); qrySql.next()) {
        const QString sex = qrySql.fieldInt(QStringLiteral("sWkSex")) == 0 ? Male : Female;
        const QString photo = qrySql.fieldInt(QStringLiteral("HasPhoto")) != 0
                                  ? QStringLiteral("有")
                                  : QStringLiteral("无");
        new QTreeWidgetItem(ui->ListView2, {qrySql.fieldText(QStringLiteral("sWkNums")),
                                            qrySql.fieldText(QStringLiteral("sWkName")), sex,
                                            qrySql.fieldText(QStringLiteral("sJobName")), photo});
    }
    qrySql.close();
}

void TForm1::Button15Click() {
    GetwkList();
}

// Copies the row into the record, its photo read from the database, for the row that became
// selected and for the one that became unselected alike.
void TForm1::ListView2SelectItem(QTreeWidgetItem* item, bool /*selected*/) {
    ConnStr = DbConnStr(ServerIP, LoginUser, LoginPassword);
    const QString number = item->text(0);
    ui->Edit6->setText(number);
    ui->Edit7->setText(item->text(1));
    ui->ComboBox2->setCurrentIndex(item->text(2) == Male ? 0 : 1);
    // The first job of that title; when the title is not listed, the choice stays as it was.
    const QString jobTitle = item->text(3);
    for (int entry = 0; entry < ui->ComboBox3->count(); ++entry) {
        if (ui->ComboBox3->itemText(entry) == jobTitle) {
            ui->ComboBox3->setCurrentIndex(entry);
            break;
        }
    }

    // The previous member's photo goes first: should this one's fail to read, a save that
    // follows must not store the previous member's photo for this one.
    clearPhoto(ui->Image1, ShownPhoto);
    qrySql.setConnStr(ConnStr);
    qrySql.setSql(AdminSql::selectStaffPhoto());
    qrySql.bind(QStringLiteral(":wkNum"), number);
    qrySql.open();
    if (!qrySql.eof() && !qrySql.fieldIsNull(QStringLiteral("WkPhoto")))
        showPhoto(
            ui->Image1, ShownPhoto,
            Photo::fromBytes(qrySql.fieldBytes(QStringLiteral("WkPhoto")), ui->Image1->size()));
    qrySql.close();

    setControlsEnabled({ui->Button17, ui->Button18}, true);
}

void TForm1::Button16Click() {
    ui->Edit6->clear();
    ui->Edit7->clear();
    ui->ComboBox2->setCurrentIndex(-1);
    ui->ComboBox3->setCurrentIndex(-1);
    setControlsEnabled({ui->Edit6, ui->Edit7, ui->ComboBox2, ui->ComboBox3}, true);
    setControlsEnabled({ui->Button16, ui->Button17, ui->Button18}, false);
    setControlsEnabled({ui->Button19, ui->Button21, ui->Button22}, true);
    clearPhoto(ui->Image1, ShownPhoto);
}

void TForm1::Button18Click() {
    if (ui->Edit6->text().isEmpty()) {
        showMessage(MessageIcon::Error, ErrorTitle, QStringLiteral("请选择需要修改的工作人员！"));
        return;
    }
    setControlsEnabled({ui->Edit7, ui->ComboBox2, ui->ComboBox3}, true);
    setControlsEnabled({ui->Button16, ui->Button17, ui->Button18}, false);
    setControlsEnabled({ui->Button20, ui->Button21, ui->Button22}, true);
    showMessage(MessageIcon::Warning, QStringLiteral("提示信息"),
                QStringLiteral("修改工作人员数据不能修改工号，如果要修改工号，"
                               "请将该工作人员删除再重新添加！"));
}

// Takes a JPEG file as the record's photo; it is stored by the next save. A file that cannot be
// read or is no JPEG image leaves the shown photo as it was (the reader's error reaches the
// default error box).
void TForm1::Button21Click() {
    const QString path = Dialogs::current().chooseFile(
        QStringLiteral("选择一张Jpg图片，本程序目前只支持JPG格式的图片"),
        QStringLiteral("Jpg图片(*.jpg;*.jpeg) (*.jpg *.jpeg)"));
    if (path.isEmpty())
        return;
    showPhoto(ui->Image1, ShownPhoto, Photo::fromFile(path, ui->Image1->size()));
}

// Stores the new staff member and its photo in one statement: both or neither.
void TForm1::Button19Click() {
    if (ui->Edit6->text().isEmpty() || ui->Edit7->text().isEmpty() ||
        ui->ComboBox2->currentIndex() < 0 || ui->ComboBox3->currentIndex() < 0) {
        showMessage(MessageIcon::Error, ErrorTitle, QStringLiteral("请将工作人员信息填写完整！"));
        return;
    }
    try {
        ConnStr = DbConnStr(ServerIP, LoginUser, LoginPassword);
        qrySql.setConnStr(ConnStr);
        insertStaff(qrySql, recordOf(*ui, ShownPhoto));

        ui->Edit6->clear();
        ui->Edit7->clear();
        setControlsEnabled({ui->Edit6, ui->Edit7, ui->ComboBox2, ui->ComboBox3}, false);
        setControlsEnabled({ui->Button16, ui->Button18}, true);
        setControlsEnabled({ui->Button19, ui->Button20, ui->Button21, ui->Button22}, false);
        showMessage(MessageIcon::Information, NoticeTitle, QStringLiteral("成功添加工作人员！"));
        GetwkList();
    } catch (...) {
        showMessage(MessageIcon::Error, ErrorTitle,
                    QStringLiteral("添加工作人员失败，请注意：工号不能重复！同时检查是否对SQL服务器"
                                   "有操作权限！"));
    }
}

// Stores name, sex, job and, when one is shown, the photo of the staff member Edit6 names, in one
// statement. A member shown without a photo keeps the photo stored for it.
void TForm1::Button20Click() {
    if (ui->Edit7->text().isEmpty() || ui->ComboBox2->currentIndex() < 0 ||
        ui->ComboBox3->currentIndex() < 0) {
        showMessage(MessageIcon::Error, ErrorTitle, QStringLiteral("请将员工信息填写完整！"));
        return;
    }
    try {
        ConnStr = DbConnStr(ServerIP, LoginUser, LoginPassword);
        qrySql.setConnStr(ConnStr);
        if (!updateStaff(qrySql, recordOf(*ui, ShownPhoto))) {
            // The member is gone: nothing was stored, so the modifying state stays.
            showMessage(MessageIcon::Error, ErrorTitle, RecordGoneText);
        } else {
            ui->Edit6->clear();
            ui->Edit7->clear();
            setControlsEnabled({ui->Edit7, ui->ComboBox2, ui->ComboBox3}, false);
            ui->Button16->setEnabled(true);
            setControlsEnabled({ui->Button20, ui->Button21, ui->Button22}, false);
            showMessage(MessageIcon::Information, NoticeTitle,
                        QStringLiteral("工作人员信息修改成功！"));
        }
        GetwkList();
    } catch (...) {
        showMessage(MessageIcon::Error, QStringLiteral("错误提示"),
                    QStringLiteral("工作人员信息修改失败！请检查SQL服务器上是否存在数据库score及"
                                   "对SQL服务器是否有操作权限！"));
    }
}

void TForm1::Button22Click() {
    ui->Edit6->clear();
    ui->Edit7->clear();
    ui->ComboBox2->setCurrentIndex(-1);
    ui->ComboBox3->setCurrentIndex(-1);
    setControlsEnabled({ui->Edit6, ui->Edit7, ui->ComboBox2, ui->ComboBox3}, false);
    setControlsEnabled({ui->Button16, ui->Button18}, true);
    setControlsEnabled({ui->Button19, ui->Button20, ui->Button21, ui->Button22}, false);
}

// Deletes the staff member named by the fields and, if the operator agrees, its ratings. The
// fields and the enabled states stay as they are; the photo is cleared and the list reloaded
// once the first question has been answered.
void TForm1::Button17Click() {
    const QString number = ui->Edit6->text();
    const QString name = ui->Edit7->text();
    if (number.isEmpty() || name.isEmpty() || ui->ComboBox2->currentIndex() < 0 ||
        ui->ComboBox3->currentIndex() < 0) {
        showMessage(MessageIcon::Error, ErrorTitle, QStringLiteral("请先选择需要删除的人员信息！"));
        return;
    }
    try {
        if (Dialogs::current().ask(AskTitle, deleteStaffQuestion(number, name))) {
            ConnStr = DbConnStr(ServerIP, LoginUser, LoginPassword);
            qrySql.setConnStr(ConnStr);
            if (!deleteStaffRow(qrySql, number, name)) {
                // No such member any more: the ratings of its number are not offered for removal.
                showMessage(MessageIcon::Error, ErrorTitle, RecordGoneText);
            } else if (Dialogs::current().ask(
                           AskTitle,
                           QStringLiteral("成功删除工作人员！是否要从评分数据中删除该工作人员的所有"
                                          "记录？"))) {
                deleteRatingsOfStaff(qrySql, number);
                showMessage(MessageIcon::Information, NoticeTitle,
                            QStringLiteral("成功从评分数据中删除该工作人员的所有数据！"));
            }
        }
        clearPhoto(ui->Image1, ShownPhoto);
        GetwkList();
    } catch (...) {
        showMessage(MessageIcon::Error, ErrorTitle,
                    QStringLiteral("删除员工信息失败！请检查在SQL服务器上是否有操作权限！"));
    }
}

} // namespace Zandrel
