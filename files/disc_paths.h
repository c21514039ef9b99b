// Links and sources on a disc are URLs; files on a disc must stay inside its root.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillo {

// Decodes %XX escapes; a '%' not followed by two hex digits stays as it is.
std::string percentDecode(std::string_view text);

// Escapes what a URI may not hold raw (spaces, controls, non-ASCII, "<>\^`{|}), keeping valid
// escapes, reserved characters and the fragment mark.
std::string escapeForUri(std::string_view text);

// file:///absolute/path, with the path's bytes escaped where a URI needs it.
std::string fileUrlFromPath(const std::string& absolutePath);

// The local path of a file: URL (percent-decoded, without its fragment); nullopt for any other
// scheme or host.
std::optional<std::string> pathFromFileUrl(std::string_view url);

// A relative path with no dot segments, escapes, query or scheme: it resolves by joining it to
// its document's folder. Anything else needs the general algorithm.
bool isPlainRelativePath(std::string_view reference);

// Resolves `reference` against `base` (both URLs), as a browser resolves a link.
std::string resolveUrl(const std::string& base, const std::string& reference);

// Splits a location at its first '#': {before, after}; after is empty when there is none.
std::pair<std::string, std::string> splitFragment(std::string_view location);

// True for a reference that is absolute: it has a scheme or starts with '/'.
bool isAbsoluteReference(std::string_view reference);

// `path` made lexically normal; is it `root` or below it?
bool isInsideLexically(const std::string& root, const std::string& path);

// The path of an existing file named like `path` below `root` (each component below the root
// matched exactly, else ignoring case); `path` as written where none exists.
std::string matchCaseOnDisc(const std::string& root, const std::string& path);

// The on-disc path of `path` when it lies inside `root`, both lexically and after following
// symbolic links; nullopt when it leaves the root.
std::optional<std::string> confineToDisc(const std::string& root, const std::string& path);

// A relative source of a file at `containingFile` on the disc at `root`, resolved to an on-disc
// path (its fragment is returned apart, decoded). nullopt when the source is absolute, empty, or
// leads out of the disc.
struct DiscLocation {
    std::string path;
    std::string fragment;
    bool hasFragment = false;
};
std::optional<DiscLocation> resolveOnDisc(const std::string& root,
                                          const std::string& containingFile,
                                          std::string_view source);

}  // namespace quillo
