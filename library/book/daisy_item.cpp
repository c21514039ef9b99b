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
    if (mAudioFilename.empty()) ResolveFromSmil();
    return mAudioFilename;
}

std::string CDaisyItem::textURL() {
    if (mTextURL.empty()) ResolveFromSmil();
    return mTextURL;
}

HRESULT CDaisyItem::Invoke(DISPID member, const IID&, LCID, std::uint16_t flags,
                           DISPPARAMS* params, VARIANT* result, void*, std::uint32_t*) {
    const MemberInfo* info = findMember(kCDaisyItemInfo, member, flags);
    if (info == nullptr) return DISP_E_MEMBERNOTFOUND;
    if (info->kind == INVOKE_PROPERTYPUT) {
        BStr value;
        const HRESULT hr = stringArgument(params, 0, value.put());
        return FAILED(hr) ? hr : put_Title(value.get());
    }
    if (params != nullptr && params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
    Variant value;
    value.vt = VT_BSTR;
    value.bstrVal = nullptr;
    HRESULT hr = E_FAIL;
    switch (member) {
        case DISPID_CDaisyItem_Title: hr = get_Title(&value.bstrVal); break;
        case DISPID_CDaisyItem_href: hr = get_href(&value.bstrVal); break;
        case DISPID_CDaisyItem_audioFilename: hr = get_audioFilename(&value.bstrVal); break;
        case DISPID_CDaisyItem_textURL: hr = get_textURL(&value.bstrVal); break;
        default: return DISP_E_MEMBERNOTFOUND;
    }
    return deliverResult(hr, value, result);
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
