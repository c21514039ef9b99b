// quillo-regsvr: registers (or with -u unregisters) a QuilloCDManager library for this user.
#include <quillo/quillo_cd_manager.h>

#include <dlfcn.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    bool unregister = false;
    // Holds the last name given: with two names, the later one replaces the earlier.
    std::string library;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-u")
            unregister = true;
        else if (argument == "--help" || argument == "-h") {
            std::puts(
                "Usage: quillo-regsvr [-u] LIBRARY\nRegisters the library for this user; -u "
                "removes the registration.");
            return 0;
        } else if (!argument.empty() && argument[0] == '-') {
            std::fprintf(stderr, "quillo-regsvr: unknown option %s\n", argument.c_str());
            return 2;
        } else
            library = argument;
    }
    if (library.empty()) {
        std::fprintf(stderr, "quillo-regsvr: name the library to register\n");
        return 2;
    }
    // RTLD_NOW resolves the library's functions at loading, so an unresolved one is reported here
    // and not halfway through registering. A name without a slash is looked up on the loader's
    // search path, so a file in the current folder needs "./" in front.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "quillo-regsvr: cannot load %s: %s\n", library.c_str(), dlerror());
        return 1;
    }
    // The library does the registering itself through its exported function. If it lacks that
    // function, entry is null and E_FAIL stands in, so this ends in the same message and status 1
    // as a failed call.
    auto entry = reinterpret_cast<quillo::DllRegisterServerFunction>(
        dlsym(handle, unregister ? "DllUnregisterServer" : "DllRegisterServer"));
    const quillo::HRESULT hr = entry != nullptr ? entry() : quillo::E_FAIL;
    if (quillo::FAILED(hr)) {
        std::fprintf(stderr, "quillo-regsvr: %s failed\n",
                     unregister ? "unregistering" : "registering");
        return 1;
    }
    return 0;
}
