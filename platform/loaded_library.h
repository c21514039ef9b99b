// A shared library loaded when it is first needed rather than at every start: a reader who never
// opens an archive or a library never loads what it brings. Kept for the process's life.
#pragma once

#include <dlfcn.h>

#include <type_traits>

namespace quillo::platform {

class LoadedLibrary {
  public:
    explicit LoadedLibrary(const char* soname) : handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {}
    bool loaded() const { return handle_ != nullptr; }
    // Sets `function` to the library's `name`; false when it has none.
    template <class Function>
    bool find(Function& function, const char* name) const {
        static_assert(std::is_pointer_v<Function>);
        function = handle_ != nullptr ? reinterpret_cast<Function>(dlsym(handle_, name)) : nullptr;
        return function != nullptr;
    }

  private:
    void* handle_;
};

}  // namespace quillo::platform
