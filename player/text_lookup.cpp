#include "text_lookup.h"

#include "disc_paths.h"
#include "file_names.h"
#include "file_reading.h"
#include "text_encoding.h"
#include "xml_loading.h"

#include <libxml/xmlreader.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>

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
    for (auto hash = textURL.rfind('#'); hash != std::string::npos && hash > 0;
         hash = textURL.rfind('#', hash - 1)) {
        std::string file = textURL.substr(0, hash);
        if (isRegularFile(file)) return {std::move(file), textURL.substr(hash + 1)};
    }
    // No file before any '#': the whole location is taken as the path and as the id, which no
    // element carries.
    return {textURL, textURL};
}

TextLocation textLocation(const std::string& name) {
    auto [file, fragment] = splitTextLocation(name);
    return {name, std::move(file), std::move(fragment)};
}

std::optional<std::string> lookUpText(const std::string& textURL) {
    const auto [file, fragment] = splitTextLocation(textURL);
    XmlDocPtr doc = loadContentFile(file);
    if (!doc) return std::nullopt;
    xmlNode* node = elementById(doc.get(), fragment);
    if (node == nullptr) return std::nullopt;
    return elementText(node);
}

namespace {

// The ids of the elements that describe an image at length (aria-describedby, then
// aria-details), in that order; none for anything else.
std::vector<std::string> descriptionIds(xmlNode* node) {
    std::vector<std::string> ids;
    if (node->name == nullptr || xmlStrcasecmp(node->name, BAD_CAST "img") != 0) return ids;
    for (const char* attribute : {"aria-describedby", "aria-details"}) {
        const std::string list = collapseWhiteSpace(attributeText(node, attribute));
        for (std::size_t at = 0; at < list.size();) {
            const std::size_t end = std::min(list.find(' ', at), list.size());
            std::string id = list.substr(at, end - at);
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(std::move(id));
            at = end + 1;
        }
    }
    return ids;
}

// An element's text as a phrase: an image's is its alt text, in the reader's words.
std::string phraseText(xmlNode* node, const ContentTexts::ImageWords& image) {
    if (node->name != nullptr && xmlStrcasecmp(node->name, BAD_CAST "img") == 0) {
        const std::string alt = collapseWhiteSpace(attributeText(node, "alt"));
        return alt.empty() || !image ? alt : image(alt, !descriptionIds(node).empty());
    }
    return elementText(node);
}

// An element's text in runs of one language each, when something inside it says another
// language than `own`, its own; empty when all of it is in one, and for an element that holds
// blocks, whose phrases are those blocks (or the text beside them), each with runs of its own.
std::vector<ContentTexts::Element::Run> languageRuns(xmlNode* top, const std::string& own) {
    // Most elements say nothing of languages inside them: those are passed over at once.
    bool inner = false;
    for (xmlNode* at = nextElement(top, top); at != nullptr; at = nextElement(at, top)) {
        if (isTextBlock(at)) return {};
        inner = inner || xmlHasNsProp(at, BAD_CAST "lang", XML_XML_NAMESPACE) != nullptr ||
                xmlHasProp(at, BAD_CAST "lang") != nullptr ||
                xmlHasProp(at, BAD_CAST "xml:lang") != nullptr;
    }
    if (!inner) return {};
    std::vector<ContentTexts::Element::Run> runs;
    std::string text, language = own;
    const auto close = [&runs, &text, &language] {
        std::string words = collapseWhiteSpace(text);
        text.clear();
        if (words.empty()) return;
        // Punctuation alone (the full stop after a span) ends the run before it.
        const bool punctuation = std::none_of(words.begin(), words.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) ||
                   static_cast<unsigned char>(c) >= 0x80;
        });
        if (!runs.empty() && punctuation)
            runs.back().text += words;
        else if (!runs.empty() && runs.back().language == language)
            runs.back().text += ' ' + words;
        else
            runs.push_back({std::move(words), language});
    };
    eachText(top, [&](const xmlNode* in, const std::string& piece) {
        // White space between two runs changes nothing.
        if (piece.find_first_not_of(" \t\r\n") != std::string::npos) {
            std::string said = elementLanguage(const_cast<xmlNode*>(in));
            if (said != language) {
                close();
                language = std::move(said);
            }
        }
        text += piece;
    });
    close();
    if (std::all_of(runs.begin(), runs.end(),
                    [&own](const ContentTexts::Element::Run& run) { return run.language == own; }))
        return {};
    return runs;
}

// Where a link or note reference leads, as written (an href, or a DTBook reference's idref);
// none for an element that is neither.
std::optional<ContentTexts::Element::Link> linkOf(xmlNode* node) {
    if (node->type != XML_ELEMENT_NODE || node->name == nullptr) return std::nullopt;
    ContentTexts::Element::Link link;
    if (xmlStrcasecmp(node->name, BAD_CAST "a") == 0 && xmlHasProp(node, BAD_CAST "href"))
        link.href = collapseWhiteSpace(attributeText(node, "href"));
    else if (xmlStrcasecmp(node->name, BAD_CAST "noteref") == 0 ||
             xmlStrcasecmp(node->name, BAD_CAST "annoref") == 0)
        link.href = collapseWhiteSpace(attributeText(node, "idref"));
    else
        return std::nullopt;
    link.note = isNoteReference(node) || xmlStrcasecmp(node->name, BAD_CAST "annoref") == 0;
    return link;
}

// The links and note references inside an element's text, each where it stands in the text
// as elementText makes it (white space collapsed), the innermost where one holds another; none
// for an element that holds blocks, whose phrases are those blocks.
std::vector<ContentTexts::Element::Link> inlineLinks(xmlNode* top) {
    // Most elements hold none: those are passed over at once.
    bool any = false;
    for (xmlNode* at = nextElement(top, top); at != nullptr; at = nextElement(at, top)) {
        if (isTextBlock(at)) return {};
        any = any || linkOf(at).has_value();
    }
    if (!any) return {};
    std::vector<ContentTexts::Element::Link> links;
    std::string text;  // as collapseWhiteSpace makes it, so far
    bool space = false;
    const xmlNode* in = nullptr;  // the link the text so far ends in
    eachText(top, [&](const xmlNode* parent, const std::string& piece) {
        const xmlNode* link = nullptr;
        std::optional<ContentTexts::Element::Link> leads;
        for (const xmlNode* at = parent; at != nullptr && at != top; at = at->parent)
            if ((leads = linkOf(const_cast<xmlNode*>(at)))) {
                link = at;
                break;
            }
        for (const char c : piece) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
                space = true;
                continue;
            }
            if (space && !text.empty()) text += ' ';
            space = false;
            if (link != in) {
                in = link;
                if (leads) {
                    leads->begin = text.size();
                    links.push_back(*leads);
                }
            }
            text += c;
            if (in != nullptr) links.back().end = text.size();
        }
    });
    return links;
}

bool isImage(const xmlNode* node) {
    return node->name != nullptr && xmlStrcasecmp(node->name, BAD_CAST "img") == 0;
}

// Whether a child of an element holding blocks ends the text beside them, as the library reads
// it: a block, an element holding one, an image or markup around one.
bool endsLooseText(xmlNode* node, void*) {
    if (node->type != XML_ELEMENT_NODE || isHiddenElement(node)) return false;
    if (isTextBlock(node) || isImage(node)) return true;
    for (xmlNode* inner = nextElement(node, node); inner != nullptr;
         inner = nextElement(inner, node)) {
        if (!isTextBlock(inner) && !isImage(inner)) continue;
        bool hidden = false;
        for (const xmlNode* up = inner; up != node && !hidden; up = up->parent)
            hidden = isHiddenElement(up);
        if (!hidden) return true;
    }
    return false;
}

ContentTexts::Element elementOf(xmlNode* node) {
    ContentTexts::Element element;
    element.language = elementLanguage(node);
    element.runs = languageRuns(node, element.language);
    if (node->name != nullptr) element.name = lowerAscii(reinterpret_cast<const char*>(node->name));
    // Every element with an id passes here: its ancestors' names are compared where they are.
    const auto is = [](const xmlNode* at, const char* name) {
        return xmlStrcasecmp(at->name, BAD_CAST name) == 0;
    };
    for (xmlNode* at = node; at != nullptr && at->type == XML_ELEMENT_NODE; at = at->parent) {
        if (at->name == nullptr) continue;
        const xmlChar* name = at->name;
        if (element.headingLevel == 0 && (name[0] == 'h' || name[0] == 'H') && name[1] >= '1' &&
            name[1] <= '6' && name[2] == '\0')
            element.headingLevel = name[1] - '0';
        else if (is(at, "li"))
            element.listItem = true;
        else if (is(at, "td") || is(at, "th"))
            element.tableCell = true;
        else if (element.link.empty())
            if (const auto link = linkOf(at)) {
                element.link = link->href;
                element.linkIsNote = link->note;
            }
    }
    element.links = inlineLinks(node);
    element.describedBy = descriptionIds(node);
    // The details it is in, and whether by way of a summary of one.
    const xmlNode* summary = nullptr;
    for (xmlNode* at = node; at != nullptr && at->type == XML_ELEMENT_NODE; at = at->parent) {
        if (is(at, "summary")) summary = at;
        if (!is(at, "details")) continue;
        ContentTexts::Element::Details details;
        details.identity = attributeText(at, "id");
        if (details.identity.empty()) details.identity = "line " + std::to_string(xmlGetLineNo(at));
        details.open = xmlHasProp(at, BAD_CAST "open") != nullptr;
        details.summary = summary != nullptr && summary->parent == at;
        element.details.insert(element.details.begin(), std::move(details));
        summary = nullptr;
    }
    return element;
}

bool isPath(const std::string& fragment) {
    return fragment.rfind("epubcfi(", 0) == 0 && fragment.back() == ')';
}

// The element a place without an id names (epubcfi(/4/2/6): its steps down from the root, as
// the library read them); for an odd last step, the element that text stands in, with
// `looseAfter` the number of its element children the text comes after (else -1). Null when the
// steps lead nowhere.
xmlNode* elementAtPath(xmlDoc* document, const std::string& fragment, int* looseAfter) {
    *looseAfter = -1;
    xmlNode* node = document != nullptr ? xmlDocGetRootElement(document) : nullptr;
    const std::string steps = fragment.substr(8, fragment.size() - 9);
    for (std::size_t at = 0; node != nullptr && at < steps.size();) {
        if (steps[at] != '/') return nullptr;
        const std::size_t end = std::min(steps.find('/', at + 1), steps.size());
        const int step = std::atoi(steps.substr(at + 1, end - at - 1).c_str());
        if (step < 1) return nullptr;
        if (step % 2 != 0) {
            if (end != steps.size()) return nullptr;
            *looseAfter = step / 2;
            return node;
        }
        xmlNode* child = node->children;
        for (int seen = 0; child != nullptr; child = child->next)
            if (child->type == XML_ELEMENT_NODE && ++seen == step / 2) break;
        node = child;
        at = end;
    }
    return node;
}

}  // namespace

// How a content file is parsed, as a stream or whole: nothing fetched, nothing said.
constexpr int kContentOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                                XML_PARSE_IGNORE_ENC | XML_PARSE_NOCDATA | XML_PARSE_COMPACT;

// A content file read as far as the texts asked for so far: a well-formed file is read as a
// stream, element after element, and each element with an id leaves only its text behind, so
// that a section near the start of a large book needs only the start of its content file, and
// no document of it stays in memory. A file that is not well-formed XML is read whole as HTML.
struct ContentTexts::File {
    FileDescriptor source;  // a UTF-8 file, read from where it is
    std::string text;       // or the file decoded to UTF-8, in memory
    XmlTextReaderPtr reader;
    const ContentTexts::ImageWords* imageWords = nullptr;
    std::unordered_map<std::string, std::string> texts;  // id -> text, the first element with it
    std::unordered_map<std::string, ContentTexts::Element> elements;  // id -> what it is
    bool malformed = false;       // the stream met what is not XML
    bool standingOnNext = false;  // the reader moved past an element onto a node not yet looked at
    XmlDocPtr html;               // the whole file, when it is not XML
    std::unordered_map<std::string, xmlNode*> htmlIds;
    XmlDocPtr whole;  // the whole file, for places named by their path (epubcfi), and tables
    std::unordered_map<std::string, xmlNode*> wholeIds;  // in `whole`
    std::unordered_map<const xmlNode*, std::shared_ptr<const TextTable>> tables;
    std::string url;  // the file's file: URL, for the parser

    void keepTexts(xmlNode* top) {
        for (xmlNode* node = top; node != nullptr; node = nextElement(node, top)) {
            std::string scratch;
            const std::string_view id = attributeView(node, "id", scratch);
            if (!id.empty() && texts.find(std::string(id)) == texts.end()) {
                texts.emplace(id, phraseText(node, *imageWords));
                elements.emplace(id, elementOf(node));
            }
        }
    }

    // Reads the rest of the file at once, as a document: every text of it is kept, and the
    // stream ends. A file that is not well-formed is left to be read as HTML, as the stream
    // would have found.
    void readWhole() {
        if (!reader) return;
        reader.reset();
        standingOnNext = false;
        XmlDocPtr document;
        if (source.valid() && ::lseek(source.get(), 0, SEEK_SET) == 0)
            document.reset(xmlReadFd(source.get(), url.c_str(), "UTF-8", kContentOptions));
        else if (!source.valid() && text.size() <= INT_MAX)
            document.reset(xmlReadMemory(text.data(), static_cast<int>(text.size()), url.c_str(),
                                         "UTF-8", kContentOptions));
        if (!document) {
            malformed = true;
            return;
        }
        keepTexts(xmlDocGetRootElement(document.get()));
    }

    // Reads on until `id` has been read past; false at the end of the file (or an error).
    bool readUntil(const std::string& id) {
        for (bool kept = texts.find(id) != texts.end(); reader && !kept;) {
            const int moved = standingOnNext ? 1 : xmlTextReaderRead(reader.get());
            standingOnNext = false;
            if (moved != 1) {
                malformed = moved < 0;
                reader.reset();
                return false;
            }
            if (xmlTextReaderNodeType(reader.get()) != XML_READER_TYPE_ELEMENT) continue;
            const xmlNode* current = xmlTextReaderCurrentNode(reader.get());
            if (current == nullptr || xmlHasNsProp(current, BAD_CAST "id", nullptr) == nullptr)
                continue;
            // The element with all it holds, for its text and the ids inside it; then past it.
            xmlNode* element = xmlTextReaderExpand(reader.get());
            if (element == nullptr) {
                malformed = true;
                reader.reset();
                return false;
            }
            keepTexts(element);
            kept = texts.find(id) != texts.end();
            const int next = xmlTextReaderNext(reader.get());
            if (next != 1) {
                malformed = next < 0;
                reader.reset();
            }
            standingOnNext = next == 1;
        }
        return texts.find(id) != texts.end();
    }
};

ContentTexts::ContentTexts() = default;
ContentTexts::~ContentTexts() = default;

std::optional<std::string> ContentTexts::text(const std::string& textURL) {
    return text(textLocation(textURL));
}

std::optional<std::string> ContentTexts::text(const TextLocation& location) {
    return text(location, nullptr);
}

std::optional<std::string> ContentTexts::text(const TextLocation& location, Element* element) {
    return lookUp(location, element, false);
}

std::optional<std::string> ContentTexts::wholeFileText(const TextLocation& location) {
    return lookUp(location, nullptr, true);
}

std::optional<ContentTexts::Beside> ContentTexts::descriptionBeside(const TextLocation& image) {
    xmlNode* node = wholeElement(image);
    if (node == nullptr || !isImage(node)) return std::nullopt;
    xmlNode* next = node->next;
    while (next != nullptr && next->type != XML_ELEMENT_NODE) next = next->next;
    if (next == nullptr || isHiddenElement(next)) return std::nullopt;
    Beside beside;
    if (xmlStrcasecmp(next->name, BAD_CAST "details") == 0) {
        // What it holds but its summary.
        const SpeakingMath math(mathSpeaker_ ? &mathSpeaker_ : nullptr);
        for (xmlNode* child = next->children; child != nullptr; child = child->next) {
            if (child->type == XML_ELEMENT_NODE &&
                (xmlStrcasecmp(child->name, BAD_CAST "summary") == 0 || isHiddenElement(child)))
                continue;
            const std::string text =
                child->type == XML_ELEMENT_NODE
                    ? elementText(child)
                    : collapseWhiteSpace(reinterpret_cast<const char*>(
                          child->content != nullptr ? child->content : BAD_CAST ""));
            if (!text.empty()) beside.text += (beside.text.empty() ? "" : " ") + text;
        }
    } else if (xmlStrcasecmp(next->name, BAD_CAST "a") == 0) {
        beside.link = collapseWhiteSpace(attributeText(next, "href"));
    }
    if (beside.text.empty() && beside.link.empty()) return std::nullopt;
    return beside;
}

ContentTexts::File& ContentTexts::file(const std::string& path) {
    auto found = files_.find(path);
    if (found == files_.end()) {
        // A book reads from a few content files; a long reading through many keeps the recent.
        if (files_.size() >= 8) files_.clear();
        auto file = std::make_unique<File>();
        file->imageWords = &imageWords_;
        file->url = fileUrlFromPath(path);
        ++filesParsed_;
        // A file that says it is UTF-8 (as content files do) is read from the disc as far as it
        // is needed; any other is decoded whole first, by the charset rules of the library.
        file->source = openRegularFile(path);
        char head[1024];
        const ssize_t got =
            file->source.valid() ? ::pread(file->source.get(), head, sizeof head, 0) : -1;
        if (got > 0 && declaredCharset(std::string_view(head, static_cast<std::size_t>(got)),
                                       Markup::Html) == "utf-8") {
            file->reader.reset(
                xmlReaderForFd(file->source.get(), file->url.c_str(), "UTF-8", kContentOptions));
        } else {
            file->source = FileDescriptor();
            std::string bytes;
            if (readRegularFile(path, &bytes)) {
                file->text = decodeToUtf8(std::move(bytes), Markup::Html);
                // Well-formed XML is read as a stream; anything else whole, as HTML.
                if (file->text.size() <= INT_MAX)
                    file->reader.reset(
                        xmlReaderForMemory(file->text.data(), static_cast<int>(file->text.size()),
                                           file->url.c_str(), "UTF-8", kContentOptions));
            }
        }
        found = files_.emplace(path, std::move(file)).first;
    }
    return *found->second;
}

xmlNode* ContentTexts::wholeElement(const TextLocation& location) {
    File& file = this->file(location.file);
    // The whole document: what stands after an element, or a table with all its rows, is
    // there, where a stream has not read it yet or has let it go.
    xmlDoc* document = file.html ? file.html.get() : nullptr;
    if (document == nullptr) {
        if (!file.whole) file.whole = loadContentFile(location.file);
        document = file.whole.get();
    }
    if (document == nullptr) return nullptr;
    if (isPath(location.fragment)) {
        int looseAfter = -1;
        return elementAtPath(document, location.fragment, &looseAfter);
    }
    if (file.wholeIds.empty())
        for (xmlNode* at = xmlDocGetRootElement(document); at != nullptr;
             at = nextElement(at, asTop(document))) {
            std::string scratch;
            const std::string_view id = attributeView(at, "id", scratch);
            if (!id.empty()) file.wholeIds.emplace(id, at);
        }
    const auto found = file.wholeIds.find(location.fragment);
    return found != file.wholeIds.end() ? found->second : nullptr;
}

std::optional<ContentTexts::TableCell> ContentTexts::tableCellAt(const TextLocation& location) {
    xmlNode* node = wholeElement(location);
    File& file = this->file(location.file);
    const auto [cell, table] = cellAndTable(node);
    if (cell == nullptr) return std::nullopt;
    std::shared_ptr<const TextTable>& read = file.tables[table];
    if (!read) {
        const SpeakingMath math(mathSpeaker_ ? &mathSpeaker_ : nullptr);
        read = std::make_shared<const TextTable>(readTable(table));
    }
    for (std::size_t i = 0; i < read->cells.size(); ++i)
        if (read->cells[i].element == cell) return TableCell{read, static_cast<int>(i)};
    return std::nullopt;
}

std::optional<std::string> ContentTexts::lookUp(const TextLocation& location, Element* element,
                                                bool whole) {
    const SpeakingMath math(mathSpeaker_ ? &mathSpeaker_ : nullptr);
    const std::string& path = location.file;
    const std::string& fragment = location.fragment;
    File& file = this->file(path);
    // A place without an id: its element's steps down from the root, as the library read them;
    // an odd last step is the text that stands beside the blocks of the element before it (an
    // anonymous block), from that place between its children on.
    if (isPath(fragment)) {
        if (!file.whole) file.whole = loadContentFile(path);
        int looseAfter = -1;
        xmlNode* node = elementAtPath(file.whole.get(), fragment, &looseAfter);
        if (node == nullptr) return std::nullopt;
        if (element != nullptr) *element = elementOf(node);
        if (looseAfter < 0) return phraseText(node, imageWords_);
        xmlNode* first = node->children;
        for (int seen = 0; first != nullptr && seen < looseAfter; first = first->next)
            if (first->type == XML_ELEMENT_NODE) ++seen;
        return looseText(first, endsLooseText, nullptr);
    }
    if (file.html) {
        const auto found = file.htmlIds.find(fragment);
        if (found == file.htmlIds.end()) return std::nullopt;
        if (element != nullptr) *element = elementOf(found->second);
        return phraseText(found->second, imageWords_);
    }
    if (whole) file.readWhole();
    if (file.readUntil(fragment)) {
        if (element != nullptr) {
            const auto found = file.elements.find(fragment);
            if (found != file.elements.end()) *element = found->second;
        }
        return file.texts[fragment];
    }
    // The stream stopped: at the end of a well-formed file the id is not there; a file that is
    // not well-formed is read again, whole, as HTML (once).
    if (file.malformed && file.text.empty() && file.source.valid()) {
        std::string bytes;
        if (readRegularFile(path, &bytes)) file.text = decodeToUtf8(std::move(bytes), Markup::Html);
    }
    if (file.malformed && !file.text.empty() && (file.html = parseHtmlText(file.text, path))) {
        file.texts.clear();
        for (xmlNode* node = xmlDocGetRootElement(file.html.get()); node != nullptr;
             node = nextElement(node, asTop(file.html.get()))) {
            std::string scratch;
            const std::string_view id = attributeView(node, "id", scratch);
            if (!id.empty()) file.htmlIds.emplace(id, node);
        }
        file.text.clear();
        const auto found = file.htmlIds.find(fragment);
        if (found != file.htmlIds.end()) {
            if (element != nullptr) *element = elementOf(found->second);
            return phraseText(found->second, imageWords_);
        }
    }
    return std::nullopt;
}

}  // namespace orvalle
