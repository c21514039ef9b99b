// A DAISY book's navigation file: its title and one item per anchor, in document order, and
// what its meta elements say of the book (_CDaisyBookInfo).
#pragma once

#include "collection.h"
#include "dispatch.h"

#include <quillo/quillo_cd_manager.h>

#include <memory>

namespace quillo {

class HtmlDocument;

class CDaisyDocument final
    : public DispatchObject<CDaisyDocument, kCDaisyDocumentInfo, _CDaisyDocument, _CDaisyBookInfo> {
public:
    CDaisyDocument();

    // Library only: rebuilds title and items from a loaded navigation file. A null document is
    // one whose element list cannot be obtained. Refused for an object that is not the
    // library's own.
    static HRESULT LoadFromNcc(_CDaisyDocument* target, std::shared_ptr<HtmlDocument> document);

    // For the library's own code.
    const std::string& title() const { return mTitle; }
    CCollection* items() const { return mItems.get(); }

    // IDispatch: the type-information calls come from DispatchObject; names and members of
    // _CDaisyBookInfo too.
    HRESULT GetIDsOfNames(const IID& iid, const char16_t** names, std::uint32_t count, LCID lcid,
                          DISPID* ids) override;
    HRESULT Invoke(DISPID member, const IID& iid, LCID lcid, std::uint16_t flags,
                   DISPPARAMS* params, VARIANT* result, void* exceptionInfo,
                   std::uint32_t* argumentError) override;
    // _CDaisyDocument
    HRESULT get_Title(BSTR* title) override;
    HRESULT get_daisyItems(_Collection** items) override;
    // _CDaisyBookInfo
    HRESULT get_identifier(BSTR* identifier) override;
    HRESULT get_totalTime(std::int32_t* milliseconds) override;
    HRESULT get_language(BSTR* language) override;

private:
    friend class RefCounted<CDaisyDocument>;
    ~CDaisyDocument() = default;
    void load(std::shared_ptr<HtmlDocument> document);

    std::shared_ptr<HtmlDocument> mDoc;
    ComPtr<CCollection> mItems;
    std::string mTitle;
    std::string identifier_;
    std::int32_t totalTime_ = -1;
    std::string language_;
};

}  // namespace quillo
