/*
 * Answers IDispatch calls from data: descriptions say which members exist and how each may be
 * reached, and a class's DispatchTable holds the calls that reach them. A client turns a name into
 * an identifier with idsOfNames, then passes it to invokeMember, which has findMember check the
 * flags before it picks a call. A property's setter reads its text with stringArgument; what a
 * getter or method leaves in a Variant goes out through deliverResult. No state is kept between
 * calls.
 */
#include "dispatch.h"

namespace quillo {

namespace {

// Only A to Z are folded. Both strings must end together, so Item does not match Items.
bool sameNameIgnoringCase(const char16_t* name, const char* ascii) {
    for (; *name != u'\0' && *ascii != '\0'; ++name, ++ascii) {
        const char16_t a = *name;
        const char16_t b = static_cast<unsigned char>(*ascii);
        auto lower = [](char16_t c) {
            return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
        };
        if (lower(a) != lower(b)) return false;
    }
    return *name == u'\0' && *ascii == '\0';
}

}  // namespace

HRESULT idsOfNames(const TypeDescription& info, const char16_t** names, std::uint32_t count,
                   DISPID* ids) {
    if (names == nullptr || ids == nullptr) return E_POINTER;
    if (count == 0) return S_OK;
    HRESULT hr = DISP_E_UNKNOWNNAME;
    ids[0] = DISPID_UNKNOWN;
    for (std::size_t i = 0; i < info.memberCount && names[0] != nullptr; ++i) {
        if (sameNameIgnoringCase(names[0], info.members[i].name)) {
            ids[0] = info.members[i].id;
            hr = S_OK;
            break;
        }
    }
    for (std::uint32_t i = 1; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        // A further name makes the whole call fail, even when ids[0] was found and is filled in.
        hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT idsOfNames(const DispatchTable& table, const char16_t** names, std::uint32_t count,
                   DISPID* ids) {
    HRESULT hr = DISP_E_UNKNOWNNAME;
    for (const TypeDescription* info : table.interfaces) {
        hr = idsOfNames(*info, names, count, ids);
        // Names after the first are arguments' names, which no member takes.
        if (hr != DISP_E_UNKNOWNNAME || count != 1) return hr;
    }
    return hr;
}

HRESULT invokeMember(void* object, const DispatchTable& table, DISPID id, std::uint16_t flags,
                     DISPPARAMS* params, VARIANT* result) {
    const MemberInfo* info = nullptr;
    if (!table.byIdentifierAlone) {
        for (const TypeDescription* published : table.interfaces)
            if ((info = findMember(*published, id, flags)) != nullptr) break;
        if (info == nullptr) return DISP_E_MEMBERNOTFOUND;
    }
    const DispatchMember* member = nullptr;
    // An identifier can stand twice, as Title does for reading and for writing, so the kind
    // findMember settled on picks between them. With byIdentifierAlone there is no such kind and
    // the first entry with the identifier is taken.
    for (const DispatchMember& candidate : table.members)
        if (candidate.id == id && (info == nullptr || candidate.kind == info->kind)) {
            member = &candidate;
            break;
        }
    if (member == nullptr) return DISP_E_MEMBERNOTFOUND;
    Variant value;
    if (member->kind == INVOKE_PROPERTYPUT) return member->call(object, params, value);
    if (member->kind == INVOKE_PROPERTYGET && params != nullptr && params->cArgs != 0)
        return DISP_E_BADPARAMCOUNT;
    return deliverResult(member->call(object, params, value), value, result);
}

const MemberInfo* findMember(const TypeDescription& info, DISPID id, std::uint16_t flags) {
    for (std::size_t i = 0; i < info.memberCount; ++i) {
        const MemberInfo& member = info.members[i];
        if (member.id != id) continue;
        // A read is also accepted under DISPATCH_METHOD, since some callers ask for a property as
        // if calling it.
        const bool get = member.kind == INVOKE_PROPERTYGET &&
                         (flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) != 0;
        const bool put = member.kind == INVOKE_PROPERTYPUT && (flags & DISPATCH_PROPERTYPUT) != 0;
        const bool call = member.kind == INVOKE_FUNC && (flags & DISPATCH_METHOD) != 0;
        if (get || put || call) return &member;
    }
    return nullptr;
}

HRESULT stringArgument(const DISPPARAMS* params, std::uint32_t position, BSTR* value) {
    if (params == nullptr || position >= params->cArgs) return DISP_E_BADPARAMCOUNT;
    // Automation stores arguments last first: of three, position 0 is rgvarg[2].
    const VARIANT& argument = params->rgvarg[params->cArgs - 1 - position];
    if (argument.vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
    *value = SysAllocStringLen(argument.bstrVal, SysStringLen(argument.bstrVal));
    return S_OK;
}

HRESULT deliverResult(HRESULT hr, Variant& value, VARIANT* result) {
    if (result != nullptr && SUCCEEDED(hr)) {
        // What result held is released before it is overwritten, so it must come in initialised.
        VariantClear(result);
        *result = value;
        value.vt = VT_EMPTY;  // the caller owns it now
    }
    return hr;
}

}  // namespace quillo
