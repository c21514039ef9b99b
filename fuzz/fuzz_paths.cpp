// URL and path handling of links and sources. Input: a link on the first line, a source on the
// rest. Resolved files stay on the disc; escaped URIs hold nothing raw; text decodes to UTF-8.
#include "fuzz_support.h"
#include "text_encoding.h"

#include <quillo/component.h>

using namespace quillo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto [link, source] = fuzz::firstLine(data, size);
    const std::string& root = fuzz::discRoot();

    const std::string resolved = resolveUrl(fileUrlFromPath(root) + "/ncc.html", link);
    if (const auto path = pathFromFileUrl(resolved)) {
        if (const auto onDisc = confineToDisc(root, *path)) fuzz::requireOnDisc(*onDisc);
    }
    if (const auto location = resolveOnDisc(root, root + "/smil/s.smil", source))
        fuzz::requireOnDisc(location->path);

    for (unsigned char c : escapeForUri(source))
        if (c <= 0x20 || c >= 0x7F) __builtin_trap();
    (void)percentDecode(source);
    (void)isAbsoluteReference(source);

    const std::string text = decodeToUtf8(source, Markup::Html);
    if (!isValidUtf8(text) && text.find('\0') == std::string::npos) __builtin_trap();
    if (isValidUtf8(source)) {
        const std::u16string wide = utf8ToUtf16(source);
        if (utf16ToUtf8(wide.data(), wide.size()) != source) __builtin_trap();
    }
    return 0;
}
