#pragma once

#include "ReportCounters.h"
#include "ReportFigures.h"
#include "ReportTables.h"

#include <QSplitter>
#include <QWidget>
#include <functional>

class CounterTableModel;
class JobTableModel;
class QChart;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QSortFilterProxyModel;
class QTableView;
class QTreeWidget;
class StaffTableModel;
class TrendTableModel;

// The panels of the statistics window: one per tab (the follow-up's is FollowUpPanel.h), and the
// selected staff member's below the tabs. Each shows what the window gives it; the window reads
// the figures, keeps the filters and decides when a tab loads.

// A label that shows its text as it is, never as rich text.
QLabel* plainLabel(const QString& text);

// "员工评分": every staff member's figures with the fair ranking, best first. The member selected
// here is the one the panel below the tabs and the trend of "所选员工" show.
class StaffPanel : public QWidget {
public:
    explicit StaffPanel(QWidget* parent = nullptr);

    // Shows the staff of `figures`, with the column of other scores only where there are any.
    void showStaff(const ReportFigures& figures);
    // Selects `wkNum` again where it is still listed, else the first row. False when the table
    // is empty: nothing is selected, and no change of the selection is reported.
    bool selectAgain(const QString& wkNum);
    void clear();
    // Called when another member is selected.
    void setMemberChanged(std::function<void()> changed);

    const StaffFigures* selectedMember() const;
    // The staff in the order shown, and the columns shown.
    QList<StaffFigures> shownStaff() const;
    QList<int> shownColumns() const;
    bool isEmpty() const;

private:
    StaffTableModel* model_ = nullptr;
    QSortFilterProxyModel* proxy_ = nullptr;
    QTableView* table_ = nullptr;
};

// "职务汇总": the figures per job title.
class JobsPanel : public QWidget {
public:
    explicit JobsPanel(QWidget* parent = nullptr);

    void showJobs(const QList<JobFigures>& jobs);
    // The jobs in the order shown.
    QList<JobFigures> shownJobs() const;

private:
    JobTableModel* model_ = nullptr;
    QSortFilterProxyModel* proxy_ = nullptr;
};

// "平均分图表": each staff member's average.
class AveragesPanel : public QWidget {
public:
    explicit AveragesPanel(QWidget* parent = nullptr);

    void showAverages(const ReportFigures& figures);

private:
    QChart* chart_ = nullptr;
};

// "评分趋势": the average and the number of ratings per month or week, of everyone within the
// filters or of the member selected, as a chart and a table.
class TrendPanel : public QWidget {
public:
    explicit TrendPanel(QWidget* parent = nullptr);

    // The choices of the panel: whose trend, and by month or week.
    bool ofSelectedMember() const;
    TrendStep step() const;
    // Called when a choice changes.
    void setChoiceChanged(const std::function<void()>& changed);

    // Shows `trend`, titled by `subject` (trendSubject()).
    void showTrend(TrendFigures trend, const QString& subject);
    const TrendFigures& trend() const { return trend_; }
    const QString& subject() const { return subject_; }

private:
    QComboBox* subjectFilter_ = nullptr;
    QComboBox* stepFilter_ = nullptr;
    QChart* chart_ = nullptr;
    TrendTableModel* model_ = nullptr;
    TrendFigures trend_;
    QString subject_;
};

// "评分终端": each counter's ratings and last rating, the silent ones in red, with a line that
// says how many are silent.
class CountersPanel : public QWidget {
public:
    explicit CountersPanel(QWidget* parent = nullptr);

    void showCounters(const CounterReport& report);
    void clear();
    // The counters in the order shown.
    QList<CounterFigures> shownCounters() const;

private:
    QLabel* label_ = nullptr;
    CounterTableModel* model_ = nullptr;
    QSortFilterProxyModel* proxy_ = nullptr;
};

// Below the tabs: the score distribution and the comments of the member selected in the staff
// table, a comment's whole text below the list.
class MemberPanel : public QSplitter {
public:
    explicit MemberPanel(QWidget* parent = nullptr);

    // The score distribution of `member` (none: an empty chart).
    void showDistribution(const StaffFigures* member);
    // The comments' title for `member`, the list empty until showComments.
    void showMember(const StaffFigures* member);
    // The comments of `member`, their jobs named from `jobTitles`.
    void showComments(const StaffFigures& member, QList<RatingComment> comments,
                      const QList<JobTitle>& jobTitles);

private:
    void selectedCommentChanged();

    QChart* distributionChart_ = nullptr;
    QGroupBox* commentGroup_ = nullptr;
    QTreeWidget* commentList_ = nullptr;
    QPlainTextEdit* commentText_ = nullptr;
    QList<RatingComment> comments_;
};
