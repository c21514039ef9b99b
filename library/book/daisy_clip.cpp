/*
 * Wraps timeline clips in automation objects and answers late-bound calls on them. clipCollection
 * gives each clip its own CDaisyClip, which holds a copy of the data, so a handed-out clip does
 * not depend on the timeline it came from. A script's call goes from a name through GetIDsOfNames
 * to a member number, then through Invoke to the same getters that typed callers use.
 */
#include "daisy_clip.h"

#include <cmath>

namespace quillo {

// An empty vector gives an empty collection, not null. The pointer from make is a temporary, so
// once the statement ends it is the collection's reference that keeps the clip alive.
ComPtr<CCollection> clipCollection(const std::vector<TimelineClip>& clips) {
    ComPtr<CCollection> list = make<CCollection>();
    for (const TimelineClip& clip : clips)
        list->appendObject(static_cast<_CDaisyClip*>(make<CDaisyClip>(clip).get()));
    return list;
}

// Halves round away from zero: 0.0625 s is 62.5 and becomes 63. The clamp comes before the cast
// because converting a double too large for the integer type is undefined; 3000000 s gives
// INT32_MAX.
std::int32_t toMilliseconds(double seconds) {
    const double milliseconds = std::round(seconds * 1000);
    return milliseconds >= INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(milliseconds);
}

HRESULT CDaisyClip::GetIDsOfNames(const IID& iid, const char16_t** names, std::uint32_t count,
                                  LCID lcid, DISPID* ids) {
    const HRESULT hr = DispatchObject::GetIDsOfNames(iid, names, count, lcid, ids);
    // Only a single unknown name is looked up in the second interface. With several names, the
    // ones after the first are parameter names, which these properties do not have.
    if (hr != DISP_E_UNKNOWNNAME || count != 1) return hr;
    return idsOfNames(kCDaisyClipStructureInfo, names, count, ids);
}

HRESULT CDaisyClip::Invoke(DISPID member, const IID&, LCID, std::uint16_t flags, DISPPARAMS* params,
                           VARIANT* result, void*, std::uint32_t*) {
    if (findMember(kCDaisyClipInfo, member, flags) == nullptr &&
        findMember(kCDaisyClipStructureInfo, member, flags) == nullptr)
        return DISP_E_MEMBERNOTFOUND;
    if (params != nullptr && params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
    Variant value;
    HRESULT hr = E_FAIL;
    // Members of both interfaces meet in this one switch, so their numbers must stay distinct.
    switch (member) {
        case DISPID_CDaisyClipStructure_skippable:
        case DISPID_CDaisyClipStructure_escapable:
            value.vt = VT_BSTR;
            value.bstrVal = nullptr;
            hr = member == DISPID_CDaisyClipStructure_skippable ? get_skippable(&value.bstrVal)
                                                                : get_escapable(&value.bstrVal);
            break;
        case DISPID_CDaisyClipStructure_note: {
            _Collection* clips = nullptr;
            hr = get_note(&clips);
            value.vt = VT_DISPATCH;
            value.pdispVal = clips;
            break;
        }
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
    // A clip with no end gives -1, which cannot be taken for a position; an end of 2.5 s gives
    // 2500.
    if (milliseconds == nullptr) return E_POINTER;
    *milliseconds = clip_.end ? toMilliseconds(*clip_.end) : -1;
    return S_OK;
}

HRESULT CDaisyClip::get_text(BSTR* location) {
    return handOutString(clip_.text, location);
}

HRESULT CDaisyClip::get_skippable(BSTR* kind) {
    return handOutString(clip_.skippable, kind);
}

HRESULT CDaisyClip::get_escapable(BSTR* structures) {
    return handOutString(clip_.escapable, structures);
}

HRESULT CDaisyClip::get_note(_Collection** clips) {
    // Each call builds a new collection, and detach passes its reference to the caller. A clip
    // without note clips gives an empty collection.
    if (clips == nullptr) return E_POINTER;
    *clips = clipCollection(clip_.note).detach();
    return S_OK;
}

}  // namespace quillo
