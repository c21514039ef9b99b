// QuilloCDManager: examines the disc in a CD drive, classifies it, reads a DAISY 2.02 or DAISY 3
// book and announces new contents with the event GotCD. This header is the library's published
// boundary: identities, the enumeration, the classes' default interfaces and the entry points.
#pragma once

#include <quillo/component.h>

namespace quillo {

// The library and its type information.
constexpr GUID LIBID_QuilloCDManager = {
    0x7C6C153C, 0xDD1F, 0x4395, {0xBA, 0x74, 0x46, 0xF8, 0x8D, 0x7C, 0xD7, 0x1D}};
constexpr std::uint16_t QuilloCDManager_MajorVersion = 3;
constexpr std::uint16_t QuilloCDManager_MinorVersion = 1;
constexpr LCID QuilloCDManager_Locale = 1033;

// Classes.
constexpr CLSID CLSID_CQuilloCDHandler = {
    0x628C7910, 0xACDD, 0x44A6, {0xAF, 0x17, 0xC1, 0x59, 0xAA, 0x52, 0x65, 0x88}};
constexpr CLSID CLSID_CDaisyItem = {
    0xA8CC86F3, 0x274B, 0x46A3, {0xB1, 0xF0, 0x74, 0x85, 0xA4, 0x89, 0x29, 0xA4}};
constexpr CLSID CLSID_CDaisyDocument = {
    0xB9A6DFA3, 0x46B2, 0x438E, {0x8E, 0x8A, 0x6E, 0x20, 0xBA, 0x8B, 0x05, 0x6E}};

// Default interfaces.
constexpr IID IID__CQuilloCDHandler = {
    0x1B204D20, 0x474A, 0x46A9, {0x8D, 0x95, 0x54, 0xC0, 0x66, 0xB0, 0xAF, 0xF1}};
constexpr IID IID__CDaisyItem = {
    0x015FB39F, 0x67DE, 0x49DF, {0x88, 0xE8, 0x04, 0x67, 0x5E, 0x61, 0xA3, 0x37}};
constexpr IID IID__CDaisyDocument = {
    0x6852C592, 0x3C77, 0x4E7D, {0x8E, 0x71, 0x04, 0xB4, 0x09, 0x23, 0xA7, 0xD3}};

// A section's timeline, answered by CDaisyItem beside its default interface, and one clip of it.
constexpr IID IID__CDaisyItemTimeline = {
    0xC30D9331, 0xB990, 0x4F8D, {0xA6, 0x5B, 0x78, 0xFD, 0xD1, 0x2E, 0xA3, 0x94}};
constexpr IID IID__CDaisyClip = {
    0x996FAB16, 0xDB5E, 0x4283, {0x95, 0xFD, 0x87, 0xA1, 0x74, 0x6B, 0x5B, 0x9C}};

// Where a navigation-file entry stands in the book's structure, answered by CDaisyItem; and
// what the navigation file says of the whole book, answered by CDaisyDocument.
constexpr IID IID__CDaisyItemNavigation = {
    0xDFE5EEB4, 0x0BC7, 0x4409, {0x83, 0x4C, 0xAD, 0x02, 0x82, 0xE7, 0x2B, 0x7C}};
constexpr IID IID__CDaisyBookInfo = {
    0xE1D4AA86, 0x1A81, 0x43E3, {0xB9, 0xFC, 0x07, 0xD6, 0xF0, 0x1E, 0x18, 0x12}};

// How an entry is read: whether reading on enters and leaves it, and whether what it leads to can
// be read here, answered by CDaisyItem.
constexpr IID IID__CDaisyItemReading = {
    0x3FB664FC, 0xA503, 0x4C72, {0x86, 0x0A, 0x68, 0xDB, 0x88, 0xE1, 0xFD, 0xC5}};

// Which format a book is in, who made it, and whether it can be read here, answered by
// CDaisyDocument.
constexpr IID IID__CDaisyBookFormat = {
    0x4595F509, 0x349F, 0x4FBE, {0xA0, 0xE7, 0xE6, 0x0A, 0x34, 0x32, 0x72, 0xAD}};

// The structures a clip's phrase is part of, for a reader who skips some and leaves others,
// answered by CDaisyClip beside its default interface; and the skippable structures a book
// holds, answered by CDaisyDocument.
constexpr IID IID__CDaisyClipStructure = {
    0x2FDC7D4A, 0x5B0B, 0x4D0D, {0x83, 0xD7, 0x08, 0x85, 0x3F, 0x55, 0x89, 0xC5}};
constexpr IID IID__CDaisyBookSkippable = {
    0x7D287F76, 0xEFA7, 0x4416, {0x96, 0xD2, 0x6C, 0xC8, 0xDF, 0xEB, 0xF3, 0x07}};

// Opening a book without a CD: a location examined in place of drive 0's disc, answered by the
// disc manager.
constexpr IID IID__CQuilloCDLocation = {
    0x97E6622B, 0x03C4, 0x4391, {0x82, 0xAF, 0xE8, 0x20, 0x07, 0xA1, 0x5B, 0xCD}};

// What an audio CD says of itself (CD-Text, or a CD image's .cue sheet), answered by the disc
// manager.
constexpr IID IID__CQuilloCDText = {
    0xB93AA69D, 0x6B1D, 0x430B, {0x8A, 0x41, 0xA9, 0x86, 0x51, 0xE6, 0x0A, 0x21}};

// The event interface (a pure dispatch interface: GotCD, member identifier 1).
constexpr IID DIID___CQuilloCDHandler = {
    0xDB04EAD5, 0x9554, 0x4C98, {0xBF, 0xEC, 0xCA, 0xC5, 0xD9, 0xD8, 0x14, 0x40}};
constexpr DISPID DISPID_GotCD = 1;

// Earlier versions' identities, still answered: the disc manager's interface (the hidden alias
// CQuilloCDHandler___v0 of the current one) and its event interface.
constexpr IID IID__CQuilloCDHandler_v0 = {
    0x32598433, 0xADC5, 0x4EE7, {0x8D, 0x7D, 0x9E, 0xAD, 0xA1, 0xA5, 0x3A, 0x60}};
constexpr IID DIID___CQuilloCDHandler_v0 = {
    0xA1D007AC, 0x3FFC, 0x44DA, {0x8C, 0x56, 0x66, 0xDB, 0x8A, 0x2D, 0x04, 0xFF}};

// The disc kind.
constexpr GUID GUID_CCDType = {
    0x9C86D996, 0xA818, 0x4F4D, {0xA5, 0xE8, 0x72, 0xBA, 0x16, 0x8F, 0x2D, 0x9A}};
enum CCDType : std::int32_t {
    cdMusic = 0,    // audio CD: its CD playlist has one entry or more
    cdDaisy = 1,    // DAISY book: ncc.html, or a DAISY 3 package file, in the disc's root
    cdUnknown = 2,  // another kind; never produced by the detection
    cdNone = 3,     // no disc, no drive at that index, or an empty CD playlist
};

// Member identifiers.
constexpr DISPID DISPID_CQuilloCDHandler_daisyDocument = 0x68030004;
constexpr DISPID DISPID_CQuilloCDHandler_daisyList = 0x68030003;
constexpr DISPID DISPID_CQuilloCDHandler_cdType = 0x68030002;
constexpr DISPID DISPID_CQuilloCDHandler_audioList = 0x68030005;
constexpr DISPID DISPID_CDaisyItem_Title = 0x40030007;
constexpr DISPID DISPID_CDaisyItem_href = 0x68030005;
constexpr DISPID DISPID_CDaisyItem_audioFilename = 0x68030004;
constexpr DISPID DISPID_CDaisyItem_textURL = 0x68030003;
constexpr DISPID DISPID_CDaisyDocument_Title = 0x68030002;
constexpr DISPID DISPID_CDaisyDocument_daisyItems = 0x68030001;
constexpr DISPID DISPID_CDaisyItemTimeline_clips = 0x68030010;
constexpr DISPID DISPID_CDaisyItemTimeline_unreadableClips = 0x68030011;
constexpr DISPID DISPID_CDaisyClip_audio = 0x68030020;
constexpr DISPID DISPID_CDaisyClip_clipBegin = 0x68030021;
constexpr DISPID DISPID_CDaisyClip_clipEnd = 0x68030022;
constexpr DISPID DISPID_CDaisyClip_text = 0x68030023;
constexpr DISPID DISPID_CDaisyItemNavigation_level = 0x68030030;
constexpr DISPID DISPID_CDaisyItemNavigation_pageKind = 0x68030031;
constexpr DISPID DISPID_CDaisyBookInfo_identifier = 0x68030040;
constexpr DISPID DISPID_CDaisyBookInfo_totalTime = 0x68030041;
constexpr DISPID DISPID_CDaisyBookInfo_language = 0x68030042;
constexpr DISPID DISPID_CQuilloCDLocation_location = 0x68030050;
constexpr DISPID DISPID_CQuilloCDLocation_locationProblem = 0x68030051;
constexpr DISPID DISPID_CDaisyBookFormat_format = 0x68030060;
constexpr DISPID DISPID_CDaisyBookFormat_creators = 0x68030061;
constexpr DISPID DISPID_CDaisyBookFormat_narrator = 0x68030062;
constexpr DISPID DISPID_CDaisyBookFormat_readProblem = 0x68030063;
constexpr DISPID DISPID_CDaisyBookFormat_fixedLayout = 0x68030064;
constexpr DISPID DISPID_CDaisyBookFormat_bodyMatter = 0x68030065;
constexpr DISPID DISPID_CDaisyClipStructure_skippable = 0x68030070;
constexpr DISPID DISPID_CDaisyClipStructure_escapable = 0x68030071;
constexpr DISPID DISPID_CDaisyClipStructure_note = 0x68030072;
constexpr DISPID DISPID_CDaisyBookSkippable_skippable = 0x68030080;
constexpr DISPID DISPID_CQuilloCDText_discTitle = 0x68030090;
constexpr DISPID DISPID_CQuilloCDText_discPerformer = 0x68030091;
constexpr DISPID DISPID_CQuilloCDText_trackTitles = 0x68030092;
constexpr DISPID DISPID_CQuilloCDText_trackPerformers = 0x68030093;
constexpr DISPID DISPID_CDaisyItemReading_linear = 0x680300A0;
constexpr DISPID DISPID_CDaisyItemReading_readProblem = 0x680300A1;

// The kind of page an entry marks.
enum CPageKind : std::int32_t {
    pageNone = 0,     // not a page
    pageNormal = 1,   // a numbered page of the body (class page-normal)
    pageFront = 2,    // a page of the front matter, often numbered i, ii, ... (page-front)
    pageSpecial = 3,  // any other page, such as A-3 (page-special)
};

// A book's navigation-file entry. Table indexes 7..11.
struct _CDaisyItem : IDispatch {
    // The title of this Daisy item (e.g. Chapter 1).
    virtual HRESULT get_Title(BSTR* title) = 0;
    virtual HRESULT put_Title(BSTR title) = 0;
    // The SMIL multimedia file for this Daisy item.
    virtual HRESULT get_href(BSTR* href) = 0;
    // The path to the audio file of this entry; resolved through the SMIL file on first read.
    virtual HRESULT get_audioFilename(BSTR* path) = 0;
    // The location of the text content of this entry: a path with its #fragment.
    virtual HRESULT get_textURL(BSTR* location) = 0;
};

// One audio clip of a section, with the text of its phrase. Table indexes 7..10. A phrase that
// has text and no audio is a clip too, with an empty audio file and both times 0.
struct _CDaisyClip : IDispatch {
    // The audio file of this clip: a native path on the disc; empty for a phrase of text alone.
    virtual HRESULT get_audio(BSTR* path) = 0;
    // Where the clip begins in its audio file, in milliseconds.
    virtual HRESULT get_clipBegin(std::int32_t* milliseconds) = 0;
    // Where the clip ends in its audio file, in milliseconds; -1 when it runs to the file's end.
    virtual HRESULT get_clipEnd(std::int32_t* milliseconds) = 0;
    // The text location of the clip's phrase (a path with its #fragment); empty when it has none.
    virtual HRESULT get_text(BSTR* location) = 0;
};

// The timeline of a section: what reading it plays, in order, from the phrase its link names up
// to where the next section starts. A CDaisyItem answers to it. Table indexes 7..8.
struct _CDaisyItemTimeline : IDispatch {
    // A new collection of the section's clips (_CDaisyClip), in reading order.
    virtual HRESULT get_clips(_Collection** clips) = 0;
    // How many of the section's clips were left out because their times cannot be read.
    virtual HRESULT get_unreadableClips(std::int32_t* count) = 0;
};

// An entry's place in the book's structure. A CDaisyItem answers to it. Table indexes 7..8.
struct _CDaisyItemNavigation : IDispatch {
    // The level of the heading (h1 to h6) the entry is in, 1 to 6; 0 when it is not a heading.
    virtual HRESULT get_level(std::int32_t* level) = 0;
    // The kind of page the entry marks (CPageKind); pageNone when it marks no page. Its Title
    // is the page's number as the book writes it.
    virtual HRESULT get_pageKind(std::int32_t* kind) = 0;
};

// How an entry is read. A CDaisyItem answers to it. Table indexes 7..8.
struct _CDaisyItemReading : IDispatch {
    // 1 when the entry is part of the book's reading order, read on into from the entry before
    // it and on from it to the next; 0 for one read only when the reader goes there (an EPUB
    // spine's linear="no": notes, answers), whose reading stops at its end.
    virtual HRESULT get_linear(std::int32_t* linear) = 0;
    // Why what the entry leads to cannot be read here, in words (a part of the book in a form
    // that is no content document, with no fallback that is one); empty when it can.
    virtual HRESULT get_readProblem(BSTR* problem) = 0;
};

// What a book's navigation file says of the whole book. A CDaisyDocument answers to it.
// Table indexes 7..9.
struct _CDaisyBookInfo : IDispatch {
    // The book's identifier (the dc:identifier meta); empty when it has none.
    virtual HRESULT get_identifier(BSTR* identifier) = 0;
    // The book's playing time in milliseconds (the ncc:totalTime meta); -1 when it has none or
    // it cannot be read.
    virtual HRESULT get_totalTime(std::int32_t* milliseconds) = 0;
    // The book's language (the dc:language meta, else the html element's lang); empty when none.
    virtual HRESULT get_language(BSTR* language) = 0;
};

// A book's format and makers, and whether it can be read here. A CDaisyDocument answers to it.
// Table indexes 7..12.
struct _CDaisyBookFormat : IDispatch {
    // "DAISY 2.02", "DAISY 3", "EPUB 3" or "EPUB 2"; empty when no book is loaded.
    virtual HRESULT get_format(BSTR* format) = 0;
    // The book's authors (dc:creator), one a line; empty when it names none.
    virtual HRESULT get_creators(BSTR* creators) = 0;
    // The narrator of its recording (media:narrator); empty when it names none.
    virtual HRESULT get_narrator(BSTR* narrator) = 0;
    // Why the book cannot be read here, in words (a protected book, a container naming no
    // package); empty when it can.
    virtual HRESULT get_readProblem(BSTR* problem) = 0;
    // 1 for a fixed-layout book, whose pages are drawn by the book and not here; else 0.
    virtual HRESULT get_fixedLayout(std::int32_t* fixed) = 0;
    // The position in daisyItems (1-based) of the entry where the book's body matter starts
    // (an EPUB's landmarks say), the start of the book for a reader; 0 when the book does not say.
    virtual HRESULT get_bodyMatter(std::int32_t* entry) = 0;
};

// What a clip's phrase is part of. A CDaisyClip answers to it. Table indexes 7..9.
// Skippable kinds: "pagenumber", "note", "noteref", "sidebar", "prodnote", "annotation",
// "linenumber". Escapable kinds: "note", "sidebar", "prodnote", "annotation", "table", "list",
// "figure", "aside", and "structure" for one the book names no kind of.
struct _CDaisyClipStructure : IDispatch {
    // The kind of skippable structure the phrase is part of; empty when none.
    virtual HRESULT get_skippable(BSTR* kind) = 0;
    // The escapable structures the phrase is in, outermost first, one a line: the kind, a space,
    // and an identity of that structure, the same for every clip in it.
    virtual HRESULT get_escapable(BSTR* structures) = 0;
    // At a note reference (its first clip), a new collection of the clips that read its note;
    // an empty one elsewhere.
    virtual HRESULT get_note(_Collection** clips) = 0;
};

// The skippable structures a book says it holds. A CDaisyDocument answers to it. Table index 7.
struct _CDaisyBookSkippable : IDispatch {
    // One a line: the kind (as _CDaisyClipStructure names them), a space, and "on" when the book
    // has it read unless the reader says otherwise, "off" when it has it passed over.
    virtual HRESULT get_skippable(BSTR* kinds) = 0;
};

// A DAISY book's navigation file. Table indexes 7..8.
struct _CDaisyDocument : IDispatch {
    // Title of the Daisy book.
    virtual HRESULT get_Title(BSTR* title) = 0;
    // The collection of Daisy items making up this Daisy book (the same object every time).
    virtual HRESULT get_daisyItems(_Collection** items) = 0;
};

// A location examined in place of drive 0's disc: a book folder, a book's ncc.html or DAISY 3
// package file, a zip archive of a book (unpacked into the user's cache folder, within limits),
// or a .cue/.bin CD image. The disc manager answers to it. Table indexes 7..9.
struct _CQuilloCDLocation : IDispatch {
    // The location examined in place of drive 0's disc; empty while drive 0's own disc is shown.
    virtual HRESULT get_location(BSTR* location) = 0;
    // Examines `location` in place of drive 0's disc; GotCD follows, as for a new disc. An
    // archive is unpacked first, away from the caller's thread. Empty: drive 0's own disc again.
    // E_INVALIDARG, and nothing changes, when the location does not exist. A new disc in drive
    // 0, or the location's removable medium leaving, ends it.
    virtual HRESULT put_location(BSTR location) = 0;
    // Why the location last examined gives nothing to play, in words for the reader (an archive
    // that is damaged, encrypted or far too large, a folder without a book); empty otherwise.
    virtual HRESULT get_locationProblem(BSTR* problem) = 0;
};

// The titles and performers an audio CD names, in UTF-8: its CD-Text, or a CD image's .cue sheet
// (TITLE and PERFORMER, in UTF-8 or Latin-1). The disc manager answers to it. Table indexes
// 7..10. Every text is empty where the disc names nothing, and for a disc that is no audio CD.
struct _CQuilloCDText : IDispatch {
    // The disc's title.
    virtual HRESULT get_discTitle(BSTR* title) = 0;
    // The disc's performer.
    virtual HRESULT get_discPerformer(BSTR* performer) = 0;
    // Each track's title, one a line in audioList's order (an empty line for a track that has
    // none); empty when no track has one.
    virtual HRESULT get_trackTitles(BSTR* titles) = 0;
    // Each track's performer, as trackTitles.
    virtual HRESULT get_trackPerformers(BSTR* performers) = 0;
};

// The disc manager. Table indexes 7..10.
struct _CQuilloCDHandler : IDispatch {
    // Details of the Daisy book in the CD (the last book loaded, whatever the disc is now).
    virtual HRESULT get_daisyDocument(_CDaisyDocument** document) = 0;
    // The sections of the Daisy book; null unless the disc is a book.
    virtual HRESULT get_daisyList(_Collection** items) = 0;
    // What kind of disc is in the drive.
    virtual HRESULT get_cdType(CCDType* type) = 0;
    // A new collection of the audio CD's track locations; null unless the disc is an audio CD.
    virtual HRESULT get_audioList(_Collection** tracks) = 0;
};

}  // namespace quillo

#define QUILLO_EXPORT __attribute__((visibility("default")))

// Entry points of libQuilloCDManager.so; every other symbol of the library is hidden.
extern "C" {
// The class object (an IClassFactory) of one of the three classes.
QUILLO_EXPORT quillo::HRESULT DllGetClassObject(const quillo::CLSID& clsid, const quillo::IID& iid,
                                                void** object);
// S_OK when no object of the library is alive (and no class object is locked), else S_FALSE.
QUILLO_EXPORT quillo::HRESULT DllCanUnloadNow();
// Writes the registration record; registering again rewrites it.
QUILLO_EXPORT quillo::HRESULT DllRegisterServer();
// Removes the registration record.
QUILLO_EXPORT quillo::HRESULT DllUnregisterServer();
}

// The signatures, for a client that finds the entry points with dlsym.
namespace quillo {
using DllGetClassObjectFunction = HRESULT (*)(const CLSID&, const IID&, void**);
using DllCanUnloadNowFunction = HRESULT (*)();
using DllRegisterServerFunction = HRESULT (*)();
}  // namespace quillo
