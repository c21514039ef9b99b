// The player's text lookup in a content file. Input: the id on the first line, then the file.
#include "fuzz_support.h"
#include "text_encoding.h"
#include "text_lookup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto [id, content] = quillo::fuzz::firstLine(data, size);
    const std::string path = quillo::fuzz::writeFile("content.html", content);
    const auto text = orvalle::lookUpText(path + "#" + id);
    if (text && !quillo::isValidUtf8(*text) && text->find('\0') == std::string::npos)
        __builtin_trap();
    return 0;
}
