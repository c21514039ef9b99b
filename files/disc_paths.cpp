/*
 * Converts between written references, URLs and paths, and decides whether a path stays inside a
 * disc's root. Links between URLs go through resolveUrl, which joins plain relative paths itself
 * and hands the rest to libxml2. File sources go through resolveOnDisc, which decodes the
 * reference, joins it to the containing file's folder and passes the result to confineToDisc. That
 * checks the written path, finds its spelling on disc with matchCaseOnDisc, then checks again with
 * symbolic links followed. The folder listings cached in nameIgnoringCase persist between calls,
 * guarded by a mutex.
 */
#include "disc_paths.h"

#include "xml_ptr.h"

#include "file_names.h"

#include <libxml/uri.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <unordered_map>

namespace fs = std::filesystem;

namespace quillo {

namespace {

// Gives -1 for anything else, which callers test for before using the value as a digit.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The byte is unsigned so that c >> 4 stays within 0 to 15 above 0x7F: 0xE9 gives %E9.
void appendEscaped(std::string& out, unsigned char c) {
    static const char* hex = "0123456789ABCDEF";
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 15];
}

// '%', '?' and '#' are left out: raw in a file URL's path, they would read back as an escape, a
// query or a fragment.
bool isUnreservedPathChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-._~/!$&'()*+,;=:@").find(static_cast<char>(c)) !=
               std::string_view::npos;
}

}  // namespace

// Decodes in a single pass: what an escape yields is not looked at again, so %2541 becomes %41 and
// not A. The result may hold a NUL, which callers that build a path from it have to check for.
std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie within the text: in "5%4" the '%' is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

namespace {

// Bytes a URI may not hold raw: controls, space, non-ASCII and "<>\^`{|}.
struct RawTable {
    bool escape[256] = {};
    constexpr RawTable() {
        for (int c = 0; c <= 0x20; ++c) escape[c] = true;
        for (int c = 0x7F; c < 256; ++c) escape[c] = true;
        // The cast keeps the index from going negative where char is signed.
        for (char c : std::string_view("\"<>\\^`{|}")) escape[static_cast<unsigned char>(c)] = true;
    }
};
constexpr RawTable kRaw;

// `text` escaped for a URI, added to `out`.
void appendEscapedForUri(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A '%' that starts no valid escape is itself escaped, while a valid escape passes
        // through: "50% a%20b" becomes "50%25%20a%20b".
        const bool loneEscape = c == '%' && !(i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                                              hexValue(text[i + 2]) >= 0);
        if (kRaw.escape[c] || loneEscape)
            appendEscaped(out, c);
        else
            out += static_cast<char>(c);
    }
}

}  // namespace

std::string escapeForUri(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendEscapedForUri(out, text);
    return out;
}

std::string fileUrlFromPath(const std::string& absolutePath) {
    std::string out = "file://";
    for (unsigned char c : absolutePath) {
        if (isUnreservedPathChar(c))
            out += static_cast<char>(c);
        else
            appendEscaped(out, c);
    }
    return out;
}

std::optional<std::string> pathFromFileUrl(std::string_view url) {
    constexpr std::string_view scheme = "file://";
    if (url.size() < scheme.size() || !equalsIgnoringCase(url.substr(0, 7), scheme))
        return std::nullopt;
    std::string_view rest = url.substr(scheme.size());
    // Fragment and query are cut before decoding, so that an escaped %23 or %3F stays part of the
    // file name.
    rest = rest.substr(0, rest.find('#'));
    rest = rest.substr(0, rest.find('?'));
    // file:///path or file://localhost/path.
    if (equalsIgnoringCase(rest.substr(0, 10), "localhost/")) rest.remove_prefix(9);
    if (rest.empty() || rest.front() != '/') return std::nullopt;
    std::string path = percentDecode(rest);
    // C file calls would end the path at a NUL, and so open another file than the string names.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    return path;
}

bool isPlainRelativePath(std::string_view reference) {
    if (reference.empty() || reference.front() == '/' || reference.front() == '#' ||
        reference.front() == '?')
        return false;
    // A '?' would make a query; a ':' before the first '/' or '#', a scheme.
    if (reference.find('?') != std::string_view::npos) return false;
    for (char c : reference) {
        if (c == ':') return false;
        if (c == '/' || c == '#') break;
    }
    // The fragment is exempt from the segment checks: "a.smil#x%20y" is still plain.
    const std::string_view path = reference.substr(0, reference.find('#'));
    std::size_t start = 0;
    // The <= also visits the empty segment after a trailing '/'. For the last segment min turns
    // npos into the path's end, so start moves past path.size() and the loop ends.
    while (start <= path.size()) {
        const auto end = std::min(path.find('/', start), path.size());
        const std::string_view segment = path.substr(start, end - start);
        // An escape may hide a dot segment, as %2E%2E does, so it is left to the general
        // algorithm.
        if (segment == "." || segment == ".." || segment.find('%') != std::string_view::npos)
            return false;
        start = end + 1;
    }
    return true;
}

std::string resolveUrl(const std::string& base, const std::string& reference) {
    // find_first_of would call memchr once a character: this runs once per link of a book.
    std::size_t baseEnd = 0;
    while (baseEnd < base.size() && base[baseEnd] != '?' && base[baseEnd] != '#') ++baseEnd;
    // Query and fragment are cut first, because a '/' inside them must not count as the end of the
    // folder.
    const std::string_view baseResource = std::string_view(base).substr(0, baseEnd);
    const auto slash = baseResource.rfind('/');
    if (isPlainRelativePath(reference) && slash != std::string_view::npos &&
        baseResource.find("://") != std::string_view::npos &&
        slash > baseResource.find("://") + 2) {
        std::string joined;
        joined.reserve(slash + 1 + reference.size() + 8);
        joined.append(baseResource.substr(0, slash + 1));
        appendEscapedForUri(joined, reference);
        return joined;
    }
    const std::string escaped = escapeForUri(reference);
    XmlCharPtr built(xmlBuildURI(reinterpret_cast<const xmlChar*>(escaped.c_str()),
                                 reinterpret_cast<const xmlChar*>(base.c_str())));
    // When libxml2 cannot build a URL, the caller gets the escaped reference, still unresolved.
    if (!built) return escaped;
    return reinterpret_cast<const char*>(built.get());
}

std::pair<std::string, std::string> splitFragment(std::string_view location) {
    const auto hash = location.find('#');
    if (hash == std::string_view::npos) return {std::string(location), {}};
    return {std::string(location.substr(0, hash)), std::string(location.substr(hash + 1))};
}

bool isAbsoluteReference(std::string_view reference) {
    if (!reference.empty() && (reference.front() == '/' || reference.front() == '\\')) return true;
    // A scheme: a letter, then letters, digits, '+', '-', '.', then ':'. A drive letter (C:) too.
    const auto colon = reference.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    // In "a/b:c" the text before the colon holds a '/', which no scheme may, so the reference
    // counts as relative.
    const std::string_view scheme = reference.substr(0, colon);
    if (!std::isalpha(static_cast<unsigned char>(scheme.front()))) return false;
    for (char c : scheme)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    return true;
}

// Compares whole components, not characters: from "/disc", the path "/discs/a" is "../discs/a" and
// so outside. The root itself gives "." and counts as inside. No file is looked at, so links are
// not followed here.
bool isInsideLexically(const std::string& root, const std::string& path) {
    const fs::path relative =
        fs::path(path).lexically_normal().lexically_relative(fs::path(root).lexically_normal());
    // Empty means that no relative path exists, as between an absolute and a relative path.
    if (relative.empty()) return false;
    const std::string first = relative.begin()->string();
    return first != "..";
}

namespace {

// The name in `folder` that equals `name` ignoring case (the first the folder lists), if any.
// A book names its files many times over: each folder is listed once for as long as it stays
// as it is (its device, inode and time of change the same), not once a name.
std::optional<std::string> nameIgnoringCase(const fs::path& folder, const std::string& name) {
    struct Listing {
        dev_t device;
        ino_t inode;
        timespec changed;
        std::unordered_map<std::string, std::string> byFolded;
    };
    // Both statics are shared by all threads, so the lock is held from the lookup until the name
    // has been copied out.
    static std::mutex lock;
    static std::unordered_map<std::string, Listing> listings;
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    const std::lock_guard<std::mutex> hold(lock);
    auto found = listings.find(folder.string());
    // A folder that was replaced or changed since its listing was made is read again. Device and
    // inode tell apart two folders that had the same path at different times, as when another disc
    // is mounted there.
    if (found == listings.end() || found->second.device != info.st_dev ||
        found->second.inode != info.st_ino || found->second.changed.tv_sec != info.st_mtim.tv_sec ||
        found->second.changed.tv_nsec != info.st_mtim.tv_nsec) {
        // Bounds the cache at 64 folders by dropping them all; listings still needed are read
        // again on demand.
        if (listings.size() >= 64) listings.clear();
        Listing listing{info.st_dev, info.st_ino, info.st_mtim, {}};
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            std::string entry = it->path().filename().string();
            // emplace keeps the first entry when two names differ only in case. lowerAscii copies
            // entry before emplace moves from it.
            listing.byFolded.emplace(lowerAscii(entry), std::move(entry));
        }
        found = listings.insert_or_assign(folder.string(), std::move(listing)).first;
    }
    const auto match = found->second.byFolded.find(lowerAscii(name));
    if (match == found->second.byFolded.end()) return std::nullopt;
    return match->second;
}

}  // namespace

std::string matchCaseOnDisc(const std::string& root, const std::string& path) {
    const fs::path normalRoot = fs::path(root).lexically_normal();
    const fs::path relative = fs::path(path).lexically_normal().lexically_relative(normalRoot);
    // A path outside the root is handed back untouched, so the caller has to do its own
    // confinement check.
    if (relative.empty() || relative.begin()->string() == "..") return path;
    std::error_code error;
    fs::path current = normalRoot;
    for (const fs::path& component : relative) {
        if (component == ".") continue;
        fs::path exact = current / component;
        // The exact name wins, so on a case-sensitive disc holding both A.smil and a.smil each
        // reference reaches its own file. The folder is listed only when this fails.
        if (fs::exists(exact, error)) {
            current = std::move(exact);
            continue;
        }
        const std::optional<std::string> name = nameIgnoringCase(current, component.string());
        // One missing component gives up the whole match: the path comes back as written, not with
        // its first folders corrected.
        if (!name) return fs::path(path).lexically_normal().string();
        current /= *name;
    }
    return current.string();
}

std::optional<std::string> confineToDisc(const std::string& root, const std::string& path) {
    // Checked before any file is touched, so a path with too many ".." does not cause lookups
    // outside the root.
    if (!isInsideLexically(root, path)) return std::nullopt;
    const std::string onDisc = matchCaseOnDisc(root, path);
    // Symbolic links are judged by where they lead.
    std::error_code error;
    fs::path realRoot = fs::weakly_canonical(root, error);
    // A root that cannot be made canonical is judged as written; the path's links are still
    // followed.
    if (error) realRoot = fs::path(root).lexically_normal();
    // weakly_canonical also accepts a path whose last components do not exist, so a missing file
    // inside the root passes this check and fails later, when it is opened.
    const fs::path realPath = fs::weakly_canonical(onDisc, error);
    if (error || !isInsideLexically(realRoot.string(), realPath.string())) return std::nullopt;
    // The result keeps its symbolic links; the resolved path served only for the check.
    return onDisc;
}

std::optional<DiscLocation> resolveOnDisc(const std::string& root,
                                          const std::string& containingFile,
                                          std::string_view written) {
    // Books made on Windows separate folders with a backslash, which no file name on a disc holds.
    std::string source(written);
    // Done before the absolute test, so that "\a" is refused just as "/a" is.
    std::replace(source.begin(), source.end(), '\\', '/');
    if (source.empty() || isAbsoluteReference(source)) return std::nullopt;
    auto [location, fragment] = splitFragment(source);
    if (location.empty()) return std::nullopt;
    // Decoding comes after the split: in "a%23b.smil#x%20y" the file is "a#b.smil" and the
    // fragment "x y".
    const std::string decoded = percentDecode(location);
    if (decoded.find('\0') != std::string::npos) return std::nullopt;
    // If decoding yields a leading '/', as "%2Fa" does, operator/ drops the containing folder and
    // keeps "/a"; confineToDisc then judges that path like any other.
    const fs::path joined = (fs::path(containingFile).parent_path() / decoded).lexically_normal();
    std::optional<std::string> onDisc = confineToDisc(root, joined.string());
    if (!onDisc) return std::nullopt;
    // Tells "a.smil#", whose fragment is empty, from "a.smil", which has none.
    const bool hasFragment = source.find('#') != std::string::npos;
    return DiscLocation{*onDisc, percentDecode(fragment), hasFragment};
}

}  // namespace quillo
