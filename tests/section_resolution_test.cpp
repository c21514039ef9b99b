// Resolving a book item through its SMIL file into an audio file and a text location.
#include "daisy_document.h"
#include "daisy_item.h"
#include "disc_paths.h"
#include "html_document.h"
#include "test_support.h"

#include <regex>

using namespace quillo;
using namespace quillo::test;

namespace {

// The DOCTYPE names its DTD by a web address and no copy of it lies on the test disc, so these
// files must resolve without it.
std::string smil(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<!DOCTYPE smil PUBLIC \"-//W3C//DTD SMIL 1.0//EN\" "
           "\"http://www.w3.org/TR/REC-smil/SMIL10.dtd\">\n"
           "<smil><head/><body><seq>" +
           body + "</seq></body></smil>\n";
}

// The standard par: text t1 (book.html#h1) and audio book_0001.mp3.
const std::string kPar =
    "<par endsync='last' id='p1'><text src='book.html#h1' id='t1'/>"
    "<audio src='book_0001.mp3' clip-begin='npt=0.000s' clip-end='npt=1.000s' id='a1'/></par>";

// Takes the complete link, unlike link(), which builds one. The disc's root is passed along
// because sources are resolved within it, and what leads out of it gives an empty field.
ComPtr<CDaisyItem> itemFor(const TempDir& disc, const std::string& href) {
    auto item = make<CDaisyItem>();
    CDaisyItem::SetHref(item.get(), href, disc.str());
    return item;
}

// The relative part is not escaped here, so the tests write it just as a book would:
// my%20book.smil for a file named "my book.smil".
std::string link(const TempDir& disc, const std::string& relative) {
    return fileUrlFromPath(disc.str()) + "/" + relative;
}

}  // namespace

TEST(SectionResolution, Cases) {
    struct Case {
        const char* name;
        // May include a folder, as in smil/s.smil; sources are then relative to that folder and
        // not to the root.
        std::string smilName;  // file written on the disc
        std::string smilText;
        std::string href;   // relative to the disc's root
        std::string audio;  // expected, relative to the root; "" for none
        // Like audio, but with its fragment, for example t.html#x.
        std::string text;
    };
    // The id is in double quotes because it holds an apostrophe. An id pasted into a query between
    // apostrophes would end early at that character, so the lookup has to treat it as plain data.
    const std::string apostrophe =
        "<par id=\"it's\"><text src='book.html#q'/><audio src='q.mp3'/></par>";
    // The audio and the text are judged separately: a source that leaves the disc empties only its
    // own field, while a link that cannot be followed empties both. Ids are compared whole after
    // decoding, so "a%20b" finds the id "a b" and not "a". In the windows-1252 case the byte E9 is
    // the letter é, whose UTF-8 form is C3 A9, so the fragment p%C3%A9 finds it. Backslashes count
    // as slashes, both for finding a file and for refusing a way out.
    const Case cases[] = {
        {"fragment names the text element: climb to its par", "book_0001.smil", smil(kPar),
         "book_0001.smil#t1", "book_0001.mp3", "book.html#h1"},
        {"fragment names the par itself", "book_0001.smil", smil(kPar), "book_0001.smil#p1",
         "book_0001.mp3", "book.html#h1"},
        {"first of several audio elements", "s.smil",
         smil("<par id='p'><text src='t.html#x' id='x'/><audio src='one.mp3'/><audio "
              "src='two.mp3'/></par>"),
         "s.smil#x", "one.mp3", "t.html#x"},
        {"par holding seq > audio", "s.smil",
         smil("<par id='p'><text src='t.html#x' id='x'/><seq><audio src='deep.mp3'/></seq></par>"),
         "s.smil#p", "deep.mp3", "t.html#x"},
        {"fragment matching no id", "book_0001.smil", smil(kPar), "book_0001.smil#nothing", "", ""},
        {"empty fragment", "book_0001.smil", smil(kPar), "book_0001.smil#", "", ""},
        {"no fragment", "book_0001.smil", smil(kPar), "book_0001.smil", "", ""},
        {"element outside any par", "s.smil",
         "<smil><head><meta id='m'/></head><body>" + kPar + "</body></smil>", "s.smil#m", "", ""},
        {"id holding an apostrophe", "s.smil", smil(apostrophe), "s.smil#it's", "q.mp3",
         "book.html#q"},
        {"duplicate ids: the first in document order", "s.smil",
         smil("<par id='d'><text src='first.html#x'/><audio src='first.mp3'/></par>"
              "<par id='d'><text src='second.html#x'/><audio src='second.mp3'/></par>"),
         "s.smil#d", "first.mp3", "first.html#x"},
        {"id holding white space", "s.smil",
         smil("<par id='a b'><text src='t.html#x'/><audio src='ab.mp3'/></par>"
              "<par id='a'><text src='t.html#y'/><audio src='a.mp3'/></par>"),
         "s.smil#a%20b", "ab.mp3", "t.html#x"},
        {"id that would break a spliced expression", "s.smil", smil(kPar),
         "s.smil#x'] | //*[@id='p1", "", ""},
        {"link written .SMIL", "book_0001.smil", smil(kPar), "book_0001.SMIL#t1", "book_0001.mp3",
         "book.html#h1"},
        {"link with %20 in its name", "my book.smil", smil(kPar), "my%20book.smil#t1",
         "book_0001.mp3", "book.html#h1"},
        {"sources with escapes", "s.smil",
         smil("<par id='p'><text src='my%20text.html#x' id='x'/><audio src='a%20b.mp3'/></par>"),
         "s.smil#x", "a b.mp3", "my text.html#x"},
        {"sources relative to a SMIL file in a folder", "smil/s.smil",
         smil("<par id='p'><text src='../t.html#x' id='x'/><audio src='a.mp3'/></par>"),
         "smil/s.smil#x", "smil/a.mp3", "t.html#x"},
        {"source leaving the disc is refused", "s.smil",
         smil("<par id='p'><text src='t.html#x' id='x'/><audio src='../../etc/passwd'/></par>"),
         "s.smil#x", "", "t.html#x"},
        {"absolute sources are refused", "s.smil",
         smil("<par id='p'><text src='file:///etc/hosts#x' id='x'/><audio "
              "src='/etc/passwd'/></par>"),
         "s.smil#x", "", ""},
        {"link leaving the disc is refused", "s.smil", smil(kPar), "../s.smil#t1", "", ""},
        {"malformed SMIL", "s.smil", "<smil><body><par id='p'><text src='t.html' id='x'>",
         "s.smil#x", "", ""},
        {"missing SMIL", "other.smil", smil(kPar), "missing.smil#t1", "", ""},
        {"xml:id does not beat an earlier id", "s.smil",
         smil("<par id='d'><text src='first.html#x'/><audio src='first.mp3'/></par>"
              "<par xml:id='d2'><text src='xml.html#x'/><audio src='xml.mp3'/></par>"
              "<par id='d2'><text src='plain.html#x'/><audio src='plain.mp3'/></par>"),
         "s.smil#d2", "plain.mp3", "plain.html#x"},
        {"an attribute a DTD declares as ID does not count", "s.smil",
         "<?xml version='1.0'?><!DOCTYPE smil [<!ATTLIST par name ID #IMPLIED>]>"
         "<smil><body><par name='n'><text src='named.html#x'/><audio src='named.mp3'/></par>"
         "<par id='n'><text src='id.html#x'/><audio src='id.mp3'/></par></body></smil>",
         "s.smil#n", "id.mp3", "id.html#x"},
        {"sources written with backslashes (made on Windows)", "s.smil",
         smil(
             "<par id='p'><text src='text\\book.html#x' id='x'/><audio src='audio\\a.mp3'/></par>"),
         "s.smil#x", "audio/a.mp3", "text/book.html#x"},
        {"a backslash does not make a way out of the disc", "s.smil",
         smil("<par id='p'><text src='t.html#x' id='x'/><audio src='..\\..\\etc\\passwd'/></par>"),
         "s.smil#x", "", "t.html#x"},
        {"windows-1252 SMIL without declaration", "s.smil",
         "<smil><body><par id='p\xE9'><text src='t.html#x'/><audio "
         "src='a.mp3'/></par></body></smil>",
         "s.smil#p%C3%A9", "a.mp3", "t.html#x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh disc for each case, because many cases reuse the name s.smil and a file left
        // behind could make a missing one seem present.
        TempDir disc;
        disc.write(c.smilName, c.smilText);
        auto item = itemFor(disc, link(disc, c.href));
        // An empty expectation has to stay empty: joined to the root it would become the root's
        // own path and not mean "none". The files named by audio and text are not written on the
        // disc, so resolving has to give a path even where no file is found.
        auto expect = [&](const std::string& relative) {
            return relative.empty() ? std::string()
                                    : (disc.path() / relative).lexically_normal().string();
        };
        EXPECT_EQ(item->audioFilename(), expect(c.audio));
        EXPECT_EQ(item->textURL(), expect(c.text));
    }
}

// The link, the sources and the disc spell the names differently, and the result must carry the
// disc's spelling: book_0001.smil opens BOOK_0001.SMIL, and book_0001.mp3 becomes Book_0001.MP3.
// The fragment h1 is no file name and is kept as written.
TEST(SectionResolution, NamesDifferingInCaseFindTheFileOnTheDisc) {
    TempDir disc;
    disc.write("BOOK_0001.SMIL", smil(kPar));
    disc.write("Book_0001.MP3", "mp3");
    disc.write("BOOK.HTML", "<html/>");
    auto item = itemFor(disc, link(disc, "book_0001.smil#t1"));
    EXPECT_EQ(item->audioFilename(), disc.str() + "/Book_0001.MP3");
    EXPECT_EQ(item->textURL(), disc.str() + "/BOOK.HTML#h1");
}

TEST(SectionResolution, SymbolicLinkOutOfTheDiscIsRefused) {
    TempDir outside, disc;
    outside.write("secret.mp3", "x");
    // One link is a file and the other a folder on the way to a file. By their names alone both
    // a.mp3 and out/t.html lie inside the disc, so comparing paths as text is not enough: the
    // links have to be followed before the place is judged.
    fs::create_symlink(outside.path() / "secret.mp3", disc.path() / "a.mp3");
    fs::create_symlink(outside.path(), disc.path() / "out");
    disc.write("s.smil",
               smil("<par id='p'><text src='out/t.html#x' id='x'/><audio src='a.mp3'/></par>"));
    auto item = itemFor(disc, link(disc, "s.smil#p"));
    EXPECT_EQ(item->audioFilename(), "");
    EXPECT_EQ(item->textURL(), "");
}

TEST(SectionResolution, ResolvedItemsTouchNoFileAgainButAnEmptyFieldReloads) {
    TempDir disc;
    disc.write("full.smil", smil(kPar));
    disc.write("half.smil", smil("<par id='p'><audio src='a.mp3'/></par>"));

    auto full = itemFor(disc, link(disc, "full.smil#t1"));
    // The first read loads the SMIL file and fills both fields, so the second read and the text
    // location are answered from memory and the count stays at 1.
    full->audioFilename();
    full->audioFilename();
    full->textURL();
    EXPECT_EQ(full->smilLoads(), 1);

    // This par has no text element. The audio name costs one load, and each of the two reads of
    // the empty text location costs another, which makes 3. An empty field is not remembered as
    // settled, whereas the filled audio name is, so reading it again adds nothing.
    auto half = itemFor(disc, link(disc, "half.smil#p"));
    EXPECT_NE(half->audioFilename(), "");
    EXPECT_EQ(half->textURL(), "");
    EXPECT_EQ(half->textURL(), "");
    EXPECT_EQ(half->smilLoads(), 3) << "every read of an empty textURL loads the SMIL file again";
    half->audioFilename();
    EXPECT_EQ(half->smilLoads(), 3);
}

// The same resolution seen through the published getters, which return a status and hand the value
// out through a pointer. The results must be the paths that the C++ accessors give.
TEST(SectionResolution, PublishedPropertiesResolveToo) {
    TempDir disc;
    disc.write("book_0001.smil", smil(kPar));
    auto item = itemFor(disc, link(disc, "book_0001.smil#t1"));
    BStr audio, text;
    EXPECT_EQ(item->get_audioFilename(audio.put()), S_OK);
    EXPECT_EQ(item->get_textURL(text.put()), S_OK);
    EXPECT_EQ(audio.utf8(), disc.str() + "/book_0001.mp3");
    EXPECT_EQ(text.utf8(), disc.str() + "/book.html#h1");
}

// Every section of the real books resolves to an audio file that the SMIL file names and that
// lies on the disc (whatever the case of its link), and to a text location in a file on the disc.
TEST(SectionResolution, RealBooks) {
    QUILLO_REQUIRE_BOOKS();
    struct Case {
        const char* folder;
        // False where the book's audio files need not be on the disc. The audio name must still
        // resolve to a path inside the book, but the file is not required to exist.
        bool audioPublished;
    };
    for (const Case& c : {Case{"dontworrybehappy", true}, Case{"1Brochure-DAISY-Consortium", true},
                          Case{"dontworrybehappy-nccOnly", true},
                          Case{"dontworrybehappy-invalid", true}, Case{"Mountains_skip", false}}) {
        SCOPED_TRACE(c.folder);
        const fs::path root = booksDir() / "daisy202" / c.folder;
        const std::string path = (root / "ncc.html").string();
        std::string bytes;
        // Read without an explicit limit, so the function's default applies. An ASSERT, because
        // parsing what a failed read left behind would only lead to misleading failures further
        // on.
        ASSERT_TRUE(readRegularFile(path, &bytes));
        auto book = make<CDaisyDocument>();
        CDaisyDocument::LoadFromNcc(book.get(), HtmlDocument::parse(bytes, path));
        // Without this check a book whose list came out empty would skip the loop below and pass.
        ASSERT_GT(book->items()->size(), 0u);
        for (std::size_t i = 0; i < book->items()->size(); ++i) {
            // Here the list is read from C++ and counts from 0, unlike the published Item. The
            // pointer is borrowed from the collection, so it is good only as long as the book
            // lives.
            CDaisyItem* item = ownObject<CDaisyItem>(book->items()->at(i).pdispVal);
            SCOPED_TRACE(item->href());
            const std::string audio = item->audioFilename();
            const std::string text = item->textURL();
            // ASSERT and not EXPECT: the checks that follow build paths from these two values and
            // would mean nothing for empty ones.
            ASSERT_FALSE(audio.empty());
            ASSERT_FALSE(text.empty());
            // Both sides are made canonical first, since the comparison works on text: a books
            // folder reached through a symbolic link would otherwise look like a different place.
            // The weak form also accepts a path whose last part does not exist, which the book
            // without published audio needs.
            EXPECT_TRUE(isInsideLexically(fs::weakly_canonical(root).string(),
                                          fs::weakly_canonical(audio).string()));
            if (c.audioPublished) {
                EXPECT_TRUE(fs::exists(audio)) << audio;
            }
            // The fragment has to come off before the file is looked up, because "#h1" is not part
            // of a name on the disc.
            const auto [textFile, fragment] = splitFragment(text);
            EXPECT_TRUE(fs::exists(textFile)) << textFile;
            EXPECT_FALSE(fragment.empty());
            // The SMIL file names this audio file (ignoring case, as the disc was mastered).
            const auto smilPath = pathFromFileUrl(splitFragment(item->href()).first);
            std::string smilBytes;
            // The link's spelling may differ in case from the file's, so the name is matched
            // against the disc before opening, just as an item has to do.
            ASSERT_TRUE(readRegularFile(matchCaseOnDisc(root.string(), *smilPath), &smilBytes));
            // Only the last part of the path is looked for, as a complete src value between double
            // quotes. Case is ignored because the resolved path carries the disc's spelling, which
            // can differ from the one in the SMIL file.
            const std::string name = fs::path(audio).filename().string();
            EXPECT_TRUE(
                std::regex_search(smilBytes, std::regex("src=\"" + name + "\"", std::regex::icase)))
                << name;
        }
    }
}
