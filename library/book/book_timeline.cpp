#include "book_timeline.h"

#include "clock_values.h"
#include "disc_paths.h"
#include "file_names.h"
#include "xml_loading.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>

namespace fs = std::filesystem;

namespace quillo {

namespace {

// How many later sections are looked at for the one that ends a section whose next section
// starts before it (a badly ordered navigation file).
constexpr std::size_t kLookAhead = 64;

bool named(const xmlNode* node, const char* name) {
    return node->name != nullptr && xmlStrEqual(node->name, BAD_CAST name);
}

// How many parsed SMIL files are kept: a long book read through parses each once and keeps the
// recent ones; one gone is parsed again if a section needs it.
constexpr std::size_t kKeptFiles = 64;

// The clip-begin (SMIL 1.0) or clipBegin (SMIL 2.0) attribute, and their ends.
std::string_view clockAttribute(xmlNode* element, const char* smil1, const char* smil2,
                                std::string& scratch) {
    const std::string_view value = attributeView(element, smil1, scratch);
    return value.empty() ? attributeView(element, smil2, scratch) : value;
}

// master.smil in the disc's root, whatever its case; empty when there is none.
std::string masterSmil(const std::string& root) {
    std::error_code error;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        if (equalsIgnoringCase(it->path().filename().string(), "master.smil") &&
            it->is_regular_file(error))
            return it->path().string();
    }
    return {};
}

// The on-disc path of a SMIL file that a file: URL names; nullopt when it is not on the disc.
std::optional<std::string> smilPathOf(const std::string& root, const std::string& url) {
    const std::optional<std::string> path = pathFromFileUrl(url);
    if (!path) return std::nullopt;
    return confineToDisc(root, *path);
}

// Whether `node` is `ancestor` or inside it.
bool within(const xmlNode* node, const xmlNode* ancestor) {
    for (; node != nullptr; node = node->parent)
        if (node == ancestor) return true;
    return false;
}

std::string linkTarget(const std::string& root, const std::string& path, std::string_view href);

// The marked structures open at a point of a walk in document order: what a phrase there is
// part of.
class OpenStructures {
  public:
    OpenStructures(std::string root, std::string path)
        : root_(std::move(root)), path_(std::move(path)) {}

    // The walk has come to `node`, marked as `mark`.
    void enter(xmlNode* node, StructureMark mark) {
        reach(node);
        if (!mark.marked()) return;
        ++count_;
        std::string line;
        if (mark.escape != nullptr) {
            // An overlay's structure is known by the element of the text it reads
            // (epub:textref), where it names one: read in two parts, it is still one structure;
            // else by its place in this file.
            std::string identity = linkTarget(root_, path_, epubAttribute(node, "textref"));
            if (identity.empty()) identity = path_ + '#' + std::to_string(count_);
            line = std::string(mark.escape) + ' ' + identity;
        }
        open_.push_back({node, mark.skip, std::move(line)});
    }
    // The walk is at `node` (or inside it): the structures it is not in are closed.
    void reach(const xmlNode* node) {
        while (!open_.empty() && !within(node, open_.back().node)) open_.pop_back();
    }
    // The innermost skippable kind.
    const char* skip() const {
        for (auto structure = open_.rbegin(); structure != open_.rend(); ++structure)
            if (structure->skip != nullptr) return structure->skip;
        return nullptr;
    }
    // The escapable structures, outermost first, one a line: the innermost few, however deep a
    // file nests them.
    std::string chain() const {
        constexpr std::size_t kDeepest = 8;
        std::vector<const std::string*> lines;
        for (auto structure = open_.rbegin(); structure != open_.rend() && lines.size() < kDeepest;
             ++structure)
            if (!structure->line.empty()) lines.push_back(&structure->line);
        std::string joined;
        for (auto line = lines.rbegin(); line != lines.rend(); ++line)
            joined += (joined.empty() ? "" : "\n") + **line;
        return joined;
    }
    // Whether the innermost escapable structure is `node` itself.
    bool innermostIs(const xmlNode* node) const {
        for (auto structure = open_.rbegin(); structure != open_.rend(); ++structure)
            if (!structure->line.empty()) return structure->node == node;
        return false;
    }

  private:
    struct Open {
        const xmlNode* node;
        const char* skip;
        std::string line;  // "kind identity"; empty when it cannot be left
    };
    std::string root_;
    std::string path_;
    std::vector<Open> open_;
    std::size_t count_ = 0;
};

// Whether `lines` holds `line` as one of its lines.
bool hasLine(std::string_view lines, std::string_view line) {
    std::size_t at = 0;
    while (at <= lines.size()) {
        const std::size_t end = std::min(lines.find('\n', at), lines.size());
        if (lines.substr(at, end - at) == line) return true;
        at = end + 1;
    }
    return false;
}

// The index of `chain` among `chains`, added unless it is the last one (pars in a row mostly
// share theirs); -1 for no chain.
int chainIndex(std::vector<std::string>& chains, std::string chain) {
    if (chain.empty()) return -1;
    if (chains.empty() || chains.back() != chain) chains.push_back(std::move(chain));
    return static_cast<int>(chains.size() - 1);
}

// `href` in the file at `path`, as a location: the file on the disc, '#', the fragment.
std::string linkTarget(const std::string& root, const std::string& path, std::string_view href) {
    const std::size_t hash = href.find('#');
    if (hash == std::string_view::npos) return {};
    const std::string_view file = href.substr(0, hash);
    std::string target;
    if (file.empty()) {
        target = path;
    } else if (const auto found = resolveOnDisc(root, path, std::string(file))) {
        target = found->path;
    } else {
        return {};
    }
    return target + '#' + percentDecode(href.substr(hash + 1));
}

}  // namespace

BookTimeline::BookTimeline(std::string root, std::vector<std::string> links,
                           std::vector<std::string> readingOrder)
    : root_(std::move(root)), links_(std::move(links)), readingOrder_(std::move(readingOrder)) {}

void BookTimeline::ParNames::keepParsBelow(std::size_t count) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [count](const auto& entry) { return entry.second >= count; }),
                   entries_.end());
}

void BookTimeline::ParNames::index() {
    // Sorted by hash, then by place: no name is compared, and of equal names the first comes
    // first.
    const std::hash<std::string_view> hash;
    order_.clear();
    order_.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i)
        order_.emplace_back(hash(entries_[i].first), static_cast<std::uint32_t>(i));
    std::sort(order_.begin(), order_.end());
}

std::optional<std::size_t> BookTimeline::ParNames::find(std::string_view name) const {
    const std::size_t wanted = std::hash<std::string_view>()(name);
    for (auto at = std::lower_bound(order_.begin(), order_.end(),
                                    std::pair<std::size_t, std::uint32_t>(wanted, 0));
         at != order_.end() && at->first == wanted; ++at)
        if (entries_[at->second].first == name) return entries_[at->second].second;
    return std::nullopt;
}

void BookTimeline::setOverlays(std::vector<std::pair<std::string, std::string>> overlays) {
    overlayOf_.reserve(overlayOf_.size() + overlays.size());
    overlayUsers_.reserve(overlayUsers_.size() + overlays.size());
    for (auto& [document, overlay] : overlays) {
        const auto [at, added] = overlayOf_.try_emplace(std::move(document));
        if (!added) continue;
        ++overlayUsers_[overlay];
        at->second = std::move(overlay);
    }
}

void BookTimeline::setSpokenDocuments(const std::vector<std::string>& documents) {
    spoken_.insert(documents.begin(), documents.end());
}

void BookTimeline::setNonLinear(const std::vector<std::string>& files) {
    nonLinear_.insert(files.begin(), files.end());
}

std::size_t BookTimeline::addFile(std::string path, bool inOrder) {
    files_.emplace_back();
    File& added = files_.back();
    added.spoken = !spoken_.empty() && spoken_.count(path) != 0;
    added.inOrder = inOrder && (nonLinear_.empty() || nonLinear_.count(path) == 0);
    added.path = std::move(path);
    return files_.size() - 1;
}

std::optional<std::size_t> BookTimeline::fileIndex(const std::string& path, bool addWhenMissing) {
    const auto found = fileOfPath_.find(path);
    if (found != fileOfPath_.end()) return found->second;
    if (!addWhenMissing) return std::nullopt;
    // A file found outside the book's order (one master.smil leaves out) is read after the
    // others; one of a part read only when the reader goes there is never read on into.
    const std::size_t added = addFile(path, true);
    fileOfPath_.emplace(path, added);
    return added;
}

void BookTimeline::orderFiles() {
    if (ordered_) return;
    ordered_ = true;
    // master.smil names the files in reading order; without it, the navigation file's first
    // link to each file places it, and the links are looked at only as far as a section needs.
    // A book that gives its own order (a DAISY 3 spine) is read in that order.
    files_.reserve(readingOrder_.size());
    fileOfPath_.reserve(readingOrder_.size());
    // Its files are the timeline's own from here on: each path moves into its file. A file the
    // order names again is read again there; a link into it leads to its first place.
    for (std::string& path : readingOrder_) {
        fileOfPath_.try_emplace(path, files_.size());
        addFile(std::move(path), true);
    }
    std::vector<std::string>().swap(readingOrder_);
    if (!files_.empty()) {
        byLinks_ = false;
        return;
    }
    if (const std::string master = masterSmil(root_); !master.empty()) {
        if (XmlDocPtr doc = loadXmlFile(master)) {
            const std::string base = fileUrlFromPath(master);
            for (xmlNode* node = xmlDocGetRootElement(doc.get()); node != nullptr;
                 node = nextElement(node, asTop(doc.get()))) {
                if (!named(node, "ref")) continue;
                const std::string src = attributeText(node, "src");
                if (src.empty() || isAbsoluteReference(src)) continue;
                if (auto path = smilPathOf(root_, resolveUrl(base, src))) fileIndex(*path, true);
            }
        }
    }
    byLinks_ = files_.empty();
}

bool BookTimeline::orderLinksThrough(std::size_t last) {
    if (!byLinks_) return false;
    const std::size_t known = files_.size();
    for (; linksOrdered_ <= last && linksOrdered_ < links_.size(); ++linksOrdered_) {
        const std::string url = splitFragment(links_[linksOrdered_]).first;
        if (url == previousUrl_) continue;  // consecutive links into one file are the usual case
        previousUrl_ = url;
        if (const auto& path = smilPath(url)) fileIndex(*path, true);
    }
    return files_.size() > known;
}

bool BookTimeline::orderNextFile() {
    // The links are read on until one names a file not yet placed.
    const std::size_t known = files_.size();
    while (byLinks_ && linksOrdered_ < links_.size() && files_.size() == known)
        orderLinksThrough(linksOrdered_);
    return files_.size() > known;
}

BookTimeline::File& BookTimeline::parsed(std::size_t file) {
    File& found = files_[file];
    if (!found.parsed) {
        if (recent_.size() >= kKeptFiles) {
            File& oldest = files_[recent_.front()];
            recent_.pop_front();
            std::string path = std::move(oldest.path);
            const bool spoken = oldest.spoken;
            const bool inOrder = oldest.inOrder;
            oldest = File{};
            oldest.path = std::move(path);
            oldest.spoken = spoken;
            oldest.inOrder = inOrder;
        }
        found.parsed = true;
        ++filesParsed_;
        recent_.push_back(file);
        // An EPUB's files are named as its package writes them; each is judged once it is read.
        if (const std::optional<std::string> onDisc = confineToDisc(root_, found.path)) {
            if (found.spoken)
                parseSpoken(found, *onDisc);
            else
                parse(found, *onDisc);
        }
    }
    return found;
}

void BookTimeline::parse(File& file, const std::string& path) {
    XmlDocPtr doc = loadXmlFile(path);
    if (!doc) return;
    // Sources repeat (most clips of a file name one audio file, most files one content file):
    // each is resolved once for the book, against the folder of the file that names it.
    std::unordered_map<std::string, std::size_t> audioOfSource;
    const std::string folder = fs::path(path).parent_path().string() + '\n';
    std::string lastTextSource;
    const std::optional<DiscLocation>* lastText = nullptr;
    const xmlNode* top = asTop(doc.get());
    OpenStructures structures(root_, path);
    xmlNode* lastParNode = nullptr;
    for (xmlNode* node = xmlDocGetRootElement(doc.get()); node != nullptr;
         node = nextElement(node, top)) {
        // Each element carries the number of the par it belongs to (0: none) in _private, which
        // libxml2 leaves to its user: a child finds its par through its parent in one step, however
        // deep the file nests.
        const xmlNode* parent = node->parent;
        std::uintptr_t par = parent != nullptr && parent->type == XML_ELEMENT_NODE
                                 ? reinterpret_cast<std::uintptr_t>(parent->_private)
                                 : 0;
        const bool isPar = named(node, "par");
        if (isPar || named(node, "seq")) {
            structures.enter(node, smilMark(node, customTests_));
        }
        if (isPar) {
            file.pars.emplace_back();
            par = file.pars.size();
            Par& added = file.pars.back();
            added.skip = structures.skip();
            added.chain = chainIndex(file.chains, structures.chain());
            added.ownStructure = structures.innermostIs(node);
            // A DAISY 2.02 footnote follows the par that refers to it.
            std::string required;
            if (added.skip != nullptr && std::string_view(added.skip) == "note" &&
                !attributeView(node, "system-required", required).empty() && par >= 2 &&
                lastParNode != nullptr && xmlPreviousElementSibling(node) == lastParNode) {
                Par& reference = file.pars[par - 2];
                if (reference.skip == nullptr && !reference.notePar) {
                    reference.skip = "noteref";
                    reference.notePar = par - 1;
                }
            }
            lastParNode = node;
        }
        node->_private = reinterpret_cast<void*>(par);
        std::string scratch;
        if (par == 0) {
            // A structure outside any par (a note's seq) is named by its first par.
            if (named(node, "seq"))
                if (const std::string_view id = attributeView(node, "id", scratch); !id.empty())
                    file.parOfId.add(std::string(id), file.pars.size());
            continue;
        }
        Par& owner = file.pars[par - 1];

        if (const std::string_view id = attributeView(node, "id", scratch); !id.empty())
            file.parOfId.add(std::string(id), par - 1);
        // A note reference's link to its note.
        if (named(node, "a") && owner.skip != nullptr &&
            std::string_view(owner.skip) == "noteref" && owner.noteLink.empty())
            owner.noteLink = linkTarget(root_, path, attributeView(node, "href", scratch));
        if (named(node, "text") && owner.text.empty()) {
            const std::string_view src = attributeView(node, "src", scratch);
            const std::size_t hash = src.find('#');
            const std::string_view location = src.substr(0, hash);
            // Consecutive texts name one content file: the last one resolved serves again.
            if (!lastText || location != lastTextSource) {
                lastTextSource.assign(location);
                auto cached = resolved_.find(folder + lastTextSource);
                if (cached == resolved_.end())
                    cached = resolved_
                                 .emplace(folder + lastTextSource,
                                          resolveOnDisc(root_, path, lastTextSource))
                                 .first;
                lastText = &cached->second;
            }
            if (*lastText) {
                owner.text = (*lastText)->path;
                if (hash != std::string_view::npos)
                    owner.text.append("#").append(percentDecode(src.substr(hash + 1)));
                file.parOfText.add(owner.text, par - 1);
            }
        } else if (named(node, "audio")) {
            owner.namesAudio = true;
            const std::string src(attributeView(node, "src", scratch));
            auto cached = audioOfSource.find(src);
            if (cached == audioOfSource.end()) {
                auto audio = resolved_.find(folder + src);
                if (audio == resolved_.end())
                    audio = resolved_.emplace(folder + src, resolveOnDisc(root_, path, src)).first;
                file.audioPaths.push_back(audio->second ? audio->second->path : std::string());
                cached = audioOfSource.emplace(src, file.audioPaths.size() - 1).first;
            }
            if (file.audioPaths[cached->second].empty()) continue;  // refused: not on the disc
            std::string beginScratch, endScratch;
            const std::string_view beginText =
                clockAttribute(node, "clip-begin", "clipBegin", beginScratch);
            const std::string_view endText =
                clockAttribute(node, "clip-end", "clipEnd", endScratch);
            const std::optional<double> begin =
                beginText.empty() ? 0.0 : parseClockValue(beginText);
            const std::optional<double> end =
                endText.empty() ? std::nullopt : parseClockValue(endText);
            if (!begin || (!endText.empty() && !end) || (end && *end < *begin)) {
                ++owner.unreadable;
                continue;
            }
            if (end && *end == *begin) continue;  // nothing to hear
            // A par's clips are its audio elements in document order, none nested between.
            if (owner.clipCount == 0) owner.firstClip = file.clips.size();
            if (owner.firstClip + owner.clipCount == file.clips.size()) {
                file.clips.push_back({cached->second, *begin, end});
                ++owner.clipCount;
            }
        }
    }
    // An overlay's note reference links to its note in the text it reads: each content document
    // that holds one is read once here.
    std::unordered_map<std::string, XmlDocPtr> documents;
    for (Par& par : file.pars) {
        if (par.skip == nullptr || std::string_view(par.skip) != "noteref" ||
            !par.noteLink.empty() || par.text.empty())
            continue;
        const auto [document, id] = splitFragment(par.text);
        auto loaded = documents.find(document);
        if (loaded == documents.end())
            loaded = documents.emplace(document, loadContentFile(document)).first;
        if (!loaded->second) continue;
        xmlNode* reference = elementById(loaded->second.get(), id);
        for (xmlNode* node = reference; node != nullptr; node = nextElement(node, reference)) {
            std::string scratch;
            const std::string_view href = attributeView(node, "href", scratch);
            if (href.empty()) continue;
            par.noteLink = linkTarget(root_, document, href);
            par.noteInText = true;
            break;
        }
    }
    // A structure after the last par names none.
    file.parOfId.keepParsBelow(file.pars.size());
    file.parOfId.index();
    file.parOfText.index();
}

namespace {

// What a content document read aloud keeps of each element in _private (libxml2 leaves it to its
// user): its place among its parent's element children, and these marks.
constexpr std::uintptr_t kHoldsBlock = 1;  // a block, or an element holding one, is inside it
constexpr std::uintptr_t kInRun = 2;       // it is (in) the inline markup of an anonymous block
constexpr std::uintptr_t kHidden = 4;      // it is (in) what no reader is given
constexpr int kMarkBits = 3;

std::uintptr_t marksOf(const xmlNode* node) {
    return node != nullptr && node->type == XML_ELEMENT_NODE
               ? reinterpret_cast<std::uintptr_t>(node->_private)
               : 0;
}

bool isImage(const xmlNode* node) {
    return node->name != nullptr && xmlStrcasecmp(node->name, BAD_CAST "img") == 0;
}

// Whether `node`, a child of an element holding blocks, ends the text that stands beside them:
// a block, an element holding one, or an image (read by its alt text as a phrase of its own)
// or markup around one.
bool endsLooseText(xmlNode* node, void*) {
    if (node->type != XML_ELEMENT_NODE || (marksOf(node) & kHidden) != 0) return false;
    if (isTextBlock(node) || (marksOf(node) & kHoldsBlock) != 0 || isImage(node)) return true;
    for (xmlNode* inner = nextElement(node, node); inner != nullptr;
         inner = nextElement(inner, node))
        if (isImage(inner) && (marksOf(inner) & kHidden) == 0) return true;
    return false;
}

// An anonymous block of an element holding blocks: where it starts, and the child that ends it
// (null: the element's end).
struct LooseRun {
    xmlNode* first;
    xmlNode* before;
    std::size_t gap;  // its place as EPUB CFI counts places between element children: odd
    // The place among the element children of the child that ends it; past them all for none.
    std::uintptr_t beforePlace;
};

std::vector<LooseRun> looseRuns(xmlNode* holder) {
    std::vector<LooseRun> runs;
    std::size_t elements = 0;
    xmlNode* first = nullptr;
    std::size_t gap = 1;
    for (xmlNode* node = holder->children;; node = node->next) {
        const bool ends = node == nullptr || endsLooseText(node, nullptr);
        if (ends) {
            if (first != nullptr && !looseText(first, endsLooseText, nullptr).empty())
                runs.push_back(
                    {first, node, gap, node != nullptr ? marksOf(node) >> kMarkBits : UINTPTR_MAX});
            first = nullptr;
        } else if (first == nullptr && node->type != XML_COMMENT_NODE &&
                   node->type != XML_PI_NODE) {
            first = node;
            gap = elements * 2 + 1;
        }
        if (node == nullptr) break;
        if (node->type == XML_ELEMENT_NODE) {
            ++elements;
            if (!ends) node->_private = reinterpret_cast<void*>(marksOf(node) | kInRun);
        }
    }
    return runs;
}

}  // namespace

void BookTimeline::parseSpoken(File& file, const std::string& path) {
    XmlDocPtr doc = loadContentFile(path);
    xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (root == nullptr) return;
    // Each element's place among its parent's element children and its marks, kept in _private.
    root->_private = reinterpret_cast<void*>(isHiddenElement(root) ? kHidden : 0);
    for (xmlNode* node = nextElement(root, root); node != nullptr; node = nextElement(node, root)) {
        std::uintptr_t place = 1;
        for (xmlNode* before = node->prev; before != nullptr; before = before->prev)
            if (before->type == XML_ELEMENT_NODE) {
                place = (marksOf(before) >> kMarkBits) + 1;
                break;
            }
        const bool hidden = (marksOf(node->parent) & kHidden) != 0 || isHiddenElement(node);
        node->_private = reinterpret_cast<void*>((place << kMarkBits) | (hidden ? kHidden : 0));
        if (hidden || !isTextBlock(node)) continue;
        for (xmlNode* up = node->parent; up != nullptr && up != root->parent; up = up->parent) {
            if (up->type != XML_ELEMENT_NODE) break;
            const std::uintptr_t marks = marksOf(up);
            if (marks & kHoldsBlock) break;  // and so is every block above it
            up->_private = reinterpret_cast<void*>(marks | kHoldsBlock);
        }
    }
    const auto cfi = [&](xmlNode* node) {
        std::vector<std::uintptr_t> steps;
        for (; node != nullptr && node != root; node = node->parent)
            steps.push_back((marksOf(node) >> kMarkBits) * 2);
        std::string out = "epubcfi(";
        for (auto step = steps.rbegin(); step != steps.rend(); ++step)
            out += '/' + std::to_string(*step);
        return out;
    };
    const auto nameOf = [&](xmlNode* node) {
        std::string scratch;
        const std::string_view id = attributeView(node, "id", scratch);
        return path + '#' + (id.empty() ? cfi(node) + ')' : std::string(id));
    };
    if (xmlStrcasecmp(root->name, BAD_CAST "svg") == 0) {
        // A drawing: its title, then its text in document order, else its description.
        std::vector<xmlNode*> read;
        xmlNode* description = nullptr;
        for (xmlNode* node = root->children; node != nullptr; node = node->next) {
            if (node->type != XML_ELEMENT_NODE || (marksOf(node) & kHidden) != 0) continue;
            if (read.empty() && xmlStrcasecmp(node->name, BAD_CAST "title") == 0)
                read.push_back(node);
            else if (description == nullptr && xmlStrcasecmp(node->name, BAD_CAST "desc") == 0)
                description = node;
        }
        const std::size_t titles = read.size();
        for (xmlNode* node = nextElement(root, root); node != nullptr;
             node = nextElement(node, root))
            if ((marksOf(node) & kHidden) == 0 && xmlStrcasecmp(node->name, BAD_CAST "text") == 0)
                read.push_back(node);
        if (read.size() == titles && description != nullptr) read.push_back(description);
        for (xmlNode* node : read) {
            if (elementText(node).empty()) continue;
            Par par;
            par.text = nameOf(node);
            file.pars.push_back(std::move(par));
            file.parOfText.add(file.pars.back().text, file.pars.size() - 1);
            std::string scratch;
            if (const std::string_view id = attributeView(node, "id", scratch); !id.empty())
                file.parOfId.add(std::string(id), file.pars.size() - 1);
        }
        file.parOfId.index();
        file.parOfText.index();
        return;
    }
    // Ids name the phrase they are in, else the next one (a section holding paragraphs).
    std::vector<std::pair<std::string, std::size_t>> ids;
    xmlNode* lastPhrase = nullptr;
    OpenStructures structures(root_, path);
    const auto addPhrase = [&](std::string text, xmlNode* from, xmlNode* until) {
        Par par;
        par.text = std::move(text);
        par.skip = structures.skip();
        par.chain = chainIndex(file.chains, structures.chain());
        // The first note reference in the phrase (the nodes from `from` up to `until`) leads to
        // its note.
        for (xmlNode* top = from; top != until && par.noteLink.empty(); top = top->next) {
            if (top->type != XML_ELEMENT_NODE) continue;
            for (xmlNode* inner = top; inner != nullptr && par.noteLink.empty();
                 inner = nextElement(inner, top)) {
                if (!isNoteReference(inner)) continue;
                std::string scratch;
                par.noteLink = linkTarget(root_, path, attributeView(inner, "href", scratch));
                par.noteInText = true;
            }
        }
        file.pars.push_back(std::move(par));
        file.parOfText.add(file.pars.back().text, file.pars.size() - 1);
    };
    // The elements holding blocks that the walk is in, each with its anonymous blocks not yet
    // read: each is read in its place, before the child that ends it, or once the walk leaves.
    struct Holder {
        xmlNode* node;
        std::vector<LooseRun> runs;
        std::size_t next = 0;
    };
    std::vector<Holder> holders;
    const auto readRuns = [&](Holder& holder, const xmlNode* upTo) {
        for (; holder.next < holder.runs.size(); ++holder.next) {
            const LooseRun& run = holder.runs[holder.next];
            // Runs before `upTo` only: a later one waits for its own child.
            if (upTo != nullptr && run.beforePlace > (marksOf(upTo) >> kMarkBits)) break;
            structures.reach(holder.node);
            addPhrase(path + '#' + cfi(holder.node) + '/' + std::to_string(run.gap) + ')',
                      run.first, run.before);
        }
    };
    const auto leaveHoldersFor = [&](xmlNode* node) {
        while (!holders.empty() && (node == nullptr || !within(node, holders.back().node))) {
            readRuns(holders.back(), nullptr);
            holders.pop_back();
        }
        if (node != nullptr && !holders.empty() && node->parent == holders.back().node)
            readRuns(holders.back(), node);
    };
    for (xmlNode* node = root; node != nullptr; node = nextElement(node, root)) {
        const std::uintptr_t marks = marksOf(node);
        if (marks & kHidden) continue;
        std::string scratch;
        const std::string_view id = attributeView(node, "id", scratch);
        // Inside the inline markup of an anonymous block: part of that phrase, read whole.
        if ((marks & kInRun) == 0 && (marksOf(node->parent) & kInRun) != 0)
            node->_private = reinterpret_cast<void*>(marks | kInRun);
        if (marksOf(node) & kInRun) {
            if (!id.empty()) ids.emplace_back(id, file.pars.size());
            continue;
        }
        bool inLast = false;
        for (xmlNode* up = node; lastPhrase != nullptr && up != nullptr; up = up->parent)
            if (up == lastPhrase) {
                inLast = true;
                break;
            }
        if (!id.empty()) ids.emplace_back(id, inLast ? file.pars.size() - 1 : file.pars.size());
        if (inLast) continue;
        leaveHoldersFor(node);
        if (!id.empty()) ids.back().second = file.pars.size();
        structures.enter(node, textMark(node));
        if (marks & kHoldsBlock) {
            holders.push_back({node, looseRuns(node)});
            continue;
        }
        // An image outside any phrase is one, read by its alt text.
        if (isImage(node)) {
            if (collapseWhiteSpace(attributeText(node, "alt")).empty()) continue;
        } else if (!isTextBlock(node) || elementText(node).empty()) {
            continue;
        }
        addPhrase(nameOf(node), node, node->next);
        file.pars.back().ownStructure = structures.innermostIs(node);
        lastPhrase = node;
        if (!id.empty()) ids.back().second = file.pars.size() - 1;
    }
    leaveHoldersFor(nullptr);
    for (auto& [id, par] : ids)
        if (par < file.pars.size()) file.parOfId.add(std::move(id), par);
    file.parOfId.index();
    file.parOfText.index();
}

const std::optional<std::string>& BookTimeline::smilPath(const std::string& url) {
    auto found = pathOfUrl_.find(url);
    if (found == pathOfUrl_.end()) found = pathOfUrl_.emplace(url, smilPathOf(root_, url)).first;
    return found->second;
}

std::optional<BookTimeline::Position> BookTimeline::locate(std::size_t section) {
    if (section >= links_.size()) return std::nullopt;
    orderLinksThrough(section);
    const auto [url, fragment] = splitFragment(links_[section]);
    std::string name;  // the file as the reading order names it
    if (readsOverlays()) {
        // An EPUB's package names its files as written, and its links name them the same way.
        if (const std::optional<std::string> written = pathFromFileUrl(url)) {
            const std::string lexical = fs::path(*written).lexically_normal().string();
            if (const auto overlay = overlayOf_.find(lexical); overlay != overlayOf_.end()) {
                const std::optional<std::string>& document = smilPath(url);
                if (!document) return std::nullopt;
                return locateInOverlay(overlay->second, *document, percentDecode(fragment));
            }
            if (spoken_.count(lexical) != 0) name = lexical;
        }
    }
    if (name.empty()) {
        const std::optional<std::string>& path = smilPath(url);
        if (!path) return std::nullopt;
        name = *path;
    }
    if (spoken_.count(name) != 0 && fragment.empty()) {
        const std::size_t file = *fileIndex(name, true);
        if (parsed(file).pars.empty()) return std::nullopt;
        return Position{file, 0};
    }
    // A file that master.smil leaves out is still read, after the others.
    const std::optional<std::size_t> file = fileIndex(name, true);
    const File& smil = parsed(*file);
    const std::optional<std::size_t> par = smil.parOfId.find(percentDecode(fragment));
    if (!par) return std::nullopt;
    return Position{*file, *par};
}

std::optional<BookTimeline::Position> BookTimeline::locateInOverlay(const std::string& overlay,
                                                                    const std::string& document,
                                                                    const std::string& id) {
    const std::size_t file = *fileIndex(overlay, true);
    // A link to a whole document starts its overlay, which times that document alone: known
    // without reading it (the section before this one ends there without reading on).
    if (id.empty() && !files_[file].parsed && overlayUsers_[overlay] == 1) return Position{file, 0};
    const File& smil = parsed(file);
    if (id.empty()) {
        // The document's first par.
        for (std::size_t par = 0; par < smil.pars.size(); ++par) {
            const std::string& text = smil.pars[par].text;
            if (text.compare(0, document.size(), document) == 0 &&
                (text.size() == document.size() || text[document.size()] == '#'))
                return Position{file, par};
        }
        return std::nullopt;
    }
    if (const auto par = smil.parOfText.find(document + '#' + id)) return Position{file, *par};
    // The linked element has no par of its own (a section holding paragraphs that do): the first
    // element from it on, in the document's order, that has one.
    XmlDocPtr doc = loadContentFile(document);
    if (!doc) return std::nullopt;
    xmlNode* from = elementById(doc.get(), id);
    for (xmlNode* node = from; node != nullptr; node = nextElement(node, asTop(doc.get()))) {
        const std::string nodeId = attributeText(node, "id");
        if (nodeId.empty()) continue;
        if (const auto par = smil.parOfText.find(document + '#' + nodeId))
            return Position{file, *par};
    }
    return std::nullopt;
}

SectionTimeline BookTimeline::section(std::size_t index) {
    SectionTimeline result;
    noteBudget_ = kSectionNoteClips;
    orderFiles();
    const std::optional<Position> start = locate(index);
    if (!start) return result;
    // A section of the reading order is ended by the next one there; a section of a part read
    // only when the reader goes there, by the next one in its file.
    const bool inOrder = files_[start->file].inOrder;
    const auto endsThis = [&](const Position& found) {
        return inOrder ? files_[found.file].inOrder : found.file == start->file;
    };
    std::optional<Position> end;
    bool last = inOrder;  // no section of the reading order starts after this one
    for (std::size_t next = index + 1; next < links_.size(); ++next) {
        if (next > index + kLookAhead) {
            last = false;
            break;
        }
        const std::optional<Position> found = locate(next);
        if (!found) continue;
        if (*found == *start && next == index + 1) return result;  // the next section starts here
        if (!endsThis(*found)) continue;
        if (*start < *found) {
            end = found;
            break;
        }
    }
    // Nor one before it in the list (a navigation file out of order): the last section in
    // reading order reads on to the book's end, through what no entry names (back matter).
    for (std::size_t before = index; last && !end && before > 0 && index - before < kLookAhead;) {
        const std::optional<Position> found = locate(--before);
        if (found && files_[found->file].inOrder && *start < *found) last = false;
    }
    if (!end && !last) end = Position{start->file, parsed(start->file).pars.size()};
    // A section within one file: its clips counted first, so that the list is made once.
    if (end && end->file == start->file) {
        const File& file = parsed(start->file);
        std::size_t count = 0;
        for (std::size_t par = start->par; par < end->par && par < file.pars.size(); ++par)
            count += file.pars[par].clipCount +
                     (!file.pars[par].namesAudio && !file.pars[par].text.empty() ? 1 : 0);
        result.clips.reserve(count);
    }

    for (Position at = *start; !end || at < *end;) {
        // Reading on passes over the parts read only when the reader goes there.
        if (at.file != start->file && !files_[at.file].inOrder) {
            at = Position{at.file + 1, 0};
            if (at.file >= files_.size() && !orderNextFile()) break;
            continue;
        }
        File& file = parsed(at.file);
        if (at.par >= file.pars.size()) {
            at = Position{at.file + 1, 0};
            if (at.file >= files_.size() && !orderNextFile()) break;
            continue;
        }
        result.unreadable += file.pars[at.par].unreadable;
        appendClips(at.file, at.par, result.clips, true);
        ++at.par;
    }
    return result;
}

void BookTimeline::appendClips(std::size_t fileAt, std::size_t parAt,
                               std::vector<TimelineClip>& clips, bool withNote) {
    const std::size_t first = clips.size();
    bool refers = false;  // to a note
    {
        const File& file = parsed(fileAt);
        const Par& par = file.pars[parAt];
        refers = !par.noteLink.empty() || par.notePar.has_value();
        const std::string skippable = par.skip != nullptr ? par.skip : "";
        const std::string& escapable = par.chain >= 0 ? file.chains[par.chain] : std::string();
        for (std::size_t i = par.firstClip; i < par.firstClip + par.clipCount; ++i) {
            const Clip& clip = file.clips[i];
            clips.push_back({file.audioPaths[clip.audio],
                             clip.begin,
                             clip.end,
                             par.text,
                             skippable,
                             escapable,
                             {}});
        }
        // A phrase with text and no audio at all (a text-only book, a section without
        // narration): a clip with no audio file, for a reader that speaks the text.
        if (!par.namesAudio && !par.text.empty())
            clips.push_back({std::string(), 0.0, 0.0, par.text, skippable, escapable, {}});
    }
    if (!withNote || !refers || clips.size() == first || noteBudget_ == 0) return;
    // Finding the note may read other files: the par is looked at again there. Each look counts,
    // found or not.
    std::size_t spent = 1;
    if (const std::optional<Position> note = noteStart(fileAt, parAt)) {
        clips[first].note = noteClips(*note);
        spent = std::max(spent, clips[first].note.size());
    }
    noteBudget_ -= std::min(noteBudget_, spent);
}

std::optional<BookTimeline::Position> BookTimeline::noteStart(std::size_t fileAt,
                                                              std::size_t parAt) {
    const Par& par = parsed(fileAt).pars[parAt];
    if (par.notePar) return Position{fileAt, *par.notePar};
    if (par.noteLink.empty()) return std::nullopt;
    const auto [target, id] = splitFragment(par.noteLink);
    const bool inText = par.noteInText;
    if (inText) {
        if (const auto overlay = overlayOf_.find(target); overlay != overlayOf_.end())
            return locateInOverlay(overlay->second, target, id);
        if (spoken_.count(target) == 0) return std::nullopt;
    }
    const std::size_t file = *fileIndex(target, true);
    const std::optional<std::size_t> found = parsed(file).parOfId.find(id);
    if (!found) return std::nullopt;
    return Position{file, *found};
}

std::vector<TimelineClip> BookTimeline::noteClips(const Position& start) {
    // The note is the structure its first par is in: its pars from there on, or those in a row
    // that are notes, where the note is a par of its own (DAISY 2.02).
    constexpr std::size_t kLongestNote = 200;
    std::vector<TimelineClip> clips;
    std::string structure;
    {
        const File& file = parsed(start.file);
        if (start.par >= file.pars.size()) return clips;
        const Par& first = file.pars[start.par];
        if (first.chain >= 0 && !first.ownStructure) {
            const std::string& chain = file.chains[first.chain];
            const std::size_t line = chain.rfind('\n');
            structure = chain.substr(line == std::string::npos ? 0 : line + 1);
        }
    }
    for (std::size_t at = start.par; at < start.par + kLongestNote; ++at) {
        const File& file = parsed(start.file);
        if (at >= file.pars.size()) break;
        const Par& par = file.pars[at];
        if (at > start.par) {
            if (structure.empty()) {
                const bool note = par.skip != nullptr && std::string_view(par.skip) == "note";
                if (!note || !par.ownStructure) break;
            } else {
                if (par.chain < 0 || !hasLine(file.chains[par.chain], structure)) break;
            }
        }
        appendClips(start.file, at, clips, false);
    }
    return clips;
}

}  // namespace quillo
