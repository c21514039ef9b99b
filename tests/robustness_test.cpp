// Hostile discs: whatever a burned disc holds, the library neither crashes, hangs nor reads
// outside the disc, and the outcome is the one its failure rules give.
#include "book_timeline.h"
#include "daisy_document.h"
#include "daisy_item.h"
#include "disc_manager.h"
#include "disc_paths.h"
#include "file_reading.h"
#include "html_document.h"
#include "test_support.h"

#include <quillo/client.h>

#include <sys/stat.h>

using namespace quillo;
using namespace quillo::test;

namespace {

// A DOCTYPE is well-formed only between the XML declaration and the root element, so the prolog
// goes exactly there. The body lands inside the main seq.
std::string smilFile(const std::string& body, const std::string& prolog = "") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + prolog + "<smil><body><seq>" + body +
           "</seq></body></smil>\n";
}

// The fragment #x names the text element, so resolving has to climb from it to the par and take
// that par's audio. Where a test expects an empty audio name for #x with this par, the file itself
// was refused: a file that was read would have given a.mp3.
const std::string kPar = "<par id='p1'><text src='t.html#x' id='x'/><audio src='a.mp3'/></par>";

// The relative link is appended as it stands, with no escaping, so a test can pass percent
// escapes, raw invalid bytes or a fragment of its choice. The disc's root goes along as the folder
// that the item belongs to.
ComPtr<CDaisyItem> item(const TempDir& disc, const std::string& relativeHref) {
    auto result = make<CDaisyItem>();
    CDaisyItem::SetHref(result.get(), fileUrlFromPath(disc.str()) + "/" + relativeHref, disc.str());
    return result;
}

// Parses the bytes directly instead of going through a drive and the manager, so no event loop is
// needed and the count returned is that of this one parse. The path only tells the parser where
// the document lies; the title is handed out just when the caller asks for it.
std::size_t loadNcc(const TempDir& disc, const std::string& bytes, std::string* title = nullptr) {
    const std::string path = disc.write("ncc.html", bytes);
    auto document = make<CDaisyDocument>();
    CDaisyDocument::LoadFromNcc(document.get(), HtmlDocument::parse(bytes, path));
    if (title != nullptr) *title = document->title();
    return document->items()->size();
}

// The final length is reserved up front, so a depth of 100,000 does not reallocate again and
// again. For example, open "<b>", close "</b>", depth 2 and core "x" reserve 7 * 2 + 1 = 15
// characters and give "<b><b>x</b></b>".
std::string nested(const std::string& open, const std::string& close, int depth,
                   const std::string& core) {
    std::string text;
    text.reserve((open.size() + close.size()) * depth + core.size());
    for (int i = 0; i < depth; ++i) text += open;
    text += core;
    for (int i = 0; i < depth; ++i) text += close;
    return text;
}

}  // namespace

TEST(HostileDiscs, DeepNesting) {
    TempDir disc;
    // 100,000 elements deep around one anchor, in the navigation file and in a SMIL file.
    const std::string ncc =
        "<html><head><title>Deep</title></head><body>" +
        nested("<div>", "</div>", 100000, "<a href='s.smil#p1'>In the depths</a>") +
        "</body></html>";
    // Zero items and one item are both accepted, because a parser may give up before it reaches
    // the anchor. What counts is that loading returns at all.
    EXPECT_LE(loadNcc(disc, ncc), 1u);
    disc.write("s.smil", smilFile(nested("<seq>", "</seq>", 100000, kPar)));
    auto deep = item(disc, "s.smil#x");
    EXPECT_EQ(deep->audioFilename(), "") << "too deep to be a SMIL file: refused, not crashed";
}

TEST(HostileDiscs, EntityExpansionBombExpandsNothing) {
    std::string declarations = "<!DOCTYPE smil [\n<!ENTITY lol0 \"lol\">\n";
    // Each level names the one below it ten times: lol1 is 10 copies of lol0, lol2 is 100, and
    // lol12 would be 10^12 copies. The declarations themselves stay tiny, so a limit on the file's
    // size would not catch them.
    for (int i = 1; i <= 12; ++i) {
        declarations += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) declarations += "&lol" + std::to_string(i - 1) + ";";
        declarations += "\">\n";
    }
    declarations += "]>\n";
    TempDir disc;
    // The entity stands in both sources, so the audio name and the text location are each put to
    // the test.
    disc.write(
        "s.smil",
        smilFile("<par id='p1'><text src='&lol12;.html#x' id='x'/><audio src='&lol12;'/></par>",
                 declarations));
    auto bomb = item(disc, "s.smil#x");
    // Resolving must neither expand 10^12 characters nor accept what it might expand to.
    EXPECT_EQ(bomb->audioFilename(), "");
    EXPECT_EQ(bomb->textURL(), "");

    // The same declarations in HTML. In the navigation file the link itself is ordinary and only
    // its label holds the entity, so one item or none is a fair result.
    disc.write("t.html", declarations + "<html><body><p id='x'>&lol12;</p></body></html>");
    EXPECT_LE(
        loadNcc(disc, declarations + "<html><body><a href='s.smil#x'>&lol12;</a></body></html>"),
        1u);
}

TEST(HostileDiscs, FilesThatAreNoFiles) {
    TempDir disc;
    // Three things that a plain open and read cannot cope with: a directory has no bytes to read,
    // a FIFO without a writer blocks whoever opens it for reading, and /dev/zero has no end, so
    // reading until the end of the file would not return.
    fs::create_directories(disc.path() / "dir.smil");
    ASSERT_EQ(mkfifo((disc.path() / "fifo.smil").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", disc.path() / "zero.smil");
    for (const char* name : {"dir.smil", "fifo.smil", "zero.smil"}) {
        SCOPED_TRACE(name);
        auto odd = item(disc, std::string(name) + "#x");
        EXPECT_EQ(odd->audioFilename(), "");  // returns at once: nothing is waited for
    }
}

TEST(HostileDiscs, NavigationFileThatIsNoFileYieldsTheUnreadableOutcome) {
    // Kind 0 would block on opening, kind 1 would be read without end, and kind 2 is empty at
    // once. Each kind gets a disc of its own because all three take the name ncc.html.
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        TempDir disc;
        const fs::path ncc = disc.path() / "ncc.html";
        if (kind == 0) {
            ASSERT_EQ(mkfifo(ncc.c_str(), 0600), 0);
        }
        if (kind == 1) fs::create_symlink("/dev/zero", ncc);
        if (kind == 2) fs::create_symlink("/dev/null", ncc);
        FakePlatform platform;
        platform.addFolderDrive(disc.str());
        WatchedManager watched(platform);
        ASSERT_TRUE(runUntil([&] { return watched.gotCD == 1; }));
        // The presence of the name is enough to make the disc a DAISY book. Its document then
        // holds a single item, the same outcome as for a navigation file that is too large or has
        // gone.
        EXPECT_EQ(watched.manager->cdType(), cdDaisy);
        EXPECT_EQ(watched.manager->document()->items()->size(), 1u);
    }
}

TEST(HostileDiscs, HugeAndSparseFilesAreRefusedNotRead) {
    // 64 GiB that take no room on the disc: refused by their size before anything is read or
    // allocated, with the outcome of a file that cannot be read.
    TempDir disc;
    for (const char* name : {"ncc.html", "s.smil"}) {
        // The temporary stream creates an empty file and closes it at the end of the statement, so
        // the resize on the next line finds it. Growing it leaves a hole instead of written
        // blocks. The 64 is widened before the shift because 2^36 does not fit a 32-bit int.
        std::ofstream(disc.path() / name);
        fs::resize_file(disc.path() / name, std::uintmax_t{64} << 30);
    }
    FakePlatform platform;
    platform.addFolderDrive(disc.str());
    WatchedManager watched(platform);
    ASSERT_TRUE(runUntil([&] { return watched.gotCD == 1; }));
    EXPECT_EQ(watched.manager->document()->items()->size(), 1u);
    EXPECT_EQ(item(disc, "s.smil#p1")->audioFilename(), "");

    // The limit is exact.
    const std::string path = disc.write("eleven.txt", "eleven byte");
    std::string bytes;
    EXPECT_TRUE(readRegularFile(path, &bytes, 11));
    EXPECT_FALSE(readRegularFile(path, &bytes, 10));
}

TEST(HostileDiscs, QuotesNulsAndInvalidUtf8InIdsAndLinks) {
    TempDir disc;
    // The first id is a'b"c once the parser has replaced &quot;. The raw bytes FF, FE and the lone
    // C3 are not valid UTF-8, although the declaration says the file is.
    disc.write(
        "s.smil",
        smilFile("<par id=\"a'b&quot;c\"><text src='t.html#\xFF\xFE' id='x'/>"
                 "<audio src='a%00.mp3'/></par>"
                 "<par id='p2'><text src='t.html#y' id='y'/><audio src='b\xC3.mp3'/></par>"));
    // %22 decodes to a double quote, so this fragment names the first par. Its audio is refused
    // while its text location is still given: the two sources are judged apart.
    auto quoted = item(disc, "s.smil#a'b%22c");
    EXPECT_EQ(quoted->audioFilename(), "") << "a NUL in a source is refused";
    EXPECT_NE(quoted->textURL(), "");
    // The fragment decodes to p, a NUL and 2. Dropping the NUL would turn it into p2, which
    // exists, so an empty result shows that the NUL is not skipped over.
    auto nul = item(disc, "s.smil#p%002");
    EXPECT_EQ(nul->audioFilename(), "");
    auto invalid = item(disc, "s.smil#\xFF");
    EXPECT_EQ(invalid->audioFilename(), "");

    std::string ncc =
        "<html><head><title>T\xFF\xC3</title></head><body>"
        "<a href='s.smil#a&apos;b\"c'>q</a><a href='\xFF\xFE.smil#\x01'>\xC3</a>"
        "<a href='javascript:alert(1)'>j</a><a href='../../etc/passwd'>p</a></body></html>";
    std::string title;
    // Loading keeps an item for each of the four anchors, even those with a script link or a path
    // out of the disc. Whether a link can be followed is a matter for resolving, not for building
    // the list.
    EXPECT_EQ(loadNcc(disc, ncc, &title), 4u);
    EXPECT_FALSE(title.empty());
}

TEST(HostileDiscs, AHundredThousandAnchors) {
    std::string body;
    // The longest anchor, for number 99999, is 33 characters, so 40 for each is enough for the
    // whole text to be built in one allocation.
    body.reserve(100000 * 40);
    for (int i = 0; i < 100000; ++i)
        body += "<a href='s.smil#p" + std::to_string(i) + "'>" + std::to_string(i) + "</a>";
    TempDir disc;
    // The count is not capped, and s.smil is not on the disc: building the list does not depend on
    // the SMIL file.
    EXPECT_EQ(loadNcc(disc, ncc("Many", body)), 100000u);
}

TEST(HostileDiscs, NoteReferencesBeyondCountCarryBoundedNotes) {
    // 5,000 note references in one section, each to one note of 1,000 phrases, and structures
    // nested 200 deep around them all: the section carries at most 20,000 clips of notes, a note
    // at most 200 phrases, a phrase its 8 innermost structures.
    std::string note;
    for (int i = 0; i < 1000; ++i) note += "<par><text src='t.html#n'/><audio src='a.mp3'/></par>";
    std::string references;
    for (int i = 0; i < 5000; ++i)
        references +=
            "<par customTest='noteref'><text src='t.html#r'/><audio src='a.mp3'/><a href='#n'/>"
            "</par>";
    TempDir disc;
    disc.write("a.mp3", "");
    // The start par comes before the tables and the note after them, so only the 5,000 references
    // lie 200 structures deep. All of them link to the same note.
    disc.write("s.smil",
               smilFile("<par id='start'><text src='t.html#s'/><audio src='a.mp3'/></par>" +
                        nested("<seq class='table'>", "</seq>", 200, references) +
                        "<seq id='n' class='note' customTest='note'>" + note + "</seq>"));
    BookTimeline book(disc.str(), {fileUrlFromPath(disc.str()) + "/s.smil#start"});
    const SectionTimeline section = book.section(0);
    std::size_t notes = 0, longest = 0, deepest = 0;
    for (const TimelineClip& clip : section.clips) {
        notes += clip.note.size();
        longest = std::max(longest, clip.note.size());
        // The structures are separated by line breaks, so their number is the breaks plus one. An
        // empty list also counts as 1, which does not matter because the maximum is compared with
        // 8. The template argument is needed since std::count returns a signed type.
        deepest = std::max<std::size_t>(
            deepest, std::count(clip.escapable.begin(), clip.escapable.end(), '\n') + 1);
    }
    // One start phrase, 5,000 references and the note's own 1,000 phrases: the limits shorten what
    // the references carry, not the section itself.
    EXPECT_EQ(section.clips.size(), 1u + 5000u + 1000u);
    EXPECT_EQ(longest, 200u);
    // The slack of 200 lets the note that reaches the limit be carried whole. At 200 phrases a
    // note, 20,000 is reached after 100 of the 5,000 references.
    EXPECT_LE(notes, 20000u + 200u);
    EXPECT_EQ(deepest, 8u);
}

TEST(Faults, NavigationFileGoneBetweenListingAndReading) {
    TempDir disc;
    const std::string path = disc.write("ncc.html", ncc("Gone", "<a href='s.smil#1'>A</a>"));
    FakePlatform platform;
    platform.addFolderDrive(disc.str());
    WatchedManager watched(platform);
    fs::remove(path);  // found by the check, gone before the loader reads it
    ASSERT_TRUE(runUntil([&] { return watched.gotCD == 1; }));
    EXPECT_EQ(watched.manager->cdType(), cdDaisy);
    EXPECT_EQ(watched.manager->document()->items()->size(), 1u);
}

TEST(Faults, AMediaChangeEveryMillisecondEndsInOneConsistentState) {
    TempDir book;
    book.write("ncc.html", ncc("Book", "<a href='s.smil#1'>A</a><a href='s.smil#2'>B</a>"));
    FakePlatform platform;
    // The order of adding gives the drives their index: the audio drive is 0 and the folder with
    // the book is 1. The calls to mediaChange rely on it.
    platform.addAudioDrive("/dev/sr0", std::vector<std::string>{"cdda:///dev/sr0#1"});
    platform.addFolderDrive(book.str());
    auto manager = make<CQuilloCDHandler>(platform.services());
    int gotCD = 0;
    // Declared after the counter it increments and the manager it listens to, so it is destroyed
    // before both. The platform comes first for the same reason and outlives the manager.
    GotCDSubscription subscription(static_cast<_CQuilloCDHandler*>(manager.get()),
                                   [&] { ++gotCD; });

    int changes = 0;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) {
        platform.mediaChange(changes % 2);
        ++changes;
        runFor(1);
    }
    platform.mediaChange(1);  // the book is the last word
    ++changes;
    // Taken after the last change and before the loop runs again, so the wait below ends on a
    // GotCD raised while the loop runs. The 200 ms that follow outlast the audio check's timer and
    // give a late result for the other drive time to show itself.
    const int before = gotCD;
    ASSERT_TRUE(runUntil([&] { return gotCD > before; }));
    runFor(200);
    EXPECT_EQ(manager->cdType(), cdDaisy);
    EXPECT_EQ(manager->driveIdentity(), book.str());
    EXPECT_EQ(manager->document()->items()->size(), 2u);
    // Only a lower bound, since how many of the changes get as far as a GotCD depends on timing.
    EXPECT_GE(gotCD, 2);
}

TEST(Faults, ChangesInOneBurstShareTheirGotCD) {
    // A thousand changes before the event loop runs again: the audio checks share the one timer
    // that is already running, and each navigation replaces the one under way.
    TempDir book;
    book.write("ncc.html", ncc("Book", "<a href='s.smil#1'>A</a>"));
    struct Case {
        const char* name;
        std::function<int(int)> drive;  // the drive changed at step i
        // The number of GotCD events expected after the one raised at the start.
        int gotCD;
    };
    const Case cases[] = {
        {"audio CD only", [](int) { return 0; }, 1},
        {"book only", [](int) { return 1; }, 1},
        {"both, the book last", [](int i) { return i % 2 == 0 ? 0 : 1; }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform platform;
        platform.addAudioDrive("/dev/sr0", std::vector<std::string>{"cdda:///dev/sr0#1"});
        platform.addFolderDrive(book.str());
        WatchedManager watched(platform);
        ASSERT_TRUE(runUntil([&] { return watched.gotCD == 1; }));
        // The loop does not run between these calls, which is what makes them one burst. With both
        // drives, steps 0 to 999 end on an odd number, so the book comes last: one event comes
        // from the shared audio timer and one from the last navigation.
        for (int i = 0; i < 1000; ++i) platform.mediaChange(c.drive(i));
        runFor(300);  // six times the timer's interval: all that follows has come
        EXPECT_EQ(watched.gotCD - 1, c.gotCD);
    }
}

TEST(Lifetimes, ItemsOutliveTheirManagerAndDocument) {
    // The count is compared with this starting value, not with zero, so objects that were alive
    // before the test do not disturb it.
    const long before = liveObjectCount().load();
    TempDir disc;
    disc.write("ncc.html", ncc("Book", "<a href='s.smil#x'>A</a>"));
    disc.write("s.smil", smilFile(kPar));
    ComPtr<_Collection> held;
    {
        FakePlatform platform;
        platform.addFolderDrive(disc.str());
        WatchedManager watched(platform);
        ASSERT_TRUE(runUntil([&] { return watched.gotCD == 1; }));
        watched.manager->get_daisyList(held.put());
    }
    // The manager and its document are gone; the collection and its items live on and resolve.
    Variant position, value;
    // The published collection counts from 1, so this is the first item and here also the only
    // one.
    Variant::setInt(&position, 1);
    ASSERT_EQ(held->Item(&position, &value), S_OK);
    auto section = ComPtr<IDispatch>(value.pdispVal).as<_CDaisyItem>(IID__CDaisyItem);
    BStr audio;
    section->get_audioFilename(audio.put());
    EXPECT_EQ(audio.utf8(), disc.str() + "/a.mp3");
    // The item, the variant and the collection each hold references of their own. All three have
    // to be given up before the count is taken, or it would still include what they keep alive.
    section.reset();
    VariantClear(&value);
    held.reset();
    EXPECT_EQ(liveObjectCount().load(), before);
}
