/*
 * Fills a menu with the recently opened locations held in a BookmarkStore and lets Delete take one
 * off. The list is rebuilt from the store whenever the menu is about to show and after a removal,
 * so the menu keeps no list of its own: each action carries its location as data. Choosing an
 * entry emits chosen with that location. A key press goes through eventFilter to forget, which
 * changes the store first, then refills the menu and emits said with the outcome.
 */
#include "recent_books.h"

#include "bookmarks.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>

#include <algorithm>

namespace orvalle {

RecentBooks::RecentBooks(QMenu* menu, BookmarkStore& store)
    : QObject(menu), menu_(menu), store_(store) {
    connect(menu, &QMenu::aboutToShow, this, &RecentBooks::fill);
    menu->installEventFilter(this);
    fill();
}

QString RecentBooks::lastFolder(const BookmarkStore& store) {
    const QStringList recent = store.recentLocations();
    if (!recent.isEmpty()) {
        const QFileInfo last(recent.first());
        // Only the folder has to be there still, not the book itself; with the folder gone, the
        // dialog starts at home instead.
        if (last.absoluteDir().exists()) return last.absolutePath();
    }
    return QDir::homePath();
}

void RecentBooks::fill() {
    // Clearing deletes the actions the menu owns, so no QAction pointer from before a fill may be
    // used after it.
    menu_->clear();
    const QStringList locations = store_.recentLocations();
    int number = 0;
    for (const QString& location : locations) {
        // Numbered for their access keys; the book's title first, where a screen reader
        // starts, else the file's name and where it is.
        const QFileInfo info(location);
        // A path ending in a slash has no file name; the whole location then stands for it.
        const QString name = info.fileName().isEmpty() ? location : info.fileName();
        const QString title = store_.recentTitle(location).trimmed();
        QAction* action = menu_->addAction(
            title.isEmpty() ? tr("&%1 %2 (%3)").arg(++number).arg(name, info.absolutePath())
                            : tr("&%1 %2").arg(++number).arg(title));
        action->setObjectName(QStringLiteral("mnuFileRecent%1").arg(number));
        action->setStatusTip(location);
        action->setData(location);
        connect(action, &QAction::triggered, this, [this, location] { emit chosen(location); });
    }
    if (locations.isEmpty()) {
        QAction* none = menu_->addAction(store_.remembersPlaces()
                                             ? tr("&No books opened yet")
                                             : tr("&Kept only while Remember My Place is on"));
        none->setEnabled(false);
    }
}

bool RecentBooks::eventFilter(QObject* watched, QEvent* event) {
    if (watched == menu_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        forget(menu_->activeAction());
        // Delete is swallowed even when no entry is active, so the menu does not handle it as
        // well.
        return true;
    }
    return false;
}

void RecentBooks::forget(QAction* entry) {
    const QString location = entry != nullptr ? entry->data().toString() : QString();
    // The disabled line shown for an empty list carries no data, so Delete on it ends here.
    if (location.isEmpty()) return;
    const int row = static_cast<int>(menu_->actions().indexOf(entry));
    // Row and name are taken now because fill deletes the entry. The name is all that follows the
    // first space: "&3 Emma" gives "Emma".
    const QString name = entry->text().section(QLatin1Char(' '), 1);
    QString error;
    if (!store_.removeRecentLocation(location, &error)) return emit said(error);
    fill();
    // The entry that took its place is the one the reader is on.
    const QList<QAction*> left = menu_->actions();
    if (!left.isEmpty()) menu_->setActiveAction(left.at(std::min<int>(row, left.size() - 1)));
    emit said(tr("%1 removed from Recent Books.").arg(name));
}

}  // namespace orvalle
