// What every object of the library shares: its reference count, the count of live objects that
// DllCanUnloadNow reports, and the private identity that tells the library's own objects apart
// from look-alikes that a client implements.
#pragma once

#include <quillo/com_ptr.h>
#include <quillo/quillo_cd_manager.h>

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

// The identities an interface answers to through QueryInterface, besides IUnknown: one line an
// interface, made with QUILLO_IDENTITIES.
template <class Interface>
struct Identities;
#define QUILLO_IDENTITIES(Interface, ...)          \
    template <>                                    \
    struct Identities<Interface> {                 \
        static bool match(const IID& iid) {        \
            for (const IID* known : {__VA_ARGS__}) \
                if (iid == *known) return true;    \
            return false;                          \
        }                                          \
    }
// The disc manager answers to its earlier identity too, for clients built against it.
QUILLO_IDENTITIES(_CQuilloCDHandler, &IID_IDispatch, &IID__CQuilloCDHandler,
                  &IID__CQuilloCDHandler_v0);
QUILLO_IDENTITIES(_CDaisyItem, &IID_IDispatch, &IID__CDaisyItem);
QUILLO_IDENTITIES(_CDaisyItemTimeline, &IID__CDaisyItemTimeline);
QUILLO_IDENTITIES(_CDaisyItemNavigation, &IID__CDaisyItemNavigation);
QUILLO_IDENTITIES(_CDaisyItemReading, &IID__CDaisyItemReading);
QUILLO_IDENTITIES(_CDaisyBookInfo, &IID__CDaisyBookInfo);
QUILLO_IDENTITIES(_CDaisyBookFormat, &IID__CDaisyBookFormat);
QUILLO_IDENTITIES(_CQuilloCDLocation, &IID__CQuilloCDLocation);
QUILLO_IDENTITIES(_CQuilloCDText, &IID__CQuilloCDText);
QUILLO_IDENTITIES(_CDaisyClipStructure, &IID__CDaisyClipStructure);
QUILLO_IDENTITIES(_CDaisyBookSkippable, &IID__CDaisyBookSkippable);
QUILLO_IDENTITIES(_CDaisyClip, &IID_IDispatch, &IID__CDaisyClip);
QUILLO_IDENTITIES(_CDaisyDocument, &IID_IDispatch, &IID__CDaisyDocument);
QUILLO_IDENTITIES(_Collection, &IID_IDispatch, &IID__Collection);
QUILLO_IDENTITIES(IConnectionPointContainer, &IID_IConnectionPointContainer);
QUILLO_IDENTITIES(IConnectionPoint, &IID_IConnectionPoint);
QUILLO_IDENTITIES(IEnumVARIANT, &IID_IEnumVARIANT);
QUILLO_IDENTITIES(IClassFactory, &IID_IClassFactory);
QUILLO_IDENTITIES(ITypeInfo, &IID_ITypeInfo);
QUILLO_IDENTITIES(ITypeLib, &IID_ITypeLib);

// An object of this library implementing `First` and `Rest`: reference counting, and
// QueryInterface from the interfaces' identities (IUnknown is the first interface's).
// `First` is the first base, so a pointer to the object is a pointer to `First` and its operation
// table keeps the interface's layout.
template <class Derived, class First, class... Rest>
class ComObject : public First, public Rest..., public RefCounted<Derived> {
  public:
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        // The library's own objects tell themselves apart from look-alikes; no reference counted.
        if (iid == IID_QuilloOwnObject) {
            *object = static_cast<IUnknown*>(static_cast<First*>(this));
            return S_OK;
        }
        void* found = nullptr;
        if (iid == IID_IUnknown || Identities<First>::match(iid)) found = static_cast<First*>(this);
        ((found == nullptr && Identities<Rest>::match(iid) ? (found = static_cast<Rest*>(this))
                                                           : nullptr),
         ...);
        *object = found;
        if (found == nullptr) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    std::uint32_t AddRef() override { return this->addRef(); }
    std::uint32_t Release() override { return this->release(); }

  protected:
    ComObject() = default;
    ~ComObject() = default;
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

// Hands out a number (a count, a time in milliseconds, a flag as 1 or 0).
inline HRESULT handOutNumber(std::int32_t value, std::int32_t* out) {
    if (out == nullptr) return E_POINTER;
    *out = value;
    return S_OK;
}

inline HRESULT handOutString(const std::string& utf8, BSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = SysAllocString(utf8ToUtf16(utf8));
    return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

}  // namespace quillo
