// A borrowed book's place and bookmarks kept in step with its library, without a window: the real
// reading of a plain Book with a fake player, the reader's real files, no network.
#include "library_sync.h"
#include "book.h"
#include "bookmarks.h"
#include "choices.h"
#include "fake_media_player.h"
#include "library_accounts.h"
#include "online_library.h"
#include "qtest_outcome.h"
#include "reader_files.h"
#include "reading.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <string>
#include <vector>

namespace orvalle {
namespace {

using quillo::platform::LibraryBookmark;
using quillo::platform::LibraryLastmark;
using quillo::test::FakeMediaPlayer;

// On this machine, at a port nothing listens on: a call that is made fails at once.
const QString kLibrary = QStringLiteral("http://127.0.0.1:9");

// A borrowed book in the library's folder: three sections of ncc.html, 100 s each.
struct Borrowed {
    QTemporaryDir home;
    QString folder;
    FakeMediaPlayer player;
    Reading reading{player};
    Book book;
    std::unique_ptr<BookmarkStore> bookmarks;
    std::unique_ptr<ReaderChoices> choices;
    LibraryAccounts accounts;
    std::unique_ptr<LibrarySync> sync;
    int lookups = 0;

    Borrowed() {
        qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
        folder = QDir::cleanPath(
                     quillo::platform::libraryFolder(borrowedBooksFolder(), QUrl(kLibrary))) +
                 "/con_1";
        std::vector<Book::Entry> entries(3);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            entries[i].title = "Chapter " + std::to_string(i + 1);
            entries[i].href = QUrl::fromLocalFile(folder + "/ncc.html").toString().toStdString() +
                              "#s" + std::to_string(i + 1);
        }
        book = Book(Book::Kind::Daisy, std::move(entries), [](std::size_t entry) {
            Book::Clip clip;
            clip.audio = "a" + std::to_string(entry) + ".mp3";
            clip.begin = 0;
            clip.end = 100.0;
            Book::Clips clips;
            clips.list = {clip};
            return clips;
        });
        book.key = "urn:borrowed";
        book.title = "Borrowed";
        reading.setBook(&book);
        bookmarks = std::make_unique<BookmarkStore>(home.filePath("bookmarks.json"));
        choices = std::make_unique<ReaderChoices>(home.filePath("choices.json"));
        QString error;
        choices->setLibraryAccount(kLibrary, "reader", &error);
        // No password is kept: nothing reaches a network.
        sync = std::make_unique<LibrarySync>(
            book, reading, *bookmarks, *choices, accounts,
            [](const BookmarkStore::Bookmark& mark) {
                return QStringLiteral("at %1").arg(mark.place.seconds);
            },
            [this](const QString&, const QString&, QObject*,
                   std::function<void(const QString&)> found) {
                ++lookups;
                found({});
            });
    }
    ~Borrowed() { qunsetenv("XDG_DATA_HOME"); }

    LibraryLastmark mark(std::size_t section, double seconds) const {
        return sync->markOf({section, 0, seconds});
    }
    void addMark(std::size_t section, double seconds, const QString& label) {
        QString error;
        QVERIFY(bookmarks->addBookmark("urn:borrowed", "Borrowed", {{section, 0, seconds}, label},
                                       &error));
    }
    QStringList labels() const {
        QStringList names;
        for (const auto& mark : bookmarks->bookmarks("urn:borrowed")) names << mark.label;
        return names;
    }
};

}  // namespace

class LibrarySyncTest : public QObject {
    Q_OBJECT

  private slots:
    void aBookInTheLibrarysFolderIsTheLibrarysAndItsPlacesAreNamedAsTheLibraryNamesThem() {
        Borrowed borrowed;
        LibrarySync& sync = *borrowed.sync;
        sync.bookOpened(borrowed.home.filePath("elsewhere/ncc.html"));
        QVERIFY(!sync.isLibraryBook());
        sync.bookOpened(borrowed.folder + "/ncc.html");
        QVERIFY(sync.isLibraryBook());
        // Relative to the book's folder, the time as the library writes one.
        const LibraryLastmark at = borrowed.mark(1, 30.5);
        QCOMPARE(at.uri, QStringLiteral("ncc.html#s2"));
        QCOMPARE(at.ncxRef, at.uri);
        QCOMPARE(at.timeOffset, QStringLiteral("00:00:30.500"));
        // And back; a link without a fragment is its file's first section; one the book does not
        // have is no place.
        const struct {
            QString uri, offset;
            std::optional<std::size_t> section;
            double seconds;
        } places[] = {
            {"ncc.html#s2", "00:00:30.500", 1, 30.5},
            {"ncc.html#s3", "00:01:05", 2, 65},
            {"ncc.html", "00:00:02", 0, 2},
            {"ncc.html#s9", "00:00:02", std::nullopt, 0},
            {"other.html#s1", "00:00:02", std::nullopt, 0},
        };
        for (const auto& place : places) {
            const auto found = sync.placeOf({{}, place.uri, place.offset});
            QCOMPARE(found.has_value(), place.section.has_value());
            if (!found) continue;
            QCOMPARE(found->section, *place.section);
            QCOMPARE(borrowed.reading.elapsed(*found), place.seconds);
        }
        // Given back: the book open is the library's no more.
        QVERIFY(!sync.bookReturned(borrowed.home.filePath("other")));
        QVERIFY(sync.bookReturned(borrowed.folder));
        QVERIFY(!sync.isLibraryBook());
    }

    void theLibrarysBookmarksMeetTheReadersThreeWays() {
        Borrowed borrowed;
        LibrarySync& sync = *borrowed.sync;
        sync.bookOpened(borrowed.folder + "/ncc.html");
        QSignalSpy merged(&sync, &LibrarySync::bookmarksMerged);
        // In step last time: A, B and D. Since then D was removed here, B at the library, and C
        // set there.
        borrowed.addMark(0, 10, "A");
        borrowed.addMark(1, 20, "B");
        QString error;
        QVERIFY(borrowed.bookmarks->setLibraryBookmarks(
            "urn:borrowed", "Borrowed", {{0, 0, 10}, {1, 0, 20}, {2, 0, 40}}, &error));
        const QList<LibraryBookmark> atLibrary{{borrowed.mark(0, 10.4), "A", ""},
                                               {borrowed.mark(2, 5), "", "a note"},
                                               {borrowed.mark(2, 40), "D", ""}};
        sync.merge(atLibrary, true);
        // B goes as at the library; C comes, named here as it had no name; D stays removed.
        QCOMPARE(borrowed.labels(), (QStringList{"A", "at 5"}));
        QCOMPARE(borrowed.bookmarks->bookmarks("urn:borrowed").at(1).note,
                 QStringLiteral("a note"));
        QCOMPARE(merged.count(), 1);
        QCOMPARE(merged.at(0).at(0).toString(),
                 QStringLiteral(
                     "1 bookmark(s) from the library. 1 bookmark(s) removed, as at the library."));
        // Now in step with what the library holds.
        QCOMPARE(borrowed.bookmarks->libraryBookmarks("urn:borrowed")->size(), 3);

        // The same again: nothing changes, and nothing is said.
        sync.merge(atLibrary, true);
        QCOMPARE(borrowed.labels(), (QStringList{"A", "at 5"}));
        QCOMPARE(merged.count(), 1);

        // A library that keeps nothing for the book (a loan begun anew) removes nothing here.
        sync.merge({}, false);
        QCOMPARE(borrowed.labels(), (QStringList{"A", "at 5"}));
        QCOMPARE(merged.count(), 1);
    }

    void thePlaceGoesOnlyWhileKeptAndOnlyWithAnAccount() {
        Borrowed borrowed;
        LibrarySync& sync = *borrowed.sync;
        QString error;
        // Remember My Place off: the library is told nothing either, and no password is asked.
        QVERIFY(borrowed.bookmarks->setRemembersPlaces(false, &error));
        sync.bookOpened(borrowed.folder + "/ncc.html");
        borrowed.reading.standAt({1, 0, 30});
        sync.send();
        QCOMPARE(borrowed.lookups, 0);
        QVERIFY(!sync.sending());
        // On: the account's password is looked for; without one nothing goes, and what was to
        // be sent is not waited for long.
        QVERIFY(borrowed.bookmarks->setRemembersPlaces(true, &error));
        sync.send();
        QCOMPARE(borrowed.lookups, 1);
        QVERIFY(sync.sending());
        // Unchanged, it is not sent again.
        sync.send();
        QCOMPARE(borrowed.lookups, 1);
    }

    void theLibraryWindowsClientCarriesTheBorrowedBooksPlaceWithoutAPasswordKept() {
        Borrowed borrowed;
        // Logged on in the library window with a password typed, not kept.
        const auto typed = borrowed.accounts.logOnAs(QUrl(kLibrary), "reader", "typed", false);
        LibrarySync& sync = *borrowed.sync;
        sync.bookOpened(borrowed.folder + "/ncc.html");
        borrowed.reading.standAt({1, 0, 30});
        sync.send();
        QCOMPARE(borrowed.lookups, 0);
        QVERIFY(sync.sending());
        // One client an account: the same one again, none for another reader.
        QCOMPARE(borrowed.accounts.logOnAs(QUrl(kLibrary), "reader", "typed", false), typed);
        QVERIFY(!borrowed.accounts.held(QUrl(kLibrary), "someone else"));
        QVERIFY(borrowed.accounts.logOnAs(QUrl(kLibrary), "reader", "retyped", false) != typed);
    }
};

}  // namespace orvalle

QUILLO_QTEST_CORE_MAIN(orvalle::LibrarySyncTest)
#include "library_sync_test.moc"
