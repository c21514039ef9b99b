// The library's type information: every class, interface, member, identifier, kind, type and
// help text that crosses the boundary, and the objects that offer them to clients.
#include "com_object.h"
#include "dispatch.h"

#include <quillo/quillo_cd_manager.h>

namespace quillo {

namespace {

constexpr const char* kCdTypeHelp =
    "Tells whether the CD is a Daisy book, an audio CD (or at least a CD with some audio files), "
    "a CD of an unknown type, taken to be data, or whether no CD is present. "
    "The value is one of the CCDType disc types.";

// Each entry gives name, identifier, kind, table slot, value type, type name and help. Slots start
// at 7 because the three operations of IUnknown and the four of IDispatch come first, so
// daisyDocument is the eighth operation. A slot must match the member's place in the interface's
// operation table: GetFuncDesc reports it to clients as an offset. invokeMember goes by identifier
// and does not look at the slot, so calls through Invoke would not show up a wrong one.
constexpr MemberInfo kHandlerMembers[] = {
    {"daisyDocument", DISPID_CQuilloCDHandler_daisyDocument, INVOKE_PROPERTYGET, 7, VT_DISPATCH,
     "_CDaisyDocument", "Details of the Daisy book in the CD."},
    {"daisyList", DISPID_CQuilloCDHandler_daisyList, INVOKE_PROPERTYGET, 8, VT_DISPATCH,
     "Collection", "The individual chapters or sections of the Daisy book."},
    {"cdType", DISPID_CQuilloCDHandler_cdType, INVOKE_PROPERTYGET, 9, VT_USERDEFINED, "CCDType",
     kCdTypeHelp},
    {"audioList", DISPID_CQuilloCDHandler_audioList, INVOKE_PROPERTYGET, 10, VT_DISPATCH,
     "Collection", nullptr},
};

constexpr const char* kItemTitleHelp = "The title of this Daisy item (e.g. Chapter 1)";
// Title stands twice under one identifier, with slot 7 to read it and slot 8 to write it. Lookups
// by name and for documentation stop at the first entry, which is enough because both share the
// identifier and the help text. findMember tells them apart by the kind that the flags allow.
constexpr MemberInfo kItemMembers[] = {
    {"Title", DISPID_CDaisyItem_Title, INVOKE_PROPERTYGET, 7, VT_BSTR, nullptr, kItemTitleHelp},
    {"Title", DISPID_CDaisyItem_Title, INVOKE_PROPERTYPUT, 8, VT_BSTR, nullptr, kItemTitleHelp},
    {"href", DISPID_CDaisyItem_href, INVOKE_PROPERTYGET, 9, VT_BSTR, nullptr,
     "The SMIL multimedia file for this Daisy item."},
    {"audioFilename", DISPID_CDaisyItem_audioFilename, INVOKE_PROPERTYGET, 10, VT_BSTR, nullptr,
     "The path to the audio file corresponding to this Daisy entry (e.g. E:\\db1.mp3)"},
    {"textURL", DISPID_CDaisyItem_textURL, INVOKE_PROPERTYGET, 11, VT_BSTR, nullptr,
     "The URL for the text content of this Daisy item."},
};

// With no INVOKE_PROPERTYPUT entry these members can only be read: when the flags ask for nothing
// but a write, findMember finds no match and gives null.
constexpr MemberInfo kTimelineMembers[] = {
    {"clips", DISPID_CDaisyItemTimeline_clips, INVOKE_PROPERTYGET, 7, VT_DISPATCH, "Collection",
     "The audio clips of this section in reading order, from its first phrase up to where the next "
     "section starts."},
    {"unreadableClips", DISPID_CDaisyItemTimeline_unreadableClips, INVOKE_PROPERTYGET, 8, VT_I4,
     nullptr, "How many clips of this section were left out because their times cannot be read."},
};

// Times are whole milliseconds in a VT_I4. An open end is -1 because 0 is itself a time, the very
// start of the file.
constexpr MemberInfo kClipMembers[] = {
    {"audio", DISPID_CDaisyClip_audio, INVOKE_PROPERTYGET, 7, VT_BSTR, nullptr,
     "The audio file of this clip."},
    {"clipBegin", DISPID_CDaisyClip_clipBegin, INVOKE_PROPERTYGET, 8, VT_I4, nullptr,
     "Where the clip begins in its audio file, in milliseconds."},
    {"clipEnd", DISPID_CDaisyClip_clipEnd, INVOKE_PROPERTYGET, 9, VT_I4, nullptr,
     "Where the clip ends in its audio file, in milliseconds; -1 when it runs to the end of the "
     "file."},
    {"text", DISPID_CDaisyClip_text, INVOKE_PROPERTYGET, 10, VT_BSTR, nullptr,
     "The URL for the text of the phrase this clip speaks."},
};

// Both members are plain numbers that use 0 for not applicable, so an entry that is neither a
// heading nor a page mark reads as 0 and 0 and needs no error result.
constexpr MemberInfo kNavigationMembers[] = {
    {"level", DISPID_CDaisyItemNavigation_level, INVOKE_PROPERTYGET, 7, VT_I4, nullptr,
     "The level of the heading this entry is in, 1 to 6; 0 when it is not a heading."},
    {"pageKind", DISPID_CDaisyItemNavigation_pageKind, INVOKE_PROPERTYGET, 8, VT_I4, nullptr,
     "The kind of page this entry marks: 0 none, 1 normal, 2 front, 3 special."},
};

// Among the interfaces that one class reaches through IDispatch, names and identifiers have to
// differ, because the lookups over a DispatchTable take the first interface that knows the name or
// identifier. The readProblem here and the one of _CDaisyBookFormat belong to different classes in
// the lists below, the item and the document.
constexpr MemberInfo kItemReadingMembers[] = {
    {"linear", DISPID_CDaisyItemReading_linear, INVOKE_PROPERTYGET, 7, VT_I4, nullptr,
     "1 when the entry is read on into and on from in the book's reading order; 0 for one read "
     "only when the reader goes there."},
    {"readProblem", DISPID_CDaisyItemReading_readProblem, INVOKE_PROPERTYGET, 8, VT_BSTR, nullptr,
     "Why what the entry leads to cannot be read here, in words; empty when it can."},
};

// A missing string is empty, but a missing number needs a value that no playing time can have,
// hence -1.
constexpr MemberInfo kBookInfoMembers[] = {
    {"identifier", DISPID_CDaisyBookInfo_identifier, INVOKE_PROPERTYGET, 7, VT_BSTR, nullptr,
     "The book's identifier (dc:identifier); empty when it has none."},
    {"totalTime", DISPID_CDaisyBookInfo_totalTime, INVOKE_PROPERTYGET, 8, VT_I4, nullptr,
     "The book's playing time in milliseconds (ncc:totalTime); -1 when it has none."},
    {"language", DISPID_CDaisyBookInfo_language, INVOKE_PROPERTYGET, 9, VT_BSTR, nullptr,
     "The book's language (dc:language); empty when it has none."},
};

// bodyMatter can use 0 for not said because the collection counts its items from 1: a value of 1
// means the first entry of daisyItems, and the number can be passed to Item as it stands.
// fixedLayout is a flag carried as a number.
constexpr MemberInfo kBookFormatMembers[] = {
    {"format", DISPID_CDaisyBookFormat_format, INVOKE_PROPERTYGET, 7, VT_BSTR, nullptr,
     "The book's format: DAISY 2.02, DAISY 3, EPUB 3 or EPUB 2."},
    {"creators", DISPID_CDaisyBookFormat_creators, INVOKE_PROPERTYGET, 8, VT_BSTR, nullptr,
     "The book's authors (dc:creator), one a line; empty when it names none."},
    {"narrator", DISPID_CDaisyBookFormat_narrator, INVOKE_PROPERTYGET, 9, VT_BSTR, nullptr,
     "The narrator of the book's recording (media:narrator); empty when it names none."},
    {"readProblem", DISPID_CDaisyBookFormat_readProblem, INVOKE_PROPERTYGET, 10, VT_BSTR, nullptr,
     "Why the book cannot be read here, in words; empty when it can."},
    {"fixedLayout", DISPID_CDaisyBookFormat_fixedLayout, INVOKE_PROPERTYGET, 11, VT_I4, nullptr,
     "1 for a fixed-layout book, whose pages are not drawn here; else 0."},
    {"bodyMatter", DISPID_CDaisyBookFormat_bodyMatter, INVOKE_PROPERTYGET, 12, VT_I4, nullptr,
     "The position in daisyItems of the entry where the body matter starts; 0 when not said."},
};

// The two strings differ in shape: skippable is a single kind, while escapable packs a list, one
// structure a line with the outermost first. note is an object, so its entry also names the type
// of that object.
constexpr MemberInfo kClipStructureMembers[] = {
    {"skippable", DISPID_CDaisyClipStructure_skippable, INVOKE_PROPERTYGET, 7, VT_BSTR, nullptr,
     "The kind of skippable structure this clip's phrase is part of (pagenumber, note, noteref, "
     "sidebar, prodnote, annotation, linenumber); empty when none."},
    {"escapable", DISPID_CDaisyClipStructure_escapable, INVOKE_PROPERTYGET, 8, VT_BSTR, nullptr,
     "The escapable structures this clip's phrase is in, outermost first, one a line: the kind, "
     "a space and the structure's identity."},
    {"note", DISPID_CDaisyClipStructure_note, INVOKE_PROPERTYGET, 9, VT_DISPATCH, "Collection",
     "At a note reference, the clips that read its note; empty elsewhere."},
};

constexpr MemberInfo kBookSkippableMembers[] = {
    {"skippable", DISPID_CDaisyBookSkippable_skippable, INVOKE_PROPERTYGET, 7, VT_BSTR, nullptr,
     "The skippable structures the book says it holds, one a line: the kind, a space, and on or "
     "off as the book has it read or passed over unless the reader says otherwise."},
};

constexpr const char* kLocationHelp =
    "The location examined in place of drive 0's disc: a book folder, a book's navigation or "
    "package "
    "file, a zip archive of a book, or a CD image; empty for drive 0's own disc.";
// The reading and the writing entry of location take a slot each, 7 and 8, which is why
// locationProblem comes at 9. Both give the same help, kept in one constant so that the two cannot
// drift apart.
constexpr MemberInfo kLocationMembers[] = {
    {"location", DISPID_CQuilloCDLocation_location, INVOKE_PROPERTYGET, 7, VT_BSTR, nullptr,
     kLocationHelp},
    {"location", DISPID_CQuilloCDLocation_location, INVOKE_PROPERTYPUT, 8, VT_BSTR, nullptr,
     kLocationHelp},
    {"locationProblem", DISPID_CQuilloCDLocation_locationProblem, INVOKE_PROPERTYGET, 9, VT_BSTR,
     nullptr, "Why the location last examined gives nothing to play, in words; empty otherwise."},
};

constexpr MemberInfo kCDTextMembers[] = {
    {"discTitle", DISPID_CQuilloCDText_discTitle, INVOKE_PROPERTYGET, 7, VT_BSTR, nullptr,
     "The audio CD's title (CD-Text, or its .cue sheet's TITLE); empty when it names none."},
    {"discPerformer", DISPID_CQuilloCDText_discPerformer, INVOKE_PROPERTYGET, 8, VT_BSTR, nullptr,
     "The audio CD's performer; empty when it names none."},
    {"trackTitles", DISPID_CQuilloCDText_trackTitles, INVOKE_PROPERTYGET, 9, VT_BSTR, nullptr,
     "Each track's title, one a line in audioList's order; empty when no track has one."},
    {"trackPerformers", DISPID_CQuilloCDText_trackPerformers, INVOKE_PROPERTYGET, 10, VT_BSTR,
     nullptr, "Each track's performer, one a line in audioList's order; empty when none has one."},
};

constexpr MemberInfo kDocumentMembers[] = {
    {"Title", DISPID_CDaisyDocument_Title, INVOKE_PROPERTYGET, 7, VT_BSTR, nullptr,
     "Title of the Daisy book."},
    {"daisyItems", DISPID_CDaisyDocument_daisyItems, INVOKE_PROPERTYGET, 8, VT_DISPATCH,
     "Collection", "The collection of Daisy items making up this Daisy book."},
};

// A dispatch interface is called through Invoke alone and has no operation table of its own, so
// the slot is -1, which GetFuncDesc turns into offset 0. VT_EMPTY says that the event returns
// nothing.
constexpr MemberInfo kEventMembers[] = {
    {"GotCD", DISPID_GotCD, INVOKE_FUNC, -1, VT_EMPTY, nullptr, nullptr},
};

// DISPID_VALUE makes Item the default member, and DISPID_NEWENUM is the identifier that a For Each
// loop asks for. Every entry is INVOKE_FUNC, Count included, so findMember would refuse Count to a
// caller whose flags hold only DISPATCH_PROPERTYGET. A table with byIdentifierAlone set does not
// go through findMember and lets such a call in.
constexpr MemberInfo kCollectionMembers[] = {
    {"Item", DISPID_VALUE, INVOKE_FUNC, 7, VT_VARIANT, nullptr, nullptr},
    {"Add", 1, INVOKE_FUNC, 8, VT_EMPTY, nullptr, nullptr},
    {"Count", 2, INVOKE_FUNC, 9, VT_I4, nullptr, nullptr},
    {"Remove", 3, INVOKE_FUNC, 10, VT_EMPTY, nullptr, nullptr},
    {"_NewEnum", DISPID_NEWENUM, INVOKE_FUNC, 11, VT_UNKNOWN, nullptr, nullptr},
};

// The order counts: a constant's identifier is 0x40000000 plus its place here, so cdMusic has
// 0x40000000 and cdNone 0x40000003. Moving an entry changes the identifiers that clients see,
// though not the values.
constexpr ConstantInfo kCdTypeConstants[] = {
    {"cdMusic", cdMusic}, {"cdDaisy", cdDaisy}, {"cdUnknown", cdUnknown}, {"cdNone", cdNone}};

// Shared by the interfaces listed in libraryTypes that have an operation table. TYPEFLAG_FDUAL
// tells clients that each can be called through that table as well as through Invoke.
constexpr std::uint16_t kDualFlags =
    TYPEFLAG_FHIDDEN | TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION;

// Two entries are marked as default because there is one default for each direction: the interface
// that clients call, and, with IMPLTYPEFLAG_FSOURCE, the one through which the object calls its
// clients with events. The entries flagged 0 are further interfaces, which a client asks for by
// their identity.
constexpr ImplInfo kHandlerImpls[] = {
    {&IID__CQuilloCDHandler, IMPLTYPEFLAG_FDEFAULT},
    {&DIID___CQuilloCDHandler, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
    {&IID__CQuilloCDLocation, 0},
    {&IID__CQuilloCDText, 0},
};
// The place in this list is the index that GetImplType takes: 0 gives _CDaisyItem and 3 gives
// _CDaisyItemReading. A new interface goes at the end if the earlier indexes are to keep their
// meaning.
constexpr ImplInfo kItemImpls[] = {{&IID__CDaisyItem, IMPLTYPEFLAG_FDEFAULT},
                                   {&IID__CDaisyItemTimeline, 0},
                                   {&IID__CDaisyItemNavigation, 0},
                                   {&IID__CDaisyItemReading, 0}};
constexpr ImplInfo kDocumentImpls[] = {{&IID__CDaisyDocument, IMPLTYPEFLAG_FDEFAULT},
                                       {&IID__CDaisyBookInfo, 0},
                                       {&IID__CDaisyBookFormat, 0},
                                       {&IID__CDaisyBookSkippable, 0}};

// Takes the array by reference, so its length is worked out when compiling and a plain pointer is
// refused. The counts in the descriptions therefore follow the lists when entries are added or
// removed.
template <class T, std::size_t N>
constexpr std::size_t countOf(const T (&)[N]) {
    return N;
}

// The fields are filled by position: after the name, identity, kind and flags come help and
// members, both null here, a member count of 0, and then the constants with their count. A field
// put into TypeDescription anywhere but at its end would shift the values of these descriptions.
const TypeDescription kCCDTypeInfo{"CCDType", GUID_CCDType,     TKIND_ENUM,
                                   0,         nullptr,          nullptr,
                                   0,         kCdTypeConstants, countOf(kCdTypeConstants)};
// The fields after the member count keep their defaults. tableSlots stays 0, so GetTypeAttr
// reports a table size of 0 for the event interface.
const TypeDescription kEventInfo{
    "__CQuilloCDHandler", DIID___CQuilloCDHandler, TKIND_DISPATCH, TYPEFLAG_FHIDDEN, nullptr,
    kEventMembers,        countOf(kEventMembers)};
// A class has no members or constants of its own, so both lists are null with a count of 0. What
// it offers is found through GetImplType, one interface at a time.
const TypeDescription kHandlerClassInfo{"CQuilloCDHandler",
                                        CLSID_CQuilloCDHandler,
                                        TKIND_COCLASS,
                                        TYPEFLAG_FCANCREATE,
                                        nullptr,
                                        nullptr,
                                        0,
                                        nullptr,
                                        0,
                                        kHandlerImpls,
                                        countOf(kHandlerImpls)};
const TypeDescription kItemClassInfo{"CDaisyItem",
                                     CLSID_CDaisyItem,
                                     TKIND_COCLASS,
                                     TYPEFLAG_FCANCREATE,
                                     nullptr,
                                     nullptr,
                                     0,
                                     nullptr,
                                     0,
                                     kItemImpls,
                                     countOf(kItemImpls)};
const TypeDescription kDocumentClassInfo{"CDaisyDocument",
                                         CLSID_CDaisyDocument,
                                         TKIND_COCLASS,
                                         TYPEFLAG_FCANCREATE,
                                         nullptr,
                                         nullptr,
                                         0,
                                         nullptr,
                                         0,
                                         kDocumentImpls,
                                         countOf(kDocumentImpls)};
// An alias has no members; it only points on. GetTypeAttr reports the identity it stands for in
// aliasOf, and a client that looks up the older identity with GetTypeInfoOfGuid gets this entry
// and can go on from there to _CQuilloCDHandler.
const TypeDescription kHandlerAliasInfo{"CQuilloCDHandler___v0",
                                        IID__CQuilloCDHandler_v0,
                                        TKIND_ALIAS,
                                        TYPEFLAG_FHIDDEN,
                                        nullptr,
                                        nullptr,
                                        0,
                                        nullptr,
                                        0,
                                        nullptr,
                                        0,
                                        &IID__CQuilloCDHandler};

}  // namespace

// These descriptions are declared extern in dispatch.h and must each exist once, because
// typeInfoOf recognises a listed type by its address, not by its contents. The last value is the
// size of the operation table in slots: seven standard operations and the four members above make
// 11. Adding a member means raising it too, as nothing works it out from the list.
const TypeDescription kCQuilloCDHandlerInfo{"_CQuilloCDHandler",
                                            IID__CQuilloCDHandler,
                                            TKIND_INTERFACE,
                                            kDualFlags,
                                            nullptr,
                                            kHandlerMembers,
                                            countOf(kHandlerMembers),
                                            nullptr,
                                            0,
                                            nullptr,
                                            0,
                                            nullptr,
                                            11};
// 12 slots are the seven standard ones and five entries, since reading and writing Title take one
// each.
const TypeDescription kCDaisyItemInfo{"_CDaisyItem",
                                      IID__CDaisyItem,
                                      TKIND_INTERFACE,
                                      kDualFlags,
                                      nullptr,
                                      kItemMembers,
                                      countOf(kItemMembers),
                                      nullptr,
                                      0,
                                      nullptr,
                                      0,
                                      nullptr,
                                      12};
const TypeDescription kCDaisyDocumentInfo{"_CDaisyDocument",
                                          IID__CDaisyDocument,
                                          TKIND_INTERFACE,
                                          kDualFlags,
                                          nullptr,
                                          kDocumentMembers,
                                          countOf(kDocumentMembers),
                                          nullptr,
                                          0,
                                          nullptr,
                                          0,
                                          nullptr,
                                          9};
// The help text given here describes the interface as a whole. GetDocumentation returns it when
// asked about DISPID_UNKNOWN, while the members' own texts come from their list.
const TypeDescription kCDaisyItemTimelineInfo{
    "_CDaisyItemTimeline",
    IID__CDaisyItemTimeline,
    TKIND_INTERFACE,
    kDualFlags,
    "The timeline of a section: the audio clips that reading it plays.",
    kTimelineMembers,
    countOf(kTimelineMembers),
    nullptr,
    0,
    nullptr,
    0,
    nullptr,
    9};
const TypeDescription kCDaisyClipInfo{"_CDaisyClip",
                                      IID__CDaisyClip,
                                      TKIND_INTERFACE,
                                      kDualFlags,
                                      "One audio clip of a section, with the text of its phrase.",
                                      kClipMembers,
                                      countOf(kClipMembers),
                                      nullptr,
                                      0,
                                      nullptr,
                                      0,
                                      nullptr,
                                      11};
const TypeDescription kCDaisyItemNavigationInfo{
    "_CDaisyItemNavigation",
    IID__CDaisyItemNavigation,
    TKIND_INTERFACE,
    kDualFlags,
    "Where a navigation-file entry stands in the book: its heading level and the page it marks.",
    kNavigationMembers,
    countOf(kNavigationMembers),
    nullptr,
    0,
    nullptr,
    0,
    nullptr,
    9};
const TypeDescription kCDaisyItemReadingInfo{
    "_CDaisyItemReading",
    IID__CDaisyItemReading,
    TKIND_INTERFACE,
    kDualFlags,
    "How a navigation-file entry is read: in the reading order or only when gone to, and whether "
    "it can be read here.",
    kItemReadingMembers,
    countOf(kItemReadingMembers),
    nullptr,
    0,
    nullptr,
    0,
    nullptr,
    9};
const TypeDescription kCDaisyBookInfoInfo{"_CDaisyBookInfo",
                                          IID__CDaisyBookInfo,
                                          TKIND_INTERFACE,
                                          kDualFlags,
                                          "What a book's navigation file says of the whole book.",
                                          kBookInfoMembers,
                                          countOf(kBookInfoMembers),
                                          nullptr,
                                          0,
                                          nullptr,
                                          0,
                                          nullptr,
                                          10};
// The slot count is one more than the highest slot in the member list: bodyMatter is at 12, so the
// table has 13.
const TypeDescription kCDaisyBookFormatInfo{
    "_CDaisyBookFormat",
    IID__CDaisyBookFormat,
    TKIND_INTERFACE,
    kDualFlags,
    "A book's format and makers, and whether it can be read here.",
    kBookFormatMembers,
    countOf(kBookFormatMembers),
    nullptr,
    0,
    nullptr,
    0,
    nullptr,
    13};
// There are two names but three operations, as location is both read and written: 7 and 3 make 10.
const TypeDescription kCQuilloCDLocationInfo{
    "_CQuilloCDLocation",
    IID__CQuilloCDLocation,
    TKIND_INTERFACE,
    kDualFlags,
    "A location examined in place of drive 0's disc: a book opened without a CD.",
    kLocationMembers,
    countOf(kLocationMembers),
    nullptr,
    0,
    nullptr,
    0,
    nullptr,
    10};
const TypeDescription kCQuilloCDTextInfo{
    "_CQuilloCDText",
    IID__CQuilloCDText,
    TKIND_INTERFACE,
    kDualFlags,
    "The titles and performers an audio CD names: its CD-Text, or a CD image's .cue sheet.",
    kCDTextMembers,
    countOf(kCDTextMembers),
    nullptr,
    0,
    nullptr,
    0,
    nullptr,
    11};
const TypeDescription kCDaisyClipStructureInfo{
    "_CDaisyClipStructure",
    IID__CDaisyClipStructure,
    TKIND_INTERFACE,
    kDualFlags,
    "What a clip's phrase is part of: the structures a reader skips or leaves, and a note.",
    kClipStructureMembers,
    countOf(kClipStructureMembers),
    nullptr,
    0,
    nullptr,
    0,
    nullptr,
    10};
const TypeDescription kCDaisyBookSkippableInfo{
    "_CDaisyBookSkippable",
    IID__CDaisyBookSkippable,
    TKIND_INTERFACE,
    kDualFlags,
    "The skippable structures a book says it holds, and whether it has each read.",
    kBookSkippableMembers,
    countOf(kBookSkippableMembers),
    nullptr,
    0,
    nullptr,
    0,
    nullptr,
    8};
// Unlike the interfaces above, this one is neither hidden nor marked nonextensible. It is left out
// of libraryTypes, so type information made for it describes its members but belongs to no
// library.
const TypeDescription kCollectionInfo{"_Collection",
                                      IID__Collection,
                                      TKIND_INTERFACE,
                                      TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION,
                                      nullptr,
                                      kCollectionMembers,
                                      countOf(kCollectionMembers),
                                      nullptr,
                                      0,
                                      nullptr,
                                      0,
                                      nullptr,
                                      12};

// The place in this array is the index that clients pass to ITypeLib::GetTypeInfo, so _CDaisyItem
// is 1 and _CDaisyItemReading, the last, is 18. Inserting or moving an entry renumbers those after
// it; new types belong at the end. The array is static, so the returned pointer stays good after
// the call. count must not be null.
const TypeDescription* const* libraryTypes(std::size_t* count) {
    static const TypeDescription* const types[] = {
        &kCCDTypeInfo,
        &kCDaisyItemInfo,
        &kItemClassInfo,
        &kCDaisyDocumentInfo,
        &kDocumentClassInfo,
        &kCQuilloCDHandlerInfo,
        &kEventInfo,
        &kHandlerClassInfo,
        &kHandlerAliasInfo,
        &kCDaisyItemTimelineInfo,
        &kCDaisyClipInfo,
        &kCDaisyItemNavigationInfo,
        &kCDaisyBookInfoInfo,
        &kCQuilloCDLocationInfo,
        &kCDaisyBookFormatInfo,
        &kCDaisyClipStructureInfo,
        &kCDaisyBookSkippableInfo,
        &kCQuilloCDTextInfo,
        &kCDaisyItemReadingInfo,
    };
    *count = countOf(types);
    return types;
}

namespace {

class CTypeLib;

// Presents one TypeDescription as an ITypeInfo. The object holds no data of its own beyond a
// reference to the description and its place in the library, and works out each answer when asked.
// What a client reads here thus comes from the same lists that findMember checks calls against.
class CTypeInfo final : public ComObject<CTypeInfo, ITypeInfo> {
  public:
    CTypeInfo(const TypeDescription& type, long index) : type_(type), index_(index) {}

    HRESULT GetTypeAttr(TYPEATTR* attributes) override {
        if (attributes == nullptr) return E_POINTER;
        *attributes = TYPEATTR{};
        attributes->guid = type_.guid;
        attributes->lcid = QuilloCDManager_Locale;
        attributes->typekind = type_.kind;
        // These counts bound the indexes that GetFuncDesc, GetVarDesc and GetImplType accept, so a
        // client can run from 0 to one below each.
        attributes->cFuncs = static_cast<std::uint16_t>(type_.memberCount);
        attributes->cVars = static_cast<std::uint16_t>(type_.constantCount);
        attributes->cImplTypes = static_cast<std::uint16_t>(type_.implCount);
        // The size is in bytes: with pointers of 8 bytes, the 11 slots of _CQuilloCDHandler give
        // 88. Types without an operation table of their own give 0.
        attributes->cbSizeVft = static_cast<std::uint16_t>(type_.tableSlots * sizeof(void*));
        attributes->wTypeFlags = type_.flags;
        attributes->wMajorVerNum = QuilloCDManager_MajorVersion;
        attributes->wMinorVerNum = QuilloCDManager_MinorVersion;
        // Only an alias has something to point to; for the other kinds the field is IID_NULL.
        attributes->aliasOf = type_.aliasOf != nullptr ? *type_.aliasOf : IID_NULL;
        return S_OK;
    }
    // Functions are numbered by their place in the member list, so a property that is both read
    // and written takes two indexes. For _CDaisyItem, 0 is the reading of Title and 1 its writing,
    // both with the same memid.
    HRESULT GetFuncDesc(std::uint32_t index, FUNCDESC* description) override {
        if (description == nullptr) return E_POINTER;
        if (index >= type_.memberCount) return TYPE_E_ELEMENTNOTFOUND;
        const MemberInfo& member = type_.members[index];
        description->memid = member.id;
        description->invkind = member.kind;
        // Clients want a byte offset, not a slot: slot 7 becomes 56 with pointers of 8 bytes. A
        // slot of -1 means that there is no table entry, and is reported as 0 so that no negative
        // offset gets out.
        description->oVft = static_cast<std::int16_t>(
            member.tableIndex < 0 ? 0 : member.tableIndex * static_cast<int>(sizeof(void*)));
        description->cParams = member.kind == INVOKE_PROPERTYPUT ? 1 : 0;
        description->vtResult = member.type;
        description->resultTypeName = member.typeName;
        return S_OK;
    }
    HRESULT GetVarDesc(std::uint32_t index, VARDESC* description) override {
        if (description == nullptr) return E_POINTER;
        if (index >= type_.constantCount) return TYPE_E_ELEMENTNOTFOUND;
        // Constants are numbered from 0x40000000 up, in their order.
        description->memid = static_cast<DISPID>(0x40000000 + index);
        description->value = type_.constants[index].value;
        return S_OK;
    }
    // Documents the type itself, one of its members or one of its constants, depending on the
    // identifier. Either out argument may be null when the caller does not want that text. An
    // identifier that is found nowhere leaves both untouched.
    HRESULT GetDocumentation(DISPID member, BSTR* name, BSTR* helpText) override {
        const char* foundName = nullptr;
        const char* foundHelp = nullptr;
        if (member == DISPID_UNKNOWN) {
            foundName = type_.name;
            foundHelp = type_.help;
        } else {
            // Stops at the first entry with the identifier, because foundName is then set. For
            // Title that is the reading entry.
            for (std::size_t i = 0; i < type_.memberCount && foundName == nullptr; ++i) {
                if (type_.members[i].id == member) {
                    foundName = type_.members[i].name;
                    foundHelp = type_.members[i].help;
                }
            }
            // Undoes the numbering of GetVarDesc: 0x40000002 gives 2, which is cdUnknown. A
            // smaller identifier makes the difference negative and the cast turns it into a very
            // large number; the condition below turns it away, as it does one past the last
            // constant.
            const auto constant = static_cast<std::uint32_t>(member - 0x40000000);
            if (foundName == nullptr && member >= 0x40000000 && constant < type_.constantCount) {
                foundName = type_.constants[constant].name;
                foundHelp = foundName;  // each constant's help text is its own name
            }
        }
        if (foundName == nullptr) return TYPE_E_ELEMENTNOTFOUND;
        if (name != nullptr) handOutString(foundName, name);
        if (helpText != nullptr) {
            // Some members have no help, such as audioList. They give a null BSTR, which by
            // convention reads as an empty string, and the call still succeeds.
            if (foundHelp != nullptr)
                handOutString(foundHelp, helpText);
            else
                *helpText = nullptr;
        }
        return S_OK;
    }
    HRESULT GetIDsOfNames(const char16_t** names, std::uint32_t count, DISPID* ids) override {
        // Looks only at the members of this one type. A type without members, such as a class or
        // the enumeration, knows no names, and constants are not found this way either. The
        // object's own GetIDsOfNames is wider: it goes through the interfaces in its class's
        // DispatchTable.
        return idsOfNames(type_, names, count, ids);
    }
    // Only the classes list implemented interfaces, so for the other kinds every index is refused.
    // Either out argument may be null.
    HRESULT GetImplType(std::uint32_t index, IID* iid, std::uint16_t* flags) override {
        if (index >= type_.implCount) return TYPE_E_ELEMENTNOTFOUND;
        if (iid != nullptr) *iid = *type_.impls[index].iid;
        if (flags != nullptr) *flags = type_.impls[index].flags;
        return S_OK;
    }
    // Defined below CTypeLib, since it creates one and needs the whole class for that.
    HRESULT GetContainingTypeLib(ITypeLib** library, std::uint32_t* index) override;

  private:
    // The destructor is private so that an object goes away only through its last Release;
    // RefCounted does the deleting and has to be let in.
    friend class RefCounted<CTypeInfo>;
    ~CTypeInfo() = default;

    // Held by reference, not copied, so the description must outlive the object. The descriptions
    // above last as long as the library is loaded.
    const TypeDescription& type_;
    long index_;  // in the library; -1 when not part of it
};

// Presents the array of libraryTypes as an ITypeLib. It has no state, so any two of these objects
// give the same answers, and a new one can be made whenever a client asks for the library.
class CTypeLib final : public ComObject<CTypeLib, ITypeLib> {
  public:
    std::uint32_t GetTypeInfoCount() override {
        std::size_t count = 0;
        libraryTypes(&count);
        return static_cast<std::uint32_t>(count);
    }
    // Makes a new object for each call and passes its first reference to the caller, who has to
    // release it. Two calls with one index therefore give different pointers that describe the
    // same type.
    HRESULT GetTypeInfo(std::uint32_t index, ITypeInfo** info) override {
        if (info == nullptr) return E_POINTER;
        std::size_t count = 0;
        const TypeDescription* const* types = libraryTypes(&count);
        if (index >= count) return TYPE_E_ELEMENTNOTFOUND;
        *info = make<CTypeInfo>(*types[index], static_cast<long>(index)).detach();
        return S_OK;
    }
    HRESULT GetTypeInfoOfGuid(const GUID& guid, ITypeInfo** info) override {
        if (info == nullptr) return E_POINTER;
        std::size_t count = 0;
        const TypeDescription* const* types = libraryTypes(&count);
        // Compares the types' own identities, which covers classes, the enumeration and the alias
        // as well as interfaces. The match goes through GetTypeInfo so that the new object knows
        // its place in the library.
        for (std::size_t i = 0; i < count; ++i)
            if (types[i]->guid == guid) return GetTypeInfo(static_cast<std::uint32_t>(i), info);
        *info = nullptr;
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT GetLibAttr(TLIBATTR* attributes) override {
        if (attributes == nullptr) return E_POINTER;
        *attributes = {LIBID_QuilloCDManager, QuilloCDManager_Locale, QuilloCDManager_MajorVersion,
                       QuilloCDManager_MinorVersion};
        return S_OK;
    }
    HRESULT GetDocumentation(std::int32_t index, BSTR* name, BSTR* helpText) override {
        // -1 stands for the library as a whole; from 0 up, the index means one of its types.
        if (index == -1) {
            if (name != nullptr) handOutString("QuilloCDManager", name);
            if (helpText != nullptr)
                handOutString("Examines the disc in a CD drive: DAISY books and audio CDs.",
                              helpText);
            return S_OK;
        }
        ComPtr<ITypeInfo> info;
        // Other negative numbers need no check of their own: -2 becomes 4294967294 in the cast,
        // far past the last type, and GetTypeInfo refuses it.
        const HRESULT hr = GetTypeInfo(static_cast<std::uint32_t>(index), info.put());
        if (FAILED(hr)) return hr;
        // DISPID_UNKNOWN asks the type for its own name and help rather than a member's. The
        // temporary object is released when info goes out of scope.
        return info->GetDocumentation(DISPID_UNKNOWN, name, helpText);
    }

  private:
    friend class RefCounted<CTypeLib>;
    ~CTypeLib() = default;
};

// The way back from a type to its library. The library object is made anew each time, so clients
// should not compare its pointer with the one they came from. A type outside the library, for
// which index_ is -1, gives null and TYPE_E_ELEMENTNOTFOUND.
HRESULT CTypeInfo::GetContainingTypeLib(ITypeLib** library, std::uint32_t* index) {
    if (library == nullptr) return E_POINTER;
    if (index_ < 0) {
        *library = nullptr;
        return TYPE_E_ELEMENTNOTFOUND;
    }
    *library = make<CTypeLib>().detach();
    // This is the number that the library's GetTypeInfo takes, and it leads back to the same
    // description. Callers that want only the library may pass null.
    if (index != nullptr) *index = static_cast<std::uint32_t>(index_);
    return S_OK;
}

}  // namespace

// Serves GetTypeInfo of the library's dual objects. The out argument is set to null before the
// index is checked, so a refused call leaves no stale pointer behind.
HRESULT typeInfoOf(const TypeDescription& info, std::uint32_t index, ITypeInfo** typeInfo) {
    if (typeInfo == nullptr) return E_POINTER;
    *typeInfo = nullptr;
    // An object's GetTypeInfoCount answers 1, so 0 is the only index there is.
    if (index != 0) return DISP_E_BADINDEX;
    std::size_t count = 0;
    const TypeDescription* const* types = libraryTypes(&count);
    // Stays -1 when the description is not in the list, as with kCollectionInfo. The type
    // information is still made and its members can be read; only GetContainingTypeLib then has
    // nothing to give.
    long position = -1;
    for (std::size_t i = 0; i < count; ++i)
        if (types[i] == &info) position = static_cast<long>(i);
    *typeInfo = make<CTypeInfo>(info, position).detach();
    return S_OK;
}

}  // namespace quillo
