/*
 * Keeps the registration record, a small text file of one entry a line. writeRegistration builds
 * the whole text in memory and puts it in place in one step; registeredLibrary reads it back and
 * answers for a class that the record lists. Each function gets the file's place from
 * registrationPath, so a changed environment moves the record for all of them.
 */
#include "registration.h"

#include <quillo/quillo_cd_manager.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace quillo {

// A relative or empty XDG_DATA_HOME is passed over in favour of HOME.
std::string registrationPath() {
    const char* data = std::getenv("XDG_DATA_HOME");
    fs::path base;
    if (data != nullptr && *data == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || *home == '\0') return {};
        base = fs::path(home) / ".local" / "share";
    }
    return (base / "QuilloCDManager" / "registration").string();
}

bool writeRegistration(const std::string& libraryPath) {
    const std::string path = registrationPath();
    // A line break in the path would split the library entry in two and could add entries of its
    // own.
    if (path.empty() || libraryPath.find('\n') != std::string::npos) return false;
    std::error_code error;
    fs::create_directories(fs::path(path).parent_path(), error);
    if (error) return false;

    std::ostringstream record;
    record << "# QuilloCDManager registration\n"
           << "library=" << fs::absolute(libraryPath).string() << "\n"
           << "typelib " << guidToString(LIBID_QuilloCDManager) << " "
           << QuilloCDManager_MajorVersion << "." << QuilloCDManager_MinorVersion << " locale=0\n";
    const std::pair<GUID, const char*> classes[] = {{CLSID_CQuilloCDHandler, "CQuilloCDHandler"},
                                                    {CLSID_CDaisyItem, "CDaisyItem"},
                                                    {CLSID_CDaisyDocument, "CDaisyDocument"}};
    for (const auto& [id, name] : classes)
        record << "class " << guidToString(id) << " " << name << "\n";
    const std::pair<GUID, const char*> interfaces[] = {
        {IID__CQuilloCDHandler, "_CQuilloCDHandler"},
        {IID__CQuilloCDHandler_v0, "CQuilloCDHandler___v0"},
        {DIID___CQuilloCDHandler, "__CQuilloCDHandler"},
        {DIID___CQuilloCDHandler_v0, "__CQuilloCDHandler"},
        {IID__CDaisyItem, "_CDaisyItem"},
        {IID__CDaisyDocument, "_CDaisyDocument"}};
    for (const auto& [id, name] : interfaces)
        record << "interface " << guidToString(id) << " " << name << "\n";

    // Written beside the record and renamed over it: a reader never sees half a record.
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << record.str();
        // Flushing first brings a write error to light before the rename replaces the old record.
        if (!out.flush()) return false;
    }
    fs::rename(temporary, path, error);
    return !error;
}

bool removeRegistration() {
    const std::string path = registrationPath();
    if (path.empty()) return false;
    std::error_code error;
    fs::remove(path, error);
    return !error;
}

// The class line may stand before or after the library line, so the whole file is read. If
// library= appears twice, the last one counts; a missing file gives an empty answer.
std::string registeredLibrary(const std::string& classIdentity) {
    std::ifstream in(registrationPath());
    std::string line, library;
    bool classListed = false;
    while (std::getline(in, line)) {
        if (line.rfind("library=", 0) == 0) library = line.substr(8);
        // The space after the identity makes it match whole, not as the start of a longer word.
        if (line.rfind("class " + classIdentity + " ", 0) == 0) classListed = true;
    }
    return classListed ? library : std::string();
}

}  // namespace quillo
