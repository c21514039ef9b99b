#include "daisy_item.h"

#include "collection.h"
#include "daisy_clip.h"
#include "dispatch.h"

namespace quillo {

HRESULT CDaisyItem::SetHref(_CDaisyItem* item, const std::string& href,
                            const std::string& discRoot) {
    CDaisyItem* own = ownObject<CDaisyItem>(item);
    if (own == nullptr) return E_ACCESSDENIED;
    own->mHref = href;
    own->discRoot_ = std::make_shared<const std::string>(discRoot);
    return S_OK;
}

HRESULT CDaisyItem::SetPlace(_CDaisyItem* item, std::shared_ptr<BookTimeline> book,
                             std::size_t section) {
    CDaisyItem* own = ownObject<CDaisyItem>(item);
    if (own == nullptr) return E_ACCESSDENIED;
    own->setPlace(std::move(book), section);
    return S_OK;
}

HRESULT CDaisyItem::SetStructure(_CDaisyItem* item, int level, int pageKind) {
    CDaisyItem* own = ownObject<CDaisyItem>(item);
    if (own == nullptr) return E_ACCESSDENIED;
    own->level_ = level;
    own->pageKind_ = pageKind;
    return S_OK;
}

void CDaisyItem::setEntry(std::string title, std::string href,
                          std::shared_ptr<const std::string> discRoot, int level, int pageKind) {
    Title = std::move(title);
    mHref = std::move(href);
    discRoot_ = std::move(discRoot);
    level_ = level;
    pageKind_ = pageKind;
}

void CDaisyItem::setPlace(std::shared_ptr<BookTimeline> book, std::size_t section) {
    book_ = std::move(book);
    section_ = section;
    timeline_.reset();
}

const SectionTimeline& CDaisyItem::timeline() {
    if (!timeline_) timeline_ = book_ ? book_->section(section_) : SectionTimeline{};
    return *timeline_;
}

std::string CDaisyItem::audioFilename() {
    if (mAudioFilename.empty()) ResolveFromSmil();
    return mAudioFilename;
}

std::string CDaisyItem::textURL() {
    if (mTextURL.empty()) ResolveFromSmil();
    return mTextURL;
}

HRESULT CDaisyItem::GetIDsOfNames(const IID& iid, const char16_t** names, std::uint32_t count,
                                  LCID lcid, DISPID* ids) {
    const HRESULT hr = DispatchObject::GetIDsOfNames(iid, names, count, lcid, ids);
    if (hr != DISP_E_UNKNOWNNAME || count != 1) return hr;
    for (const TypeDescription* info :
         {&kCDaisyItemTimelineInfo, &kCDaisyItemNavigationInfo, &kCDaisyItemReadingInfo}) {
        const HRESULT found = idsOfNames(*info, names, count, ids);
        if (found != DISP_E_UNKNOWNNAME) return found;
    }
    return DISP_E_UNKNOWNNAME;
}

HRESULT CDaisyItem::Invoke(DISPID member, const IID&, LCID, std::uint16_t flags, DISPPARAMS* params,
                           VARIANT* result, void*, std::uint32_t*) {
    const MemberInfo* info = findMember(kCDaisyItemInfo, member, flags);
    if (info == nullptr && findMember(kCDaisyItemTimelineInfo, member, flags) != nullptr) {
        if (params != nullptr && params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
        Variant value;
        HRESULT hr = E_FAIL;
        if (member == DISPID_CDaisyItemTimeline_clips) {
            _Collection* clips = nullptr;
            hr = get_clips(&clips);
            value.vt = VT_DISPATCH;
            value.pdispVal = clips;
        } else {
            value.vt = VT_I4;
            hr = get_unreadableClips(&value.lVal);
        }
        return deliverResult(hr, value, result);
    }
    if (info == nullptr && findMember(kCDaisyItemNavigationInfo, member, flags) != nullptr) {
        if (params != nullptr && params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
        Variant value;
        value.vt = VT_I4;
        const HRESULT hr = member == DISPID_CDaisyItemNavigation_level ? get_level(&value.lVal)
                                                                       : get_pageKind(&value.lVal);
        return deliverResult(hr, value, result);
    }
    if (info == nullptr && findMember(kCDaisyItemReadingInfo, member, flags) != nullptr) {
        if (params != nullptr && params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
        Variant value;
        HRESULT hr = E_FAIL;
        if (member == DISPID_CDaisyItemReading_linear) {
            value.vt = VT_I4;
            hr = get_linear(&value.lVal);
        } else {
            value.vt = VT_BSTR;
            value.bstrVal = nullptr;
            hr = get_readProblem(&value.bstrVal);
        }
        return deliverResult(hr, value, result);
    }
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
        case DISPID_CDaisyItem_Title:
            hr = get_Title(&value.bstrVal);
            break;
        case DISPID_CDaisyItem_href:
            hr = get_href(&value.bstrVal);
            break;
        case DISPID_CDaisyItem_audioFilename:
            hr = get_audioFilename(&value.bstrVal);
            break;
        case DISPID_CDaisyItem_textURL:
            hr = get_textURL(&value.bstrVal);
            break;
        default:
            return DISP_E_MEMBERNOTFOUND;
    }
    return deliverResult(hr, value, result);
}

HRESULT CDaisyItem::get_Title(BSTR* title) {
    return handOutString(Title, title);
}

HRESULT CDaisyItem::put_Title(BSTR title) {
    Title = bstrToUtf8(title);
    return S_OK;
}

HRESULT CDaisyItem::get_href(BSTR* href) {
    return handOutString(mHref, href);
}

HRESULT CDaisyItem::get_audioFilename(BSTR* path) {
    return handOutString(audioFilename(), path);
}

HRESULT CDaisyItem::get_textURL(BSTR* location) {
    return handOutString(textURL(), location);
}

HRESULT CDaisyItem::get_clips(_Collection** clips) {
    if (clips == nullptr) return E_POINTER;
    *clips = clipCollection(timeline().clips).detach();
    return S_OK;
}

HRESULT CDaisyItem::get_unreadableClips(std::int32_t* count) {
    if (count == nullptr) return E_POINTER;
    *count = timeline().unreadable;
    return S_OK;
}

HRESULT CDaisyItem::get_level(std::int32_t* level) {
    if (level == nullptr) return E_POINTER;
    *level = level_;
    return S_OK;
}

HRESULT CDaisyItem::get_pageKind(std::int32_t* kind) {
    if (kind == nullptr) return E_POINTER;
    *kind = pageKind_;
    return S_OK;
}

HRESULT CDaisyItem::get_linear(std::int32_t* linear) {
    if (linear == nullptr) return E_POINTER;
    *linear = linear_ ? 1 : 0;
    return S_OK;
}

HRESULT CDaisyItem::get_readProblem(BSTR* problem) {
    return handOutString(readProblem_, problem);
}

}  // namespace quillo
