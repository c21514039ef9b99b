// Loading a navigation file into a book's items.
#include "daisy_document.h"
#include "daisy_item.h"
#include "fuzz_support.h"
#include "html_document.h"

using namespace quillo;

// Parses the raw input as a navigation file, loads it into a book and reads every item's title as
// UTF-8. It checks no result itself, so a finding is a crash or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    auto book = make<CDaisyDocument>();
    // The bytes come from memory: ncc.html is not written here, its path only places the document
    // in the disc folder.
    CDaisyDocument::LoadFromNcc(book.get(),
                                HtmlDocument::parse(bytes, fuzz::discRoot() + "/ncc.html"));
    CCollection* items = book->items();
    for (std::size_t i = 0; i < items->size(); ++i) {
        CDaisyItem* item = ownObject<CDaisyItem>(items->at(i).pdispVal);
        BStr title;
        item->get_Title(title.put());
        (void)title.utf8();
    }
    return 0;
}
