// A DAISY 3 book: its package file, NCX and one SMIL file, read into a book's items and their
// timelines. Input: the package file (written as book.opf), a line "%%", the NCX (book.ncx), a
// line "%%", the SMIL file (s.smil).
// Oracles: every file the book names (NCX, spine, clips, texts) lies on the disc; levels are 0 to
// 6 and page kinds 0 to 3, a page has no level; every item's title and timeline read.
#include "daisy_document.h"
#include "daisy_item.h"
#include "fuzz_support.h"
#include "package_book.h"

using namespace quillo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> files = fuzz::parts(data, size, 3);
    const std::string package = fuzz::writeFile("book.opf", files[0]);
    fuzz::writeFile("book.ncx", files[1]);
    fuzz::writeFile("s.smil", files[2]);
    const std::optional<PackageBook> book = readPackageBook(fuzz::discRoot(), package);
    if (!book) return 0;
    fuzz::requireOnDisc(book->ncxPath);
    for (const std::string& smil : book->readingOrder) fuzz::requireOnDisc(smil);
    for (const PackageEntry& entry : book->entries) {
        if (entry.level < 0 || entry.level > 6 || entry.pageKind < 0 || entry.pageKind > 3)
            __builtin_trap();
        if (entry.pageKind != 0 && entry.level != 0) __builtin_trap();
    }
    auto document = make<CDaisyDocument>();
    CDaisyDocument::LoadFromPackage(document.get(), *book);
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
