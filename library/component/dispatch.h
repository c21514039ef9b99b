// Dual interfaces: a TypeDescription of each published interface, from which the type
// information, dispatch by name and the checks of Invoke are all made (so they can never
// disagree), and the base that gives a library object its IDispatch type-information calls.
#pragma once

#include "com_object.h"

#include <quillo/com_ptr.h>
#include <quillo/component.h>

#include <cstddef>
#include <span>
#include <type_traits>

namespace quillo {

struct MemberInfo {
    const char* name;
    DISPID id;
    INVOKEKIND kind;
    std::int16_t tableIndex;  // zero-based slot in the operation table; -1 for a dispinterface
    VARTYPE type;             // of the value read or written
    const char* typeName;     // for VT_DISPATCH and VT_USERDEFINED
    const char* help;
};

struct ConstantInfo {
    const char* name;
    std::int32_t value;
};

struct ImplInfo {
    const GUID* iid;
    std::uint16_t flags;  // IMPLTYPEFLAG_*
};

// One type of the type information: an interface, a dispatch interface, a class, an
// enumeration or an alias.
struct TypeDescription {
    const char* name;
    GUID guid;
    TYPEKIND kind;
    std::uint16_t flags;  // TYPEFLAG_*
    const char* help;
    const MemberInfo* members = nullptr;
    std::size_t memberCount = 0;
    const ConstantInfo* constants = nullptr;
    std::size_t constantCount = 0;
    const ImplInfo* impls = nullptr;
    std::size_t implCount = 0;
    const GUID* aliasOf = nullptr;
    std::uint16_t tableSlots = 0;  // operations in the table, the seven standard ones included
};

// The published interfaces (defined with the type library).
extern const TypeDescription kCQuilloCDHandlerInfo;
extern const TypeDescription kCDaisyItemInfo;
extern const TypeDescription kCDaisyDocumentInfo;
extern const TypeDescription kCDaisyItemTimelineInfo;
extern const TypeDescription kCDaisyClipInfo;
extern const TypeDescription kCDaisyItemNavigationInfo;
extern const TypeDescription kCDaisyItemReadingInfo;
extern const TypeDescription kCDaisyBookInfoInfo;
extern const TypeDescription kCDaisyBookFormatInfo;
extern const TypeDescription kCQuilloCDLocationInfo;
extern const TypeDescription kCQuilloCDTextInfo;
extern const TypeDescription kCDaisyClipStructureInfo;
extern const TypeDescription kCDaisyBookSkippableInfo;
// The general collection's interface; not part of this library's type information.
extern const TypeDescription kCollectionInfo;

// The library's type information, in its order.
const TypeDescription* const* libraryTypes(std::size_t* count);

// IDispatch::GetIDsOfNames over a description: names compare ignoring case, as callers of
// dispatch interfaces expect. Only the member's name is looked up: these members take no
// named arguments.
HRESULT idsOfNames(const TypeDescription& info, const char16_t** names, std::uint32_t count,
                   DISPID* ids);

// The member an Invoke call means: its identifier and a kind the flags allow.
const MemberInfo* findMember(const TypeDescription& info, DISPID id, std::uint16_t flags);

// IDispatch::GetTypeInfo for one of the described interfaces.
HRESULT typeInfoOf(const TypeDescription& info, std::uint32_t index, ITypeInfo** typeInfo);

// Reads argument `position` (counted from the first, as written) as a string.
HRESULT stringArgument(const DISPPARAMS* params, std::uint32_t position, BSTR* value);

// The end of every Invoke: `value` goes to the caller's `result` when the call succeeded and the
// caller asked for one; otherwise it is released with `value`. Returns `hr`.
HRESULT deliverResult(HRESULT hr, Variant& value, VARIANT* result);

// One member of a class as Invoke reaches it: its identifier, whether it is read or written, and
// the call that reads it into `value` or writes the call's arguments to it.
struct DispatchMember {
    DISPID id;
    INVOKEKIND kind;
    HRESULT (*call)(void* object, DISPPARAMS* params, Variant& value);
};

namespace dispatch_detail {

template <class>
struct Accessor;
template <class T, class A>
struct Accessor<HRESULT (T::*)(A)> {
    using Object = T;
    using Argument = A;
};

template <auto Get>
HRESULT read(void* object, DISPPARAMS*, Variant& value) {
    using Traits = Accessor<decltype(Get)>;
    auto& self = *static_cast<typename Traits::Object*>(object);
    using Value = std::remove_pointer_t<typename Traits::Argument>;
    if constexpr (std::is_same_v<Value, BSTR>) {
        value.vt = VT_BSTR;
        value.bstrVal = nullptr;
        return (self.*Get)(&value.bstrVal);
    } else if constexpr (std::is_same_v<Value, std::int32_t>) {
        value.vt = VT_I4;
        return (self.*Get)(&value.lVal);
    } else if constexpr (std::is_enum_v<Value>) {
        Value number{};
        const HRESULT hr = (self.*Get)(&number);
        value.vt = VT_I4;
        value.lVal = static_cast<std::int32_t>(number);
        return hr;
    } else {
        static_assert(std::is_convertible_v<Value, IDispatch*>, "a string, number or object");
        Value reference = nullptr;
        const HRESULT hr = (self.*Get)(&reference);
        value.vt = VT_DISPATCH;
        value.pdispVal = reference;
        return hr;
    }
}

template <auto Put>
HRESULT write(void* object, DISPPARAMS* params, Variant&) {
    using Traits = Accessor<decltype(Put)>;
    static_assert(std::is_same_v<typename Traits::Argument, BSTR>, "strings are written");
    BStr text;
    const HRESULT hr = stringArgument(params, 0, text.put());
    return FAILED(hr) ? hr : (static_cast<typename Traits::Object*>(object)->*Put)(text.get());
}

}  // namespace dispatch_detail

// A property read with its getter, or written with its setter of a string.
template <auto Get>
constexpr DispatchMember reads(DISPID id) {
    return {id, INVOKE_PROPERTYGET, &dispatch_detail::read<Get>};
}
template <auto Put>
constexpr DispatchMember writes(DISPID id) {
    return {id, INVOKE_PROPERTYPUT, &dispatch_detail::write<Put>};
}

// How a class is reached through IDispatch: the interfaces it publishes, the first first, whose
// descriptions say which members there are, by what names and how each may be reached; and its
// members. A read takes no arguments. `byIdentifierAlone`: a member is found by its identifier,
// whatever the flags ask (a collection's methods, as callers of collections expect).
struct DispatchTable {
    std::span<const TypeDescription* const> interfaces;
    std::span<const DispatchMember> members;
    bool byIdentifierAlone = false;
};

HRESULT idsOfNames(const DispatchTable& table, const char16_t** names, std::uint32_t count,
                   DISPID* ids);
HRESULT invokeMember(void* object, const DispatchTable& table, DISPID id, std::uint16_t flags,
                     DISPPARAMS* params, VARIANT* result);

// A library object whose first interface is the dual interface that `Info` describes:
// IDispatch's type-information calls answer from `Info`; names and members from the class's
// `static const DispatchTable& dispatchTable()`.
template <class Derived, const TypeDescription& Info, class First, class... Rest>
class DispatchObject : public ComObject<Derived, First, Rest...> {
  public:
    HRESULT GetTypeInfoCount(std::uint32_t* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t index, LCID, ITypeInfo** info) override {
        return typeInfoOf(Info, index, info);
    }
    HRESULT GetIDsOfNames(const IID&, const char16_t** names, std::uint32_t count, LCID,
                          DISPID* ids) override {
        return idsOfNames(Derived::dispatchTable(), names, count, ids);
    }
    HRESULT Invoke(DISPID member, const IID&, LCID, std::uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, void*, std::uint32_t*) override {
        return invokeMember(static_cast<Derived*>(this), Derived::dispatchTable(), member, flags,
                            params, result);
    }

  protected:
    DispatchObject() = default;
    ~DispatchObject() = default;
};

}  // namespace quillo
