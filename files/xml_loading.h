// Loading book files as XML: from the disc only (no network, no DTD fetch; a missing or odd-case
// DTD never stops a load), with the charset rules of text_encoding.h.
#pragma once

#include "xml_ptr.h"

#include <functional>
#include <string>
#include <string_view>

namespace quillo {

// Parses a file as XML; null when it cannot be read or is not well-formed.
XmlDocPtr loadXmlFile(const std::string& path);

// Parses a content file (XHTML, DTBook) as XML, else, when it is not well-formed, as HTML, so
// that its text still appears; null when it cannot be read.
XmlDocPtr loadContentFile(const std::string& path);

// Parses bytes as XML; null when they are not well-formed.
XmlDocPtr parseXml(std::string bytes, const std::string& path);

// Parses text already decoded to UTF-8: as XML (null when not well-formed), or as HTML (which
// recovers from anything but emptiness).
XmlDocPtr parseXmlText(const std::string& utf8, const std::string& path);
XmlDocPtr parseHtmlText(const std::string& utf8, const std::string& path);

// The first element, in document order, below `context` (or the whole document when null) that
// the XPath 1.0 `expression` selects. `$id` in the expression is bound to `id`: a value from a
// book is never spliced into the expression's text.
xmlNode* selectFirst(xmlDoc* doc, xmlNode* context, const char* expression,
                     const std::string& id = {});

// The node after `node` in document order without leaving `top` (a document or an element):
// its first child when `intoChildren` and it is an element with children, else the next sibling
// of it or of its nearest ancestor that has one; null at the end. Every walk through a book's
// files goes this way, without recursion: a hostile file may nest deep.
xmlNode* nextInDocumentOrder(xmlNode* node, const xmlNode* top, bool intoChildren = true);

// The element after `node` in document order without leaving `top`; null at the end.
xmlNode* nextElement(xmlNode* node, const xmlNode* top);

// Whether `node` is an element with this local name, in its case or `ignoringCase`.
bool isElement(const xmlNode* node, const char* name, bool ignoringCase = false);
// The first child element of `parent` with this local name; null when none.
xmlNode* childElement(xmlNode* parent, const char* name, bool ignoringCase = false);

// The document as the `top` of a walk over all of it.
inline const xmlNode* asTop(const xmlDoc* doc) {
    return reinterpret_cast<const xmlNode*>(doc);
}

// The first element, in document order, whose `id` attribute (in no namespace) equals `id`, as
// //*[@id=$id] selects it. xml:id and attributes that a DTD declares as IDs do not count.
xmlNode* elementById(xmlDoc* doc, const std::string& id);

// The text of an element as a reader sees it: all text of it and its descendants without markup,
// <br> a line break, scripts and styles left out, named entity references (which an XML parser
// that fetches no DTD leaves as references) decoded from HTML's table, and white space
// collapsed as a browser shows it.
std::string elementText(xmlNode* element);
// elementText's pieces, in order, each with the element it stands in (for what that element
// says of it, such as its language): a line break for each br.
void eachText(xmlNode* element,
              const std::function<void(const xmlNode* in, const std::string& text)>& piece);

// The language an element is in: its own xml:lang or lang, else its nearest ancestor's; empty
// when none says.
std::string elementLanguage(xmlNode* element);

// Whether an element is kept from every reader, as a browser keeps it from sight: `hidden`,
// `aria-hidden="true"`, a script, a style, a template or a document's head. Its text is never
// read.
bool isHiddenElement(const xmlNode* element);

// Whether an element is a block of text (a paragraph, a heading, a list item, a table cell, a
// division...): read as one phrase when it holds no other block.
bool isTextBlock(const xmlNode* element);

// The text of an anonymous block, as a browser lays out text that stands beside blocks: `first`
// and the siblings after it up to the first for which `ends` is true (a block, or an element
// holding one), white space collapsed; hidden elements leave nothing.
std::string looseText(xmlNode* first, bool (*ends)(xmlNode* node, void* context), void* context);

// What an element that a reader meets as a name (a contents label, a link) is called: its text,
// else the alt text of its first image that has one, else its aria-label, else its title.
std::string accessibleName(xmlNode* element);

// Text from a book as it may be shown, spoken or sent: every control character (C0, DEL and
// C1) a space, then white space collapsed.
std::string cleanText(const std::string& text);

// Collapses runs of white space into one space and trims both ends.
std::string collapseWhiteSpace(const std::string& text);

// The text of an attribute of an element; empty when it has none.
std::string attributeText(xmlNode* element, const char* name);

// The same, read in place when it is one piece of text (the usual case); `scratch` holds it
// otherwise. Valid while the document and `scratch` are.
std::string_view attributeView(xmlNode* element, const char* name, std::string& scratch);

// epub:type, whether the parser kept its namespace (XML) or its prefixed name (HTML).
std::string epubType(xmlNode* node);
// Any attribute of the EPUB namespace (`name` without its prefix: "textref"), read the same way.
std::string epubAttribute(xmlNode* node, const char* name);
// Whether a space-separated list holds `token`.
bool hasToken(std::string_view list, std::string_view token);
// Whether an element of a content document is a note reference (`epub:type` noteref, role
// doc-noteref, DTBook `noteref`).
bool isNoteReference(xmlNode* element);

}  // namespace quillo
