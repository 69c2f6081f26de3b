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

// Job-title maintenance: the group box "职务维护" (GetJobList, Button8Click to Button14Click,
// ListView1SelectItem). The fields Edit4 (number) and Edit5 (title) are the working record:
// every operation reads them, never the list's selection.

using namespace Messages;

namespace {

QString deleteJobQuestion(const QString& number, const QString& title) {
    return QStringLiteral("警告:\r\n\r\n删除职务将影响工作人员数据和评分数据，请谨慎操作！\r\n\r\n"
                          "确定要删除\r\n\r\n职务编号为:") +
           number + QStringLiteral("\r\n职务名称为:") + title +
           QStringLiteral("\r\n\r\n的职务吗？");
}

QString deleteJobDataQuestion(const QString& number, const QString& title) {
    return QStringLiteral("成功删除\r\n\r\n职务编号为:") + number +
           QStringLiteral("\r\n职务名称为:") + title +
           QStringLiteral("\r\n\r\n的职务，是否从人员数据和评分数据中删除该职务的数据？");
}

// The deletions of a job run with the connection string built last, whichever form it is: their
// statements name the tables with database and schema.

// Deletes the job with that number and title; false when no such row exists.
bool deleteJobRow(Query& query, const QString& connStr, const QString& number,
                  const QString& title) {
    query.setConnStr(connStr);
    query.setSql(AdminSql::deleteJob());
    query.bind(QStringLiteral(":jobNum"), number);
    query.bind(QStringLiteral(":jobName"), title);
    query.execute();
    return query.rowsAffected() > 0;
}

// Deletes the staff and the ratings of the job `number` in one execution: all of it or nothing.
void deleteStaffAndRatingsOfJob(Query& query, const QString& connStr, const QString& number) {
    const QStringList batch = AdminSql::deleteJobStaffAndRatings();
    query.setConnStr(connStr);
    query.setSql(batch.join(QStringLiteral("\r\n")));
    query.bind(QStringLiteral(":jobNum"), number);
    RatingSummary::executeRatingsBatch(query, batch);
}

} // namespace

void TForm1::connectJobMaintenance() {
    connect(ui->Button8, &QPushButton::clicked, this, guarded(this, &TForm1::Button8Click));
    connect(ui->Button9, &QPushButton::clicked, this, guarded(this, &TForm1::Button9Click));
    connect(ui->Button10, &QPushButton::clicked, this, guarded(this, &TForm1::Button10Click));
    connect(ui->Button11, &QPushButton::clicked, this, guarded(this, &TForm1::Button11Click));
    connect(ui->Button12, &QPushButton::clicked, this, guarded(this, &TForm1::Button12Click));
    connect(ui->Button13, &QPushButton::clicked, this, guarded(this, &TForm1::Button13Click));
    connect(ui->Button14, &QPushButton::clicked, this, guarded(this, &TForm1::Button14Click));
    connectRowSelection(ui->ListView1, &TForm1::ListView1SelectItem);
}

// Fills ListView1 and the staff group's job choice ComboBox3 with the same jobs, in the order
// the server returns them. Emptying ComboBox3 drops the job the staff group had chosen.
void TForm1::GetJobList() {
    ConnStr = DbConnStr(ServerIP, LoginUser, LoginPassword);
    qrySql.setConnStr(ConnStr);
    qrySql.setSql(SharedSql::jobList());
    qrySql.open();

    const ProgramSelection programMade(*this);
    ui->ListView1->clear();
    ui->ComboBox3->clear();
    if (qrySql.eof()) {
        showMessage(MessageIcon::Warning, NoticeTitle, QStringLiteral("没有职务记录，请添加！"));
    }
    for (; !qrySql.eof(); qrySql.next()) {
        const QString number = qrySql.fieldText(QStringLiteral("sJobNum"));
        const QString title = qrySql.fieldText(QStringLiteral("sJobName"));
        new QTreeWidgetItem(ui->ListView1, {number, title});
        ui->ComboBox3->addItem(title);
    }
    ui->ComboBox3->setCurrentIndex(-1); // the first entry added would be chosen otherwise
    qrySql.close();
}

void TForm1::Button8Click() {
    GetJobList();
}

// Runs for the row that became selected and for the one that became unselected alike.
void TForm1::ListView1SelectItem(QTreeWidgetItem* item, bool /*selected*/) {
    ui->Edit4->setText(item->text(0));
    ui->Edit5->setText(item->text(1));
    setControlsEnabled({ui->Button10, ui->Button11}, true);
}

void TForm1::Button9Click() {
    setControlsEnabled({ui->Button9, ui->Button10, ui->Button11, ui->Button13}, false);
    setControlsEnabled({ui->Button12, ui->Button14}, true);
    ui->Edit4->clear();
    ui->Edit5->clear();
    setControlsEnabled({ui->Edit4, ui->Edit5}, true);
}

void TForm1::Button11Click() {
    if (ui->Edit4->text().isEmpty() || ui->Edit5->text().isEmpty()) {
        showMessage(MessageIcon::Error, ErrorTitle, QStringLiteral("请先选择要修改的职务！"));
        return;
    }
    ui->Edit5->setEnabled(true);
    setControlsEnabled({ui->Button9, ui->Button10, ui->Button11}, false);
    setControlsEnabled({ui->Button13, ui->Button14}, true);
    showMessage(MessageIcon::Warning, QStringLiteral("提示信息"),
                QStringLiteral("修改职务数据只能修改职务名称，如果要修改职务编号，"
                               "请将该职务删除再重新添加！"));
}

void TForm1::Button12Click() {
    if (ui->Edit4->text().isEmpty() || ui->Edit5->text().isEmpty()) {
        showMessage(MessageIcon::Error, ErrorTitle, QStringLiteral("请先填写职务编号和职务名称！"));
        return;
    }
    try {
        ConnStr = DbConnStr(ServerIP, LoginUser, LoginPassword);
        qrySql.setConnStr(ConnStr);
        qrySql.setSql(AdminSql::insertJob());
        qrySql.bind(QStringLiteral(":jobNum"), ui->Edit4->text());
        qrySql.bind(QStringLiteral(":jobName"), ui->Edit5->text());
        qrySql.execute();

        setControlsEnabled({ui->Edit4, ui->Edit5, ui->Button12, ui->Button14}, false);
        setControlsEnabled({ui->Button9, ui->Button11}, true);
        showMessage(MessageIcon::Information, NoticeTitle,
                    QStringLiteral("添加职务 “") + ui->Edit5->text() + QStringLiteral("” 成功！"));
        ui->Edit4->clear();
        ui->Edit5->clear();
        GetJobList();
        GetwkList();
    } catch (...) {
        // Names the title the field holds now: empty when the failure came after the save.
        showMessage(
            MessageIcon::Error, ErrorTitle,
            QStringLiteral("添加职务 “") + ui->Edit5->text() +
                QStringLiteral("” 失败！不能添加重复的职务编号！\r\n\r\n"
                               "同时请检查登录数据库服务器的用户名是否有修改数据库的权限！"));
    }
}

void TForm1::Button13Click() {
    if (ui->Edit5->text().isEmpty()) {
        showMessage(MessageIcon::Error, ErrorTitle,
                    QStringLiteral("职务名称不能为空，请先填写再修改！"));
        return;
    }
    try {
        ConnStr = DbConnStr(ServerIP, LoginUser, LoginPassword);
        qrySql.setConnStr(ConnStr);
        qrySql.setSql(AdminSql::renameJob());
        qrySql.bind(QStringLiteral(":jobName"), ui->Edit5->text());
        qrySql.bind(QStringLiteral(":jobNum"), ui->Edit4->text());
        qrySql.execute();

        if (qrySql.rowsAffected() == 0) {
            // The job is gone: nothing was renamed, so the modifying state stays.
            showMessage(MessageIcon::Error, ErrorTitle, RecordGoneText);
        } else {
            ui->Edit4->clear();
            ui->Edit5->clear();
            setControlsEnabled({ui->Edit4, ui->Edit5, ui->Button13, ui->Button14}, false);
            setControlsEnabled({ui->Button9, ui->Button11}, true);
            showMessage(MessageIcon::Information, NoticeTitle,
                        QStringLiteral("职务名称修改成功！"));
        }
        GetJobList();
        GetwkList();
    } catch (...) {
        showMessage(
            MessageIcon::Error, ErrorTitle,
            QStringLiteral("修改职务名称失败，请检查登录数据库服务器的用户名是否有修改数据库"
                           "的权限！"));
    }
}

void TForm1::Button14Click() {
    ui->Edit4->clear();
    ui->Edit5->clear();
    setControlsEnabled({ui->Edit4, ui->Edit5, ui->Button12, ui->Button13, ui->Button14}, false);
    setControlsEnabled({ui->Button9, ui->Button11}, true);
}

// Deletes the job named by the fields and, if the operator agrees, its staff and their ratings.
// Both lists are reloaded on every path.
void TForm1::Button10Click() {
    try {
        const QString number = ui->Edit4->text();
        const QString title = ui->Edit5->text();
        if (number.isEmpty() || title.isEmpty()) {
            showMessage(MessageIcon::Error, ErrorTitle, QStringLiteral("请先选择要删除的职务！"));
        } else if (Dialogs::current().ask(AskTitle, deleteJobQuestion(number, title))) {
            if (!deleteJobRow(qrySql, ConnStr, number, title)) {
                // No such job any more: the staff and ratings of its number are not offered for
                // removal.
                showMessage(MessageIcon::Error, ErrorTitle, RecordGoneText);
            } else {
                if (Dialogs::current().ask(AskTitle, deleteJobDataQuestion(number, title))) {
                    deleteStaffAndRatingsOfJob(qrySql, ConnStr, number);
                    showMessage(MessageIcon::Information, NoticeTitle,
                                QStringLiteral("成功从人员数据和评分数据中删除该职务的所有数据！"));
                }
                ui->Edit4->clear();
                ui->Edit5->clear();
            }
        }
        GetJobList();
        GetwkList();
    } catch (...) {
        showMessage(MessageIcon::Error, ErrorTitle,
                    QStringLiteral("删除数据失败，请检查连接数据库的登录名是否有删除数据的权限！"));
    }
}

} // namespace Zandrel
