/*
 * Turns a bookmark's colour name into a colour to draw with, a translated word and a round swatch
 * icon. The names are matched exactly, and one that is empty or unknown gives an invalid colour,
 * an empty word and an empty icon.
 */
#include "bookmark_colours.h"

#include <QCoreApplication>
#include <QMap>
#include <QPainter>
#include <QPixmap>

namespace orvalle {

QColor bookmarkColour(const QString& colour) {
    // As BookmarkStore::colours() names them.
    static const QMap<QString, QColor> colours{
        {QStringLiteral("yellow"), QColor(0xf5, 0xd0, 0x1e)},
        {QStringLiteral("green"), QColor(0x2e, 0x9e, 0x44)},
        {QStringLiteral("blue"), QColor(0x1c, 0x71, 0xd8)},
        {QStringLiteral("red"), QColor(0xd0, 0x1b, 0x24)},
        {QStringLiteral("purple"), QColor(0x91, 0x41, 0xac)}};
    return colours.value(colour);
}

QString bookmarkColourName(const QString& colour) {
    // Each word is a literal in its own translate call, because translation tools collect only
    // literals.
    if (colour == QLatin1String("yellow"))
        return QCoreApplication::translate("orvalle::BookmarkColours", "yellow");
    if (colour == QLatin1String("green"))
        return QCoreApplication::translate("orvalle::BookmarkColours", "green");
    if (colour == QLatin1String("blue"))
        return QCoreApplication::translate("orvalle::BookmarkColours", "blue");
    if (colour == QLatin1String("red"))
        return QCoreApplication::translate("orvalle::BookmarkColours", "red");
    if (colour == QLatin1String("purple"))
        return QCoreApplication::translate("orvalle::BookmarkColours", "purple");
    return {};
}

QIcon bookmarkColourIcon(const QString& colour) {
    const QColor shown = bookmarkColour(colour);
    if (!shown.isValid()) return {};
    QPixmap swatch(16, 16);
    // A new pixmap's contents are undefined, so it is cleared first, which also keeps the corners
    // around the circle transparent.
    swatch.fill(Qt::transparent);
    QPainter painter(&swatch);
    painter.setPen(Qt::black);
    painter.setBrush(shown);
    painter.drawEllipse(1, 1, 13, 13);
    return QIcon(swatch);
}

}  // namespace orvalle
