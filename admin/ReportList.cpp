/*
 * Gives a QTreeWidget grid lines, starting column widths and a selection callback that runs row by
 * row. A delegate does the painting, while an event filter on the viewport turns a press on empty
 * space into a cleared selection. That raises the same selectionChanged signal as choosing a row,
 * so both reach the callback by one path. The delegate and the filter are children of the list and
 * are destroyed with it.
 */
#include "ReportList.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <QTreeWidget>

namespace {

// Paints each cell as usual, marked as in an active window, and draws its right and bottom edges
// as grid lines.
class GridLinesDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem cell(option);
        // The selection stays visible as the operator works in another window.
        if (cell.state & QStyle::State_Enabled) {
            cell.state |= QStyle::State_Active;
            cell.palette.setCurrentColorGroup(QPalette::Active);
        }
        QStyledItemDelegate::paint(painter, cell, index);

        // The painter goes on to draw other cells, so the pen must be put back.
        painter->save();
        painter->setPen(option.palette.color(QPalette::Midlight).darker(115));
        // Two edges are enough: the neighbours above and to the left draw the lines on the other
        // sides.
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }
};

// A press on the list's empty area unselects the selected row, as a list view of Windows does.
class EmptyAreaClick : public QObject {
public:
    explicit EmptyAreaClick(QTreeWidget* list) : QObject(list), list_(list) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* press = static_cast<QMouseEvent*>(event);
            // The press position is in viewport coordinates, as indexAt expects, because the
            // filter sits on the viewport.
            if (!list_->indexAt(press->position().toPoint()).isValid())
                list_->selectionModel()->clearSelection();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QTreeWidget* list_;
};

QList<QPersistentModelIndex> rowsOf(const QItemSelection& selection) {
    QList<QPersistentModelIndex> rows;
    // A selection lists cells: a row with five selected cells gives five indexes, and keeping only
    // column 0 makes that one callback.
    for (const QModelIndex& index : selection.indexes()) {
        if (index.column() == 0)
            rows.append(QPersistentModelIndex(index));
    }
    return rows;
}

} // namespace

void setupReportList(QTreeWidget* list, const QList<int>& columnWidths) {
    list->setItemDelegate(new GridLinesDelegate(list));
    for (int column = 0; column < columnWidths.size(); ++column)
        list->header()->resizeSection(column, columnWidths[column]);
}

// `silenced` is captured by reference and read at each change, so the flag must live as long as
// the connection.
void watchRowSelection(QTreeWidget* list, const bool& silenced,
                       std::function<void(QTreeWidgetItem*, bool)> onChange) {
    list->viewport()->installEventFilter(new EmptyAreaClick(list));
    QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, list,
                     [list, &silenced, onChange](const QItemSelection& selected,
                                                 const QItemSelection& deselected) {
                         if (silenced)
                             return;
                         // Persistent indexes: a handler may change the list before the next row's
                         // turn.
                         const QList<QPersistentModelIndex> unselectedRows = rowsOf(deselected);
                         const QList<QPersistentModelIndex> selectedRows = rowsOf(selected);
                         for (const QPersistentModelIndex& row : unselectedRows) {
                             // If an earlier callback removed this row, its persistent index is
                             // now invalid, itemFromIndex returns null and the row is skipped.
                             if (QTreeWidgetItem* item = list->itemFromIndex(row))
                                 onChange(item, false);
                         }
                         for (const QPersistentModelIndex& row : selectedRows) {
                             if (QTreeWidgetItem* item = list->itemFromIndex(row))
                                 onChange(item, true);
                         }
                     });
}
