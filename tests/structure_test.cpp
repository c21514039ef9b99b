// The structures a book's phrases are part of, as its timeline marks them for a reader who skips
// some and leaves others: DAISY 2.02, DAISY 3, EPUB 3 overlays and EPUB 3 text read aloud, and the
// notes that their references lead to.
#include "book_timeline.h"
#include "disc_paths.h"
#include "test_support.h"

using namespace quillo;
using namespace quillo::test;

namespace {

// Each clip as "text-id skippable [escapable kinds] -> note text-ids".
std::vector<std::string> marks(const SectionTimeline& section) {
    // Boils each clip down to one line that a test can compare. A clip with the text t.html#s1
    // inside a sidebar becomes "s1 sidebar [sidebar]"; one that cannot be skipped shows "-"
    // instead.
    std::vector<std::string> out;
    for (const TimelineClip& clip : section.clips) {
        std::string line = splitFragment(clip.text).second;
        line += ' ' + (clip.skippable.empty() ? std::string("-") : clip.skippable) + " [";
        // The structures stand one to a line, outermost first, each a kind, a space and what
        // identifies it. For "table A\nlist B" the first break is at 7 and gives "table"; the next
        // search starts at 8, finds no break and is capped at the length 14, giving "list"; then
        // at is 15 and the loop ends. Without the cap, a search that finds nothing would make at
        // wrap round to 0 and start over.
        for (std::size_t at = 0; at < clip.escapable.size();) {
            const std::size_t end = std::min(clip.escapable.find('\n', at), clip.escapable.size());
            const std::string structure = clip.escapable.substr(at, end - at);
            // An opening bracket as the last character means that this is the first kind, so no
            // space goes before it. What identifies the structure is cut off at the space.
            line += (line.back() == '[' ? "" : " ") + structure.substr(0, structure.find(' '));
            at = end + 1;
        }
        line += ']';
        if (!clip.note.empty()) {
            line += " ->";
            for (const TimelineClip& note : clip.note)
                line += ' ' + splitFragment(note.text).second;
        }
        out.push_back(line);
    }
    return out;
}

// Both namespaces are declared on the root so that bodies may use epub:type and epub:textref; with
// an undeclared prefix the file would break the XML namespace rules. The head is open to the
// caller for the custom tests of DAISY 3.
std::string smil(const std::string& head, const std::string& body) {
    return "<?xml version='1.0' encoding='utf-8'?>\n<smil xmlns='http://www.w3.org/2001/SMIL20/' "
           "xmlns:epub='http://www.idpf.org/2007/ops'><head>" +
           head + "</head><body><seq>" + body + "</seq></body></smil>\n";
}

// A par reading t.html#<id> from a.mp3 at second <at>.
std::string par(const std::string& id, int at, const std::string& attributes = "",
                const std::string& inner = "") {
    // Each par lasts one second from the time given, so numbering them 0, 1, 2 keeps the audio in
    // reading order. For example, par("pg", 1, "customTest='pn'") has the id ppg, reads t.html#pg
    // and plays from 1s to 2s. The inner part follows the audio and carries the link of a note
    // reference.
    return "<par id='p" + id + "' " + attributes + "><text src='t.html#" + id +
           "'/><audio src='a.mp3' clipBegin='" + std::to_string(at) + "s' clipEnd='" +
           std::to_string(at + 1) + "s'/>" + inner + "</par>";
}

struct Case {
    const char* name;
    std::string smil;
    // Maps the book's own test names to the kinds they stand for; left empty, only the usual names
    // are known.
    CustomTests tests;
    std::vector<std::string> expected;
};

}  // namespace

TEST(Structures, SmilMarksOfDaisy202AndDaisy3) {
    // Page numbers and references can be skipped but are nothing to escape from, so their brackets
    // are empty; sidebars and notes are both. A mark on a seq holds for each phrase inside it, as
    // with s1 and s2. A class such as table makes a structure to leave but not to skip: c1 lies in
    // both table and list, and c2, after the inner seq has closed, only in the table. A link to a
    // whole seq gives each of its phrases as the note.
    const Case cases[] = {
        {"DAISY 2.02: system-required, and a footnote after the par that refers to it",
         smil("", par("a", 0) + par("pg", 1, "system-required='pagenumber-on'") +
                      "<seq system-required='sidebar-on'>" + par("s1", 2) + par("s2", 3) +
                      "</seq>" + par("pn", 4, "system-required='prodnote-on'") + "<seq>" +
                      par("ref", 5) + par("fn", 6, "system-required='footnote-on'") + "</seq>" +
                      par("b", 7)),
         {},
         {"a - []", "pg pagenumber []", "s1 sidebar [sidebar]", "s2 sidebar [sidebar]",
          "pn prodnote [prodnote]", "ref noteref [] -> fn", "fn note [note]", "b - []"}},
        {"DAISY 3: custom tests named by the NCX, classes, and an escape the book allows",
         smil("<customAttributes><customTest id='pn' defaultState='false'/></customAttributes>",
              par("a", 0) + par("pg", 1, "customTest='pn'") +
                  "<seq class='table' end='DTBuserEscape;x.end'><seq class='list'>" + par("c1", 2) +
                  "</seq>" + par("c2", 3) + "</seq>" +
                  par("ref", 4, "customTest='nr'", "<a href='#n1'/>") +
                  "<seq id='n1' class='note' customTest='fn'>" + par("n1a", 5) + par("n1b", 6) +
                  "</seq>" + par("b", 7)),
         {{"pn", "pagenumber"}, {"nr", "noteref"}, {"fn", "note"}},
         {"a - []", "pg pagenumber []", "c1 - [table list]", "c2 - [table]",
          "ref noteref [] -> n1a n1b", "n1a note [note]", "n1b note [note]", "b - []"}},
        {"DAISY 3: a test the NCX does not name is known by its usual name",
         smil("", par("a", 0, "customTest='pagenum'") + par("b", 1, "customTest='linenum'") +
                      par("c", 2, "customTest='sidebar'") + par("d", 3, "customTest='other'")),
         {},
         {"a pagenumber []", "b linenumber []", "c sidebar [sidebar]", "d - []"}},
    };
    for (const Case& test : cases) {
        TempDir disc;
        disc.write("a.smil", test.smil);
        // The section starts at #pa, the id that par() gives to the phrase a.
        BookTimeline book(disc.str(), {fileUrlFromPath(disc.str()) + "/a.smil#pa"});
        // Set before the section is asked for, because the marks depend on what the custom tests
        // stand for.
        book.setCustomTests(test.tests);
        EXPECT_EQ(marks(book.section(0)), test.expected) << test.name;
    }
}

TEST(Structures, Epub3OverlaysAndTextReadAloud) {
    // One chapter read by an overlay, one read aloud; each with a table, a page break, a note
    // reference and its note.
    TempDir disc;
    const std::string xhtml =
        "<?xml version='1.0' encoding='utf-8'?>\n<html xmlns='http://www.w3.org/1999/xhtml' "
        "xmlns:epub='http://www.idpf.org/2007/ops'><body>"
        "<p id='a'>Text <a id='ref' epub:type='noteref' href='#fn'>1</a>.</p>"
        "<div id='pg' epub:type='pagebreak' role='doc-pagebreak'>12</div>"
        "<table id='tb'><tr><td id='c1'>cell</td><td id='c2'>cell</td></tr></table>"
        "<ul><li id='l1'>item</li></ul>"
        "<aside id='fn' epub:type='footnote'><p id='f1'>Note one.</p><p id='f2'>More.</p></aside>"
        "<p id='b'>After.</p></body></html>\n";
    // Both chapters have the same text, so differences between their marks come from how they are
    // read: by an overlay or aloud.
    disc.write("read.xhtml", xhtml);
    disc.write("spoken.xhtml", xhtml);
    // Unlike par(), this points at read.xhtml and gives the kind as epub:type, leaving the
    // attribute out where there is none.
    const auto overlayPar = [](const std::string& id, int at, const std::string& type = "") {
        return "<par id='o" + id + "'" + (type.empty() ? "" : " epub:type='" + type + "'") +
               "><text src='read.xhtml#" + id + "'/><audio src='a.mp3' clipBegin='" +
               std::to_string(at) + "s' clipEnd='" + std::to_string(at + 1) + "s'/></par>";
    };
    // The overlay's reference has no link of its own; the href to the note stands only in the
    // XHTML. The row is marked too, but only the table is expected in the brackets. The list item
    // is not read by the overlay, so l1 is missing from its marks.
    disc.write(
        "read.smil",
        smil("", overlayPar("a", 0) + overlayPar("ref", 1, "noteref") +
                     overlayPar("pg", 2, "pagebreak") + "<seq epub:type='table'>" +
                     "<seq epub:type='table-row'>" + overlayPar("c1", 3) + overlayPar("c2", 4) +
                     "</seq></seq>" + "<seq epub:type='footnote'>" + overlayPar("f1", 5) +
                     overlayPar("f2", 6) + "</seq>" + overlayPar("b", 7)));
    const std::string read = disc.str() + "/read.xhtml";
    const std::string spoken = disc.str() + "/spoken.xhtml";
    // The second list gives, for each section, the file that sets its order: the overlay for the
    // first and the document itself for the one read aloud. The two setters below then tell which
    // document goes with which overlay and which is spoken.
    BookTimeline book(disc.str(), {fileUrlFromPath(read), fileUrlFromPath(spoken)},
                      {disc.str() + "/read.smil", spoken});
    book.setOverlays({{read, disc.str() + "/read.smil"}});
    book.setSpokenDocuments({spoken});
    // In the overlay the reference is a phrase of its own and can be skipped. Read aloud it is
    // part of the paragraph a, which stays unskippable, since skipping it would lose the text
    // around the reference.
    EXPECT_EQ(marks(book.section(0)),
              (std::vector<std::string>{"a - []", "ref noteref [] -> f1 f2", "pg pagenumber []",
                                        "c1 - [table]", "c2 - [table]", "f1 note [note]",
                                        "f2 note [note]", "b - []"}));
    // Read aloud: the paragraph that holds the reference leads to the note; a page break with
    // text is a phrase of its own; lists and tables are known by their elements.
    EXPECT_EQ(marks(book.section(1)),
              (std::vector<std::string>{"a - [] -> f1 f2", "pg pagenumber []", "c1 - [table]",
                                        "c2 - [table]", "l1 - [list]", "f1 note [note]",
                                        "f2 note [note]", "b - []"}));
}

TEST(Structures, AnOverlaysStructureIsKnownByTheTextItReads) {
    // A table read in two parts around a page break, each part naming the table (epub:textref):
    // one structure. A second table, named by nothing, is one of its own; a textref out of the
    // book names nothing.
    TempDir disc;
    disc.write("read.xhtml",
               "<html><body><table id='tb'><tr><td id='c1'>a</td></tr><tr><td "
               "id='c2'>b</td></tr></table><p id='pg'>2</p><table><tr><td "
               "id='c3'>c</td></tr></table></body></html>");
    const auto par = [](const std::string& id, int at) {
        return "<par><text src='read.xhtml#" + id + "'/><audio src='a.mp3' clipBegin='" +
               std::to_string(at) + "s' clipEnd='" + std::to_string(at + 1) + "s'/></par>";
    };
    // Two seqs name the same table with a plain par between them, so only the textref shows that
    // they belong together. The third points out of the book and has to be told apart in some
    // other way.
    disc.write(
        "read.smil",
        smil("", "<seq epub:type='table' epub:textref='read.xhtml#tb'>" + par("c1", 0) + "</seq>" +
                     par("pg", 1) + "<seq epub:type='table' epub:textref='read.xhtml#tb'>" +
                     par("c2", 2) + "</seq><seq epub:type='table' " +
                     "epub:textref='../../outside.xhtml#x'>" + par("c3", 3) + "</seq>"));
    const std::string read = disc.str() + "/read.xhtml";
    BookTimeline book(disc.str(), {fileUrlFromPath(read)}, {disc.str() + "/read.smil"});
    book.setOverlays({{read, disc.str() + "/read.smil"}});
    const SectionTimeline& section = book.section(0);
    // The checks below index four clips, so a different number has to stop the test here.
    ASSERT_EQ(section.clips.size(), 4u);
    // A structure is identified by its kind and the element it reads, written as a full path with
    // its fragment. Equal strings mean the same structure, which is how the clips on both sides of
    // the page number are joined.
    EXPECT_EQ(section.clips[0].escapable, "table " + read + "#tb");
    EXPECT_EQ(section.clips[1].escapable, "");
    EXPECT_EQ(section.clips[2].escapable, section.clips[0].escapable);
    // With 0 as the start position, rfind looks only at the beginning, so this tests for a prefix.
    // The table that names nothing is identified by a place in the SMIL file instead of the text;
    // what follows the # is left open.
    EXPECT_EQ(section.clips[3].escapable.rfind("table " + disc.str() + "/read.smil#", 0), 0u)
        << section.clips[3].escapable;
}

TEST(Structures, ARealBookOfEachFormat) {
    QUILLO_REQUIRE_BOOKS();
    // Mountains_skip's chapter 2: the note reference, its footnote and the page number after.
    const fs::path mountains = booksDir() / "daisy202" / "Mountains_skip";
    // Only one section start is given, so the marks below are those of the phrases from bagw_0015
    // on.
    BookTimeline book(mountains.string(),
                      {fileUrlFromPath((mountains / "bagw0008.smil").string()) + "#bagw_0015"});
    std::vector<std::string> found = marks(book.section(0));
    // An id that appears several times in a row is one text element read in several clips, and
    // each clip has its own line. The footnote fn_1 has two clips, so the reference lists it
    // twice. The text after the page number shares the id bagw_0017 with it, yet only the first of
    // those clips can be skipped.
    EXPECT_EQ(found, (std::vector<std::string>{
                         "bagw_0015 - []", "bagw_0015 - []", "bagw_0016 noteref [] -> fn_1 fn_1",
                         "fn_1 note [note]", "fn_1 note [note]", "xbag_000e - []", "xbag_000e - []",
                         "bagw_0017 pagenumber []", "bagw_0017 - []", "bagw_0017 - []",
                         "bagw_0017 - []"}));
}
