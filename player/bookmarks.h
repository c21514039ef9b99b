// The reader's bookmarks and remembered places, kept in one JSON file that a person can read:
// $XDG_DATA_HOME/orvalle-daisy/bookmarks.json. The place in each book and the books opened
// last are remembered unless the reader turns "Remember My Place" off, which forgets them. A file
// that cannot be read is never overwritten: it is kept aside under another name before a new one is
// started. A file written by a newer version is left as it is, and nothing is saved to it.
#pragma once

#include "reader_files.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <optional>

namespace orvalle {

class BookmarkStore {
  public:
    // A place in a book: the section's index, the clip's index in it, seconds into its audio.
    struct Place {
        std::size_t section = 0;
        std::size_t clip = 0;
        double seconds = 0;
        bool operator==(const Place& other) const {
            return section == other.section && clip == other.clip && seconds == other.seconds;
        }
        // In the book's order.
        bool operator<(const Place& other) const {
            return section != other.section ? section < other.section
                   : clip != other.clip     ? clip < other.clip
                                            : seconds < other.seconds;
        }
    };
    struct Bookmark {
        Place place;
        QString label;     // its name; by default where it is, for example "Chapter 2, at 1:05"
        QString note{};    // the reader's note, which may be empty or run to many lines
        QString colour{};  // one of colours(), or empty
    };
    // The colours a bookmark can have, as the file names them.
    static const QStringList& colours();
    // A name as a bookmark keeps it: control characters become spaces, runs of space one.
    static QString cleanName(const QString& name);
    // A note as kept: control characters other than line breaks and tabs are left out.
    static QString cleanNote(const QString& note);

    // `path` empty: the file under $XDG_DATA_HOME.
    explicit BookmarkStore(QString path = QString());

    // The file's path, and what is wrong with it (empty when nothing is): damaged, from a newer
    // version, unreadable.
    const QString& path() const { return file_.path(); }
    QString problem() const { return file_.problem(); }

    // A book's bookmarks in the book's order.
    QList<Bookmark> bookmarks(const QString& book) const;
    // The title the book had when a bookmark or its place was last kept.
    QString title(const QString& book) const;
    // Each false with `error` in words when nothing was saved. Names and notes are kept cleaned.
    bool addBookmark(const QString& book, const QString& title, const Bookmark& bookmark,
                     QString* error);
    bool removeBookmark(const QString& book, int index, QString* error);
    // Gives bookmark `index` the name, note and colour of `changed` (its place stays).
    bool changeBookmark(const QString& book, int index, const Bookmark& changed, QString* error);

    bool remembersPlaces() const;
    // Turning it off forgets every remembered place.
    bool setRemembersPlaces(bool on, QString* error);
    std::optional<Place> place(const QString& book) const;
    bool setPlace(const QString& book, const QString& title, const Place& place, QString* error);
    // The book opens at its start again.
    bool forgetPlace(const QString& book, QString* error);
    // The bookmarks of a borrowed book as they last stood at the online library (the ones sent
    // to it or taken from it), while places are remembered: a bookmark missing at the library
    // that was in step with it was removed elsewhere, one missing here was removed here. Nothing
    // when the book was never in step; forgotten with the places.
    std::optional<QList<Place>> libraryBookmarks(const QString& book) const;
    bool setLibraryBookmarks(const QString& book, const QString& title, const QList<Place>& places,
                             QString* error);

    // The books opened last, by their locations, the latest first; kept only while places are
    // remembered, and forgotten with them.
    QStringList recentLocations() const;
    // The title of a book opened last, as it was when opened; empty when it had none.
    QString recentTitle(const QString& location) const;
    bool addRecentLocation(const QString& location, const QString& title, QString* error);
    bool removeRecentLocation(const QString& location, QString* error);
    static constexpr int kRecentKept = 8;

    // Where a damaged file was kept, once it was; empty until then.
    const QString& keptAside() const { return file_.keptAside(); }

    static constexpr int kVersion = 1;

  private:
    void load();
    bool save(QString* error);
    // Reads the file again under a lock, applies `change` to what it holds and writes it, so
    // that what another player saved meanwhile is kept; false with `error` when nothing was
    // saved (what is in memory then stays as it was).
    bool update(const std::function<void()>& change, QString* error);

    ReaderJsonFile file_;
    struct Book {
        QString title;
        QList<Bookmark> bookmarks;
        std::optional<Place> place;
        std::optional<QList<Place>> atLibrary;  // see libraryBookmarks()
    };
    // What the file holds, as last read and changed.
    struct State {
        QList<QPair<QString, Book>> books;  // in the order they were first stored
        bool remember = true;
        QStringList recent;
        QMap<QString, QString> recentTitles;  // location -> the book's title
    };
    State state_;
    Book* find(const QString& book);
    const Book* find(const QString& book) const;
    Book& findOrAdd(const QString& book, const QString& title);
};

}  // namespace orvalle
