// File > Recent Books: the books opened last, newest first, each numbered for its access key;
// Delete on one takes it off the list. Filled each time the menu opens, from the reader's file.
#pragma once

#include <QObject>
#include <QString>

class QAction;
class QMenu;

namespace orvalle {

class BookmarkStore;

class RecentBooks : public QObject {
    Q_OBJECT
  public:
    // Fills `menu` (whose child it becomes) from `store`, which outlives it.
    RecentBooks(QMenu* menu, BookmarkStore& store);

    // The folder a dialog that opens a book starts in: that of the book opened last, else the
    // reader's home.
    static QString lastFolder(const BookmarkStore& store);

  signals:
    void chosen(const QString& location);
    void said(const QString& text);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void fill();
    void forget(QAction* entry);

    QMenu* menu_;
    BookmarkStore& store_;
};

}  // namespace orvalle
