// Books borrowed from an online library: File > Online Library, and the reading place and the
// bookmarks of a borrowed book kept at the library too (its lastmark and bookmarks), so that it
// opens where the reader left it on another machine. They go to the library when the player keeps
// them, and only then: with Remember My Place off, the library is told nothing either.
#include "choices.h"
#include "clock_values.h"
#include "frm_cd.h"
#include "library_dialog.h"
#include "online_library.h"
#include "secret_store.h"
#include "spoken.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

namespace orvalle {

using quillo::platform::LibraryError;
using quillo::platform::LibraryLastmark;
using quillo::platform::OnlineLibrary;

namespace {

// "hh:mm:ss.fff", as the library keeps a time offset.
QString clockText(double seconds) {
    const qint64 ms = std::llround(std::max(0.0, seconds) * 1000);
    return QStringLiteral("%1:%2:%3.%4")
        .arg(ms / 3600000, 2, 10, QChar(u'0'))
        .arg(ms / 60000 % 60, 2, 10, QChar(u'0'))
        .arg(ms / 1000 % 60, 2, 10, QChar(u'0'))
        .arg(ms % 1000, 3, 10, QChar(u'0'));
}

}  // namespace

void FrmCD::showOnlineLibrary() {
    if (libraryDialog_) {
        libraryDialog_->raise();
        libraryDialog_->activateWindow();
        return;
    }
    auto* dialog = new LibraryDialog(*choices_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    libraryDialog_ = dialog;
    if (options_.printStatus)
        connect(dialog, &LibraryDialog::said, this, [](const QString& text) {
            std::printf("%s\n", text.toUtf8().constData());
            std::fflush(stdout);
        });
    connect(dialog, &LibraryDialog::downloaded, this,
            [this](const QString& title) { sayOnceActive(tr("%1 downloaded.").arg(title)); });
    connect(dialog, &LibraryDialog::openBook, this,
            [this](const QString& folder) { openWhenActive(folder); });
    connect(dialog, &LibraryDialog::bookReturned, this, [this](const QString& folder) {
        // A book given back is no longer one to open again.
        QString error;
        for (const QString& location : bookmarks_->recentLocations())
            if (location == folder || location.startsWith(folder + u'/'))
                bookmarks_->removeRecentLocation(location, &error);
        if (libraryBook_ && libraryBook_->folder == folder) {
            if (reading_.sounding()) Stop();
            libraryBook_.reset();
        }
    });
    dialog->open();
}

LibraryDialog* FrmCD::libraryDialog() const {
    return libraryDialog_;
}

void FrmCD::libraryBookOpened(const QString& location) {
    libraryBook_.reset();
    const QString address = choices_->libraryAddress();
    const QString user = choices_->libraryUser();
    if (address.isEmpty() || user.isEmpty() || !book_.isBook()) return;
    // A book of the library is a folder of its own in the library's folder.
    const QString shelf = QDir::cleanPath(quillo::platform::libraryFolder(QUrl(address)));
    const QString path = QDir::cleanPath(QFileInfo(location).absoluteFilePath());
    if (!path.startsWith(shelf + u'/')) return;
    const QString folderName = path.mid(shelf.size() + 1).section(u'/', 0, 0);
    libraryBook_ = LibraryBook{address,
                               user,
                               QUrl::fromPercentEncoding(folderName.toUtf8()),
                               shelf + u'/' + folderName,
                               {}};
    if (!bookmarks_->remembersPlaces()) return;
    const std::string key = book_.key;
    withLibraryAccount([this, key](OnlineLibrary* library) {
        if (!libraryBook_ || book_.key != key) return;
        library->bookmarks(libraryBook_->id,
                           [this, key](const LibraryLastmark& mark,
                                       const QList<quillo::platform::LibraryBookmark>& marks,
                                       const LibraryError& e) {
                               if (!libraryBook_ || book_.key != key) return;
                               // A book the library holds nothing for has nothing to merge.
                               if (e && e.fault != QLatin1String("invalidParameterFault")) return;
                               libraryBook_->merged = true;
                               if (mark.isSet()) {
                                   libraryBook_->lastmark = mark;
                                   takeLastmark(mark);
                               }
                               takeLibraryBookmarks(marks, !e);
                           });
    });
}

void FrmCD::takeLibraryBookmarks(const QList<quillo::platform::LibraryBookmark>& marks, bool kept) {
    const QString key = bookKey(), title = QString::fromStdString(book_.title);
    const auto near = [this](const Reading::Position& a, const Reading::Position& b) {
        return a.section == b.section && std::abs(reading_.elapsed(a) - reading_.elapsed(b)) < 1;
    };
    const auto position = [](const BookmarkStore::Place& place) {
        return Reading::Position{place.section, place.clip, place.seconds};
    };
    const auto nearAny = [&](const QList<BookmarkStore::Place>& places,
                             const Reading::Position& at) {
        return std::any_of(places.begin(), places.end(), [&](const BookmarkStore::Place& place) {
            return near(position(place), at);
        });
    };
    // The library's bookmarks as they stood the last time this machine was in step with it. A
    // library that keeps nothing for the book (a loan begun anew) removes nothing here.
    const std::optional<QList<BookmarkStore::Place>> before =
        kept ? bookmarks_->libraryBookmarks(key) : std::nullopt;
    const auto wasInStep = [&](const Reading::Position& at) {
        return before && nearAny(*before, at);
    };
    QList<BookmarkStore::Place> atLibrary;
    for (const auto& mark : marks)
        if (const auto at = libraryPlace(mark.place))
            atLibrary.append({at->section, at->clip, at->at});
    QString error;
    // A bookmark in step with the library before and gone from it now was removed elsewhere.
    int removed = 0;
    QList<BookmarkStore::Place> here;  // the reader's bookmarks, as they are after the merge
    const QList<BookmarkStore::Bookmark> own = bookmarks_->bookmarks(key);
    for (qsizetype i = own.size() - 1; i >= 0; --i) {
        const Reading::Position at = position(own.at(i).place);
        if (wasInStep(at) && !nearAny(atLibrary, at) &&
            bookmarks_->removeBookmark(key, static_cast<int>(i), &error))
            ++removed;
        else
            here.append(own.at(i).place);
    }
    // One at the library and not here joins the reader's own, unless it was removed here since.
    int added = 0;
    for (const auto& mark : marks) {
        const auto at = libraryPlace(mark.place);
        if (!at || wasInStep(*at) || nearAny(here, *at)) continue;
        BookmarkStore::Bookmark bookmark{{at->section, at->clip, at->at}, mark.label, mark.note};
        if (bookmark.label.trimmed().isEmpty()) bookmark.label = bookmarkPlace(bookmark);
        if (bookmarks_->addBookmark(key, title, bookmark, &error)) {
            ++added;
            here.append(bookmark.place);
        }
    }
    bookmarks_->setLibraryBookmarks(key, title, atLibrary, &error);
    QStringList said;
    if (added > 0) said << tr("%n bookmark(s) from the library.", "", added);
    if (removed > 0) said << tr("%n bookmark(s) removed, as at the library.", "", removed);
    if (said.isEmpty()) return;
    showBookmarkMarks();
    setStatusText(said.join(u' '), Announce::Always);
}

std::optional<Reading::Position> FrmCD::libraryPlace(const LibraryLastmark& mark) {
    const QString wanted = mark.uri.section(u'#', 0, 0);
    const QString fragment = mark.uri.section(u'#', 1);
    std::optional<std::size_t> section;
    for (std::size_t i = 0; i < book_.size() && !section; ++i)
        if (libraryHref(i) == mark.uri) section = i;
    for (std::size_t i = 0; i < book_.size() && !section && fragment.isEmpty(); ++i)
        if (libraryHref(i).section(u'#', 0, 0) == wanted) section = i;
    if (!section) return std::nullopt;
    const double seconds = quillo::parseClockValue(mark.timeOffset.toStdString()).value_or(0);
    return reading_.at(*section, seconds).value_or(Reading::Position{*section, 0, 0});
}

void FrmCD::withLibraryAccount(std::function<void(OnlineLibrary*)> use) {
    if (!libraryBook_) return;
    if (libraryAccount_ && libraryAccount_->address() == QUrl(libraryBook_->address))
        return use(libraryAccount_.get());
    const QString address = libraryBook_->address, user = libraryBook_->user;
    SecretStore::lookup(
        address, user, this, [this, address, user, use](const QString& password, const QString&) {
            // Without a password kept, the place stays on this machine.
            if (password.isEmpty() || !libraryBook_ || libraryBook_->address != address) return;
            libraryAccount_ = std::make_unique<OnlineLibrary>(QUrl(address), user, password);
            libraryAccount_->allowPlainHttp(choices_->plainHttpConfirmed(address));
            use(libraryAccount_.get());
        });
}

void FrmCD::takeLastmark(const LibraryLastmark& mark) {
    // Only before the reader has begun to read: a place taken afterwards would be a jump.
    if (reading_.sounding() || (reading_.position() && !reading_.standing())) return;
    const auto found = libraryPlace(mark);
    if (!found) return;
    const Reading::Position at = *found;
    if (startAt_ && startAt_->section == at.section &&
        std::abs(reading_.elapsed(*startAt_) - reading_.elapsed(at)) < 1)
        return;
    select(static_cast<int>(at.section));
    startAt_ = at;
    reading_.standAt(at);
    setStatusText(
        tr("The library's place: resuming at %1, %2, paused. Space reads on.")
            .arg(Spoken::entryName(book_, at.section), Spoken::time(reading_.elapsed(at))),
        Announce::Always);
}

LibraryLastmark FrmCD::libraryMark(const Reading::Position& at) {
    LibraryLastmark mark;
    mark.uri = libraryHref(at.section);
    mark.ncxRef = mark.uri;
    mark.timeOffset = clockText(reading_.elapsed(at));
    return mark;
}

QString FrmCD::libraryHref(std::size_t section) const {
    if (!libraryBook_ || section >= book_.size()) return {};
    const QUrl href(QString::fromStdString(book_.entries[section].href));
    const QString path = href.isLocalFile() ? href.toLocalFile() : href.path();
    const QString relative = QDir(libraryBook_->folder).relativeFilePath(path);
    return href.hasFragment() ? relative + u'#' + href.fragment() : relative;
}

void FrmCD::sendToLibrary() {
    if (!libraryBook_ || !bookmarks_->remembersPlaces()) return;
    LibraryLastmark mark = libraryBook_->lastmark;
    if (const auto position = reading_.position(); position && position->section < book_.size())
        mark = libraryMark(*position);
    // The bookmarks go once the library's have been taken in, in place of all it holds; till
    // then only the place goes, beside what it holds.
    QList<quillo::platform::LibraryBookmark> marks;
    QList<BookmarkStore::Place> places;  // where the marks sent are here
    QString sent = mark.uri + u' ' + mark.timeOffset;
    if (libraryBook_->merged) {
        for (const BookmarkStore::Bookmark& own : bookmarks_->bookmarks(bookKey())) {
            if (own.place.section >= book_.size()) continue;
            const LibraryLastmark at =
                libraryMark({own.place.section, own.place.clip, own.place.seconds});
            marks.append({at, own.label, own.note});
            places.append(own.place);
            sent += u'\n' + at.uri + u' ' + at.timeOffset + u' ' + own.label + u' ' + own.note;
        }
    }
    if (sent == libraryBook_->sent || (!mark.isSet() && !libraryBook_->merged)) return;
    libraryBook_->sent = sent;
    libraryBook_->lastmark = mark;
    const QString id = libraryBook_->id;
    const QString title = QString::fromStdString(book_.title);
    const bool replaceAll = libraryBook_->merged;
    ++lastmarksPending_;
    QPointer<FrmCD> self(this);
    auto once = std::make_shared<bool>(false);
    auto answered = [self, once] {
        if (!self || std::exchange(*once, true)) return;
        if (--self->lastmarksPending_ == 0 && self->closingLoop_) self->closingLoop_->quit();
    };
    // What the library holds once a whole set is taken: in step with it from then on.
    auto inStep = [self, key = bookKey(), title, places, replaceAll] {
        QString error;
        if (self && replaceAll) self->bookmarks_->setLibraryBookmarks(key, title, places, &error);
    };
    withLibraryAccount(
        [id, title, mark, marks, replaceAll, answered, inStep](OnlineLibrary* library) {
            // Nothing is said either way: the place and the bookmarks are kept here too.
            library->setBookmarks(id, title, mark, marks, replaceAll,
                                  [answered, inStep](const LibraryError& e) {
                                      if (!e) inStep();
                                      answered();
                                  });
        });
    // Without a password kept there is no account, and nothing goes: not waited for long.
    QTimer::singleShot(libraryAccount_ ? 35000 : 4000, this, answered);
}

void FrmCD::waitForLastmark() {
    // The window is gone from the screen already; the place the reader closed the book at
    // reaches the library, or a few seconds pass.
    if (lastmarksPending_ <= 0) return;
    QEventLoop loop;
    closingLoop_ = &loop;
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
    closingLoop_ = nullptr;
}

}  // namespace orvalle
