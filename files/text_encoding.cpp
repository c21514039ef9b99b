/*
 * Works out which character set a book file is in and turns its bytes into UTF-8. decodeToUtf8
 * takes the label found by declaredCharset and picks a route: bytes kept as they are, invalid
 * sequences replaced, the built-in windows-1252 table, or GLib's g_convert for other labels. When
 * a conversion fails it falls back to windows-1252, which gives a character for any byte, so there
 * is always a result. Labels are compared as exact lower-case strings, so declaredCharset must
 * return them lowered.
 */
#include "text_encoding.h"

#include "glib_ptr.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace quillo {

namespace {

// The unsigned char parameter matters: std::tolower is undefined for negative values, which bytes
// from 0x80 up are where char is signed.
std::string lowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Where the text stops being ASCII; books are mostly ASCII, so this runs eight bytes a step
// before the full check takes over.
std::size_t asciiPrefix(std::string_view bytes) {
    std::size_t i = 0;
    constexpr std::uint64_t high = 0x8080808080808080ull;
    for (; i + 8 <= bytes.size(); i += 8) {
        // memcpy reads the eight bytes whatever their alignment. A set high bit just ends this
        // loop, and the byte loop finds the exact place: with 20 ASCII bytes before an accented
        // letter, i stops at 16 and is then moved on to 20.
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        if ((word & high) != 0) break;
    }
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
    return i;
}

bool validUtf8(std::string_view bytes) {
    // The ASCII prefix ends on a character boundary, so the full check can start there.
    // g_utf8_validate, given a length, rejects a NUL, but one inside the prefix passes unseen;
    // callers that mind look for it themselves.
    const std::size_t ascii = asciiPrefix(bytes);
    return ascii == bytes.size() ||
           g_utf8_validate(bytes.data() + ascii, static_cast<gssize>(bytes.size() - ascii),
                           nullptr);
}

// Replaces invalid sequences with U+FFFD. Valid text (the usual case) is taken as it is.
// Each byte that starts no character is one; a NUL stays as it is.
std::string sanitizeUtf8(std::string_view bytes) {
    if (validUtf8(bytes)) return std::string(bytes);
    std::string text;
    text.reserve(bytes.size() + 16);
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    while (at < end) {
        const gchar* invalid = nullptr;
        if (g_utf8_validate(at, end - at, &invalid)) {
            text.append(at, end);
            break;
        }
        text.append(at, invalid);
        // Validation stops at a NUL as it does at a bad byte, so the two have to be told apart
        // here.
        if (*invalid == '\0')
            text.push_back('\0');
        else
            text += "\xEF\xBF\xBD";
        // Moves on by a single byte, so a good character right after a bad byte is kept: a, 0xFF,
        // b becomes a, U+FFFD, b.
        at = invalid + 1;
    }
    return text;
}

}  // namespace

namespace {

bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == ':' ||
           c == '-';
}

// `word` must be given in lower case, as only `text` is folded.
std::size_t findIgnoringCase(std::string_view text, std::string_view word, std::size_t from) {
    for (std::size_t i = from; i + word.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < word.size() && std::tolower(static_cast<unsigned char>(text[i + k])) == word[k])
            ++k;
        if (k == word.size()) return i;
    }
    return std::string_view::npos;
}

// The value after `name` = in `text` (quotes optional), or empty.
std::string valueAfter(std::string_view text, std::size_t nameEnd) {
    // `nameEnd` is the index just past the name. Without an equals sign after it the result is
    // empty, which callers take as "keep looking".
    std::size_t i = nameEnd;
    auto skipSpace = [&] {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    };
    skipSpace();
    if (i >= text.size() || text[i] != '=') return {};
    ++i;
    skipSpace();
    if (i < text.size() && (text[i] == '"' || text[i] == '\'')) ++i;
    skipSpace();
    // The value ends at the first character that cannot be in a name, so no closing quote is
    // matched. In content="text/html; charset=utf-8" the quote that ends the whole attribute ends
    // the value as well.
    const std::size_t start = i;
    while (i < text.size() && isNameChar(text[i])) ++i;
    return lowerAscii(std::string(text.substr(start, i - start)));
}

}  // namespace

std::string declaredCharset(std::string_view bytes, Markup markup) {
    // A byte-order mark is tested first and so outranks any label written in the text.
    if (startsWith(bytes, "\xEF\xBB\xBF")) return "utf-8";
    if (startsWith(bytes, "\xFF\xFE")) return "utf-16le";
    if (startsWith(bytes, "\xFE\xFF")) return "utf-16be";

    // Only the head of a file may declare its charset.
    const std::string_view head = bytes.substr(0, 4096);
    std::size_t first = 0;
    while (first < head.size() && std::isspace(static_cast<unsigned char>(head[first]))) ++first;
    if (startsWith(head.substr(first), "<?xml")) {
        // If "?>" is not within the head, find gives npos and substr clamps the length, so the
        // rest of the head is searched.
        const std::string_view declaration = head.substr(first, head.find("?>", first) - first);
        const std::size_t encoding = declaration.find("encoding");
        if (encoding != std::string_view::npos) {
            std::string value = valueAfter(declaration, encoding + 8);
            if (!value.empty()) return value;
        }
    }
    // Reached by HTML when the XML declaration is missing or names no encoding; for Xml a meta
    // element is not looked at.
    if (markup == Markup::Html) {
        // <meta charset="x"> or <meta http-equiv="Content-Type" content="...; charset=x">.
        for (std::size_t meta = findIgnoringCase(head, "<meta", 0); meta != std::string_view::npos;
             meta = findIgnoringCase(head, "<meta", meta + 5)) {
            const std::string_view tag = head.substr(meta, head.find('>', meta) - meta);
            for (std::size_t at = findIgnoringCase(tag, "charset", 0); at != std::string_view::npos;
                 at = findIgnoringCase(tag, "charset", at + 7)) {
                if (at > 0 && isNameChar(tag[at - 1])) continue;  // ncc:charset is a name, not this
                // In name="charset" the word is followed by a quote and not by an equals sign, so
                // the value is empty and the search goes on.
                std::string value = valueAfter(tag, at + 7);
                if (!value.empty()) return value;
            }
        }
    }
    return {};
}

bool isValidUtf8(std::string_view bytes) {
    // The extra search is needed because validUtf8 accepts a NUL within the leading ASCII bytes.
    return validUtf8(bytes) && bytes.find('\0') == std::string_view::npos;
}

std::string windows1252ToUtf8(std::string_view bytes) {
    // 0x80..0x9F; 0 marks the bytes windows-1252 leaves undefined.
    static constexpr char16_t high[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 8);
    for (unsigned char c : bytes) {
        gunichar character = c;
        // Outside 0x80 to 0x9F the byte is its own code point: 0xE9 gives U+00E9. Inside, 0x80
        // gives U+20AC from the table, and 0x81, marked 0 there, gives U+FFFD.
        if (c >= 0x80 && c <= 0x9F) character = high[c - 0x80] != 0 ? high[c - 0x80] : 0xFFFD;
        if (character < 0x80) {
            text.push_back(static_cast<char>(character));
            continue;
        }
        char encoded[6];
        text.append(encoded, static_cast<std::size_t>(g_unichar_to_utf8(character, encoded)));
    }
    return text;
}

std::string decodeToUtf8(std::string text, Markup markup) {
    // Must come before the mark is erased, since the mark itself may be the declaration.
    const std::string charset = declaredCharset(text, markup);
    if (startsWith(text, "\xEF\xBB\xBF")) text.erase(0, 3);
    // Taken after the erase, which shifts the bytes; `text` must not change while this view is in
    // use.
    const std::string_view bytes = text;
    const bool utf8 = charset.empty() || charset == "utf-8" || charset == "utf8";
    // A NUL rules out UTF-8 only when nothing was declared; a file labelled UTF-8 keeps its NULs.
    if (utf8 && validUtf8(bytes) &&
        (!charset.empty() || bytes.find('\0') == std::string_view::npos))
        return text;
    if (charset.empty()) return windows1252ToUtf8(bytes);
    // The label is believed although some bytes are invalid: those alone are replaced and the
    // other characters survive.
    if (utf8) return sanitizeUtf8(bytes);
    if (charset == "windows-1252" || charset == "cp1252" || charset == "iso-8859-1" ||
        charset == "latin1" || charset == "us-ascii" || charset == "ascii") {
        // As browsers do: ISO-8859-1 and ASCII labels mean windows-1252.
        return windows1252ToUtf8(bytes);
    }
    gsize written = 0;
    GError* error = nullptr;
    const GCharPtr converted(g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8",
                                       charset.c_str(), nullptr, &written, &error));
    if (!converted) {
        g_clear_error(&error);
        // The label was unknown to the converter or did not fit the bytes, so it is dropped and
        // the content decides, as for a file without one.
        return isValidUtf8(bytes) ? std::string(bytes) : windows1252ToUtf8(bytes);
    }
    // `written` gives the length because the converted text may contain NULs, at which a plain C
    // string would be cut short.
    return sanitizeUtf8(std::string(converted.get(), written));
}

}  // namespace quillo
