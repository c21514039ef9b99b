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

class ReaderList;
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

}  // namespace orvalle
