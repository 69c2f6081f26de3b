#pragma once

#include "Installation.h"
#include "Query.h"
#include "ReportFigures.h"
#include "Settings.h"
#include "SummaryBuild.h"

#include <QTimer>
#include <QWidget>

class DatabaseError;
class JobTableModel;
class QChart;
class QChartView;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class QTreeWidget;
class StaffTableModel;

// The window of the statistics program: filters on top, the staff table, the job summary and the
// average chart in tabs, and below them the score distribution and the comments of the member
// selected in the staff table. It only reads the database.
class ReportWindow : public QWidget {
public:
    // Reads the settings file at `settingsPath` and applies the stored skin; loads nothing yet.
    explicit ReportWindow(const SettingsLocation& settings, QWidget* parent = nullptr);
    ~ReportWindow() override;

    // The first load once the window is shown; says so when the database holds no rating at all.
    // A database without a complete summary of the ratings gets it built in the background.
    void startUp();
    // Loads the figures for the filters as the controls hold them.
    void reload();
    // The staff table to a CSV file chosen by the user, rows in the order shown.
    void exportClick();
    // How the fair ranking score is worked out.
    void helpClick();

    const ReportFigures& figures() const { return figures_; }
    ReportFilter filterFromControls() const;
    const StoredSettings& settings() const { return settings_; }

private:
    void readSettings(const SettingsLocation& settings);
    void buildWindow();
    QWidget* buildFilterBar();
    QWidget* buildCommentPanel();
    void connectHandlers();

    void startSummaryBuild();
    void showSummaryNote();
    void showToday();
    QDate today();

    bool loadFigures(const ReportFilter& filter);
    void reportLoadFailure(const DatabaseError& error);
    void showFigures(const QString& keepSelected);
    void fillJobFilter();
    void showSummary();
    void clearFigures(const QString& status);

    void rangeChanged();
    void dateEdited();
    void scheduleReload();
    void selectedMemberChanged();
    void selectedCommentChanged();
    const StaffFigures* selectedMember() const;
    QString selectedWkNum() const;
    QString jobNameOf(const QString& jobNum) const;

    StoredSettings settings_;
    bool settingsUnreadable_ = false;
    QString dbConnStr_;
    Query qrySql_;
    ReportFigures figures_;
    ReportFilter shownFilter_;
    QList<RatingComment> comments_;
    QTimer reloadTimer_;
    std::unique_ptr<SummaryBuild> summaryBuild_;
    QString summaryNote_;       // why the figures are grouped from the ratings themselves
    bool figuresShown_ = false; // the status line shows figures, not a failure

    QComboBox* rangeFilter_ = nullptr;
    QDateEdit* fromDate_ = nullptr;
    QDateEdit* toDate_ = nullptr;
    QComboBox* jobFilter_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QPushButton* helpButton_ = nullptr;
    QLabel* summaryLabel_ = nullptr;
    QTableView* staffTable_ = nullptr;
    QTableView* jobTable_ = nullptr;
    StaffTableModel* staffModel_ = nullptr;
    QSortFilterProxyModel* staffProxy_ = nullptr;
    JobTableModel* jobModel_ = nullptr;
    QSortFilterProxyModel* jobProxy_ = nullptr;
    QChart* averageChart_ = nullptr;
    QChart* distributionChart_ = nullptr;
    QGroupBox* commentGroup_ = nullptr;
    QTreeWidget* commentList_ = nullptr;
    QPlainTextEdit* commentText_ = nullptr;
};
