#pragma once

#include "ReportTables.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

// The tables of the window as item models: the texts and sort keys of ReportTables, numbers
// right-aligned, rows of deleted staff and jobs in grey italics, rows that need a look (a silent
// counter) in red and bold.
// SortRole gives the key a sort proxy compares, so numbers sort as numbers.
class FiguresModelBase : public QAbstractTableModel {
public:
    static constexpr int SortRole = Qt::UserRole;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

protected:
    // The texts of every cell, made once as the model is filled (between the begin and the end of
    // its reset): a table sized to its contents looks at each cell several times per load.
    void makeTexts();

    virtual int rows() const = 0;
    virtual QString header(int column) const = 0;
    virtual QString headerTip(int column) const = 0;
    virtual QString cell(int row, int column) const = 0;
    virtual QVariant sortKey(int row, int column) const = 0;
    virtual bool isNumber(int column) const = 0;
    virtual bool isGone(int row) const = 0;
    virtual bool standsOut(int) const { return false; }

private:
    QList<QStringList> texts_; // per row, per column
};

class StaffTableModel : public FiguresModelBase {
public:
    using FiguresModelBase::FiguresModelBase;

    void setStaff(QList<StaffFigures> staff);
    const QList<StaffFigures>& staff() const { return staff_; }

    int columnCount(const QModelIndex& parent = {}) const override;

protected:
    int rows() const override { return int(staff_.size()); }
    QString header(int column) const override { return staffHeader(column); }
    QString headerTip(int column) const override;
    QString cell(int row, int column) const override { return staffCell(staff_[row], column); }
    QVariant sortKey(int row, int column) const override;
    bool isNumber(int column) const override { return isStaffNumberColumn(column); }
    bool isGone(int row) const override;

private:
    QList<StaffFigures> staff_;
};

class JobTableModel : public FiguresModelBase {
public:
    using FiguresModelBase::FiguresModelBase;

    void setJobs(QList<JobFigures> jobs);
    const QList<JobFigures>& jobs() const { return jobs_; }

    int columnCount(const QModelIndex& parent = {}) const override;

protected:
    int rows() const override { return int(jobs_.size()); }
    QString header(int column) const override { return jobHeader(column); }
    QString headerTip(int) const override { return {}; }
    QString cell(int row, int column) const override { return jobCell(jobs_[row], column); }
    QVariant sortKey(int row, int column) const override;
    bool isNumber(int column) const override { return isJobNumberColumn(column); }
    bool isGone(int row) const override { return jobs_[row].deletedJob; }

private:
    QList<JobFigures> jobs_;
};

class TrendTableModel : public FiguresModelBase {
public:
    using FiguresModelBase::FiguresModelBase;

    void setTrend(TrendFigures trend);

    int columnCount(const QModelIndex& parent = {}) const override;

protected:
    int rows() const override { return int(trend_.points.size()); }
    QString header(int column) const override { return trendHeader(column); }
    QString headerTip(int) const override { return {}; }
    QString cell(int row, int column) const override {
        return trendCell(trend_.points[row], trend_.step, column);
    }
    QVariant sortKey(int row, int column) const override {
        return trendSortKey(trend_.points[row], column);
    }
    bool isNumber(int column) const override { return isTrendNumberColumn(column); }
    bool isGone(int) const override { return false; }

private:
    TrendFigures trend_;
};

class CounterTableModel : public FiguresModelBase {
public:
    using FiguresModelBase::FiguresModelBase;

    void setCounters(QList<CounterFigures> counters);
    const QList<CounterFigures>& counters() const { return counters_; }

    int columnCount(const QModelIndex& parent = {}) const override;

protected:
    int rows() const override { return int(counters_.size()); }
    QString header(int column) const override { return counterHeader(column); }
    QString headerTip(int column) const override;
    QString cell(int row, int column) const override { return counterCell(counters_[row], column); }
    QVariant sortKey(int row, int column) const override {
        return counterSortKey(counters_[row], column);
    }
    bool isNumber(int column) const override { return isCounterNumberColumn(column); }
    bool isGone(int) const override { return false; }
    bool standsOut(int row) const override { return counters_[row].silent; }

private:
    QList<CounterFigures> counters_;
};
