#pragma once

#include "FollowUpCases.h"
#include "RatingFlags.h"
#include "ReportFigures.h"
#include "ReportTables.h"

#include <QWidget>
#include <functional>

class Query;
class QCheckBox;
class QGroupBox;
class QComboBox;
class QLabel;
class QLayout;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

// The "差评跟进" tab of the statistics window: the cases of low ratings within the window's period
// and job, filtered by state, overdue and staff member, with the counts per state; the case
// selected with its rating, the staff member's photo and its history; and the steps a manager
// takes on it: taking it up, closing it with a note of what was done, setting its rating aside.
// The ratings set aside are listed under their own state, where the mark can be undone. Below the
// cases, the ratings of the period and job that a rule flags as worth a look (RatingFlags.h).
// A database of an earlier version lacks the index the cases are found by: the panel offers to
// make it, once, saying what that costs the counters.
class FollowUpPanel : public QWidget {
public:
    FollowUpPanel(Query& query, QWidget* parent = nullptr);

    // The cases of the database `dbConnStr` within the period and job of `filter`, with names from
    // `staff` and `jobTitles`; `today` is the server's day. Says so in the panel when the database
    // lacks the follow-up's tables.
    void load(const QString& dbConnStr, const ReportFilter& filter,
              const QList<StaffFigures>& staff, const QList<JobTitle>& jobTitles,
              const QDate& today);
    // Shows nothing, as when no figures could be read.
    void clear();
    // Called once a rating was set aside or restored: the figures have changed, and the caller
    // loads this tab again with them. Without it the tab looks for its ratings worth a look again
    // itself.
    void setRatingsChanged(std::function<void()> ratingsChanged) {
        ratingsChanged_ = std::move(ratingsChanged);
    }

    // The cases shown, in the order shown.
    const QList<FollowUpCase>& cases() const { return list_.cases; }
    // The cases shown as a table, for the export.
    TextTable shownTable() const;
    // The flags shown: ratings of the period and job worth a look.
    const QList<RatingFlag>& flags() const { return flags_; }

    void startCaseClick();
    void closeCaseClick();
    void setAsideClick();
    void restoreClick();
    void addIndexClick();

private:
    void buildPanel();
    QLayout* buildFilters();
    QWidget* buildIndexBar();
    QWidget* buildFlags();
    QWidget* buildCaseDetail();
    QLayout* buildSteps();
    void connectHandlers();
    void reload();
    void loadFlagsShown();
    void showList();
    void showCounts();
    void showIndexBar();
    void fillStaffFilter();
    void selectedCaseChanged();
    void showCase(const FollowUpCase* item);
    void showPhoto(const QString& wkNum);
    void showTrail(const FollowUp::RatingKey& rating);
    void changeCase(const QString& state, const QString& note);
    void changeMark(bool setAside, const QString& reason);
    const FollowUpCase* selectedCase() const;
    bool showingSetAside() const;
    QString staffName(const QString& wkNum) const;
    QString jobName(const QString& jobNum) const;

    Query& query_;
    QString dbConnStr_;
    ReportFilter filter_;
    QList<StaffFigures> staff_;
    QList<JobTitle> jobTitles_;
    QDate today_;
    bool loaded_ = false;
    CaseList list_;
    QList<RatingFlag> flags_;
    QGroupBox* flagsBox_ = nullptr;
    std::function<void()> ratingsChanged_;

    QComboBox* stateFilter_ = nullptr;
    QCheckBox* overdueCheck_ = nullptr;
    QComboBox* staffFilter_ = nullptr;
    QLabel* countsLabel_ = nullptr;
    QLabel* overdueLabel_ = nullptr;
    QLabel* missingLabel_ = nullptr;
    QWidget* indexBar_ = nullptr;
    QLabel* indexLabel_ = nullptr;
    QPushButton* indexButton_ = nullptr;
    QTreeWidget* caseList_ = nullptr;
    QTreeWidget* flagList_ = nullptr;
    QLabel* photoLabel_ = nullptr;
    QLabel* ratingLabel_ = nullptr;
    QTreeWidget* trailList_ = nullptr;
    QPlainTextEdit* noteEdit_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QComboBox* reasonBox_ = nullptr;
    QPushButton* setAsideButton_ = nullptr;
    QPushButton* restoreButton_ = nullptr;
};
