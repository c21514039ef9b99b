// Find in Book: a search of the text of a book's phrases, in reading order, with case and
// accents ignored. It goes a few phrases at a time, so that a window searching a large book
// goes on answering between the steps; content files are read as the search reaches them.
#pragma once

#include "book.h"
#include "text_lookup.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace orvalle {

class BookSearch {
  public:
    struct Hit {
        std::size_t section = 0;
        std::size_t clip = 0;  // the first clip of the phrase the words are in
        std::string context;   // the words found, with a few words either side
    };

    // Searches `book` for `words`, from the phrase at (section, clip) on (`forward`), or back
    // from the phrase before it. `texts` is the cache of content files the window reads too.
    BookSearch(const Book& book, ContentTexts& texts, const std::string& words,
               std::size_t section = 0, std::size_t clip = 0, bool forward = true);

    // Searches on for about `budget`, or until `wanted` more hits are found; what it found is
    // added to `hits`. False once the whole book (from the start place on) has been searched.
    bool step(std::chrono::milliseconds budget, std::vector<Hit>* hits,
              std::size_t wanted = static_cast<std::size_t>(-1));
    bool done() const { return done_; }
    // Whether any phrase searched so far had text: a book of recordings alone has none.
    bool sawText() const { return sawText_; }
    // Whether the words are worth searching for: something other than space.
    bool empty() const { return query_.empty(); }

    // Text as it is compared: lower case, accents and other combining marks left out, runs of
    // white space one space. `offsets`, when given, gets for each byte of the result the offset
    // of the byte of `text` it came from.
    static std::string fold(const std::string& text, std::vector<std::size_t>* offsets = nullptr);
    // The phrase text around the folded match at [begin, end) of `offsets`: the match with up
    // to `around` words either side, "..." where it was cut.
    static std::string context(const std::string& text, const std::vector<std::size_t>& offsets,
                               std::size_t begin, std::size_t end, int around = 6);

  private:
    // The text of the clip `clip` of `clips`, when it starts a phrase of its own.
    std::optional<std::string> phraseText(const Book::Clips& clips, std::size_t clip);
    void advance();

    const Book& book_;
    ContentTexts& texts_;
    std::string query_;
    bool forward_;
    std::size_t section_, clip_;
    bool done_ = false;
    bool sawText_ = false;
    // The phrases found so far: a phrase that a book reads in two places (a note read after its
    // reference and again among the notes) is one hit, where it comes first.
    std::unordered_set<std::string> found_;
    bool started_ = false;
};

}  // namespace orvalle
