/*
 * Keeps bookmarks, remembered places and recent books in memory as state_, a copy of one JSON
 * file. Questions are answered from that copy, so what another player saved shows here only after
 * an update() that succeeds. Changes that reach the file go through update(), which locks it,
 * reads it again, runs a small function on the fresh state and saves, or puts the old state back.
 * Such a function must therefore look its book up again: a pointer from find() taken before
 * update() points into a state that has been replaced.
 */
#include "bookmarks.h"

#include "reader_files.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLockFile>
#include <QStandardPaths>

#include <algorithm>

namespace orvalle {

namespace {

constexpr const char* kFormat = "orvalle-daisy bookmarks";
// The largest bookmarks file read.
constexpr qint64 kLargestFile = 16 * 1024 * 1024;

// The casts are needed because QJsonValue has no constructor for std::size_t, and the call would
// be ambiguous.
QJsonObject placeJson(const BookmarkStore::Place& place) {
    return {{"section", static_cast<qint64>(place.section)},
            {"clip", static_cast<qint64>(place.clip)},
            {"seconds", place.seconds}};
}

std::optional<BookmarkStore::Place> placeFrom(const QJsonValue& value) {
    // Anything but an object gives an empty one here, which then fails the check for three
    // numbers.
    const QJsonObject object = value.toObject();
    if (!object.value("section").isDouble() || !object.value("clip").isDouble() ||
        !object.value("seconds").isDouble())
        return std::nullopt;
    const double section = object.value("section").toDouble();
    const double clip = object.value("clip").toDouble();
    const double seconds = object.value("seconds").toDouble();
    // The range is checked before the casts, since turning a negative or huge double into
    // std::size_t is undefined. An index with a fraction is cut, not refused: section 2.7 becomes
    // 2.
    if (section < 0 || clip < 0 || seconds < 0 || section > 1e9 || clip > 1e9 || seconds > 1e9)
        return std::nullopt;
    return BookmarkStore::Place{static_cast<std::size_t>(section), static_cast<std::size_t>(clip),
                                seconds};
}

// Where a bookmark at `place` goes among `marks`, which are in the book's order: after those at
// the same place.
qsizetype orderedPosition(const QList<BookmarkStore::Bookmark>& marks,
                          const BookmarkStore::Place& place) {
    // The search is binary, so `marks` must already be sorted; load() and addBookmark() keep them
    // so by inserting only where this says. In one clip with marks at 10, 20, 20 and 30 seconds, a
    // new one at 20 gets index 3, before the 30.
    return std::upper_bound(marks.begin(), marks.end(), place,
                            [](const BookmarkStore::Place& at,
                               const BookmarkStore::Bookmark& mark) { return at < mark.place; }) -
           marks.begin();
}

// Note and colour are left out on purpose of the comparison: a mark whose note another player
// edited meanwhile is still found. Two marks with the same place and name count as one and the
// same, and the callers take the first.
bool sameMark(const BookmarkStore::Bookmark& a, const BookmarkStore::Bookmark& b) {
    return a.place == b.place && a.label == b.label;
}

}  // namespace

// These words are what the file holds, so they are not translated. load() clears a colour that is
// not in this list, so renaming one here would take it from the marks already saved with it.
const QStringList& BookmarkStore::colours() {
    static const QStringList names{QStringLiteral("yellow"), QStringLiteral("green"),
                                   QStringLiteral("blue"), QStringLiteral("red"),
                                   QStringLiteral("purple")};
    return names;
}

QString BookmarkStore::cleanName(const QString& name) {
    // Spaces at both ends go too, so "Chapter", a tab, "2" and a line break become "Chapter 2". A
    // name of nothing but spaces comes out empty, which changeBookmark() and its caller treat as
    // no name given.
    QString clean = name;
    for (QChar& c : clean)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return clean.simplified();
}

QString BookmarkStore::cleanNote(const QString& note) {
    QString clean;
    clean.reserve(note.size());
    for (const QChar c : note) {
        // A line ending of carriage return and line feed is kept as the line feed alone, the one
        // character that the export and the list rows split notes on.
        if (c == QLatin1Char('\r')) continue;
        if (c.category() != QChar::Other_Control || c == QLatin1Char('\n') ||
            c == QLatin1Char('\t'))
            clean.append(c);
    }
    return clean.trimmed();
}

namespace {

QString defaultPath(const QString& path) {
    return !path.isEmpty()
               ? path
               : QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                     .filePath(QStringLiteral("orvalle-daisy/bookmarks.json"));
}

// The messages are told apart by their position, so their order must stay that of the fields of
// ReaderJsonFile::Words. The markers are left unfilled here. The 16 MiB named in the third is
// kLargestFile written out, and the two must change together.
ReaderJsonFile::Words words() {
    return {
        QObject::tr("The bookmarks file %1 is a link to another file, so nothing is saved to it."),
        QObject::tr("The bookmarks file %1 cannot be read: %2."),
        QObject::tr(
            "The bookmarks file %1 is larger than 16 MiB, so it is not read and nothing is saved "
            "to it."),
        QObject::tr(
            "The bookmarks file %1 is damaged; it will be kept aside when a bookmark is saved."),
        QObject::tr(
            "The bookmarks file was written by a newer version of the player; nothing is saved to "
            "it."),
        QObject::tr("The bookmarks file %1 is in use by another player, so nothing was saved."),
        QObject::tr("The damaged bookmarks file %1 could not be kept aside, so nothing was saved."),
        QObject::tr("Bookmarks cannot be saved in %1: %2."),
        QObject::tr(
            "Bookmarks cannot be saved in %1: the file could not be written whole (is the disc "
            "full?)."),
    };
}

}  // namespace

BookmarkStore::BookmarkStore(QString path)
    : file_(defaultPath(path), kFormat, kVersion, kLargestFile, words()) {
    load();
}

void BookmarkStore::load() {
    const QJsonObject root = file_.read();
    // With a problem in the file, state_ stays as it was before the call: the defaults, since both
    // the constructor and update() call this with a fresh one.
    if (!file_.problem().isEmpty()) return;
    // Places are remembered unless the reader turned that off.
    state_.remember = root.value("rememberPlace").toBool(true);
    // Entries that are empty or not strings are passed over and do not count towards the limit, so
    // the first eight usable ones are kept.
    for (const QJsonValue& value : root.value("recent").toArray())
        if (value.isString() && !value.toString().isEmpty() && state_.recent.size() < kRecentKept)
            state_.recent.append(value.toString());
    const QJsonObject titles = root.value("recentTitles").toObject();
    // Titles are looked up by the locations just kept, so a title whose location is not in the
    // list is dropped.
    for (const QString& location : std::as_const(state_.recent))
        if (const QString title = titles.value(location).toString(); !title.isEmpty())
            state_.recentTitles.insert(location, title);
    const QJsonObject books = root.value("books").toObject();
    for (auto at = books.begin(); at != books.end(); ++at) {
        const QJsonObject entry = at.value().toObject();
        Book book;
        book.title = entry.value("title").toString();
        for (const QJsonValue& value : entry.value("bookmarks").toArray()) {
            // A bookmark that cannot be read is passed over, and the others kept.
            const QJsonObject mark = value.toObject();
            const auto place = placeFrom(value);
            if (!place) continue;
            QString colour = mark.value("colour").toString();
            // An unknown colour costs the mark its colour only, not its place, name or note.
            if (!colours().contains(colour)) colour.clear();
            // Kept in the book's order, whatever order an older file has them in.
            book.bookmarks.insert(orderedPosition(book.bookmarks, *place),
                                  {*place, cleanName(mark.value("label").toString()),
                                   cleanNote(mark.value("note").toString()), colour});
        }
        book.place = placeFrom(entry.value("place"));
        // An empty array and no array differ: the first means the book was in step with the
        // library and had no bookmarks there, the second that it was never in step. save() writes
        // the array whenever atLibrary is set, even if empty, to keep the two apart.
        if (entry.value("library").isArray()) {
            book.atLibrary.emplace();
            for (const QJsonValue& value : entry.value("library").toArray())
                if (const auto place = placeFrom(value)) book.atLibrary->append(*place);
        }
        state_.books.append({at.key(), book});
    }
}

bool BookmarkStore::save(QString* error) {
    QJsonObject books;
    for (const auto& [key, book] : state_.books) {
        QJsonArray marks;
        for (const Bookmark& mark : book.bookmarks) {
            QJsonObject object = placeJson(mark.place);
            object.insert("label", mark.label);
            if (!mark.note.isEmpty()) object.insert("note", mark.note);
            if (!mark.colour.isEmpty()) object.insert("colour", mark.colour);
            marks.append(object);
        }
        QJsonObject entry{{"title", book.title}, {"bookmarks", marks}};
        if (book.place) entry.insert("place", placeJson(*book.place));
        if (book.atLibrary) {
            QJsonArray places;
            for (const Place& place : *book.atLibrary) places.append(placeJson(place));
            entry.insert("library", places);
        }
        // A book with nothing left to keep is not written, and its title goes with it: for
        // example, one whose last mark was removed and which has neither a place nor a library
        // list.
        if (!marks.isEmpty() || book.place || book.atLibrary) books.insert(key, entry);
    }
    QJsonObject root{{"books", books}};
    root.insert("rememberPlace", state_.remember);
    // While remembering is off the list is not written, even if state_ holds one.
    if (state_.remember && !state_.recent.isEmpty()) {
        root.insert("recent", QJsonArray::fromStringList(state_.recent));
        // Beside the list, so that what reads "recent" as locations reads it still.
        QJsonObject titles;
        for (const QString& location : std::as_const(state_.recent))
            if (state_.recentTitles.contains(location))
                titles.insert(location, state_.recentTitles.value(location));
        if (!titles.isEmpty()) root.insert("recentTitles", titles);
    }
    return file_.write(root, error);
}

// The pointer leads into state_.books, so it holds good only until a book is added or the state is
// replaced.
BookmarkStore::Book* BookmarkStore::find(const QString& book) {
    for (auto& entry : state_.books)
        if (entry.first == book) return &entry.second;
    return nullptr;
}

const BookmarkStore::Book* BookmarkStore::find(const QString& book) const {
    for (const auto& entry : state_.books)
        if (entry.first == book) return &entry.second;
    return nullptr;
}

BookmarkStore::Book& BookmarkStore::findOrAdd(const QString& book, const QString& title) {
    if (Book* found = find(book)) {
        // The title is refreshed on a known book too, so title() gives the latest one passed in
        // with a stored change.
        found->title = title;
        return *found;
    }
    state_.books.append({book, Book{title, {}, std::nullopt, std::nullopt}});
    return state_.books.back().second;
}

QList<BookmarkStore::Bookmark> BookmarkStore::bookmarks(const QString& book) const {
    const Book* found = find(book);
    return found != nullptr ? found->bookmarks : QList<Bookmark>();
}

QString BookmarkStore::title(const QString& book) const {
    const Book* found = find(book);
    return found != nullptr ? found->title : QString();
}

bool BookmarkStore::update(const std::function<void()>& change, QString* error) {
    // One player at a time reads, changes and writes the file: another's bookmarks and places,
    // saved meanwhile, are kept. Where no lock can be made at all (no folder), the writing
    // below says what is wrong.
    QLockFile lock(file_.path() + QStringLiteral(".lock"));
    // The lock is held until `lock` goes out of scope on return, so it covers the reading, the
    // change and the writing.
    if (!file_.lock(lock, error)) return false;
    // Both the marks and the file's own state are set aside, since load() changes both. state_
    // must be emptied first because load() appends to its lists: without that, each book would be
    // there twice.
    const State before = state_;
    const ReaderJsonFile::State file = file_.state();
    state_ = {};
    load();
    // The change is not run on a file that is to be left alone; save() is still called, and its
    // answer is the caller's.
    if (!file_.leftAlone()) change();
    if (save(error)) return true;
    // Nothing reached the file, so memory goes back to what it was, and the caller may go on using
    // the marks it showed before.
    state_ = before;
    file_.restore(file);
    return false;
}

bool BookmarkStore::addBookmark(const QString& book, const QString& title, const Bookmark& bookmark,
                                QString* error) {
    // Cleaned before the lock is taken, so what goes into memory is the same as what load() would
    // make of it later.
    Bookmark kept = bookmark;
    kept.label = cleanName(bookmark.label);
    kept.note = cleanNote(bookmark.note);
    if (!colours().contains(kept.colour)) kept.colour.clear();
    return update(
        [&] {
            // The book is added here if this is its first bookmark. A second mark at the same
            // place is not refused; it goes after the first.
            QList<Bookmark>& marks = findOrAdd(book, title).bookmarks;
            marks.insert(orderedPosition(marks, kept.place), kept);
        },
        error);
}

bool BookmarkStore::changeBookmark(const QString& book, int index, const Bookmark& changed,
                                   QString* error) {
    const Book* found = find(book);
    // The index is checked against the marks in memory, the same ones bookmarks() gave the caller,
    // and not against the file as read again.
    if (found == nullptr || index < 0 || index >= found->bookmarks.size()) return false;
    // Known by what it is: another player may have added marks before it meanwhile.
    const Bookmark before = found->bookmarks.at(index);
    const QString name = cleanName(changed.label);
    const QString note = cleanNote(changed.note);
    const QString colour = colours().contains(changed.colour) ? changed.colour : QString();
    return update(
        [&] {
            if (Book* entry = find(book)) {
                for (Bookmark& mark : entry->bookmarks) {
                    if (!sameMark(mark, before)) continue;
                    // The place is never touched, so the list stays sorted without moving the
                    // mark. An empty name leaves the old one standing.
                    mark.label = name.isEmpty() ? before.label : name;
                    mark.note = note;
                    mark.colour = colour;
                    break;
                }
            }
        },
        error);
}

bool BookmarkStore::removeBookmark(const QString& book, int index, QString* error) {
    const Book* found = find(book);
    if (found == nullptr || index < 0 || index >= found->bookmarks.size()) return false;
    // Known by what it is: another player may have added marks before it meanwhile.
    const Bookmark removed = found->bookmarks.at(index);
    return update(
        [&] {
            if (Book* entry = find(book)) {
                for (int i = 0; i < entry->bookmarks.size(); ++i) {
                    // The loop must end after the removal: the indexes behind it have shifted, and
                    // a second mark just like it is to stay.
                    if (sameMark(entry->bookmarks[i], removed)) {
                        entry->bookmarks.removeAt(i);
                        break;
                    }
                }
            }
        },
        error);
}

bool BookmarkStore::remembersPlaces() const {
    return state_.remember;
}

bool BookmarkStore::setRemembersPlaces(bool on, QString* error) {
    if (on == state_.remember) return true;
    // Never turned on, nothing stored: there is nothing to write either.
    if (!on && !QFile::exists(file_.path())) {
        state_.remember = false;
        return true;
    }
    return update(
        [&] {
            state_.remember = on;
            // Turned off: nothing of where the reader was is kept.
            if (on) return;
            // Bookmarks are not places in this sense and stay. A book that had only a place is
            // then left out by save().
            for (auto& entry : state_.books) {
                entry.second.place.reset();
                entry.second.atLibrary.reset();
            }
            state_.recent.clear();
            state_.recentTitles.clear();
        },
        error);
}

QStringList BookmarkStore::recentLocations() const {
    return state_.remember ? state_.recent : QStringList();
}

QString BookmarkStore::recentTitle(const QString& location) const {
    return state_.recentTitles.value(location);
}

bool BookmarkStore::addRecentLocation(const QString& location, const QString& title,
                                      QString* error) {
    if (!state_.remember || location.isEmpty()) return true;  // not asked for: nothing stored
    // Opening the latest book again under the same title changes nothing, so the file is not
    // written.
    if (!state_.recent.isEmpty() && state_.recent.first() == location &&
        state_.recentTitles.value(location) == title)
        return true;
    return update(
        [&] {
            // An old entry is taken out before the new one goes in front, so a location is never
            // listed twice: with A, B, C stored, opening C gives C, A, B. Its title is replaced,
            // or dropped when the new one is empty. A ninth location pushes out the last, and its
            // title with it, so that the titles do not pile up.
            state_.recent.removeAll(location);
            state_.recent.prepend(location);
            state_.recentTitles.remove(location);
            if (!title.isEmpty()) state_.recentTitles.insert(location, title);
            while (state_.recent.size() > kRecentKept)
                state_.recentTitles.remove(state_.recent.takeLast());
        },
        error);
}

bool BookmarkStore::removeRecentLocation(const QString& location, QString* error) {
    if (!state_.recent.contains(location)) return true;
    return update(
        [&] {
            state_.recent.removeAll(location);
            state_.recentTitles.remove(location);
        },
        error);
}

std::optional<BookmarkStore::Place> BookmarkStore::place(const QString& book) const {
    const Book* found = find(book);
    // A place still in memory is not given out while remembering is off.
    return state_.remember && found != nullptr ? found->place : std::nullopt;
}

bool BookmarkStore::setPlace(const QString& book, const QString& title, const Place& place,
                             QString* error) {
    if (!state_.remember) return true;  // not asked for: nothing stored
    // Compared with the place in memory, to the exact second value, so that a reading that has not
    // moved does not lock and rewrite the file.
    if (const Book* found = find(book); found != nullptr && found->place == place) return true;
    // Kept only while the file still asks for places (another player may have turned it off).
    return update(
        [&] {
            if (state_.remember) findOrAdd(book, title).place = place;
        },
        error);
}

std::optional<QList<BookmarkStore::Place>> BookmarkStore::libraryBookmarks(
    const QString& book) const {
    const Book* found = find(book);
    return state_.remember && found != nullptr ? found->atLibrary : std::nullopt;
}

bool BookmarkStore::setLibraryBookmarks(const QString& book, const QString& title,
                                        const QList<Place>& places, QString* error) {
    if (!state_.remember) return true;
    // An unset list is not equal to an empty one, so the first empty list for a book is still
    // written and marks it as in step with the library.
    if (const Book* found = find(book); found != nullptr && found->atLibrary == places) return true;
    return update(
        [&] {
            if (state_.remember) findOrAdd(book, title).atLibrary = places;
        },
        error);
}

bool BookmarkStore::forgetPlace(const QString& book, QString* error) {
    // No place in memory counts as done, and the file is not touched.
    if (const Book* found = find(book); found == nullptr || !found->place) return true;
    return update(
        [&] {
            // Looked up without adding, so that forgetting does not create an entry; the book's
            // bookmarks and library list stay.
            if (Book* found = find(book)) found->place.reset();
        },
        error);
}

}  // namespace orvalle
