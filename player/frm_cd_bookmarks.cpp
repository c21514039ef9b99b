// The main window's bookmarks: set, listed in the book's order, named, annotated and coloured,
// gone through with Next and Previous Bookmark, and exported as text or as a web page.
#include "bookmarking.h"
#include "bookmarks.h"
#include "bookmarks_dialog.h"
#include "frm_cd.h"
#include "library_sync.h"
#include "spoken.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

namespace orvalle {

bool FrmCD::askToChangeBookmark(int index, QWidget* parent) {
    const QList<BookmarkStore::Bookmark> marks = bookmarks_->bookmarks(bookmarking_->bookKey());
    if (index < 0 || index >= marks.size()) return false;
    const std::optional<BookmarkDialog::Edit> edit = BookmarkDialog::ask(
        marks[index], bookmarking_->place(marks[index]), parent != nullptr ? parent : this);
    return edit && bookmarking_->change(index, edit->name, edit->note, edit->colour);
}

void FrmCD::showBookmarks() {
    if (!book_.isBook()) return status_->say(tr("Only a book has bookmarks."), Announce::Always);
    if (bookmarks_->bookmarks(bookmarking_->bookKey()).isEmpty()) {
        const QString problem = bookmarks_->problem();
        return status_->say(problem.isEmpty() ? tr("This book has no bookmarks.") : problem,
                            Announce::Always);
    }
    BookmarksDialog dialog(
        {[this] {
             QList<BookmarksDialog::Row> rows;
             for (const BookmarkStore::Bookmark& mark :
                  bookmarks_->bookmarks(bookmarking_->bookKey()))
                 rows.append({bookmarking_->row(mark), mark.colour, mark.note});
             return rows;
         },
         [this](int row) { bookmarking_->remove(row); },
         [this](int row, QWidget* parent) { return askToChangeBookmark(row, parent); },
         [this](QWidget* parent) { askToExportBookmarks(parent); }},
        this);
    if (const std::optional<int> row = dialog.ask()) bookmarking_->goTo(*row);
}

void FrmCD::askToExportBookmarks(QWidget* parent) {
    if (!book_.isBook()) return status_->say(tr("Only a book has bookmarks."), Announce::Always);
    if (bookmarks_->bookmarks(bookmarking_->bookKey()).isEmpty())
        return status_->say(tr("This book has no bookmarks."), Announce::Always);
    // The book's title names the file, less what a file name cannot hold.
    QString name = BookmarkStore::cleanName(QString::fromStdString(book_.title));
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) name = tr("Book");
    const QString text = tr("Plain text (*.txt)"), page = tr("Web page (*.html)");
    QString filter = text;
    const QString path = QFileDialog::getSaveFileName(
        parent != nullptr ? parent : this, tr("Export Bookmarks"),
        QDir::home().filePath(tr("%1 bookmarks.txt").arg(name.left(100))),
        text + QStringLiteral(";;") + page, &filter, QFileDialog::DontUseNativeDialog);
    if (path.isEmpty()) return;
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool html = suffix == QLatin1String("html") || suffix == QLatin1String("htm") ||
                      (suffix.isEmpty() && filter == page);
    // Asked from the window, the answer is heard once the window is back; from the list of
    // bookmarks, in the list.
    exportBookmarks(path, html, parent == nullptr);
}

bool FrmCD::exportBookmarks(const QString& path, bool html, bool fromDialog) {
    QString said;
    const bool written = bookmarking_->exportTo(path, html, &said);
    if (fromDialog)
        status_->sayOnceActive(said);
    else
        status_->say(said, Announce::Always);
    return written;
}

}  // namespace orvalle
