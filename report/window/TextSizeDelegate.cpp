#include "TextSizeDelegate.h"

#include <QWidget>

namespace {

// Enough for the texts of several loads of the largest tables; beyond it the sizes start afresh,
// so that the cache does not grow with every filter chosen.
constexpr qsizetype MaxSizesKept = 50000;

} // namespace

QSize TextSizeDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const QStyle* style = option.widget ? option.widget->style() : nullptr;
    if (style != viewStyle_ || option.font != viewFont_ || sizes_.size() > MaxSizesKept) {
        sizes_.clear();
        viewStyle_ = style;
        viewFont_ = option.font;
    }
    const QVariant font = index.data(Qt::FontRole);
    const std::pair<QString, QString> key{index.data(Qt::DisplayRole).toString(),
                                          font.isValid() ? font.value<QFont>().key() : QString()};
    const auto known = sizes_.constFind(key);
    if (known != sizes_.constEnd())
        return *known;
    const QSize size = QStyledItemDelegate::sizeHint(option, index);
    sizes_.insert(key, size);
    return size;
}
