// One owner for each libxml2 resource. Nodes inside a document are borrowed, never freed.
#pragma once

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlreader.h>
#include <libxml/xpath.h>

#include <memory>

namespace quillo {

// Lets one stateless deleter serve every smart pointer alias below: overload resolution picks the
// libxml2 free function from the pointer's type, and unique_ptr skips the call when it holds null.
struct XmlDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
    void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
    // Frees the result and its node list; the selected nodes still belong to their document.
    void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
    void operator()(xmlChar* text) const { xmlFree(text); }
    void operator()(xmlTextReader* reader) const { xmlFreeTextReader(reader); }
    // Leaves the context's myDoc alone, so a parsed document needs its own owner or it leaks.
    void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDeleter>;
using XPathContextPtr = std::unique_ptr<xmlXPathContext, XmlDeleter>;
using XPathObjectPtr = std::unique_ptr<xmlXPathObject, XmlDeleter>;
using XmlCharPtr = std::unique_ptr<xmlChar, XmlDeleter>;
using XmlTextReaderPtr = std::unique_ptr<xmlTextReader, XmlDeleter>;
using ParserContextPtr = std::unique_ptr<xmlParserCtxt, XmlDeleter>;

}  // namespace quillo
