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

std::optional<std::string> lookUpText(const std::string& textURL) {
    const auto [file, fragment] = splitTextLocation(textURL);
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
