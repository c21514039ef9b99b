/*
 * Holds the data of one navigation entry and answers the COM getters from it. The library fills an
 * item through the setters, either the static ones that take an interface pointer or the direct
 * ones for an item it holds as its own. Plain fields are handed out as stored, while the audio
 * file, the text location and the timeline are worked out when first asked for and then kept. The
 * link and disc root, and the place in the book, therefore have to be set before those are
 * requested.
 */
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
    // This item gets its own copy of the root; setEntry instead takes a pointer that many items
    // can share.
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

// Dropping the kept timeline makes the next timeline() ask the new book: after section 3 has been
// read, setPlace(book, 4) leads to one call of section(4).
void CDaisyItem::setPlace(std::shared_ptr<BookTimeline> book, std::size_t section) {
    book_ = std::move(book);
    section_ = section;
    timeline_.reset();
}

// An item with no book gets an empty timeline, which is kept like a real one until setPlace clears
// it. The returned reference lasts only until then.
const SectionTimeline& CDaisyItem::timeline() {
    if (!timeline_) timeline_ = book_ ? book_->section(section_) : SectionTimeline{};
    return *timeline_;
}

// An empty name doubles as "not resolved yet", so a resolution that finds no audio is tried again
// on the next request.
std::string CDaisyItem::audioFilename() {
    if (mAudioFilename.empty()) ResolveFromSmil();
    return mAudioFilename;
}

std::string CDaisyItem::textURL() {
    if (mTextURL.empty()) ResolveFromSmil();
    return mTextURL;
}

namespace {

constexpr const TypeDescription* kItemInterfaces[] = {&kCDaisyItemInfo, &kCDaisyItemTimelineInfo,
                                                      &kCDaisyItemNavigationInfo,
                                                      &kCDaisyItemReadingInfo};

// Title alone has a writer; the other members are read-only through IDispatch.
constexpr DispatchMember kItemMembers[] = {
    reads<&CDaisyItem::get_Title>(DISPID_CDaisyItem_Title),
    writes<&CDaisyItem::put_Title>(DISPID_CDaisyItem_Title),
    reads<&CDaisyItem::get_href>(DISPID_CDaisyItem_href),
    reads<&CDaisyItem::get_audioFilename>(DISPID_CDaisyItem_audioFilename),
    reads<&CDaisyItem::get_textURL>(DISPID_CDaisyItem_textURL),
    reads<&CDaisyItem::get_clips>(DISPID_CDaisyItemTimeline_clips),
    reads<&CDaisyItem::get_unreadableClips>(DISPID_CDaisyItemTimeline_unreadableClips),
    reads<&CDaisyItem::get_level>(DISPID_CDaisyItemNavigation_level),
    reads<&CDaisyItem::get_pageKind>(DISPID_CDaisyItemNavigation_pageKind),
    reads<&CDaisyItem::get_linear>(DISPID_CDaisyItemReading_linear),
    reads<&CDaisyItem::get_readProblem>(DISPID_CDaisyItemReading_readProblem),
};

}  // namespace

const DispatchTable& CDaisyItem::dispatchTable() {
    static constexpr DispatchTable table{kItemInterfaces, kItemMembers};
    return table;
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
    // Checked first, so a null pointer builds no timeline. Further down, detach() passes the
    // collection's reference to the caller, who must release it.
    if (clips == nullptr) return E_POINTER;
    *clips = clipCollection(timeline().clips).detach();
    return S_OK;
}

// Counting needs the whole timeline, so this call can be the one that builds it.
HRESULT CDaisyItem::get_unreadableClips(std::int32_t* count) {
    return handOutNumber(timeline().unreadable, count);
}

HRESULT CDaisyItem::get_level(std::int32_t* level) {
    return handOutNumber(level_, level);
}

HRESULT CDaisyItem::get_pageKind(std::int32_t* kind) {
    return handOutNumber(pageKind_, kind);
}

HRESULT CDaisyItem::get_linear(std::int32_t* linear) {
    return handOutNumber(linear_ ? 1 : 0, linear);
}

HRESULT CDaisyItem::get_readProblem(BSTR* problem) {
    return handOutString(readProblem_, problem);
}

}  // namespace quillo
