// The book's structure in its list of sections: each entry is drawn indented by its heading
// level, and named with its level for a screen reader ("Section 1.1, level 2") when the book has
// more than one level.
#pragma once

#include <QStyledItemDelegate>

namespace orvalle {

class ContentsLevels : public QStyledItemDelegate {
    Q_OBJECT
  public:
    // The role of an entry's heading level (an int; 0 or 1 is not indented).
    static constexpr int kLevelRole = Qt::UserRole + 1;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    static int indent(const QStyleOptionViewItem& option, const QModelIndex& index);
};

}  // namespace orvalle
