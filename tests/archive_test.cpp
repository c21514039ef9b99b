// Zipped books: unpacked into the cache within limits, never outside it, and opened in place of
// drive 0's disc; hostile archives refused in words.
#include "book_archive.h"
#include "test_support.h"

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using namespace quillo;
using namespace quillo::test;

namespace {

// The defaults let {"name", "bytes"} stand for a regular file. The link target is used for
// AE_IFLNK entries alone, and the bytes for regular files alone.
struct Entry {
    Entry(std::string entryName, std::string entryBytes, mode_t entryType = AE_IFREG,
          std::string link = {})
        : name(std::move(entryName)),
          bytes(std::move(entryBytes)),
          type(entryType),
          linkTarget(std::move(link)) {}
    std::string name;
    std::string bytes;
    mode_t type;
    std::string linkTarget;
};

// Writes a zip of `entries`; `options` go to libarchive's zip writer (encryption, say).
void writeZip(const std::string& path, const std::vector<Entry>& entries,
              const char* options = nullptr) {
    // The format has to be chosen before its options are set, and the options before the file is
    // opened. An ASSERT that fails here ends this helper but not the test that called it.
    archive* writer = archive_write_new();
    archive_write_set_format_zip(writer);
    if (options != nullptr) {
        ASSERT_EQ(archive_write_set_options(writer, options), ARCHIVE_OK)
            << archive_error_string(writer);
    }
    ASSERT_EQ(archive_write_open_filename(writer, path.c_str()), ARCHIVE_OK);
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        // The name is handed over as UTF-8 bytes, so it does not depend on the locale the tests
        // run in.
        archive_entry_set_pathname_utf8(entry, e.name.c_str());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, 0644);
        if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.linkTarget.c_str());
        // The size belongs to the header, so it is set before the header is written. Folders and
        // links have no data and say 0.
        archive_entry_set_size(entry,
                               e.type == AE_IFREG ? static_cast<la_int64_t>(e.bytes.size()) : 0);
        archive_write_header(writer, entry);
        if (e.type == AE_IFREG) archive_write_data(writer, e.bytes.data(), e.bytes.size());
        archive_entry_free(entry);
    }
    // Closing writes the zip's central directory, the list of entries at its end; before that the
    // file is not a whole archive.
    archive_write_close(writer);
    archive_write_free(writer);
}

// A small book: a navigation file, a SMIL file and its audio, below `folder`.
std::vector<Entry> book(const std::string& folder) {
    // The folder is put straight in front of each name, so it is either empty or ends in '/'. The
    // heading leads to the par with the id p1, which makes a book of one section.
    return {
        {folder + "ncc.html", ncc("Zipped", "<h1><a href='s.smil#p1'>Inside</a></h1>")},
        {folder + "s.smil",
         "<smil><body><par id='p1'><text src='t.html#t'/><audio src='a.mp3'/></par></body></smil>"},
        {folder + "a.mp3", std::string(1000, 'x')}};
}

// Every file below `folder`, relative to it.
std::set<std::string> filesBelow(const fs::path& folder) {
    // Folders are listed as well as files, which the expected sets and counts have to allow for. A
    // link is marked and not followed, so one that was unpacked shows up under a name no test
    // expects. A folder that does not exist makes the iterator throw.
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.insert(fs::relative(entry.path(), folder).string() +
                     (entry.is_symlink() ? " (link)" : ""));
    return names;
}

}  // namespace

TEST(BookArchive, ABookInASubFolderIsUnpackedOnceAndFound) {
    TempDir dir;
    const std::string zip = (dir.path() / "Book.zip").string();
    std::vector<Entry> entries = book("My Book/");
    // The folder's own entry comes after the files in it, so the unpacking has to make "My Book"
    // when it meets the first file and accept the later entry for it.
    entries.push_back({"My Book/", "", AE_IFDIR});
    entries.push_back({"readme.txt", "hello"});
    writeZip(zip, entries);
    const std::string cache = (dir.path() / "cache").string();
    const platform::UnpackedBook first = platform::unpackBookArchive(zip, cache);
    ASSERT_EQ(first.problem, "");
    EXPECT_EQ(platform::findBookFolder(first.folder),
              (fs::path(first.folder) / "My Book").string());
    EXPECT_TRUE(fs::is_regular_file(fs::path(first.folder) / "My Book" / "a.mp3"));
    // The same archive again: the same folder, not unpacked again.
    fs::remove(fs::path(first.folder) / "readme.txt");
    // The removed readme.txt is the trace: a second unpacking would bring it back, so its absence
    // shows that the folder was used again as it stood.
    const platform::UnpackedBook again = platform::unpackBookArchive(zip, cache);
    EXPECT_EQ(again.folder, first.folder);
    EXPECT_FALSE(fs::exists(fs::path(first.folder) / "readme.txt"));
}

TEST(BookArchive, NamesInUtf8UnpackWhateverTheLocale) {
    // The tests run in the C locale, as a program started without one does.
    TempDir dir;
    const std::string zip = (dir.path() / "in.zip").string();
    // The bytes C3 A9 are é in UTF-8, so the folder is "été" and the added file "café.mp3".
    // Looking for the same bytes on the disc shows that the names were not converted on the way.
    std::vector<Entry> entries = book("\xC3\xA9t\xC3\xA9/");
    entries.push_back({"\xC3\xA9t\xC3\xA9/caf\xC3\xA9.mp3", "x"});
    writeZip(zip, entries, "zip:hdrcharset=UTF-8");  // marked as UTF-8, as zip tools mark them
    const platform::UnpackedBook result =
        platform::unpackBookArchive(zip, (dir.path() / "cache").string());
    EXPECT_EQ(result.problem, "");
    EXPECT_TRUE(fs::exists(fs::path(result.folder) / "\xC3\xA9t\xC3\xA9" / "caf\xC3\xA9.mp3"))
        << result.folder;
}

TEST(BookArchive, HostileArchivesAreRefusedInWordsAndWriteNothingOutsideTheCache) {
    const std::string bomb(4 << 20, '\0');  // four MiB of zeros: a few KiB zipped
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        const char* options;
        std::string problem;  // empty: unpacked, without the hostile entries
    };
    std::vector<Entry> many;
    // Sixty entries against the limit of 50 set below, each of one byte, so that their number
    // alone is too much.
    for (int i = 0; i < 60; ++i) many.push_back({"f" + std::to_string(i), "x"});
    // The climbing names differ in how they are written. "a/../../outside.txt" goes down one
    // folder and up two, so it ends one above the start although it begins harmlessly; the
    // backslashes make the same climb in the Windows manner.
    const Case cases[] = {
        {"a name climbing out",
         {{"ncc.html", "x"}, {"../outside.txt", "x"}},
         nullptr,
         "The archive holds a file name that leads outside it."},
        {"a climb in the middle",
         {{"a/../../outside.txt", "x"}},
         nullptr,
         "The archive holds a file name that leads outside it."},
        {"an absolute name",
         {{"/tmp/outside.txt", "x"}},
         nullptr,
         "The archive holds a file name that leads outside it."},
        {"a Windows name climbing out",
         {{"a\\..\\..\\outside.txt", "x"}},
         nullptr,
         "The archive holds a file name that leads outside it."},
        {"a drive letter",
         {{"C:/outside.txt", "x"}},
         nullptr,
         "The archive holds a file name that leads outside it."},
        {"encrypted", book(""), "zip:encryption=zipcrypt",
         "The archive is protected by a password."},
        {"a zip bomb",
         {{"ncc.html", bomb}},
         "zip:compression=deflate",
         "The archive unpacks to far more than a book holds."},
        {"too many entries", many, nullptr, "The archive holds too many files to be a book."},
        {"links are left out",
         {{"ncc.html", "x"}, {"link", "", AE_IFLNK, "/etc/passwd"}, {"up", "", AE_IFLNK, "../.."}},
         nullptr,
         ""},
    };
    // Small limits keep the archives small. The bomb's 4 MiB passes both the total of 1 MiB and
    // ten times its zipped size, so that case does not tell which of the two stopped it.
    platform::ArchiveLimits limits;
    limits.maxEntries = 50;
    limits.maxRatio = 10;
    limits.maxBytes = 1 << 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that nothing left by one can be taken for the work of
        // another.
        TempDir dir;
        const std::string zip = (dir.path() / "in.zip").string();
        writeZip(zip, c.entries, c.options);
        // Neither "deep" nor "cache" exists yet: the unpacking has to make both. The two levels
        // also leave room for a climbing name to land inside the test's folder, where it is looked
        // for.
        const fs::path cache = dir.path() / "deep" / "cache";
        const platform::UnpackedBook result =
            platform::unpackBookArchive(zip, cache.string(), limits);
        EXPECT_EQ(result.problem, c.problem);
        // A folder is given exactly when there is no problem, so a caller can go by either.
        EXPECT_EQ(result.folder.empty(), !c.problem.empty());
        // Nothing left of a refused archive; nothing but the book's files of an unpacked one.
        if (!c.problem.empty()) {
            // The cache folder itself stays, empty: anything half unpacked or written beside it
            // would be listed here.
            EXPECT_EQ(filesBelow(dir.path() / "deep"), std::set<std::string>{"cache"});
        } else {
            const std::set<std::string> unpacked = filesBelow(result.folder);
            // The second name is the mark that the unpacking leaves in a finished folder. Both
            // links are absent, though the archive that held them was accepted.
            EXPECT_EQ(unpacked, (std::set<std::string>{"ncc.html", ".quillo-unpacked"}));
        }
        // The check of a refused archive covers the cache and what is beside it; this one looks in
        // the folder above them.
        EXPECT_EQ(filesBelow(dir.path()).count("outside.txt"), 0u);
    }
}

TEST(BookArchive, DamagedAndForeignFilesAndTheCacheKeepsOnlyTheRecent) {
    TempDir dir;
    const fs::path cache = dir.path() / "cache";
    const std::string text = dir.write("notes.zip", "this is no archive");
    EXPECT_EQ(platform::unpackBookArchive(text, cache.string()).problem,
              "The file is not a zip archive, or it cannot be read.");
    const std::string whole = (dir.path() / "whole.zip").string();
    writeZip(whole, book(""));
    std::string bytes;
    {
        std::ifstream in(whole, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string cut = dir.write("cut.zip", bytes.substr(0, bytes.size() / 2));
    EXPECT_NE(platform::unpackBookArchive(cut, cache.string()).problem, "");
    EXPECT_EQ(
        platform::unpackBookArchive((dir.path() / "gone.zip").string(), cache.string()).problem,
        "The archive cannot be found.");
    // A method of compression that books may not use (bzip2 here, as the local headers say), and
    // one part of a split archive: each refused in words.
    std::string bzip2 = bytes;
    for (std::size_t at = bzip2.find("PK\x03\x04"); at != std::string::npos;
         at = bzip2.find("PK\x03\x04", at + 4))
        bzip2[at + 8] = 12;
    EXPECT_EQ(platform::unpackBookArchive(dir.write("bzip2.epub", bzip2), cache.string()).problem,
              "bzip2.epub uses a kind of compression that books may not use.");
    EXPECT_EQ(
        platform::unpackBookArchive(dir.write("part.zip", "PK\x07\x08" + bytes), cache.string())
            .problem,
        "part.zip is one part of an archive split in several: it cannot be opened alone.");
    std::string lastPart = bytes;
    const std::size_t end = lastPart.rfind("PK\x05\x06");
    ASSERT_NE(end, std::string::npos);
    lastPart[end + 4] = 2;  // this is disc 3
    EXPECT_EQ(platform::unpackBookArchive(dir.write("book.zip", lastPart), cache.string()).problem,
              "book.zip is one part of an archive split in several: it cannot be opened alone.");
    // Cancelled from another thread: stopped soon, nothing kept.
    const std::atomic<bool> cancel{true};
    EXPECT_EQ(platform::unpackBookArchive(whole, cache.string(), {}, &cancel).problem,
              "Unpacking was cancelled.");
    EXPECT_EQ(filesBelow(cache), std::set<std::string>{}) << "nothing is left of a refused archive";

    std::vector<std::string> folders;
    for (int i = 0; i < 7; ++i) {
        const std::string zip = (dir.path() / ("b" + std::to_string(i) + ".zip")).string();
        std::vector<Entry> entries = book("");
        entries.push_back({"n.txt", std::to_string(i)});
        writeZip(zip, entries);
        const platform::UnpackedBook unpacked = platform::unpackBookArchive(zip, cache.string());
        ASSERT_EQ(unpacked.problem, "");
        folders.push_back(unpacked.folder);
    }
    // Another program's folder in the cache is none of the player's to remove.
    fs::create_directory(cache / "someone-elses");
    writeZip((dir.path() / "b7.zip").string(), book("b7/"));
    const platform::UnpackedBook last =
        platform::unpackBookArchive((dir.path() / "b7.zip").string(), cache.string());
    ASSERT_EQ(last.problem, "");
    folders.push_back(last.folder);
    std::size_t kept = 0;
    for (const auto& entry : fs::directory_iterator(cache)) kept += entry.is_directory();
    EXPECT_EQ(kept, 6u) << "five books and the other folder";
    EXPECT_TRUE(fs::exists(cache / "someone-elses"));
    // The five unpacked last.
    for (std::size_t i = 0; i < folders.size(); ++i) EXPECT_EQ(fs::exists(folders[i]), i >= 3) << i;
}

TEST(BookArchive, TwoUnpackingsOfOneArchiveAtOnceGiveOneWholeBook) {
    TempDir dir;
    const std::string zip = (dir.path() / "a.zip").string();
    // Three files of the book and 200 more make 203 entries, enough work for the two unpackings to
    // overlap.
    std::vector<Entry> entries = book("");
    for (int i = 0; i < 200; ++i)
        entries.push_back({"audio/" + std::to_string(i) + ".mp3", std::string(4096, 'x')});
    writeZip(zip, entries);
    const std::string cache = (dir.path() / "cache").string();
    platform::UnpackedBook first, second;
    // Each thread writes its own result, and the other's is read after the join. No ASSERT may
    // stand between start and join: leaving the test there would destroy a running std::thread,
    // which ends the program.
    std::thread other([&] { second = platform::unpackBookArchive(zip, cache); });
    first = platform::unpackBookArchive(zip, cache);
    other.join();
    EXPECT_EQ(first.problem, "");
    EXPECT_EQ(second.problem, "");
    EXPECT_EQ(first.folder, second.folder);
    // 203 files, the audio folder and the mark make 205 names. Fewer would mean that one unpacking
    // had disturbed the other's files.
    EXPECT_EQ(filesBelow(first.folder).size(), entries.size() + 2)
        << "every file, the audio folder and the mark";
    // Folders whose names begin with a dot are counted too, so a working folder left by the slower
    // unpacking would make this 2.
    std::size_t folders = 0;
    for (const auto& entry : fs::directory_iterator(cache)) folders += entry.is_directory();
    EXPECT_EQ(folders, 1u) << "nothing half unpacked is left";
}

TEST(BookArchive, AnArchiveUnpackingToFarMoreThanItsSizeIsRefused) {
    // Past the first 64 MiB, more than 100 times the archive's size: 80 MiB of zeros zipped in
    // some 80 KiB, well under the 8 GiB of all entries together.
    TempDir dir;
    const std::string zip = (dir.path() / "bomb.zip").string();
    writeZip(zip, {{"ncc.html", std::string(80 << 20, '\0')}}, "zip:compression=deflate");
    // A hundredth of 80 MiB is 838,860 bytes. The zip has to be smaller than that for the ratio to
    // be over 100; otherwise the refusal below would not test the ratio.
    ASSERT_LT(fs::file_size(zip), (80u << 20) / 100);
    EXPECT_EQ(platform::unpackBookArchive(zip, (dir.path() / "cache").string()).problem,
              "The archive unpacks to far more than a book holds.");
    EXPECT_EQ(filesBelow(dir.path() / "cache"), std::set<std::string>{});
}

TEST(BookArchive, AnArchiveIsKnownByWhatItHolds) {
    TempDir dir;
    const fs::path cache = dir.path() / "cache";
    const std::string first = (dir.path() / "a.zip").string();
    // "first/" and "other/" have the same length and the files hold the same bytes, so the two
    // archives made from them can be equal in size.
    writeZip(first, book("first/"));
    const platform::UnpackedBook one = platform::unpackBookArchive(first, cache.string());
    ASSERT_EQ(one.problem, "");
    // The same bytes elsewhere: the same unpacked book.
    fs::copy_file(first, dir.path() / "copy.zip");
    EXPECT_EQ(
        platform::unpackBookArchive((dir.path() / "copy.zip").string(), cache.string()).folder,
        one.folder);
    // Another book of the same size and time at the same path: never taken for the first.
    const auto time = fs::last_write_time(first);
    writeZip(first, book("other/"));
    // With the path, the size and now the time the same, the bytes inside are all that tells the
    // second archive from the first.
    fs::last_write_time(first, time);
    const platform::UnpackedBook two = platform::unpackBookArchive(first, cache.string());
    ASSERT_EQ(two.problem, "");
    EXPECT_NE(two.folder, one.folder);
    EXPECT_TRUE(fs::exists(fs::path(two.folder) / "other" / "ncc.html"));
}

TEST(BookArchive, TheCacheIsTheReadersAloneAndNothingIsWrittenOrRemovedThroughALink) {
    TempDir dir;
    const std::string zip = (dir.path() / "a.zip").string();
    writeZip(zip, book(""));
    const fs::path cache = dir.path() / "cache" / "quillo" / "books";
    ASSERT_EQ(platform::unpackBookArchive(zip, cache.string()).problem, "");
    // owner_all is mode 0700, with nothing for the group or others. Both the books folder and the
    // "quillo" folder above it are checked, as the unpacking had to make them.
    for (const fs::path& folder : {cache, cache.parent_path()})
        EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all) << folder;

    // What an unpacking cut short left behind (its process gone) is cleared; one under way is not.
    fs::create_directories(cache / ".unpacking-999999999-1" / "deep");
    // The number after ".unpacking-" is a process id. This one is the test's own, which is
    // running, so the folder counts as work under way and has to stay.
    fs::create_directories(cache / (".unpacking-" + std::to_string(::getpid()) + "-1"));
    // A different book, so that this call is a real unpacking and not a second use of the first
    // one's folder.
    writeZip((dir.path() / "b.zip").string(), book("b/"));
    ASSERT_EQ(platform::unpackBookArchive((dir.path() / "b.zip").string(), cache.string()).problem,
              "");
    EXPECT_FALSE(fs::exists(cache / ".unpacking-999999999-1"));
    EXPECT_TRUE(fs::exists(cache / (".unpacking-" + std::to_string(::getpid()) + "-1")));

    // A cache folder that is a link is not used: nothing is unpacked or pruned where it leads.
    const fs::path elsewhere = dir.path() / "elsewhere";
    // This folder has to outlast the call: if it were pruned, or a book unpacked beside it, the
    // comparison below would show it.
    fs::create_directories(elsewhere / "0123456789abcdef0123456789abcdef");
    const fs::path linked = dir.path() / "linked";
    fs::create_directory_symlink(elsewhere, linked);
    EXPECT_EQ(platform::unpackBookArchive(zip, linked.string()).problem,
              "The folder for unpacked books is a link: it is not used.");
    EXPECT_EQ(filesBelow(elsewhere), std::set<std::string>{"0123456789abcdef0123456789abcdef"});
    // As the player starts, too: in the reader's own cache only.
    fs::create_directories(cache / ".unpacking-999999999-2");
    fs::create_directories(elsewhere / ".unpacking-999999999-3");
    // Both calls meet a folder left by a process that is gone. It is removed from the real cache
    // and stays behind the link.
    platform::clearUnfinishedUnpacks(cache.string());
    platform::clearUnfinishedUnpacks(linked.string());
    EXPECT_FALSE(fs::exists(cache / ".unpacking-999999999-2"));
    EXPECT_TRUE(fs::exists(elsewhere / ".unpacking-999999999-3"));

    // A folder that cannot be written is said to be so, not to be full: one that cannot be made
    // (a file stands in its way), and one without the right to write.
    dir.write("blocker", "x");
    EXPECT_EQ(platform::unpackBookArchive(zip, (dir.path() / "blocker" / "books").string()).problem,
              "The folder for unpacked books cannot be written.");
    const fs::path locked = dir.path() / "locked";
    fs::create_directories(locked / "books");
    // Without the write right the folder can still be listed and entered, but nothing can be made
    // in it.
    fs::permissions(locked / "books", fs::perms::owner_read | fs::perms::owner_exec);
    if (::geteuid() != 0) {  // the superuser writes anywhere
        EXPECT_EQ(platform::unpackBookArchive(zip, (locked / "books").string()).problem,
                  "The folder for unpacked books cannot be written.");
    }
    // The rights are given back so that the folder can be emptied and removed afterwards.
    fs::permissions(locked / "books", fs::perms::owner_all);
}

TEST(BookArchive, FoldersNestedTooDeepAreRefusedAtOnce) {
    // 100 files 2,000 folders deep: refused before anything is made, not unpacked for minutes.
    std::string deep;
    // Each "d/" adds one level and two characters, so the names come to over 4,000 characters.
    for (int i = 0; i < 2000; ++i) deep += "d/";
    std::vector<Entry> entries;
    for (int i = 0; i < 100; ++i) entries.push_back({deep + "f" + std::to_string(i), "x"});
    TempDir dir;
    const std::string zip = (dir.path() / "deep.zip").string();
    writeZip(zip, entries);
    // The clock starts after the zip is written, so the time is that of the refusal alone; a
    // steady clock does not jump when the system's time is set.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(platform::unpackBookArchive(zip, (dir.path() / "cache").string()).problem,
              "The archive holds folders too deep to be a book.");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5))
        << "answers within 5 seconds";
    EXPECT_EQ(filesBelow(dir.path() / "cache"), std::set<std::string>{});
    // As deep as books go is unpacked.
    std::string fine;
    // Thirty levels pass and 2,000 do not: the limit lies somewhere between, and this test does
    // not fix it.
    for (int i = 0; i < 30; ++i) fine += "d/";
    writeZip(zip, book(fine));
    EXPECT_EQ(platform::unpackBookArchive(zip, (dir.path() / "cache").string()).problem, "");
}

TEST(BookArchive, AZippedBookAmongTheDrivesIsUnpackedAwayFromTheEventLoop) {
    TempDir dir;
    // Points the cache at the test's folder, so that the reader's own is left alone and the check
    // below can tell whether anything was unpacked.
    setenv("XDG_CACHE_HOME", (dir.path() / "cache").c_str(), 1);
    const std::string good = (dir.path() / "good.zip").string();
    writeZip(good, book("inner/"));
    const std::string climbing = (dir.path() / "climbing.zip").string();
    writeZip(climbing, {{"../x", "x"}});
    // Naming an archive as a drive (as the command line does) unpacks nothing yet: the drive
    // list is read on the event loop.
    const platform::CdDrive drive = platform::virtualDrive(good);
    // Until it is unpacked, the drive knows its archive but has no root folder.
    EXPECT_EQ(drive.archive, good);
    EXPECT_EQ(drive.root, "");
    EXPECT_FALSE(fs::exists(dir.path() / "cache"));

    FakePlatform platform;
    // Both drives are in the list before the manager is made, which then finds them at its start.
    // Their order gives them the indices 0 and 1 used below.
    platform.state->drives.push_back(drive);
    platform.state->drives.push_back(platform::virtualDrive(climbing));
    WatchedManager watched(platform);
    ASSERT_TRUE(runUntil([&] { return watched.gotCD == 1; }));
    EXPECT_EQ(watched.manager->cdType(), cdDaisy);
    // The single h1 in the navigation file gives the single item.
    EXPECT_EQ(watched.manager->document()->items()->size(), 1u);
    // Looked at again, it is not unpacked again; a hostile one is no book, and says so by GotCD.
    const std::int32_t first = 0, second = 1;
    // The count is waited for before the type is read: the type is cdDaisy already, so by itself
    // it would not show that the drive was looked at again.
    CQuilloCDHandler::CheckDrive(watched.manager.get(), first);
    ASSERT_TRUE(runUntil([&] { return watched.gotCD == 2; }));
    EXPECT_EQ(watched.manager->cdType(), cdDaisy);
    CQuilloCDHandler::CheckDrive(watched.manager.get(), second);
    ASSERT_TRUE(runUntil([&] { return watched.gotCD == 3; }));
    EXPECT_EQ(watched.manager->cdType(), cdNone);
    unsetenv("XDG_CACHE_HOME");
}

TEST(BookArchive, OpenedInPlaceOfDriveZeroWithTheProblemInWords) {
    TempDir dir;
    setenv("XDG_CACHE_HOME", (dir.path() / "cache").c_str(), 1);
    const std::string good = (dir.path() / "good.zip").string();
    writeZip(good, book("inner/"));
    const std::string empty = (dir.path() / "empty.zip").string();
    // A sound archive without a book: it gets a problem of its own, different from that of an
    // archive that is refused.
    writeZip(empty, {{"readme.txt", "no book"}});
    const std::string climbing = (dir.path() / "climbing.zip").string();
    writeZip(climbing, {{"../x", "x"}});
    // An EPUB is a zip by another name.
    const std::string epub = (dir.path() / "Book.EPUB").string();
    // The container names b.opf, whose spine names the item c, which is c.xhtml. There is no
    // ncc.html, so the book has to be found by this path; it is reported as cdDaisy like the
    // others.
    writeZip(epub, {{"mimetype", "application/epub+zip"},
                    {"META-INF/container.xml",
                     "<container><rootfiles><rootfile full-path='b.opf'/></rootfiles></container>"},
                    {"b.opf",
                     "<package version='3.0'><metadata/><manifest><item id='c' href='c.xhtml' "
                     "media-type='application/xhtml+xml'/></manifest><spine><itemref idref='c'/>"
                     "</spine></package>"},
                    {"c.xhtml", "<html><body><h1>Zipped</h1></body></html>"}});

    FakePlatform platform;
    // The audio CD is what drive 0 really holds, and what has to come back when the location ends.
    platform.addAudioDrive("/dev/sr0", std::vector<std::string>{"track1"});
    WatchedManager watched(platform);
    ASSERT_TRUE(runUntil([&] { return watched.gotCD == 1; }));
    struct Case {
        std::string zip;
        CCDType type;
        std::string problem;
    };
    const Case cases[] = {
        {good, cdDaisy, ""},
        {empty, cdNone, "The archive holds no DAISY book."},
        {climbing, cdNone, "The archive holds a file name that leads outside it."},
        {epub, cdDaisy, ""},
    };
    // The disc found at the start was the first GotCD. Each location then adds one: good.zip is
    // awaited as the second, the EPUB as the fifth.
    int expected = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zip);
        ASSERT_EQ(watched.manager->put_location(BStr(c.zip).get()), S_OK);
        ASSERT_TRUE(runUntil([&] { return watched.gotCD == expected + 1; }));
        ++expected;
        EXPECT_EQ(watched.manager->cdType(), c.type);
        BStr problem, location;
        watched.manager->get_locationProblem(problem.put());
        watched.manager->get_location(location.put());
        EXPECT_EQ(problem.utf8(), c.problem);
        // The location stays as it was given even when it could not be opened, so it can be shown
        // together with the problem.
        EXPECT_EQ(location.utf8(), c.zip);
    }
    // Two requests in a row: only the second is shown.
    watched.manager->put_location(BStr(empty).get());
    // Follows at once, with no turn of the event loop between the two requests, so the first has
    // no chance to be reported before it is replaced.
    watched.manager->put_location(BStr(good).get());
    ASSERT_TRUE(runUntil([&] { return watched.gotCD == expected + 1; }));
    // Time for a late report of the first request to arrive; the count has to stay the same after
    // it. The type then tells which was shown, as empty.zip would give cdNone.
    runFor(200);
    EXPECT_EQ(watched.gotCD, expected + 1);
    EXPECT_EQ(watched.manager->cdType(), cdDaisy);
    // A new disc in drive 0 ends the location: the audio CD again.
    platform.mediaChange(0);
    // Waits for the type and not for a count, so it does not matter how many reports the change of
    // disc brings.
    ASSERT_TRUE(runUntil([&] { return watched.manager->cdType() == cdMusic; }));
    unsetenv("XDG_CACHE_HOME");
}
