/*
 * Serves one book entry to automation clients: a title they can change, a link, an audio file name
 * and a text address. The library sets the link and disc root through SetHref; reading either of
 * the last two while it is still empty runs ResolveFromSmil first. Late-bound callers come in
 * through Invoke, which passes requests on to the same getters and setter that direct callers use.
 */
#include "daisy_item.h"

#include "dispatch.h"

namespace quillo {

HRESULT CDaisyItem::SetHref(_CDaisyItem* item, const std::string& href, const std::string& discRoot) {
    CDaisyItem* own = ownObject<CDaisyItem>(item);
    if (own == nullptr) return E_ACCESSDENIED;
    own->mHref = href;
    own->discRoot_ = discRoot;
    return S_OK;
}

std::string CDaisyItem::audioFilename() {
    // Empty doubles as "not resolved yet", so a lookup that leaves the field empty is run again on
    // the next read.
    if (mAudioFilename.empty()) ResolveFromSmil();
    return mAudioFilename;
}

std::string CDaisyItem::textURL() {
    if (mTextURL.empty()) ResolveFromSmil();
    return mTextURL;
}

HRESULT CDaisyItem::QueryInterface(const IID& iid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID__CDaisyItem) {
        *object = static_cast<_CDaisyItem*>(this);
        AddRef();
        return S_OK;
    }
    // Unlike the branch above, this adds no reference: the pointer is borrowed and the caller must
    // not release it.
    if (iid == IID_QuilloOwnObject) {
        *object = static_cast<IUnknown*>(static_cast<_CDaisyItem*>(this));
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT CDaisyItem::GetTypeInfoCount(std::uint32_t* count) {
    if (count == nullptr) return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT CDaisyItem::GetTypeInfo(std::uint32_t index, LCID, ITypeInfo** info) {
    return typeInfoOf(kCDaisyItemInfo, index, info);
}

HRESULT CDaisyItem::GetIDsOfNames(const IID&, const char16_t** names, std::uint32_t count, LCID,
                                  DISPID* ids) {
    return idsOfNames(kCDaisyItemInfo, names, count, ids);
}

HRESULT CDaisyItem::Invoke(DISPID member, const IID&, LCID, std::uint16_t flags,
                           DISPPARAMS* params, VARIANT* result, void*, std::uint32_t*) {
    const MemberInfo* info = findMember(kCDaisyItemInfo, member, flags);
    if (info == nullptr) return DISP_E_MEMBERNOTFOUND;
    // A put goes to put_Title without a look at member, so a second writable property would need a
    // choice here.
    if (info->kind == INVOKE_PROPERTYPUT) {
        BSTR value = nullptr;
        const HRESULT hr = stringArgument(params, 0, &value);
        if (FAILED(hr)) return hr;
        const HRESULT put = put_Title(value);
        SysFreeString(value);
        return put;
    }
    if (params != nullptr && params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
    BSTR text = nullptr;
    HRESULT hr = E_FAIL;
    switch (member) {
        case DISPID_CDaisyItem_Title: hr = get_Title(&text); break;
        case DISPID_CDaisyItem_href: hr = get_href(&text); break;
        case DISPID_CDaisyItem_audioFilename: hr = get_audioFilename(&text); break;
        case DISPID_CDaisyItem_textURL: hr = get_textURL(&text); break;
        default: return DISP_E_MEMBERNOTFOUND;
    }
    if (FAILED(hr)) return hr;
    // Ownership of text passes to result only further down, so without a result it is freed here.
    if (result == nullptr) {
        SysFreeString(text);
        return S_OK;
    }
    // Frees what the caller's VARIANT held, which must therefore have been initialised.
    VariantClear(result);
    result->vt = VT_BSTR;
    result->bstrVal = text;
    return S_OK;
}

HRESULT CDaisyItem::get_Title(BSTR* title) { return handOutString(Title, title); }

HRESULT CDaisyItem::put_Title(BSTR title) {
    Title = bstrToUtf8(title);
    return S_OK;
}

HRESULT CDaisyItem::get_href(BSTR* href) { return handOutString(mHref, href); }

HRESULT CDaisyItem::get_audioFilename(BSTR* path) { return handOutString(audioFilename(), path); }

HRESULT CDaisyItem::get_textURL(BSTR* location) { return handOutString(textURL(), location); }

}  // namespace quillo
