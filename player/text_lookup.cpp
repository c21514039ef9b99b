#include "text_lookup.h"

#include "file_reading.h"
#include "text_encoding.h"
#include "xml_loading.h"

namespace orvalle {

using namespace quillo;

std::optional<std::string> lookUpText(const std::string& textURL) {
    // The fragment is what follows the first '#'; without one, the whole location is taken as
    // the id, which no element carries.
    const auto hash = textURL.find('#');
    const std::string file = hash == std::string::npos ? textURL : textURL.substr(0, hash);
    const std::string fragment = hash == std::string::npos ? textURL : textURL.substr(hash + 1);

    std::string bytes;
    if (!readRegularFile(file, &bytes)) return std::nullopt;
    // A content file that is not well-formed XML is read as HTML, so that its text still appears.
    const std::string text = decodeToUtf8(std::move(bytes), Markup::Html);
    XmlDocPtr doc = parseXmlText(text, file);
    if (!doc) doc = parseHtmlText(text, file);
    if (!doc) return std::nullopt;
    xmlNode* node = elementById(doc.get(), fragment);
    if (node == nullptr) return std::nullopt;
    return elementText(node);
}

}  // namespace orvalle
