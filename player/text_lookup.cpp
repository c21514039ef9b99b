#include "text_lookup.h"

#include "disc_paths.h"
#include "file_reading.h"
#include "text_encoding.h"
#include "xml_loading.h"

#include <libxml/HTMLparser.h>

#include <climits>

namespace orvalle {

using namespace quillo;

namespace {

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
    return elementText(node);
}

}  // namespace orvalle
