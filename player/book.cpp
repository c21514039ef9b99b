/*
 * Reads the clips of an entry when they are first wanted and answers searches over the list of
 * entries. Clips come from the reader function given at construction, are split into sentences if
 * a splitter is set, and are then kept, so the splitter must be set before an entry is first read.
 * The searches scan the entries by index and give nothing when no entry fits.
 */
#include "book.h"

#include <glib.h>

#include <algorithm>
#include <memory>

namespace orvalle {

namespace {

// `text` without white space at its ends, case folded: how a page label is compared.
std::string folded(const std::string& text) {
    std::unique_ptr<gchar, decltype(&g_free)> copy(g_strdup(text.c_str()), g_free);
    g_strstrip(copy.get());
    // g_utf8_casefold needs valid UTF-8; other bytes are compared trimmed but with their case.
    if (!g_utf8_validate(copy.get(), -1, nullptr)) return copy.get();
    std::unique_ptr<gchar, decltype(&g_free)> fold(g_utf8_casefold(copy.get(), -1), g_free);
    return fold.get();
}

}  // namespace

Book::Book(Kind kind, std::vector<Entry> entries, ClipReader clips)
    : kind(kind), entries(std::move(entries)), read_(std::move(clips)) {}

Book Book::audioCD(const std::vector<std::string>& tracks) {
    std::vector<Entry> entries(tracks.size());
    // The lambda holds its own copy of the locations, so the book outlives the caller's list.
    return Book(Kind::AudioCD, std::move(entries), [tracks](std::size_t entry) {
        Clips clips;
        if (entry < tracks.size()) {
            Clip track;
            track.audio = tracks[entry];
            track.whole = true;
            clips.list.push_back(std::move(track));
        }
        return clips;
    });
}

// Const, yet it fills `clips_`, so threads sharing a book must take turns. The reference stays
// good as more entries are read, since a map does not move its items. An index past the end gives
// empty clips.
const Book::Clips& Book::clips(std::size_t entry) const {
    const auto found = clips_.find(entry);
    if (found != clips_.end()) return found->second;
    Clips read;
    if (entry < entries.size() && read_) read = read_(entry);
    if (sentences_) {
        std::vector<Clip> split;
        split.reserve(read.list.size());
        for (Clip& clip : read.list) {
            if (!clip.audio.empty() || clip.text.empty()) {
                split.push_back(std::move(clip));
                continue;
            }
            SpokenText spoken = sentences_(clip.text);
            clip.language = std::move(spoken.language);
            if (clip.skippable.empty()) clip.skippable = std::move(spoken.skippable);
            // A single sentence with no languages of its own keeps the clip whole, with `sentence`
            // false, so its text is still found by location.
            if (spoken.sentences.size() < 2 && spoken.languages.empty()) {
                clip.pauseAfterMs = spoken.pauseAfterMs;
                split.push_back(std::move(clip));
                continue;
            }
            for (std::size_t i = 0; i < spoken.sentences.size(); ++i) {
                split.push_back(clip);
                split.back().words = std::move(spoken.sentences[i]);
                split.back().sentence = true;
                if (i < spoken.languages.size()) split.back().language = spoken.languages[i];
            }
            // Only the last sentence gets the pause: a heading of three sentences with 500 ms has
            // 0, 0 and 500.
            split.back().pauseAfterMs = spoken.pauseAfterMs;
        }
        read.list = std::move(split);
    }
    return clips_.emplace(entry, std::move(read)).first->second;
}

namespace {

// The document an entry's link leads into.
std::string_view documentOf(const Book::Entry& entry) {
    // "notes.xhtml#n3" gives "notes.xhtml"; without a '#', npos takes it all. The view points into
    // the entry's own string.
    const std::string_view href = entry.href;
    return href.substr(0, href.find('#'));
}

}  // namespace

std::optional<std::size_t> Book::readOnFrom(std::size_t entry) const {
    if (entry >= entries.size()) return std::nullopt;
    const Entry& from = entries[entry];
    // From a linear entry, those that are not linear are skipped: with linear, not, not, linear,
    // entry 0 leads to 3. From one that is not linear only the very next entry is tried, as a part
    // ends where its run of entries does.
    for (std::size_t next = entry + 1; next < entries.size(); ++next) {
        if (from.linear) {
            if (entries[next].linear) return next;
            continue;
        }
        if (!entries[next].linear && documentOf(entries[next]) == documentOf(from)) return next;
        break;
    }
    return std::nullopt;
}

std::optional<std::size_t> Book::readBefore(std::size_t entry) const {
    if (entry >= entries.size()) return std::nullopt;
    const Entry& from = entries[entry];
    // Tests before it decrements, so the body sees entry - 1 down to 0 and the unsigned index
    // never wraps in it.
    for (std::size_t previous = entry; previous-- > 0;) {
        if (from.linear) {
            if (entries[previous].linear) return previous;
            continue;
        }
        if (!entries[previous].linear && documentOf(entries[previous]) == documentOf(from))
            return previous;
        break;
    }
    return std::nullopt;
}

std::size_t Book::partStart(std::size_t entry) const {
    if (entry >= entries.size() || entries[entry].linear) return entry;
    while (const std::optional<std::size_t> before = readBefore(entry)) entry = *before;
    return entry;
}

std::optional<std::size_t> Book::nextHeading(std::optional<std::size_t> from, int maxLevel) const {
    // Level 1 is the highest, so a `maxLevel` of 2 finds levels 1 and 2; level 0 is no heading.
    for (std::size_t e = from ? *from + 1 : 0; e < entries.size(); ++e)
        if (entries[e].level >= 1 && entries[e].level <= maxLevel) return e;
    return std::nullopt;
}

std::optional<std::size_t> Book::previousHeading(std::size_t before, int maxLevel) const {
    for (std::size_t e = std::min(before, entries.size()); e-- > 0;)
        if (entries[e].level >= 1 && entries[e].level <= maxLevel) return e;
    return std::nullopt;
}

std::optional<std::size_t> Book::nextPage(std::optional<std::size_t> from) const {
    for (std::size_t e = from ? *from + 1 : 0; e < entries.size(); ++e)
        if (entries[e].pageKind != 0) return e;
    return std::nullopt;
}

std::optional<std::size_t> Book::previousPage(std::size_t before) const {
    for (std::size_t e = std::min(before, entries.size()); e-- > 0;)
        if (entries[e].pageKind != 0) return e;
    return std::nullopt;
}

std::optional<std::size_t> Book::page(const std::string& label, std::size_t here) const {
    const std::string wanted = folded(label);
    if (wanted.empty()) return std::nullopt;
    std::optional<std::size_t> first;
    for (std::size_t e = 0; e < entries.size(); ++e) {
        if (entries[e].pageKind == 0 || folded(entries[e].title) != wanted) continue;
        // With "12" at entries 5 and 40, asking from 5 gives 40, and from 40 gives 5 again.
        if (e > here) return e;
        if (!first) first = e;
    }
    return first;
}

std::optional<std::size_t> Book::pageOf(std::size_t entry) const {
    if (entries.empty()) return std::nullopt;
    // The + 1 lets the scan begin at `entry` itself. An empty book has returned above, as size() -
    // 1 would wrap.
    for (std::size_t e = std::min(entry, entries.size() - 1) + 1; e-- > 0;)
        if (entries[e].pageKind != 0) return e;
    return std::nullopt;
}

}  // namespace orvalle
