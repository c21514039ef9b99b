// The disc manager: classification, GotCD, disc changes and the lifetimes around them.
#include "disc_manager.h"

#include "daisy_item.h"
#include "test_support.h"

#include <quillo/client.h>

using namespace quillo;
using namespace quillo::test;

namespace {

using Subject = WatchedManager;

// The reference arrives through put() and is owned by the returned ComPtr. The getter's result
// code is dropped, so a caller learns that there is no list only from a null pointer and must test
// for it before passing get() to the helpers below.
ComPtr<_Collection> daisyList(CQuilloCDHandler* manager) {
    ComPtr<_Collection> list;
    manager->get_daisyList(list.put());
    return list;
}

// Works like daisyList: null stands for a manager that offers no track list at the moment.
ComPtr<_Collection> audioList(CQuilloCDHandler* manager) {
    ComPtr<_Collection> list;
    manager->get_audioList(list.put());
    return list;
}

// The count starts at -1 so that a Count call that leaves it untouched cannot pass for an empty
// collection, which gives 0. The collection must not be null, as it is dereferenced at once.
std::int32_t countOf(_Collection* collection) {
    std::int32_t count = -1;
    collection->Count(&count);
    return count;
}

std::string stringAt(_Collection* collection, std::int32_t index) {
    Variant position, value;
    Variant::setInt(&position, index);
    if (FAILED(collection->Item(&position, &value)) || value.vt != VT_BSTR) return "<none>";
    return bstrToUtf8(value.bstrVal);
}

std::string titleAt(_Collection* collection, std::int32_t index) {
    Variant position, value;
    Variant::setInt(&position, index);
    if (FAILED(collection->Item(&position, &value)) || value.vt != VT_DISPATCH) return "<none>";
    auto item = ComPtr<IDispatch>(value.pdispVal).as<_CDaisyItem>(IID__CDaisyItem);
    BStr title;
    item->get_Title(title.put());
    return title.utf8();
}

// Two linked headings make two list entries, which is where the expected count of 2 in the tests
// below comes from.
const std::string kTwoSections = ncc("Moby Dick",
                                     "<h1><a href='a.smil#p1'>Chapter 1</a></h1>"
                                     "<h1><a href='b.smil#p1'>Chapter 2</a></h1>");

}  // namespace

TEST(DiscManager, BookIsKnownAtOnceAndAnnouncedWhenTheNavigationFileHasLoaded) {
    TempDir disc;
    disc.write("ncc.html", kTwoSections);
    FakePlatform platform;
    platform.addFolderDrive(disc.str());
    Subject subject(platform);

    // The type is read before the event loop has run, so it must already have been settled during
    // construction. Only the announcement has to wait for the document to load.
    EXPECT_EQ(subject.manager->cdType(), cdDaisy);
    EXPECT_EQ(subject.gotCD, 0) << "GotCD is never raised inside the constructor";
    ASSERT_TRUE(runUntil([&] { return subject.gotCD > 0; }));
    // The loop keeps running after the first event so that a second, unwanted one would have time
    // to arrive and be counted.
    runFor(100);
    EXPECT_EQ(subject.gotCD, 1);
    auto list = daisyList(subject.manager.get());
    ASSERT_TRUE(list);
    EXPECT_EQ(countOf(list.get()), 2);
    EXPECT_EQ(titleAt(list.get(), 1), "Chapter 1");
    EXPECT_FALSE(audioList(subject.manager.get()));
    EXPECT_EQ(subject.manager->document()->title(), "Moby Dick");
}

TEST(DiscManager, NavigationFileNameIsMatchedIgnoringCase) {
    TempDir disc;
    // On a case-sensitive file system this name differs from ncc.html, so opening the lower-case
    // name directly would not find the book.
    disc.write("NCC.HTML", kTwoSections);
    FakePlatform platform;
    platform.addFolderDrive(disc.str());
    Subject subject(platform);
    EXPECT_EQ(subject.manager->cdType(), cdDaisy);
    ASSERT_TRUE(runUntil([&] { return subject.gotCD > 0; }));
    EXPECT_EQ(countOf(daisyList(subject.manager.get()).get()), 2);
}

TEST(DiscManager, AudioCdListsItsTracksInAFreshCollectionOnEveryRead) {
    std::vector<std::string> tracks;
    for (int i = 1; i <= 12; ++i) tracks.push_back(platform::cdTrackLocation("/dev/sr0", i));
    FakePlatform platform;
    platform.addAudioDrive("/dev/sr0", tracks);
    Subject subject(platform);

    EXPECT_EQ(subject.manager->cdType(), cdMusic);
    ASSERT_TRUE(runUntil([&] { return subject.gotCD > 0; }));
    runFor(100);
    EXPECT_EQ(subject.gotCD, 1);
    auto first = audioList(subject.manager.get());
    auto second = audioList(subject.manager.get());
    ASSERT_TRUE(first && second);
    // Different pointers show that each read builds its own collection, so two clients never share
    // one.
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(countOf(first.get()), 12);
    EXPECT_EQ(stringAt(first.get(), 1), "cdda:///dev/sr0#1");
    EXPECT_FALSE(daisyList(subject.manager.get())) << "no daisyList while the disc is music";
}

TEST(DiscManager, Classification) {
    // Each case pairs the expected type with the number of events, because cdNone alone is
    // ambiguous: without a usable drive nothing is announced (0), while a drive that was examined
    // and held nothing known is still announced once (1).
    struct Case {
        const char* name;
        std::function<void(FakePlatform&, const TempDir&)> setUp;
        CCDType expected;
        int gotCD;
    };
    const Case cases[] = {
        {"no drive at all", [](FakePlatform&, const TempDir&) {}, cdNone, 0},
        {"drive list cannot be obtained",
         [](FakePlatform& p, const TempDir&) { p.state->driveListFails = true; }, cdNone, 0},
        {"data disc without ncc.html",
         [](FakePlatform& p, const TempDir& d) {
             d.write("readme.txt", "hello");
             p.addFolderDrive(d.str());
         },
         cdNone, 1},
        {"drive with an empty playlist",
         [](FakePlatform& p, const TempDir&) {
             // An empty list is an answer, namely no tracks, and gives cdNone. The next case
             // passes nullopt, which is no answer at all, and there music is assumed.
             p.addAudioDrive("/dev/sr0", std::vector<std::string>{});
         },
         cdNone, 1},
        {"drive that cannot be asked is taken for music",
         [](FakePlatform& p, const TempDir&) { p.addAudioDrive("/dev/sr0", std::nullopt); },
         cdMusic, 1},
        {"a folder named ncc.html is no navigation file",
         [](FakePlatform& p, const TempDir& d) {
             // The name exists but is a directory, so finding the name alone must not be enough to
             // call the disc a book.
             fs::create_directories(d.path() / "ncc.html");
             p.addFolderDrive(d.str());
         },
         cdNone, 1},
        {"a dangling ncc.html link is no navigation file",
         [](FakePlatform& p, const TempDir& d) {
             // The target gone.html is never created, so the link shows up in the folder although
             // nothing can be opened through it.
             fs::create_symlink(d.path() / "gone.html", d.path() / "ncc.html");
             p.addFolderDrive(d.str());
         },
         cdNone, 1},
        {"a dangling NCC.HTML link is none either",
         [](FakePlatform& p, const TempDir& d) {
             // The upper-case name sends the same broken link through the match that ignores case.
             fs::create_symlink(d.path() / "gone.html", d.path() / "NCC.HTML");
             p.addFolderDrive(d.str());
         },
         cdNone, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir disc;
        FakePlatform platform;
        c.setUp(platform, disc);
        Subject subject(platform);
        EXPECT_EQ(subject.manager->cdType(), c.expected);
        // A fixed wait is used instead of runUntil because some cases expect no event, and it also
        // exposes a surplus one.
        runFor(200);
        EXPECT_EQ(subject.gotCD, c.gotCD);
    }
}

TEST(DiscManager, FailedExistenceTestTakesTheBookPath) {
    // A root that cannot be examined (a symbolic link loop) leaves the question open: the book
    // is assumed and the navigation file that cannot be read yields one empty entry.
    TempDir disc;
    // The link points to itself, so resolving it ends in an error rather than in a plain "not
    // found". That is what separates this case from the dangling links above, which give cdNone.
    fs::create_symlink(disc.path() / "loop", disc.path() / "loop");
    FakePlatform platform;
    platform.addFolderDrive((disc.path() / "loop").string());
    Subject subject(platform);
    EXPECT_EQ(subject.manager->cdType(), cdDaisy);
    ASSERT_TRUE(runUntil([&] { return subject.gotCD > 0; }));
    auto list = daisyList(subject.manager.get());
    ASSERT_TRUE(list);
    // One entry with a blank title marks a file that could not be read. A file that was read but
    // is empty gives no entries, as EmptyNavigationFileIsAnEmptyBook checks.
    EXPECT_EQ(countOf(list.get()), 1);
    EXPECT_EQ(titleAt(list.get(), 1), "");
}

TEST(DiscManager, MediaChangeExaminesThatDriveAndStaysWithIt) {
    TempDir book;
    book.write("ncc.html", kTwoSections);
    FakePlatform platform;
    // The order of the add calls sets the drive numbers: music is drive 0, which is the one
    // examined at the start, and the book is drive 1.
    platform.addAudioDrive("/dev/sr0", std::vector<std::string>{"cdda:///dev/sr0#1"});
    platform.addFolderDrive(book.str());
    Subject subject(platform);
    ASSERT_TRUE(runUntil([&] { return subject.gotCD == 1; }));
    EXPECT_EQ(subject.manager->cdType(), cdMusic);

    platform.mediaChange(1);
    // Nothing runs the loop between the change and this check, so the drive is classified within
    // the notification itself. GotCD follows later, once the book has loaded.
    EXPECT_EQ(subject.manager->cdType(), cdDaisy);
    EXPECT_EQ(subject.manager->driveIdentity(), book.str());
    ASSERT_TRUE(runUntil([&] { return subject.gotCD == 2; }));
    EXPECT_EQ(countOf(daisyList(subject.manager.get()).get()), 2);

    // The book leaves drive 1 and music arrives there: the document keeps the last book.
    platform.state->drives[1] = {"/dev/sr1", ""};
    platform.state->playlists["/dev/sr1"] = std::vector<std::string>{"cdda:///dev/sr1#1"};
    platform.mediaChange(1);
    ASSERT_TRUE(runUntil([&] { return subject.gotCD == 3; }));
    EXPECT_EQ(subject.manager->cdType(), cdMusic);
    EXPECT_FALSE(daisyList(subject.manager.get()));
    ComPtr<_CDaisyDocument> document;
    subject.manager->get_daisyDocument(document.put());
    BStr title;
    document->get_Title(title.put());
    EXPECT_EQ(title.utf8(), "Moby Dick");
    EXPECT_EQ(stringAt(audioList(subject.manager.get()).get(), 1), "cdda:///dev/sr1#1");
}

TEST(DiscManager, ReloadKeepsTheOldCollectionForWhoeverHoldsIt) {
    TempDir first, second;
    first.write("ncc.html", kTwoSections);
    second.write("ncc.html", ncc("Other", "<a href='x.smil#a'>Only</a>"));
    FakePlatform platform;
    platform.addFolderDrive(first.str());
    platform.addFolderDrive(second.str());
    Subject subject(platform);
    ASSERT_TRUE(runUntil([&] { return subject.gotCD == 1; }));
    // This reference is kept across the reload, so the collection must not be emptied or refilled
    // in place for the second book.
    auto old = daisyList(subject.manager.get());

    platform.mediaChange(1);
    ASSERT_TRUE(runUntil([&] { return subject.gotCD == 2; }));
    EXPECT_EQ(countOf(old.get()), 2);
    EXPECT_EQ(titleAt(old.get(), 2), "Chapter 2");
    // The new book has a single link, so the manager now gives 1 while the old collection still
    // counts 2.
    EXPECT_EQ(countOf(daisyList(subject.manager.get()).get()), 1);
}

TEST(DiscManager, EachManagerHasItsOwnHostAndEvents) {
    TempDir book;
    book.write("ncc.html", kTwoSections);
    FakePlatform withBook, withMusic;
    withBook.addFolderDrive(book.str());
    withMusic.addAudioDrive("/dev/sr0", std::vector<std::string>{"cdda:///dev/sr0#1"});
    Subject a(withBook);
    Subject b(withMusic);
    ASSERT_TRUE(runUntil([&] { return a.gotCD == 1 && b.gotCD == 1; }));
    EXPECT_EQ(a.manager->cdType(), cdDaisy);
    EXPECT_EQ(b.manager->cdType(), cdMusic);
    withBook.mediaChange(0);
    ASSERT_TRUE(runUntil([&] { return a.gotCD == 2; }));
    // Gives an event that strayed to the second manager time to show up before its count is
    // checked.
    runFor(100);
    EXPECT_EQ(b.gotCD, 1) << "a second manager must not take the first one's events";
}

TEST(DiscManager, ReleasingEverythingLeavesNoObjectAndClosesTheCdSide) {
    // The count covers the whole process, so it is compared with its value at the start rather
    // than with zero.
    const long before = liveObjectCount().load();
    TempDir book;
    book.write("ncc.html", kTwoSections);
    FakePlatform platform;
    platform.addFolderDrive(book.str());
    {
        // The inner scope ends the subject's life before the checks, while the platform outlives
        // it and can still report how often the CD side was closed.
        Subject subject(platform);
        ASSERT_TRUE(runUntil([&] { return subject.gotCD == 1; }));
    }
    EXPECT_EQ(platform.state->closes, 1);
    EXPECT_EQ(liveObjectCount().load(), before) << "the host must not keep its manager alive";
}

TEST(DiscManager, SubscriberMayReleaseTheManagerInsideGotCD) {
    FakePlatform platform;
    platform.addAudioDrive("/dev/sr0", std::vector<std::string>{"cdda:///dev/sr0#1"});
    auto manager = make<CQuilloCDHandler>(platform.services());
    bool fired = false;
    auto subscription =
        std::make_unique<GotCDSubscription>(static_cast<_CQuilloCDHandler*>(manager.get()), [&] {
            // The flag is set first, then the test's own reference is dropped while the manager is
            // still in the middle of raising the event. The manager has to get through the rest of
            // that call without relying on this reference.
            fired = true;
            manager.reset();
        });
    ASSERT_TRUE(runUntil([&] { return fired; }));
    // Work still queued from the event gets a chance to run after the release.
    runFor(100);
    // The subscription is ended only after the manager was let go, so unsubscribing has to work in
    // that order too.
    subscription.reset();
    EXPECT_FALSE(manager);
}

TEST(DiscManager, ManagerDestroyedBeforeItsTimerFiresRaisesNothing) {
    FakePlatform platform;
    platform.addAudioDrive("/dev/sr0", std::vector<std::string>{"cdda:///dev/sr0#1"});
    int gotCD = 0;
    {
        Subject subject(platform);
        subject.subscription.unsubscribe();
        GotCDSubscription again(static_cast<_CQuilloCDHandler*>(subject.manager.get()),
                                [&] { ++gotCD; });
    }
    runFor(150);
    EXPECT_EQ(gotCD, 0);
}

TEST(DiscManager, LibraryOnlyOperationsRefuseForeignObjects) {
    // A look-alike that a client implements is not the library's own.
    struct Foreign final : _CQuilloCDHandler {
        HRESULT QueryInterface(const IID&, void** object) override {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        // The object lives on the stack, so the counts are constants and Release never deletes
        // anything.
        std::uint32_t AddRef() override { return 1; }
        std::uint32_t Release() override { return 1; }
        HRESULT GetTypeInfoCount(std::uint32_t*) override { return E_NOTIMPL; }
        HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
        HRESULT GetIDsOfNames(const IID&, const char16_t**, std::uint32_t, LCID, DISPID*) override {
            return E_NOTIMPL;
        }
        HRESULT Invoke(DISPID, const IID&, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, void*,
                       std::uint32_t*) override {
            return E_NOTIMPL;
        }
        HRESULT get_daisyDocument(_CDaisyDocument**) override { return E_NOTIMPL; }
        HRESULT get_daisyList(_Collection**) override { return E_NOTIMPL; }
        HRESULT get_cdType(CCDType*) override { return E_NOTIMPL; }
        HRESULT get_audioList(_Collection**) override { return E_NOTIMPL; }
    } foreign;
    const std::int32_t zero = 0;
    // The getters above answer E_NOTIMPL, so E_ACCESSDENIED shows that the refusal comes from the
    // library's own check of the object and not from a failed call into it.
    EXPECT_EQ(CQuilloCDHandler::CheckDrive(&foreign, zero), E_ACCESSDENIED);
    EXPECT_EQ(CQuilloCDHandler::NotifyGotCD(&foreign), E_ACCESSDENIED);
    EXPECT_EQ(CQuilloCDHandler::DocumentLoaded(&foreign, nullptr), E_ACCESSDENIED);
}

TEST(DiscManager, RealBookAndCdImageThroughTheSystemServices) {
    QUILLO_REQUIRE_BOOKS();
    const std::string book = (booksDir() / "daisy202" / "dontworrybehappy").string();
    struct Case {
        std::string drive;
        CCDType expected;
        std::int32_t entries;
    };
    // The same book is given once as a folder and once as the path of its ncc.html. Both must be
    // taken as a book and give the same 9 entries.
    for (const Case& c : {Case{book, cdDaisy, 9}, Case{book + "/ncc.html", cdDaisy, 9},
                          Case{cdImageCue(), cdMusic, 3}}) {
        SCOPED_TRACE(c.drive);
        // The variable has to be set before the manager is made, since no services are passed in
        // to name the drives. The last argument, 1, overwrites the value left by the previous
        // round.
        setenv(platform::kVirtualDrivesVariable, c.drive.c_str(), 1);
        auto manager = make<CQuilloCDHandler>();
        int gotCD = 0;
        GotCDSubscription subscription(static_cast<_CQuilloCDHandler*>(manager.get()),
                                       [&] { ++gotCD; });
        ASSERT_TRUE(runUntil([&] { return gotCD > 0; }));
        EXPECT_EQ(manager->cdType(), c.expected);
        auto list = c.expected == cdDaisy ? daisyList(manager.get()) : audioList(manager.get());
        ASSERT_TRUE(list);
        EXPECT_EQ(countOf(list.get()), c.entries);
        if (c.expected == cdMusic) {
            EXPECT_EQ(stringAt(list.get(), 2), "cdda://" + cdImageCue() + "#2");
        }
    }
    // Removed again so that later tests in the same process do not see the virtual drive.
    unsetenv(platform::kVirtualDrivesVariable);
}

TEST(DiscManager, EmptyNavigationFileIsAnEmptyBook) {
    // A book read first, then a disc whose ncc.html holds nothing: no sections and no title,
    // rather than a blank section under the previous book's title.
    TempDir first, empty;
    first.write("ncc.html", kTwoSections);
    empty.write("ncc.html", "");
    FakePlatform platform;
    platform.addFolderDrive(first.str());
    platform.addFolderDrive(empty.str());
    Subject subject(platform);
    ASSERT_TRUE(runUntil([&] { return subject.gotCD == 1; }));
    EXPECT_EQ(subject.manager->document()->title(), "Moby Dick");
    platform.mediaChange(1);
    ASSERT_TRUE(runUntil([&] { return subject.gotCD == 2; }));
    EXPECT_EQ(subject.manager->cdType(), cdDaisy);
    EXPECT_EQ(countOf(daisyList(subject.manager.get()).get()), 0);
    // The manager goes on from one book to the next, so the earlier title has to be cleared even
    // though the new file supplies none.
    EXPECT_EQ(subject.manager->document()->title(), "");
}

TEST(DiscManager, AStickWithABookIsAnnouncedLikeADiscAndItsLeavingToo) {
    TempDir stick, other;
    // The book sits in a subfolder, so the stick's root holds no ncc.html. Later the subfolder
    // itself is passed as the mount point, and only then is the book found.
    stick.write("Books/ncc.html", ncc("On the stick", "<h1><a href='s.smil#p'>One</a></h1>"));
    other.write("photo.jpg", "x");
    FakePlatform platform;
    platform.addAudioDrive("/dev/sr0", std::vector<std::string>{"track1"});
    WatchedManager watched(platform);
    ASSERT_TRUE(runUntil([&] { return watched.gotCD == 1; }));
    // A stick without a book in its root is not news.
    platform.removableChange(other.str(), true);
    platform.removableChange(stick.str(), true);
    // Neither change should raise anything, so there is no event to wait for and a fixed time has
    // to do.
    runFor(100);
    EXPECT_EQ(watched.gotCD, 1);
    EXPECT_EQ(watched.manager->cdType(), cdMusic);
    const std::string mountPoint = (stick.path() / "Books").string();
    platform.removableChange(mountPoint, true);
    ASSERT_TRUE(runUntil([&] { return watched.gotCD == 2; }));
    EXPECT_EQ(watched.manager->cdType(), cdDaisy);
    EXPECT_EQ(watched.manager->document()->title(), "On the stick");
    // Pulled out before the desktop noticed: its sections resolve to nothing, and nothing fails.
    const fs::path pulled = stick.path().string() + "-pulled";
    // The new name lies beside the temporary folder, not inside it, so every path the document
    // remembers now leads nowhere.
    fs::rename(stick.path() / "Books", pulled);
    CCollection* items = watched.manager->document()->items();
    Variant position, first;
    Variant::setInt(&position, 1);
    ASSERT_EQ(items->Item(&position, &first), S_OK);
    // The cast goes from IDispatch to the interface and then to the class without any check. It
    // holds because the item comes from the library's own document.
    auto* item = static_cast<CDaisyItem*>(static_cast<_CDaisyItem*>(first.pdispVal));
    EXPECT_TRUE(item->timeline().clips.empty());
    EXPECT_EQ(item->audioFilename(), "");
    // The book is back in place before the stick is reported as removed, so the return to music
    // below comes from that notification and not from missing files.
    fs::rename(pulled, stick.path() / "Books");
    // Another medium leaving changes nothing; this one leaving gives drive 0's disc back.
    platform.removableChange(other.str(), false);
    runFor(100);
    EXPECT_EQ(watched.gotCD, 2);
    platform.removableChange(mountPoint, false);
    ASSERT_TRUE(runUntil([&] { return watched.gotCD == 3; }));
    EXPECT_EQ(watched.manager->cdType(), cdMusic);
}
