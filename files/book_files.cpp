#include "book_files.h"

#include "file_names.h"
#include "file_reading.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace quillo {

namespace fs = std::filesystem;

namespace {

// Whether the folder is an EPUB's: its META-INF/container.xml (any case), or a `mimetype` file
// that says so.
bool holdsEpub(const std::string& folder) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // An error code of its own: an entry that cannot be examined must not set `error`, which
        // would end the outer loop early.
        std::error_code entryError;
        if (equalsIgnoringCase(name, "META-INF") && it->is_directory(entryError)) {
            for (fs::directory_iterator inner(it->path(), entryError), last;
                 !entryError && inner != last; inner.increment(entryError))
                if (equalsIgnoringCase(inner->path().filename().string(), "container.xml"))
                    return true;
        } else if (name == "mimetype") {
            std::string bytes;
            if (readRegularFile(it->path().string(), &bytes, 256) &&
                bytes.rfind("application/epub+zip", 0) == 0)
                return true;
        }
    }
    // A folder that cannot be listed also ends here; the caller tells that case from plain absence
    // by its own listing error.
    return false;
}

}  // namespace

BookFiles bookFilesIn(const std::string& folder) {
    BookFiles files;
    files.folder = folder;
    if (folder.empty()) return files;
    std::vector<std::string> navigation;
    // The usual name first: it is found even in a folder that may not be listed.
    const fs::path exact = fs::path(folder) / "ncc.html";
    std::error_code error;
    const fs::file_status status = fs::status(exact, error);
    if (!error && fs::exists(status) && !fs::is_directory(status)) {
        // That decides it: the folder is not listed (a book's folder may hold thousands of
        // files).
        files.state = BookFiles::State::Found;
        files.navigation = exact.string();
        return files;
    }
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code entryError;
        if (equalsIgnoringCase(name, "ncc.html") && navigation.empty()) {
            const fs::file_status entry = it->status(entryError);
            if (fs::exists(entry) && !fs::is_directory(entry))
                navigation.push_back(it->path().string());
        } else if (isPackageFileName(name) && it->is_regular_file(entryError)) {
            files.packages.push_back(it->path().string());
        }
    }
    std::sort(files.packages.begin(), files.packages.end());
    if (!navigation.empty()) {
        files.state = BookFiles::State::Found;
        files.navigation = navigation.front();
        return files;
    }
    if (holdsEpub(folder)) {
        files.state = BookFiles::State::Found;
        files.epub = true;
        return files;
    }
    // No such folder is an answer (no book); any other failure leaves the question open.
    if (error && error != std::errc::no_such_file_or_directory &&
        error != std::errc::not_a_directory)
        files.state = BookFiles::State::TestFailed;
    else if (!files.packages.empty())
        files.state = BookFiles::State::Found;
    return files;
}

}  // namespace quillo
