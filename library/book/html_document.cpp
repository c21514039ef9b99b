#include "html_document.h"

#include "disc_paths.h"
#include "text_encoding.h"
#include "xml_loading.h"
#include "xml_ptr.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace quillo {

bool HtmlElement::hasTagName(const char* upperCaseName) const {
    if (node_->name == nullptr) return false;
    const bool html = node_->ns == nullptr || node_->ns->href == nullptr ||
                      xmlStrEqual(node_->ns->href, BAD_CAST "http://www.w3.org/1999/xhtml");
    return html ? xmlStrcasecmp(node_->name, BAD_CAST upperCaseName) == 0 &&
                      std::none_of(upperCaseName, upperCaseName + std::strlen(upperCaseName),
                                   [](char c) { return c >= 'a' && c <= 'z'; })
                : xmlStrEqual(node_->name, BAD_CAST upperCaseName);
}

std::string HtmlElement::innerText() const {
    return elementText(node_);
}

std::string HtmlElement::accessibleName() const {
    return quillo::accessibleName(node_);
}

std::string_view HtmlElement::attributeInPlace(const char* name, std::string& scratch) const {
    return attributeView(node_, name, scratch);
}

std::string HtmlElement::getAttribute(const std::string& name) const {
    for (xmlAttr* attribute = node_->properties; attribute != nullptr;
         attribute = attribute->next) {
        if (attribute->name == nullptr ||
            xmlStrcasecmp(attribute->name, reinterpret_cast<const xmlChar*>(name.c_str())) != 0)
            continue;
        std::string text;
        const xmlNode* only = attribute->children;
        if (only != nullptr && only->next == nullptr && only->type == XML_TEXT_NODE) {
            // The usual case: one text node, read in place.
            if (only->content != nullptr) text = reinterpret_cast<const char*>(only->content);
        } else {
            XmlCharPtr value(xmlNodeListGetString(node_->doc, attribute->children, 1));
            if (value) text = reinterpret_cast<const char*>(value.get());
        }
        if (xmlStrcasecmp(attribute->name, BAD_CAST "href") == 0 ||
            xmlStrcasecmp(attribute->name, BAD_CAST "src") == 0) {
            // A browser strips leading and trailing white space from a URL attribute.
            const auto first = text.find_first_not_of(" \t\n\r\f");
            const auto last = text.find_last_not_of(" \t\n\r\f");
            text = first == std::string::npos ? "" : text.substr(first, last - first + 1);
            return isPlainRelativePath(text) ? document_->folderUrl_ + escapeForUri(text)
                                             : resolveUrl(document_->url(), text);
        }
        return text;
    }
    return {};
}

int HtmlElement::headingLevel() const {
    static const char* const kHeadings[] = {"H1", "H2", "H3", "H4", "H5", "H6"};
    for (xmlNode* node = node_; node != nullptr && node->type == XML_ELEMENT_NODE;
         node = node->parent) {
        const HtmlElement element(document_, node);
        for (int level = 1; level <= 6; ++level)
            if (element.hasTagName(kHeadings[level - 1])) return level;
    }
    return 0;
}

int HtmlElement::pageKind() const {
    static const char* const kClasses[] = {"page-normal", "page-front", "page-special"};
    for (xmlNode* node = node_; node != nullptr && node->type == XML_ELEMENT_NODE;
         node = node->parent) {
        // The class attribute is a list of names separated by white space.
        const std::string classes = HtmlElement(document_, node).getAttribute("class");
        std::size_t at = 0;
        while (at < classes.size()) {
            const std::size_t start = classes.find_first_not_of(" \t\n\r\f", at);
            if (start == std::string::npos) break;
            const std::size_t end =
                std::min(classes.find_first_of(" \t\n\r\f", start), classes.size());
            const std::string name = classes.substr(start, end - start);
            for (int kind = 1; kind <= 3; ++kind)
                if (g_ascii_strcasecmp(name.c_str(), kClasses[kind - 1]) == 0) return kind;
            at = end;
        }
    }
    return 0;
}

HtmlDocument::HtmlDocument(XmlDocPtr doc, std::string path)
    : doc_(std::move(doc)),
      url_(fileUrlFromPath(path)),
      folderUrl_(url_.substr(0, url_.rfind('/') + 1)),
      folder_(fs::path(path).parent_path().string()) {}

HtmlDocument::~HtmlDocument() = default;

std::shared_ptr<HtmlDocument> HtmlDocument::parse(std::string bytes, const std::string& path) {
    const std::string absolute = fs::absolute(path).lexically_normal().string();
    // An empty file is an empty document: no elements and no title. The charset is decided here.
    XmlDocPtr doc = parseHtmlText(decodeToUtf8(std::move(bytes), Markup::Html), absolute);
    return std::shared_ptr<HtmlDocument>(new HtmlDocument(std::move(doc), absolute));
}

namespace {

xmlNode* firstElement(xmlDoc* doc) {
    return doc != nullptr ? xmlDocGetRootElement(doc) : nullptr;
}

}  // namespace

std::vector<HtmlElement> HtmlDocument::all() const {
    std::vector<HtmlElement> elements;
    for (xmlNode* node = firstElement(doc_.get()); node != nullptr;
         node = nextElement(node, asTop(doc_.get())))
        elements.emplace_back(this, node);
    return elements;
}

std::string HtmlDocument::title() const {
    for (xmlNode* node = firstElement(doc_.get()); node != nullptr;
         node = nextElement(node, asTop(doc_.get()))) {
        if (xmlStrcasecmp(node->name, BAD_CAST "title") == 0)
            return HtmlElement(this, node).innerText();
    }
    return {};
}

std::string HtmlDocument::meta(const std::string& name) const {
    if (!metas_) {
        metas_.emplace();
        for (xmlNode* node = firstElement(doc_.get()); node != nullptr;
             node = nextElement(node, asTop(doc_.get()))) {
            const HtmlElement element(this, node);
            if (element.hasTagName("META"))
                metas_->emplace_back(element.getAttribute("name"), element.getAttribute("content"));
        }
    }
    for (const auto& [metaName, content] : *metas_)
        if (g_ascii_strcasecmp(metaName.c_str(), name.c_str()) == 0) return content;
    return {};
}

std::string HtmlDocument::rootLanguage() const {
    xmlNode* root = firstElement(doc_.get());
    if (root == nullptr) return {};
    XmlCharPtr language(xmlNodeGetLang(root));
    if (language) return reinterpret_cast<const char*>(language.get());
    // The HTML parser keeps xml:lang as a plain attribute of that name.
    const HtmlElement element(this, root);
    const std::string xmlLang = element.getAttribute("xml:lang");
    return xmlLang.empty() ? element.getAttribute("lang") : xmlLang;
}

HtmlLoader::~HtmlLoader() {
    if (pending_ != 0) g_source_remove(pending_);
}

bool HtmlLoader::navigate(const std::string& path, Completion done) {
    if (path.empty()) return false;
    if (pending_ != 0) g_source_remove(pending_);
    path_ = path;
    done_ = std::move(done);
    pending_ = g_idle_add(
        [](gpointer self) -> gboolean {
            static_cast<HtmlLoader*>(self)->complete();
            return G_SOURCE_REMOVE;
        },
        this);
    return true;
}

void HtmlLoader::complete() {
    pending_ = 0;
    std::string bytes;
    std::shared_ptr<HtmlDocument> document;
    if (readRegularFile(path_, &bytes)) document = HtmlDocument::parse(std::move(bytes), path_);
    // The handler may destroy this loader: nothing of it is touched after the call.
    Completion done = std::move(done_);
    done(std::move(document));
}

}  // namespace quillo
