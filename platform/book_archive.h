// Zipped books: unpacked with libarchive into a private cache folder, within limits, and never
// outside it. A book may lie in a sub-folder of the archive.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quillo::platform {

struct ArchiveLimits {
    std::uint64_t maxBytes = std::uint64_t{8} << 30;  // unpacked, all entries together
    std::size_t maxEntries = 100000;
    // Unpacked bytes for each byte of the archive, past the first 64 MiB: books are mostly
    // recordings, which hardly compress; a far higher ratio is a zip bomb.
    double maxRatio = 100;
};

struct UnpackedBook {
    std::string folder;   // the unpacked archive; empty when it could not be unpacked
    std::string problem;  // why not, in words for the reader; empty on success
};

// The folder that holds unpacked books: $XDG_CACHE_HOME/quillo/books.
std::string bookCacheFolder();

// Unpacks `archive` into a folder of its own under `cacheFolder` (made for the reader alone;
// refused when it is a link or someone else's). An archive of the same content unpacked before
// is found again, not unpacked twice; only the most recent few are kept, and what an unpacking
// cut short left is cleared. Refused whole: an encrypted or damaged archive, one past the
// limits, one with folders nested too deep, and one holding a name that is absolute or climbs
// out with "..". Links, devices and other entries that are not files or folders are left out;
// nothing is written through a link.
// Setting `cancel` (from any thread) stops it soon: "Unpacking was cancelled.", nothing kept.
UnpackedBook unpackBookArchive(const std::string& archive, const std::string& cacheFolder,
                               const ArchiveLimits& limits = {},
                               const std::atomic<bool>* cancel = nullptr);

// Clears what unpackings cut short left in `cacheFolder` (their process gone: killed, or the
// power lost), when the folder is the reader's own and no link. Makes nothing.
void clearUnfinishedUnpacks(const std::string& cacheFolder);

// The folder at or below `folder` (three levels down at most, by name) whose files make a book:
// ncc.html or a package file. Empty when none does.
std::string findBookFolder(const std::string& folder);

}  // namespace quillo::platform
