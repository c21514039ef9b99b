// What a book hands to the speech server. Input: a language on the first line, text on the
// rest. A language passed on holds only letters, digits, '-' and '_'; speech text comes in
// parts of valid UTF-8 within their size, with no control character, no part empty or edged
// with a space, and every character of the text that is no space in one of them, in order.
#include "fuzz_support.h"
#include "speech_text.h"
#include "text_encoding.h"

#include <algorithm>
#include <string_view>
#include <vector>

using namespace quillo::platform;

namespace {

// The text's characters that are neither spaces nor control characters, in order.
std::string ink(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            ++i;  // a C1 control
            continue;
        }
        if (c > 0x20 && c != 0x7F) out += text[i];
    }
    return out;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) out += part;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto [language, text] = quillo::fuzz::firstLine(data, size);
    for (const char c : speechLanguage(language))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_'))
            __builtin_trap();

    const std::string whole = joined(speechParts(text, std::size_t{1} << 30));
    // Valid text reaches the server whole, but for its spaces and control characters.
    if (quillo::isValidUtf8(text) && ink(whole) != ink(text)) __builtin_trap();
    for (const std::size_t limit : {std::size_t{8}, std::size_t{61}, kSpeechPartBytes}) {
        const std::vector<std::string> parts = speechParts(text, limit);
        for (const std::string& part : parts) {
            if (part.empty() || part.size() > limit || part.front() == ' ' || part.back() == ' ' ||
                !quillo::isValidUtf8(part))
                __builtin_trap();
            for (const char c : part)
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) __builtin_trap();
            if (ink(part).size() !=
                part.size() - static_cast<std::size_t>(std::count(part.begin(), part.end(), ' ')))
                __builtin_trap();  // a C1 control left in
        }
        // Split anywhere, nothing is lost.
        if (ink(joined(parts)) != ink(whole)) __builtin_trap();
    }
    return 0;
}
