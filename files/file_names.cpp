/*
 * Compares and classifies file names without regard to ASCII case, with each test built on the
 * same folding in lower.
 */
#include "file_names.h"

#include <algorithm>

namespace quillo {

namespace {
// Ignores the locale and leaves bytes above 0x7F alone, so UTF-8 names stay intact.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The size test comes first, as the subtraction would wrap around for a short text.
bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           equalsIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}
}  // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // Equal sizes are required first because std::equal reads b for the whole length of a.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

std::string lowerAscii(std::string text) {
    for (char& c : text) c = lower(c);
    return text;
}

bool isAudioImageName(std::string_view name) {
    return endsWithIgnoringCase(name, ".cue") || endsWithIgnoringCase(name, ".bin");
}

bool isPackageFileName(std::string_view name) {
    // More than four characters: ".opf" alone has no name before its extension.
    return name.size() > 4 && endsWithIgnoringCase(name, ".opf");
}

bool isBookFileName(std::string_view name) {
    return equalsIgnoringCase(name, "ncc.html") || isPackageFileName(name);
}

bool isBookArchiveName(std::string_view name) {
    return (name.size() > 4 && endsWithIgnoringCase(name, ".zip")) ||
           (name.size() > 5 && endsWithIgnoringCase(name, ".epub"));
}

}  // namespace quillo
