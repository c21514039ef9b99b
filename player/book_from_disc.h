// The disc manager's contents as a Book: every call to the component objects the player reads
// from is made here, and nowhere else.
#pragma once

#include "book.h"

#include <quillo/client.h>

#include <string>

namespace orvalle {

// What the manager holds now; a Book of kind Nothing when it holds nothing usable or cannot be
// asked. An entry's clips are read through the manager's items when first wanted.
Book readBook(quillo::_CQuilloCDHandler* manager);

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
