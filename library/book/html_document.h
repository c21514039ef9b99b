// The HTML document loader: a book's navigation file read with libxml2's HTML parser, the way a
// browser reads it. It offers what the book document is built from: every element in document order
// with its upper-case tag name, its innerText and its attributes (href resolved to an absolute
// file:// URL), and the document's title.
#pragma once

#include "file_reading.h"
#include "xml_ptr.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillo {

class HtmlDocument;

class HtmlElement {
  public:
    HtmlElement(const HtmlDocument* document, xmlNode* node) : document_(document), node_(node) {}
    // Whether the element's tag name, upper case for HTML elements as a browser reports it
    // ("A", "H1"), is `upperCaseName`; compared in place, without building the name.
    bool hasTagName(const char* upperCaseName) const;
    // The element's text without markup, white space collapsed as a browser shows it.
    std::string innerText() const;
    // What a reader hears it called: its innerText, else its images' alt text, else its
    // aria-label or title.
    std::string accessibleName() const;
    // The attribute's value; "href" and "src" resolved against the document's location.
    // Empty when the element has no such attribute.
    std::string getAttribute(const std::string& name) const;
    // An attribute's value as written, read in place (`scratch` holds it when it is not one
    // text); empty when there is none. Names as the HTML parser writes them: lower case.
    std::string_view attributeInPlace(const char* name, std::string& scratch) const;
    // The level of the heading (H1 to H6) that is this element or holds it; 0 when none does.
    int headingLevel() const;
    // The page class (page-normal, page-front, page-special) of this element or the nearest
    // one holding it that has one: 1, 2 or 3 as CPageKind counts them; 0 when none has.
    int pageKind() const;

  private:
    const HtmlDocument* document_;
    xmlNode* node_;
};

class HtmlDocument {
  public:
    friend class HtmlElement;
    // Parses a file's bytes. An empty file gives an empty document, with no elements and no title.
    static std::shared_ptr<HtmlDocument> parse(std::string bytes, const std::string& path);
    ~HtmlDocument();
    HtmlDocument(const HtmlDocument&) = delete;
    HtmlDocument& operator=(const HtmlDocument&) = delete;

    // Every element, in document order.
    std::vector<HtmlElement> all() const;
    // The title, stripped and collapsed; empty when there is none.
    std::string title() const;
    // The content of the first meta element with this name (compared ignoring case); empty
    // when there is none.
    std::string meta(const std::string& name) const;
    // The lang attribute of the root element (xml:lang or lang); empty when it has none.
    std::string rootLanguage() const;
    // Where the document was loaded from: its file: URL and its folder.
    const std::string& url() const { return url_; }
    const std::string& folder() const { return folder_; }

  private:
    HtmlDocument(XmlDocPtr doc, std::string path);
    XmlDocPtr doc_;  // null for an empty file
    std::string url_;
    std::string folderUrl_;  // url_ up to its last '/': what plain relative links join
    std::string folder_;
    // The meta elements' names and contents in document order, gathered in one pass when one
    // is first asked for.
    mutable std::optional<std::vector<std::pair<std::string, std::string>>> metas_;
};

// Loading a navigation file: the load completes from the GLib main context, never inside the
// call that started it, so that a subscriber to GotCD has subscribed by then.
class IHtmlLoader {
  public:
    using Completion = std::function<void(std::shared_ptr<HtmlDocument>)>;
    virtual ~IHtmlLoader() = default;
    // Starts loading the file at `path`, replacing a navigation still under way. False when the
    // request itself is refused; otherwise `done` follows, with a null document when the file
    // could not be read.
    virtual bool navigate(const std::string& path, Completion done) = 0;
};

class HtmlLoader final : public IHtmlLoader {
  public:
    HtmlLoader() = default;
    ~HtmlLoader() override;
    bool navigate(const std::string& path, Completion done) override;

  private:
    void complete();

    unsigned pending_ = 0;  // GLib source id of the navigation under way
    std::string path_;
    Completion done_;
};

}  // namespace quillo
