/*
 * Paints a rounded blue shape, two white rectangles and an amber disc on a transparent 64 by 64
 * pixmap, in that order because each later shape covers what lies under it.
 */
#include "icon.h"

#include <QPainter>
#include <QPixmap>

namespace orvalle {

QIcon programIcon() {
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x1f, 0x4e, 0x79));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(6, 8, 52, 48, 6, 6);
    painter.setBrush(Qt::white);
    painter.drawRect(14, 16, 16, 32);
    painter.drawRect(34, 16, 16, 32);
    painter.setBrush(QColor(0xf2, 0xa9, 0x00));
    painter.drawEllipse(QPointF(42, 44), 9, 9);
    return QIcon(pixmap);
}

}  // namespace orvalle
