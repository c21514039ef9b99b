// URLs and paths of files on a disc, and which book files a folder holds.
#include "disc_paths.h"
#include "book_files.h"
#include "test_support.h"
#include "text_encoding.h"

using namespace quillo;
using namespace quillo::test;

// Runs tables of strings through the path, URL and charset helpers, and builds real temporary
// folders where the answer depends on the file system. The table loops stream the input or the
// row's name into the failure message, so a failing row identifies itself. Confinement to the disc
// is checked on plain strings, then on percent-encoded references, then through real symbolic
// links. The last test lays out small folders and asks which file, if any, makes each one a book.
TEST(DiscPaths, PercentDecoding) {
    // A percent sign without two hex digits after it stays as written instead of failing the whole
    // string. Both cases of hex digit count, so %2e%2E becomes two dots.
    const std::pair<std::string, std::string> cases[] = {{"a%20b", "a b"}, {"%C3%A9", "\xC3\xA9"},
                                                         {"100%", "100%"}, {"%zz", "%zz"},
                                                         {"%4", "%4"},     {"%2e%2E", ".."}};
    for (const auto& [in, out] : cases) EXPECT_EQ(percentDecode(in), out) << in;
}

TEST(DiscPaths, FileUrls) {
    EXPECT_EQ(fileUrlFromPath("/media/My Book/\xC3\xA9.smil"),
              "file:///media/My%20Book/%C3%A9.smil");
    // The way back drops the fragment, decodes escapes and ignores the case of the scheme. Only an
    // empty host or localhost means this machine. An escaped NUL gives no path, since C file calls
    // would end the name there.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"file:///media/cd/a%20b.smil#x", "/media/cd/a b.smil"},
        {"FILE:///media/cd/a.smil", "/media/cd/a.smil"},
        {"file://localhost/media/cd/a.smil", "/media/cd/a.smil"},
        {"http://example.org/a.smil", std::nullopt},
        {"file://host/a.smil", std::nullopt},
        {"file:///a%00b", std::nullopt},
    };
    for (const auto& [url, path] : cases) EXPECT_EQ(pathFromFileUrl(url), path) << url;
}

TEST(DiscPaths, AbsoluteReferences) {
    for (const char* absolute :
         {"/etc/passwd", "file:///x", "http://x/y", "C:\\book\\a.mp3", "\\\\server\\x"})
        EXPECT_TRUE(isAbsoluteReference(absolute)) << absolute;
    // A scheme must begin with a letter, so 9p:x is an ordinary relative name.
    for (const char* relative : {"a.mp3", "sub/a.mp3", "../a.mp3", "9p:x", ""})
        EXPECT_FALSE(isAbsoluteReference(relative)) << relative;
}

TEST(DiscPaths, ConfinementIsLexicalAndFollowsLinks) {
    TempDir disc;
    // Dots are resolved in the text alone, so none of these paths has to exist: a/../b.mp3 becomes
    // b.mp3 under the root.
    EXPECT_TRUE(isInsideLexically("/media/cd", "/media/cd/a/../b.mp3"));
    EXPECT_FALSE(isInsideLexically("/media/cd", "/media/cd/../cdrom/b.mp3"));
    // The root must match whole path components; a bare prefix test would let /media/cd accept
    // /media/cdrom.
    EXPECT_FALSE(isInsideLexically("/media/cd", "/media/cdrom/b.mp3"));
    // Nothing was written to this disc, so a resolved path says where a file would be, not that it
    // exists.
    EXPECT_TRUE(resolveOnDisc(disc.str(), disc.str() + "/s.smil", "a.mp3"));
    // The escapes must be decoded before the confinement check, or this reference would pass as a
    // folder named %2e%2e.
    EXPECT_FALSE(resolveOnDisc(disc.str(), disc.str() + "/s.smil", "%2e%2e/x.mp3"));
    EXPECT_FALSE(resolveOnDisc(disc.str(), disc.str() + "/s.smil", ""));
    EXPECT_FALSE(resolveOnDisc(disc.str(), disc.str() + "/s.smil", "#only-a-fragment"));
    EXPECT_FALSE(resolveOnDisc(disc.str(), disc.str() + "/s.smil", "a%00.mp3"));
}

TEST(DiscPaths, LinksAreFollowedEvenWhenTheRootCannotBeMadeCanonical) {
    // A root reached through a link loop cannot be made canonical; a link inside the disc that
    // leads out of it must still be refused.
    TempDir disc, outside;
    // The link points to itself, so resolving any path through it ends in an error. As text,
    // loop/.. is still just the disc's folder.
    fs::create_symlink(disc.path() / "loop", disc.path() / "loop");
    const std::string root = disc.str() + "/loop/..";
    std::error_code error;
    (void)fs::weakly_canonical(root, error);
    ASSERT_TRUE(error) << "the fixture must make the root impossible to resolve";
    outside.write("secret.mp3", "x");
    fs::create_symlink(outside.path() / "secret.mp3", disc.path() / "link.mp3");
    disc.write("own.mp3", "x");
    // As text this path lies inside the root, so only following the link can reveal that it leads
    // out.
    EXPECT_FALSE(confineToDisc(root, disc.str() + "/link.mp3"));
    // Shows that the refusal above comes from the link and not from the unresolvable root.
    EXPECT_EQ(confineToDisc(root, disc.str() + "/own.mp3"), disc.str() + "/own.mp3");
}

TEST(TextEncoding, DeclaredCharsets) {
    struct Case {
        std::string bytes;
        Markup markup;
        std::string charset;
    };
    // An empty charset means that none was declared. A byte order mark counts as a declaration,
    // names come back in lower case, and a meta charset counts in HTML only.
    const Case cases[] = {
        {"<?xml version='1.0' encoding='ISO-8859-1'?><a/>", Markup::Xml, "iso-8859-1"},
        {"\xEF\xBB\xBF<a/>", Markup::Xml, "utf-8"},
        {"<html><meta charset=\"windows-1252\">", Markup::Html, "windows-1252"},
        {"<html><meta name='ncc:charset' content='utf-8'/>", Markup::Html, ""},
        {"<html><meta charset=\"windows-1252\">", Markup::Xml, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(declaredCharset(c.bytes, c.markup), c.charset) << c.bytes;
    // Byte 0x80 is the euro sign in Windows-1252; 0x81 is unassigned there and becomes U+FFFD.
    EXPECT_EQ(windows1252ToUtf8("\x80\x81"), "\xE2\x82\xAC\xEF\xBF\xBD");
    EXPECT_EQ(decodeToUtf8("caf\xE9", Markup::Html), "caf\xC3\xA9");
    // Declared UTF-8 and broken: each byte that starts no character is a replacement
    // character, a NUL and a whole character stay as they are.
    using namespace std::string_literals;
    // The mark is dropped, FF gives one replacement, and the cut-off E2 80 and the invalid C0 80
    // give two each. The s suffix keeps the length past the NUL, and the split literals stop the b
    // from being read as a hex digit.
    EXPECT_EQ(decodeToUtf8("\xEF\xBB\xBF"
                           "a\xFF"
                           "b\xE2\x80"
                           "\0\xF0\x9F\x8E\xB5\xC0\x80"s,
                           Markup::Xml),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\xEF\xBF\xBD"
              "\0\xF0\x9F\x8E\xB5\xEF\xBF\xBD\xEF\xBF\xBD"s);
}

TEST(DiscPaths, LinksResolveAgainstTheirDocument) {
    const std::string base = "file:///media/cd/ncc.html";
    // The reference replaces the base's last segment. Note that ../a.smil leaves the disc's
    // folder: resolving a URL does not confine it.
    const std::pair<std::string, std::string> cases[] = {
        {"a.smil#p1", "file:///media/cd/a.smil#p1"},
        {"sub/a b.smil#x", "file:///media/cd/sub/a%20b.smil#x"},
        {"../a.smil", "file:///media/a.smil"},
        {"./a.smil", "file:///media/cd/a.smil"},
        {"%41.smil", "file:///media/cd/A.smil"},  // an escaped unreserved character is decoded
        {"/abs/a.smil", "file:///abs/a.smil"},
        {"http://example.org/a.smil", "http://example.org/a.smil"},
        {"#frag", "file:///media/cd/ncc.html#frag"},
        {"a.smil?q=1", "file:///media/cd/a.smil?q=1"},
        {"\xC3\xA9.smil", "file:///media/cd/%C3%A9.smil"},
    };
    for (const auto& [reference, expected] : cases)
        EXPECT_EQ(resolveUrl(base, reference), expected) << reference;
}

TEST(BookFiles, WhichBookAFolderHolds) {
    using State = BookFiles::State;
    struct Case {
        const char* what;
        std::vector<std::string> files;  // "name" a file, "name/" a folder, "name>target" a link
        State state;
        std::string navigation;
        std::vector<std::string> packages;
    };
    const Case cases[] = {
        {"nothing", {"a.mp3"}, State::Absent, "", {}},
        {"ncc.html, which decides", {"ncc.html", "b.opf"}, State::Found, "ncc.html", {}},
        {"in capitals", {"NCC.HTML"}, State::Found, "NCC.HTML", {}},
        {"a folder of that name", {"ncc.html/"}, State::Absent, "", {}},
        {"a dangling link", {"ncc.html>gone"}, State::Absent, "", {}},
        {"a link to a file", {"real.html", "ncc.html>real.html"}, State::Found, "ncc.html", {}},
        {"packages in name order",
         {"z.OPF", "a.opf", "m.opf/"},
         State::Found,
         "",
         {"a.opf", "z.OPF"}},
    };
    for (const Case& c : cases) {
        const TempDir disc;
        // A link's target is stored as written, so it is looked up from the link's own folder, and
        // a target that was never created leaves the link dangling.
        for (const std::string& file : c.files) {
            if (const auto arrow = file.find('>'); arrow != std::string::npos)
                fs::create_symlink(file.substr(arrow + 1), disc.path() / file.substr(0, arrow));
            else if (file.back() == '/')
                fs::create_directories(disc.path() / file);
            else
                disc.write(file, "x");
        }
        const BookFiles found = bookFilesIn(disc.str());
        EXPECT_EQ(found.state, c.state) << c.what;
        EXPECT_EQ(found.navigation,
                  c.navigation.empty() ? "" : (disc.path() / c.navigation).string())
            << c.what;
        std::vector<std::string> packages;
        for (const std::string& p : c.packages) packages.push_back((disc.path() / p).string());
        EXPECT_EQ(found.packages, packages) << c.what;
    }
    // No folder, or a file in its place: no book, and no failed test.
    EXPECT_EQ(bookFilesIn("/nonexistent-folder-for-a-test").state, State::Absent);
    const TempDir other;
    EXPECT_EQ(bookFilesIn(other.write("file", "x")).state, State::Absent);
}
