// An EPUB: its container, package, navigation document, one media overlay and one content
// document, read into a book's items and their timelines. Input: the five files, in that order,
// between lines "%%" (META-INF/container.xml, OPS/book.opf, OPS/nav.xhtml, OPS/s.smil,
// OPS/c.xhtml).
// Oracles: every file the book names (package, overlays, clips, texts) lies on the disc; levels
// are 0 to 6 and page kinds 0 to 3, a page has no level; a book that cannot be read has no
// entries; every item's title and timeline read.
#include "daisy_document.h"
#include "daisy_item.h"
#include "epub_book.h"
#include "fuzz_support.h"

#include <filesystem>

using namespace quillo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool folders = [] {
        std::filesystem::create_directories(fuzz::discRoot() + "/META-INF");
        std::filesystem::create_directories(fuzz::discRoot() + "/OPS");
        return true;
    }();
    (void)folders;
    const std::vector<std::string> files = fuzz::parts(data, size, 5);
    fuzz::writeFile("META-INF/container.xml", files[0]);
    fuzz::writeFile("OPS/book.opf", files[1]);
    fuzz::writeFile("OPS/nav.xhtml", files[2]);
    fuzz::writeFile("OPS/s.smil", files[3]);
    fuzz::writeFile("OPS/c.xhtml", files[4]);
    BookFiles found;
    found.folder = fuzz::discRoot();
    found.state = BookFiles::State::Found;
    found.epub = true;
    const PackageBook book = readEpubBook(found);
    fuzz::requireOnDisc(book.packagePath);
    fuzz::requireOnDisc(book.ncxPath);
    for (const std::string& file : book.readingOrder) fuzz::requireOnDisc(file);
    for (const auto& [document, overlay] : book.overlays) {
        fuzz::requireOnDisc(document);
        fuzz::requireOnDisc(overlay);
    }
    if (!book.problem.empty() && !book.entries.empty()) __builtin_trap();
    for (const PackageEntry& entry : book.entries) {
        if (entry.level < 0 || entry.level > 6 || entry.pageKind < 0 || entry.pageKind > 3)
            __builtin_trap();
        if (entry.pageKind != 0 && entry.level != 0) __builtin_trap();
    }
    auto document = make<CDaisyDocument>();
    CDaisyDocument::LoadFromPackage(document.get(), book);
    CCollection* items = document->items();
    for (std::size_t i = 0; i < items->size() && i < 32; ++i) {
        CDaisyItem* item = ownObject<CDaisyItem>(items->at(i).pdispVal);
        BStr title;
        item->get_Title(title.put());
        (void)title.utf8();
        fuzz::requireOnDisc(item->audioFilename());
        fuzz::requireLocationOnDisc(item->textURL());
        for (const TimelineClip& clip : item->timeline().clips) {
            fuzz::requireOnDisc(clip.audio);
            fuzz::requireLocationOnDisc(clip.text);
        }
    }
    return 0;
}
