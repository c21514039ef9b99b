#include "daisy_document.h"

#include "daisy_item.h"
#include "dispatch.h"
#include "html_document.h"

namespace quillo {

CDaisyDocument::CDaisyDocument() : mItems(make<CCollection>()) {}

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
        mItems->appendObject(static_cast<_CDaisyItem*>(make<CDaisyItem>().get()));
        return;
    }
    const std::string root = mDoc->folder();
    std::vector<CDaisyItem*> items;
    std::vector<std::string> links;
    for (const HtmlElement& element : mDoc->all()) {
        if (!element.hasTagName("A")) continue;
        ComPtr<CDaisyItem> item = make<CDaisyItem>();
        item->Title = element.innerText();
        CDaisyItem::SetHref(item.get(), element.getAttribute("href"), root);
        mItems->appendObject(static_cast<_CDaisyItem*>(item.get()));
        items.push_back(item.get());  // the collection holds it
        links.push_back(item->href());
    }
    // The book's timeline is shared by its items; nothing of it is read until a section asks.
    auto book = std::make_shared<BookTimeline>(root, std::move(links));
    for (std::size_t i = 0; i < items.size(); ++i) CDaisyItem::SetPlace(items[i], book, i);
    mTitle = mDoc->title();
}

HRESULT CDaisyDocument::Invoke(DISPID member, const IID&, LCID, std::uint16_t flags,
                               DISPPARAMS* params, VARIANT* result, void*, std::uint32_t*) {
    if (findMember(kCDaisyDocumentInfo, member, flags) == nullptr) return DISP_E_MEMBERNOTFOUND;
    if (params != nullptr && params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
    Variant value;
    HRESULT hr = E_FAIL;
    if (member == DISPID_CDaisyDocument_Title) {
        value.vt = VT_BSTR;
        value.bstrVal = nullptr;
        hr = get_Title(&value.bstrVal);
    } else {
        _Collection* items = nullptr;
        hr = get_daisyItems(&items);
        value.vt = VT_DISPATCH;
        value.pdispVal = items;
    }
    return deliverResult(hr, value, result);
}

HRESULT CDaisyDocument::get_Title(BSTR* title) { return handOutString(mTitle, title); }

HRESULT CDaisyDocument::get_daisyItems(_Collection** items) {
    return handOut<_Collection>(mItems.get(), items);
}

}  // namespace quillo
