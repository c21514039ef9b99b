#include "xml_loading.h"

#include "disc_paths.h"
#include "file_reading.h"
#include "text_encoding.h"

#include <libxml/parser.h>
#include <libxml/xpathInternals.h>

#include <climits>

namespace quillo {

XmlDocPtr parseXml(const std::string& bytes, const std::string& path) {
    const std::string text = decodeToUtf8(bytes, Markup::Xml);
    if (text.empty() || text.size() > INT_MAX) return nullptr;
    // No DTD is loaded and no entity substituted: nothing is fetched, and an entity bomb stays
    // an unexpanded reference. libxml2's default depth limit stands against deep nesting.
    return XmlDocPtr(xmlReadMemory(text.data(), static_cast<int>(text.size()),
                                   fileUrlFromPath(path).c_str(), "UTF-8",
                                   XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                                       XML_PARSE_IGNORE_ENC | XML_PARSE_NOCDATA));
}

XmlDocPtr loadXmlFile(const std::string& path) {
    std::string bytes;
    if (!readRegularFile(path, &bytes)) return nullptr;
    return parseXml(bytes, path);
}

xmlNode* selectFirst(xmlDoc* doc, xmlNode* context, const char* expression, const std::string& id) {
    if (doc == nullptr) return nullptr;
    XPathContextPtr xpath(xmlXPathNewContext(doc));
    if (!xpath) return nullptr;
    xpath->node = context != nullptr ? context : xmlDocGetRootElement(doc);
    // The context owns the value once registered.
    xmlXPathRegisterVariable(xpath.get(), BAD_CAST "id",
                             xmlXPathNewString(reinterpret_cast<const xmlChar*>(id.c_str())));
    XPathObjectPtr found(xmlXPathEvalExpression(BAD_CAST expression, xpath.get()));
    if (!found || found->type != XPATH_NODESET || found->nodesetval == nullptr ||
        found->nodesetval->nodeNr == 0)
        return nullptr;
    return found->nodesetval->nodeTab[0];  // node sets come sorted in document order
}

std::string attributeText(xmlNode* element, const char* name) {
    XmlCharPtr value(xmlGetNoNsProp(element, BAD_CAST name));
    return value ? reinterpret_cast<const char*>(value.get()) : "";
}

}  // namespace quillo
