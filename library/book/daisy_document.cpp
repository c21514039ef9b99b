/*
 * Fills a book object from either a parsed DAISY 2.02 navigation document or a package already
 * read into a PackageBook. Both loads reduce their source to a list of entries, and setEntries
 * turns that list into items which share one BookTimeline. The entry order ties everything
 * together: an item's place in the collection, its link's index in the timeline and the body
 * matter number all count the same list. Loading again replaces the item collection instead of
 * emptying it. The getters only hand out what the last load stored.
 */
#include "daisy_document.h"

#include "clock_values.h"
#include "daisy_item.h"
#include "disc_paths.h"
#include "dispatch.h"
#include "html_document.h"
#include "package_book.h"
#include "xml_loading.h"

#include <algorithm>

namespace quillo {

// The collection exists from the start, so a document that was never loaded has an empty list of
// items, not a null one.
CDaisyDocument::CDaisyDocument() : mItems(make<CCollection>()) {}

HRESULT CDaisyDocument::LoadFromNcc(_CDaisyDocument* target,
                                    std::shared_ptr<HtmlDocument> document) {
    // A target that does not resolve to this class is refused before any of its state changes.
    CDaisyDocument* own = ownObject<CDaisyDocument>(target);
    if (own == nullptr) return E_ACCESSDENIED;
    own->load(std::move(document));
    return S_OK;
}

void CDaisyDocument::load(std::shared_ptr<HtmlDocument> document) {
    mDoc = std::move(document);
    format_ = "DAISY 2.02";
    creators_.clear();
    narrator_.clear();
    readProblem_.clear();
    fixedLayout_ = false;
    // This format names no body matter here, so the number stays at 0, meaning none.
    bodyMatter_ = 0;
    // A caller still holding the previous collection keeps the previous items.
    mItems = make<CCollection>();
    if (!mDoc) {
        // The element list cannot be obtained: one empty item, and the title stays as it was.
        mItems->appendObject(static_cast<_CDaisyItem*>(make<CDaisyItem>().get()));
        return;
    }
    std::vector<Entry> entries;
    // The skippable structures the navigation file marks: page numbers, sidebars, producer's
    // notes and note references, each read unless the reader says otherwise.
    bool kinds[4] = {};
    constexpr const char* kKinds[4] = {"pagenumber", "sidebar", "prodnote", "note"};
    for (const HtmlElement& element : mDoc->all()) {
        std::string scratch;
        const std::string_view type = element.attributeInPlace("class", scratch);
        if (!type.empty()) {
            // This is a prefix test: rfind from position 0 can match only at the start, so
            // "page-normal" counts and "frontpage-1" does not. The other kinds need the whole
            // class value to match.
            kinds[0] |= type.rfind("page-", 0) == 0;
            kinds[1] |= type == "sidebar";
            kinds[2] |= type == "optional-prodnote";
            kinds[3] |= type == "noteref";
        }
        // The class marks above are gathered from every element, so this test has to come after
        // them. Only links become entries, in document order.
        if (!element.hasTagName("A")) continue;
        entries.push_back({element.accessibleName(), element.getAttribute("href"),
                           element.headingLevel(), element.pageKind()});
    }
    // True when the metadata holds anything besides zeros, spaces and tabs: "12" and "10" count,
    // while "0", "00" and a missing value do not.
    const auto counted = [&](const char* name) {
        const std::string value = mDoc->meta(name);
        return !value.empty() && value.find_first_not_of("0 \t") != std::string::npos;
    };
    // A declared count can only add a kind to those found by class; a zero does not withdraw one
    // that the elements showed.
    kinds[1] |= counted("ncc:sidebars");
    kinds[2] |= counted("ncc:prodNotes");
    kinds[3] |= counted("ncc:footnotes");
    skippable_.clear();
    // One kind a line in the fixed order of kKinds, with no newline at the end. Page numbers and
    // notes alone give "pagenumber on\nnote on".
    for (int i = 0; i < 4; ++i)
        if (kinds[i]) skippable_ += std::string(skippable_.empty() ? "" : "\n") + kKinds[i] + " on";
    mTitle = cleanText(mDoc->title());
    identifier_ = cleanText(mDoc->meta("dc:identifier"));
    setTotalTime(mDoc->meta("ncc:totalTime"));
    language_ = cleanText(mDoc->meta("dc:language"));
    // The root element's language stands in only when the metadata gives none, or nothing is left
    // of it after cleaning.
    if (language_.empty()) language_ = cleanText(mDoc->rootLanguage());
    creators_ = cleanText(mDoc->meta("dc:creator"));
    narrator_ = cleanText(mDoc->meta("ncc:narrator"));
    // The empty reading order leaves the timeline to take the order of files from master.smil or,
    // failing that, from the links. The folder is read from mDoc, so this call must come before
    // the reset.
    setEntries(mDoc->folder(), std::move(entries), {});
    // Everything is read from it: its parse, the largest thing a book opens with, goes before
    // anything plays, which takes its place in memory.
    mDoc.reset();
}

HRESULT CDaisyDocument::LoadFromPackage(_CDaisyDocument* target, PackageBook book) {
    CDaisyDocument* own = ownObject<CDaisyDocument>(target);
    if (own == nullptr) return E_ACCESSDENIED;
    own->load(std::move(book));
    return S_OK;
}

void CDaisyDocument::load(PackageBook book) {
    mDoc.reset();
    mItems = make<CCollection>();
    // The entry the landmarks name as the body matter's start: the one with that link, else the
    // first in its document.
    bodyMatter_ = 0;
    // The number is 1-based, so 0 can mean "none" and also keeps both loops running until the
    // first match. With the start at "c1.xhtml#b" and entries "c1.xhtml#a" and "c2.xhtml", the
    // first loop finds nothing and the second gives 1. This must run before the entries are
    // converted below, which moves their links away.
    if (!book.bodyMatter.empty()) {
        const std::string document = splitFragment(book.bodyMatter).first;
        for (std::size_t i = 0; i < book.entries.size() && bodyMatter_ == 0; ++i)
            if (book.entries[i].link == book.bodyMatter)
                bodyMatter_ = static_cast<std::int32_t>(i + 1);
        for (std::size_t i = 0; i < book.entries.size() && bodyMatter_ == 0; ++i)
            if (splitFragment(book.entries[i].link).first == document)
                bodyMatter_ = static_cast<std::int32_t>(i + 1);
    }
    std::vector<Entry> entries;
    entries.reserve(book.entries.size());
    for (PackageEntry& entry : book.entries)
        entries.push_back({std::move(entry.title), std::move(entry.link), entry.level,
                           entry.pageKind, entry.linear, std::move(entry.problem)});
    setEntries(book.root, std::move(entries), std::move(book.readingOrder),
               std::move(book.overlays), book.spokenDocuments, book.customTests, book.nonLinear);
    skippable_.clear();
    for (const auto& [kind, read] : book.skippable)
        skippable_ += (skippable_.empty() ? "" : "\n") + kind + (read ? " on" : " off");
    // What the book says of itself is shown, spoken and sent elsewhere: no control character
    // of it goes on.
    mTitle = cleanText(book.title);
    format_ = book.format == PackageBook::Format::Epub3   ? "EPUB 3"
              : book.format == PackageBook::Format::Epub2 ? "EPUB 2"
                                                          : "DAISY 3";
    creators_.clear();
    // A creator that is empty after cleaning adds no blank line: "A", "" and "B" become "A\nB".
    for (const std::string& creator : book.creators)
        if (std::string clean = cleanText(creator); !clean.empty())
            creators_ += (creators_.empty() ? "" : "\n") + clean;
    narrator_ = cleanText(book.narrator);
    readProblem_ = book.problem;
    fixedLayout_ = book.fixedLayout;
    identifier_ = cleanText(book.identifier);
    setTotalTime(book.totalTime);
    language_ = cleanText(book.language);
}

// Builds the items and the timeline in a single pass, so that index i means the same entry in
// both. No entry may be skipped or reordered here, or an item would play another section's clips.
void CDaisyDocument::setEntries(const std::string& root, std::vector<Entry> entries,
                                std::vector<std::string> readingOrder,
                                std::vector<std::pair<std::string, std::string>> overlays,
                                const std::vector<std::string>& spokenDocuments,
                                const CustomTests& customTests,
                                const std::vector<std::string>& nonLinear) {
    std::vector<CDaisyItem*> items;
    std::vector<std::string> links;
    items.reserve(entries.size());
    links.reserve(entries.size());
    const auto sharedRoot = std::make_shared<const std::string>(root);
    for (Entry& entry : entries) {
        ComPtr<CDaisyItem> item = make<CDaisyItem>();
        // Copied for the timeline before setEntry below moves the link into the item.
        links.push_back(entry.link);
        // Only a title that may hold a control character is copied to be cleaned.
        if (std::any_of(entry.title.begin(), entry.title.end(), [](char c) {
                // Plain char may be signed, and a negative byte would pass the < 0x20 test. 0xC2
                // is the UTF-8 lead byte of U+0080 to U+00BF, which includes the control
                // characters up to U+009F. So a title with "©" (C2 A9) is sent for cleaning too,
                // while "é" (C3 A9) alone is not.
                const auto byte = static_cast<unsigned char>(c);
                return byte < 0x20 || byte == 0x7F || byte == 0xC2;
            }))
            entry.title = cleanText(entry.title);
        item->setEntry(std::move(entry.title), std::move(entry.link), sharedRoot, entry.level,
                       entry.pageKind);
        if (!entry.linear || !entry.problem.empty())
            item->setReading(entry.linear, std::move(entry.problem));
        mItems->appendObject(static_cast<_CDaisyItem*>(item.get()));
        items.push_back(item.get());  // the collection holds it
    }
    // The book's timeline is shared by its items; nothing of it is read until a section asks.
    auto book = std::make_shared<BookTimeline>(root, std::move(links), std::move(readingOrder));
    // The timeline is given its overlays, spoken documents, non-linear files and custom tests
    // before any item receives it, so no section can be asked for while it is half set up.
    book->setOverlays(std::move(overlays));
    book->setSpokenDocuments(spokenDocuments);
    book->setNonLinear(nonLinear);
    book->setCustomTests(customTests);
    for (std::size_t i = 0; i < items.size(); ++i) items[i]->setPlace(book, i);
}

void CDaisyDocument::setTotalTime(const std::string& clockValue) {
    // An unreadable, negative or too long time becomes -1, while a real zero stays 0. The limit
    // keeps the result inside 32 bits: anything under 2147483 s stays below 2147483647 ms. Adding
    // 0.5 before the cast rounds to the nearest millisecond, so 5025.5 s gives 5025500.
    const std::optional<double> total = parseClockValue(clockValue);
    totalTime_ = total && *total >= 0 && *total < 2147483.0
                     ? static_cast<std::int32_t>(*total * 1000 + 0.5)
                     : -1;
}

namespace {

constexpr const TypeDescription* kDocumentInterfaces[] = {
    &kCDaisyDocumentInfo, &kCDaisyBookInfoInfo, &kCDaisyBookFormatInfo, &kCDaisyBookSkippableInfo};

// Callers that go through IDispatch reach a getter by its row here, so a new property needs a row
// as well as its method.
constexpr DispatchMember kDocumentMembers[] = {
    reads<&CDaisyDocument::get_Title>(DISPID_CDaisyDocument_Title),
    reads<&CDaisyDocument::get_daisyItems>(DISPID_CDaisyDocument_daisyItems),
    reads<&CDaisyDocument::get_identifier>(DISPID_CDaisyBookInfo_identifier),
    reads<&CDaisyDocument::get_totalTime>(DISPID_CDaisyBookInfo_totalTime),
    reads<&CDaisyDocument::get_language>(DISPID_CDaisyBookInfo_language),
    reads<&CDaisyDocument::get_format>(DISPID_CDaisyBookFormat_format),
    reads<&CDaisyDocument::get_creators>(DISPID_CDaisyBookFormat_creators),
    reads<&CDaisyDocument::get_narrator>(DISPID_CDaisyBookFormat_narrator),
    reads<&CDaisyDocument::get_readProblem>(DISPID_CDaisyBookFormat_readProblem),
    reads<&CDaisyDocument::get_fixedLayout>(DISPID_CDaisyBookFormat_fixedLayout),
    reads<&CDaisyDocument::get_bodyMatter>(DISPID_CDaisyBookFormat_bodyMatter),
    reads<&CDaisyDocument::get_skippable>(DISPID_CDaisyBookSkippable_skippable),
};

}  // namespace

const DispatchTable& CDaisyDocument::dispatchTable() {
    static constexpr DispatchTable table{kDocumentInterfaces, kDocumentMembers};
    return table;
}

HRESULT CDaisyDocument::get_Title(BSTR* title) {
    return handOutString(mTitle, title);
}

HRESULT CDaisyDocument::get_daisyItems(_Collection** items) {
    // Hands out the current collection itself, not a copy; a later load leaves it untouched and
    // puts a new one in its place.
    return handOut<_Collection>(mItems.get(), items);
}

HRESULT CDaisyDocument::get_identifier(BSTR* identifier) {
    return handOutString(identifier_, identifier);
}

HRESULT CDaisyDocument::get_totalTime(std::int32_t* milliseconds) {
    return handOutNumber(totalTime_, milliseconds);
}

HRESULT CDaisyDocument::get_language(BSTR* language) {
    return handOutString(language_, language);
}

HRESULT CDaisyDocument::get_format(BSTR* format) {
    return handOutString(format_, format);
}

HRESULT CDaisyDocument::get_creators(BSTR* creators) {
    return handOutString(creators_, creators);
}

HRESULT CDaisyDocument::get_narrator(BSTR* narrator) {
    return handOutString(narrator_, narrator);
}

HRESULT CDaisyDocument::get_readProblem(BSTR* problem) {
    return handOutString(readProblem_, problem);
}

HRESULT CDaisyDocument::get_bodyMatter(std::int32_t* entry) {
    // Counts from 1 in the order of the items; 0 when no entry matches the body matter's start.
    return handOutNumber(bodyMatter_, entry);
}

HRESULT CDaisyDocument::get_skippable(BSTR* kinds) {
    return handOutString(skippable_, kinds);
}

HRESULT CDaisyDocument::get_fixedLayout(std::int32_t* fixed) {
    return handOutNumber(fixedLayout_ ? 1 : 0, fixed);
}

}  // namespace quillo
