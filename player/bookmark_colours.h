// The bookmarks' colours, as BookmarkStore::colours() names them: as the window shows them, in
// words, and as a swatch for a list. Invalid, empty and null for no colour.
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace orvalle {

QColor bookmarkColour(const QString& colour);
QString bookmarkColourName(const QString& colour);
QIcon bookmarkColourIcon(const QString& colour);

}  // namespace orvalle
