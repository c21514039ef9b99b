#include "daisy_clip.h"

#include <cmath>

namespace quillo {

std::int32_t toMilliseconds(double seconds) {
    const double milliseconds = std::round(seconds * 1000);
    return milliseconds >= INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(milliseconds);
}

HRESULT CDaisyClip::Invoke(DISPID member, const IID&, LCID, std::uint16_t flags, DISPPARAMS* params,
                           VARIANT* result, void*, std::uint32_t*) {
    if (findMember(kCDaisyClipInfo, member, flags) == nullptr) return DISP_E_MEMBERNOTFOUND;
    if (params != nullptr && params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
    Variant value;
    HRESULT hr = E_FAIL;
    switch (member) {
        case DISPID_CDaisyClip_audio:
        case DISPID_CDaisyClip_text:
            value.vt = VT_BSTR;
            value.bstrVal = nullptr;
            hr = member == DISPID_CDaisyClip_audio ? get_audio(&value.bstrVal)
                                                   : get_text(&value.bstrVal);
            break;
        case DISPID_CDaisyClip_clipBegin:
        case DISPID_CDaisyClip_clipEnd:
            value.vt = VT_I4;
            hr = member == DISPID_CDaisyClip_clipBegin ? get_clipBegin(&value.lVal)
                                                       : get_clipEnd(&value.lVal);
            break;
        default:
            return DISP_E_MEMBERNOTFOUND;
    }
    return deliverResult(hr, value, result);
}

HRESULT CDaisyClip::get_audio(BSTR* path) {
    return handOutString(clip_.audio, path);
}

HRESULT CDaisyClip::get_clipBegin(std::int32_t* milliseconds) {
    if (milliseconds == nullptr) return E_POINTER;
    *milliseconds = toMilliseconds(clip_.begin);
    return S_OK;
}

HRESULT CDaisyClip::get_clipEnd(std::int32_t* milliseconds) {
    if (milliseconds == nullptr) return E_POINTER;
    *milliseconds = clip_.end ? toMilliseconds(*clip_.end) : -1;
    return S_OK;
}

HRESULT CDaisyClip::get_text(BSTR* location) {
    return handOutString(clip_.text, location);
}

}  // namespace quillo
