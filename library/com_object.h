// What every object of the library shares: its reference count, the count of live objects that
// DllCanUnloadNow reports, and the private identity that tells the library's own objects apart
// from look-alikes that a client implements.
#pragma once

#include <quillo/com_ptr.h>

#include <atomic>
#include <utility>

namespace quillo {

// Answered only by objects of this library, with a pointer to the implementation and no
// reference counted. Never published.
constexpr IID IID_QuilloOwnObject = {
    0x5E2A61F0, 0x0B7C, 0x4D2E, {0x9A, 0x3B, 0x61, 0x7D, 0x02, 0xC4, 0x88, 0x15}};

// Number of library objects alive.
std::atomic<long>& liveObjectCount();
// Number of LockServer locks held.
std::atomic<long>& serverLockCount();

// Reference counting for a class of the library. Objects are born with one reference, which
// make() hands to its caller.
template <class Derived>
class RefCounted {
public:
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

protected:
    RefCounted() { ++liveObjectCount(); }
    ~RefCounted() { --liveObjectCount(); }

    std::uint32_t addRef() { return ++references_; }
    std::uint32_t release() {
        const std::uint32_t left = --references_;
        if (left == 0) delete static_cast<Derived*>(this);
        return left;
    }

private:
    std::uint32_t references_ = 1;  // objects live on one thread: no atomics needed
};

template <class T, class... Args>
ComPtr<T> make(Args&&... args) {
    return ComPtr<T>::adopt(new T(std::forward<Args>(args)...));
}

// The implementation behind an interface pointer, or null when the object is not one of ours.
template <class Impl>
Impl* ownObject(IUnknown* object) {
    void* impl = nullptr;
    if (object == nullptr || FAILED(object->QueryInterface(IID_QuilloOwnObject, &impl)))
        return nullptr;
    return dynamic_cast<Impl*>(static_cast<IUnknown*>(impl));
}

// Hands out `object` through an out argument with a reference of the caller's own.
template <class T>
HRESULT handOut(T* object, T** out) {
    if (out == nullptr) return E_POINTER;
    *out = object;
    if (object != nullptr) object->AddRef();
    return S_OK;
}

inline HRESULT handOutString(const std::string& utf8, BSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = SysAllocString(utf8ToUtf16(utf8));
    return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

}  // namespace quillo
