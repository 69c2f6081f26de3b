#pragma once

#include <QList>
#include <functional>

class QTreeWidget;
class QTreeWidgetItem;

// The report-style lists of the administration window (ListView1, ListView2): a QTreeWidget made
// to look and behave like a list view of Windows in report mode.

// Column widths, grid lines between the cells, and the selected row kept marked in the active
// colours when the window loses focus.
void setupReportList(QTreeWidget* list, const QList<int>& columnWidths);

// Calls `onChange(item, selected)` for every row whose selection state changed: the rows that
// became unselected first, then the row that became selected. Clicking an empty area of the list
// unselects its row. Nothing is called while `silenced` is true (a change made by the program).
void watchRowSelection(QTreeWidget* list, const bool& silenced,
                       std::function<void(QTreeWidgetItem* item, bool selected)> onChange);
