// Zip archives of books: bytes written as an archive and unpacked into a cache folder with small
// limits. Oracles: an archive is either refused with a reason and nothing left of it, or unpacked
// into one folder inside the cache holding only regular files and folders (no link), within the
// limits; nothing is ever written beside the cache.
#include "book_archive.h"
#include "fuzz_support.h"

#include <filesystem>

using namespace quillo;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string archive =
        fuzz::writeFile("book.zip", std::string(reinterpret_cast<const char*>(data), size));
    const fs::path cache = fs::path(fuzz::discRoot()) / "cache";
    fs::remove_all(cache);
    platform::ArchiveLimits limits;
    limits.maxBytes = 4 << 20;
    limits.maxEntries = 200;
    const platform::UnpackedBook result =
        platform::unpackBookArchive(archive, cache.string(), limits);
    if (result.folder.empty() == result.problem.empty()) __builtin_trap();
    // Beside the cache: the archive alone.
    for (const auto& entry : fs::directory_iterator(fuzz::discRoot()))
        if (entry.path() != cache && entry.path() != fs::path(archive)) __builtin_trap();
    std::size_t folders = 0;
    for (const auto& entry : fs::directory_iterator(cache)) {
        (void)entry;
        ++folders;
    }
    if (folders != (result.folder.empty() ? 0u : 1u)) __builtin_trap();
    if (result.folder.empty()) return 0;
    if (fs::path(result.folder).parent_path() != cache) __builtin_trap();
    std::uintmax_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(result.folder)) {
        if (entry.is_symlink()) __builtin_trap();
        if (!entry.is_directory() && !entry.is_regular_file()) __builtin_trap();
        if (entry.is_regular_file()) bytes += entry.file_size();
    }
    if (bytes > limits.maxBytes) __builtin_trap();
    (void)platform::findBookFolder(result.folder);
    return 0;
}
