// Bookmarks > Bookmarks and Edit Bookmark: the list of a book's bookmarks (go to one, edit,
// delete or export them) and the form of one bookmark's name, note and colour.
#pragma once

#include "bookmark_colours.h"
#include "bookmarks.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

namespace orvalle {

class Book;
class Bookmarking;
class ReaderList;
class StatusLine;
class WhenActivated;

class BookmarkDialog : public QDialog {
    Q_OBJECT
  public:
    struct Edit {
        QString name;
        QString note;
        QString colour;
    };
    // `place`: where the bookmark is, in words.
    static std::optional<Edit> ask(const BookmarkStore::Bookmark& mark, const QString& place,
                                   QWidget* parent);

  private:
    using QDialog::QDialog;
};

class BookmarksDialog : public QDialog {
    Q_OBJECT
  public:
    struct Row {
        QString text;
        QString colour;
        QString note;
    };
    struct Actions {
        std::function<QList<Row>()> rows;         // the book's bookmarks, as listed
        std::function<void(int)> remove;          // deletes the one in this row
        std::function<bool(int, QWidget*)> edit;  // true when it was changed
        std::function<void(QWidget*)> exportAll;  // asks where to export them
    };
    BookmarksDialog(Actions actions, QWidget* parent);
    ~BookmarksDialog() override;
    // Shows the list until it is closed; the row the reader went to, if any.
    std::optional<int> ask();

  private:
    void fill();
    void removeCurrent();
    void editCurrent();

    Actions actions_;
    ReaderList* list_;
    std::unique_ptr<WhenActivated> firstCurrent_;
};

// The bookmarks' dialogs of a window over `bookmarking`: the list of the book's bookmarks, the
// form of one, and the export, their answers said on the window's status line.
class BookmarkDialogs : public QObject {
    Q_OBJECT
  public:
    // All outlive it.
    BookmarkDialogs(const Book& book, BookmarkStore& store, Bookmarking& bookmarking,
                    StatusLine& status, QWidget& window);

    void showList();
    // Asks for bookmark `index`'s name, note and colour (over `parent`, else the window); true
    // when it was changed.
    bool askToChange(int index, QWidget* parent = nullptr);
    // Asks where to export the book's bookmarks and notes, and exports them there.
    void askToExport(QWidget* parent = nullptr);
    // The book's bookmarks and notes as a web page (`html`) or as plain text, in `path`.
    // `fromDialog`: the path was chosen in a dialog that has just closed.
    bool exportTo(const QString& path, bool html, bool fromDialog = false);

  private:
    const Book& book_;
    BookmarkStore& store_;
    Bookmarking& bookmarking_;
    StatusLine& status_;
    QWidget& window_;
};

}  // namespace orvalle
