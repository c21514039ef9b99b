#include "text_lookup.h"

#include "disc_paths.h"
#include "file_reading.h"
#include "text_encoding.h"
#include "xml_loading.h"

#include <libxml/HTMLparser.h>
#include <libxml/entities.h>

#include <climits>

namespace orvalle {

using namespace quillo;

namespace {

void appendCodePoint(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// All text of an element and its descendants, without markup. XHTML's named entities, which an
// XML parser that fetches no DTD leaves as references, are decoded from HTML's table.
std::string textContent(xmlNode* top) {
    std::string text;
    xmlNode* node = top->children;
    while (node != nullptr) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            if (node->content != nullptr) text += reinterpret_cast<const char*>(node->content);
        } else if (node->type == XML_ENTITY_REF_NODE) {
            if (const htmlEntityDesc* entity = htmlEntityLookup(node->name)) appendCodePoint(text, entity->value);
        } else if (node->type == XML_ELEMENT_NODE && node->children != nullptr) {
            node = node->children;
            continue;
        }
        while (node != nullptr && node != top && node->next == nullptr) node = node->parent;
        if (node == nullptr || node == top) break;
        node = node->next;
    }
    return text;
}

std::string collapse(const std::string& text) {
    std::string out;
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

// A content file that is not well-formed XML is read as HTML, so that its text still appears.
XmlDocPtr parseAsHtml(const std::string& bytes, const std::string& path) {
    const std::string text = decodeToUtf8(bytes, Markup::Html);
    if (text.empty() || text.size() > INT_MAX) return nullptr;
    return XmlDocPtr(htmlReadMemory(text.data(), static_cast<int>(text.size()), fileUrlFromPath(path).c_str(),
                                    "UTF-8",
                                    HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR |
                                        HTML_PARSE_NOWARNING | HTML_PARSE_IGNORE_ENC));
}

}  // namespace

std::optional<std::string> lookUpText(const std::string& textURL) {
    // The fragment is what follows the first '#'; without one, the whole location is taken as
    // the id, which no element carries.
    const auto hash = textURL.find('#');
    const std::string file = hash == std::string::npos ? textURL : textURL.substr(0, hash);
    const std::string fragment = hash == std::string::npos ? textURL : textURL.substr(hash + 1);

    std::string bytes;
    if (!readRegularFile(file, &bytes)) return std::nullopt;
    XmlDocPtr doc = parseXml(bytes, file);
    if (!doc) doc = parseAsHtml(bytes, file);
    if (!doc) return std::nullopt;
    xmlNode* node = elementById(doc.get(), fragment);
    if (node == nullptr) return std::nullopt;
    return collapse(textContent(node));
}

}  // namespace orvalle
