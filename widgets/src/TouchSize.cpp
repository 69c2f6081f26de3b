/*
 * Makes the entries of a drop-down list at least TouchHeight high, through a delegate that raises
 * lower size hints and keeps taller ones.
 */
#include "TouchSize.h"

#include <QComboBox>
#include <QStyledItemDelegate>

namespace {

class TouchSizedEntries : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), TouchHeight));
        return size;
    }
};

} // namespace

void makeEntriesTouchSized(QComboBox* list) {
    // Parented to the list, so deleted with it.
    list->setItemDelegate(new TouchSizedEntries(list));
}
