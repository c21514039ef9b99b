/*
 * Creates the library's objects without linking to it. The first createInstance call searches for
 * the shared library, loads it and keeps its path and two entry points in one process-wide record;
 * later calls go straight to the class factory. Until a library is loaded, libraryCanUnloadNow
 * answers S_OK and loadedLibraryPath an empty string.
 */
#include <quillo/client.h>

#include "registration.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <vector>

namespace fs = std::filesystem;

namespace quillo {

namespace {

constexpr const char* kLibraryName = "libQuilloCDManager.so.1";

struct LoadedLibrary {
    void* handle = nullptr;
    std::string path;
    DllGetClassObjectFunction getClassObject = nullptr;
    DllCanUnloadNowFunction canUnloadNow = nullptr;
};

// A null handle in this record means that no library is loaded yet.
LoadedLibrary& loaded() {
    static LoadedLibrary library;
    return library;
}

// Fills the record when both entry points are found. A file that opens but lacks either is closed
// again, and the search goes on.
bool tryLoad(const std::string& path) {
    // RTLD_NOW makes an unresolved symbol fail here and not in a later call; RTLD_LOCAL keeps the
    // library's symbols from later loads.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return false;
    auto getClassObject =
        reinterpret_cast<DllGetClassObjectFunction>(dlsym(handle, "DllGetClassObject"));
    auto canUnloadNow = reinterpret_cast<DllCanUnloadNowFunction>(dlsym(handle, "DllCanUnloadNow"));
    if (getClassObject == nullptr || canUnloadNow == nullptr) {
        dlclose(handle);
        return false;
    }
    // The library stays loaded for the life of the process: its objects may outlive any caller.
    loaded() = {handle, path, getClassObject, canUnloadNow};
    return true;
}

// The order is the preference: the registered path wins over the places around the program.
std::vector<std::string> candidates(const CLSID& clsid) {
    std::vector<std::string> paths;
    const std::string registered = registeredLibrary(guidToString(clsid));
    if (!registered.empty()) paths.push_back(registered);
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        const fs::path folder = program.parent_path();
        paths.push_back((folder / kLibraryName).string());
        paths.push_back((folder / ".." / "lib" / kLibraryName).lexically_normal().string());
        // The installed layout: bin/ beside lib/<multiarch>/.
        paths.push_back(
            (folder / ".." / QUILLO_INSTALL_LIBDIR / kLibraryName).lexically_normal().string());
    }
    // Without a slash in the name, dlopen does its own search.
    paths.emplace_back(kLibraryName);  // the system's library path
    return paths;
}

}  // namespace

HRESULT createInstance(const CLSID& clsid, const IID& iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    static std::mutex lock;
    {
        // Held through the search, so two first calls cannot both load. A failed search leaves the
        // record empty and the next call tries again.
        std::lock_guard<std::mutex> guard(lock);
        if (loaded().handle == nullptr) {
            bool found = false;
            for (const std::string& path : candidates(clsid))
                if ((found = tryLoad(path))) break;
            if (!found) return CLASS_E_CLASSNOTAVAILABLE;
        }
    }
    ComPtr<IClassFactory> factory;
    HRESULT hr =
        loaded().getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(factory.put()));
    if (FAILED(hr)) return hr;
    return factory->CreateInstance(nullptr, iid, object);
}

HRESULT libraryCanUnloadNow() {
    return loaded().canUnloadNow != nullptr ? loaded().canUnloadNow() : S_OK;
}

std::string loadedLibraryPath() {
    return loaded().path;
}

}  // namespace quillo
