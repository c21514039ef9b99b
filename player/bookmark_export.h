// A book's bookmarks and notes as a person reads them away from the player: plain text, or a web
// page that a browser and a screen reader read with its headings and list.
#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>

namespace orvalle {

struct ExportedBookmark {
    QString name;
    QString where;   // its section and time, in words
    QString colour;  // in words; empty when it has none
    QString note;    // may hold several lines
};

class BookmarkExport {
    Q_DECLARE_TR_FUNCTIONS(orvalle::BookmarkExport)

  public:
    static QString text(const QString& title, const QList<ExportedBookmark>& marks);
    // `language` is the book's ("en-US"), for the page's lang; empty when it has none.
    static QString html(const QString& title, const QString& language,
                        const QList<ExportedBookmark>& marks);
    // Writes `contents` whole to `path` as UTF-8, replacing what was there only once it is
    // written; false with `error` in words otherwise.
    static bool write(const QString& path, const QString& contents, QString* error);
};

}  // namespace orvalle
