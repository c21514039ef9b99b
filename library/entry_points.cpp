// The four entry points of libQuilloCDManager.so: class objects for the three classes, whether
// the library can be unloaded, and registration in the user's data folder.
#include "com_object.h"
#include "daisy_document.h"
#include "daisy_item.h"
#include "disc_manager.h"
#include "registration.h"

#include <dlfcn.h>

namespace quillo {

namespace {

// Creates objects of one class; class objects are counted like any other object.
template <class Impl>
class CClassFactory final : public ComObject<CClassFactory<Impl>, IClassFactory> {
  public:
    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        ComPtr<Impl> created = make<Impl>();
        return created->QueryInterface(iid, object);
    }
    HRESULT LockServer(std::int32_t lock) override {
        if (lock != 0) {
            ++serverLockCount();
            return S_OK;
        }
        // An unlock without a lock to match is refused: it must not hide live objects.
        long held = serverLockCount().load();
        while (held > 0 && !serverLockCount().compare_exchange_weak(held, held - 1)) {
        }
        return held > 0 ? S_OK : E_FAIL;
    }

  private:
    friend class RefCounted<CClassFactory<Impl>>;
    ~CClassFactory() = default;
};

template <class Impl>
HRESULT classObject(const IID& iid, void** object) {
    return make<CClassFactory<Impl>>()->QueryInterface(iid, object);
}

std::string libraryPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&DllRegisterServer), &info) == 0 ||
        info.dli_fname == nullptr)
        return {};
    return info.dli_fname;
}

}  // namespace

}  // namespace quillo

using namespace quillo;

extern "C" HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (clsid == CLSID_CQuilloCDHandler) return classObject<CQuilloCDHandler>(iid, object);
    if (clsid == CLSID_CDaisyItem) return classObject<CDaisyItem>(iid, object);
    if (clsid == CLSID_CDaisyDocument) return classObject<CDaisyDocument>(iid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT DllCanUnloadNow() {
    return liveObjectCount().load() == 0 && serverLockCount().load() == 0 ? S_OK : S_FALSE;
}

extern "C" HRESULT DllRegisterServer() {
    const std::string path = libraryPath();
    if (path.empty()) return E_FAIL;
    return writeRegistration(path) ? S_OK : E_FAIL;
}

extern "C" HRESULT DllUnregisterServer() {
    return removeRegistration() ? S_OK : E_FAIL;
}
