/*
 * Works out from an element's attributes, and for content documents its name too, whether it is a
 * structure the reader can skip, leave, or both. Constant tables pair the spellings found in books
 * with marks, and markOf looks tokens up in them. smilMark and textMark try their sources in a
 * fixed order, the more specific first. The strings in a mark are literals of this file, so a mark
 * outlives the document and the test map it was read from, and kinds can be shared by pointer.
 */
#include "structures.h"

#include "file_names.h"
#include "xml_loading.h"

#include <algorithm>

namespace quillo {

namespace {

// A table row: a token and the mark it yields. A row with both halves null would not stop the
// search in markOf.
struct Named {
    const char* name;
    StructureMark mark;
};

// epub:type values and ARIA roles, as an overlay or a content document gives them. Parts of a
// structure (a table's rows and cells, a list's items) are left to the structure.
constexpr Named kTypes[] = {
    {"pagebreak", {"pagenumber", nullptr}},
    {"doc-pagebreak", {"pagenumber", nullptr}},
    {"noteref", {"noteref", nullptr}},
    {"doc-noteref", {"noteref", nullptr}},
    {"note", {"note", "note"}},
    {"footnote", {"note", "note"}},
    {"endnote", {"note", "note"}},
    {"rearnote", {"note", "note"}},
    {"footnotes", {"note", "note"}},
    {"endnotes", {"note", "note"}},
    {"rearnotes", {"note", "note"}},
    {"doc-footnote", {"note", "note"}},
    {"doc-endnote", {"note", "note"}},
    {"doc-endnotes", {"note", "note"}},
    {"sidebar", {"sidebar", "sidebar"}},
    {"marginalia", {"sidebar", "sidebar"}},
    {"practice", {"sidebar", "sidebar"}},
    {"help", {"sidebar", "sidebar"}},
    {"annotation", {"annotation", "annotation"}},
    {"table", {nullptr, "table"}},
    {"list", {nullptr, "list"}},
    {"figure", {nullptr, "figure"}},
    {"aside", {nullptr, "aside"}},
};

// DAISY 3 SMIL classes (the DTBook element a seq reads).
constexpr Named kClasses[] = {
    {"table", {nullptr, "table"}},
    {"list", {nullptr, "list"}},
    {"imggroup", {nullptr, "figure"}},
    {"note", {"note", "note"}},
    {"sidebar", {"sidebar", "sidebar"}},
    {"prodnote", {"prodnote", "prodnote"}},
    {"annotation", {"annotation", "annotation"}},
};

// DAISY 2.02 system-required test names.
constexpr Named kSystemRequired[] = {
    {"pagenumber-on", {"pagenumber", nullptr}},
    {"sidebar-on", {"sidebar", "sidebar"}},
    {"prodnote-on", {"prodnote", "prodnote"}},
    {"footnote-on", {"note", "note"}},
};

// Read both ways: kindOfBookStruct looks up the left column, interned the right. A kind missing on
// the right is dropped when a custom test names it.
constexpr std::pair<const char*, const char*> kBookStructs[] = {
    {"PAGE_NUMBER", "pagenumber"},          {"NOTE", "note"},
    {"NOTE_REFERENCE", "noteref"},          {"ANNOTATION", "annotation"},
    {"LINE_NUMBER", "linenumber"},          {"OPTIONAL_SIDEBAR", "sidebar"},
    {"OPTIONAL_PRODUCER_NOTE", "prodnote"},
};

// The mark of the first token of `list` that `table` names.
template <std::size_t N>
StructureMark markOf(std::string_view list, const Named (&table)[N]) {
    // Tokens are parted by single spaces, so attribute text is collapsed first. For "chapter
    // footnote" the token "chapter" matches no row, `at` moves to 8, and "footnote" gives the note
    // mark. An empty or unknown list leaves the mark empty.
    StructureMark found;
    std::size_t at = 0;
    while (at < list.size() && !found.marked()) {
        const std::size_t end = std::min(list.find(' ', at), list.size());
        const std::string_view token = list.substr(at, end - at);
        for (const Named& named : table)
            if (equalsIgnoringCase(token, named.name)) {
                found = named.mark;
                break;
            }
        at = end + 1;
    }
    return found;
}

// A kind from a custom test's id, for a book whose NCX does not say: its usual names.
const char* kindFromTestName(std::string_view id) {
    std::string lower(id);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto has = [&](const char* part) { return lower.find(part) != std::string::npos; };
    // Order matters, since these are substring tests: "noteref" and "prodnote" both contain "note"
    // and must be tried before it, while "footnote" falls through to "note".
    if (has("noteref")) return "noteref";
    if (has("page")) return "pagenumber";
    if (has("prodnote") || has("producer")) return "prodnote";
    if (has("note")) return "note";
    if (has("sidebar")) return "sidebar";
    if (has("annotation")) return "annotation";
    if (has("line")) return "linenumber";
    return nullptr;
}

// The kind's own name, for a string taken from a file.
const char* interned(std::string_view kind) {
    // Returns the table's literal rather than the caller's characters, because a mark keeps only a
    // pointer and the test map's string may go away first.
    for (const auto& [name, known] : kBookStructs)
        if (kind == known) return known;
    return nullptr;
}

}  // namespace

const char* kindOfBookStruct(std::string_view bookStruct) {
    for (const auto& [name, kind] : kBookStructs)
        if (equalsIgnoringCase(bookStruct, name)) return kind;
    return nullptr;
}

StructureMark smilMark(xmlNode* element, const CustomTests& tests) {
    std::string scratch;
    // A system-required attribute settles the matter alone: even when none of its names is known,
    // the empty mark is returned and the other attributes are not looked at.
    if (const std::string_view required = attributeView(element, "system-required", scratch);
        !required.empty())
        return markOf(collapseWhiteSpace(std::string(required)), kSystemRequired);
    StructureMark mark;
    if (const std::string_view test = attributeView(element, "customTest", scratch);
        !test.empty()) {
        const auto named = tests.find(std::string(test));
        // The id is interpreted only when the map lacks it; a listed test with an unknown kind
        // gives no skip.
        mark.skip = named != tests.end() ? interned(named->second) : kindFromTestName(test);
        // References, page numbers and line numbers can be skipped but hold nothing to leave, so
        // they get no escape kind.
        if (mark.skip != nullptr && std::string_view(mark.skip) != "noteref" &&
            std::string_view(mark.skip) != "pagenumber" &&
            std::string_view(mark.skip) != "linenumber")
            mark.escape = mark.skip;
    }
    // The class adds only an escape kind, and only where the test gave none. A page number test
    // with class "table" yields skip "pagenumber" and escape "table"; class "note" alone yields no
    // skip.
    if (const std::string_view type = attributeView(element, "class", scratch); !type.empty()) {
        const StructureMark byClass = markOf(collapseWhiteSpace(std::string(type)), kClasses);
        if (mark.escape == nullptr) mark.escape = byClass.escape;
    }
    // Last resort for an element that the user's escape ends but whose kind is still unknown.
    if (mark.escape == nullptr &&
        attributeView(element, "end", scratch).find("DTBuserEscape") != std::string_view::npos)
        mark.escape = "structure";
    if (mark.marked()) return mark;
    return markOf(epubType(element), kTypes);
}

StructureMark textMark(xmlNode* element) {
    // Type and role come before the element name, so an aside typed "footnote" is a skippable
    // note, not a plain "aside".
    StructureMark mark = markOf(epubType(element), kTypes);
    if (!mark.marked()) mark = markOf(collapseWhiteSpace(attributeText(element, "role")), kTypes);
    // Returns at once, so the element's name is not consulted either.
    if (mark.skip != nullptr && std::string_view(mark.skip) == "noteref") return {};  // inline
    if (mark.marked() || element->name == nullptr) return mark;
    const char* name = reinterpret_cast<const char*>(element->name);
    if (equalsIgnoringCase(name, "table")) return {nullptr, "table"};
    if (equalsIgnoringCase(name, "ul") || equalsIgnoringCase(name, "ol") ||
        equalsIgnoringCase(name, "dl"))
        return {nullptr, "list"};
    if (equalsIgnoringCase(name, "figure")) return {nullptr, "figure"};
    if (equalsIgnoringCase(name, "aside")) return {nullptr, "aside"};
    return mark;
}

}  // namespace quillo
