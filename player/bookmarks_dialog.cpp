/*
 * Puts a book's bookmarks in front of the reader and carries the answers back to `bookmarking_`.
 * BookmarkDialogs checks that there is something to show, then opens BookmarksDialog with four
 * callbacks, so the list widget code touches neither the book nor the store. A bookmark is known
 * throughout by its position: row 2 of the list is index 2 of what the store returns, so the list
 * is refilled after each deletion or change. The chosen row is acted on only after the list has
 * closed.
 */
#include "bookmarks_dialog.h"

#include "accessible_focus.h"
#include "announcer.h"
#include "book.h"
#include "bookmarking.h"
#include "status_line.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orvalle {

// Runs the form modally and reads the widgets after exec() returns. They are children of the local
// `dialog`, so their contents must be copied into the Edit before this function ends.
std::optional<BookmarkDialog::Edit> BookmarkDialog::ask(const BookmarkStore::Bookmark& mark,
                                                        const QString& place, QWidget* parent) {
    BookmarkDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("dlgBookmark"));
    dialog.setWindowTitle(tr("Edit Bookmark"));
    auto* form = new QFormLayout(&dialog);
    auto* name = new QLineEdit(mark.label, &dialog);
    name->setObjectName(QStringLiteral("txtBookmarkName"));
    auto* note = new QPlainTextEdit(mark.note, &dialog);
    note->setObjectName(QStringLiteral("txtBookmarkNote"));
    // Tab leaves the note for the next field, as in every other field of the dialog.
    note->setTabChangesFocus(true);
    auto* colour = new QComboBox(&dialog);
    colour->setObjectName(QStringLiteral("cboBookmarkColour"));
    colour->addItem(tr("None"), QString());
    // Each item shows a translated name but carries the colour's key as its data; the key is what
    // is compared below and handed back, so translations don't reach the stored bookmark.
    for (const QString& key : BookmarkStore::colours())
        colour->addItem(bookmarkColourIcon(key), bookmarkColourName(key), key);
    // findData gives -1 for a colour that is not in the list; max turns that into 0, the "None"
    // entry, so the box is never left without a selection.
    colour->setCurrentIndex(std::max(0, colour->findData(mark.colour)));
    form->addRow(tr("&Name:"), name);
    form->addRow(tr("N&ote:"), note);
    form->addRow(tr("&Colour:"), colour);
    auto* where = new QLabel(tr("At %1.").arg(place), &dialog);
    where->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    form->addRow(where);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // With the whole name selected, typing replaces it at once.
    name->selectAll();
    name->setFocus();
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return Edit{name->text(), note->toPlainText(), colour->currentData().toString()};
}

// The rows come from `actions_`, so it and `list_` are set in the initialiser list, before fill()
// uses both.
BookmarksDialog::BookmarksDialog(Actions actions, QWidget* parent)
    : QDialog(parent), actions_(std::move(actions)), list_(new ReaderList(this)) {
    setObjectName(QStringLiteral("dlgBookmarks"));
    setWindowTitle(tr("Bookmarks"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(tr("&Bookmarks in this book:"), this);
    list_->setObjectName(QStringLiteral("lstBookmarks"));
    list_->setAccessibleName(tr("Bookmarks"));
    label->setBuddy(list_);
    // What the window answers while the list is open is said here.
    new Announcer(this);
    fill();
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* go = buttons->addButton(tr("&Go To"), QDialogButtonBox::AcceptRole);
    QPushButton* edit = buttons->addButton(tr("&Edit..."), QDialogButtonBox::ActionRole);
    QPushButton* remove = buttons->addButton(tr("&Delete"), QDialogButtonBox::ActionRole);
    QPushButton* exportAll = buttons->addButton(tr("E&xport..."), QDialogButtonBox::ActionRole);
    buttons->addButton(QDialogButtonBox::Close);
    go->setDefault(true);
    layout->addWidget(label);
    layout->addWidget(list_);
    layout->addWidget(buttons);
    // Buttons with ActionRole trigger neither accepted nor rejected, so these three need their own
    // connections and leave the dialog open. Go To and Close end it through the button box.
    connect(remove, &QPushButton::clicked, this, &BookmarksDialog::removeCurrent);
    connect(edit, &QPushButton::clicked, this, &BookmarksDialog::editCurrent);
    // Passing the dialog as parent puts the file chooser over the list, and tells askToExport that
    // the reader returns here and not to the window.
    connect(exportAll, &QPushButton::clicked, this, [this] { actions_.exportAll(this); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::itemActivated, this, &QDialog::accept);
    // Delete in the list deletes the bookmark it is on, F2 edits it.
    auto* deleteKey = new QAction(this);
    deleteKey->setShortcut(QKeySequence::Delete);
    // With WidgetShortcut the key works only while the list itself has the focus, so Delete
    // pressed on a button removes nothing. F2 below is limited the same way.
    deleteKey->setShortcutContext(Qt::WidgetShortcut);
    list_->addAction(deleteKey);
    connect(deleteKey, &QAction::triggered, this, &BookmarksDialog::removeCurrent);
    auto* editKey = new QAction(this);
    editKey->setShortcut(Qt::Key_F2);
    editKey->setShortcutContext(Qt::WidgetShortcut);
    list_->addAction(editKey);
    connect(editKey, &QAction::triggered, this, &BookmarksDialog::editCurrent);
    list_->setFocus();
    // The list takes the focus before the window under the dialog has gone inactive, and a
    // screen reader hearing them in that order says the list but not its entry. Once both are
    // done, the entry is reported again.
    firstCurrent_ = std::make_unique<WhenActivated>(this, [list = list_] {
        // A freshly filled list may have no current row; the first is chosen so that there is an
        // entry to report.
        if (list->currentRow() < 0) list->setCurrentRow(0);
        QAccessibleEvent focus(list, QAccessible::Focus);
        // The child index makes the event speak of the row; without it the event would be about
        // the list as a whole.
        focus.setChild(list->currentRow());
        QAccessible::updateAccessibility(&focus);
    });
}

// Defined here because the header only forward-declares WhenActivated, and destroying the
// unique_ptr needs the complete type.
BookmarksDialog::~BookmarksDialog() = default;

// Go To, and activating an entry, both accept the dialog, so either yields the current row.
// Closing it, or deleting the last bookmark, yields nothing.
std::optional<int> BookmarksDialog::ask() {
    if (exec() != QDialog::Accepted) return std::nullopt;
    return list_->currentRow();
}

// Rebuilds the list from a fresh call of `rows`. Clearing also loses the current row, so callers
// that need it save it first and set it again afterwards.
void BookmarksDialog::fill() {
    list_->clear();
    for (const Row& row : actions_.rows()) {
        // Giving the item its list as parent both appends it and hands over ownership.
        auto* item = new QListWidgetItem(bookmarkColourIcon(row.colour), row.text, list_);
        if (!row.note.isEmpty()) item->setToolTip(row.note);
    }
}

void BookmarksDialog::removeCurrent() {
    const int row = list_->currentRow();
    actions_.remove(row);
    fill();
    // Keeps the reader in place: deleting row 1 of 3 selects the entry that moved up into row 1,
    // while deleting row 2 of 3 gives min(2, 1) = 1, the new last entry.
    list_->setCurrentRow(std::min(row, list_->count() - 1));
    // An empty list has nothing left to act on, so the dialog closes as if cancelled and ask()
    // returns no row.
    if (list_->count() == 0) reject();
}

void BookmarksDialog::editCurrent() {
    const int row = list_->currentRow();
    // When nothing was changed the list is left untouched, selection included.
    if (!actions_.edit(row, this)) return;
    fill();
    list_->setCurrentRow(row);
    list_->setFocus();
}

BookmarkDialogs::BookmarkDialogs(const Book& book, BookmarkStore& store, Bookmarking& bookmarking,
                                 StatusLine& status, QWidget& window)
    : QObject(&window),
      book_(book),
      store_(store),
      bookmarking_(bookmarking),
      status_(status),
      window_(window) {}

// The index is checked against the store's present list before it is used, so -1 from a list
// without a current row simply returns false. A cancelled form also returns false, without calling
// change().
bool BookmarkDialogs::askToChange(int index, QWidget* parent) {
    const QList<BookmarkStore::Bookmark> marks = store_.bookmarks(bookmarking_.bookKey());
    if (index < 0 || index >= marks.size()) return false;
    const std::optional<BookmarkDialog::Edit> edit = BookmarkDialog::ask(
        marks[index], bookmarking_.place(marks[index]), parent != nullptr ? parent : &window_);
    return edit && bookmarking_.change(index, edit->name, edit->note, edit->colour);
}

void BookmarkDialogs::showList() {
    if (!book_.isBook())
        return status_.say(tr("Only a book has bookmarks."), StatusLine::Announce::Always);
    if (store_.bookmarks(bookmarking_.bookKey()).isEmpty()) {
        // An empty result can also mean that the store has a problem to report; that is said in
        // preference to claiming that the book has no bookmarks.
        const QString problem = store_.problem();
        return status_.say(problem.isEmpty() ? tr("This book has no bookmarks.") : problem,
                           StatusLine::Announce::Always);
    }
    // The callbacks fill Actions by position, so their order must match the fields in the header.
    // `rows` asks the store again on each call, which is how fill() sees deletions and edits.
    BookmarksDialog dialog(
        {[this] {
             QList<BookmarksDialog::Row> rows;
             for (const BookmarkStore::Bookmark& mark : store_.bookmarks(bookmarking_.bookKey()))
                 rows.append({bookmarking_.row(mark), mark.colour, mark.note});
             return rows;
         },
         [this](int row) { bookmarking_.remove(row); },
         [this](int row, QWidget* parent) { return askToChange(row, parent); },
         [this](QWidget* parent) { askToExport(parent); }},
        &window_);
    if (const std::optional<int> row = dialog.ask()) bookmarking_.goTo(*row);
}

void BookmarkDialogs::askToExport(QWidget* parent) {
    if (!book_.isBook())
        return status_.say(tr("Only a book has bookmarks."), StatusLine::Announce::Always);
    if (store_.bookmarks(bookmarking_.bookKey()).isEmpty())
        return status_.say(tr("This book has no bookmarks."), StatusLine::Announce::Always);
    // The book's title names the file, less what a file name cannot hold.
    QString name = BookmarkStore::cleanName(QString::fromStdString(book_.title));
    // A slash would be taken as a folder separator: "Either/Or" becomes "Either-Or".
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    // A leading dot would make the file hidden, so such a title, like an empty one, gives way to a
    // plain word.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) name = tr("Book");
    const QString text = tr("Plain text (*.txt)"), page = tr("Web page (*.html)");
    QString filter = text;
    // `filter` goes in as the preselected type and comes back as the one the reader picked. The
    // title is cut to 100 characters before " bookmarks.txt" is added.
    const QString path = QFileDialog::getSaveFileName(
        parent != nullptr ? parent : &window_, tr("Export Bookmarks"),
        QDir::home().filePath(tr("%1 bookmarks.txt").arg(name.left(100))),
        text + QStringLiteral(";;") + page, &filter, QFileDialog::DontUseNativeDialog);
    if (path.isEmpty()) return;
    const QString suffix = QFileInfo(path).suffix().toLower();
    // A typed suffix outranks the chosen filter: "a.HTM" is a web page even under the text filter,
    // and "a.txt" is plain text even under the web one. The filter decides only for a name without
    // a suffix.
    const bool html = suffix == QLatin1String("html") || suffix == QLatin1String("htm") ||
                      (suffix.isEmpty() && filter == page);
    // Asked from the window, the answer is heard once the window is back; from the list of
    // bookmarks, in the list.
    exportTo(path, html, parent == nullptr);
}

// `said` is announced whether or not the file was written; the return value alone tells the caller
// which.
bool BookmarkDialogs::exportTo(const QString& path, bool html, bool fromDialog) {
    QString said;
    const bool written = bookmarking_.exportTo(path, html, &said);
    if (fromDialog)
        status_.sayOnceActive(said);
    else
        status_.say(said, StatusLine::Announce::Always);
    return written;
}

}  // namespace orvalle
