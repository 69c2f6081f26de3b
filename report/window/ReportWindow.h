#pragma once

#include "Installation.h"
#include "Query.h"
#include "ReportCounters.h"
#include "ReportFigures.h"
#include "ReportPrint.h"
#include "ReportSettings.h"
#include "ReportTables.h"
#include "SummaryBuild.h"

#include <QSet>
#include <QTimer>
#include <QWidget>

class AveragesPanel;
class CountersPanel;
class DatabaseError;
class FollowUpPanel;
class JobsPanel;
class MemberPanel;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPrinter;
class QPushButton;
class QTabWidget;
class StaffPanel;
class TrendPanel;

// The window of the statistics program: filters on top; in tabs the staff table, the job summary,
// the average chart, the trend, the counters and the follow-up of low ratings, each a panel of its
// own (ReportPanels.h, FollowUpPanel.h); below them the score distribution and the comments of the
// member selected in the staff table. The window keeps the filters, loads the figures and decides
// when a tab loads; it only reads the database, except for the follow-up's steps. What it shows
// goes to the printer, a PDF file or CSV.
class ReportWindow : public QWidget {
public:
    // The tabs, in order.
    enum Tab { StaffTab, JobsTab, AveragesTab, TrendTab, CountersTab, FollowUpTab };

    // Reads the settings file at `settingsPath` and applies the stored skin; loads nothing yet.
    explicit ReportWindow(const SettingsLocation& settings, QWidget* parent = nullptr);
    ~ReportWindow() override;

    // The first load once the window is shown; says so when the database holds no rating at all.
    // A database without a complete summary of the ratings gets it built in the background.
    void startUp();
    // Loads the figures for the filters as the controls hold them.
    void reload();
    // The table of the tab shown (the staff table with the charts) to a CSV file chosen by the
    // user, rows in the order shown.
    void exportClick();
    // The report of what the window shows, in the print preview, from which it can be printed.
    void printPreviewClick();
    // The same report to a PDF file chosen by the user.
    void pdfClick();
    // How the fair ranking score is worked out.
    void helpClick();

    const ReportFigures& figures() const { return figures_; }
    ReportFilter filterFromControls() const;
    const StoredSettings& settings() const { return settings_.stored; }
    // The report as printed now: the figures shown, in the order shown.
    ReportPrint reportToPrint();

private:
    void readSettings(const SettingsLocation& settings);
    void buildWindow();
    QWidget* buildFilterBar();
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
    bool hasFiguresToPrint();
    void paintPreview(QPrinter* printer);

    // The average chart is laid out, the trend and the counters are read, when their tab is shown,
    // and again after a reload.
    void loadShownTab();
    void showAveragesChart();
    void loadTrend();
    void loadCounters();
    void loadFollowUp();
    QString trendSubjectText() const;

    void exportStaff();
    void exportTable(const QString& name, const TextTable& table);

    void rangeChanged();
    void dateEdited();
    void scheduleReload();
    void selectedMemberChanged();
    QString selectedWkNum() const;
    QString jobNameOf(const QString& jobNum) const;

    ReportSettings settings_;
    bool settingsUnreadable_ = false;
    QString dbConnStr_;
    Query qrySql_;
    ReportFigures figures_;
    ReportFilter shownFilter_;
    bool figuresShown_ = false;
    // The tabs that show the figures loaded; the others are loaded when they are shown.
    QSet<int> loadedTabs_;
    QTimer reloadTimer_;
    std::unique_ptr<SummaryBuild> summaryBuild_;
    bool summaryBuilt_ = false; // the last build completed
    QString summaryNote_;       // why the figures are grouped from the ratings themselves

    QComboBox* rangeFilter_ = nullptr;
    QDateEdit* fromDate_ = nullptr;
    QDateEdit* toDate_ = nullptr;
    QComboBox* jobFilter_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QPushButton* printPreviewButton_ = nullptr;
    QPushButton* pdfButton_ = nullptr;
    QCheckBox* commentsCheck_ = nullptr;
    QPushButton* helpButton_ = nullptr;
    QLabel* summaryLabel_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    StaffPanel* staffPanel_ = nullptr;
    JobsPanel* jobsPanel_ = nullptr;
    AveragesPanel* averagesPanel_ = nullptr;
    TrendPanel* trendPanel_ = nullptr;
    CountersPanel* countersPanel_ = nullptr;
    FollowUpPanel* followUpPanel_ = nullptr;
    MemberPanel* memberPanel_ = nullptr;
};
