// EPUB books: the container, package, navigation document (or NCX) and media overlays read into
// the same items, metadata and timelines as a DAISY book's, and what bad books come to.
#include "epub_book.h"
#include "daisy_item.h"
#include "test_support.h"

using namespace quillo;
using namespace quillo::test;

namespace {

// Writes small EPUB folders from concatenated markup, opens each through the document manager on a
// fake platform, and compares the outcome as short strings. The caller of the markup builders must
// keep ids and hrefs consistent between manifest, spine, navigation, overlays and files. load
// waits for the manager's notice and gathers the results in a Loaded, which titles, clipsOf and
// readingOf flatten to text. This container names OPS/book.opf, so the files go under OPS unless a
// test rewrites that path.
const char* const kContainer =
    "<?xml version='1.0'?><container version='1.0' "
    "xmlns='urn:oasis:names:tc:opendocument:xmlns:container'><rootfiles>"
    "<rootfile full-path='OPS/book.opf' media-type='application/oebps-package+xml'/>"
    "</rootfiles></container>";

// The extra text lands inside the tag as written and carries properties, media-overlay or
// fallback. Nothing is escaped, so a value must not contain a single quote or a bare ampersand.
std::string item(const std::string& id, const std::string& href, const std::string& type,
                 const std::string& extra = "") {
    return "<item id='" + id + "' href='" + href + "' media-type='" + type + "' " + extra + "/>";
}

// The manifest is passed as bare items, but the spine as a whole element, so that a test can give
// it a toc attribute or leave it out altogether. The first dc:identifier is a decoy:
// unique-identifier points to the second, and a reader that took the first would report not-this.
std::string package(const std::string& manifest, const std::string& spine,
                    const std::string& metadata = "", const std::string& version = "3.0") {
    return "<?xml version='1.0'?><package xmlns='http://www.idpf.org/2007/opf' version='" +
           version +
           "' unique-identifier='uid'><metadata xmlns:dc='http://purl.org/dc/elements/1.1/'>"
           "<dc:identifier id='other'>not-this</dc:identifier>"
           "<dc:identifier id='uid'>urn:uuid:1234</dc:identifier>"
           "<dc:title>An EPUB</dc:title><dc:language>en</dc:language>" +
           metadata + "</metadata><manifest>" + manifest + "</manifest>" + spine + "</package>";
}

// Declares the epub prefix that epub:type needs. The nav elements themselves come from the caller.
std::string nav(const std::string& body) {
    return "<?xml version='1.0'?><html xmlns='http://www.w3.org/1999/xhtml' "
           "xmlns:epub='http://www.idpf.org/2007/ops'><body>" +
           body + "</body></html>";
}

// There is no head and no title element, so a document without a heading offers nothing to name it
// by. The Start case of the reading order test depends on that. It also makes body the first child
// of html, which the expected epubcfi paths count on.
std::string xhtml(const std::string& body) {
    return "<?xml version='1.0'?><html xmlns='http://www.w3.org/1999/xhtml' "
           "xmlns:epub='http://www.idpf.org/2007/ops'><body>" +
           body + "</body></html>";
}

std::string smil(const std::string& body) {
    return "<?xml version='1.0'?><smil xmlns='http://www.w3.org/ns/SMIL' "
           "xmlns:epub='http://www.idpf.org/2007/ops' version='3.0'><body>" +
           body + "</body></smil>";
}

// The audio argument is a complete element; an empty string makes a phrase that has text and no
// recording. Both src values are relative to the overlay file, hence the ../ in the calls from
// OPS/mo.
std::string par(const std::string& text, const std::string& audio) {
    return "<par><text src='" + text + "'/>" + audio + "</par>";
}

// Leaves the package to the caller. With nothing else written, the container names a file that
// does not exist, which is one of the bad books below.
void writeContainer(const TempDir& book) {
    book.write("mimetype", "application/epub+zip");
    book.write("META-INF/container.xml", kContainer);
}

// Two chapters with overlays in two audio files, a third read only from the contents
// (linear="no"), nested sections, pages (one before its chapter's heading) and landmarks.
void writeOverlayBook(const TempDir& book) {
    writeContainer(book);
    // The manifest lists c1, c2, c3 while the spine reads c1, c3, c2, so manifest order cannot
    // pass for reading order. The 9 second duration refines a single overlay and comes first, so a
    // reader taking the first media:duration would report the wrong total.
    book.write("OPS/book.opf",
               package(item("nav", "nav.xhtml", "application/xhtml+xml", "properties='nav'") +
                           item("c1", "c1.xhtml", "application/xhtml+xml", "media-overlay='m1'") +
                           item("c2", "c2.xhtml", "application/xhtml+xml", "media-overlay='m2'") +
                           item("c3", "c3.xhtml", "application/xhtml+xml", "media-overlay='m3'") +
                           item("m1", "mo/c1.smil", "application/smil+xml") +
                           item("m2", "mo/c2.smil", "application/smil+xml") +
                           item("m3", "mo/c3.smil", "application/smil+xml"),
                       "<spine><itemref idref='c1'/><itemref idref='c3' linear='no'/>"
                       "<itemref idref='c2'/></spine>",
                       "<dc:creator>First Author</dc:creator><dc:creator>Second Author</dc:creator>"
                       "<meta property='media:duration' refines='#m1'>0:00:09</meta>"
                       "<meta property='media:duration'>0:01:05.500</meta>"
                       "<meta property='media:narrator'>A Voice</meta>"
                       "<meta property='rendition:layout'>pre-paginated</meta>"));
    // Nesting depth gives the level: One is 1, One point one is 2, Deep is 3. Part two has no link
    // and yields no entry, yet Two inside it keeps level 2. Notes comes last here although the
    // spine has c3 before c2. Pages are in a list of their own and have to be merged in.
    book.write(
        "OPS/nav.xhtml",
        nav("<nav epub:type='toc'><h1>Contents</h1><ol>"
            "<li><a href='c1.xhtml'>One</a><ol>"
            "<li><a href='c1.xhtml#s1'>One point one</a><ol>"
            "<li><a href='c1.xhtml#p4'>Deep</a></li></ol></li></ol></li>"
            "<li><span>Part two</span><ol><li><a href='c2.xhtml#h2'>Two</a></li></ol></li>"
            "<li><a href='c3.xhtml'>Notes</a></li>"
            "</ol></nav>"
            "<nav epub:type='page-list' hidden=''><ol><li><a href='c1.xhtml#pg1'>1</a></li>"
            "<li><a href='c1.xhtml#pg2'>2</a></li><li><a href='c2.xhtml#pg3'>3</a></li>"
            "</ol></nav>"
            "<nav epub:type='landmarks'><ol><li><a epub:type='toc' href='nav.xhtml'>Contents</a>"
            "</li><li><a epub:type='bodymatter' href='c1.xhtml#s1'>Start</a></li></ol></nav>"));
    // The page targets are empty spans that no overlay phrase refers to, so their place can come
    // only from the order of elements in the document. pg1 stands after p1 and before s1; pg2
    // stands after p3 and before p4, where Deep begins.
    book.write("OPS/c1.xhtml", xhtml("<h1 id='h1'>One</h1><p id='p1'>First.</p><span id='pg1'/>"
                                     "<section id='s1'><p id='p2'>Second.</p><p id='p3'>Third.</p>"
                                     "<span id='pg2'/><p id='p4'>Fourth.</p></section>"));
    // pg3 comes before the heading h2, so page 3 must be listed ahead of the section Two.
    book.write("OPS/c2.xhtml", xhtml("<span id='pg3'/><h1 id='h2'>Two</h1><p id='q1'>Fifth.</p>"));
    book.write("OPS/c3.xhtml", xhtml("<p id='n1'>A note.</p>"));
    // Every clock form; a missing clipBegin is 0, a missing clipEnd runs to the file's end.
    book.write("OPS/mo/c1.smil",
               smil("<seq epub:textref='../c1.xhtml' epub:type='bodymatter chapter'>" +
                    par("../c1.xhtml#h1", "<audio src='../audio/one.mp3' clipEnd='1.979'/>") +
                    par("../c1.xhtml#p1",
                        "<audio src='../audio/one.mp3' clipBegin='1.979' clipEnd='0:00:04.5'/>") +
                    "<seq epub:textref='../c1.xhtml#s1'>" +
                    par("../c1.xhtml#p2",
                        "<audio src='../audio/one.mp3' clipBegin='4500ms' clipEnd='6s'/>") +
                    par("../c1.xhtml#p3", "") +
                    par("../c1.xhtml#p4", "<audio src='../audio/one.mp3' clipBegin='0.1min'/>") +
                    "</seq></seq>"));
    book.write(
        "OPS/mo/c2.smil",
        smil(par("../c2.xhtml#h2",
                 "<audio src='../audio/two.mp4' clipBegin='00:00:00.000' "
                 "clipEnd='00:00:02.000'/>") +
             par("../c2.xhtml#q1", "<audio src='../audio/two.mp4' clipBegin='2' clipEnd='3'/>")));
    // The same recording as c2, but with a gap: c2's last clip ends at 3 s and this one starts at
    // 9 s.
    book.write("OPS/mo/c3.smil", smil(par("../c3.xhtml#n1",
                                          "<audio src='../audio/two.mp4' clipBegin='9' "
                                          "clipEnd='10'/>")));
}

// The item pointers hold no reference of their own, so the document must be kept for as long as
// they are used. On a timeout only the type is set; the document stays null and the list empty.
struct Loaded {
    CCDType type = cdNone;
    ComPtr<CDaisyDocument> document;
    std::vector<CDaisyItem*> items;
    std::string format, creators, narrator, problem;
};

// The platform and the manager end with this function, while the returned reference keeps the
// document alive. A caller that needs the document has to check it first, because a timeout is
// reported only by its absence.
Loaded load(const std::string& root, int timeoutMs = 3000) {
    FakePlatform platform;
    platform.addFolderDrive(root);
    WatchedManager watched(platform);
    Loaded loaded;
    // Read before the wait, so the type is returned even when the book never arrives.
    loaded.type = watched.manager->cdType();
    if (!runUntil([&] { return watched.gotCD == 1; }, timeoutMs)) return loaded;
    loaded.document = ComPtr<CDaisyDocument>(watched.manager->document());
    CCollection* items = loaded.document->items();
    std::int32_t count = 0;
    items->Count(&count);
    // The collection counts from 1, as COM collections usually do.
    for (std::int32_t i = 1; i <= count; ++i) {
        Variant position, value;
        Variant::setInt(&position, i);
        items->Item(&position, &value);
        // The variant holds a plain IDispatch pointer. The cast goes through _CDaisyItem to name
        // the interface it came from, then on to the class that implements it.
        loaded.items.push_back(static_cast<CDaisyItem*>(static_cast<_CDaisyItem*>(value.pdispVal)));
    }
    BStr format, creators, narrator, problem;
    loaded.document->get_format(format.put());
    loaded.document->get_creators(creators.put());
    loaded.document->get_narrator(narrator.put());
    loaded.document->get_readProblem(problem.put());
    loaded.format = format.utf8();
    loaded.creators = creators.utf8();
    loaded.narrator = narrator.utf8();
    loaded.problem = problem.utf8();
    return loaded;
}

// A section's clips as "audio begin-end text; ", the text's file and id; no audio: "speech".
std::string clipsOf(CDaisyItem* item) {
    std::string out;
    // A clip without a recording prints as speech, and one without an end prints -1. Three
    // significant digits are kept, so 1.979 shows as 1.98.
    for (const TimelineClip& clip : item->timeline().clips) {
        char line[160];
        // The file name of the text keeps its fragment, because everything after the last slash
        // counts as the name. This works only for fragments without a slash; readingOf splits the
        // fragment off first.
        std::snprintf(line, sizeof line, "%s %.3g-%.3g %s; ",
                      clip.audio.empty() ? "speech" : fs::path(clip.audio).filename().c_str(),
                      clip.begin, clip.end.value_or(-1), fs::path(clip.text).filename().c_str());
        out += line;
    }
    return out;
}

std::string titles(const Loaded& book) {
    // The bar after each title keeps an empty title visible; a book without entries gives an empty
    // string.
    std::string out;
    for (CDaisyItem* item : book.items) out += item->Title + "|";
    return out;
}

}  // namespace

TEST(EpubBook, SectionsAndPagesInReadingOrderPlayedThroughTheirOverlays) {
    TempDir disc;
    writeOverlayBook(disc);
    const Loaded book = load(disc.str());
    ASSERT_EQ(book.type, cdDaisy);
    // Stops here if the load timed out, since the lines below dereference the document.
    ASSERT_TRUE(book.document);
    EXPECT_EQ(book.format, "EPUB 3");
    EXPECT_EQ(book.problem, "");
    EXPECT_EQ(book.document->title(), "An EPUB");
    EXPECT_EQ(book.creators, "First Author\nSecond Author");
    EXPECT_EQ(book.narrator, "A Voice");
    std::int32_t fixed = 0;
    book.document->get_fixedLayout(&fixed);
    EXPECT_EQ(fixed, 1);  // read as text and recording all the same
    // Positions count from 1 and include pages: One is 1, page 1 is 2, One point one is 3.
    std::int32_t bodyMatter = 0;
    book.document->get_bodyMatter(&bodyMatter);
    EXPECT_EQ(bodyMatter, 3);  // the landmarks' link: One point one
    // The identifier is the one the package's unique-identifier names. The time is in
    // milliseconds: 0:01:05.500 is 65.5 s, or 65500.
    BStr identifier;
    std::int32_t total = 0;
    book.document->get_identifier(identifier.put());
    book.document->get_totalTime(&total);
    EXPECT_EQ(identifier.utf8(), "urn:uuid:1234");
    EXPECT_EQ(total, 65500);  // the book's duration, not one overlay's

    // Pages have level 0 and no clips of their own; the recording stays with the sections around
    // them.
    struct Expected {
        const char* title;
        int level;
        int pageKind;
        const char* clips;
    };
    // The clock forms all come to seconds: 4500ms is 4.5 and 0.1min is 6. Deep has no clipEnd, so
    // its range prints as 6--1, a start of 6 and the -1 that marks an open end. The phrase at p4
    // belongs to Deep and not to One point one, because a section ends where the next one starts.
    const Expected expected[] = {
        // A link to the document alone starts at its first phrase.
        {"One", 1, pageNone, "one.mp3 0-1.98 c1.xhtml#h1; one.mp3 1.98-4.5 c1.xhtml#p1; "},
        // Pages among sections where their ids stand in the document.
        {"1", 0, pageNormal, ""},
        // A section element without a phrase of its own starts at the first phrase inside it;
        // a phrase without audio is spoken.
        {"One point one", 2, pageNone, "one.mp3 4.5-6 c1.xhtml#p2; speech 0-0 c1.xhtml#p3; "},
        {"2", 0, pageNormal, ""},
        {"Deep", 3, pageNone, "one.mp3 6--1 c1.xhtml#p4; "},
        // A heading without a link is no section; the reading skips the non-linear c3.
        {"3", 0, pageNormal, ""},
        {"Two", 2, pageNone, "two.mp4 0-2 c2.xhtml#h2; two.mp4 2-3 c2.xhtml#q1; "},
        {"Notes", 1, pageNone, "two.mp4 9-10 c3.xhtml#n1; "},
    };
    // Must stop the test on a mismatch, as the loop below indexes the items by the expected count.
    // The titles in the message show which entry is extra or absent.
    ASSERT_EQ(book.items.size(), std::size(expected)) << titles(book);
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].title);
        CDaisyItem* entry = book.items[i];
        EXPECT_EQ(entry->Title, expected[i].title);
        // Both start at -1, a value no row expects, so a getter that writes nothing fails the
        // comparison.
        std::int32_t level = -1, kind = -1;
        entry->get_level(&level);
        entry->get_pageKind(&kind);
        EXPECT_EQ(level, expected[i].level);
        EXPECT_EQ(kind, expected[i].pageKind);
        EXPECT_EQ(clipsOf(entry), expected[i].clips);
    }
    // The described item members answer through the overlay too.
    EXPECT_EQ(book.items[6]->audioFilename(), (disc.path() / "OPS/audio/two.mp4").string());
    EXPECT_EQ(book.items[6]->textURL(), (disc.path() / "OPS/c2.xhtml").string() + "#h2");
}

TEST(EpubBook, AContainerMakesAnEpubEvenWithAnNcxPackageAtTheRoot) {
    // As EPUB 2 books are often made: the package at the root, listing an NCX and no navigation
    // document. It is an EPUB (its content documents are XHTML, not SMIL), read from the NCX.
    TempDir disc;
    disc.write("mimetype", "application/epub+zip");
    // Cuts the four characters OPS/ out of a copy of the container, leaving book.opf as the
    // package path at the root.
    disc.write("META-INF/container.xml",
               std::string(kContainer).replace(std::string(kContainer).find("OPS/"), 4, ""));
    // The spine's toc attribute holds the manifest id of the NCX, not its file name. The package
    // version 2.0 is what the format EPUB 2 below answers to.
    disc.write("book.opf", package(item("ncx", "toc.ncx", "application/x-dtbncx+xml") +
                                       item("c1", "c1.xhtml", "application/xhtml+xml"),
                                   "<spine toc='ncx'><itemref idref='c1'/></spine>", "", "2.0"));
    disc.write("toc.ncx",
               "<ncx xmlns='http://www.daisy.org/z3986/2005/ncx/'><navMap>"
               "<navPoint playOrder='1'><navLabel><text>Only</text></navLabel>"
               "<content src='c1.xhtml#a'/></navPoint></navMap></ncx>");
    disc.write("c1.xhtml", xhtml("<h1 id='a'>Only</h1>"));
    const Loaded book = load(disc.str());
    ASSERT_EQ(book.type, cdDaisy);
    EXPECT_EQ(book.format, "EPUB 2");
    EXPECT_EQ(titles(book), "Only|");
}

TEST(EpubBook, BadBooksComeToAClearOutcome) {
    // An empty problem means that the book opens. Rows that expect a problem also expect no
    // entries, and for them the clip count is not looked at.
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> write;
        const char* problem;
        const char* titles;
        std::size_t firstClips = 2;  // the first section's phrases
    };
    // Two chapters that the rows share. With an empty navBody the package still lists nav.xhtml
    // but the file is not written, so the navigation is declared and absent.
    const auto chapters = [](const TempDir& d, const std::string& navBody) {
        writeContainer(d);
        d.write("OPS/book.opf",
                package(item("nav", "nav.xhtml", "application/xhtml+xml", "properties='nav'") +
                            item("c1", "c1.xhtml", "application/xhtml+xml") +
                            item("c2", "c2.xhtml", "application/xhtml+xml"),
                        "<spine><itemref idref='c1'/><itemref idref='c2'/></spine>"));
        // The heading comes second and has stray spaces: the expected title is The first, with the
        // spaces collapsed, and the paragraph before it still counts as a phrase.
        d.write("OPS/c1.xhtml", xhtml("<p>no heading</p><h2> The  first </h2>"));
        // Not well-formed XML, as p and html are never closed. It must still yield a heading and a
        // paragraph.
        d.write("OPS/c2.xhtml", "<html><body><h1>Second<p>unclosed</body>");
        if (!navBody.empty()) d.write("OPS/nav.xhtml", navBody);
    };
    // The mimetype file alone, as in the first row, or the container alone, as in the row leading
    // out, is enough for the folder to count as an EPUB. Each failure is therefore reported as a
    // book with a problem and not as an unknown disc.
    const Case cases[] = {
        {"no container", [](const TempDir& d) { d.write("mimetype", "application/epub+zip"); },
         "This EPUB book has no readable container (META-INF/container.xml).", ""},
        {"container naming nothing", [](const TempDir& d) { writeContainer(d); },
         "This EPUB book's container names no package file inside the book.", ""},
        {"container leading out",
         [](const TempDir& d) {
             // Two steps up from the book's root leave the book, so the path is refused with the
             // same message as a package that does not exist.
             d.write("META-INF/container.xml",
                     "<container><rootfiles><rootfile full-path='../../etc/book.opf'/>"
                     "</rootfiles></container>");
         },
         "This EPUB book's container names no package file inside the book.", ""},
        {"package without spine",
         [](const TempDir& d) {
             writeContainer(d);
             // The empty second argument leaves out the spine element itself, not just its
             // itemrefs.
             d.write("OPS/book.opf", package("", ""));
         },
         "This EPUB book has no reading order (its package has no spine).", ""},
        {"protected",
         [&](const TempDir& d) {
             // The chapters are complete and readable, so the encryption file alone must cause the
             // refusal.
             chapters(d, "");
             d.write(
                 "META-INF/encryption.xml",
                 "<encryption xmlns:enc='http://www.w3.org/2001/04/xmlenc#'><enc:EncryptedData>"
                 "<enc:EncryptionMethod Algorithm='http://www.w3.org/2001/04/xmlenc#aes128-cbc'/>"
                 "</enc:EncryptedData></encryption>");
         },
         "An EPUB is protected and cannot be read here.", ""},
        {"fonts obfuscated only",
         [&](const TempDir& d) {
             chapters(d, "");
             // The algorithm decides, not the presence of the file. This one applies to embedded
             // fonts, which reading aloud does not need, so the book opens as usual.
             d.write("META-INF/encryption.xml",
                     "<encryption xmlns:enc='http://www.w3.org/2001/04/xmlenc#'><enc:EncryptedData>"
                     "<enc:EncryptionMethod Algorithm='http://www.idpf.org/2008/embedding'/>"
                     "</enc:EncryptedData></encryption>");
         },
         "", "The first|Second|"},
        // No navigation at all: the spine's documents, titled by their first heading.
        {"no navigation", [&](const TempDir& d) { chapters(d, ""); }, "", "The first|Second|"},
        // Malformed navigation is read as HTML; a link to a missing file is still an entry
        // (with nothing to play); an external entity is never fetched. The second document,
        // which no entry reaches, is read on from the first.
        {"malformed navigation with an external entity",
         [&](const TempDir& d) {
             // The entity is left as the text &x; in the title, which shows that its file was not
             // read in. The first entry gets four phrases: the paragraph and heading of c1, then
             // the heading and paragraph of c2, which has no entry of its own.
             chapters(d,
                      "<!DOCTYPE html [<!ENTITY x SYSTEM 'file:///etc/passwd'>]>"
                      "<html><body><nav epub:type='toc'><ol><li><a href='c1.xhtml'>A &x;"
                      "</a><li><a href='gone.xhtml#z'>Gone</a></ol></nav>");
         },
         "", "A &x;|Gone|", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir disc;
        c.write(disc);
        const Loaded book = load(disc.str());
        // Expected in every row, including those that cannot be opened: the disc is recognised as
        // a book and the reason is given by the problem text.
        EXPECT_EQ(book.type, cdDaisy);
        EXPECT_EQ(book.problem, c.problem);
        EXPECT_EQ(titles(book), c.titles);
        // Documents without overlays are read aloud: the first section's paragraphs.
        if (!book.items.empty()) {
            // Without navigation each chapter is its own entry, so the first has the two phrases
            // of c1.
            EXPECT_EQ(book.items[0]->timeline().clips.size(), c.firstClips);
        }
    }
}

TEST(EpubBook, AHundredThousandItemSpineOpensWithoutReadingItsDocuments) {
    // A hostile package: 100,000 spine items, a navigation document listing them all, no file
    // behind any. Opening reads the container, the package and the navigation document alone.
    TempDir disc;
    writeContainer(disc);
    std::string manifest = item("nav", "nav.xhtml", "application/xhtml+xml", "properties='nav'");
    std::string spine = "<spine>", toc;
    // Every document also names an overlay, so reading on opening would mean trying 200,000 files.
    // None of them is written.
    for (int i = 0; i < 100000; ++i) {
        const std::string n = std::to_string(i);
        manifest += item("c" + n, "c" + n + ".xhtml", "application/xhtml+xml",
                         "media-overlay='m" + n + "'") +
                    item("m" + n, "m" + n + ".smil", "application/smil+xml");
        spine += "<itemref idref='c" + n + "'/>";
        toc += "<li><a href='c" + n + ".xhtml'>" + n + "</a></li>";
    }
    disc.write("OPS/book.opf", package(manifest, spine + "</spine>"));
    disc.write("OPS/nav.xhtml", nav("<nav epub:type='toc'><ol>" + toc + "</ol></nav>"));
    const Loaded book = load(disc.str(), 60000);  // seconds under the sanitizers
    // Must stop on a mismatch, since the next lines index the first and the last item.
    ASSERT_EQ(book.items.size(), 100000u);
    EXPECT_EQ(book.items[99999]->Title, "99999");
    // Asking for the timeline of an entry whose files are absent gives an empty one and not a
    // failure.
    EXPECT_EQ(clipsOf(book.items[0]), "");  // its overlay is not there
}

namespace {

// A text-only EPUB: its manifest items (id, href, media type, extra attributes), the spine's
// itemrefs as written, the navigation document's toc list, and the files.
struct ReadingOrderBook {
    std::string manifest;
    std::string spine;
    std::string toc;
    std::vector<std::pair<std::string, std::string>> files;
};

// Adds the navigation document to the manifest but not to the spine, so it never shows up among
// the clips read. File names are relative to OPS, as are the hrefs in the package.
void writeReadingOrderBook(const TempDir& disc, const ReadingOrderBook& book) {
    writeContainer(disc);
    disc.write("OPS/book.opf",
               package(item("nav", "nav.xhtml", "application/xhtml+xml", "properties='nav'") +
                           book.manifest,
                       "<spine>" + book.spine + "</spine>"));
    disc.write("OPS/nav.xhtml", nav("<nav epub:type='toc'><ol>" + book.toc + "</ol></nav>"));
    for (const auto& [name, bytes] : book.files) disc.write("OPS/" + name, bytes);
}

// Each entry as "title [clips]" with each clip's document and id ("c1#a"), and "(off the
// reading order)" or the problem where the entry says one.
std::vector<std::string> readingOf(const Loaded& book) {
    std::vector<std::string> out;
    for (CDaisyItem* entry : book.items) {
        std::string line = entry->Title + " [";
        for (const TimelineClip& clip : entry->timeline().clips) {
            // The fragment is split off before any path function sees the string: epubcfi(/2/2/1)
            // contains slashes and would otherwise be cut up as folders.
            const auto [file, fragment] = splitFragment(clip.text);
            line +=
                (line.back() == '[' ? "" : " ") + fs::path(file).stem().string() + '#' + fragment;
        }
        line += ']';
        // Through the interface's own table, as any client reads it.
        const auto reading = ComPtr<_CDaisyItem>(static_cast<_CDaisyItem*>(entry))
                                 .as<_CDaisyItemReading>(IID__CDaisyItemReading);
        // Stays -1 when the item does not offer the reading interface, which the line then says. 0
        // means off the reading order; a positive value adds nothing.
        std::int32_t linear = -1;
        BStr problem;
        if (reading) {
            reading->get_linear(&linear);
            reading->get_readProblem(problem.put());
        }
        if (linear == 0) line += " (off the reading order)";
        if (linear < 0) line += " (no reading interface)";
        if (!problem.utf8().empty()) line += " " + problem.utf8();
        out.push_back(line);
    }
    return out;
}

// The paragraph takes the id itself and the heading the id with an h added, so chapter c1 with a
// heading reads as c1#c1h c1#c1, and without one as c1#c1 alone.
std::string chapter(const std::string& id, const std::string& heading = "") {
    return xhtml((heading.empty() ? "" : "<h1 id='" + id + "h'>" + heading + "</h1>") + "<p id='" +
                 id + "'>Text of " + id + ".</p>");
}

// Makes the id and the file name agree, so that one short name serves the manifest, the spine, the
// contents and the files.
std::string xhtmlItem(const std::string& id, const std::string& extra = "") {
    return item(id, id + ".xhtml", "application/xhtml+xml", extra);
}

// Links to the document as a whole, so the entry starts at the document's first phrase.
std::string tocEntry(const std::string& id, const std::string& title) {
    return "<li><a href='" + id + ".xhtml'>" + title + "</a></li>";
}

}  // namespace

TEST(EpubBook, TheWholeReadingOrderIsReadEachPartWhereItStandsAndNothingTwice) {
    // All four chapters are in the manifest even where a row's spine leaves out c4. In those rows
    // c4 must not be read, because only the spine makes a document part of the reading.
    const std::string four = xhtmlItem("c1") + xhtmlItem("c2") + xhtmlItem("c3") + xhtmlItem("c4");
    const std::string fourInOrder =
        "<itemref idref='c1'/><itemref idref='c2'/><itemref idref='c3'/><itemref idref='c4'/>";
    const std::vector<std::pair<std::string, std::string>> fourFiles = {
        {"c1.xhtml", chapter("c1")},
        {"c2.xhtml", chapter("c2")},
        {"c3.xhtml", chapter("c3")},
        {"c4.xhtml", chapter("c4")}};
    struct Case {
        const char* name;
        ReadingOrderBook book;
        // Text without an id is named by an epubcfi path, where elements count 2, 4, 6 and the
        // text between them takes odd numbers. In /2/2/1 the steps are body, its first element the
        // div, and the text before the div's first child. The math block is /2/2/2, and the text
        // after the second child is /2/2/5. The list is the body's second element, so its item's
        // text is /2/4/2/1, and the word after the nested list is /2/4/2/3.
        std::vector<std::string> expected;
    };
    // An entry reads on through the spine until the next entry's document: with entries for c1 and
    // c4, One takes c1, c2 and c3. A non-linear c2 is skipped on the way, so One reads c1 and c3,
    // and c2 gets an entry of its own at the end if the contents have none. Repeated itemrefs are
    // repeated in the reading. Fallbacks may chain: data.json leads to x, and x to c2. An image
    // label without alt text or aria-label leaves an empty title, but the entry stays.
    const Case cases[] = {
        {"back matter after the last entry belongs to it",
         {four, fourInOrder, tocEntry("c1", "One"), fourFiles},
         {"One [c1#c1 c2#c2 c3#c3 c4#c4]"}},
        {"two documents between entries belong to the entry before them",
         {four, fourInOrder, tocEntry("c1", "One") + tocEntry("c4", "Four"), fourFiles},
         {"One [c1#c1 c2#c2 c3#c3]", "Four [c4#c4]"}},
        {"a document before the first entry has one of its own, named by its heading",
         {four,
          fourInOrder,
          tocEntry("c3", "Three") + tocEntry("c4", "Four"),
          {{"c1.xhtml", chapter("c1", "Title Page")},
           {"c2.xhtml", chapter("c2")},
           {"c3.xhtml", chapter("c3")},
           {"c4.xhtml", chapter("c4")}}},
         {"Title Page [c1#c1h c1#c1 c2#c2]", "Three [c3#c3]", "Four [c4#c4]"}},
        {"... else by its title, else Start",
         {four, fourInOrder, tocEntry("c2", "Two"), fourFiles},
         {"Start [c1#c1]", "Two [c2#c2 c3#c3 c4#c4]"}},
        {"a non-linear document in the contents is read there alone, and never read on",
         {four, "<itemref idref='c1'/><itemref idref='c2' linear='no'/><itemref idref='c3'/>",
          tocEntry("c1", "One") + tocEntry("c2", "Notes") + tocEntry("c3", "Three"), fourFiles},
         {"One [c1#c1]", "Notes [c2#c2] (off the reading order)", "Three [c3#c3]"}},
        {"a non-linear document behind a link only is never read on; an entry at the end reaches "
         "it",
         {four,
          "<itemref idref='c1'/><itemref idref='c2' linear='no'/><itemref idref='c3'/>",
          tocEntry("c1", "One"),
          {{"c1.xhtml", chapter("c1")},
           {"c2.xhtml", chapter("c2", "Answers")},
           {"c3.xhtml", chapter("c3")}}},
         {"One [c1#c1 c3#c3]", "Answers [c2#c2h c2#c2] (off the reading order)"}},
        {"a document three times in the spine is read three times",
         {four,
          "<itemref idref='c1'/><itemref idref='c2'/><itemref idref='c2'/><itemref idref='c2'/>"
          "<itemref idref='c3'/>",
          tocEntry("c1", "One") + tocEntry("c2", "Two") + tocEntry("c3", "Three"), fourFiles},
         {"One [c1#c1]", "Two [c2#c2 c2#c2 c2#c2]", "Three [c3#c3]"}},
        {"a foreign item is read through its fallback, or says it cannot be read",
         {xhtmlItem("c1") + item("j", "data.json", "application/json", "fallback='x'") +
              item("x", "x.json", "application/json", "fallback='c2'") + xhtmlItem("c2") +
              item("k", "other.json", "application/json"),
          "<itemref idref='c1'/><itemref idref='j'/><itemref idref='k'/>",
          tocEntry("c1", "One") + "<li><a href='data.json'>Data</a></li>" +
              "<li><a href='other.json'>Other</a></li>",
          {{"c1.xhtml", chapter("c1")},
           {"c2.xhtml", chapter("c2")},
           {"data.json", "{\"spoken\": \"never\"}"},
           {"other.json", "{\"spoken\": \"never\"}"}}},
         {"One [c1#c1]", "Data [c2#c2]", "Other [] This part of the book cannot be read here."}},
        {"a label of an image alone is named by its alt text, else by its aria-label",
         {four, fourInOrder,
          "<li><a href='c1.xhtml'><img src='a.png' alt='Description of the Abbey'/></a></li>"
          "<li><a href='c2.xhtml' aria-label='By its label'><img src='b.png'/></a></li>"
          "<li><a href='c3.xhtml'><img src='c.png'/></a></li>",
          fourFiles},
         {"Description of the Abbey [c1#c1]", "By its label [c2#c2]", " [c3#c3 c4#c4]"}},
        {"an SVG document reads its title, then its text, else its description",
         {xhtmlItem("c1") + item("s1", "s1.svg", "image/svg+xml") +
              item("s2", "s2.svg", "image/svg+xml"),
          "<itemref idref='c1'/><itemref idref='s1'/><itemref idref='s2'/>",
          tocEntry("c1", "One") + "<li><a href='s1.svg'>Drawing</a></li>",
          {{"c1.xhtml", chapter("c1")},
           {"s1.svg",
            "<svg xmlns='http://www.w3.org/2000/svg'><title id='t'>A map</title>"
            "<desc id='d'>Not read: the drawing has text.</desc><g><text id='x1'>North</text>"
            "<text id='x2' aria-hidden='true'>Hidden</text><text id='x3'>South</text></g></svg>"},
           {"s2.svg",
            "<svg xmlns='http://www.w3.org/2000/svg'><desc id='d'>Only a description.</desc>"
            "<rect width='1' height='1'/></svg>"}}},
         {"One [c1#c1]", "Drawing [s1#t s1#x1 s1#x3 s2#d]"}},
        {"text beside blocks is read in its place; hidden text is not",
         {xhtmlItem("c1"),
          "<itemref idref='c1'/>",
          tocEntry("c1", "One"),
          {{"c1.xhtml",
            xhtml("<div id='d'>Text before block math.<math display='block'><mi>x</mi></math>"
                  "<p id='p'>A paragraph.</p>Text after <em>inline</em> math."
                  "<span hidden=''>Never.</span></div>"
                  "<ul><li id='li'>Item text<ul><li id='sub'>Sub item.</li></ul>more</li></ul>"
                  "<p aria-hidden='true' id='h'>Hidden.</p><script>never()</script>"
                  "<template><p id='t'>Template.</p></template>")}}},
         {"One [c1#epubcfi(/2/2/1) c1#epubcfi(/2/2/2) c1#p c1#epubcfi(/2/2/5) "
          "c1#epubcfi(/2/4/2/1) c1#sub c1#epubcfi(/2/4/2/3)]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row, so that no chapter left by an earlier row can be picked up.
        TempDir disc;
        writeReadingOrderBook(disc, c.book);
        const Loaded book = load(disc.str());
        ASSERT_EQ(book.type, cdDaisy);
        // Compares the whole list, so a phrase read twice, left out or given to the wrong entry
        // fails the row.
        EXPECT_EQ(readingOf(book), c.expected);
    }
}
