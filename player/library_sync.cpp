#include "library_sync.h"

#include "choices.h"
#include "clock_values.h"
#include "library_accounts.h"
#include "reader_files.h"
#include "secret_store.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvalle {

using quillo::platform::LibraryBookmark;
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

void secretStoreLookup(const QString& address, const QString& user, QObject* context,
                       std::function<void(const QString& password)> found) {
    SecretStore::lookup(address, user, context,
                        [found](const QString& password, const QString&) { found(password); });
}

}  // namespace

LibrarySync::LibrarySync(const Book& book, Reading& reading, BookmarkStore& bookmarks,
                         ReaderChoices& choices, LibraryAccounts& accounts,
                         std::function<QString(const BookmarkStore::Bookmark&)> name,
                         PasswordLookup lookup, QObject* parent)
    : QObject(parent),
      book_(book),
      reading_(reading),
      bookmarks_(bookmarks),
      choices_(choices),
      accounts_(accounts),
      name_(std::move(name)),
      lookup_(lookup ? std::move(lookup) : PasswordLookup(secretStoreLookup)) {}

LibrarySync::~LibrarySync() = default;

void LibrarySync::bookOpened(const QString& location) {
    borrowed_.reset();
    const QString address = choices_.libraryAddress();
    const QString user = choices_.libraryUser();
    if (address.isEmpty() || user.isEmpty() || !book_.isBook()) return;
    // A book of the library is a folder of its own in the library's folder.
    const QString shelf =
        QDir::cleanPath(quillo::platform::libraryFolder(borrowedBooksFolder(), QUrl(address)));
    const QString path = QDir::cleanPath(QFileInfo(location).absoluteFilePath());
    if (!path.startsWith(shelf + u'/')) return;
    const QString folderName = path.mid(shelf.size() + 1).section(u'/', 0, 0);
    borrowed_ = LibraryBook{address,
                            user,
                            QUrl::fromPercentEncoding(folderName.toUtf8()),
                            shelf + u'/' + folderName,
                            {}};
    if (!bookmarks_.remembersPlaces()) return;
    const std::string key = book_.key;
    withAccount([this, key](OnlineLibrary* library) {
        if (!borrowed_ || book_.key != key) return;
        library->bookmarks(borrowed_->id, [this, key](const LibraryLastmark& mark,
                                                      const QList<LibraryBookmark>& marks,
                                                      const LibraryError& e) {
            if (!borrowed_ || book_.key != key) return;
            // A book the library holds nothing for has nothing to merge.
            if (e && e.fault != QLatin1String("invalidParameterFault")) return;
            borrowed_->merged = true;
            if (mark.isSet()) {
                borrowed_->lastmark = mark;
                // Only before the reader has begun to read: a place taken afterwards would be
                // a jump.
                const auto found = placeOf(mark);
                if (found && !reading_.sounding() && (!reading_.position() || reading_.standing()))
                    emit placeFound(*found);
            }
            merge(marks, !e);
        });
    });
}

bool LibrarySync::bookReturned(const QString& folder) {
    if (!borrowed_ || borrowed_->folder != folder) return false;
    borrowed_.reset();
    return true;
}

void LibrarySync::merge(const QList<LibraryBookmark>& marks, bool kept) {
    const QString key = this->key(), title = QString::fromStdString(book_.title);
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
        kept ? bookmarks_.libraryBookmarks(key) : std::nullopt;
    const auto wasInStep = [&](const Reading::Position& at) {
        return before && nearAny(*before, at);
    };
    QList<BookmarkStore::Place> atLibrary;
    for (const auto& mark : marks)
        if (const auto at = placeOf(mark.place)) atLibrary.append({at->section, at->clip, at->at});
    QString error;
    // A bookmark in step with the library before and gone from it now was removed elsewhere.
    int removed = 0;
    QList<BookmarkStore::Place> here;  // the reader's bookmarks, as they are after the merge
    const QList<BookmarkStore::Bookmark> own = bookmarks_.bookmarks(key);
    for (qsizetype i = own.size() - 1; i >= 0; --i) {
        const Reading::Position at = position(own.at(i).place);
        if (wasInStep(at) && !nearAny(atLibrary, at) &&
            bookmarks_.removeBookmark(key, static_cast<int>(i), &error))
            ++removed;
        else
            here.append(own.at(i).place);
    }
    // One at the library and not here joins the reader's own, unless it was removed here since.
    int added = 0;
    for (const auto& mark : marks) {
        const auto at = placeOf(mark.place);
        if (!at || wasInStep(*at) || nearAny(here, *at)) continue;
        BookmarkStore::Bookmark bookmark{{at->section, at->clip, at->at}, mark.label, mark.note};
        if (bookmark.label.trimmed().isEmpty()) bookmark.label = name_(bookmark);
        if (bookmarks_.addBookmark(key, title, bookmark, &error)) {
            ++added;
            here.append(bookmark.place);
        }
    }
    bookmarks_.setLibraryBookmarks(key, title, atLibrary, &error);
    QStringList said;
    if (added > 0) said << tr("%n bookmark(s) from the library.", "", added);
    if (removed > 0) said << tr("%n bookmark(s) removed, as at the library.", "", removed);
    if (!said.isEmpty()) emit bookmarksMerged(said.join(u' '));
}

std::optional<Reading::Position> LibrarySync::placeOf(const LibraryLastmark& mark) const {
    const QString wanted = mark.uri.section(u'#', 0, 0);
    const QString fragment = mark.uri.section(u'#', 1);
    std::optional<std::size_t> section;
    for (std::size_t i = 0; i < book_.size() && !section; ++i)
        if (hrefOf(i) == mark.uri) section = i;
    for (std::size_t i = 0; i < book_.size() && !section && fragment.isEmpty(); ++i)
        if (hrefOf(i).section(u'#', 0, 0) == wanted) section = i;
    if (!section) return std::nullopt;
    const double seconds = quillo::parseClockValue(mark.timeOffset.toStdString()).value_or(0);
    return reading_.at(*section, seconds).value_or(Reading::Position{*section, 0, 0});
}

void LibrarySync::withAccount(std::function<void(OnlineLibrary*)> use) {
    if (!borrowed_) return;
    const QString address = borrowed_->address, user = borrowed_->user;
    // Logged on there already (in the library window, or for this book before): that client.
    if (std::shared_ptr<OnlineLibrary> held = accounts_.held(QUrl(address), user)) {
        account_ = std::move(held);
        return use(account_.get());
    }
    lookup_(address, user, this, [this, address, user, use](const QString& password) {
        // Without a password kept, the place stays on this machine.
        if (password.isEmpty() || !borrowed_ || borrowed_->address != address) return;
        account_ =
            accounts_.logOnAs(QUrl(address), user, password, choices_.plainHttpConfirmed(address));
        use(account_.get());
    });
}

LibraryLastmark LibrarySync::markOf(const Reading::Position& at) const {
    LibraryLastmark mark;
    mark.uri = hrefOf(at.section);
    mark.ncxRef = mark.uri;
    mark.timeOffset = clockText(reading_.elapsed(at));
    return mark;
}

QString LibrarySync::hrefOf(std::size_t section) const {
    if (!borrowed_ || section >= book_.size()) return {};
    const QUrl href(QString::fromStdString(book_.entries[section].href));
    const QString path = href.isLocalFile() ? href.toLocalFile() : href.path();
    const QString relative = QDir(borrowed_->folder).relativeFilePath(path);
    return href.hasFragment() ? relative + u'#' + href.fragment() : relative;
}

void LibrarySync::send() {
    if (!borrowed_ || !bookmarks_.remembersPlaces()) return;
    LibraryLastmark mark = borrowed_->lastmark;
    if (const auto position = reading_.position(); position && position->section < book_.size())
        mark = markOf(*position);
    // The bookmarks go once the library's have been taken in, in place of all it holds; till
    // then only the place goes, beside what it holds.
    QList<LibraryBookmark> marks;
    QList<BookmarkStore::Place> places;  // where the marks sent are here
    QString sent = mark.uri + u' ' + mark.timeOffset;
    if (borrowed_->merged) {
        for (const BookmarkStore::Bookmark& own : bookmarks_.bookmarks(key())) {
            if (own.place.section >= book_.size()) continue;
            const LibraryLastmark at =
                markOf({own.place.section, own.place.clip, own.place.seconds});
            marks.append({at, own.label, own.note});
            places.append(own.place);
            sent += u'\n' + at.uri + u' ' + at.timeOffset + u' ' + own.label + u' ' + own.note;
        }
    }
    if (sent == borrowed_->sent || (!mark.isSet() && !borrowed_->merged)) return;
    borrowed_->sent = sent;
    borrowed_->lastmark = mark;
    const QString id = borrowed_->id;
    const QString title = QString::fromStdString(book_.title);
    const bool replaceAll = borrowed_->merged;
    ++pending_;
    QPointer<LibrarySync> self(this);
    auto once = std::make_shared<bool>(false);
    auto answered = [self, once] {
        if (!self || std::exchange(*once, true)) return;
        if (--self->pending_ == 0 && self->closingLoop_) self->closingLoop_->quit();
    };
    // What the library holds once a whole set is taken: in step with it from then on.
    auto inStep = [self, key = key(), title, places, replaceAll] {
        QString error;
        if (self && replaceAll) self->bookmarks_.setLibraryBookmarks(key, title, places, &error);
    };
    withAccount([id, title, mark, marks, replaceAll, answered, inStep](OnlineLibrary* library) {
        // Nothing is said either way: the place and the bookmarks are kept here too.
        library->setBookmarks(id, title, mark, marks, replaceAll,
                              [answered, inStep](const LibraryError& e) {
                                  if (!e) inStep();
                                  answered();
                              });
    });
    // Without a password kept there is no account, and nothing goes: not waited for long.
    QTimer::singleShot(account_ ? 35000 : 4000, this, answered);
}

void LibrarySync::waitUntilSent() {
    // The window is gone from the screen already; the place the reader closed the book at
    // reaches the library, or a few seconds pass.
    if (pending_ <= 0) return;
    QEventLoop loop;
    closingLoop_ = &loop;
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
    closingLoop_ = nullptr;
}

}  // namespace orvalle
