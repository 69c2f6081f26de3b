#pragma once

#include <QHash>
#include <QSize>
#include <QStyledItemDelegate>
#include <utility>

// Draws cells as QStyledItemDelegate does and measures each distinct text once. A table that sizes
// its columns to their contents asks every cell for its size at every load; the window's tables
// repeat most of their texts (counts, averages, job titles, the same staff from one load to the
// next), and laying out a text is most of what a size costs. For cells of text alone, as the
// window's models give them: a cell's size depends on its text, its own font and the view's font
// and style, which are the key. One delegate per view.
class TextSizeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // Sizes of the texts measured with the view's font and style of the last call.
    mutable QHash<std::pair<QString, QString>, QSize> sizes_; // text and font's key: size
    mutable QFont viewFont_;
    mutable const QStyle* viewStyle_ = nullptr;
};
