#include "epub_book.h"

#include "disc_paths.h"
#include "file_names.h"
#include "file_reading.h"
#include "structures.h"
#include "xml_loading.h"

#include <quillo/quillo_cd_manager.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

namespace fs = std::filesystem;

namespace quillo {

namespace {

// A path as lexically_normal() writes it; one that is so already (the usual case: the entries'
// links are resolved) is handed back as it is, without being taken apart.
std::string lexicallyNormal(std::string path) {
    const std::string_view view = path;
    const bool normal = view.find("//") == std::string_view::npos &&
                        view.find("/./") == std::string_view::npos &&
                        view.find("/../") == std::string_view::npos && view != "." &&
                        view != ".." && view.substr(0, 2) != "./" && view.substr(0, 3) != "../" &&
                        !(view.size() >= 2 && view.substr(view.size() - 2) == "/.") &&
                        !(view.size() >= 3 && view.substr(view.size() - 3) == "/..");
    return normal ? path : fs::path(path).lexically_normal().string();
}

// Font obfuscation (IDPF's and Adobe's) hides fonts, not the book: such a book is read.
constexpr const char* kFontObfuscation[] = {"http://www.idpf.org/2008/embedding",
                                            "http://ns.adobe.com/pdf/enc#RC"};

// A package's and a navigation document's names, in any case.
bool named(const xmlNode* node, const char* name) {
    return isElement(node, name, true);
}

xmlNode* child(xmlNode* parent, const char* name) {
    return childElement(parent, name, true);
}

// White space trimmed from both ends, in place.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The kind of a nav element: "toc", "page-list", "landmarks" or something else.
bool navIs(xmlNode* nav, const char* type, const char* role) {
    return hasToken(epubType(nav), type) || hasToken(attributeText(nav, "role"), role);
}

// The package named by the container: its first rootfile of the package media type (else its
// first rootfile), inside the folder.
std::optional<std::string> packageOf(const std::string& root, std::string* problem) {
    const std::optional<std::string> container =
        confineToDisc(root, (fs::path(root) / "META-INF" / "container.xml").string());
    XmlDocPtr doc = container ? loadXmlFile(*container) : nullptr;
    if (!doc) {
        *problem = "This EPUB book has no readable container (META-INF/container.xml).";
        return std::nullopt;
    }
    std::string chosen;
    for (xmlNode* node = xmlDocGetRootElement(doc.get()); node != nullptr;
         node = nextElement(node, asTop(doc.get()))) {
        if (!named(node, "rootfile")) continue;
        const std::string path = attributeText(node, "full-path");
        if (path.empty()) continue;
        if (attributeText(node, "media-type") == "application/oebps-package+xml") {
            chosen = path;
            break;
        }
        if (chosen.empty()) chosen = path;
    }
    // full-path is relative to the folder, not to META-INF.
    const std::optional<DiscLocation> where =
        chosen.empty() ? std::nullopt
                       : resolveOnDisc(root, (fs::path(root) / "mimetype").string(), chosen);
    std::error_code error;
    if (!where || !fs::is_regular_file(where->path, error)) {
        *problem = "This EPUB book's container names no package file inside the book.";
        return std::nullopt;
    }
    return where->path;
}

// Whether encryption.xml encrypts anything but fonts.
bool encryptsContent(const std::string& root) {
    const std::optional<std::string> path =
        confineToDisc(root, (fs::path(root) / "META-INF" / "encryption.xml").string());
    std::error_code error;
    if (path && !fs::exists(*path, error)) return false;
    // One that leads out of the book, or cannot be read: what it hides cannot be known.
    XmlDocPtr doc = path ? loadXmlFile(*path) : nullptr;
    if (!doc) return true;
    for (xmlNode* node = xmlDocGetRootElement(doc.get()); node != nullptr;
         node = nextElement(node, asTop(doc.get()))) {
        if (!named(node, "EncryptionMethod") || !named(node->parent, "EncryptedData")) continue;
        const std::string algorithm = collapseWhiteSpace(attributeText(node, "Algorithm"));
        if (std::find(std::begin(kFontObfuscation), std::end(kFontObfuscation), algorithm) ==
            std::end(kFontObfuscation))
            return true;
    }
    return false;
}

struct Item {
    std::string path;
    std::string overlay;   // the id of its media overlay
    std::string type;      // its media type
    std::string fallback;  // the id of the item that stands in for it where it cannot be read
};

// Whether a media type is one a reading system reads as a content document.
bool isContentDocument(std::string_view type) {
    return type.empty() || type == "application/xhtml+xml" || type == "image/svg+xml" ||
           type == "text/html" || type == "application/x-dtbook+xml" ||
           type == "text/x-oeb1-document";
}

// What an entry says when the book gives no readable document for it.
constexpr const char* kCannotBeRead = "This part of the book cannot be read here.";

// The ids of a content document in document order, scanned from its bytes without building a
// tree: enough to place pages and sections of one document among each other.
std::unordered_map<std::string, std::size_t> idOrder(const std::string& path) {
    std::unordered_map<std::string, std::size_t> order;
    std::string bytes;
    if (!readRegularFile(path, &bytes)) return order;
    for (std::size_t at = bytes.find("id="); at != std::string::npos;
         at = bytes.find("id=", at + 3)) {
        const char before = at > 0 ? bytes[at - 1] : ' ';
        if (before != ' ' && before != '\t' && before != '\n' && before != '\r') continue;
        const std::size_t open = at + 3;
        if (open >= bytes.size() || (bytes[open] != '"' && bytes[open] != '\'')) continue;
        const std::size_t close = bytes.find(bytes[open], open + 1);
        if (close == std::string::npos) break;
        order.emplace(bytes.substr(open + 1, close - open - 1), order.size());
    }
    return order;
}

// `text` with its white space collapsed, copied as it is when it has none (a link mostly).
std::string withSpaceCollapsed(std::string_view text) {
    for (const char c : text)
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f')
            return collapseWhiteSpace(std::string(text));
    return std::string(text);
}

// The entries of one nav element: each list item's link, with the item's depth in the nested
// lists as its level.
void readNavList(xmlNode* nav, const std::string& navUrl, bool pages,
                 std::vector<PackageEntry>& out) {
    for (xmlNode* node = nextElement(nav, nav); node != nullptr; node = nextElement(node, nav)) {
        // Each element keeps the depth of list items above it in _private (libxml2 leaves it to
        // its user): one step from its parent, however deep a hostile file nests.
        const xmlNode* parent = node->parent;
        std::uintptr_t depth =
            parent != nav && parent != nullptr && parent->type == XML_ELEMENT_NODE
                ? reinterpret_cast<std::uintptr_t>(parent->_private)
                : 0;
        if (named(node, "li")) ++depth;
        node->_private = reinterpret_cast<void*>(depth);
        // A list item's link is an entry; a label without one only groups the items below it.
        if (depth == 0 || !named(node, "a") || !named(parent, "li")) continue;
        PackageEntry entry;
        // A label of images alone is named by their alt text, else its aria-label or title.
        entry.title = accessibleName(node);
        std::string scratch;
        const std::string href = withSpaceCollapsed(attributeView(node, "href", scratch));
        if (!href.empty() && !isAbsoluteReference(href)) entry.link = resolveUrl(navUrl, href);
        if (pages) {
            entry.pageKind = pageNormal;
        } else {
            entry.level = static_cast<int>(std::min<std::uintptr_t>(depth, 6));
        }
        out.push_back(std::move(entry));
    }
}

// The first heading of a content document, for a book without navigation.
std::string firstHeading(const std::string& path) {
    XmlDocPtr doc = loadContentFile(path);
    if (!doc) return {};
    for (xmlNode* node = xmlDocGetRootElement(doc.get()); node != nullptr;
         node = nextElement(node, asTop(doc.get()))) {
        if (node->name != nullptr && (node->name[0] == 'h' || node->name[0] == 'H') &&
            node->name[1] >= '1' && node->name[1] <= '6' && node->name[2] == '\0') {
            std::string text = elementText(node);
            if (!text.empty()) return text;
        }
    }
    for (xmlNode* node = xmlDocGetRootElement(doc.get()); node != nullptr;
         node = nextElement(node, asTop(doc.get())))
        if (named(node, "title")) return elementText(node);
    return {};
}

}  // namespace

PackageBook readEpubBook(const BookFiles& files) {
    PackageBook book;
    book.format = PackageBook::Format::Epub3;
    book.root = files.folder;
    const std::string& root = files.folder;
    const std::optional<std::string> packagePath = packageOf(root, &book.problem);
    if (!packagePath) return book;
    book.packagePath = *packagePath;
    XmlDocPtr package = loadXmlFile(*packagePath);
    xmlNode* top = package ? xmlDocGetRootElement(package.get()) : nullptr;
    if (!named(top, "package")) {
        book.problem = "This EPUB book's package file cannot be read.";
        return book;
    }
    if (attributeText(top, "version").rfind('2', 0) == 0) book.format = PackageBook::Format::Epub2;

    // Metadata.
    readDublinCore(top, child(top, "metadata"), book, [&book](xmlNode* node) {
        if (named(node, "creator")) {
            if (std::string creator = elementText(node); !creator.empty())
                book.creators.push_back(std::move(creator));
        } else if (named(node, "meta")) {
            const std::string property = attributeText(node, "property");
            const bool whole = attributeText(node, "refines").empty();
            if (property == "media:duration" && whole)
                book.totalTime = elementText(node);
            else if (property == "media:narrator" && book.narrator.empty())
                book.narrator = elementText(node);
            else if (property == "rendition:layout" && whole)
                book.fixedLayout = elementText(node) == "pre-paginated";
        }
    });
    if (book.title.empty()) book.title = fs::path(root).filename().string();

    if (encryptsContent(root)) {
        book.problem = book.title + " is protected and cannot be read here.";
        return book;
    }

    // Manifest: items that lead out of the book are left out. Their paths are kept as written
    // (joined to the package's folder): each file is confined to the book, following links, when
    // it is read, so that opening a book of thousands of files reads none of them.
    const fs::path packageFolder = fs::path(*packagePath).parent_path();
    const std::string packageFolderSlash = packageFolder.string() + '/';
    const auto usual = [](std::string_view name) {
        for (const char c : name)
            if (c == '#' || c == '\\') return false;
        return name.find("//") == std::string_view::npos && isPlainRelativePath(name);
    };
    const auto written = [&](std::string_view given) -> std::optional<std::string> {
        // The usual name (no dot segment, escape or fragment) joins the package's folder, which
        // is inside the book: nothing to judge.
        if (usual(given)) {
            std::string joined;
            joined.reserve(packageFolderSlash.size() + given.size());
            joined.append(packageFolderSlash).append(given);
            return joined;
        }
        std::string href(given);
        std::replace(href.begin(), href.end(), '\\', '/');
        if (href.empty() || isAbsoluteReference(href)) return std::nullopt;
        const std::string decoded = percentDecode(splitFragment(href).first);
        if (decoded.empty() || decoded.find('\0') != std::string::npos) return std::nullopt;
        std::string joined = (packageFolder / decoded).lexically_normal().string();
        if (!isInsideLexically(root, joined)) return std::nullopt;
        return joined;
    };
    std::unordered_map<std::string, Item> manifest;
    std::string navPath;
    if (xmlNode* list = child(top, "manifest")) {
        for (xmlNode* node = list->children; node != nullptr; node = node->next) {
            if (!named(node, "item")) continue;
            // Attributes read in place (a package of thousands of items is read at opening).
            std::string scratch;
            std::optional<std::string> where =
                written(trimmed(attributeView(node, "href", scratch)));
            if (!where) continue;
            if (navPath.empty() &&
                hasToken(trimmed(attributeView(node, "properties", scratch)), "nav"))
                navPath = *where;
            if (book.ncxPath.empty() &&
                trimmed(attributeView(node, "media-type", scratch)) == "application/x-dtbncx+xml")
                book.ncxPath = *where;
            Item item{std::move(*where),
                      std::string(trimmed(attributeView(node, "media-overlay", scratch))),
                      std::string(trimmed(attributeView(node, "media-type", scratch))),
                      std::string(trimmed(attributeView(node, "fallback", scratch)))};
            manifest.emplace(attributeView(node, "id", scratch), std::move(item));
        }
    }

    // Spine: the content documents in reading order; the linear ones' overlays are read on.
    xmlNode* spine = child(top, "spine");
    if (spine == nullptr) {
        book.problem = "This EPUB book has no reading order (its package has no spine).";
        return book;
    }
    if (book.ncxPath.empty())
        if (const auto toc = manifest.find(attributeText(spine, "toc")); toc != manifest.end())
            book.ncxPath = toc->second.path;
    // Views of the manifest's paths, which stay put while it lives.
    std::vector<std::string_view> documents;  // every spine document, linear or not, once
    std::unordered_map<std::string_view, std::size_t> spineIndex;
    std::unordered_set<std::string_view> readOn;
    // How the spine lists each of `documents`: linear, not (linear="no"), or both.
    constexpr unsigned char kLinear = 1, kNonLinear = 2;
    std::vector<unsigned char> listedAs;
    bool anyNonLinear = false;
    std::unordered_set<std::string_view> unreadable;  // spine items with nothing to read
    std::unordered_map<std::string_view, std::string_view> standIns;  // item -> its fallback
    std::vector<std::string_view> nonLinearOverlays;
    std::string_view firstLinear;
    spineIndex.reserve(manifest.size());
    readOn.reserve(manifest.size());
    for (xmlNode* ref = spine->children; ref != nullptr; ref = ref->next) {
        if (!named(ref, "itemref")) continue;
        std::string scratch;
        const auto item = manifest.find(std::string(attributeView(ref, "idref", scratch)));
        if (item == manifest.end()) continue;
        // An item that is no content document is read through the first of its fallbacks that
        // is one; with none, nothing of it is read.
        const Item* chosen = &item->second;
        for (int hops = 0; chosen != nullptr && !isContentDocument(chosen->type); ++hops) {
            const auto fallback = hops < 32 ? manifest.find(chosen->fallback) : manifest.end();
            chosen = fallback != manifest.end() ? &fallback->second : nullptr;
        }
        if (chosen == nullptr) {
            unreadable.insert(item->second.path);
            continue;
        }
        const std::string_view path = chosen->path;
        if (chosen != &item->second) standIns.emplace(item->second.path, path);
        // A document the spine lists again is read again where it stands.
        const auto [at, added] = spineIndex.emplace(path, documents.size());
        const bool again = !added;
        if (added) {
            documents.push_back(path);
            listedAs.push_back(0);
        }
        const bool linear = attributeView(ref, "linear", scratch) != "no";
        listedAs[at->second] |= linear ? kLinear : kNonLinear;
        anyNonLinear = anyNonLinear || !linear;
        if (linear && firstLinear.empty()) firstLinear = path;
        const auto overlay = manifest.find(chosen->overlay);
        if (chosen->overlay.empty() || overlay == manifest.end()) {
            if (!again) book.spokenDocuments.push_back(chosen->path);
            if (linear)
                book.readingOrder.push_back(chosen->path);
            else if (!again)
                book.nonLinear.push_back(chosen->path);
            continue;
        }
        if (!again) book.overlays.emplace_back(chosen->path, overlay->second.path);
        // An overlay that times several documents in a row is read once for them.
        if (linear && (readOn.insert(overlay->second.path).second || again))
            book.readingOrder.push_back(overlay->second.path);
        else if (!linear)
            nonLinearOverlays.push_back(overlay->second.path);
    }
    // An overlay read on for another document is no part of its own.
    for (const std::string_view overlay : nonLinearOverlays)
        if (readOn.count(overlay) == 0) book.nonLinear.emplace_back(overlay);

    // The files read now are confined to the book first.
    const auto onDisc = [&](const std::string& path) {
        return path.empty() ? std::string() : confineToDisc(root, path).value_or(std::string());
    };
    navPath = onDisc(navPath);
    book.ncxPath = onDisc(book.ncxPath);

    // Navigation: the navigation document, else the NCX, else the spine.
    std::vector<PackageEntry> sections, pages;
    if (XmlDocPtr nav = navPath.empty() ? nullptr : loadContentFile(navPath)) {
        book.navigationRead = true;
        const std::string navUrl = fileUrlFromPath(navPath);
        for (xmlNode* node = xmlDocGetRootElement(nav.get()); node != nullptr;
             node = nextElement(node, asTop(nav.get()))) {
            if (!named(node, "nav")) continue;
            if (navIs(node, "toc", "doc-toc") && sections.empty()) {
                readNavList(node, navUrl, false, sections);
            } else if (navIs(node, "page-list", "doc-pagelist") && pages.empty()) {
                readNavList(node, navUrl, true, pages);
            } else if (navIs(node, "landmarks", "directory") && book.bodyMatter.empty()) {
                for (xmlNode* a = nextElement(node, node); a != nullptr; a = nextElement(a, node))
                    if (named(a, "a") && hasToken(epubType(a), "bodymatter")) {
                        const std::string href = collapseWhiteSpace(attributeText(a, "href"));
                        if (!href.empty() && !isAbsoluteReference(href))
                            book.bodyMatter = resolveUrl(navUrl, href);
                        break;
                    }
            }
        }
    }
    // What each entry leads to, known once the entries are: a part read only when the reader
    // goes there, a document read through its fallback, one that cannot be read; and an entry of
    // its own for what the reading order holds before the first entry.
    const auto finish = [&] {
        std::size_t first = documents.size();          // the first document an entry reads
        std::unordered_set<std::string> reachedParts;  // non-linear ones an entry leads to
        // A book whose spine is read as it stands (the usual) marks no entry: the entries are
        // looked at only until one reads the first document.
        const bool marks = !standIns.empty() || !unreadable.empty() || anyNonLinear;
        const auto firstAt = spineIndex.find(firstLinear);
        const std::size_t firstLinearAt =
            firstAt != spineIndex.end() ? firstAt->second : documents.size();
        for (PackageEntry& entry : book.entries) {
            if (!marks && first <= firstLinearAt) break;
            auto [url, fragment] = splitFragment(entry.link);
            const std::optional<std::string> path = pathFromFileUrl(url);
            if (!path) continue;
            const std::string lexical = lexicallyNormal(std::move(*path));
            std::string_view document = lexical;
            if (const auto standIn = standIns.find(lexical); standIn != standIns.end()) {
                document = standIn->second;
                entry.link = fileUrlFromPath(std::string(document));
                if (!fragment.empty()) entry.link += '#' + fragment;
            } else if (unreadable.count(lexical) != 0) {
                entry.problem = kCannotBeRead;
                continue;
            }
            const auto at = spineIndex.find(document);
            if (at == spineIndex.end()) continue;
            if (listedAs[at->second] == kNonLinear) {
                entry.linear = false;
                reachedParts.emplace(document);
                continue;
            }
            first = std::min(first, at->second);
        }
        // A part read only when the reader goes there that no entry leads to (one behind a link
        // alone) has an entry of its own at the end, so that a link or the reader can reach it.
        constexpr std::size_t kNamedParts = 64;  // parts named by their heading, the rest by file
        std::size_t named = 0;
        for (std::size_t i = 0; i < documents.size(); ++i) {
            const std::string_view document = documents[i];
            if (listedAs[i] != kNonLinear || reachedParts.count(std::string(document)) != 0)
                continue;
            PackageEntry part;
            const std::string path(document);
            if (named++ < kNamedParts) part.title = firstHeading(onDisc(path));
            if (part.title.empty()) part.title = fs::path(path).stem().string();
            part.link = fileUrlFromPath(path);
            part.level = 1;
            part.linear = false;
            book.entries.push_back(std::move(part));
        }
        if (firstLinear.empty() || first <= spineIndex[firstLinear]) return;
        const std::string document(firstLinear);
        PackageEntry start;
        start.title = firstHeading(onDisc(document));
        if (start.title.empty()) start.title = "Start";
        start.link = fileUrlFromPath(document);
        start.level = 1;
        book.entries.insert(book.entries.begin(), std::move(start));
    };
    if (sections.empty() && !book.ncxPath.empty()) {
        if (XmlDocPtr ncx = loadXmlFile(book.ncxPath)) {
            book.navigationRead = true;
            readNcxNavigation(ncx.get(), fileUrlFromPath(book.ncxPath), book);
            finish();
            return book;  // the NCX places its pages itself
        }
    }
    if (sections.empty()) {
        // No navigation at all: each spine document is a section, titled by its first heading.
        for (const std::string_view view : documents) {
            const std::string document(view);
            PackageEntry entry;
            entry.title = firstHeading(onDisc(document));
            if (entry.title.empty()) entry.title = fs::path(document).stem().string();
            entry.link = fileUrlFromPath(document);
            entry.level = 1;
            sections.push_back(std::move(entry));
        }
    }

    if (!pages.empty()) addSkippable(book, "pagenumber", true);
    if (pages.empty()) {
        book.entries = std::move(sections);
        finish();
        return book;
    }
    // Pages among sections, in reading order: by spine document, and within a document that
    // holds both, by where their ids stand in it. Links outside the spine go last.
    struct Placed {
        PackageEntry entry;
        std::size_t document;
        std::string path;
        std::string fragment;
    };
    std::vector<Placed> placed;
    std::unordered_set<std::string> sectionDocuments, pageDocuments;
    auto place = [&](std::vector<PackageEntry>& list, std::unordered_set<std::string>& seen) {
        for (PackageEntry& entry : list) {
            const auto [url, fragment] = splitFragment(entry.link);
            const std::string path = pathFromFileUrl(url).value_or(std::string());
            const auto at = spineIndex.find(path);
            seen.insert(path);
            placed.push_back({std::move(entry),
                              at != spineIndex.end() ? at->second : documents.size(), path,
                              percentDecode(fragment)});
        }
    };
    place(sections, sectionDocuments);
    const std::size_t sectionCount = placed.size();
    place(pages, pageDocuments);
    std::unordered_map<std::string, std::unordered_map<std::string, std::size_t>> orders;
    for (const std::string& path : sectionDocuments)
        if (pageDocuments.count(path) != 0 && !path.empty()) orders[path] = idOrder(onDisc(path));
    auto position = [&](const Placed& p) -> std::size_t {
        if (p.fragment.empty()) return 0;  // the document's start
        const auto order = orders.find(p.path);
        if (order == orders.end()) return 0;
        const auto at = order->second.find(p.fragment);
        return at != order->second.end() ? at->second + 1 : 0;
    };
    // Sections keep their own order among themselves, as do pages: a merge by document and
    // place in it, sections first where both start at one place.
    std::vector<Placed> merged;
    merged.reserve(placed.size());
    std::size_t s = 0, p = sectionCount;
    while (s < sectionCount || p < placed.size()) {
        bool takeSection = p >= placed.size();
        if (!takeSection && s < sectionCount) {
            const Placed& a = placed[s];
            const Placed& b = placed[p];
            takeSection =
                a.document != b.document ? a.document < b.document : position(a) <= position(b);
        }
        merged.push_back(std::move(placed[takeSection ? s++ : p++]));
    }
    for (Placed& entry : merged) book.entries.push_back(std::move(entry.entry));
    finish();
    return book;
}

}  // namespace quillo
