// Resolving a section from a SMIL file. Input: the link's fragment on the first line, then the
// SMIL file. Whatever the file says, the audio file and text location stay on the disc.
#include "daisy_item.h"
#include "fuzz_support.h"

using namespace quillo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto [fragment, smil] = fuzz::firstLine(data, size);
    fuzz::writeFile("s.smil", smil);
    auto item = make<CDaisyItem>();
    CDaisyItem::SetHref(item.get(),
                        fileUrlFromPath(fuzz::discRoot()) + "/s.smil#" + escapeForUri(fragment),
                        fuzz::discRoot());
    fuzz::requireOnDisc(item->audioFilename());
    fuzz::requireLocationOnDisc(item->textURL());
    return 0;
}
