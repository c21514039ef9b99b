#include "book_archive.h"

#include "file_names.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace quillo::platform {

namespace {

constexpr const char* kCompleteMark = ".quillo-unpacked";
constexpr std::size_t kKeptBooks = 5;
constexpr std::uint64_t kRatioFreeBytes = std::uint64_t{64} << 20;

struct ArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};

// The entry's name as parts of a relative path; empty when it is absolute, climbs out, or holds
// nothing. Backslashes separate folders, as archives made on Windows write them.
std::optional<std::vector<std::string>> safeParts(const char* name) {
    if (name == nullptr || *name == '\0' || *name == '/' || *name == '\\') return std::nullopt;
    std::vector<std::string> parts;
    std::string part;
    for (const char* c = name;; ++c) {
        if (*c == '/' || *c == '\\' || *c == '\0') {
            if (part == "..") return std::nullopt;
            if (!part.empty() && part != ".") parts.push_back(part);
            part.clear();
            if (*c == '\0') break;
        } else {
            part += *c;
        }
    }
    if (parts.empty()) return std::nullopt;
    // "C:" at the start is a drive on Windows: absolute there.
    if (parts.front().size() == 2 && parts.front()[1] == ':') return std::nullopt;
    return parts;
}

// Makes the folders of `parts` below `top`, except the last part's; false when one of them
// exists as something else than a folder.
bool makeFolders(const fs::path& top, const std::vector<std::string>& parts, std::size_t count) {
    fs::path at = top;
    for (std::size_t i = 0; i < count; ++i) {
        at /= parts[i];
        if (::mkdir(at.c_str(), 0755) != 0 && errno != EEXIST) return false;
        struct stat info {};
        // Never through a link: none is ever made here, and none may be followed.
        if (::lstat(at.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    }
    return true;
}

std::string unpackInto(const std::string& path, const fs::path& target, std::uint64_t archiveBytes,
                       const ArchiveLimits& limits) {
    std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
    archive_read_support_format_zip(reader.get());
    if (archive_read_open_filename(reader.get(), path.c_str(), 64 * 1024) != ARCHIVE_OK)
        return "The file is not a zip archive, or it cannot be read.";
    std::uint64_t total = 0;
    std::size_t entries = 0;
    std::vector<char> buffer(64 * 1024);
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK ||
           status == ARCHIVE_WARN) {
        if (++entries > limits.maxEntries) return "The archive holds too many files to be a book.";
        if (archive_entry_is_encrypted(entry)) return "The archive is protected by a password.";
        const auto parts = safeParts(archive_entry_pathname(entry));
        if (!parts) return "The archive holds a file name that leads outside it.";
        const mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFDIR) {
            if (!makeFolders(target, *parts, parts->size())) return "The archive is damaged.";
            continue;
        }
        // Links, devices and the like are no part of a book.
        if (type != AE_IFREG || archive_entry_hardlink(entry) != nullptr) continue;
        if (!makeFolders(target, *parts, parts->size() - 1)) return "The archive is damaged.";
        fs::path file = target;
        for (const std::string& part : *parts) file /= part;
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) return "The archive is damaged.";
        bool written = true;
        for (;;) {
            const la_ssize_t got = archive_read_data(reader.get(), buffer.data(), buffer.size());
            if (got == 0) break;
            if (got < 0) {
                ::close(fd);
                return "The archive is damaged.";
            }
            total += static_cast<std::uint64_t>(got);
            if (total > limits.maxBytes ||
                (total > kRatioFreeBytes && static_cast<double>(total) > limits.maxRatio * static_cast<double>(archiveBytes))) {
                ::close(fd);
                return "The archive unpacks to far more than a book holds.";
            }
            for (la_ssize_t done = 0; done < got && written;) {
                const ssize_t put = ::write(fd, buffer.data() + done, static_cast<std::size_t>(got - done));
                if (put <= 0) written = false;
                else done += put;
            }
        }
        if (::close(fd) != 0 || !written) return "There is no room to unpack the archive.";
    }
    if (status != ARCHIVE_EOF) return "The archive is damaged.";
    return {};
}

// Only the most recent unpacked books are kept; `keep` is never removed.
void pruneCache(const fs::path& cache, const fs::path& keep) {
    std::vector<std::pair<fs::file_time_type, fs::path>> books;
    std::error_code error;
    for (fs::directory_iterator it(cache, error), end; !error && it != end; it.increment(error)) {
        std::error_code entryError;
        if (it->is_directory(entryError) && !it->is_symlink(entryError) && it->path() != keep)
            books.emplace_back(it->last_write_time(entryError), it->path());
    }
    std::sort(books.begin(), books.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = kKeptBooks - 1; i < books.size(); ++i) {
        std::error_code removeError;
        fs::remove_all(books[i].second, removeError);
    }
}

}  // namespace

std::string bookCacheFolder() {
    // Read each time, not through GLib's copy made once: the folder follows the environment.
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const fs::path base = cache != nullptr && *cache == '/' ? fs::path(cache) : fs::path(g_get_home_dir()) / ".cache";
    return (base / "quillo" / "books").string();
}

UnpackedBook unpackBookArchive(const std::string& archivePath, const std::string& cacheFolder,
                               const ArchiveLimits& limits) {
    struct stat info {};
    if (::stat(archivePath.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return {{}, "The archive cannot be found."};
    std::error_code error;
    const fs::path absolute = fs::absolute(archivePath, error).lexically_normal();
    // The archive as it is now: a changed file is unpacked again.
    const std::string identity = absolute.string() + '\n' + std::to_string(info.st_size) + '\n' +
                                 std::to_string(info.st_mtim.tv_sec) + '.' + std::to_string(info.st_mtim.tv_nsec);
    gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, identity.c_str(), -1);
    const fs::path cache(cacheFolder);
    const fs::path folder = cache / std::string(digest).substr(0, 32);
    g_free(digest);
    fs::create_directories(cache, error);
    if (error) return {{}, "There is no room to unpack the archive."};
    if (fs::exists(folder / kCompleteMark, error)) {
        fs::last_write_time(folder, fs::file_time_type::clock::now(), error);
        return {folder.string(), {}};
    }
    fs::remove_all(folder, error);

    std::string pattern = (cache / ".unpacking-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return {{}, "There is no room to unpack the archive."};
    const fs::path partial(pattern);
    const std::string problem = unpackInto(absolute.string(), partial, static_cast<std::uint64_t>(info.st_size), limits);
    if (!problem.empty()) {
        fs::remove_all(partial, error);
        return {{}, problem};
    }
    if (const int fd = ::open((partial / kCompleteMark).c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644); fd >= 0)
        ::close(fd);
    fs::rename(partial, folder, error);
    if (error) {
        // Another player unpacked the same archive meanwhile: its copy serves.
        fs::remove_all(partial, error);
        if (!fs::exists(folder / kCompleteMark, error)) return {{}, "There is no room to unpack the archive."};
    }
    pruneCache(cache, folder);
    return {folder.string(), {}};
}

std::string findBookFolder(const std::string& top) {
    // Breadth first, by name, so that the shallowest book is the one found.
    std::vector<fs::path> level{fs::path(top)};
    for (int depth = 0; depth <= 3 && !level.empty(); ++depth) {
        std::vector<fs::path> next;
        for (const fs::path& folder : level) {
            std::vector<fs::path> children;
            std::error_code error;
            for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
                const std::string name = it->path().filename().string();
                std::error_code entryError;
                if (it->is_symlink(entryError)) continue;
                if (it->is_directory(entryError)) {
                    children.push_back(it->path());
                } else if (equalsIgnoringCase(name, "ncc.html") || isPackageFileName(name)) {
                    return folder.string();
                }
            }
            std::sort(children.begin(), children.end());
            next.insert(next.end(), children.begin(), children.end());
        }
        level = std::move(next);
    }
    return {};
}

}  // namespace quillo::platform
