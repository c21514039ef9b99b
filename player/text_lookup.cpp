#include "text_lookup.h"

#include "file_reading.h"
#include "text_encoding.h"
#include "xml_loading.h"

#include <sys/stat.h>

namespace orvalle {

using namespace quillo;

namespace {

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::pair<std::string, std::string> splitTextLocation(const std::string& textURL) {
    // The fragment follows the '#' that ends the file's path. A folder or file name may hold '#'
    // too ("Book #1"), and an id holds none, so the last '#' after which a file ends is taken.
    for (auto hash = textURL.rfind('#'); hash != std::string::npos && hash > 0; hash = textURL.rfind('#', hash - 1)) {
        std::string file = textURL.substr(0, hash);
        if (isRegularFile(file)) return {std::move(file), textURL.substr(hash + 1)};
    }
    // No file before any '#': the whole location is taken as the path and as the id, which no
    // element carries.
    return {textURL, textURL};
}

namespace {

XmlDocPtr loadContentFile(const std::string& file) {
    std::string bytes;
    if (!readRegularFile(file, &bytes)) return nullptr;
    // A content file that is not well-formed XML is read as HTML, so that its text still appears.
    const std::string text = decodeToUtf8(std::move(bytes), Markup::Html);
    XmlDocPtr doc = parseXmlText(text, file);
    if (!doc) doc = parseHtmlText(text, file);
    return doc;
}

}  // namespace

std::optional<std::string> lookUpText(const std::string& textURL) {
    const auto [file, fragment] = splitTextLocation(textURL);
    XmlDocPtr doc = loadContentFile(file);
    if (!doc) return std::nullopt;
    xmlNode* node = elementById(doc.get(), fragment);
    if (node == nullptr) return std::nullopt;
    return elementText(node);
}

struct ContentTexts::File {
    XmlDocPtr doc;
    std::unordered_map<std::string, xmlNode*> ids;  // the first element with each id
};

ContentTexts::ContentTexts() = default;
ContentTexts::~ContentTexts() = default;

std::optional<std::string> ContentTexts::text(const std::string& textURL) {
    const auto [path, fragment] = splitTextLocation(textURL);
    auto found = files_.find(path);
    if (found == files_.end()) {
        // A book reads from a few content files; a long reading through many keeps the recent.
        if (files_.size() >= 8) files_.clear();
        auto file = std::make_unique<File>();
        file->doc = loadContentFile(path);
        ++filesParsed_;
        if (file->doc) {
            for (xmlNode* node = xmlDocGetRootElement(file->doc.get()); node != nullptr;
                 node = nextElement(node, asTop(file->doc.get()))) {
                for (xmlAttr* attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
                    if (attribute->ns == nullptr && xmlStrEqual(attribute->name, BAD_CAST "id"))
                        file->ids.emplace(attributeText(node, "id"), node);
                }
            }
        }
        found = files_.emplace(path, std::move(file)).first;
    }
    const auto element = found->second->ids.find(fragment);
    if (element == found->second->ids.end()) return std::nullopt;
    return elementText(element->second);
}

}  // namespace orvalle
