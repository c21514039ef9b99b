// The text of a book section: the element of a content file that a text location's fragment
// names, as plain text.
#pragma once

#include "math_reading.h"
#include "text_tables.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orvalle {

// A text location (path#id) split into the content file and the id: at the last '#' that ends
// the path of an existing file, so that a '#' in a folder's or a file's name stays in the path.
// {location, location} when no '#' ends a file's path.
std::pair<std::string, std::string> splitTextLocation(const std::string& textURL);

// A place in a book's text, split once: as the library names it (path#id, the name by which a
// phrase is known), and the content file and the id of the element in it.
struct TextLocation {
    std::string name;
    std::string file;
    std::string fragment;
    bool empty() const { return name.empty(); }
    bool operator==(const TextLocation& other) const { return name == other.name; }
};
TextLocation textLocation(const std::string& name);

// The text of the element whose id is the fragment of `textURL` (path#id), white space collapsed.
// The file is opened without its fragment. nullopt when the file cannot be read or holds no
// element with that id: the caller then keeps the text it shows.
std::optional<std::string> lookUpText(const std::string& textURL);

// The texts of many phrases: each content file is parsed once, and its ids indexed once, for
// as long as this object lives.
class ContentTexts {
  public:
    ContentTexts();
    ~ContentTexts();
    ContentTexts(const ContentTexts&) = delete;
    ContentTexts& operator=(const ContentTexts&) = delete;

    // As lookUpText, from the cache.
    std::optional<std::string> text(const std::string& textURL);
    std::optional<std::string> text(const TextLocation& location);
    // What the element a location names is: its language (its xml:lang or lang, else its
    // nearest ancestor's; empty when none says) and its name in lower case ("h1", "p"); both
    // empty when it cannot be found.
    struct Element {
        std::string language;
        std::string name;
        // Where it stands in the document's structure, from itself and its ancestors: the
        // level of the heading it is (in) (1-6; 0: none), whether it is in a list's item or a
        // table's cell, and where the link or note reference it is (in) leads, as written (an
        // href, or a DTBook reference's idref); empty: none.
        int headingLevel = 0;
        bool listItem = false;
        bool tableCell = false;
        std::string link;
        bool linkIsNote = false;  // `link` is a note reference's
        // The links and note references inside its text (`link` is the one it is in), each
        // where it stands in the text, in bytes of its UTF-8, with where it leads as written;
        // empty when it holds none.
        struct Link {
            std::size_t begin = 0;
            std::size_t end = 0;
            std::string href;
            bool note = false;  // a note reference
        };
        std::vector<Link> links;
        // For an image: the ids of the elements in its file that describe it at length
        // (aria-describedby, then aria-details); empty when none does.
        std::vector<std::string> describedBy;
        // Its text in runs of one language each, when something inside it says another
        // language than its own (a French phrase in an English paragraph); empty when all of it
        // is in its own. A run's language is empty where nothing says one.
        struct Run {
            std::string text;
            std::string language;
        };
        std::vector<Run> runs;
        // The details elements it is in, outermost first: each one's identity in its file (its
        // id, else the line it starts on), whether the book has it open, and whether the element
        // is (in) that one's summary; empty outside any.
        struct Details {
            std::string identity;
            bool open = false;
            bool summary = false;
        };
        std::vector<Details> details;
    };
    // As text(), telling also what the element is.
    std::optional<std::string> text(const TextLocation& location, Element* element);
    // As text(), for one who reads every text of the book in turn (Find): a file not yet read
    // through is read whole at once, which costs less than a stream when all of it is wanted.
    std::optional<std::string> wholeFileText(const TextLocation& location);
    // What an image (an img element named as a phrase) says: its alt text in these words (for
    // example "Image: %1", and whether a description at length is offered); by default the alt
    // text alone.
    using ImageWords = std::function<std::string(const std::string& alt, bool described)>;
    void setImageWords(ImageWords words) { imageWords_ = std::move(words); }
    // The table cell the element a location names is (in), with its table; nullopt outside any
    // table, or when the element cannot be found. The content file is read whole for it, once.
    struct TableCell {
        std::shared_ptr<const TextTable> table;
        int cell = -1;  // in table->cells
    };
    std::optional<TableCell> tableCellAt(const TextLocation& location);
    // An image's description set beside it: a details right after it (its text, summary left
    // out), or a link right after it (where it leads, as written, for the one who reads it to
    // follow); nullopt when neither stands there. The content file is read whole for it, once.
    struct Beside {
        std::string text;
        std::string link;
    };
    std::optional<Beside> descriptionBeside(const TextLocation& image);
    // What speaks math that says no words of its own (no alttext); by default, its tokens are
    // read in order.
    void setMathSpeaker(quillo::MathSpeaker speaker) { mathSpeaker_ = std::move(speaker); }
    // How many content files were parsed.
    int filesParsed() const { return filesParsed_; }

  private:
    struct File;
    File& file(const std::string& path);
    // The element a location names, in its whole document; null when there is none.
    xmlNode* wholeElement(const TextLocation& location);
    std::optional<std::string> lookUp(const TextLocation& location, Element* element, bool whole);
    std::unordered_map<std::string, std::unique_ptr<File>> files_;
    ImageWords imageWords_;
    quillo::MathSpeaker mathSpeaker_;
    int filesParsed_ = 0;
};

}  // namespace orvalle
