#include "package_book.h"

#include "disc_paths.h"
#include "file_names.h"
#include "xml_loading.h"

#include <quillo/quillo_cd_manager.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace fs = std::filesystem;

namespace quillo {

namespace {

constexpr const char* kNcxMediaType = "application/x-dtbncx+xml";

bool named(const xmlNode* node, const char* name) {
    return isElement(node, name);
}

bool namedIgnoringCase(const xmlNode* node, const char* name) {
    return isElement(node, name, true);
}

xmlNode* child(xmlNode* parent, const char* name) {
    return childElement(parent, name);
}

// The first element below `top` (document order) with this local name; null when none.
xmlNode* descendant(xmlDoc* doc, xmlNode* top, const char* name) {
    const xmlNode* limit = top != nullptr ? top : asTop(doc);
    for (xmlNode* node = top != nullptr ? nextElement(top, limit) : xmlDocGetRootElement(doc);
         node != nullptr; node = nextElement(node, limit))
        if (named(node, name)) return node;
    return nullptr;
}

std::string trimmed(const std::string& text) {
    return collapseWhiteSpace(text);
}

// A label: navLabel/text of an NCX point or target.
std::string labelOf(xmlNode* point) {
    xmlNode* text = child(child(point, "navLabel"), "text");
    return text != nullptr ? elementText(text) : std::string();
}

std::optional<std::int64_t> playOrderOf(xmlNode* point) {
    const std::string text = trimmed(attributeText(point, "playOrder"));
    if (text.empty() || text.size() > 12 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::strtoll(text.c_str(), nullptr, 10);
}

struct Placed {
    PackageEntry entry;
    std::optional<std::int64_t> playOrder;
};

// The navMap's points and the pageList's targets in play order: by playOrder when every one has
// a number; otherwise the points alone, in document order, as pages cannot be placed among them.
}  // namespace

void readDublinCore(xmlNode* top, xmlNode* metadata, PackageBook& book,
                    const std::function<void(xmlNode*)>& other) {
    const std::string uniqueId = attributeText(top, "unique-identifier");
    std::string firstIdentifier;
    for (xmlNode* node = metadata != nullptr ? nextElement(metadata, metadata) : nullptr;
         node != nullptr; node = nextElement(node, metadata)) {
        if (namedIgnoringCase(node, "title") && book.title.empty()) {
            book.title = elementText(node);
        } else if (namedIgnoringCase(node, "language") && book.language.empty()) {
            book.language = elementText(node);
        } else if (namedIgnoringCase(node, "identifier")) {
            if (firstIdentifier.empty()) firstIdentifier = elementText(node);
            if (!uniqueId.empty() && attributeText(node, "id") == uniqueId &&
                book.identifier.empty())
                book.identifier = elementText(node);
        } else {
            other(node);
        }
    }
    if (book.identifier.empty()) book.identifier = firstIdentifier;
}

void readNcxNavigation(xmlDoc* ncx, const std::string& ncxUrl, PackageBook& book) {
    xmlNode* root = xmlDocGetRootElement(ncx);
    if (root == nullptr) return;
    auto linkOf = [&](xmlNode* point) {
        xmlNode* content = child(point, "content");
        const std::string src =
            content != nullptr ? trimmed(attributeText(content, "src")) : std::string();
        return src.empty() ? std::string() : resolveUrl(ncxUrl, src);
    };
    std::vector<Placed> points;
    if (xmlNode* navMap = descendant(ncx, nullptr, "navMap")) {
        // Each navPoint's depth is kept in its _private (libxml2 leaves it to its user): a point
        // finds its depth from its parent in one step, however deep a hostile file nests them.
        for (xmlNode* node = nextElement(navMap, navMap); node != nullptr;
             node = nextElement(node, navMap)) {
            const xmlNode* parent = node->parent;
            std::uintptr_t depth =
                parent != navMap && parent != nullptr && parent->type == XML_ELEMENT_NODE
                    ? reinterpret_cast<std::uintptr_t>(parent->_private)
                    : 0;
            if (named(node, "navPoint")) {
                ++depth;
                PackageEntry entry;
                entry.title = labelOf(node);
                entry.link = linkOf(node);
                entry.level = static_cast<int>(std::min<std::uintptr_t>(depth, 6));
                points.push_back({std::move(entry), playOrderOf(node)});
            }
            node->_private = reinterpret_cast<void*>(depth);
        }
    }
    std::vector<Placed> pages;
    if (xmlNode* pageList = descendant(ncx, nullptr, "pageList")) {
        for (xmlNode* node = nextElement(pageList, pageList); node != nullptr;
             node = nextElement(node, pageList)) {
            if (!named(node, "pageTarget")) continue;
            PackageEntry entry;
            entry.title = labelOf(node);
            if (entry.title.empty()) entry.title = trimmed(attributeText(node, "value"));
            entry.link = linkOf(node);
            const std::string type = trimmed(attributeText(node, "type"));
            entry.pageKind = equalsIgnoringCase(type, "front")     ? pageFront
                             : equalsIgnoringCase(type, "special") ? pageSpecial
                                                                   : pageNormal;
            pages.push_back({std::move(entry), playOrderOf(node)});
        }
    }
    const auto numbered = [](const Placed& placed) { return placed.playOrder.has_value(); };
    if (!pages.empty() && std::all_of(points.begin(), points.end(), numbered) &&
        std::all_of(pages.begin(), pages.end(), numbered)) {
        points.insert(points.end(), std::make_move_iterator(pages.begin()),
                      std::make_move_iterator(pages.end()));
        std::stable_sort(points.begin(), points.end(), [](const Placed& a, const Placed& b) {
            return *a.playOrder < *b.playOrder;
        });
    }
    for (Placed& placed : points) book.entries.push_back(std::move(placed.entry));
    // The structures a reader may pass over, and whether each is read by default.
    if (xmlNode* head = descendant(ncx, nullptr, "head")) {
        for (xmlNode* node = nextElement(head, head); node != nullptr;
             node = nextElement(node, head)) {
            if (!named(node, "smilCustomTest")) continue;
            const char* kind = kindOfBookStruct(trimmed(attributeText(node, "bookStruct")));
            const std::string id = trimmed(attributeText(node, "id"));
            if (kind == nullptr) continue;
            if (!id.empty()) book.customTests.emplace(id, kind);
            addSkippable(book, kind, trimmed(attributeText(node, "defaultState")) != "false");
        }
    }
    if (!pages.empty()) addSkippable(book, "pagenumber", true);
}

void addSkippable(PackageBook& book, const std::string& kind, bool read) {
    for (const auto& [known, on] : book.skippable)
        if (known == kind) return;
    book.skippable.emplace_back(kind, read);
}

namespace {

// The head's meta content with this name; empty when none.
std::string metaContent(xmlDoc* doc, const char* name) {
    for (xmlNode* node = xmlDocGetRootElement(doc); node != nullptr;
         node = nextElement(node, asTop(doc)))
        if (named(node, "meta") && attributeText(node, "name") == name)
            return trimmed(attributeText(node, "content"));
    return {};
}

bool isNcxName(const std::string& path) {
    return path.size() > 4 &&
           equalsIgnoringCase(std::string_view(path).substr(path.size() - 4), ".ncx");
}

// The NCX beside the package on the disc: the one named like it, else the first by name; empty
// when there is none.
std::string ncxBeside(const std::string& root, const std::string& packagePath) {
    const std::filesystem::path package(packagePath);
    std::vector<std::string> found;
    std::error_code error;
    for (std::filesystem::directory_iterator it(package.parent_path(), error), end;
         !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code entryError;
        if (!isNcxName(name) || !it->is_regular_file(entryError)) continue;
        if (equalsIgnoringCase(it->path().stem().string(), package.stem().string())) {
            found.assign(1, it->path().string());
            break;
        }
        found.push_back(it->path().string());
    }
    if (found.empty()) return {};
    std::sort(found.begin(), found.end());
    return confineToDisc(root, found.front()).value_or(std::string());
}

}  // namespace

std::optional<PackageBook> readPackageBook(const std::string& root,
                                           const std::string& packagePath) {
    XmlDocPtr package = loadXmlFile(packagePath);
    xmlNode* top = package ? xmlDocGetRootElement(package.get()) : nullptr;
    if (!named(top, "package")) return std::nullopt;

    // The manifest: id -> on-disc path and media type; items leading out of the disc are left out.
    struct Item {
        std::string path;
        std::string mediaType;
    };
    std::unordered_map<std::string, Item> manifest;
    std::string namedNcx;  // the first item whose name ends in .ncx
    PackageBook book;
    book.root = root;
    book.packagePath = packagePath;
    if (xmlNode* list = child(top, "manifest")) {
        for (xmlNode* item = list->children; item != nullptr; item = item->next) {
            if (!named(item, "item")) continue;
            const std::optional<DiscLocation> where =
                resolveOnDisc(root, packagePath, trimmed(attributeText(item, "href")));
            if (!where) continue;
            const std::string mediaType = trimmed(attributeText(item, "media-type"));
            manifest.emplace(attributeText(item, "id"), Item{where->path, mediaType});
            if (book.ncxPath.empty() && equalsIgnoringCase(mediaType, kNcxMediaType))
                book.ncxPath = where->path;
            if (namedNcx.empty() && isNcxName(where->path)) namedNcx = where->path;
        }
    }
    // Real books do not all list their NCX as such: it may be named by the spine's toc, listed
    // with another media type, or only lie beside the package.
    xmlNode* spine = child(top, "spine");
    if (book.ncxPath.empty() && spine != nullptr) {
        if (const auto toc = manifest.find(attributeText(spine, "toc")); toc != manifest.end())
            book.ncxPath = toc->second.path;
    }
    if (book.ncxPath.empty()) book.ncxPath = namedNcx;
    if (book.ncxPath.empty()) book.ncxPath = ncxBeside(root, packagePath);
    if (book.ncxPath.empty()) return std::nullopt;

    if (spine != nullptr) {
        for (xmlNode* ref = spine->children; ref != nullptr; ref = ref->next) {
            if (!named(ref, "itemref")) continue;
            const auto item = manifest.find(attributeText(ref, "idref"));
            if (item != manifest.end() &&
                equalsIgnoringCase(item->second.mediaType, "application/smil") &&
                std::find(book.readingOrder.begin(), book.readingOrder.end(), item->second.path) ==
                    book.readingOrder.end())
                book.readingOrder.push_back(item->second.path);
        }
    }

    // Dublin Core in the metadata, whatever its prefix, case or nesting (dc-metadata or not).
    readDublinCore(top, child(top, "metadata"), book, [&book](xmlNode* node) {
        if (named(node, "meta") && attributeText(node, "name") == "dtb:totalTime")
            book.totalTime = trimmed(attributeText(node, "content"));
    });

    XmlDocPtr ncx = loadXmlFile(book.ncxPath);
    xmlNode* ncxTop = ncx ? xmlDocGetRootElement(ncx.get()) : nullptr;
    if (ncxTop == nullptr) return book;
    book.navigationRead = true;
    readNcxNavigation(ncx.get(), fileUrlFromPath(book.ncxPath), book);
    if (book.title.empty())
        if (xmlNode* text = child(child(ncxTop, "docTitle"), "text"))
            book.title = elementText(text);
    if (book.identifier.empty()) book.identifier = metaContent(ncx.get(), "dtb:uid");
    if (book.language.empty()) {
        XmlCharPtr lang(xmlNodeGetLang(ncxTop));
        if (lang) book.language = trimmed(reinterpret_cast<const char*>(lang.get()));
    }
    return book;
}

std::optional<PackageBook> findPackageBook(const std::string& root) {
    return findPackageBook(bookFilesIn(root));
}

std::optional<PackageBook> findPackageBook(const BookFiles& root) {
    for (const std::string& candidate : root.packages) {
        // A link in the root that leads out of the disc is not the disc's package.
        const std::optional<std::string> onDisc = confineToDisc(root.folder, candidate);
        if (!onDisc) continue;
        if (std::optional<PackageBook> book = readPackageBook(root.folder, *onDisc)) return book;
    }
    return std::nullopt;
}

}  // namespace quillo
