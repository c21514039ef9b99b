// A DAISY book's navigation: its title and one item per entry, and what its metadata says of the
// book (_CDaisyBookInfo, _CDaisyBookFormat). A DAISY 2.02 book's entries are its navigation file's
// anchors in document order; a DAISY 3 book's are its NCX's points and pages in play order.
#pragma once

#include "collection.h"
#include "dispatch.h"
#include "structures.h"

#include <quillo/quillo_cd_manager.h>

#include <memory>

namespace quillo {

class HtmlDocument;
struct PackageBook;

class CDaisyDocument final
    : public DispatchObject<CDaisyDocument, kCDaisyDocumentInfo, _CDaisyDocument, _CDaisyBookInfo,
                            _CDaisyBookFormat, _CDaisyBookSkippable> {
  public:
    CDaisyDocument();

    // Library only: rebuilds title and items from a loaded navigation file. A null document is
    // one whose element list cannot be obtained. Refused for an object that is not the
    // library's own.
    static HRESULT LoadFromNcc(_CDaisyDocument* target, std::shared_ptr<HtmlDocument> document);
    // Library only: rebuilds title and items from a DAISY 3 book's package and NCX (or an
    // EPUB's package and navigation), taking the book's strings over.
    static HRESULT LoadFromPackage(_CDaisyDocument* target, PackageBook book);

    // For the library's own code.
    const std::string& title() const { return mTitle; }
    CCollection* items() const { return mItems.get(); }

    // The names and members IDispatch reaches; DispatchObject answers from them.
    static const DispatchTable& dispatchTable();
    // _CDaisyDocument
    HRESULT get_Title(BSTR* title) override;
    HRESULT get_daisyItems(_Collection** items) override;
    // _CDaisyBookInfo
    HRESULT get_identifier(BSTR* identifier) override;
    HRESULT get_totalTime(std::int32_t* milliseconds) override;
    HRESULT get_language(BSTR* language) override;
    // _CDaisyBookFormat
    HRESULT get_format(BSTR* format) override;
    HRESULT get_creators(BSTR* creators) override;
    HRESULT get_narrator(BSTR* narrator) override;
    HRESULT get_readProblem(BSTR* problem) override;
    HRESULT get_fixedLayout(std::int32_t* fixed) override;
    HRESULT get_bodyMatter(std::int32_t* entry) override;
    // _CDaisyBookSkippable
    HRESULT get_skippable(BSTR* kinds) override;

  private:
    friend class RefCounted<CDaisyDocument>;
    ~CDaisyDocument() = default;
    void load(std::shared_ptr<HtmlDocument> document);
    void load(PackageBook book);
    struct Entry {
        std::string title;
        std::string link;
        int level;
        int pageKind;
        bool linear = true;
        std::string problem{};
    };
    // New items for the entries, sharing one timeline of the book at `root`.
    void setEntries(const std::string& root, std::vector<Entry> entries,
                    std::vector<std::string> readingOrder,
                    std::vector<std::pair<std::string, std::string>> overlays = {},
                    const std::vector<std::string>& spokenDocuments = {},
                    const CustomTests& customTests = {},
                    const std::vector<std::string>& nonLinear = {});
    void setTotalTime(const std::string& clockValue);

    std::shared_ptr<HtmlDocument> mDoc;
    ComPtr<CCollection> mItems;
    std::string mTitle;
    std::string identifier_;
    std::int32_t totalTime_ = -1;
    std::string language_;
    std::string format_;
    std::string creators_;
    std::string narrator_;
    std::string readProblem_;
    bool fixedLayout_ = false;
    std::int32_t bodyMatter_ = 0;
    std::string skippable_;  // "kind on|off" lines
};

}  // namespace quillo
