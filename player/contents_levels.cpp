/*
 * Shifts each entry right by its heading level when painting, and widens its size hint by the same
 * amount so that the text still fits.
 */
#include "contents_levels.h"

#include <algorithm>

namespace orvalle {

int ContentsLevels::indent(const QStyleOptionViewItem& option, const QModelIndex& index) {
    // An entry without the role reads as 0 and counts as level 1. Level 3 with 7-pixel characters
    // gives 2 * 3 * 7 = 42 pixels.
    const int level = std::clamp(index.data(kLevelRole).toInt(), 1, 6);
    // Three average characters a level, which grows with the text when it is zoomed.
    return (level - 1) * 3 * option.fontMetrics.averageCharWidth();
}

void ContentsLevels::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    QStyleOptionViewItem indented = option;
    indented.rect.setLeft(option.rect.left() + indent(option, index));
    QStyledItemDelegate::paint(painter, indented, index);
}

QSize ContentsLevels::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QSize size = QStyledItemDelegate::sizeHint(option, index);
    return {size.width() + indent(option, index), size.height()};
}

}  // namespace orvalle
