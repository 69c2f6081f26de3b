/*
 * Serves the report's figures to item views as tables. Each set method swaps in new items between
 * the begin and end of a model reset and has makeTexts() render the cells. From then on data()
 * answers display requests from those ready texts and sort requests from the items themselves.
 * Subclasses supply cells, keys and row flags through virtual methods, and the base turns the
 * flags into colour and font. Texts and items must therefore change together, within one reset.
 */
#include "ReportModels.h"

#include <QBrush>
#include <QFont>
#include <QPalette>

namespace {

const QColor StandOutColour(190, 20, 20);

} // namespace

// A valid parent is a cell, and cells of a table have no children, so it gets 0. The columnCount()
// overrides answer the same way.
int FiguresModelBase::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows();
}

// Only the validity of the index is checked, not its range: it has to come from the model as last
// filled.
QVariant FiguresModelBase::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return texts_[index.row()][index.column()];
    case SortRole:
        return sortKey(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (isNumber(index.column()) ? Qt::AlignRight : Qt::AlignLeft));
    case Qt::ForegroundRole:
        // Gone is asked first, so grey wins over red. The font below combines both flags instead:
        // a row with both would be grey, italic and bold.
        if (isGone(index.row()))
            return QBrush(QPalette().color(QPalette::Disabled, QPalette::Text));
        if (standsOut(index.row()))
            return QBrush(StandOutColour);
        return {};
    case Qt::FontRole:
        if (isGone(index.row()) || standsOut(index.row())) {
            QFont font;
            font.setItalic(isGone(index.row()));
            font.setBold(standsOut(index.row()));
            return font;
        }
        return {};
    default:
        return {};
    }
}

// Reads through the virtual rows(), columnCount() and cell(), so the new items must already be
// stored when this runs.
void FiguresModelBase::makeTexts() {
    const int columns = columnCount();
    texts_.clear();
    texts_.reserve(rows());
    for (int row = 0; row < rows(); ++row) {
        QStringList texts;
        texts.reserve(columns);
        for (int column = 0; column < columns; ++column)
            texts << cell(row, column);
        texts_ << texts;
    }
}

QVariant FiguresModelBase::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return header(section);
    if (role == Qt::ToolTipRole) {
        const QString tip = headerTip(section);
        // An invalid variant tells the view there is no tool tip.
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    return {};
}

// The order matters: endResetModel() makes proxy and view read the model again, so the texts must
// match the new items by then.
void StaffTableModel::setStaff(QList<StaffFigures> staff) {
    beginResetModel();
    staff_ = std::move(staff);
    makeTexts();
    endResetModel();
}

int StaffTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : StaffColumn::Count;
}

QString StaffTableModel::headerTip(int column) const {
    switch (column) {
    case StaffColumn::Rank:
    case StaffColumn::FairScore:
        return fairScoreExplanation();
    case StaffColumn::OtherScores:
        return QStringLiteral("分数不是 0 到 5 整数的评分次数");
    default:
        return {};
    }
}

QVariant StaffTableModel::sortKey(int row, int column) const {
    return staffSortKey(staff_[row], column);
}

bool StaffTableModel::isGone(int row) const {
    return staff_[row].deletedStaff;
}

void JobTableModel::setJobs(QList<JobFigures> jobs) {
    beginResetModel();
    jobs_ = std::move(jobs);
    makeTexts();
    endResetModel();
}

int JobTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : JobColumn::Count;
}

QVariant JobTableModel::sortKey(int row, int column) const {
    return jobSortKey(jobs_[row], column);
}

// The cells depend on the step as well as on the points, so both arrive in one TrendFigures and
// the texts are made anew for them.
void TrendTableModel::setTrend(TrendFigures trend) {
    beginResetModel();
    trend_ = std::move(trend);
    makeTexts();
    endResetModel();
}

int TrendTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : TrendColumn::Count;
}

void CounterTableModel::setCounters(QList<CounterFigures> counters) {
    beginResetModel();
    counters_ = std::move(counters);
    makeTexts();
    endResetModel();
}

int CounterTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : CounterColumn::Count;
}

QString CounterTableModel::headerTip(int column) const {
    switch (column) {
    case CounterColumn::Ratings:
        return QStringLiteral("所选时间范围内的评分次数");
    case CounterColumn::LastSevenDays:
        return QStringLiteral("今天和之前的 6 天");
    default:
        return {};
    }
}
