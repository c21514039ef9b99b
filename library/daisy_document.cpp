/*
 * Turns a loaded HTML navigation document into a title and a collection of items, and exposes both
 * through COM. LoadFromNcc checks the target and passes the document to load, which rebuilds the
 * collection from the A elements. Clients then read the results through the property getters,
 * either directly or by way of Invoke, which calls the same getters.
 */
#include "daisy_document.h"

#include "daisy_item.h"
#include "dispatch.h"
#include "html_document.h"

namespace quillo {

CDaisyDocument::CDaisyDocument() : mItems(make<CCollection>()) {}

// When ownObject yields null the call ends with E_ACCESSDENIED and nothing is changed.
HRESULT CDaisyDocument::LoadFromNcc(_CDaisyDocument* target, std::shared_ptr<HtmlDocument> document) {
    CDaisyDocument* own = ownObject<CDaisyDocument>(target);
    if (own == nullptr) return E_ACCESSDENIED;
    own->load(std::move(document));
    return S_OK;
}

void CDaisyDocument::load(std::shared_ptr<HtmlDocument> document) {
    mDoc = std::move(document);
    // A caller still holding the previous collection keeps the previous items.
    mItems = make<CCollection>();
    if (!mDoc) {
        // The element list cannot be obtained: one empty item, and the title stays as it was.
        mItems->appendObject(make<CDaisyItem>().get());
        return;
    }
    const std::string root = mDoc->folder();
    for (const HtmlElement& element : mDoc->all()) {
        // An H1 followed by two A elements gives two items, in document order. A document with no
        // A element leaves the collection empty, unlike a null document, which gives one item.
        if (!element.hasTagName("A")) continue;
        ComPtr<CDaisyItem> item = make<CDaisyItem>();
        item->Title = element.innerText();
        CDaisyItem::SetHref(item.get(), element.getAttribute("href"), root);
        mItems->appendObject(item.get());
    }
    mTitle = mDoc->title();
}

HRESULT CDaisyDocument::QueryInterface(const IID& iid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID__CDaisyDocument) {
        *object = static_cast<_CDaisyDocument*>(this);
        AddRef();
        return S_OK;
    }
    // Unlike the branch above, this one adds no reference: the pointer is borrowed and the caller
    // must not release it.
    if (iid == IID_QuilloOwnObject) {
        *object = static_cast<IUnknown*>(static_cast<_CDaisyDocument*>(this));
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT CDaisyDocument::GetTypeInfoCount(std::uint32_t* count) {
    if (count == nullptr) return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT CDaisyDocument::GetTypeInfo(std::uint32_t index, LCID, ITypeInfo** info) {
    return typeInfoOf(kCDaisyDocumentInfo, index, info);
}

HRESULT CDaisyDocument::GetIDsOfNames(const IID&, const char16_t** names, std::uint32_t count,
                                      LCID, DISPID* ids) {
    return idsOfNames(kCDaisyDocumentInfo, names, count, ids);
}

HRESULT CDaisyDocument::Invoke(DISPID member, const IID&, LCID, std::uint16_t flags,
                               DISPPARAMS* params, VARIANT* result, void*, std::uint32_t*) {
    // Past this check, any member other than Title is answered as daisyItems, so a new entry in
    // the type table needs its own branch below.
    if (findMember(kCDaisyDocumentInfo, member, flags) == nullptr) return DISP_E_MEMBERNOTFOUND;
    if (params != nullptr && params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = E_FAIL;
    if (member == DISPID_CDaisyDocument_Title) {
        value.vt = VT_BSTR;
        hr = get_Title(&value.bstrVal);
    } else {
        _Collection* items = nullptr;
        hr = get_daisyItems(&items);
        value.vt = VT_DISPATCH;
        value.pdispVal = items;
    }
    // The plain copy hands the string or reference over to the caller, so value is not cleared
    // here; otherwise it is released. The old content of result is cleared first, so it must be an
    // initialised VARIANT.
    if (result != nullptr && SUCCEEDED(hr)) {
        VariantClear(result);
        *result = value;
    } else {
        VariantClear(&value);
    }
    return hr;
}

HRESULT CDaisyDocument::get_Title(BSTR* title) { return handOutString(mTitle, title); }

HRESULT CDaisyDocument::get_daisyItems(_Collection** items) {
    return handOut<_Collection>(mItems.get(), items);
}

}  // namespace quillo
