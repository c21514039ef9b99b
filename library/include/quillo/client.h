// For programs that use QuilloCDManager: creating its objects by class identity, and receiving
// the disc manager's GotCD event.
#pragma once

#include <quillo/com_ptr.h>
#include <quillo/quillo_cd_manager.h>

#include <functional>
#include <string>

namespace quillo {

// Creates an object of the library by class identity and asks it for `iid`. The library is found
// through its registration record, else beside the calling program (its folder, ../lib), else
// through the system's library path. Loaded once and kept for the life of the process.
HRESULT createInstance(const CLSID& clsid, const IID& iid, void** object);

// The loaded library's DllCanUnloadNow; S_OK when no library was loaded.
HRESULT libraryCanUnloadNow();

// The path of the library that createInstance loaded; empty when none.
std::string loadedLibraryPath();

// A subscriber to GotCD that calls a function. Created with one reference, which the creator owns.
class GotCDSink final : public IDispatch {
  public:
    explicit GotCDSink(std::function<void()> onGotCD) : onGotCD_(std::move(onGotCD)) {}

    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID___CQuilloCDHandler ||
            iid == DIID___CQuilloCDHandler_v0) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return ++references_; }
    std::uint32_t Release() override {
        const std::uint32_t left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT GetTypeInfoCount(std::uint32_t* count) override {
        if (count != nullptr) *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo** info) override {
        if (info != nullptr) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(const IID&, const char16_t**, std::uint32_t, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT Invoke(DISPID member, const IID&, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, void*,
                   std::uint32_t*) override {
        if (member != DISPID_GotCD) return DISP_E_MEMBERNOTFOUND;
        if (onGotCD_) onGotCD_();
        return S_OK;
    }

  private:
    ~GotCDSink() = default;
    std::function<void()> onGotCD_;
    std::uint32_t references_ = 1;
};

// A subscription to a manager's GotCD, ended when this object goes (or by unsubscribe()).
// Holds no reference to the manager beyond its connection point.
class GotCDSubscription {
  public:
    GotCDSubscription() = default;
    GotCDSubscription(IUnknown* manager, std::function<void()> onGotCD) {
        auto container =
            ComPtr<IUnknown>(manager).as<IConnectionPointContainer>(IID_IConnectionPointContainer);
        if (!container ||
            FAILED(container->FindConnectionPoint(DIID___CQuilloCDHandler, point_.put())))
            return;
        auto sink = ComPtr<GotCDSink>::adopt(new GotCDSink(std::move(onGotCD)));
        if (FAILED(point_->Advise(sink.get(), &cookie_))) point_.reset();
    }
    GotCDSubscription(const GotCDSubscription&) = delete;
    GotCDSubscription& operator=(const GotCDSubscription&) = delete;
    ~GotCDSubscription() { unsubscribe(); }
    bool active() const { return static_cast<bool>(point_); }
    void unsubscribe() {
        if (point_) point_->Unadvise(cookie_);
        point_.reset();
    }

  private:
    ComPtr<IConnectionPoint> point_;
    std::uint32_t cookie_ = 0;
};

}  // namespace quillo
