// The disc manager's contents as a Book: every call to the component objects the player reads
// from is made here, and nowhere else.
#pragma once

#include "book.h"
#include "text_lookup.h"

#include <quillo/client.h>

#include <string>

namespace orvalle {

// What the manager holds now; a Book of kind Nothing when it holds nothing usable or cannot be
// asked. An entry's clips are read through the manager's items when first wanted.
Book readBook(quillo::_CQuilloCDHandler* manager);

// How a book is read aloud where it has no recording: an EPUB a sentence at a time, as a voice
// reads it best, in each element's language, with a pause after a heading or a paragraph (a
// recording keeps the phrases its narration has). `book` and `texts` outlive the reading.
void readAloudBySentence(Book& book, ContentTexts& texts);

// The location the manager shows and why it could not open the last one asked for (empty when
// it could), and a new location to show; false when the manager cannot open locations.
struct DiscLocation {
    std::string location;
    std::string problem;
};
bool shownLocation(quillo::_CQuilloCDHandler* manager, DiscLocation* shown);
// Asks the manager to show `location` (empty: the drive's own disc again); on failure,
// `problem` says why in the manager's words.
bool showLocation(quillo::_CQuilloCDHandler* manager, const std::string& location,
                  std::string* problem);

}  // namespace orvalle
