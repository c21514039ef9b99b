#include "book_search.h"

#include <glib.h>

#include <algorithm>

namespace orvalle {

std::string BookSearch::fold(const std::string& text, std::vector<std::size_t>* offsets) {
    std::string folded;
    folded.reserve(text.size());
    if (offsets != nullptr) {
        offsets->clear();
        offsets->reserve(text.size());
    }
    bool space = true;  // at the start, or after a space: leading and doubled space is dropped
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    while (at < end) {
        const auto from = static_cast<std::size_t>(at - text.data());
        // ASCII, most of most books' text, needs no decomposition.
        if (static_cast<unsigned char>(*at) < 0x80) {
            const char ascii = *at++;
            if (ascii == ' ' || ascii == '\t' || ascii == '\n' || ascii == '\r' || ascii == '\f') {
                if (!space) {
                    folded.push_back(' ');
                    if (offsets != nullptr) offsets->push_back(from);
                }
                space = true;
            } else {
                folded.push_back(g_ascii_tolower(ascii));
                if (offsets != nullptr) offsets->push_back(from);
                space = false;
            }
            continue;
        }
        gunichar c = g_utf8_get_char_validated(at, end - at);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            ++at;  // a byte that starts no character is passed over
            continue;
        }
        at = g_utf8_next_char(at);
        if (g_unichar_isspace(c)) {
            if (!space) {
                folded.push_back(' ');
                if (offsets != nullptr) offsets->push_back(from);
            }
            space = true;
            continue;
        }
        gunichar parts[G_UNICHAR_MAX_DECOMPOSITION_LENGTH];
        const gsize count = g_unichar_fully_decompose(c, FALSE, parts, G_N_ELEMENTS(parts));
        for (gsize i = 0; i < count; ++i) {
            if (g_unichar_ismark(parts[i])) continue;  // é is e, ñ is n
            char bytes[6];
            const gint length = g_unichar_to_utf8(g_unichar_tolower(parts[i]), bytes);
            folded.append(bytes, static_cast<std::size_t>(length));
            if (offsets != nullptr)
                offsets->insert(offsets->end(), static_cast<std::size_t>(length), from);
            space = false;
        }
    }
    if (!folded.empty() && folded.back() == ' ') {
        folded.pop_back();
        if (offsets != nullptr) offsets->pop_back();
    }
    return folded;
}

std::string BookSearch::context(const std::string& text, const std::vector<std::size_t>& offsets,
                                std::size_t begin, std::size_t end, int around) {
    std::size_t from = offsets.at(begin);
    std::size_t to = end < offsets.size() ? offsets.at(end) : text.size();
    // Whole words either side: back over `around` spaces, on over as many.
    int words = 0;
    while (from > 0 && words <= around) {
        if (text[from - 1] == ' ' && ++words > around) break;
        --from;
    }
    words = 0;
    while (to < text.size() && words <= around) {
        if (text[to] == ' ' && ++words > around) break;
        ++to;
    }
    std::string shown = text.substr(from, to - from);
    // Never cut inside a character: a cut falls on a space, or at the text's ends.
    if (from > 0) shown = "..." + shown;
    if (to < text.size()) shown += "...";
    return shown;
}

BookSearch::BookSearch(const Book& book, ContentTexts& texts, const std::string& words,
                       std::size_t section, std::size_t clip, bool forward)
    : book_(book),
      texts_(texts),
      query_(fold(words)),
      forward_(forward),
      section_(section),
      clip_(clip) {
    if (query_.empty() || book.empty() || section >= book.size()) done_ = true;
    // Backward, the phrase at the start place is not searched: it is where the reader is.
    if (!forward_ && !done_) advance();
}

std::optional<std::string> BookSearch::phraseText(const Book::Clips& clips, std::size_t clip) {
    const Book::Clip& here = clips.list[clip];
    // A sentence of a phrase read by speech is a phrase of its own.
    if (here.sentence) return here.words;
    if (here.text.empty()) return std::nullopt;
    // Clips of one phrase name the same text: it is searched once, at its first clip.
    if (clip > 0 && !clips.list[clip - 1].sentence && clips.list[clip - 1].text == here.text)
        return std::nullopt;
    return texts_.wholeFileText(here.text);
}

void BookSearch::advance() {
    if (forward_) {
        if (++clip_ < book_.clips(section_).list.size()) return;
        clip_ = 0;
        if (++section_ >= book_.size()) done_ = true;
        return;
    }
    while (clip_ == 0) {
        if (section_ == 0) {
            done_ = true;
            return;
        }
        --section_;
        clip_ = book_.clips(section_).list.size();
    }
    --clip_;
}

bool BookSearch::step(std::chrono::milliseconds budget, std::vector<Hit>* hits,
                      std::size_t wanted) {
    const auto until = std::chrono::steady_clock::now() + budget;
    std::size_t found = 0;
    std::vector<std::size_t> offsets;
    while (!done_ && found < wanted) {
        const Book::Clips& clips = book_.clips(section_);
        if (clip_ < clips.list.size()) {
            std::size_t first = clip_;
            std::optional<std::string> text = phraseText(clips, clip_);
            // Going back, a phrase of several clips is found at its first.
            if (!forward_ && !text && !clips.list[clip_].sentence &&
                !clips.list[clip_].text.empty()) {
                while (first > 0 && !clips.list[first - 1].sentence &&
                       clips.list[first - 1].text == clips.list[clip_].text)
                    --first;
                clip_ = first;
                text = phraseText(clips, first);
            }
            if (text && !text->empty()) {
                sawText_ = true;
                const std::string folded = fold(*text, &offsets);
                std::size_t at = folded.find(query_);
                // Each phrase is one hit, where its words first appear.
                const Book::Clip& hit = clips.list[first];
                if (at != std::string::npos && !hit.sentence && !hit.text.empty() &&
                    !found_.insert(hit.text.name).second)
                    at = std::string::npos;
                if (at != std::string::npos) {
                    hits->push_back(
                        {section_, first, context(*text, offsets, at, at + query_.size())});
                    ++found;
                }
            }
        }
        advance();
        if (std::chrono::steady_clock::now() >= until) break;
    }
    return !done_;
}

}  // namespace orvalle
