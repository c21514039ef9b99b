#include "xml_loading.h"

#include "math_reading.h"

#include "disc_paths.h"
#include "file_names.h"
#include "file_reading.h"
#include "text_encoding.h"

#include <glib.h>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xpathInternals.h>

#include <climits>

namespace quillo {

XmlDocPtr parseXml(std::string bytes, const std::string& path) {
    return parseXmlText(decodeToUtf8(std::move(bytes), Markup::Xml), path);
}

namespace {

// Readies a parser context made over `text` for a document at `path`: UTF-8 input, the
// document's URL, no attribute weighed as an ID for libxml2's table (each one of every element,
// twice: elements are found by their id attribute in a walk, elementById, never there), and no
// external DTD ever read (any flag in loadsubset also has the parser read the DTD a DOCTYPE
// names, a file on the disc or anywhere: that reading is taken away). False when it cannot be.
bool prepare(xmlParserCtxt* context, const std::string& path) {
    if (context == nullptr || context->input == nullptr || context->sax == nullptr) return false;
    context->loadsubset |= XML_SKIP_IDS;
    context->sax->externalSubset = nullptr;
    if (xmlCharEncodingHandlerPtr utf8 = xmlFindCharEncodingHandler("UTF-8"))
        xmlSwitchToEncoding(context, utf8);
    const std::string url = fileUrlFromPath(path);
    if (context->input->filename == nullptr)
        context->input->filename = reinterpret_cast<char*>(xmlStrdup(BAD_CAST url.c_str()));
    return true;
}

}  // namespace

namespace {

// Parses `text` with one of libxml2's two parsers; `wellFormed`: a document that is not is none.
XmlDocPtr parseText(const std::string& text, const std::string& path,
                    xmlParserCtxtPtr (*create)(const char*, int),
                    int (*useOptions)(xmlParserCtxtPtr, int), int options,
                    int (*parse)(xmlParserCtxtPtr), bool wellFormed) {
    if (text.empty() || text.size() > INT_MAX) return nullptr;
    const ParserContextPtr context(create(text.data(), static_cast<int>(text.size())));
    if (!context) return nullptr;
    useOptions(context.get(), options);
    if (!prepare(context.get(), path)) return nullptr;
    parse(context.get());
    XmlDocPtr doc(context->myDoc);
    context->myDoc = nullptr;
    if (wellFormed && !context->wellFormed) return nullptr;
    return doc;
}

}  // namespace

XmlDocPtr parseHtmlText(const std::string& text, const std::string& path) {
    return parseText(text, path, htmlCreateMemoryParserCtxt, htmlCtxtUseOptions,
                     HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR |
                         HTML_PARSE_NOWARNING | HTML_PARSE_IGNORE_ENC | HTML_PARSE_COMPACT,
                     htmlParseDocument, false);
}

XmlDocPtr parseXmlText(const std::string& text, const std::string& path) {
    // No DTD is loaded and no entity substituted: nothing is fetched, and an entity bomb stays
    // an unexpanded reference. libxml2's default depth limit stands against deep nesting.
    return parseText(text, path, xmlCreateMemoryParserCtxt, xmlCtxtUseOptions,
                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                         XML_PARSE_IGNORE_ENC | XML_PARSE_NOCDATA | XML_PARSE_COMPACT,
                     xmlParseDocument, true);
}

// Strict XML is tried first, as it keeps the structure of well-formed XHTML; the HTML parser takes
// what that refuses. Decoding as Html lets a meta tag name the charset for both attempts.
XmlDocPtr loadContentFile(const std::string& path) {
    std::string bytes;
    if (!readRegularFile(path, &bytes)) return nullptr;
    const std::string text = decodeToUtf8(std::move(bytes), Markup::Html);
    XmlDocPtr doc = parseXmlText(text, path);
    return doc ? std::move(doc) : parseHtmlText(text, path);
}

XmlDocPtr loadXmlFile(const std::string& path) {
    std::string bytes;
    if (!readRegularFile(path, &bytes)) return nullptr;
    return parseXml(std::move(bytes), path);
}

// The expression can refer to `id` as $id, so the value needs no quoting whatever characters it
// holds. No namespace prefix is registered here, so namespaced elements have to be matched by
// tests such as local-name().
xmlNode* selectFirst(xmlDoc* doc, xmlNode* context, const char* expression, const std::string& id) {
    if (doc == nullptr) return nullptr;
    XPathContextPtr xpath(xmlXPathNewContext(doc));
    if (!xpath) return nullptr;
    // Without a context, relative expressions start at the root element.
    xpath->node = context != nullptr ? context : xmlDocGetRootElement(doc);
    // The context owns the value once registered.
    xmlXPathRegisterVariable(xpath.get(), BAD_CAST "id",
                             xmlXPathNewString(reinterpret_cast<const xmlChar*>(id.c_str())));
    XPathObjectPtr found(xmlXPathEvalExpression(BAD_CAST expression, xpath.get()));
    // A failed evaluation, a result that is a number or string, and an empty set all give null.
    if (!found || found->type != XPATH_NODESET || found->nodesetval == nullptr ||
        found->nodesetval->nodeNr == 0)
        return nullptr;
    return found->nodesetval->nodeTab[0];  // node sets come sorted in document order
}

namespace {

// Does `attribute` hold exactly `value`? The usual single text node is compared in place.
bool attributeEquals(xmlDoc* doc, xmlAttr* attribute, const std::string& value) {
    const xmlNode* only = attribute->children;
    if (only == nullptr) return value.empty();
    if (only->next == nullptr && only->type == XML_TEXT_NODE)
        return only->content != nullptr ? value == reinterpret_cast<const char*>(only->content)
                                        : value.empty();
    // A value with entity references is split over several nodes; this joins them into one string
    // with the entities replaced.
    XmlCharPtr text(xmlNodeListGetString(doc, attribute->children, 1));
    return value == (text ? reinterpret_cast<const char*>(text.get()) : "");
}

}  // namespace

// Goes down first, then to the next sibling, then up until an ancestor has one. In a(b(c), d) with
// top a, the step after c climbs to b and gives d. Reaching `top` ends the walk, so its own
// siblings are not visited. With intoChildren false the node's subtree is skipped.
xmlNode* nextInDocumentOrder(xmlNode* node, const xmlNode* top, bool intoChildren) {
    // Only elements are entered: the children of an entity reference point to the entity's
    // declaration, which lies outside this part of the tree.
    if (intoChildren && node->type == XML_ELEMENT_NODE && node->children != nullptr)
        return node->children;
    while (node != nullptr && node != top) {
        if (node->next != nullptr) return node->next;
        node = node->parent;
    }
    return nullptr;
}

// Steps before it tests, so the starting node itself is not returned.
xmlNode* nextElement(xmlNode* node, const xmlNode* top) {
    do {
        node = nextInDocumentOrder(node, top);
    } while (node != nullptr && node->type != XML_ELEMENT_NODE);
    return node;
}

bool isElement(const xmlNode* node, const char* name, bool ignoringCase) {
    return node != nullptr && node->type == XML_ELEMENT_NODE && node->name != nullptr &&
           (ignoringCase ? xmlStrcasecmp(node->name, BAD_CAST name) == 0
                         : xmlStrEqual(node->name, BAD_CAST name) != 0);
}

xmlNode* childElement(xmlNode* parent, const char* name, bool ignoringCase) {
    for (xmlNode* node = parent != nullptr ? parent->children : nullptr; node != nullptr;
         node = node->next)
        if (isElement(node, name, ignoringCase)) return node;
    return nullptr;
}

xmlNode* elementById(xmlDoc* doc, const std::string& id) {
    if (doc == nullptr) return nullptr;
    // One walk in document order comparing in place, without building an index: a lookup is made
    // once per loaded file. Only an attribute named `id` in no namespace counts, as //*[@id=$id]
    // has it: libxml2's own ID table also holds xml:id and attributes a DTD declares as IDs,
    // which must not beat an earlier `id`.
    for (xmlNode* node = xmlDocGetRootElement(doc); node != nullptr;
         node = nextElement(node, asTop(doc))) {
        for (xmlAttr* attribute = node->properties; attribute != nullptr;
             attribute = attribute->next) {
            if (attribute->ns == nullptr && xmlStrEqual(attribute->name, BAD_CAST "id") &&
                attributeEquals(doc, attribute, id))
                return node;
        }
    }
    return nullptr;
}

std::string cleanText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c < 0x20 || c == 0x7F) {
            out += ' ';
        } else if (c == 0xC2 && at + 1 < text.size() &&
                   static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[at + 1]) <= 0x9F) {
            out += ' ';  // U+0080 to U+009F
            ++at;
        } else {
            out += static_cast<char>(c);
        }
    }
    return collapseWhiteSpace(out);
}

// A run of white space is only remembered, and written as one space when another character
// follows. That drops it at both ends: "  a \n b " gives "a b". Non-breaking spaces are kept.
std::string collapseWhiteSpace(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool space = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            space = true;
        } else {
            if (space && !out.empty()) out += ' ';
            space = false;
            out += c;
        }
    }
    return out;
}

namespace {

// The text of a node's descendants, appended as it stands: white space is collapsed once the
// whole text is known.
// The text of a text or entity node, appended; nothing for any other node.
void appendOwnText(const xmlNode* node, std::string& text) {
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
        if (node->content != nullptr) text += reinterpret_cast<const char*>(node->content);
    } else if (node->type == XML_ENTITY_REF_NODE) {
        if (const htmlEntityDesc* entity = htmlEntityLookup(node->name)) {
            char encoded[6];
            text.append(encoded,
                        static_cast<std::size_t>(g_unichar_to_utf8(entity->value, encoded)));
        }
    }
}

// Each node of a descendant's text in document order, hidden elements passed over: its text and
// entity nodes, its br elements and the blocks it holds (a line break: the text of two
// paragraphs is two phrases' apart), and its math (read as words, not walked into).
template <typename Visit>
void visitText(xmlNode* top, Visit visit) {
    for (xmlNode* node = top->children; node != nullptr;) {
        bool descend = false;
        if (node->type == XML_ELEMENT_NODE && node->name != nullptr) {
            const bool math = isMath(node);
            if ((math || isTextBlock(node) || xmlStrcasecmp(node->name, BAD_CAST "br") == 0) &&
                !isHiddenElement(node))
                visit(node);
            descend = !math && !isHiddenElement(node);
        } else {
            visit(node);
        }
        node = nextInDocumentOrder(node, top, descend);
    }
}

// What an element met by visitText says: a line break, or math's words set apart.
void appendElementText(const xmlNode* element, std::string& text) {
    if (isMath(element))
        text += ' ' + mathWords(const_cast<xmlNode*>(element)) + ' ';
    else
        text += '\n';
}

void appendText(xmlNode* top, std::string& text) {
    visitText(top, [&text](const xmlNode* node) {
        if (node->type == XML_ELEMENT_NODE)
            appendElementText(node, text);
        else
            appendOwnText(node, text);
    });
}

}  // namespace

std::string elementText(xmlNode* top) {
    if (isMath(top)) return mathWords(top);
    std::string text;
    appendText(top, text);
    return collapseWhiteSpace(text);
}

void eachText(xmlNode* top,
              const std::function<void(const xmlNode* in, const std::string& text)>& piece) {
    std::string own;
    visitText(top, [&piece, &own](const xmlNode* node) {
        own.clear();
        if (node->type == XML_ELEMENT_NODE)
            appendElementText(node, own);
        else
            appendOwnText(node, own);
        if (!own.empty()) piece(node->parent, own);
    });
}

// The language an element is in: its own xml:lang or lang, else its nearest ancestor's; empty
// when none says.
std::string elementLanguage(xmlNode* node) {
    for (; node != nullptr && node->type == XML_ELEMENT_NODE; node = node->parent) {
        XmlCharPtr xml(xmlGetNsProp(node, BAD_CAST "lang", XML_XML_NAMESPACE));
        // Read as HTML (a file that is not XML), xml:lang is an attribute of that name.
        if (!xml) xml.reset(xmlGetNoNsProp(node, BAD_CAST "xml:lang"));
        if (xml) return collapseWhiteSpace(reinterpret_cast<const char*>(xml.get()));
        if (xmlHasProp(node, BAD_CAST "lang") != nullptr) {
            const std::string lang = collapseWhiteSpace(attributeText(node, "lang"));
            if (!lang.empty()) return lang;
        }
    }
    return {};
}

bool isHiddenElement(const xmlNode* element) {
    if (element == nullptr || element->type != XML_ELEMENT_NODE || element->name == nullptr)
        return false;
    for (const char* name : {"script", "style", "template", "head"})
        if (xmlStrcasecmp(element->name, BAD_CAST name) == 0) return true;
    for (const xmlAttr* attribute = element->properties; attribute != nullptr;
         attribute = attribute->next) {
        if (attribute->ns != nullptr || attribute->name == nullptr) continue;
        if (xmlStrEqual(attribute->name, BAD_CAST "hidden")) return true;
        if (xmlStrEqual(attribute->name, BAD_CAST "aria-hidden")) {
            XmlCharPtr value(xmlNodeGetContent(reinterpret_cast<const xmlNode*>(attribute)));
            if (value && collapseWhiteSpace(reinterpret_cast<const char*>(value.get())) == "true")
                return true;
        }
    }
    return false;
}

bool isTextBlock(const xmlNode* element) {
    static const char* const kBlocks[] = {
        "p",          "h1",     "h2",      "h3",      "h4",      "h5",     "h6",     "li",
        "dt",         "dd",     "td",      "th",      "caption", "pre",    "div",    "blockquote",
        "figcaption", "aside",  "address", "section", "article", "header", "footer", "figure",
        "summary",    "legend", "nav",     "main",    "body",    "ul",     "ol",     "dl",
        "table",      "tr",     "hr",      "details", "fieldset"};
    if (element == nullptr || element->type != XML_ELEMENT_NODE || element->name == nullptr)
        return false;
    for (const char* name : kBlocks)
        if (xmlStrcasecmp(element->name, BAD_CAST name) == 0) return true;
    // Math is a block only where it says so; inline math is part of its sentence.
    if (xmlStrcasecmp(element->name, BAD_CAST "math") == 0) {
        XmlCharPtr display(xmlGetNoNsProp(element, BAD_CAST "display"));
        return display && xmlStrEqual(display.get(), BAD_CAST "block");
    }
    return false;
}

std::string looseText(xmlNode* first, bool (*ends)(xmlNode* node, void* context), void* context) {
    std::string text;
    for (xmlNode* node = first; node != nullptr; node = node->next) {
        if (node->type == XML_ELEMENT_NODE) {
            if (ends(node, context)) break;
            if (isHiddenElement(node)) continue;
            if (isMath(node) ||
                (node->name != nullptr && xmlStrcasecmp(node->name, BAD_CAST "br") == 0)) {
                appendElementText(node, text);
                continue;
            }
            // Inline markup: its words join the text around it.
            appendText(node, text);
            continue;
        }
        appendOwnText(node, text);
    }
    return collapseWhiteSpace(text);
}

std::string accessibleName(xmlNode* element) {
    std::string name = elementText(element);
    if (!name.empty()) return name;
    for (xmlNode* node = nextElement(element, element); node != nullptr;
         node = nextElement(node, element)) {
        if (node->name == nullptr || xmlStrcasecmp(node->name, BAD_CAST "img") != 0 ||
            isHiddenElement(node))
            continue;
        name = collapseWhiteSpace(attributeText(node, "alt"));
        if (!name.empty()) return name;
    }
    name = collapseWhiteSpace(attributeText(element, "aria-label"));
    if (!name.empty()) return name;
    return collapseWhiteSpace(attributeText(element, "title"));
}

// The view points into the document or into `scratch`, so it holds only while the attribute is
// unchanged and `scratch` is neither reused nor destroyed. The common single text node is not
// copied. A missing and an empty attribute both give an empty view.
std::string_view attributeView(xmlNode* element, const char* name, std::string& scratch) {
    for (xmlAttr* attribute = element->properties; attribute != nullptr;
         attribute = attribute->next) {
        if (attribute->ns != nullptr || !xmlStrEqual(attribute->name, BAD_CAST name)) continue;
        const xmlNode* only = attribute->children;
        if (only == nullptr) return {};
        if (only->next == nullptr && only->type == XML_TEXT_NODE)
            return only->content != nullptr
                       ? std::string_view(reinterpret_cast<const char*>(only->content))
                       : std::string_view();
        // The value is spread over several nodes, so it has to be assembled in storage that
        // outlives this call.
        scratch = attributeText(element, name);
        return scratch;
    }
    return {};
}

// Returns a copy that does not depend on the document; a missing attribute reads as empty.
std::string attributeText(xmlNode* element, const char* name) {
    XmlCharPtr value(xmlGetNoNsProp(element, BAD_CAST name));
    return value ? reinterpret_cast<const char*>(value.get()) : "";
}

namespace {

constexpr const char* kOpsNamespace = "http://www.idpf.org/2007/ops";

}  // namespace

std::string epubType(xmlNode* node) {
    return epubAttribute(node, "type");
}

std::string epubAttribute(xmlNode* node, const char* name) {
    for (xmlAttr* attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
        const bool ops = attribute->ns != nullptr && attribute->ns->href != nullptr &&
                         xmlStrEqual(attribute->ns->href, BAD_CAST kOpsNamespace) &&
                         xmlStrEqual(attribute->name, BAD_CAST name);
        const bool prefixed = attribute->ns == nullptr &&
                              xmlStrncmp(attribute->name, BAD_CAST "epub:", 5) == 0 &&
                              xmlStrEqual(attribute->name + 5, BAD_CAST name);
        if (!ops && !prefixed) continue;
        XmlCharPtr value(xmlNodeGetContent(reinterpret_cast<xmlNode*>(attribute)));
        return value ? collapseWhiteSpace(reinterpret_cast<const char*>(value.get())) : "";
    }
    return {};
}

bool hasToken(std::string_view list, std::string_view token) {
    std::size_t at = 0;
    while (at < list.size()) {
        const std::size_t end = std::min(list.find(' ', at), list.size());
        if (list.substr(at, end - at) == token) return true;
        at = end + 1;
    }
    return false;
}

bool isNoteReference(xmlNode* element) {
    if (element->name != nullptr &&
        equalsIgnoringCase(reinterpret_cast<const char*>(element->name), "noteref"))
        return true;
    return hasToken(epubType(element), "noteref") ||
           hasToken(attributeText(element, "role"), "doc-noteref");
}

}  // namespace quillo
