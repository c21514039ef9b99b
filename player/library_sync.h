// A borrowed book's place and bookmarks kept at its online library too (the library's lastmark and
// bookmarks), so that it opens where the reader left it on another machine. They go to the
// library when the player keeps them, and only then: with Remember My Place off, the library is
// told nothing either. Widget-free: the window shows what it reports.
#pragma once

#include "book.h"
#include "bookmarks.h"
#include "online_library.h"
#include "reading.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QEventLoop;

namespace orvalle {

class LibraryAccounts;
class ReaderChoices;

class LibrarySync : public QObject {
    Q_OBJECT
  public:
    // How the password kept for a library's account is found: `found` is called once, with an
    // empty password when none is kept. The desktop's secret store unless told otherwise.
    using PasswordLookup =
        std::function<void(const QString& address, const QString& user, QObject* context,
                           std::function<void(const QString& password)> found)>;
    // `book`, `reading`, `bookmarks`, `choices` and `accounts` outlive it; the library is reached
    // through the client `accounts` holds for the book's account, else one logged on with the
    // password kept. `name` names a bookmark that came from the library without a name of its
    // own.
    LibrarySync(const Book& book, Reading& reading, BookmarkStore& bookmarks,
                ReaderChoices& choices, LibraryAccounts& accounts,
                std::function<QString(const BookmarkStore::Bookmark&)> name,
                PasswordLookup lookup = {}, QObject* parent = nullptr);
    ~LibrarySync() override;

    // The book at `location` was opened: when it is in the folder of the reader's library, its
    // place and bookmarks there are asked for (once logged on with the password kept).
    void bookOpened(const QString& location);
    // The library's copy in `folder` was given back: true when it was the book open, which then
    // goes to the library no more.
    bool bookReturned(const QString& folder);
    // Whether the book open is one of the library's.
    bool isLibraryBook() const { return borrowed_.has_value(); }

    // The reading's place, and the bookmarks, to the library; only while places are remembered,
    // and only what changed since last sent.
    void send();
    // Until the place sent last has reached the library, for a few seconds at most; at closing.
    bool sending() const { return pending_ > 0; }
    void waitUntilSent();

    // The library's bookmarks (`kept`: it holds a set for the book) merged with the reader's:
    // added here when new, removed here when removed there since both were last in step.
    void merge(const QList<quillo::platform::LibraryBookmark>& marks, bool kept);
    // Where a place the library keeps is in the book; none when the book has no such section.
    std::optional<Reading::Position> placeOf(const quillo::platform::LibraryLastmark& mark) const;
    // A place of the reading as the library keeps one.
    quillo::platform::LibraryLastmark markOf(const Reading::Position& at) const;

  signals:
    // The library's place for the book, found before the reader began to read.
    void placeFound(const Reading::Position& at);
    // Bookmarks came from the library or went as there: `said` tells how many.
    void bookmarksMerged(const QString& said);

  private:
    // Runs `use` with the account of the library the open book is from, once logged on with the
    // password kept; never without one.
    void withAccount(std::function<void(quillo::platform::OnlineLibrary*)> use);
    // A section's link as the library's lastmark names it: relative to the book's folder.
    QString hrefOf(std::size_t section) const;
    QString key() const { return QString::fromStdString(book_.key); }

    const Book& book_;
    Reading& reading_;
    BookmarkStore& bookmarks_;
    ReaderChoices& choices_;
    LibraryAccounts& accounts_;
    std::function<QString(const BookmarkStore::Bookmark&)> name_;
    PasswordLookup lookup_;
    struct LibraryBook {
        QString address;
        QString user;
        QString id;                                    // the library's for it
        QString folder;                                // where it was downloaded
        quillo::platform::LibraryLastmark lastmark{};  // the place the library last had
        bool merged = false;  // the library's bookmarks were taken in: ours are all of them
        QString sent{};       // what was sent last
    };
    std::optional<LibraryBook> borrowed_;  // the open book, when it is one of the library's
    std::shared_ptr<quillo::platform::OnlineLibrary> account_;  // the one last used
    int pending_ = 0;  // places sent to the library and not yet answered
    QPointer<QEventLoop> closingLoop_;
};

}  // namespace orvalle
