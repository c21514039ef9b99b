/*
 * Turns book text and language tags into strings that can go into a line-based command. Text is
 * first cleaned into one valid UTF-8 copy, then cut from the front piece by piece. The cutting
 * relies on that cleaning, as it finds character boundaries by continuation bytes alone. A
 * language tag is never repaired: it comes back unchanged or as an empty string.
 */
#include "speech_text.h"

#include <algorithm>

namespace quillo::platform {

namespace {

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// The length of the well-formed UTF-8 sequence at the start of `text` (0 when there is none).
std::size_t sequenceLength(std::string_view text) {
    // The first byte is read unchecked, so `text` must not be empty; the loop in cleaned() ensures
    // that.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // A lower second byte would be an overlong form, a longer spelling of a character that
        // fits in two bytes.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        // Anything higher would lie past U+10FFFF, the last code point.
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

// Valid UTF-8 with every control character (C0, DEL, C1) a space.
std::string cleaned(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t length = sequenceLength(text);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // Only one byte is dropped, so a good character after a broken lead survives: C3 41
            // becomes U+FFFD and "A".
            text.remove_prefix(1);
            continue;
        }
        const auto lead = static_cast<unsigned char>(text[0]);
        const bool control = lead < 0x20 || lead == 0x7F ||
                             (lead == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0);
        if (control)
            out += ' ';
        else
            out.append(text.substr(0, length));
        text.remove_prefix(length);
    }
    return out;
}

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Where the part of `text` that may be `limit` bytes long ends best.
std::size_t partEnd(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text.size();
    // A sentence's end: . ! or ? before a space, in the second half.
    for (std::size_t space = limit; space > limit / 2; --space) {
        if (text[space] == ' ' &&
            (text[space - 1] == '.' || text[space - 1] == '!' || text[space - 1] == '?'))
            return space;
    }
    if (const std::size_t space = text.rfind(' ', limit);
        space != std::string_view::npos && space > 0)
        return space;
    // Steps back to the first byte of the character straddling the limit, so that it opens the
    // next part whole.
    std::size_t end = limit;
    while (end > 0 && isContinuationByte(text[end])) --end;
    return end;
}

}  // namespace

std::string speechLanguage(std::string_view language) {
    if (language.empty() || language.size() > 35) return {};
    std::size_t subtag = 0;  // the length of the subtag being read
    bool first = true;
    for (const char c : language) {
        if (c == '-' || c == '_') {
            if (subtag == 0 || (first && subtag < 2)) return {};
            first = false;
            subtag = 0;
        } else if (isAsciiLetter(c) || (!first && isAsciiDigit(c))) {
            if (++subtag > 8) return {};
        } else {
            return {};
        }
    }
    // The last subtag has no separator after it to trigger the check above; this refuses "en-" and
    // "e".
    if (subtag == 0 || (first && subtag < 2)) return {};
    return std::string(language);
}

std::vector<std::string> speechParts(std::string_view text, std::size_t limit) {
    // A UTF-8 character takes up to four bytes, so this floor guarantees that every cut moves
    // forward and the loop ends.
    limit = std::max<std::size_t>(limit, 8);
    const std::string whole = cleaned(text);
    std::string_view rest = whole;
    std::vector<std::string> parts;
    for (;;) {
        const std::size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        std::string_view part = rest.substr(0, partEnd(rest, limit));
        rest.remove_prefix(part.size());
        // The part begins with a non-space, so the search always finds something.
        part.remove_suffix(part.size() - (part.find_last_not_of(' ') + 1));
        parts.emplace_back(part);
    }
    return parts;
}

}  // namespace quillo::platform
