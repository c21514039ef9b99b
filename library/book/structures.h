// The structures a book marks for a reader who passes some over and leaves others: skippable
// ones (page numbers, notes and their references, sidebars, producer's notes, annotations, line
// numbers), read only while the reader wants them, and escapable ones (tables, lists, figures,
// notes, sidebars), which the reader can leave to go on after them.
//
// Skippable kinds: "pagenumber", "note", "noteref", "sidebar", "prodnote", "annotation",
// "linenumber". Escapable kinds: those that hold phrases ("note", "sidebar", "prodnote",
// "annotation") and "table", "list", "figure", "aside", else "structure".
#pragma once

#include "xml_ptr.h"

#include <string>
#include <string_view>
#include <unordered_map>

namespace quillo {

struct StructureMark {
    const char* skip = nullptr;    // the skippable kind it is, if any
    const char* escape = nullptr;  // the escapable kind it is, if any
    bool marked() const { return skip != nullptr || escape != nullptr; }
};

// A DAISY 3 book's custom tests: each test's id and the skippable kind it names.
using CustomTests = std::unordered_map<std::string, std::string>;

// A SMIL par or seq: DAISY 2.02 `system-required`, DAISY 3 `customTest`, `class` and an `end`
// that the reader's escape ends, EPUB 3 `epub:type`.
StructureMark smilMark(xmlNode* element, const CustomTests& tests);
// An element of a content document read aloud: its `epub:type`, its ARIA role and its name.
StructureMark textMark(xmlNode* element);
// The skippable kind an NCX's smilCustomTest `bookStruct` names; null for none.
const char* kindOfBookStruct(std::string_view bookStruct);

}  // namespace quillo
