// The reader's bookmarks in the open book: set at the reading's place, gone to, the next and the
// previous from the reading's place, named, annotated, coloured and deleted. Without widgets:
// the window's menus and dialogs call it, and it answers in words.
#pragma once

#include "bookmarks.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <optional>

namespace orvalle {

class Book;
class Reading;
class Session;

class Bookmarking : public QObject {
    Q_OBJECT
  public:
    // The marks are `store`'s for `book`; the reading's place, else the session's selection,
    // is where Next and Previous Bookmark start from.
    Bookmarking(const Book& book, Reading& reading, Session& session, BookmarkStore& store,
                QObject* parent = nullptr);

    QList<BookmarkStore::Bookmark> marks() const;
    // A bookmark at the reading's place, named by its entry and time.
    void set();
    // Reads from bookmark `index` (0-based, in the book's order).
    void goTo(int index);
    // Reads from the next bookmark after the reading's place (or the previous one before it).
    void next(bool forward);
    void remove(int index);
    // A name cleared is the mark's place again. False when it was not changed.
    bool change(int index, const QString& name, const QString& note, const QString& colour);
    // The book's bookmarks and notes as a web page (`html`) or as plain text, in `path`; what
    // came of it, in words, in `said`.
    bool exportTo(const QString& path, bool html, QString* said) const;
    // Where a mark is, in words; and the mark as a list shows it: name, place, colour, note.
    QString place(const BookmarkStore::Bookmark& mark) const;
    QString row(const BookmarkStore::Bookmark& mark) const;
    // The open book's key in the bookmarks file.
    QString bookKey() const;

  signals:
    void said(const QString& text);
    // A mark was set, changed or deleted.
    void changed();

  private:
    const Book& book_;
    Reading& reading_;
    Session& session_;
    BookmarkStore& store_;
};

}  // namespace orvalle
