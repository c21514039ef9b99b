// One entry of a book's navigation file: the anchor's text and the SMIL location it links to.
// Its audio file and text location are resolved from the SMIL file on first request; its
// timeline (_CDaisyItemTimeline) from the book's timeline, also on first request. Its place in
// the book's structure (_CDaisyItemNavigation) and how it is read (_CDaisyItemReading) are known
// from the navigation file and the package.
#pragma once

#include "book_timeline.h"
#include "dispatch.h"

#include <memory>

#include <quillo/quillo_cd_manager.h>

namespace quillo {

class CDaisyItem final
    : public DispatchObject<CDaisyItem, kCDaisyItemInfo, _CDaisyItem, _CDaisyItemTimeline,
                            _CDaisyItemNavigation, _CDaisyItemReading> {
  public:
    CDaisyItem() = default;

    // Library only: sets the link (mHref) and the root of the disc the book is on, which every
    // file the item names must stay inside. Refused for an object that is not the library's own.
    static HRESULT SetHref(_CDaisyItem* item, const std::string& href, const std::string& discRoot);

    // Library only: the book's timeline and this item's place in it (its section number).
    static HRESULT SetPlace(_CDaisyItem* item, std::shared_ptr<BookTimeline> book,
                            std::size_t section);

    // Library only: the heading level (0 to 6) and the page kind (CPageKind) of the entry.
    static HRESULT SetStructure(_CDaisyItem* item, int level, int pageKind);

    // The same, for an item the library has just made and holds as its own: a book's thousands
    // of entries are set without asking each object what it is, and share one disc root.
    void setEntry(std::string title, std::string href, std::shared_ptr<const std::string> discRoot,
                  int level, int pageKind);
    // How it is read: in the reading order or only when the reader goes there, and why it cannot
    // be read, if it cannot.
    void setReading(bool linear, std::string problem) {
        linear_ = linear;
        readProblem_ = std::move(problem);
    }
    void setPlace(std::shared_ptr<BookTimeline> book, std::size_t section);

    // The section's timeline, built on first request.
    const SectionTimeline& timeline();

    // The fields, for the library's own code and its tests.
    const std::string& href() const { return mHref; }
    // Resolve on demand, as the published properties do.
    std::string audioFilename();
    std::string textURL();
    // How many times the SMIL file was loaded (resolutions that reached the file).
    int smilLoads() const { return smilLoads_; }

    std::string Title;

    // The names and members IDispatch reaches; DispatchObject answers from them.
    static const DispatchTable& dispatchTable();
    // _CDaisyItem
    HRESULT get_Title(BSTR* title) override;
    HRESULT put_Title(BSTR title) override;
    HRESULT get_href(BSTR* href) override;
    HRESULT get_audioFilename(BSTR* path) override;
    HRESULT get_textURL(BSTR* location) override;
    // _CDaisyItemTimeline
    HRESULT get_clips(_Collection** clips) override;
    HRESULT get_unreadableClips(std::int32_t* count) override;
    // _CDaisyItemNavigation
    HRESULT get_level(std::int32_t* level) override;
    HRESULT get_pageKind(std::int32_t* kind) override;
    // _CDaisyItemReading
    HRESULT get_linear(std::int32_t* linear) override;
    HRESULT get_readProblem(BSTR* problem) override;

  private:
    friend class RefCounted<CDaisyItem>;
    ~CDaisyItem() = default;

    // Loads the SMIL file the link names, finds the element with the link's fragment as id,
    // climbs to its `par` and takes the first `audio` and `text` sources inside it.
    void ResolveFromSmil();

    std::string mAudioFilename;
    std::string mTextURL;
    std::string mHref;
    std::shared_ptr<const std::string> discRoot_;
    std::shared_ptr<BookTimeline> book_;
    std::size_t section_ = 0;
    std::optional<SectionTimeline> timeline_;
    int smilLoads_ = 0;
    int level_ = 0;
    int pageKind_ = pageNone;
    bool linear_ = true;
    std::string readProblem_;
};

}  // namespace quillo
