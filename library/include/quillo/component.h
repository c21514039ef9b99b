// The component layer that QuilloCDManager offers its classes through: 128-bit identities,
// reference-counted objects, dual interfaces, a small variant type, events through connection
// points and type information. Linux has no component runtime, so this header is the whole of it:
// plain C++ interfaces whose operation tables start with the seven standard slots, laid out by
// the Itanium ABI in declaration order (no virtual destructors, so no hidden slots).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace quillo {

using HRESULT = std::int32_t;
using DISPID = std::int32_t;
using LCID = std::uint32_t;
using VARIANT_BOOL = std::int16_t;

// True has every bit set, so the bitwise complement of one value is the other. Compare with
// VARIANT_FALSE rather than with 1.
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// The sign bit marks failure: the casts from 0x8... turn those codes into negative numbers, while
// S_OK and S_FALSE stay non-negative.
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = static_cast<HRESULT>(0x8002802Bu);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT CONNECT_E_NOCONNECTION = static_cast<HRESULT>(0x80040200u);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = static_cast<HRESULT>(0x80040202u);

// S_FALSE passes as success here, so a caller that must tell a "no" from a "yes" compares with
// S_OK itself.
inline bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
inline bool FAILED(HRESULT hr) {
    return hr < 0;
}

// The fields add up to 4 + 2 + 2 + 8 = 16 bytes with no padding between them, which is what lets
// operator== compare raw memory.
struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;

inline bool operator==(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}
inline bool operator!=(const GUID& a, const GUID& b) {
    return !(a == b);
}

// Registry form: {7C6C153C-DD1F-4395-BA74-46F88D7CD71D}.
inline std::string guidToString(const GUID& g) {
    // 32 hex digits, 4 hyphens and 2 braces make 38 characters; the 39th is the terminator.
    char text[39];
    // The first two bytes of Data4 form the fourth group and the other six the last one, printed
    // in memory order.
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  unsigned{g.Data1}, unsigned{g.Data2}, unsigned{g.Data3}, g.Data4[0], g.Data4[1],
                  g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

// Strings crossing the boundary are length-prefixed 16-bit strings. Both sides allocate them with
// the C heap, so the functions below are inline and a client frees what the library hands out.
using BSTR = char16_t*;

// One block holds a 32-bit length in bytes, the characters and a terminator, and the caller gets
// the address just past the length. For "abc" that is 4 + 4 * 2 = 12 bytes with 6 in the prefix.
// Null when the heap is exhausted.
inline BSTR SysAllocStringLen(const char16_t* text, std::uint32_t length) {
    auto* block = static_cast<std::uint32_t*>(
        std::malloc(sizeof(std::uint32_t) + (std::size_t{length} + 1) * sizeof(char16_t)));
    if (block == nullptr) return nullptr;
    *block = length * sizeof(char16_t);
    auto* chars = reinterpret_cast<char16_t*>(block + 1);
    // With null text the characters stay unset for the caller to fill; only the length and the
    // terminator are written.
    if (text != nullptr && length > 0) std::memcpy(chars, text, length * sizeof(char16_t));
    chars[length] = u'\0';
    return chars;
}
// The length comes from the string object, so embedded zero characters are kept.
inline BSTR SysAllocString(const std::u16string& text) {
    return SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
}
// The prefix counts bytes, so 6 means 3 characters. A null string counts as empty.
inline std::uint32_t SysStringLen(BSTR text) {
    return text == nullptr ? 0 : reinterpret_cast<std::uint32_t*>(text)[-1] / sizeof(char16_t);
}
// Steps back over the prefix to the address malloc returned, so only a pointer made by the
// allocators above may be passed. Null does nothing.
inline void SysFreeString(BSTR text) {
    if (text != nullptr) std::free(reinterpret_cast<std::uint32_t*>(text) - 1);
}

// UTF-8 <-> UTF-16 at the boundary. Invalid UTF-8 and lone surrogates become U+FFFD.
inline std::u16string utf8ToUtf16(const std::string& text) {
    std::u16string out;
    // Enough for any input: one to three bytes give one unit, four bytes give two, and a rejected
    // byte gives one.
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned c = s[i];
        std::size_t extra = 0;
        char32_t cp = c;
        bool ok = true;
        if (c >= 0x80) {
            // The lead byte's top bits, 110, 1110 or 11110, say how many continuation bytes
            // follow, and the rest of it starts the code point. A stray continuation byte or a
            // lead of 0xF8 and above is rejected.
            if ((c >> 5) == 6)
                extra = 1, cp = c & 0x1F;
            else if ((c >> 4) == 14)
                extra = 2, cp = c & 0x0F;
            else if ((c >> 3) == 30)
                extra = 3, cp = c & 0x07;
            else
                ok = false;
        }
        // A sequence cut off by the end of the text is refused before its missing bytes are read.
        if (ok && i + extra >= n) ok = false;
        for (std::size_t k = 1; ok && k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if (ok) {
            // Indexed by the number of continuation bytes, this rejects forms longer than needed:
            // C0 80 decodes to 0, below the 0x80 a two-byte form must reach. Encoded surrogates
            // and values past U+10FFFF are refused as well.
            static constexpr char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
            ok = cp >= minimum[extra] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        }
        if (!ok) {
            out.push_back(u'\uFFFD');
            // Skips one byte only, so decoding picks up again at the next valid character: E2 82
            // 41 gives two U+FFFD and then "A".
            ++i;
            continue;
        }
        // Beyond 16 bits a surrogate pair is needed. U+1F600 less 0x10000 is 0xF600; its upper ten
        // bits give D83D and its lower ten DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += extra + 1;
    }
    return out;
}
// The text may be null when the length is 0, as the loop then never reads it.
inline std::string utf16ToUtf8(const char16_t* text, std::size_t length) {
    std::string out;
    // Only a starting size: one unit can take up to three bytes, and the string grows as needed.
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Joins a high surrogate with the low one after it and steps over the second unit:
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        // The value's range sets the number of bytes, each after the first carrying six bits.
        // U+20AC takes three: E2 82 AC.
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}
// A null string gives an empty result, since its length reads as 0.
inline std::string bstrToUtf8(BSTR text) {
    return utf16ToUtf8(text, SysStringLen(text));
}

// Implementers derive from this and end their own life in Release when the count reaches zero;
// clients never delete through the interface. The declaration order here and in the derived
// interfaces is the binary contract: moving or inserting an operation shifts the slots that built
// clients call.
struct IUnknown {
    // On success the object has counted a reference for the caller, which ComPtr::as adopts
    // without counting again.
    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;
};

struct IDispatch;
struct ITypeInfo;
struct ITypeLib;

enum VARTYPE : std::uint16_t {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_USERDEFINED = 29,
};

// A value of one of the kinds above. Owns its string or reference.
struct VARIANT {
    VARTYPE vt;
    // The type tag decides which member is meaningful: lVal for VT_I4, iVal for VT_I2, boolVal for
    // VT_BOOL, scode for VT_ERROR. Change the tag and the value together, because VariantClear
    // trusts the tag when it frees.
    union {
        std::int32_t lVal;
        std::int16_t iVal;
        VARIANT_BOOL boolVal;
        HRESULT scode;
        BSTR bstrVal;
        IDispatch* pdispVal;
        IUnknown* punkVal;
    };
};

// Frees nothing, so it is for fresh memory; a variant that already holds a value goes through
// VariantClear.
inline void VariantInit(VARIANT* v) {
    v->vt = VT_EMPTY;
    v->punkVal = nullptr;
}
// Frees what the variant owns and leaves it empty.
inline void VariantClear(VARIANT* v) {
    // The tag is read first, so the variant must have been initialised before it is cleared.
    if (v->vt == VT_BSTR) SysFreeString(v->bstrVal);
    // One release serves both kinds, as IDispatch extends IUnknown and Release sits in the same
    // slot.
    if ((v->vt == VT_DISPATCH || v->vt == VT_UNKNOWN) && v->punkVal != nullptr)
        v->punkVal->Release();
    // Emptied after the release, so clearing again does nothing.
    VariantInit(v);
}
// Deep copy: the string is duplicated, a reference is counted once more.
inline HRESULT VariantCopy(VARIANT* destination, const VARIANT* source) {
    // The destination must already be initialised, and must not be the source itself, whose value
    // would be gone before it is copied.
    VariantClear(destination);
    *destination = *source;
    if (source->vt == VT_BSTR) {
        // The plain assignment above left both variants pointing at one string; this gives the
        // destination its own. A null source string becomes an empty, allocated one.
        destination->bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
        if (destination->bstrVal == nullptr) {
            // Drops the pointer still shared with the source, so a later clear of the destination
            // cannot free the source's string.
            VariantInit(destination);
            return E_OUTOFMEMORY;
        }
    }
    if ((source->vt == VT_DISPATCH || source->vt == VT_UNKNOWN) && source->punkVal != nullptr)
        source->punkVal->AddRef();
    return S_OK;
}

// For a call f(a, b), rgvarg[0] is b and rgvarg[1] is a: argument i, counted from 0, is at
// rgvarg[cArgs - 1 - i].
struct DISPPARAMS {
    VARIANT* rgvarg;  // arguments in reverse order, as the convention goes
    DISPID* rgdispidNamedArgs;
    std::uint32_t cArgs;
    std::uint32_t cNamedArgs;
};

// Separate bits, so Invoke's flags can carry more than one of them.
constexpr std::uint16_t DISPATCH_METHOD = 1;
constexpr std::uint16_t DISPATCH_PROPERTYGET = 2;
constexpr std::uint16_t DISPATCH_PROPERTYPUT = 4;
// By convention, negative identifiers are reserved: DISPID_NEWENUM asks a collection for its
// enumerator, DISPID_PROPERTYPUT labels the new value among the named arguments of a property put,
// and DISPID_UNKNOWN stands for a name that was not found.
constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_NEWENUM = -4;
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr DISPID DISPID_UNKNOWN = -1;

// Adds slots 3 to 6 after IUnknown's 0 to 2, so the first operation of a dual interface has table
// index 7.
struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(std::uint32_t* count) = 0;
    virtual HRESULT GetTypeInfo(std::uint32_t index, LCID lcid, ITypeInfo** info) = 0;
    virtual HRESULT GetIDsOfNames(const IID& iid, const char16_t** names, std::uint32_t count,
                                  LCID lcid, DISPID* ids) = 0;
    // The late-bound route: a caller gets the identifier from GetIDsOfNames, or knows it already
    // as with DISPID_GotCD, and passes the arguments in params instead of calling the slot
    // directly.
    virtual HRESULT Invoke(DISPID member, const IID& iid, LCID lcid, std::uint16_t flags,
                           DISPPARAMS* params, VARIANT* result, void* exceptionInfo,
                           std::uint32_t* argumentError) = 0;
};

struct IEnumVARIANT : IUnknown {
    // By the COM convention, S_FALSE means fewer items than asked for were delivered, and the
    // caller clears the variants it received.
    virtual HRESULT Next(std::uint32_t count, VARIANT* items, std::uint32_t* fetched) = 0;
    virtual HRESULT Skip(std::uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumVARIANT** copy) = 0;
};

// The general collection: 1-based Item, Add appends, Count, Remove, in-order enumeration.
struct _Collection : IDispatch {
    virtual HRESULT Item(VARIANT* index, VARIANT* result) = 0;
    virtual HRESULT Add(VARIANT* item, VARIANT* key, VARIANT* before, VARIANT* after) = 0;
    virtual HRESULT Count(std::int32_t* count) = 0;
    virtual HRESULT Remove(VARIANT* index) = 0;
    // Handed out as IUnknown; the caller asks it for IID_IEnumVARIANT before it can step through
    // the items.
    virtual HRESULT _NewEnum(IUnknown** enumerator) = 0;
};

// The class object DllGetClassObject gives out. The outer argument is for aggregation, which
// CLASS_E_NOAGGREGATION refuses; a lock held through LockServer makes DllCanUnloadNow answer
// S_FALSE.
struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) = 0;
    virtual HRESULT LockServer(std::int32_t lock) = 0;
};

// Declared ahead because a connection point and its container refer to each other.
struct IConnectionPointContainer;

struct IConnectionPoint : IUnknown {
    virtual HRESULT GetConnectionInterface(IID* iid) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
    // The cookie identifies this subscription and must be kept, as Unadvise needs it to end the
    // same one; GotCDSubscription holds the two together.
    virtual HRESULT Advise(IUnknown* sink, std::uint32_t* cookie) = 0;
    virtual HRESULT Unadvise(std::uint32_t cookie) = 0;
    virtual HRESULT EnumConnections(IUnknown** enumerator) = 0;
};

struct IConnectionPointContainer : IUnknown {
    virtual HRESULT EnumConnectionPoints(IUnknown** enumerator) = 0;
    // Looks up the point by the identity of the event interface, such as DIID___CQuilloCDHandler,
    // and hands out a counted reference.
    virtual HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) = 0;
};

// ---- Type information ----------------------------------------------------------------------

enum TYPEKIND : std::uint16_t {
    TKIND_ENUM = 0,
    TKIND_INTERFACE = 3,
    TKIND_DISPATCH = 4,
    TKIND_COCLASS = 5,
    TKIND_ALIAS = 6,
};

// The values equal those of DISPATCH_METHOD, DISPATCH_PROPERTYGET and DISPATCH_PROPERTYPUT, so a
// member's kind can be tested against Invoke's flags.
enum INVOKEKIND : std::uint16_t {
    INVOKE_FUNC = 1,
    INVOKE_PROPERTYGET = 2,
    INVOKE_PROPERTYPUT = 4,
};

// Bits to be combined in TYPEATTR::wTypeFlags.
constexpr std::uint16_t TYPEFLAG_FAPPOBJECT = 0x1;
constexpr std::uint16_t TYPEFLAG_FCANCREATE = 0x2;
constexpr std::uint16_t TYPEFLAG_FHIDDEN = 0x10;
constexpr std::uint16_t TYPEFLAG_FDUAL = 0x40;
constexpr std::uint16_t TYPEFLAG_FNONEXTENSIBLE = 0x80;
constexpr std::uint16_t TYPEFLAG_FOLEAUTOMATION = 0x100;

// Bits that GetImplType reports for each interface of a class. Source marks one the class calls
// rather than implements; both bits together, 3, mark its default event interface.
constexpr std::uint16_t IMPLTYPEFLAG_FDEFAULT = 0x1;
constexpr std::uint16_t IMPLTYPEFLAG_FSOURCE = 0x2;

struct TLIBATTR {
    GUID guid;
    LCID lcid;
    std::uint16_t wMajorVerNum;
    std::uint16_t wMinorVerNum;
};

struct TYPEATTR {
    GUID guid;
    LCID lcid;
    TYPEKIND typekind;
    std::uint16_t cFuncs;      // members of an interface
    std::uint16_t cVars;       // constants of an enumeration
    std::uint16_t cImplTypes;  // interfaces of a class
    // With 8-byte pointers, _CDaisyItem, whose last table index is 11, takes 12 * 8 = 96 bytes.
    std::uint16_t cbSizeVft;   // size of the operation table in bytes
    std::uint16_t wTypeFlags;
    std::uint16_t wMajorVerNum;
    std::uint16_t wMinorVerNum;
    GUID aliasOf;  // for an alias: the identity it stands for
};

struct FUNCDESC {
    DISPID memid;
    INVOKEKIND invkind;
    // With 8-byte pointers, index 7 is at offset 56.
    std::int16_t oVft;  // byte offset of the operation in the table; index = oVft / sizeof(void*)
    std::int16_t cParams;
    VARTYPE vtResult;            // type of the value delivered (VT_EMPTY for none)
    const char* resultTypeName;  // for VT_DISPATCH and VT_USERDEFINED: the type's name
};

struct VARDESC {
    DISPID memid;
    std::int32_t value;
};

// Descriptions are copied into structures the caller provides, so there is no call to give them
// back; the strings from GetDocumentation are BSTRs for the caller to free.
struct ITypeInfo : IUnknown {
    virtual HRESULT GetTypeAttr(TYPEATTR* attributes) = 0;
    virtual HRESULT GetFuncDesc(std::uint32_t index, FUNCDESC* description) = 0;
    virtual HRESULT GetVarDesc(std::uint32_t index, VARDESC* description) = 0;
    // Name and help text of the type (member DISPID_UNKNOWN) or of a member or constant.
    virtual HRESULT GetDocumentation(DISPID member, BSTR* name, BSTR* helpText) = 0;
    virtual HRESULT GetIDsOfNames(const char16_t** names, std::uint32_t count, DISPID* ids) = 0;
    // For a class: the identity of its index-th interface and the flags it is listed with.
    virtual HRESULT GetImplType(std::uint32_t index, IID* iid, std::uint16_t* flags) = 0;
    // Gives the library together with this type's position in it, the index ITypeLib::GetTypeInfo
    // takes.
    virtual HRESULT GetContainingTypeLib(ITypeLib** library, std::uint32_t* index) = 0;
};

struct ITypeLib : IUnknown {
    // Returns the count itself, unlike the operation of the same name in IDispatch, which delivers
    // it through an argument.
    virtual std::uint32_t GetTypeInfoCount() = 0;
    virtual HRESULT GetTypeInfo(std::uint32_t index, ITypeInfo** info) = 0;
    virtual HRESULT GetTypeInfoOfGuid(const GUID& guid, ITypeInfo** info) = 0;
    virtual HRESULT GetLibAttr(TLIBATTR* attributes) = 0;
    // index -1: the library itself.
    virtual HRESULT GetDocumentation(std::int32_t index, BSTR* name, BSTR* helpText) = 0;
};

// The standard identities.
constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// Clients and the library each compile in their own copy of these values and compare them byte for
// byte, so none may change.
constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IEnumVARIANT = {0x00020404, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IConnectionPointContainer = {
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
constexpr IID IID_IConnectionPoint = {
    0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
constexpr IID IID_ITypeInfo = {0x00020401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_ITypeLib = {0x00020402, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
// The class identity, for creating a collection; the interface identity below differs from it only
// in Data1.
constexpr CLSID CLSID_Collection = {
    0xA4C4671C, 0x499F, 0x101B, {0xBB, 0x78, 0x00, 0xAA, 0x00, 0x38, 0x3C, 0xBB}};
constexpr IID IID__Collection = {
    0xA4C46780, 0x499F, 0x101B, {0xBB, 0x78, 0x00, 0xAA, 0x00, 0x38, 0x3C, 0xBB}};

}  // namespace quillo
