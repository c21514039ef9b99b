#include "book_timeline.h"

#include "clock_values.h"
#include "disc_paths.h"
#include "file_names.h"
#include "xml_loading.h"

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

// The clip-begin (SMIL 1.0) or clipBegin (SMIL 2.0) attribute, and their ends.
std::string clockAttribute(xmlNode* element, const char* smil1, const char* smil2) {
    std::string value = attributeText(element, smil1);
    return value.empty() ? attributeText(element, smil2) : value;
}

// master.smil in the disc's root, whatever its case; empty when there is none.
std::string masterSmil(const std::string& root) {
    std::error_code error;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        if (equalsIgnoringCase(it->path().filename().string(), "master.smil") && it->is_regular_file(error))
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

}  // namespace

BookTimeline::BookTimeline(std::string root, std::vector<std::string> links)
    : root_(std::move(root)), links_(std::move(links)) {}

std::optional<std::size_t> BookTimeline::fileIndex(const std::string& path, bool addWhenMissing) {
    const auto found = fileOfPath_.find(path);
    if (found != fileOfPath_.end()) return found->second;
    if (!addWhenMissing) return std::nullopt;
    files_.emplace_back();
    files_.back().path = path;
    fileOfPath_.emplace(path, files_.size() - 1);
    return files_.size() - 1;
}

void BookTimeline::orderFiles() {
    if (ordered_) return;
    ordered_ = true;
    // master.smil names the files in reading order; without it, the navigation file's first
    // link to each file places it.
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
    if (!files_.empty()) return;
    std::string previous;
    for (const std::string& link : links_) {
        const std::string url = splitFragment(link).first;
        if (url == previous) continue;  // consecutive links into one file are the usual case
        previous = url;
        if (auto path = smilPathOf(root_, url)) fileIndex(*path, true);
    }
}

BookTimeline::File& BookTimeline::parsed(std::size_t file) {
    File& found = files_[file];
    if (!found.parsed) {
        found.parsed = true;
        ++filesParsed_;
        parse(found);
    }
    return found;
}

void BookTimeline::parse(File& file) {
    XmlDocPtr doc = loadXmlFile(file.path);
    if (!doc) return;
    // Sources repeat (most clips of a file name one audio file): each is resolved once.
    std::unordered_map<std::string, std::size_t> audioOfSource;
    std::unordered_map<std::string, std::optional<DiscLocation>> textFileOfSource;
    const xmlNode* top = asTop(doc.get());
    for (xmlNode* node = xmlDocGetRootElement(doc.get()); node != nullptr; node = nextElement(node, top)) {
        // Each element carries the number of the par it belongs to (0: none) in _private, which
        // libxml2 leaves to its user: a child finds its par through its parent in one step, however
        // deep the file nests.
        const xmlNode* parent = node->parent;
        std::uintptr_t par = parent != nullptr && parent->type == XML_ELEMENT_NODE
                                 ? reinterpret_cast<std::uintptr_t>(parent->_private)
                                 : 0;
        if (named(node, "par")) {
            file.pars.emplace_back();
            par = file.pars.size();
        }
        node->_private = reinterpret_cast<void*>(par);
        if (par == 0) continue;
        Par& owner = file.pars[par - 1];

        if (const std::string id = attributeText(node, "id"); !id.empty()) file.parOfId.emplace(id, par - 1);
        if (named(node, "text") && owner.text.empty()) {
            const std::string src = attributeText(node, "src");
            const auto [location, fragment] = splitFragment(src);
            auto cached = textFileOfSource.find(location);
            if (cached == textFileOfSource.end())
                cached = textFileOfSource.emplace(location, resolveOnDisc(root_, file.path, src)).first;
            if (cached->second) {
                const bool hasFragment = src.find('#') != std::string::npos;
                owner.text = hasFragment ? cached->second->path + "#" + percentDecode(fragment) : cached->second->path;
            }
        } else if (named(node, "audio")) {
            const std::string src = attributeText(node, "src");
            auto cached = audioOfSource.find(src);
            if (cached == audioOfSource.end()) {
                const std::optional<DiscLocation> audio = resolveOnDisc(root_, file.path, src);
                file.audioPaths.push_back(audio ? audio->path : std::string());
                cached = audioOfSource.emplace(src, file.audioPaths.size() - 1).first;
            }
            if (file.audioPaths[cached->second].empty()) continue;  // refused: not on the disc
            const std::string beginText = clockAttribute(node, "clip-begin", "clipBegin");
            const std::string endText = clockAttribute(node, "clip-end", "clipEnd");
            const std::optional<double> begin = beginText.empty() ? 0.0 : parseClockValue(beginText);
            const std::optional<double> end = endText.empty() ? std::nullopt : parseClockValue(endText);
            if (!begin || (!endText.empty() && !end) || (end && *end < *begin)) {
                ++owner.unreadable;
                continue;
            }
            if (end && *end == *begin) continue;  // nothing to hear
            owner.clips.push_back({cached->second, *begin, end});
        }
    }
}

std::optional<BookTimeline::Position> BookTimeline::locate(std::size_t section) {
    if (section >= links_.size()) return std::nullopt;
    const auto [url, fragment] = splitFragment(links_[section]);
    const std::optional<std::string> path = smilPathOf(root_, url);
    if (!path) return std::nullopt;
    // A file that master.smil leaves out is still read, after the others.
    const std::optional<std::size_t> file = fileIndex(*path, true);
    const File& smil = parsed(*file);
    const auto par = smil.parOfId.find(percentDecode(fragment));
    if (par == smil.parOfId.end()) return std::nullopt;
    return Position{*file, par->second};
}

SectionTimeline BookTimeline::section(std::size_t index) {
    SectionTimeline result;
    orderFiles();
    const std::optional<Position> start = locate(index);
    if (!start) return result;
    std::optional<Position> end;
    for (std::size_t next = index + 1; next < links_.size() && next <= index + kLookAhead; ++next) {
        const std::optional<Position> found = locate(next);
        if (!found) continue;
        if (*found == *start && next == index + 1) return result;  // the next section starts here
        if (*start < *found) {
            end = found;
            break;
        }
    }
    if (!end) end = Position{start->file, parsed(start->file).pars.size()};

    for (Position at = *start; at < *end;) {
        File& file = parsed(at.file);
        if (at.par >= file.pars.size()) {
            at = Position{at.file + 1, 0};
            if (at.file >= files_.size()) break;
            continue;
        }
        const Par& par = file.pars[at.par];
        result.unreadable += par.unreadable;
        for (const Clip& clip : par.clips)
            result.clips.push_back({file.audioPaths[clip.audio], clip.begin, clip.end, par.text});
        ++at.par;
    }
    return result;
}

}  // namespace quillo
