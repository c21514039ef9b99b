#include "book_archive.h"

#include "book_files.h"
#include "file_names.h"
#include "loaded_library.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <glib.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace quillo::platform {

namespace {

constexpr const char* kCompleteMark = ".quillo-unpacked";
// An unpacking under way: the prefix, then its process's number.
constexpr const char* kUnpackingPrefix = ".unpacking-";
// No book nests its folders deeper, nor names a file at such length.
constexpr std::size_t kMaxDepth = 32;
constexpr std::size_t kMaxNameBytes = 1024;
constexpr std::size_t kKeptBooks = 5;
constexpr std::uint64_t kRatioFreeBytes = std::uint64_t{64} << 20;

// libarchive, loaded when the first archive is opened: a book on a disc or in a folder never
// needs it, and with the libraries it brings (its compressions, ACLs, hashing) it took a few
// hundred KB of every start's memory. Loaded once, for the process's life.
struct LibArchive {
    decltype(&::archive_read_new) readNew = nullptr;
    decltype(&::archive_read_support_format_zip) supportZip = nullptr;
    decltype(&::archive_read_open_fd) openFd = nullptr;
    decltype(&::archive_read_next_header) nextHeader = nullptr;
    decltype(&::archive_read_data) readData = nullptr;
    decltype(&::archive_read_free) readFree = nullptr;
    decltype(&::archive_format_name) formatName = nullptr;
    decltype(&::archive_entry_is_encrypted) isEncrypted = nullptr;
    decltype(&::archive_entry_pathname_utf8) pathnameUtf8 = nullptr;
    decltype(&::archive_entry_pathname) pathname = nullptr;
    decltype(&::archive_entry_filetype) filetype = nullptr;
    decltype(&::archive_entry_hardlink) hardlink = nullptr;
    bool loaded = false;
};

const LibArchive& libArchive() {
    static const LibArchive library = [] {
        LibArchive l;
        // The name every libarchive 3 has had.
        const LoadedLibrary so("libarchive.so.13");
        l.loaded = so.find(l.readNew, "archive_read_new") &&
                   so.find(l.supportZip, "archive_read_support_format_zip") &&
                   so.find(l.openFd, "archive_read_open_fd") &&
                   so.find(l.nextHeader, "archive_read_next_header") &&
                   so.find(l.readData, "archive_read_data") &&
                   so.find(l.readFree, "archive_read_free") &&
                   so.find(l.formatName, "archive_format_name") &&
                   so.find(l.isEncrypted, "archive_entry_is_encrypted") &&
                   so.find(l.pathnameUtf8, "archive_entry_pathname_utf8") &&
                   so.find(l.pathname, "archive_entry_pathname") &&
                   so.find(l.filetype, "archive_entry_filetype") &&
                   so.find(l.hardlink, "archive_entry_hardlink");
        return l;
    }();
    return library;
}

struct ArchiveCloser {
    void operator()(archive* a) const { libArchive().readFree(a); }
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

constexpr const char* kCancelled = "Unpacking was cancelled.";

bool cancelled(const std::atomic<bool>* cancel) {
    return cancel != nullptr && cancel->load();
}

// A file descriptor, closed when it goes.
class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

Descriptor openFolderAt(int at, const std::string& name) {
    return Descriptor(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The folders of an archive being unpacked, below the unpacking folder, each opened from the
// one above it and never through a link (none is ever made here, and none may be followed).
// Entries come folder by folder: the folder last opened stays open for the next entry.
class Folders {
  public:
    explicit Folders(int top) : top_(top) {}
    // The folder of the first `count` parts, made where missing; -1 when one of them exists as
    // something else than a folder.
    int open(const std::vector<std::string>& parts, std::size_t count) {
        if (count == 0) return top_;
        std::string key;
        for (std::size_t i = 0; i < count; ++i) key += parts[i] + '/';
        if (last_ && key == lastKey_) return last_.get();
        last_.reset();
        Descriptor at;
        for (std::size_t i = 0; i < count; ++i) {
            const int parent = i == 0 ? top_ : at.get();
            if (::mkdirat(parent, parts[i].c_str(), 0700) != 0 && errno != EEXIST) return -1;
            Descriptor next = openFolderAt(parent, parts[i]);
            if (!next) return -1;
            at = std::move(next);
        }
        last_ = std::move(at);
        lastKey_ = std::move(key);
        return last_.get();
    }

  private:
    int top_;
    Descriptor last_;
    std::string lastKey_;
};

// The calling thread's characters are UTF-8 for as long as this lives.
class UseUtf8 {
  public:
    UseUtf8() : utf8_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {
        if (utf8_ != static_cast<locale_t>(nullptr)) previous_ = ::uselocale(utf8_);
    }
    ~UseUtf8() {
        if (utf8_ == static_cast<locale_t>(nullptr)) return;
        ::uselocale(previous_);
        ::freelocale(utf8_);
    }
    UseUtf8(const UseUtf8&) = delete;
    UseUtf8& operator=(const UseUtf8&) = delete;

  private:
    locale_t utf8_;
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

// Why a file or folder could not be made or written, for the reader.
std::string writeProblem(int error) {
    return error == ENOSPC || error == EDQUOT ? "There is no room to unpack the archive."
                                              : "The folder for unpacked books cannot be written.";
}

// Whether the zip open at `fd` is one part of an archive split in several: its first part
// starts with the spanning marker, and its last part's end of central directory names another
// disc than the first.
bool splitArchive(int fd, std::uint64_t size) {
    unsigned char head[4] = {};
    if (::pread(fd, head, sizeof head, 0) == 4 && head[0] == 'P' && head[1] == 'K' &&
        ((head[2] == 7 && head[3] == 8) || (head[2] == '0' && head[3] == '0')))
        return true;
    // The end record stands in the last 22 bytes, or before a comment of up to 64 KiB.
    const std::uint64_t tail = std::min<std::uint64_t>(size, 22 + 0xFFFF);
    std::vector<unsigned char> end(tail);
    if (tail < 22 || ::pread(fd, end.data(), end.size(), static_cast<off_t>(size - tail)) !=
                         static_cast<ssize_t>(tail))
        return false;
    for (std::size_t at = tail - 22 + 1; at-- > 0;) {
        if (end[at] != 'P' || end[at + 1] != 'K' || end[at + 2] != 5 || end[at + 3] != 6) continue;
        const unsigned disc = end[at + 4] | (end[at + 5] << 8);
        const unsigned centralDisc = end[at + 6] | (end[at + 7] << 8);
        return disc != 0 || centralDisc != 0;
    }
    return false;
}

// Whether an entry just read is stored or deflated, the only ways a book's files may be
// compressed: libarchive names the method in the format's name ("ZIP 2.0 (deflation)").
bool allowedCompression(archive* reader) {
    const char* format = libArchive().formatName(reader);
    if (format == nullptr) return false;
    const std::string_view name(format);
    return name.size() >= 14 && (name.substr(name.size() - 14) == "(uncompressed)" ||
                                 name.substr(name.size() - 11) == "(deflation)");
}

// Unpacks the archive open at `fd`, named `archiveName`, into the folder open at `top`.
std::string unpackInto(int fd, const std::string& archiveName, int top, std::uint64_t archiveBytes,
                       const ArchiveLimits& limits, const std::atomic<bool>* cancel) {
    if (splitArchive(fd, archiveBytes))
        return archiveName +
               " is one part of an archive split in several: it cannot be opened alone.";
    // Names are read in UTF-8, on this thread, whatever the process's locale: without one, a
    // name marked as UTF-8 would have no form of the locale's own and be unreadable.
    const LibArchive& zip = libArchive();
    if (!zip.loaded) return "Zip archives cannot be opened: libarchive is not installed.";
    const UseUtf8 utf8;
    std::unique_ptr<archive, ArchiveCloser> reader(zip.readNew());
    zip.supportZip(reader.get());
    if (zip.openFd(reader.get(), fd, 64 * 1024) != ARCHIVE_OK)
        return "The file is not a zip archive, or it cannot be read.";
    Folders folders(top);
    std::uint64_t total = 0;
    std::size_t entries = 0;
    std::vector<char> buffer(64 * 1024);
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    while ((status = zip.nextHeader(reader.get(), &entry)) == ARCHIVE_OK ||
           status == ARCHIVE_WARN) {
        if (cancelled(cancel)) return kCancelled;
        if (++entries > limits.maxEntries) return "The archive holds too many files to be a book.";
        if (zip.isEncrypted(entry)) return "The archive is protected by a password.";
        if (!allowedCompression(reader.get()))
            return archiveName + " uses a kind of compression that books may not use.";
        // Names marked as UTF-8 are taken as they are, whatever the locale (without one, the
        // locale's own form of such a name does not exist).
        const char* name = zip.pathnameUtf8(entry);
        if (name == nullptr) name = zip.pathname(entry);
        if (name == nullptr) return "The archive holds a file name that cannot be read.";
        const auto parts = safeParts(name);
        if (!parts) return "The archive holds a file name that leads outside it.";
        if (parts->size() > kMaxDepth || std::strlen(name) > kMaxNameBytes)
            return "The archive holds folders too deep to be a book.";
        const mode_t type = zip.filetype(entry);
        if (type == AE_IFDIR) {
            if (folders.open(*parts, parts->size()) < 0) return "The archive is damaged.";
            continue;
        }
        // Links, devices and the like are no part of a book.
        if (type != AE_IFREG || zip.hardlink(entry) != nullptr) continue;
        const int folder = folders.open(*parts, parts->size() - 1);
        if (folder < 0) return "The archive is damaged.";
        const Descriptor file(::openat(folder, parts->back().c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                                       0600));
        if (!file)
            return errno == ELOOP || errno == EISDIR ? "The archive is damaged."
                                                     : writeProblem(errno);
        for (;;) {
            if (cancelled(cancel)) return kCancelled;
            const la_ssize_t got = zip.readData(reader.get(), buffer.data(), buffer.size());
            if (got == 0) break;
            if (got < 0) return "The archive is damaged.";
            total += static_cast<std::uint64_t>(got);
            if (total > limits.maxBytes ||
                (total > kRatioFreeBytes &&
                 static_cast<double>(total) > limits.maxRatio * static_cast<double>(archiveBytes)))
                return "The archive unpacks to far more than a book holds.";
            for (la_ssize_t done = 0; done < got;) {
                const ssize_t put =
                    ::write(file.get(), buffer.data() + done, static_cast<std::size_t>(got - done));
                if (put <= 0) return writeProblem(put < 0 ? errno : ENOSPC);
                done += put;
            }
        }
    }
    if (status != ARCHIVE_EOF) return "The archive is damaged.";
    return {};
}

// The cache folder, made where missing with its parent, for the reader alone. A folder that is
// a link, or is not the reader's, is not used: what is pruned or written below it could be
// anywhere.
Descriptor openCache(const fs::path& cache, std::string* problem) {
    std::error_code error;
    fs::create_directories(cache.parent_path().parent_path(), error);
    for (const fs::path& folder : {cache.parent_path(), cache}) {
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            *problem = writeProblem(errno);
            return Descriptor();
        }
    }
    Descriptor fd(::open(cache.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0) {
        *problem = errno == ELOOP || errno == ENOTDIR
                       ? "The folder for unpacked books is a link: it is not used."
                       : writeProblem(errno);
        return Descriptor();
    }
    if (info.st_uid != ::geteuid()) {
        *problem = "The folder for unpacked books belongs to someone else: it is not used.";
        return Descriptor();
    }
    if ((info.st_mode & 077) != 0) ::fchmod(fd.get(), 0700);
    return fd;
}

// A book this player unpacked and finished: a folder named by its archive's digest.
bool isUnpackedBook(const fs::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    std::error_code error;
    return name.size() == 32 &&
           std::all_of(name.begin(), name.end(), [](char c) { return g_ascii_isxdigit(c); }) &&
           entry.symlink_status(error).type() == fs::file_type::directory &&
           fs::symlink_status(entry.path() / kCompleteMark, error).type() == fs::file_type::regular;
}

// Only the most recent unpacked books are kept; `keep` is never removed, nor anything else in
// the folder that this player did not make.
void pruneCache(const fs::path& cache, const fs::path& keep) {
    std::vector<std::pair<fs::file_time_type, fs::path>> books;
    std::error_code error;
    for (fs::directory_iterator it(cache, error), end; !error && it != end; it.increment(error)) {
        std::error_code entryError;
        if (it->path() != keep && isUnpackedBook(*it))
            books.emplace_back(it->last_write_time(entryError), it->path());
    }
    std::sort(books.begin(), books.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = kKeptBooks - 1; i < books.size(); ++i) {
        std::error_code removeError;
        fs::remove_all(books[i].second, removeError);
    }
}

// Removes what unpacking left when its process ended before it was done (killed, or the power
// gone): a folder of an unpacking is named after its process.
void clearUnfinished(const fs::path& cache) {
    std::error_code error;
    for (fs::directory_iterator it(cache, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(kUnpackingPrefix, 0) != 0) continue;
        const long pid = std::strtol(name.c_str() + std::strlen(kUnpackingPrefix), nullptr, 10);
        std::error_code gone;
        if (pid <= 0 || !fs::exists("/proc/" + std::to_string(pid), gone)) {
            std::error_code removeError;
            fs::remove_all(it->path(), removeError);
        }
    }
}

// The digest of what the file open at `fd` holds (hex), read to its end; empty when it cannot
// be read, or reading it was cancelled.
std::string contentDigest(int fd, const std::atomic<bool>* cancel) {
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    std::vector<unsigned char> buffer(1 << 20);
    bool read = true;
    for (;;) {
        if (cancelled(cancel)) {
            read = false;
            break;
        }
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            read = false;
            break;
        }
        g_checksum_update(checksum, buffer.data(), got);
    }
    std::string digest = read ? g_checksum_get_string(checksum) : "";
    g_checksum_free(checksum);
    return digest;
}

}  // namespace

std::string bookCacheFolder() {
    // Read each time, not through GLib's copy made once: the folder follows the environment.
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const fs::path base =
        cache != nullptr && *cache == '/' ? fs::path(cache) : fs::path(g_get_home_dir()) / ".cache";
    return (base / "quillo" / "books").string();
}

UnpackedBook unpackBookArchive(const std::string& archivePath, const std::string& cacheFolder,
                               const ArchiveLimits& limits, const std::atomic<bool>* cancel) {
    // Opened once: what is unpacked is what was looked at. Only a regular file is read (a FIFO
    // would keep the reading waiting).
    const Descriptor archiveFd(::open(archivePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!archiveFd || ::fstat(archiveFd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return {{}, "The archive cannot be found."};
    ::fcntl(archiveFd.get(), F_SETFL, 0);
    // Known by what it holds: the same book is found again wherever it lies, and another one
    // is never taken for it.
    const std::string digest = contentDigest(archiveFd.get(), cancel);
    if (cancelled(cancel)) return {{}, kCancelled};
    if (digest.empty() || ::lseek(archiveFd.get(), 0, SEEK_SET) != 0)
        return {{}, "The file is not a zip archive, or it cannot be read."};
    const fs::path cache(cacheFolder);
    std::string problem;
    const Descriptor cacheFd = openCache(cache, &problem);
    if (!cacheFd) return {{}, problem};
    clearUnfinished(cache);
    const std::string name = digest.substr(0, 32);
    const fs::path folder = cache / name;
    std::error_code error;
    const auto whole = [&folder] {
        std::error_code statusError;
        return fs::symlink_status(folder / kCompleteMark, statusError).type() ==
                   fs::file_type::regular &&
               fs::symlink_status(folder, statusError).type() == fs::file_type::directory;
    };
    if (whole()) {
        fs::last_write_time(folder, fs::file_time_type::clock::now(), error);
        return {folder.string(), {}};
    }

    // A folder of this process's own, where nothing else writes.
    std::string partialName;
    for (int attempt = 0; partialName.empty(); ++attempt) {
        std::string candidate =
            kUnpackingPrefix + std::to_string(::getpid()) + '-' + std::to_string(g_random_int());
        if (::mkdirat(cacheFd.get(), candidate.c_str(), 0700) == 0)
            partialName = std::move(candidate);
        else if (errno != EEXIST || attempt > 100)
            return {{}, writeProblem(errno)};
    }
    const fs::path partial = cache / partialName;
    {
        const Descriptor top = openFolderAt(cacheFd.get(), partialName);
        problem =
            top ? unpackInto(archiveFd.get(), fs::path(archivePath).filename().string(), top.get(),
                             static_cast<std::uint64_t>(info.st_size), limits, cancel)
                : writeProblem(errno);
        if (problem.empty()) {
            const Descriptor mark(::openat(top.get(), kCompleteMark,
                                           O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!mark) problem = writeProblem(errno);
        }
    }
    if (!problem.empty()) {
        fs::remove_all(partial, error);
        return {{}, problem};
    }
    bool renamed = ::renameat(cacheFd.get(), partialName.c_str(), cacheFd.get(), name.c_str()) == 0;
    if (!renamed && !whole()) {
        // Something of that name that is no whole book (never one this player left): replaced.
        fs::remove_all(folder, error);
        renamed = ::renameat(cacheFd.get(), partialName.c_str(), cacheFd.get(), name.c_str()) == 0;
    }
    if (!renamed) {
        // Another player unpacked the same archive meanwhile: its copy serves.
        fs::remove_all(partial, error);
        if (!whole()) return {{}, "There is no room to unpack the archive."};
    }
    pruneCache(cache, folder);
    return {folder.string(), {}};
}

void clearUnfinishedUnpacks(const std::string& cacheFolder) {
    struct stat info {};
    if (::lstat(cacheFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid())
        return;
    clearUnfinished(cacheFolder);
}

std::string findBookFolder(const std::string& top) {
    // Breadth first, by name, so that the shallowest book is the one found.
    std::vector<fs::path> level{fs::path(top)};
    for (int depth = 0; depth <= 3 && !level.empty(); ++depth) {
        std::vector<fs::path> next;
        for (const fs::path& folder : level) {
            if (bookFilesIn(folder.string()).state == BookFiles::State::Found)
                return folder.string();
            std::vector<fs::path> children;
            std::error_code error;
            for (fs::directory_iterator it(folder, error), end; !error && it != end;
                 it.increment(error)) {
                std::error_code entryError;
                if (it->is_symlink(entryError)) continue;
                if (it->is_directory(entryError)) children.push_back(it->path());
            }
            std::sort(children.begin(), children.end());
            next.insert(next.end(), children.begin(), children.end());
        }
        level = std::move(next);
    }
    return {};
}

}  // namespace quillo::platform
