// The main window's bookmarks: set, listed in the book's order, named, annotated and coloured,
// gone through with Next and Previous Bookmark, and exported as text or as a web page.
#include "bookmark_export.h"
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

namespace {

// A note in a list's row: its first line, cut short.
QString noteShown(const QString& note) {
    const QString first = note.section(QLatin1Char('\n'), 0, 0);
    return first.size() > 80 || first.size() < note.size() ? first.left(80) + QStringLiteral("...")
                                                           : first;
}

}  // namespace

void FrmCD::buildBookmarksMenu() {
    QMenu* marks = menuBar()->addMenu(tr("&Bookmarks"));
    marks->setObjectName(QStringLiteral("mnuBookmarks"));
    addCommand(marks, tr("&Set Bookmark"), "mnuBookmarksSet", Qt::CTRL | Qt::Key_B,
               [this] { setBookmark(); });
    addCommand(marks, tr("&Bookmarks..."), "mnuBookmarksList", Qt::CTRL | Qt::SHIFT | Qt::Key_B,
               [this] { showBookmarks(); });
    addCommand(marks, tr("&Next Bookmark"), "mnuBookmarksNext", Qt::CTRL | Qt::Key_Period,
               [this] { nextBookmark(true); });
    addCommand(marks, tr("&Previous Bookmark"), "mnuBookmarksPrevious", Qt::CTRL | Qt::Key_Comma,
               [this] { nextBookmark(false); });
    addCommand(marks, tr("&Export Bookmarks..."), "mnuBookmarksExport",
               Qt::CTRL | Qt::SHIFT | Qt::Key_S, [this] { askToExportBookmarks(); });
    marks->addSeparator();
    QAction* remember = marks->addAction(tr("&Remember My Place"));
    remember->setObjectName(QStringLiteral("mnuBookmarksRemember"));
    remember->setCheckable(true);
    remember->setChecked(bookmarks_->remembersPlaces());
    connect(remember, &QAction::triggered, this, [this](bool on) { setRemembersPlace(on); });
    addCommand(marks, tr("&Forget This Book"), "mnuBookmarksForget",
               Qt::CTRL | Qt::SHIFT | Qt::Key_Delete, [this] { forgetThisBook(); });
}

QString FrmCD::bookmarkPlace(const BookmarkStore::Bookmark& mark) {
    const BookmarkStore::Place& place = mark.place;
    if (place.section >= book_.size()) return tr("a place not in the book any more");
    return Spoken::place(book_, place.section,
                         reading_.elapsed({place.section, place.clip, place.seconds}));
}

QString FrmCD::bookmarkRow(const BookmarkStore::Bookmark& mark) {
    // Name, section and time, colour, note: what tells marks apart comes first.
    const QString where = bookmarkPlace(mark);
    QString row = mark.label;
    if (!where.startsWith(mark.label)) row += QStringLiteral(", ") + where;
    if (!mark.colour.isEmpty()) row += QStringLiteral(", ") + bookmarkColourName(mark.colour);
    if (!mark.note.isEmpty()) row += tr(". Note: %1").arg(noteShown(mark.note));
    return row;
}

void FrmCD::setBookmark() {
    const auto position = book_.isBook() ? reading_.position() : std::nullopt;
    if (!position) return setStatusText(tr("Start reading to set a bookmark."), Announce::Always);
    const QString label = tr("%1, at %2")
                              .arg(entryText(static_cast<int>(position->section)),
                                   Spoken::time(reading_.elapsedInSection()));
    QString error;
    if (!bookmarks_->addBookmark(bookKey(), QString::fromStdString(book_.title),
                                 {{position->section, position->clip, position->at}, label},
                                 &error))
        return setStatusText(error, Announce::Always);
    QString text = tr("Bookmark set, %1.").arg(label);
    if (!bookmarks_->keptAside().isEmpty())
        text += tr(" The damaged bookmarks file was kept as %1.").arg(bookmarks_->keptAside());
    setStatusText(text, Announce::Always);
    showBookmarkMarks();
    librarySync_->send();
}

void FrmCD::goToBookmark(int index) {
    const QList<BookmarkStore::Bookmark> marks = bookmarks_->bookmarks(bookKey());
    if (index < 0 || index >= marks.size()) return;
    const BookmarkStore::Place& place = marks[index].place;
    if (!book_.isBook() || !session_.jumpTo({place.section, place.clip, place.seconds}))
        return setStatusText(tr("This bookmark is not in the book any more."), Announce::Always);
}

void FrmCD::nextBookmark(bool forward) {
    if (!book_.isBook()) return setStatusText(tr("Only a book has bookmarks."), Announce::Always);
    const QList<BookmarkStore::Bookmark> marks = bookmarks_->bookmarks(bookKey());
    if (marks.isEmpty()) return setStatusText(tr("This book has no bookmarks."), Announce::Always);
    const auto position = reading_.position();
    const std::size_t section = position ? position->section : currentSection().value_or(0);
    const double here = position ? reading_.elapsed(*position) : 0;
    // Compared by their time into the section: a mark just passed is still "here" for a moment,
    // so that Previous Bookmark pressed twice goes to the one before.
    auto at = [&](const BookmarkStore::Bookmark& mark) {
        return reading_.elapsed({mark.place.section, mark.place.clip, mark.place.seconds});
    };
    auto after = [&](const BookmarkStore::Bookmark& mark) {
        return mark.place.section != section ? mark.place.section > section : at(mark) > here + 0.5;
    };
    auto before = [&](const BookmarkStore::Bookmark& mark) {
        return mark.place.section != section ? mark.place.section < section : at(mark) < here - 2.0;
    };
    int found = -1;
    if (forward) {
        for (int i = 0; i < marks.size() && found < 0; ++i)
            if (after(marks[i])) found = i;
    } else {
        for (int i = static_cast<int>(marks.size()) - 1; i >= 0 && found < 0; --i)
            if (before(marks[i])) found = i;
    }
    if (found < 0)
        return setStatusText(forward ? tr("No more bookmarks after this place.")
                                     : tr("No more bookmarks before this place."),
                             Announce::Always);
    const BookmarkStore::Place& place = marks[found].place;
    if (!session_.jumpTo({place.section, place.clip, place.seconds}))
        return setStatusText(tr("This bookmark is not in the book any more."), Announce::Always);
    setStatusText(tr("Bookmark %1 of %2: %3.")
                      .arg(found + 1)
                      .arg(marks.size())
                      .arg(bookmarkRow(marks[found])),
                  Announce::Always);
}

void FrmCD::deleteBookmark(int index) {
    const QList<BookmarkStore::Bookmark> marks = bookmarks_->bookmarks(bookKey());
    if (index < 0 || index >= marks.size()) return;
    QString error;
    if (!bookmarks_->removeBookmark(bookKey(), index, &error))
        return setStatusText(error, Announce::Always);
    setStatusText(tr("Bookmark deleted, %1.").arg(marks[index].label), Announce::Always);
    showBookmarkMarks();
    librarySync_->send();
}

bool FrmCD::changeBookmark(int index, const QString& name, const QString& note,
                           const QString& colour) {
    const QList<BookmarkStore::Bookmark> marks = bookmarks_->bookmarks(bookKey());
    if (index < 0 || index >= marks.size()) return false;
    BookmarkStore::Bookmark changed = marks[index];
    changed.label = BookmarkStore::cleanName(name);
    // A name cleared is the mark's place again.
    if (changed.label.isEmpty()) changed.label = bookmarkPlace(changed);
    changed.note = note;
    changed.colour = colour;
    QString error;
    if (!bookmarks_->changeBookmark(bookKey(), index, changed, &error)) {
        setStatusText(error, Announce::Always);
        return false;
    }
    setStatusText(tr("Bookmark saved, %1.").arg(changed.label), Announce::Always);
    showBookmarkMarks();
    librarySync_->send();
    return true;
}

bool FrmCD::askToChangeBookmark(int index, QWidget* parent) {
    const QList<BookmarkStore::Bookmark> marks = bookmarks_->bookmarks(bookKey());
    if (index < 0 || index >= marks.size()) return false;
    const std::optional<BookmarkDialog::Edit> edit = BookmarkDialog::ask(
        marks[index], bookmarkPlace(marks[index]), parent != nullptr ? parent : this);
    return edit && changeBookmark(index, edit->name, edit->note, edit->colour);
}

void FrmCD::showBookmarks() {
    if (!book_.isBook()) return setStatusText(tr("Only a book has bookmarks."), Announce::Always);
    if (bookmarks_->bookmarks(bookKey()).isEmpty()) {
        const QString problem = bookmarks_->problem();
        return setStatusText(problem.isEmpty() ? tr("This book has no bookmarks.") : problem,
                             Announce::Always);
    }
    BookmarksDialog dialog(
        {[this] {
             QList<BookmarksDialog::Row> rows;
             for (const BookmarkStore::Bookmark& mark : bookmarks_->bookmarks(bookKey()))
                 rows.append({bookmarkRow(mark), mark.colour, mark.note});
             return rows;
         },
         [this](int row) { deleteBookmark(row); },
         [this](int row, QWidget* parent) { return askToChangeBookmark(row, parent); },
         [this](QWidget* parent) { askToExportBookmarks(parent); }},
        this);
    if (const std::optional<int> row = dialog.ask()) goToBookmark(*row);
}

void FrmCD::askToExportBookmarks(QWidget* parent) {
    if (!book_.isBook()) return setStatusText(tr("Only a book has bookmarks."), Announce::Always);
    if (bookmarks_->bookmarks(bookKey()).isEmpty())
        return setStatusText(tr("This book has no bookmarks."), Announce::Always);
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
    QList<ExportedBookmark> marks;
    for (const BookmarkStore::Bookmark& mark : bookmarks_->bookmarks(bookKey()))
        marks.append({mark.label, bookmarkPlace(mark), bookmarkColourName(mark.colour), mark.note});
    const QString title = QString::fromStdString(book_.title).trimmed();
    const QString contents =
        html ? BookmarkExport::html(title, QString::fromStdString(book_.language), marks)
             : BookmarkExport::text(title, marks);
    QString error;
    const bool written = BookmarkExport::write(path, contents, &error);
    const QString said =
        written ? tr("%n bookmark(s) exported to %1.", nullptr, static_cast<int>(marks.size()))
                      .arg(QFileInfo(path).fileName())
                : error;
    if (fromDialog)
        sayOnceActive(said);
    else
        setStatusText(said, Announce::Always);
    return written;
}

}  // namespace orvalle
