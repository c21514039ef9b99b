// Reading a navigation file into the book document: items, titles, links and character sets.
#include "daisy_document.h"
#include "daisy_item.h"
#include "disc_paths.h"
#include "html_document.h"
#include "test_support.h"

using namespace quillo;
using namespace quillo::test;

namespace {

// Feeds navigation files, given as bytes, through the HTML parser into a book document and checks
// what comes out: items, titles, links, levels and page kinds, meta values and decoded text. A
// load writes the bytes into a temporary folder, parses them with that path, so that links resolve
// against the folder, and hands the result to LoadFromNcc. The helper keeps one document across
// loads, which lets a test see what a second load replaces and what it leaves. Its item list is
// built from the document's current collection at each call and holds plain pointers, so it has to
// be fetched again after another load.
struct Loaded {
    ComPtr<CDaisyDocument> document = make<CDaisyDocument>();
    void load(const TempDir& disc, const std::string& bytes, const std::string& name = "ncc.html") {
        const std::string path = disc.write(name, bytes);
        CDaisyDocument::LoadFromNcc(document.get(), HtmlDocument::parse(bytes, path));
    }
    // Takes no reference on the items: the pointers are borrowed from the collection. The order is
    // the collection's own, which the tests compare with document order.
    std::vector<CDaisyItem*> items() const {
        std::vector<CDaisyItem*> result;
        CCollection* collection = document->items();
        for (std::size_t i = 0; i < collection->size(); ++i)
            result.push_back(ownObject<CDaisyItem>(collection->at(i).pdispVal));
        return result;
    }
};

}  // namespace

TEST(BookDocument, EveryAnchorBecomesAnItemInDocumentOrder) {
    TempDir disc;
    Loaded book;
    // Runs of white space and line breaks collapse to one space and the ends are trimmed, so "
    // Moby\n  Dick " is expected as "Moby Dick". Upper case tags count, text inside nested
    // elements is joined in, and an anchor without href is still an item, with an empty link.
    book.load(disc, ncc("  Moby\n  Dick ",
                        "<h1 id='h1'><a href='b_0001.smil#t1'>Chapter 1</a></h1>"
                        "<span class='page-normal'><a href='b_0001.smil#p1'>1</a></span>"
                        "<h2><A HREF='b_0002.smil#t2'>Chapter\n   <em>Two</em></A></h2>"
                        "<span class='page-normal'><a href='b_0002.smil#p2'>2</a></span>"
                        "<h1><a>No link</a></h1>"));
    const auto items = book.items();
    // An assertion, not an expectation: the loop below indexes `expected` by the item count, so
    // another count must end the test here.
    ASSERT_EQ(items.size(), 5u);
    const std::string base = fileUrlFromPath(disc.str());
    const std::pair<std::string, std::string> expected[] = {
        {"Chapter 1", base + "/b_0001.smil#t1"},
        {"1", base + "/b_0001.smil#p1"},
        {"Chapter Two", base + "/b_0002.smil#t2"},
        {"2", base + "/b_0002.smil#p2"},
        {"No link", ""}};
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i]->Title, expected[i].first);
        EXPECT_EQ(items[i]->href(), expected[i].second);
    }
    EXPECT_EQ(book.document->title(), "Moby Dick");
}

TEST(BookDocument, HeadingLevelsPagesAndWhatTheMetaElementsSay) {
    TempDir disc;
    Loaded book;
    // A level jump (h1 to h4), pages that are not numbers, a duplicate page, a class list,
    // an anchor nested deeper inside its heading, and an anchor in no heading or page.
    book.load(
        disc,
        "<html lang='de'><head><title>T</title><META NAME='DC:Identifier' content='urn:isbn:123'>"
        "<meta name='ncc:totalTime' content='1:02:03.5'><meta name='dc:language' "
        "content='en-GB'></head><body>"
        "<h1><a href='s.smil#1'>One</a></h1><h4><span><a href='s.smil#2'>Deep</a></span></h4>"
        "<span class='page-front'><a href='s.smil#3'>xii</a></span>"
        "<span class='x page-special y'><a href='s.smil#4'>A-3</a></span>"
        "<span class='page-normal'><a href='s.smil#5'>7</a></span>"
        "<span class='page-normal'><a href='s.smil#6'>7</a></span>"
        "<div class='sidebar'><a href='s.smil#7'>Aside</a></div></body></html>");
    // Pairs of level and page kind, in document order. The h4 straight after an h1 stays 4 and is
    // not closed up to 2; pages and the anchor in the sidebar have level 0.
    const std::pair<int, int> expected[] = {{1, pageNone},    {4, pageNone},   {0, pageFront},
                                            {0, pageSpecial}, {0, pageNormal}, {0, pageNormal},
                                            {0, pageNone}};
    const auto items = book.items();
    ASSERT_EQ(items.size(), std::size(expected));
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The level starts at -1, a value no expected pair holds, so a getter that leaves it
        // unwritten fails the comparison.
        std::int32_t level = -1, kind = -1;
        items[i]->get_level(&level);
        items[i]->get_pageKind(&kind);
        EXPECT_EQ(std::pair(level, kind), expected[i]) << items[i]->Title;
    }
    BStr identifier, language;
    std::int32_t total = 0;
    book.document->get_identifier(identifier.put());
    book.document->get_language(language.put());
    book.document->get_totalTime(&total);
    EXPECT_EQ(identifier.utf8(), "urn:isbn:123");
    // Both the root's lang (de) and the dc:language element (en-GB) are given here: the meta
    // element wins.
    EXPECT_EQ(language.utf8(), "en-GB");
    // In milliseconds: 1:02:03.5 is 3600 + 120 + 3.5 = 3723.5 seconds.
    EXPECT_EQ(total, 3723500);

    // Control characters in what the book says of itself reach no one: the parser leaves none
    // in text, and the meta elements' creator and narrator are cleaned of them.
    book.load(disc,
              "<html><head><meta charset='utf-8'><title>Ti\x1b[2Jtle\x07</title><meta "
              "name='dc:creator' content='Au\x1b[2Jthor'><meta name='ncc:narrator' "
              "content='A\x7f\xc2\x9bvoice'></head><body><h1><a href='s.smil#1'>On\x08e</a></h1>"
              "</body></html>");
    BStr creators, narrator;
    book.document->get_creators(creators.put());
    book.document->get_narrator(narrator.put());
    // In the title the control characters vanish without a gap, while in the two meta values below
    // they leave a space. Of an escape sequence just the control character goes; its printable
    // rest, "[2J", stays.
    EXPECT_EQ(book.document->title(), "Ti[2Jtle");
    EXPECT_EQ(creators.utf8(), "Au [2Jthor");
    // Two control characters in a row, 0x7F and U+009B (the bytes C2 9B), give one space, not two.
    EXPECT_EQ(narrator.utf8(), "A voice");

    // Without them: no identifier, the root's language, and a time that cannot be read is none.
    book.load(disc,
              "<html xml:lang='fr'><head><meta name='ncc:totalTime' "
              "content='soon'></head><body></body></html>");
    book.document->get_identifier(identifier.put());
    book.document->get_language(language.put());
    book.document->get_totalTime(&total);
    EXPECT_EQ(identifier.utf8(), "");
    EXPECT_EQ(language.utf8(), "fr");
    // `total` still holds 3723500 from the first load, so -1 shows that the getter wrote its
    // answer for "no time".
    EXPECT_EQ(total, -1);
}

TEST(BookDocument, LinksAreResolvedAsABrowserDoes) {
    TempDir disc;
    Loaded book;
    book.load(disc, ncc("t",
                        "<a href='My Book.smil#x'>a</a><a href='%C3%A9.smil#y'>b</a>"
                        "<a href='sub/../c.smil#z'>c</a><a href=' d.smil '>d</a>"
                        "<a href='\xC3\xA9t\xC3\xA9.smil#q'>e</a>"));
    const auto items = book.items();
    ASSERT_EQ(items.size(), 5u);
    const std::string base = fileUrlFromPath(disc.str());
    EXPECT_EQ(items[0]->href(), base + "/My%20Book.smil#x");
    // An escape already in the link is kept: encoding its percent sign again would give
    // %25C3%25A9, which names another file.
    EXPECT_EQ(items[1]->href(), base + "/%C3%A9.smil#y");
    EXPECT_EQ(items[2]->href(), base + "/c.smil#z");
    // White space around the link is trimmed before resolving, not encoded as %20, and a link
    // without a fragment gains none.
    EXPECT_EQ(items[3]->href(), base + "/d.smil");
    EXPECT_EQ(items[4]->href(), base + "/%C3%A9t%C3%A9.smil#q");
}

TEST(BookDocument, NoAnchorsStillSetsTheTitle) {
    TempDir disc;
    Loaded book;
    book.load(disc, ncc("Empty book", "<h1>Nothing here</h1>"));
    EXPECT_TRUE(book.items().empty());
    EXPECT_EQ(book.document->title(), "Empty book");
}

TEST(BookDocument, ReloadReplacesTitleAndItemsButNotACollectionAlreadyHeld) {
    TempDir disc;
    Loaded book;
    book.load(disc, ncc("First", "<a href='a.smil#1'>A</a><a href='b.smil#1'>B</a>"));
    ComPtr<_Collection> held, again;
    book.document->get_daisyItems(held.put());
    book.document->get_daisyItems(again.put());
    EXPECT_EQ(held.get(), again.get()) << "daisyItems is the same object every time";

    book.load(disc, ncc("Second", "<a href='c.smil#1'>C</a>"));
    std::int32_t count = 0;
    held->Count(&count);
    // The collection held from before still has both old items, so a reload has to put a new
    // collection in the document and must not empty the old one under whoever is walking it.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(book.items().size(), 1u);
    EXPECT_EQ(book.document->title(), "Second");
}

TEST(BookDocument, DocumentThatCannotBeReadYieldsOneEmptyItemAndKeepsTheTitle) {
    TempDir disc;
    Loaded book;
    book.load(disc, ncc("Kept", "<a href='a.smil#1'>A</a>"));
    // A null document means the file could not be read. That differs from an empty file, which
    // parses to a document and gives no items at all.
    CDaisyDocument::LoadFromNcc(book.document.get(), nullptr);
    const auto items = book.items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->Title, "");
    EXPECT_EQ(items[0]->href(), "");
    EXPECT_EQ(book.document->title(), "Kept");
}

TEST(BookDocument, TitleIsWritableFromOutsideAndHrefIsNot) {
    TempDir disc;
    Loaded book;
    book.load(disc, ncc("t", "<a href='a.smil#1'>Old</a>"));
    // The vector is a temporary, but the pointer copied out of it refers to an item that the
    // document's collection holds.
    CDaisyItem* item = book.items()[0];
    BStr newTitle("New title");
    EXPECT_EQ(item->put_Title(newTitle.get()), S_OK);
    BStr title;
    item->get_Title(title.put());
    EXPECT_EQ(title.utf8(), "New title");
    // No write member for href exists in the interface; the library-only setter refuses objects
    // that are not the library's own.
    EXPECT_EQ(CDaisyItem::SetHref(nullptr, "x", "/"), E_ACCESSDENIED);
}

TEST(BookDocument, CharacterSets) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string title;
    };
    // Bytes in, UTF-8 title out. 0xE9 followed by a space is not valid UTF-8, hence the fall back
    // to windows-1252; 0x93 and 0x94 are curly quotes there but control characters in ISO-8859-1,
    // so that case tells the two apart. The no-break space stays U+00A0 and is not turned into a
    // plain space.
    const Case cases[] = {
        {"utf-8 without declaration", "<html><head><title>Caf\xC3\xA9</title></head></html>",
         "Caf\xC3\xA9"},
        {"windows-1252 without declaration",
         "<html><head><title>Caf\xE9 \x93q\x94</title></head></html>",
         "Caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D"},
        {"meta charset iso-8859-1",
         "<html><head><meta http-equiv='Content-Type' content='text/html; charset=iso-8859-1'>"
         "<title>\xE9t\xE9</title></head></html>",
         "\xC3\xA9t\xC3\xA9"},
        {"xml declaration wins over meta",
         "<?xml version='1.0' encoding='windows-1252'?><html><head>"
         "<meta http-equiv='Content-Type' content='text/html; charset=utf-8'>"
         "<title>l\xE9gal</title></head></html>",
         "l\xC3\xA9gal"},
        {"named entities decoded", "<html><head><title>A&nbsp;&amp;&eacute;</title></head></html>",
         "A\xC2\xA0&\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each case, so that a title left from the case before cannot pass for
        // this one's.
        TempDir disc;
        Loaded book;
        book.load(disc, c.bytes);
        EXPECT_EQ(book.document->title(), c.title);
    }
}

TEST(BookDocument, BadNavigationFilesNeitherCrashNorInventItems) {
    std::string garbage;
    // The same bytes at each run. The product peaks near 554 million, within an int. Each byte is
    // the one before less 17, modulo 256, so all 256 values occur, and "<" (60) is followed by "+"
    // (43): no tag can begin, hence the zero items expected.
    for (int i = 0; i < 70000; ++i) garbage += static_cast<char>((i * 7919) % 256);
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t items;
    };
    const Case cases[] = {
        {"empty: a document without elements", "", 0},
        {"binary garbage", garbage, 0},
        {"not html at all", "just some words, no markup", 0},
        {"unclosed everything", "<html><body><h1><a href='a.smil#1'>A", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir disc;
        const std::string path = disc.write("ncc.html", c.bytes);
        auto document = HtmlDocument::parse(c.bytes, path);
        ASSERT_NE(document, nullptr) << "a file that could be read is a document";
        auto book = make<CDaisyDocument>();
        CDaisyDocument::LoadFromNcc(book.get(), document);
        EXPECT_EQ(book->items()->size(), c.items);
    }
}

TEST(BookDocument, HugeNavigationFileLoads) {
    // 50 MB of filler around two anchors.
    std::string body = "<a href='first.smil#1'>First</a>";
    const std::string filler = "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit.</p>\n";
    // Reserved up front so that appending some 819,000 lines of 64 bytes does not copy the growing
    // text again and again.
    body.reserve(50u << 20);
    while (body.size() < (50u << 20)) body += filler;
    // Placed after the filler: finding it shows that reading went on to the end and did not stop
    // at some size.
    body += "<a href='last.smil#2'>Last</a>";
    TempDir disc;
    Loaded book;
    book.load(disc, ncc("Huge", body));
    const auto items = book.items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1]->Title, "Last");
}

TEST(BookDocument, RealBooksReadWithTheirTitles) {
    QUILLO_REQUIRE_BOOKS();
    struct Case {
        const char* folder;
        std::size_t items;
        const char* title;
        const char* firstEntry;
    };
    // Zero items and a null first entry mean "not checked", not "none": the last folder is
    // compared by title alone, and the next test looks into its items.
    const Case cases[] = {
        {"dontworrybehappy", 9, "Don't Worry, Be Happy Lyrics", "Don't Worry, Be Happy"},
        {"1Brochure-DAISY-Consortium", 32,
         "DAISY: A GLOBAL EFFORT TO PROVIDE ACCESSIBLE INFORMATION",
         "DAISY: A GLOBAL EFFORT TO PROVIDE ACCESSIBLE INFORMATION"},
        {"windows-1252-ncc-only", 0, "Les trois naissances de Virginie", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string path = (booksDir() / "daisy202" / c.folder / "ncc.html").string();
        std::string bytes;
        ASSERT_TRUE(readRegularFile(path, &bytes));
        auto book = make<CDaisyDocument>();
        CDaisyDocument::LoadFromNcc(book.get(), HtmlDocument::parse(bytes, path));
        EXPECT_EQ(book->title(), c.title);
        if (c.items > 0) {
            EXPECT_EQ(book->items()->size(), c.items);
        }
        if (c.firstEntry != nullptr) {
            EXPECT_EQ(ownObject<CDaisyItem>(book->items()->at(0).pdispVal)->Title, c.firstEntry);
        }
    }
}

TEST(BookDocument, Windows1252NavigationFileDecodesAccents) {
    QUILLO_REQUIRE_BOOKS();
    const std::string path =
        (booksDir() / "daisy202" / "windows-1252-ncc-only" / "ncc.html").string();
    std::string bytes;
    ASSERT_TRUE(readRegularFile(path, &bytes));
    auto book = make<CDaisyDocument>();
    CDaisyDocument::LoadFromNcc(book.get(), HtmlDocument::parse(bytes, path));
    // The position of the entry does not matter, one match anywhere is enough. Bytes decoded in
    // the wrong character set would give another accent, and no title would match.
    bool found = false;
    for (std::size_t i = 0; i < book->items()->size(); ++i)
        found |= ownObject<CDaisyItem>(book->items()->at(i).pdispVal)->Title ==
                 "Avertissement l\xC3\xA9gal";
    EXPECT_TRUE(found);
}
