// Owning references to component objects, for the library's own code and for its clients.
#pragma once

#include <quillo/component.h>

#include <string>
#include <utility>

namespace quillo {

// Holds one counted reference; copying counts another, destruction releases it.
template <class T>
class ComPtr {
  public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference of its own.
    explicit ComPtr(T* object) : object_(object) {
        if (object_ != nullptr) object_->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.object_) {}
    ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    template <class U>
    ComPtr(const ComPtr<U>& other) : ComPtr(static_cast<T*>(other.get())) {}
    ~ComPtr() { reset(); }

    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }

    // Adopts a reference that the caller already counted (a fresh object, an out argument).
    static ComPtr adopt(T* object) {
        ComPtr result;
        result.object_ = object;
        return result;
    }

    void reset() {
        if (object_ != nullptr) std::exchange(object_, nullptr)->Release();
    }
    // For out arguments: releases what is held and hands out the slot.
    T** put() {
        reset();
        return &object_;
    }
    T* detach() { return std::exchange(object_, nullptr); }
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

    // Asks the object for another of its interfaces; null when it does not answer to it.
    template <class U>
    ComPtr<U> as(const IID& iid) const {
        void* other = nullptr;
        if (object_ == nullptr || FAILED(object_->QueryInterface(iid, &other))) return {};
        return ComPtr<U>::adopt(static_cast<U*>(other));
    }

  private:
    T* object_ = nullptr;
};

// Owns a boundary string.
class BStr {
  public:
    BStr() = default;
    explicit BStr(const std::string& utf8) : text_(SysAllocString(utf8ToUtf16(utf8))) {}
    BStr(const BStr&) = delete;
    BStr& operator=(const BStr&) = delete;
    ~BStr() { SysFreeString(text_); }
    BSTR* put() {
        SysFreeString(text_);
        text_ = nullptr;
        return &text_;
    }
    BSTR get() const { return text_; }
    BSTR detach() { return std::exchange(text_, nullptr); }
    std::string utf8() const { return bstrToUtf8(text_); }

  private:
    BSTR text_ = nullptr;
};

// Owns a variant.
struct Variant : VARIANT {
    Variant() { VariantInit(this); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    ~Variant() { VariantClear(this); }
    static void setInt(VARIANT* v, std::int32_t value) {
        VariantClear(v);
        v->vt = VT_I4;
        v->lVal = value;
    }
};

}  // namespace quillo
