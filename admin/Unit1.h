#pragma once

#include "IniFile.h"
#include "Installation.h"
#include "Photo.h"
#include "Query.h"
#include "Settings.h"

#include <QScopedValueRollback>
#include <QString>
#include <QWidget>
#include <memory>

class QCloseEvent;
class QTreeWidget;
class QTreeWidgetItem;

namespace Zandrel {

namespace Ui {
class TForm1;
}

// The administration window (Form1 of Zandrel). Its handlers live in one file per area:
//   Unit1.cpp             start, skins, close, server connection and database lifecycle
//   JobMaintenance.cpp    job titles: GetJobList, Button8Click..Button14Click, ListView1SelectItem
//   StaffMaintenance.cpp  staff: GetwkList, Button15Click..Button22Click, ListView2SelectItem
//   StatisticsLaunch.cpp  the statistics check: Button25Click
// Every handler is connected through guarded() (EventGuard.h), so what it does not catch itself
// ends in the default error box and the program goes on.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    // Reads the settings at `settings` (FormCreate runs inside, guarded).
    explicit TForm1(const SettingsLocation& settings = programSettingsLocation(),
                    QWidget* parent = nullptr);
    ~TForm1() override;

    // Window creation and close.
    void FormCreate();
    void FormCloseQuery(bool& canClose);

    // Server settings, connection and database lifecycle.
    void Button1Click(); // save the settings
    void Button2Click(); // connect
    void Button3Click(); // create the database
    void Button4Click(); // drop the database
    void Button5Click(); // initialise the database
    void Button6Click(); // open job maintenance
    void Button7Click(); // open staff maintenance

    // Job-title maintenance.
    void GetJobList();
    void Button8Click();  // refresh
    void Button9Click();  // add
    void Button10Click(); // delete
    void Button11Click(); // modify
    void Button12Click(); // save new
    void Button13Click(); // save change
    void Button14Click(); // cancel
    void ListView1SelectItem(QTreeWidgetItem* item, bool selected);

    // Staff maintenance.
    void GetwkList();
    void Button15Click(); // refresh
    void Button16Click(); // add
    void Button17Click(); // delete
    void Button18Click(); // modify
    void Button19Click(); // save new
    void Button20Click(); // save change
    void Button21Click(); // choose the photo
    void Button22Click(); // cancel
    void ListView2SelectItem(QTreeWidgetItem* item, bool selected);

    // Skin choice.
    void Button23Click(); // show the skin list
    void Button24Click(); // hide the skin list
    void ComboBox1Change();

    // Statistics.
    void Button25Click();

    // The program state, read-only from outside; only the window's own handlers change it.
    const QString& serverIP() const { return ServerIP; }
    const QString& loginUser() const { return LoginUser; }
    const QString& loginPassword() const { return LoginPassword; }
    const QString& connStr() const { return ConnStr; }
    const Query& query() const { return qrySql; }
    bool settingsOpen() const { return SetupIni != nullptr; }
    const Photo& shownPhoto() const { return ShownPhoto; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Selection of the report lists (ListView1, ListView2).
    //
    // connectRowSelection() runs `handler` (guarded) for every row of `list` whose selection
    // state changed: first the row that became unselected (selected == false), then the row that
    // became selected (true). Clicking an empty area of the list unselects its row, as a list
    // view of Windows does, and so runs the handler for that row with false.
    //
    // A fill, clear or selection made by the program runs no handler, provided it happens while a
    // ProgramSelection exists:
    //     const ProgramSelection programMade(*this);
    //     ui->ListView1->clear();
    //     ...
    class ProgramSelection {
    public:
        explicit ProgramSelection(TForm1& form) : rollback_(form.programSelecting_, true) {}

    private:
        QScopedValueRollback<bool> rollback_;
    };
    void connectRowSelection(QTreeWidget* list,
                             void (TForm1::*handler)(QTreeWidgetItem* item, bool selected));

    // Connections of each area, made by the constructor.
    void connectServerAndSkins();
    void connectJobMaintenance();
    void connectStaffMaintenance();
    void connectStatisticsLaunch();
    void repairRatingSummary() const;

    void setWindowLook();
    QString savedMessage() const;
    StoredSettings readSettingsIntoState();
    // The server group's two states before any maintenance area is open.
    void setServerControlsConnected(bool connected);
    void openMaintenanceArea(QWidget* groupBox, const QString& message);

    std::unique_ptr<Ui::TForm1> ui;
    SettingsLocation settingsLocation_;
    bool programSelecting_ = false;

    // Program state, alive for the whole run.
    QString ServerIP;      // from Setup.ini, then the last connect attempt
    QString LoginUser;     // likewise
    QString LoginPassword; // plain, in memory only
    QString ConnStr;       // the connection string built last, either form
    Query qrySql;          // the one query object; qrySql.sql() is the statement last run
    std::unique_ptr<IniFile> SetupIni; // from window creation until the window closes
    Photo ShownPhoto;                  // the photo Image1 shows, with its exact bytes
};

} // namespace Zandrel
