// What the drive holds, as the player reads it: plain values, read once each time the disc
// manager announces new contents (book_from_disc.h does that). An audio CD is a book of tracks,
// each one clip of a whole media, so that one reading plays both. The searches the reader's
// commands make (headings, pages, times) are answered here.
#pragma once

#include "text_lookup.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvalle {

class Book {
  public:
    enum class Kind { Nothing, AudioCD, Daisy };

    // One clip of an entry, in reading order. A clip without audio is spoken: its text, or when
    // that cannot be found, `words` (a section's title, for a book without SMIL files).
    struct Clip {
        std::string audio;
        double begin = 0;
        std::optional<double> end;
        TextLocation text;  // the phrase's
        std::string words;
        bool whole = false;  // the whole media (a CD track), opened as such
        // `words` is what is said: one sentence of the text, not all of it.
        bool sentence = false;
        std::string language{};  // the text's own language, where it says; else the book's
        int pauseAfterMs = 0;    // the silence after it, as a listener needs after a heading
        // The skippable structure its phrase is part of ("pagenumber", "note", "noteref",
        // "sidebar", "prodnote", "annotation", "linenumber"); empty: none.
        std::string skippable{};
        // The escapable structures its phrase is in, outermost first: each one's kind ("table",
        // "list", "note"...) and its identity in the book.
        std::vector<std::pair<std::string, std::string>> structures{};
        std::vector<Clip> note{};  // at a note reference: the clips that read its note
    };
    struct Clips {
        std::vector<Clip> list;
        int unreadable = 0;  // clips the library left out because their times cannot be read
        TextLocation text;   // where the entry's link leads in the text
    };
    // A section of a book, or a track of a disc.
    struct Entry {
        std::string title;
        int level = 0;       // heading level; 0 when it is no heading
        int pageKind = 0;    // 0 none; 1 normal, 2 front, 3 special
        std::string href{};  // where the book's navigation links it (a URL); empty for a CD
        // Part of the book's reading order; false for a part read only when the reader goes
        // there (notes, answers), which reading on never enters and stops at the end of.
        bool linear = true;
        std::string problem{};  // why what it leads to cannot be read here; empty when it can
    };
    // Reads an entry's clips and text location; asked once an entry, when they are first wanted
    // (it may read the entry's SMIL file).
    using ClipReader = std::function<Clips(std::size_t entry)>;

    Book() = default;
    Book(Kind kind, std::vector<Entry> entries, ClipReader clips);
    // A disc of tracks, each the whole media at its location.
    static Book audioCD(const std::vector<std::string>& tracks);

    Kind kind = Kind::Nothing;
    std::string title;
    std::vector<std::string> authors;  // the book's authors, as it names them
    std::string key;                   // the book's identity for its bookmarks; empty for a CD
    std::string language;              // a code such as "en-US"; empty when the book has none
    std::optional<double> playing;     // the book's own playing time, in seconds, where it says
    std::string format;        // "DAISY 2.02", "DAISY 3", "EPUB 3", "EPUB 2"; empty for a CD
    std::string problem;       // why the book in the drive cannot be read here; empty when it can
    bool fixedLayout = false;  // its pages are drawn by the book, not here
    std::optional<std::size_t> bodyMatter;  // the entry where the body matter starts, if said
    // The skippable structures the book says it holds, each with whether the book has it read
    // unless the reader says otherwise.
    std::vector<std::pair<std::string, bool>> skippable;
    std::vector<Entry> entries;

    // Whether this is a book (its sections have headings, pages, text and bookmarks), not a disc.
    bool isBook() const { return kind == Kind::Daisy; }
    bool empty() const { return entries.empty(); }
    std::size_t size() const { return entries.size(); }
    // Whether the reading goes on from one entry into the next by itself (a book's sections),
    // or each entry is played on its own (a disc's tracks, advanced one at a time).
    bool readsOn() const { return kind == Kind::Daisy; }

    const Clips& clips(std::size_t entry) const;
    // Splits each spoken phrase (no audio) into the sentences `sentences` finds in its text,
    // each a phrase of its own at the same text location and in the text's language, as entries
    // are read from now on.
    struct SpokenText {
        std::vector<std::string> sentences;
        // Each sentence's language where the text changes language inside it (then a
        // sentence is a run of one language); empty: all of it in `language`.
        std::vector<std::string> languages;
        std::string language;
        int pauseAfterMs = 0;  // after the last sentence: the end of a heading, a paragraph...
        // What the reader may choose not to hear it as (Clip::skippable), where it is nothing
        // skippable already: "image" for an image's description.
        std::string skippable{};
    };
    using Sentences = std::function<SpokenText(const TextLocation& text)>;
    void splitSpokenPhrases(Sentences sentences) { sentences_ = std::move(sentences); }
    // The entry the reading goes on into after `entry`: the next of the reading order, or in a
    // part read only when the reader goes there, the next entry of that part's document; none
    // at the end of the book or of the part. And the one it comes from, the same way.
    std::optional<std::size_t> readOnFrom(std::size_t entry) const;
    std::optional<std::size_t> readBefore(std::size_t entry) const;
    // The first entry of the part read only when the reader goes there that `entry` is in.
    std::size_t partStart(std::size_t entry) const;

    // The next entry after `from` (none: from the start) or the previous one before `before`
    // that is a heading of `maxLevel` or above, or that marks a page.
    std::optional<std::size_t> nextHeading(std::optional<std::size_t> from, int maxLevel) const;
    std::optional<std::size_t> previousHeading(std::size_t before, int maxLevel) const;
    std::optional<std::size_t> nextPage(std::optional<std::size_t> from) const;
    std::optional<std::size_t> previousPage(std::size_t before) const;
    // The page the book numbers `label` ("12", "xii", "A-3"; case is ignored); where it has the
    // same number twice, the next after `here`, else the first.
    std::optional<std::size_t> page(const std::string& label, std::size_t here) const;
    // The page `entry` is on: the last page marked at or before it.
    std::optional<std::size_t> pageOf(std::size_t entry) const;

  private:
    ClipReader read_;
    Sentences sentences_;
    mutable std::map<std::size_t, Clips> clips_;
};

}  // namespace orvalle
