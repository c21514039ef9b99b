/*
 * Joins the open book, the reading's position and the bookmark store, and answers in sentences
 * through said(). Actions on an existing mark take a fresh copy of the marks, find the mark in it,
 * then either move the session or ask the store to change its file. Once a change is stored,
 * changed() follows said(), so that a list can be read again; an index held from before it may
 * then mean another mark. exportTo() emits nothing and answers through its argument instead.
 */
#include "bookmarking.h"

#include "book.h"
#include "bookmark_colours.h"
#include "bookmark_export.h"
#include "reading.h"
#include "session.h"
#include "spoken.h"

#include <QFileInfo>

namespace orvalle {

namespace {

// A note in a list's row: its first line, cut short.
QString noteShown(const QString& note) {
    // A second line or an 81st character brings the dots: a single line of exactly 80 is shown
    // whole, while "One" and "Two" on two lines show as "One...".
    const QString first = note.section(QLatin1Char('\n'), 0, 0);
    return first.size() > 80 || first.size() < note.size() ? first.left(80) + QStringLiteral("...")
                                                           : first;
}

}  // namespace

// The four are held by reference and not owned, so they must outlive this object.
Bookmarking::Bookmarking(const Book& book, Reading& reading, Session& session, BookmarkStore& store,
                         QObject* parent)
    : QObject(parent), book_(book), reading_(reading), session_(session), store_(store) {}

QString Bookmarking::bookKey() const {
    return QString::fromStdString(book_.key);
}

QList<BookmarkStore::Bookmark> Bookmarking::marks() const {
    return store_.bookmarks(bookKey());
}

QString Bookmarking::place(const BookmarkStore::Bookmark& mark) const {
    const BookmarkStore::Place& at = mark.place;
    // The section is checked first, so that elapsed() and Spoken::place() are asked only about a
    // section the book has.
    if (at.section >= book_.size()) return tr("a place not in the book any more");
    return Spoken::place(book_, at.section, reading_.elapsed({at.section, at.clip, at.seconds}));
}

QString Bookmarking::row(const BookmarkStore::Bookmark& mark) const {
    // Name, section and time, colour, note: what tells marks apart comes first.
    const QString where = place(mark);
    QString text = mark.label;
    // A name that is itself the place, as change() gives a mark whose name was cleared, is not
    // followed by the same words again.
    if (!where.startsWith(mark.label)) text += QStringLiteral(", ") + where;
    if (!mark.colour.isEmpty()) text += QStringLiteral(", ") + bookmarkColourName(mark.colour);
    if (!mark.note.isEmpty()) text += tr(". Note: %1").arg(noteShown(mark.note));
    return text;
}

void Bookmarking::set() {
    // Empty both when what is open is not a book and when the reading has no position, so one
    // message serves both.
    const auto position = book_.isBook() ? reading_.position() : std::nullopt;
    if (!position) return emit said(tr("Start reading to set a bookmark."));
    const QString label = tr("%1, at %2")
                              .arg(Spoken::entryName(book_, position->section),
                                   Spoken::time(reading_.elapsedInSection()));
    QString error;
    if (!store_.addBookmark(bookKey(), QString::fromStdString(book_.title),
                            {{position->section, position->clip, position->at}, label}, &error))
        return emit said(error);
    QString text = tr("Bookmark set, %1.").arg(label);
    if (!store_.keptAside().isEmpty())
        text += tr(" The damaged bookmarks file was kept as %1.").arg(store_.keptAside());
    emit said(text);
    emit changed();
}

void Bookmarking::goTo(int index) {
    const QList<BookmarkStore::Bookmark> all = marks();
    if (index < 0 || index >= all.size()) return;
    const BookmarkStore::Place& at = all[index].place;
    if (!book_.isBook() || !session_.jumpTo({at.section, at.clip, at.seconds}))
        emit said(tr("This bookmark is not in the book any more."));
}

void Bookmarking::next(bool forward) {
    if (!book_.isBook()) return emit said(tr("Only a book has bookmarks."));
    const QList<BookmarkStore::Bookmark> all = marks();
    if (all.isEmpty()) return emit said(tr("This book has no bookmarks."));
    const auto position = reading_.position();
    // With no reading position the search starts from the selected section, or the first one, at 0
    // seconds into it.
    const std::size_t section =
        position ? position->section : session_.currentSection().value_or(0);
    const double here = position ? reading_.elapsed(*position) : 0;
    // Compared by their time into the section: a mark just passed is still "here" for a moment,
    // so that Previous Bookmark pressed twice goes to the one before.
    auto at = [&](const BookmarkStore::Bookmark& mark) {
        return reading_.elapsed({mark.place.section, mark.place.clip, mark.place.seconds});
    };
    auto after = [&](const BookmarkStore::Bookmark& mark) {
        // Another section decides by its index alone; seconds count only within the same one. With
        // `here` at 65.0, the next mark must lie beyond 65.5, so a mark just jumped to is not
        // found again through a small difference in position. The previous one must lie before
        // 63.0: for a mark at 60, pressing at 61.5 goes to the one before it, and pressing at 63
        // returns to 60.
        return mark.place.section != section ? mark.place.section > section : at(mark) > here + 0.5;
    };
    auto before = [&](const BookmarkStore::Bookmark& mark) {
        return mark.place.section != section ? mark.place.section < section : at(mark) < here - 2.0;
    };
    int found = -1;
    // The marks come in the book's order, so the first match going up, or the last one going down,
    // is the nearest.
    if (forward) {
        for (int i = 0; i < all.size() && found < 0; ++i)
            if (after(all[i])) found = i;
    } else {
        for (int i = static_cast<int>(all.size()) - 1; i >= 0 && found < 0; --i)
            if (before(all[i])) found = i;
    }
    if (found < 0)
        return emit said(forward ? tr("No more bookmarks after this place.")
                                 : tr("No more bookmarks before this place."));
    const BookmarkStore::Place& to = all[found].place;
    if (!session_.jumpTo({to.section, to.clip, to.seconds}))
        return emit said(tr("This bookmark is not in the book any more."));
    // The row is filled in last, so a "%1" in a name or note is not taken for a marker.
    emit said(tr("Bookmark %1 of %2: %3.").arg(found + 1).arg(all.size()).arg(row(all[found])));
}

void Bookmarking::remove(int index) {
    const QList<BookmarkStore::Bookmark> all = marks();
    if (index < 0 || index >= all.size()) return;
    QString error;
    if (!store_.removeBookmark(bookKey(), index, &error)) return emit said(error);
    // `all` is a copy from before the deletion, so the index still finds the deleted mark's name.
    emit said(tr("Bookmark deleted, %1.").arg(all[index].label));
    emit changed();
}

bool Bookmarking::change(int index, const QString& name, const QString& note,
                         const QString& colour) {
    const QList<BookmarkStore::Bookmark> all = marks();
    if (index < 0 || index >= all.size()) return false;
    BookmarkStore::Bookmark edited = all[index];
    // Cleaned here as well as in the store, so that a name of nothing but spaces counts as cleared
    // and the message below says the name as it is stored.
    edited.label = BookmarkStore::cleanName(name);
    // A name cleared is the mark's place again.
    if (edited.label.isEmpty()) edited.label = place(edited);
    edited.note = note;
    edited.colour = colour;
    QString error;
    if (!store_.changeBookmark(bookKey(), index, edited, &error)) {
        emit said(error);
        return false;
    }
    emit said(tr("Bookmark saved, %1.").arg(edited.label));
    emit changed();
    return true;
}

// `said` here is the argument, which hides the signal of that name; it is set on success and
// failure alike and must not be null.
bool Bookmarking::exportTo(const QString& path, bool html, QString* said) const {
    QList<ExportedBookmark> exported;
    for (const BookmarkStore::Bookmark& mark : marks())
        exported.append({mark.label, place(mark), bookmarkColourName(mark.colour), mark.note});
    const QString title = QString::fromStdString(book_.title).trimmed();
    const QString contents =
        html ? BookmarkExport::html(title, QString::fromStdString(book_.language), exported)
             : BookmarkExport::text(title, exported);
    QString error;
    const bool written = BookmarkExport::write(path, contents, &error);
    *said = written
                ? tr("%n bookmark(s) exported to %1.", nullptr, static_cast<int>(exported.size()))
                      .arg(QFileInfo(path).fileName())
                : error;
    return written;
}

}  // namespace orvalle
