// DAISY 3 books: the package file and its NCX read into the same items, metadata and timelines
// as a DAISY 2.02 book's, and what bad packages and NCX files come to.
#include "package_book.h"
#include "daisy_item.h"
#include "test_support.h"

#include <chrono>
#include <fstream>

using namespace quillo;
using namespace quillo::test;

namespace {

// The root element is left open for package() to close. Its unique-identifier says which
// dc:Identifier is the book's own, by id and not by position.
const char* const kPackageHead =
    "<?xml version='1.0' encoding='utf-8'?>\n"
    "<package xmlns='http://openebook.org/namespaces/oeb-package/1.0/' unique-identifier='uid'>";

// `metadata` and `manifest` are the contents of their elements, but `spine` is the whole element,
// so an empty string gives a package with no spine at all.
std::string package(const std::string& metadata, const std::string& manifest,
                    const std::string& spine) {
    return std::string(kPackageHead) +
           "<metadata><dc-metadata xmlns:dc='http://purl.org/dc/elements/1.1/'>" + metadata +
           "</dc-metadata></metadata><manifest>" + manifest + "</manifest>" + spine + "</package>";
}

std::string item(const std::string& id, const std::string& href, const std::string& type) {
    return "<item id='" + id + "' href='" + href + "' media-type='" + type + "'/>";
}

// A package of one SMIL file, a.smil, with its NCX, book.ncx.
std::string oneSmilPackage(const std::string& metadata) {
    return package(
        metadata,
        item("n", "book.ncx", "application/x-dtbncx+xml") + item("a", "a.smil", "application/smil"),
        "<spine><itemref idref='a'/></spine>");
}

// Title, uid and language differ from those the packages give ("From the NCX", "ncx-uid", "sv"),
// so a test can tell which file a value was taken from.
std::string ncx(const std::string& body, const std::string& head = "") {
    return "<?xml version='1.0' encoding='utf-8'?>\n" + head +
           "<ncx xmlns='http://www.daisy.org/z3986/2005/ncx/' version='2005-1' xml:lang='sv'>"
           "<head><meta name='dtb:uid' content='ncx-uid'/></head>"
           "<docTitle><text>From the NCX</text></docTitle>" +
           body + "</ncx>";
}

// `order` makes both the id and the playOrder. `inner` goes inside the point, after its content,
// and so makes the points one level deeper; points placed side by side are of the same level.
std::string navPoint(const std::string& order, const std::string& label, const std::string& src,
                     const std::string& inner = "") {
    return "<navPoint id='n" + order + "' playOrder='" + order + "'><navLabel><text>" + label +
           "</text></navLabel><content src='" + src + "'/>" + inner + "</navPoint>";
}

std::string smil2(const std::string& pars) {
    return "<?xml version='1.0' encoding='utf-8'?>\n<smil "
           "xmlns='http://www.w3.org/2001/SMIL20/'><body><seq id='root'>" +
           pars + "</seq></body></smil>";
}

// The text link repeats the par's own id, so the text of a clip, such as "book.xml#p2", tells
// which par the clip was made from.
std::string par2(const std::string& id, const std::string& audio, const std::string& begin,
                 const std::string& end) {
    return "<par id='" + id + "'><text src='book.xml#" + id + "'/><audio src='" + audio +
           "' clipBegin='" + begin + "' clipEnd='" + end + "'/></par>";
}

// A book of two SMIL files read in the spine's order, one audio file shared by sections of both,
// nested points, and pages among them in play order.
void writeBook(const TempDir& disc) {
    // The manifest lists b.smil before a.smil and the spine turns them round, so a reader that
    // followed the manifest would fail. Likewise an identifier of another id comes before the one
    // the package names as its own.
    disc.write(
        "book.opf",
        package("<dc:Title>The Package Title</dc:Title><dc:Identifier "
                "id='other'>not-this</dc:Identifier>"
                "<dc:Identifier id='uid'>book-uid</dc:Identifier><dc:Language>en-GB</dc:Language>"
                "<meta name='dtb:totalTime' content='0:01:05.5'/>",
                item("ncx", "nav/book.ncx", "application/x-dtbncx+xml") +
                    item("b", "b.smil", "application/smil") +
                    item("a", "a.smil", "application/smil") +
                    item("t", "book.xml", "application/x-dtbook+xml"),
                "<spine><itemref idref='a'/><itemref idref='b'/></spine>"));
    // Links are relative to the NCX, which lies in nav/, hence the "../". The play orders run from
    // 1 to 6 across both lists: the pages are 3 and 6, so each has to be fitted in among the
    // points, and page 3 shares the phrase p3 with the point after it.
    disc.write("nav/book.ncx",
               ncx("<navMap>" +
                   navPoint("1", "One", "../a.smil#p1",
                            navPoint("2", "One point one", "../a.smil#p2",
                                     navPoint("4", "Deep", "../a.smil#p3"))) +
                   navPoint("5", "Two", "../b.smil#p4") +
                   "</navMap>"
                   "<pageList><pageTarget id='pg1' type='front' value='1' "
                   "playOrder='3'><navLabel><text>ii</text>"
                   "</navLabel><content src='../a.smil#p3'/></pageTarget>"
                   "<pageTarget type='normal' playOrder='6'><navLabel><text>7</text></navLabel>"
                   "<content src='../b.smil#p5'/></pageTarget></pageList>"));
    // The clip times are written in three ways, as a clock value, with "s" and as a bare number,
    // and all three have to come out in seconds.
    disc.write("a.smil",
               smil2(par2("p1", "shared.mp3", "0:00:00", "0:00:01.5") +
                     par2("p2", "shared.mp3", "1.5s", "3s") + par2("p3", "own.mp3", "0", "2")));
    disc.write("b.smil",
               smil2(par2("p4", "shared.mp3", "3s", "4s") + par2("p5", "shared.mp3", "4s", "5s")));
    // Only p1 exists in the text, yet the tests expect the clips of p2 to p5 to keep their text
    // links: a fragment is carried over without being looked up.
    disc.write("book.xml", "<dtbook><book><p id='p1'>a</p></book></dtbook>");
}

// The manager's book after GotCD.
struct Loaded {
    // The items are plain pointers and hold no reference of their own; the counted one is the
    // document's, kept beside them. Use the items only as long as the Loaded they came in.
    CCDType type = cdNone;
    ComPtr<CDaisyDocument> document;
    std::vector<CDaisyItem*> items;
};

// Takes the same way as the player: the folder becomes a drive, the manager identifies it and the
// book is there once GotCD has been raised. If that does not happen within three seconds only
// `type` is set, so a test has to check the document or the number of items before it uses them.
Loaded load(const std::string& root) {
    FakePlatform platform;
    platform.addFolderDrive(root);
    WatchedManager watched(platform);
    Loaded loaded;
    loaded.type = watched.manager->cdType();
    if (!runUntil([&] { return watched.gotCD == 1; }, 3000)) return loaded;
    // The reference is taken here because the manager goes at the end of this function, and the
    // document has to outlive it.
    loaded.document = ComPtr<CDaisyDocument>(watched.manager->document());
    CCollection* items = loaded.document->items();
    std::int32_t count = 0;
    items->Count(&count);
    // The collection counts from one, as its Item() does, while the vector filled here counts from
    // zero.
    for (std::int32_t i = 1; i <= count; ++i) {
        Variant position, value;
        Variant::setInt(&position, i);
        items->Item(&position, &value);
        // The value holds an interface pointer, so the cast goes down through _CDaisyItem to the
        // class behind it. A single reinterpreting cast would skip the adjustment that a class
        // with several bases can need.
        loaded.items.push_back(static_cast<CDaisyItem*>(static_cast<_CDaisyItem*>(value.pdispVal)));
    }
    return loaded;
}

// A section's clips as "audio begin-end text; ", the text relative to the disc.
std::string clipsOf(const fs::path& root, CDaisyItem* item) {
    // Gives for example "shared.mp3 0.0-1.5 book.xml#p1; ". Times are rounded to a tenth, so
    // smaller differences do not show, and a clip with no end is written with -1.0. A clip without
    // audio begins with a space, its file name being empty.
    std::string out;
    for (const TimelineClip& clip : item->timeline().clips) {
        char line[128];
        std::snprintf(line, sizeof line, "%s %.1f-%.1f %s; ",
                      fs::path(clip.audio).filename().c_str(), clip.begin, clip.end.value_or(-1),
                      fs::path(clip.text).lexically_relative(root).c_str());
        out += line;
    }
    return out;
}

}  // namespace

TEST(PackageBook, PointsAndPagesInPlayOrderWithTheirStructureAndTheBooksMetadata) {
    TempDir disc;
    writeBook(disc);
    const Loaded book = load(disc.str());
    ASSERT_EQ(book.type, cdDaisy);
    // Stops the test here if the book was not loaded, since every line below uses the document.
    ASSERT_TRUE(book.document);
    EXPECT_EQ(book.document->title(), "The Package Title");
    BStr identifier, language;
    std::int32_t total = 0;
    book.document->get_identifier(identifier.put());
    book.document->get_language(language.put());
    book.document->get_totalTime(&total);
    EXPECT_EQ(identifier.utf8(), "book-uid");
    EXPECT_EQ(language.utf8(), "en-GB");
    // Milliseconds: 0:01:05.5 is 65.5 seconds, so 65500.
    EXPECT_EQ(total, 65500);

    struct Expected {
        const char* title;
        int level;
        int pageKind;
        const char* clips;
    };
    // In play order, with the level taken from the nesting: One, One point one and Deep lie inside
    // each other and are 1, 2 and 3. Pages have level 0. "Two" ends at 4.0, not at the end of its
    // file, because page 7 begins there and takes the last phrase.
    const Expected expected[] = {
        {"One", 1, pageNone, "shared.mp3 0.0-1.5 book.xml#p1; "},
        {"One point one", 2, pageNone, "shared.mp3 1.5-3.0 book.xml#p2; "},
        // The page names the same phrase as the next point: the point's section is the page's.
        {"ii", 0, pageFront, ""},
        {"Deep", 3, pageNone, "own.mp3 0.0-2.0 book.xml#p3; "},
        {"Two", 1, pageNone, "shared.mp3 3.0-4.0 book.xml#p4; "},
        {"7", 0, pageNormal, "shared.mp3 4.0-5.0 book.xml#p5; "},
    };
    // Has to stop the test when the numbers differ, because the loop uses one index for both
    // lists.
    ASSERT_EQ(book.items.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].title);
        CDaisyItem* entry = book.items[i];
        EXPECT_EQ(entry->Title, expected[i].title);
        // No expected level is -1, so a getter that wrote nothing would be noticed.
        std::int32_t level = -1, kind = -1;
        entry->get_level(&level);
        entry->get_pageKind(&kind);
        EXPECT_EQ(level, expected[i].level);
        EXPECT_EQ(kind, expected[i].pageKind);
        EXPECT_EQ(clipsOf(disc.path(), entry), expected[i].clips);
    }
    // The first audio file and text location of a section, as for any book.
    EXPECT_EQ(book.items[3]->audioFilename(), (disc.path() / "own.mp3").string());
    // The address is the full path of the text file with the fragment after it, where clipsOf()
    // shows it relative to the disc.
    EXPECT_EQ(book.items[3]->textURL(), (disc.path() / "book.xml").string() + "#p3");
}

TEST(PackageBook, WhatTheNcxGivesWhenThePackageIsSilentAndTheSpineOrdersTheFiles) {
    TempDir disc;
    // No Dublin Core: the NCX's title, uid and language. The spine reads c.smil between a.smil
    // and b.smil, which the links alone would not: the first section runs on through c.smil.
    disc.write(
        "book.opf",
        package("",
                item("n", "book.ncx", "application/x-dtbncx+xml") +
                    item("a", "a.smil", "application/smil") +
                    item("b", "b.smil", "application/smil") +
                    item("c", "c.smil", "application/smil"),
                "<spine><itemref idref='a'/><itemref idref='c'/><itemref idref='b'/></spine>"));
    // No point leads into c.smil, so only the spine tells that it belongs to the book and where.
    disc.write("book.ncx", ncx("<navMap>" + navPoint("1", "A", "a.smil#p1") +
                               navPoint("2", "B", "b.smil#p3") + "</navMap>"));
    // The times follow the spine's order, a, c, b: joined rightly, the three phrases run from 0 to
    // 3 without a gap.
    disc.write("a.smil", smil2(par2("p1", "x.mp3", "0", "1")));
    disc.write("b.smil", smil2(par2("p3", "x.mp3", "2", "3")));
    disc.write("c.smil", smil2(par2("p2", "x.mp3", "1", "2")));
    const Loaded book = load(disc.str());
    ASSERT_EQ(book.items.size(), 2u);
    EXPECT_EQ(book.document->title(), "From the NCX");
    BStr identifier, language;
    book.document->get_identifier(identifier.put());
    book.document->get_language(language.put());
    EXPECT_EQ(identifier.utf8(), "ncx-uid");
    EXPECT_EQ(language.utf8(), "sv");
    // Section A runs until the phrase where B starts. In the spine's order that is p1, p2, p3, so
    // A takes p1 and then p2 out of c.smil, and B is left with p3.
    EXPECT_EQ(clipsOf(disc.path(), book.items[0]),
              "x.mp3 0.0-1.0 book.xml#p1; x.mp3 1.0-2.0 book.xml#p2; ");
    EXPECT_EQ(clipsOf(disc.path(), book.items[1]), "x.mp3 2.0-3.0 book.xml#p3; ");
}

TEST(PackageBook, LevelsDeeperThanSixAreSixAndEqualPlayOrdersKeepTheFilesOrder) {
    // Eight points each inside the one before; then two points and a page that share a play
    // order (a page at the phrase its heading starts with), and a point of an earlier number.
    TempDir disc;
    disc.write("book.opf", oneSmilPackage("<dc:Title>Deep</dc:Title>"));
    std::string nested;
    // Built from the inside out: the first pass makes L8 with nothing in it, and each later one
    // wraps what there is, so L1 ends up outermost.
    for (int depth = 8; depth >= 1; --depth)
        nested = navPoint(std::to_string(depth), "L" + std::to_string(depth),
                          "a.smil#p" + std::to_string(depth), nested);
    disc.write("book.ncx",
               ncx("<navMap>" + nested + navPoint("9", "Same A", "a.smil#p9") +
                   navPoint("9", "Same B", "a.smil#p10") + navPoint("8", "Earlier", "a.smil#p11") +
                   "</navMap><pageList><pageTarget type='normal' playOrder='9'>"
                   "<navLabel><text>12</text></navLabel><content "
                   "src='a.smil#p9'/></pageTarget></pageList>"));
    std::string pars;
    // Eleven phrases of one second each, pN running from N-1 to N, so that every link above finds
    // a phrase of its own to start at.
    for (int n = 1; n <= 11; ++n) {
        const std::string at = std::to_string(n - 1);
        pars += par2("p" + std::to_string(n), "x.mp3", at, std::to_string(n));
    }
    disc.write("a.smil", smil2(pars));
    const Loaded book = load(disc.str());
    std::vector<std::string> titles;
    std::vector<std::int32_t> levels;
    for (CDaisyItem* entry : book.items) {
        std::int32_t level = -1;
        entry->get_level(&level);
        titles.push_back(entry->Title);
        levels.push_back(level);
    }
    // Sorted by play order, with equals left as the file has them. "Earlier" has 8, like L8, and
    // stands after it in the file, so it comes between L8 and the nines. Of the three nines the
    // page is last, because the pageList follows the navMap.
    EXPECT_EQ(titles, (std::vector<std::string>{"L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8",
                                                "Earlier", "Same A", "Same B", "12"}));
    // L7 and L8 are nested seven and eight deep and are both held at 6. The three points beside
    // the nest are level 1 and the page is 0.
    EXPECT_EQ(levels, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 6, 6, 1, 1, 1, 0}));
}

TEST(PackageBook, PhrasesOfTextAloneAreClipsWithoutAudio) {
    // A DAISY 3 book without recordings, as a DAISY 2.02 one: each par a phrase to be spoken.
    TempDir disc;
    disc.write("book.opf", oneSmilPackage(""));
    disc.write("book.ncx", ncx("<navMap>" + navPoint("1", "One", "a.smil#p1") + "</navMap>"));
    // The ids of the pars differ from the fragments of their texts, which keeps two things apart:
    // the NCX link finds a par by its id, p1, while the clip's text comes from the text element,
    // "#h".
    disc.write("a.smil", smil2("<par id='p1'><text src='book.xml#h'/></par><par id='p2'><text "
                               "src='book.xml#s'/></par>"));
    disc.write("book.xml", "<dtbook><book><h1 id='h'>One</h1><p id='s'>Said.</p></book></dtbook>");
    const Loaded book = load(disc.str());
    ASSERT_EQ(book.items.size(), 1u);
    // The space at the start of each clip is its empty audio name. The end is a real 0.0; one left
    // unset would be printed as -1.0.
    EXPECT_EQ(clipsOf(disc.path(), book.items[0]), " 0.0-0.0 book.xml#h;  0.0-0.0 book.xml#s; ");
    EXPECT_EQ(book.items[0]->audioFilename(), "");
    EXPECT_EQ(book.items[0]->textURL(), (disc.path() / "book.xml").string() + "#h");
}

TEST(PackageBook, BadPackagesAndNavigationFiles) {
    const std::string ncxItem = item("n", "book.ncx", "application/x-dtbncx+xml");
    const std::string smilItem = item("a", "a.smil", "application/smil");
    const std::string spine = "<spine><itemref idref='a'/></spine>";
    // One point here and two in the next, so the number of items tells which of the NCX files a
    // case has read.
    const std::string goodNcx = ncx("<navMap>" + navPoint("1", "One", "a.smil#p1") + "</navMap>");
    const std::string twoPoints = ncx("<navMap>" + navPoint("1", "One", "a.smil#p1") +
                                      navPoint("2", "Two", "b.smil#p1") + "</navMap>");
    // One broken book: its two files and what the manager is to make of them. `clips` is compared
    // only when the book has items.
    struct Case {
        const char* name;
        std::string opf;
        std::string ncxText;
        CCDType type;
        int items;          // after GotCD; -1: no GotCD is expected
        const char* clips;  // of the first item
    };
    // Only a package that is not XML leaves the disc unidentified; with a bad NCX it is still a
    // DAISY book, of no items. An NCX named in the manifest but missing is not replaced by the
    // good one beside the package, while a name leading out of the disc is. Points whose link
    // finds nothing stay as items without clips, even the empty one: four of them in that case,
    // one linking to the right file name on another host.
    const Case cases[] = {
        {"no spine: the links order the files", package("", ncxItem + smilItem, ""), goodNcx,
         cdDaisy, 1, "x.mp3 0.0-1.0 book.xml#p1; "},
        {"no NCX in the manifest: the one beside the package", package("", smilItem, spine),
         goodNcx, cdDaisy, 1, "x.mp3 0.0-1.0 book.xml#p1; "},
        {"an NCX of another media type",
         package("", item("n", "book.ncx", "text/xml") + smilItem, spine), goodNcx, cdDaisy, 1,
         "x.mp3 0.0-1.0 book.xml#p1; "},
        {"the NCX is missing: a book without sections",
         package("", item("n", "gone.ncx", "application/x-dtbncx+xml"), spine), goodNcx, cdDaisy, 0,
         ""},
        {"the NCX is not XML", package("", ncxItem + smilItem, spine), "<ncx><navMap>", cdDaisy, 0,
         ""},
        {"an NCX with no navMap", package("", ncxItem + smilItem, spine), ncx(""), cdDaisy, 0, ""},
        // The NCX beside the package (two points) is read, never the one outside (one point).
        {"a manifest pointing out of the disc",
         package("", item("n", "../outside.ncx", "application/x-dtbncx+xml") + smilItem, spine),
         twoPoints, cdDaisy, 2, "x.mp3 0.0-1.0 book.xml#p1; "},
        {"an absolute manifest entry",
         package("", item("n", "/etc/passwd", "application/x-dtbncx+xml") + smilItem, spine),
         twoPoints, cdDaisy, 2, "x.mp3 0.0-1.0 book.xml#p1; "},
        {"a package that is not XML", "<package><manifest>", goodNcx, cdNone, -1, ""},
        {"no namespaces at all",
         "<package><manifest>" + ncxItem + smilItem + "</manifest>" + spine + "</package>",
         "<ncx><navMap><navPoint><navLabel><text>One</text></navLabel><content "
         "src='a.smil#p1'/></navPoint></navMap></ncx>",
         cdDaisy, 1, "x.mp3 0.0-1.0 book.xml#p1; "},
        {"namespaces that are wrong",
         "<p:package xmlns:p='urn:wrong'><p:manifest>" + ncxItem + smilItem +
             "</p:manifest></p:package>",
         "<ncx xmlns='urn:wrong'><navMap>" + navPoint("1", "One", "a.smil#p1") + "</navMap></ncx>",
         cdDaisy, 1, "x.mp3 0.0-1.0 book.xml#p1; "},
        {"content naming no element", package("", ncxItem + smilItem, spine),
         ncx("<navMap>" + navPoint("1", "One", "a.smil#nowhere") +
             navPoint("2", "Two", "elsewhere.smil#p1") +
             navPoint("3", "Three", "http://example.org/a.smil#p1") + "<navPoint/></navMap>"),
         cdDaisy, 4, ""},
        {"points without play order leave the pages out", package("", ncxItem + smilItem, spine),
         ncx("<navMap><navPoint><navLabel><text>One</text></navLabel><content "
             "src='a.smil#p1'/></navPoint></navMap>"
             "<pageList><pageTarget playOrder='1'><navLabel><text>1</text></navLabel><content "
             "src='a.smil#p1'/>"
             "</pageTarget></pageList>"),
         cdDaisy, 1, "x.mp3 0.0-1.0 book.xml#p1; "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir disc;
        // The disc is a folder inside the temporary one, so that outside.ncx is really there at
        // "../outside.ncx" and a reader that followed the manifest would find it.
        const fs::path root = disc.path() / "disc";
        disc.write("outside.ncx", goodNcx);
        disc.write("disc/book.opf", c.opf);
        disc.write("disc/book.ncx", c.ncxText);
        disc.write("disc/a.smil", smil2(par2("p1", "x.mp3", "0", "1")));
        FakePlatform platform;
        platform.addFolderDrive(root.string());
        WatchedManager watched(platform);
        EXPECT_EQ(watched.manager->cdType(), c.type);
        // With no book recognised there is no document to ask, and waiting for GotCD would only
        // use up the three seconds.
        if (c.items < 0) continue;
        ASSERT_TRUE(runUntil([&] { return watched.gotCD == 1; }, 3000));
        // Some cases expect no items, so the count starts at -1: a call that left it alone would
        // otherwise pass for an empty book.
        std::int32_t count = -1;
        watched.manager->document()->items()->Count(&count);
        ASSERT_EQ(count, c.items);
        // An empty collection has no first item to look at.
        if (count == 0) continue;
        Variant position, value;
        Variant::setInt(&position, 1);
        watched.manager->document()->items()->Item(&position, &value);
        auto* first = static_cast<CDaisyItem*>(static_cast<_CDaisyItem*>(value.pdispVal));
        EXPECT_EQ(clipsOf(root, first), c.clips);
        // A first item without clips must not name an audio file either. Books with no items have
        // left the loop before this.
        if (std::string(c.clips).empty()) {
            EXPECT_EQ(first->audioFilename(), "");
        }
    }
}

TEST(PackageBook, NothingIsFetchedAndNoEntityIsExpanded) {
    TempDir disc;
    const std::string secret = disc.write("secret.txt", "SECRET-CONTENTS");
    // As above, the disc is a folder of its own, which leaves secret.txt outside it but readable
    // by its full path.
    const fs::path root = disc.path() / "disc";
    disc.write("disc/book.opf", package("", item("n", "book.ncx", "application/x-dtbncx+xml"), ""));
    // The same labels serve each DOCTYPE tried below: the title is "T" and the label "L" when the
    // entity comes to nothing, and anything after the letter is an expansion. findPackageBook() is
    // called directly, since only what was read matters here.
    const std::string body =
        "<ncx><docTitle><text>T&x;</text></docTitle><navMap><navPoint><navLabel><text>L&x;</text>"
        "</navLabel><content src='a.smil#p1'/></navPoint></navMap></ncx>";
    // An external entity naming a file outside the disc, and a DTD on the network: the labels
    // keep no expansion of them.
    disc.write("disc/book.ncx",
               "<?xml version='1.0'?><!DOCTYPE ncx SYSTEM 'http://192.0.2.1/ncx.dtd' [<!ENTITY x "
               "SYSTEM 'file://" +
                   secret + "'>]>" + body);
    // The package gives no title, so this one comes from the NCX. The DTD's address lies in a
    // range reserved for documentation, so trying to fetch it could only fail or hang.
    std::optional<PackageBook> book = findPackageBook(root.string());
    ASSERT_TRUE(book);
    EXPECT_EQ(book->title, "T");
    ASSERT_EQ(book->entries.size(), 1u);
    EXPECT_EQ(book->entries[0].title, "L");
    // A DTD on the disc is not read either: what it declares stays unknown, in text and in an
    // attribute (where a declared entity would have been replaced).
    disc.write("disc/ncx.dtd", "<!ENTITY x 'FROM-THE-DTD'>");
    std::string linked = body;
    // Nine is the length of the link replaced, so the entity reference now stands inside the
    // attribute, right after the fragment.
    linked.replace(linked.find("a.smil#p1"), 9, "a.smil#p1&x;");
    disc.write("disc/book.ncx", "<?xml version='1.0'?><!DOCTYPE ncx SYSTEM 'ncx.dtd'>" + linked);
    book = findPackageBook(root.string());
    ASSERT_TRUE(book);
    EXPECT_EQ(book->title, "T");
    ASSERT_EQ(book->entries.size(), 1u);
    EXPECT_EQ(book->entries[0].title, "L");
    // Looks only for the DTD's text, and so does not fix what an unknown entity leaves behind in a
    // link.
    EXPECT_EQ(book->entries[0].link.find("FROM-THE-DTD"), std::string::npos)
        << book->entries[0].link;
    // An entity bomb: the NCX is refused, quickly, and the book has no sections.
    disc.write(
        "disc/book.ncx",
        "<?xml version='1.0'?><!DOCTYPE ncx [<!ENTITY x 'xxxxxxxxxx'>"
        "<!ENTITY b '&x;&x;&x;&x;&x;&x;&x;&x;&x;&x;'><!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'>"
        "<!ENTITY d '&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;'><!ENTITY e "
        "'&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;'>]>" +
            body.substr(0, body.find("T&x;")) + "&e;&e;&e;" + body.substr(body.find("T&x;") + 4));
    // Each entity is ten of the one before: x is 10 characters, b 100, c 1,000, d 10,000 and e
    // 100,000. The three in the title would make 300,000 characters, far over the limit checked
    // below.
    book = findPackageBook(root.string());
    ASSERT_TRUE(book);
    EXPECT_LT(book->title.size(), 100u);
}

TEST(PackageBook, AnNcxTheManifestDoesNotListAsSuchIsFoundAndRead) {
    const std::string smil = item("s", "s.smil", "application/smil");
    // None of the manifests gives the NCX its proper media type. It has to be found by the id in
    // the spine's toc, by its entry under another type or, when not listed at all, in the
    // package's folder, where its name, nav.ncx, is not that of the package.
    const struct {
        const char* name;
        std::string manifest;
        std::string spine;
    } cases[] = {
        {"named by the spine's toc", smil + item("toc", "nav.ncx", "text/xml"),
         "<spine toc='toc'><itemref idref='s'/></spine>"},
        {"listed with another media type", smil + item("n", "nav.ncx", "application/xml"),
         "<spine><itemref idref='s'/></spine>"},
        {"only beside the package", smil, "<spine><itemref idref='s'/></spine>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir disc;
        disc.write("book.opf", package("<dc:Title>Listed or not</dc:Title>", c.manifest, c.spine));
        disc.write("nav.ncx", ncx("<navMap>" + navPoint("1", "One", "s.smil#p1") + "</navMap>"));
        disc.write("s.smil", smil2(par2("p1", "a.mp3", "0:00:00", "0:00:01")));
        const std::optional<PackageBook> book = findPackageBook(disc.str());
        ASSERT_TRUE(book);
        ASSERT_EQ(book->entries.size(), 1u);
        EXPECT_EQ(book->entries[0].title, "One");
    }
    // An NCX beside the package that leads out of the disc is not read.
    TempDir outside, disc;
    // A good NCX with a point that would be read, so its rejection below can only come from where
    // it lies.
    outside.write("nav.ncx", ncx("<navMap>" + navPoint("1", "Outside", "s.smil#p1") + "</navMap>"));
    disc.write("book.opf", package("", item("s", "s.smil", "application/smil"),
                                   "<spine><itemref idref='s'/></spine>"));
    // The link's name is inside the disc and only its target is outside, so the path has to be
    // resolved before it is judged.
    fs::create_symlink(outside.path() / "nav.ncx", disc.path() / "nav.ncx");
    // No other NCX is there to fall back on, and the result is no book at all, not a book without
    // sections as when a listed NCX is missing.
    EXPECT_FALSE(findPackageBook(disc.str()));
}

TEST(PackageBook, TenThousandNamesNotThereBesideTenThousandFilesAnswerWithinSeconds) {
    // A stick whose package names 10,000 files that are not there, beside 10,000 that are:
    // each name not found as written is looked for ignoring case, in a folder listed once.
    TempDir disc;
    // The two files the book needs are listed first and do exist, so the missing ones cost time
    // but must not cost the book its section.
    std::string manifest = item("ncx", "book.ncx", "application/x-dtbncx+xml") +
                           item("s", "s.smil", "application/smil");
    for (int n = 0; n < 10000; ++n) {
        const std::string number = std::to_string(n);
        // The stream is a temporary: it creates an empty file and closes it in the same statement,
        // so the loop does not run out of open files.
        std::ofstream(disc.path() / ("f" + number + ".mp3"));
        manifest += item("m" + number, "missing" + number + ".mp3", "audio/mpeg");
    }
    disc.write("book.opf", package("<dc:Title>Many</dc:Title>", manifest,
                                   "<spine><itemref idref='s'/></spine>"));
    disc.write("book.ncx", ncx("<navMap>" + navPoint("1", "One", "s.smil#p1") + "</navMap>"));
    // Differs from the f1.mp3 made above only in case.
    disc.write("s.smil", smil2(par2("p1", "F1.MP3", "0:00:00", "0:00:01")));
    // The steady clock is not moved by changes to the system's time, which could otherwise make
    // the measured span too long or negative.
    const auto start = std::chrono::steady_clock::now();
    std::optional<PackageBook> book = findPackageBook(disc.str());
    ASSERT_TRUE(book);
    EXPECT_EQ(book->entries.size(), 1u);
    // Listing the folder again for each missing name would mean some 100 million entries read,
    // 10,000 times 10,000. The bound is wide, to catch that kind of growth and not a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10))
        << "answers within 10 seconds";
}

TEST(PackageBook, ANavigationFileBeatsAPackageAndThePackageIsChosenByName) {
    TempDir disc;
    writeBook(disc);
    // The heading leads into the same a.smil, so both editions are playable and the number of
    // items tells them apart: one here, six from the package.
    disc.write("ncc.html", ncc("The 2.02 edition", "<h1><a href='a.smil#p1'>Only</a></h1>"));
    const Loaded both = load(disc.str());
    ASSERT_EQ(both.items.size(), 1u);
    EXPECT_EQ(both.document->title(), "The 2.02 edition");

    // With the navigation file gone, the same folder has to be read by its package.
    fs::remove(disc.path() / "ncc.html");
    // A first package by name that names no NCX is passed over for one that does.
    disc.write("a-first.opf", package("<dc:Title>No</dc:Title>", "", ""));
    // "a-first.opf" sorts before "book.opf" and is a well-formed package with an empty manifest,
    // so going by the name alone would give the title "No".
    EXPECT_EQ(findPackageBook(disc.str())->title, "The Package Title");
}

TEST(PackageBook, RealDaisy3Book) {
    QUILLO_REQUIRE_BOOKS();
    const fs::path root = booksDir() / "daisy3" / "dontworrybehappy";
    const Loaded book = load(root.string());
    ASSERT_EQ(book.type, cdDaisy);
    std::vector<std::string> titles;
    std::vector<std::int32_t> levels;
    for (CDaisyItem* entry : book.items) {
        titles.push_back(entry->Title);
        // No section of this book is expected at level 0, so a level that was not written shows in
        // the comparison below.
        std::int32_t level = 0;
        entry->get_level(&level);
        levels.push_back(level);
        // The name has to be a path that opens as it stands, so every section's first recording is
        // looked for on the disk.
        EXPECT_TRUE(fs::is_regular_file(entry->audioFilename())) << entry->Title;
        EXPECT_FALSE(entry->timeline().clips.empty()) << entry->Title;
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Introductio", "Versa media, pre peripetum",
                                                "Culmen interludiaris", "Concludio",
                                                "Repetitio ad nauseam", "Notes"}));
    // Two sections lie one level down, each inside the one before it; the titles above are in the
    // same order.
    EXPECT_EQ(levels, (std::vector<std::int32_t>{1, 1, 2, 1, 2, 1}));
    EXPECT_EQ(book.document->title(), "Don't Worry, Be Happy Lyrics");
}
