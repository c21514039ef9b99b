// The library seen from outside, as a client program sees it: loaded at run time, objects made by
// class identity, members reached through their operation tables, by member identifier and by
// name, type information walked, GotCD received, and nothing alive at the end.
#include <quillo/client.h>

#include <dlfcn.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <vector>

using namespace quillo;
namespace fs = std::filesystem;

namespace {

// The members initialise in declaration order, so handle has to stay first: the four entry points
// are looked up in it. RTLD_NOW resolves the library's symbols at load rather than at first call,
// and RTLD_LOCAL keeps them out of the test program's own symbol lookup, so the tests reach the
// library through these pointers. The handle is not closed, so the library stays loaded for the
// whole run.
struct Library {
    void* handle = dlopen(QUILLO_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    DllGetClassObjectFunction getClassObject =
        reinterpret_cast<DllGetClassObjectFunction>(dlsym(handle, "DllGetClassObject"));
    DllCanUnloadNowFunction canUnloadNow =
        reinterpret_cast<DllCanUnloadNowFunction>(dlsym(handle, "DllCanUnloadNow"));
    DllRegisterServerFunction registerServer =
        reinterpret_cast<DllRegisterServerFunction>(dlsym(handle, "DllRegisterServer"));
    DllRegisterServerFunction unregisterServer =
        reinterpret_cast<DllRegisterServerFunction>(dlsym(handle, "DllUnregisterServer"));

    // Makes an object in two steps, as a COM client does: class object first, then CreateInstance
    // with no outer object. If either step fails the result is an empty pointer, which the caller
    // has to test. T and iid must name the same interface, because the result is written through a
    // void** and the compiler cannot check the match.
    template <class T>
    ComPtr<T> create(const CLSID& clsid, const IID& iid) {
        ComPtr<IClassFactory> factory;
        if (FAILED(
                getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(factory.put()))))
            return {};
        ComPtr<T> object;
        if (FAILED(factory->CreateInstance(nullptr, iid, reinterpret_cast<void**>(object.put()))))
            return {};
        return object;
    }
};

// Loads the library on the first call and hands the same copy to each test. Its count of live
// objects and locks is therefore shared too: an object leaked by one test shows up as a failed
// canUnloadNow check in a later one.
Library& library() {
    static Library loaded;
    return loaded;
}

// Runs the default GLib main context on this thread until done() holds or the time is up. The
// condition is tested before the first iteration, so one that already holds returns without
// dispatching anything. It is evaluated again for the result, so a condition met in the same
// iteration as the timeout still counts as success.
bool runUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    bool expired = false;
    // The iteration below blocks until some source is ready, so this timer is also what wakes it
    // when no event comes. The callback uses the comma operator: it sets the flag, then returns
    // G_SOURCE_REMOVE.
    const guint timer = g_timeout_add(
        timeoutMs,
        [](gpointer flag) -> gboolean { return *static_cast<bool*>(flag) = true, G_SOURCE_REMOVE; },
        &expired);
    while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
    // A timer that fired has already removed itself, and removing it again would make GLib
    // complain of an unknown source. One that has not fired must go now, because it points at the
    // local variable expired.
    if (!expired) g_source_remove(timer);
    return done();
}

// Path of the DAISY 2.02 book that most tests use as their disc. They rely on its contents, such
// as its nine entries and its title, so changing the book means changing those expectations.
std::string book() {
    return (fs::path(QUILLO_SOURCE_DIR) / ".." / "shared" / "books" / "daisy202" /
            "dontworrybehappy")
        .string();
}

// Calls operation `index` of an object's table, as a client compiled against the table does.
template <class Result, class Interface>
HRESULT callSlot(Interface* object, int index, Result* result) {
    using Operation = HRESULT (*)(Interface*, Result*);
    // The first word of an object is the address of its operation table. Slots 0 to 2 are
    // IUnknown's and 3 to 6 IDispatch's, so an interface's own members start at 7. The object
    // itself goes in as the first argument. Neither the index nor the Result type is checked here:
    // the slot must hold an operation with a single out pointer.
    void** table = *reinterpret_cast<void***>(object);
    return reinterpret_cast<Operation>(table[index])(object, result);
}

// Reads a property through IDispatch with an empty argument list. The two null pointers at the end
// decline the exception details and the index of a bad argument, so the HRESULT is the whole
// account of a failure.
HRESULT invokeGet(IDispatch* object, DISPID id, VARIANT* result) {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    return object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, result, nullptr, nullptr);
}

std::string help(ITypeInfo* info, DISPID member) {
    BStr name, text;
    if (FAILED(info->GetDocumentation(member, name.put(), text.put()))) return "<none>";
    return name.utf8() + "|" + text.utf8();
}

// A disc manager on a virtual drive, subscribed to GotCD, after its first GotCD.
struct Manager {
    // The drive list goes into the environment before the object is made, so that the new manager
    // finds it. Nothing here reports a failure: if creation or subscription fails, gotCD stays 0,
    // the wait runs its full five seconds, and the test has to notice from object or gotCD. The
    // callback captures this, so a Manager must stay where it was built and not be copied or
    // moved.
    explicit Manager(const std::string& drive, const IID& event = DIID___CQuilloCDHandler) {
        setenv("QUILLO_CD_DRIVES", drive.c_str(), 1);
        object = library().create<_CQuilloCDHandler>(CLSID_CQuilloCDHandler, IID__CQuilloCDHandler);
        auto container = object.as<IConnectionPointContainer>(IID_IConnectionPointContainer);
        if (container && SUCCEEDED(container->FindConnectionPoint(event, point.put()))) {
            // A new sink starts with one reference, and adopt takes that one over without adding
            // another. EarlierEventIdentitySubscribesAndUnsubscribing depends on this when it
            // checks the sink's count.
            sink = ComPtr<GotCDSink>::adopt(new GotCDSink([this] { ++gotCD; }));
            point->Advise(sink.get(), &cookie);
        }
        runUntil([this] { return gotCD > 0; });
    }
    // Ends the subscription before the members go, since the sink's callback writes to gotCD. A
    // test that has unsubscribed by itself resets point, and this step is then skipped.
    ~Manager() {
        if (point) point->Unadvise(cookie);
    }
    // Members are destroyed in reverse order, so the sink and the connection point are released
    // before the manager they came from.
    ComPtr<_CQuilloCDHandler> object;
    ComPtr<IConnectionPoint> point;
    ComPtr<GotCDSink> sink;
    std::uint32_t cookie = 0;
    // Counts GotCD events since the subscription. Tests that expect further events compare it with
    // an earlier reading instead of resetting it.
    int gotCD = 0;
};

}  // namespace

// Later tests call through these pointers without checking them, so a library that failed to load
// or lacks an entry point is best diagnosed from this test's result.
TEST(Boundary, EntryPointsAreExported) {
    ASSERT_NE(library().handle, nullptr) << dlerror();
    EXPECT_TRUE(library().getClassObject && library().canUnloadNow && library().registerServer &&
                library().unregisterServer);
}

// Checks the three creatable classes, that each refuses aggregation, that an identifier which is
// no class is turned down, and that an item made directly by a client, outside any book, has an
// empty href.
TEST(Boundary, ClassObjects) {
    ComPtr<IClassFactory> factory;
    for (const CLSID& clsid : {CLSID_CQuilloCDHandler, CLSID_CDaisyItem, CLSID_CDaisyDocument}) {
        EXPECT_EQ(library().getClassObject(clsid, IID_IClassFactory,
                                           reinterpret_cast<void**>(factory.put())),
                  S_OK);
        ComPtr<IUnknown> object;
        // Any non-null outer object asks for aggregation, so the factory itself serves as one
        // here.
        EXPECT_EQ(factory->CreateInstance(factory.get(), IID_IUnknown,
                                          reinterpret_cast<void**>(object.put())),
                  CLASS_E_NOAGGREGATION);
    }
    void* nothing = nullptr;
    // An interface identifier passed as a class identifier stands for a well-formed GUID that
    // names no class.
    EXPECT_EQ(library().getClassObject(IID_IDispatch, IID_IClassFactory, &nothing),
              CLASS_E_CLASSNOTAVAILABLE);
    auto item = library().create<_CDaisyItem>(CLSID_CDaisyItem, IID__CDaisyItem);
    ASSERT_TRUE(item);
    BStr href;
    item->get_href(href.put());
    EXPECT_EQ(href.utf8(), "");
}

// Reads the same members by three routes: table slot, member identifier and name. Slots and
// identifiers are fixed numbers that compiled clients carry, so a failure here means existing
// clients would break, even if the library's own code still builds and works.
TEST(Boundary, DiscManagerThroughTablesIdentifiersAndNames) {
    Manager manager(book());
    ASSERT_TRUE(manager.object);
    ASSERT_EQ(manager.gotCD, 1);
    _CQuilloCDHandler* handler = manager.object.get();

    // Through the operation table: daisyDocument 7, daisyList 8, cdType 9, audioList 10.
    CCDType type = cdUnknown;
    EXPECT_EQ(callSlot(handler, 9, &type), S_OK);
    EXPECT_EQ(type, cdDaisy);
    _Collection* list = nullptr;
    EXPECT_EQ(callSlot(handler, 8, &list), S_OK);
    // The call through the table returned a reference that belongs to the caller. adopt takes it
    // over; constructing a ComPtr from the raw pointer would add a second one and leave the first
    // unreleased.
    ComPtr<_Collection> items = ComPtr<_Collection>::adopt(list);
    std::int32_t count = 0;
    items->Count(&count);
    EXPECT_EQ(count, 9);
    // Starts from a non-null value so that the check below shows the call really wrote null. A
    // book has no audio list, and that counts as success with a null result, not as an error.
    _Collection* audio = reinterpret_cast<_Collection*>(1);
    EXPECT_EQ(callSlot(handler, 10, &audio), S_OK);
    EXPECT_EQ(audio, nullptr);
    _CDaisyDocument* documentPointer = nullptr;
    EXPECT_EQ(callSlot(handler, 7, &documentPointer), S_OK);
    auto document = ComPtr<_CDaisyDocument>::adopt(documentPointer);
    BSTR title = nullptr;
    EXPECT_EQ(callSlot(document.get(), 7, &title), S_OK);
    EXPECT_EQ(bstrToUtf8(title), "Don't Worry, Be Happy Lyrics");
    SysFreeString(title);

    // By member identifier.
    Variant value;
    // The property in slot 9 again, now by identifier. The enumeration arrives as a plain VT_I4,
    // since a VARIANT has no type of its own for it.
    EXPECT_EQ(invokeGet(handler, 0x68030002, &value), S_OK);
    EXPECT_EQ(value.vt, VT_I4);
    EXPECT_EQ(value.lVal, cdDaisy);
    Variant none;
    EXPECT_EQ(invokeGet(handler, 0x68030005, &none), S_OK);
    // The missing audio list keeps its type: a VT_DISPATCH holding null, not an empty variant. A
    // script therefore still gets an object value it can test.
    EXPECT_EQ(none.vt, VT_DISPATCH);
    EXPECT_EQ(none.pdispVal, nullptr);
    Variant nothing;
    EXPECT_EQ(invokeGet(handler, 0x12345, &nothing), DISP_E_MEMBERNOTFOUND);

    // By name, ignoring case.
    const char16_t* names[] = {u"AUDIOLIST"};
    DISPID id = 0;
    EXPECT_EQ(handler->GetIDsOfNames(IID_NULL, names, 1, 1033, &id), S_OK);
    EXPECT_EQ(id, 0x68030005);
    const char16_t* unknown[] = {u"CheckDrive"};
    EXPECT_EQ(handler->GetIDsOfNames(IID_NULL, unknown, 1, 1033, &id), DISP_E_UNKNOWNNAME);

    // An item: Title 7 (read) 8 (write), href 9, audioFilename 10, textURL 11.
    Variant first, position;
    // Collection positions count from 1, so this asks for the first entry.
    Variant::setInt(&position, 1);
    ASSERT_EQ(items->Item(&position, &first), S_OK);
    // The variant keeps its own reference to the object, so the pointer is wrapped by the
    // constructor and not by adopt, which would release that reference a second time.
    auto item = ComPtr<IDispatch>(first.pdispVal).as<_CDaisyItem>(IID__CDaisyItem);
    ASSERT_TRUE(item);
    BSTR text = nullptr;
    EXPECT_EQ(callSlot(item.get(), 10, &text), S_OK);
    EXPECT_TRUE(bstrToUtf8(text).ends_with("/speechgen0001.mp3")) << bstrToUtf8(text);
    SysFreeString(text);
    EXPECT_EQ(callSlot(item.get(), 11, &text), S_OK);
    EXPECT_TRUE(bstrToUtf8(text).ends_with("/content.html#h1classtitle")) << bstrToUtf8(text);
    SysFreeString(text);
    EXPECT_EQ(callSlot(item.get(), 9, &text), S_OK);
    EXPECT_TRUE(bstrToUtf8(text).starts_with("file:///"));
    SysFreeString(text);

    // Title can be written by identifier; href, audioFilename and textURL cannot.
    Variant argument;
    // A property write passes the new value as its one argument and labels it with the named
    // identifier DISPID_PROPERTYPUT; hence the two counts of 1 in put.
    argument.vt = VT_BSTR;
    argument.bstrVal = SysAllocString(u"Renamed");
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS put{&argument, &named, 1, 1};
    EXPECT_EQ(item->Invoke(0x40030007, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr,
                           nullptr),
              S_OK);
    // A write to a read-only member is answered as if there were no such member. Identifiers
    // belong to their interface: 0x68030004 is audioFilename on an item, but daisyDocument on the
    // manager.
    for (DISPID readOnly : {0x68030005, 0x68030004, 0x68030003})
        EXPECT_EQ(item->Invoke(readOnly, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr,
                               nullptr),
                  DISP_E_MEMBERNOTFOUND);
    Variant renamed;
    EXPECT_EQ(invokeGet(item.get(), 0x40030007, &renamed), S_OK);
    EXPECT_EQ(bstrToUtf8(renamed.bstrVal), "Renamed");

    // Enumeration in order.
    Variant enumeratorValue;
    DISPPARAMS noArguments{nullptr, nullptr, 0, 0};
    // For Each in a script reaches the enumerator this way: the reserved identifier
    // DISPID_NEWENUM, invoked as a method without arguments, gives an IUnknown that is then asked
    // for IEnumVARIANT.
    ASSERT_EQ(items->Invoke(DISPID_NEWENUM, IID_NULL, 0, DISPATCH_METHOD, &noArguments,
                            &enumeratorValue, nullptr, nullptr),
              S_OK);
    auto enumerator = ComPtr<IUnknown>(enumeratorValue.punkVal).as<IEnumVARIANT>(IID_IEnumVARIANT);
    ASSERT_TRUE(enumerator);
    int walked = 0;
    // Next writes into the variant without releasing what it held, so each element is cleared
    // before the following call. The loop ends at the first answer other than S_OK, which is how
    // Next reports that fewer elements than asked for were left.
    for (Variant next; enumerator->Next(1, &next, nullptr) == S_OK; VariantClear(&next)) ++walked;
    EXPECT_EQ(walked, 9);
}

// COM tells objects apart by their IUnknown pointer, so whichever interface is asked for, going
// back to IUnknown must give the same address.
TEST(Boundary, IdentitiesTheManagerAnswersTo) {
    Manager manager(book());
    ComPtr<IUnknown> base = manager.object.as<IUnknown>(IID_IUnknown);
    for (const IID& iid :
         {IID__CQuilloCDHandler, IID__CQuilloCDHandler_v0, IID_IDispatch, IID_IUnknown}) {
        auto same = manager.object.as<IUnknown>(iid);
        ASSERT_TRUE(same) << guidToString(iid);
        EXPECT_EQ(same.as<IUnknown>(IID_IUnknown).get(), base.get());
    }
    // A client compiled against the earlier identity still reads through the same table.
    auto earlier = manager.object.as<_CQuilloCDHandler>(IID__CQuilloCDHandler_v0);
    CCDType type = cdUnknown;
    EXPECT_EQ(earlier->get_cdType(&type), S_OK);
    EXPECT_EQ(type, cdDaisy);
    // The event interface is among the refused ones: the manager calls it on its subscribers and
    // does not implement it itself.
    for (const IID& refused :
         {IID__CDaisyItem, IID_IClassFactory, IID_ITypeInfo, DIID___CQuilloCDHandler})
        EXPECT_FALSE(manager.object.as<IUnknown>(refused)) << guidToString(refused);
}

TEST(Boundary, EarlierEventIdentitySubscribesAndUnsubscribing) {
    Manager manager(book(), DIID___CQuilloCDHandler_v0);
    EXPECT_EQ(manager.gotCD, 1);
    // The first call ends the subscription. The second, with the same cookie, must find nothing,
    // so a stale cookie cannot pass unnoticed.
    EXPECT_EQ(manager.point->Unadvise(manager.cookie), S_OK);
    EXPECT_EQ(manager.point->Unadvise(manager.cookie), CONNECT_E_NOCONNECTION);
    // With point empty, the destructor of Manager does not unsubscribe a further time.
    manager.point.reset();
    // A sink that the library no longer holds is not kept alive by it.
    GotCDSink* sink = manager.sink.get();
    // Release returns the count that remains, so the pair reads it without changing it. With
    // manager.sink as the sole holder the count goes 1, 2, 1; a reference kept by the library
    // would make the answer 2.
    sink->AddRef();
    EXPECT_EQ(sink->Release(), 1u);
}

TEST(Boundary, AudioCdByMemberIdentifier) {
    Manager manager(QUILLO_CD_IMAGE);
    Variant list;
    ASSERT_EQ(invokeGet(manager.object.get(), 0x68030005, &list), S_OK);
    ASSERT_EQ(list.vt, VT_DISPATCH);
    auto tracks = ComPtr<IDispatch>(list.pdispVal).as<_Collection>(IID__Collection);
    std::int32_t count = 0;
    tracks->Count(&count);
    EXPECT_EQ(count, 3);
    Variant position, first;
    Variant::setInt(&position, 1);
    tracks->Item(&position, &first);
    EXPECT_EQ(bstrToUtf8(first.bstrVal), std::string("cdda://") + QUILLO_CD_IMAGE + "#1");
    Variant::setInt(&position, 4);
    Variant beyond;
    EXPECT_EQ(tracks->Item(&position, &beyond), DISP_E_BADINDEX);
}

TEST(Boundary, AudioCdTitlesThroughTheirOwnInterface) {
    const std::string titled = (fs::path(QUILLO_CD_IMAGE).parent_path() / "titled.cue").string();
    Manager manager(titled);
    auto text = manager.object.as<_CQuilloCDText>(IID__CQuilloCDText);
    ASSERT_TRUE(text);
    BStr title, titles, performers;
    // Through the table, as a client compiled against it calls it, and by member identifier.
    ASSERT_EQ(callSlot(text.get(), 7, title.put()), S_OK);
    EXPECT_EQ(title.utf8(), "Café Tones");
    ASSERT_EQ(text->get_trackTitles(titles.put()), S_OK);
    EXPECT_EQ(titles.utf8(), "Low – two hundred and twenty\nMiddle\n");
    Variant performer;
    ASSERT_EQ(invokeGet(text.get(), DISPID_CQuilloCDText_trackPerformers, &performer), S_OK);
    EXPECT_EQ(bstrToUtf8(performer.bstrVal), "\nA Guest\n");
    // A disc that names nothing, and a book, which is no audio CD.
    Manager plain(QUILLO_CD_IMAGE);
    BStr none, bookTitle;
    ASSERT_EQ(plain.object.as<_CQuilloCDText>(IID__CQuilloCDText)->get_trackTitles(none.put()),
              S_OK);
    EXPECT_EQ(none.utf8(), "");
    Manager daisy(book());
    ASSERT_EQ(daisy.object.as<_CQuilloCDText>(IID__CQuilloCDText)->get_discTitle(bookTitle.put()),
              S_OK);
    EXPECT_EQ(bookTitle.utf8(), "");
}

TEST(Boundary, TypeInformation) {
    Manager manager(book());
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(manager.object->GetTypeInfo(0, 1033, info.put()), S_OK);
    TYPEATTR attributes{};
    info->GetTypeAttr(&attributes);
    EXPECT_EQ(attributes.guid, IID__CQuilloCDHandler);
    EXPECT_EQ(attributes.cFuncs, 4);
    // Eleven slots: three of IUnknown, four of IDispatch and the four properties, which agrees
    // with cFuncs. On a 64-bit platform that is 88 bytes.
    EXPECT_EQ(attributes.cbSizeVft, 11 * sizeof(void*));
    // Masking first means that other flags may be set without failing the test, while each of
    // these four must be.
    EXPECT_EQ(
        attributes.wTypeFlags &
            (TYPEFLAG_FDUAL | TYPEFLAG_FHIDDEN | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION),
        TYPEFLAG_FDUAL | TYPEFLAG_FHIDDEN | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION);
    // Identifier and table slot of each property, in the order the type information lists them.
    // The identifiers are not in ascending order, so neither column can be worked out from the
    // other.
    const std::pair<DISPID, int> members[] = {
        {0x68030004, 7}, {0x68030003, 8}, {0x68030002, 9}, {0x68030005, 10}};
    for (std::uint32_t i = 0; i < 4; ++i) {
        FUNCDESC function{};
        ASSERT_EQ(info->GetFuncDesc(i, &function), S_OK);
        EXPECT_EQ(function.memid, members[i].first);
        // oVft is an offset in bytes. With 8-byte pointers the first property is at 56, and 56 / 8
        // gives slot 7.
        EXPECT_EQ(function.oVft / static_cast<int>(sizeof(void*)), members[i].second);
        EXPECT_EQ(function.invkind, INVOKE_PROPERTYGET);
    }
    EXPECT_EQ(help(info.get(), 0x68030004), "daisyDocument|Details of the Daisy book in the CD.");
    EXPECT_EQ(help(info.get(), 0x68030003),
              "daisyList|The individual chapters or sections of the Daisy book.");
    EXPECT_EQ(help(info.get(), 0x68030005), "audioList|");

    ComPtr<ITypeLib> typeLibrary;
    std::uint32_t index = 99;
    ASSERT_EQ(info->GetContainingTypeLib(typeLibrary.put(), &index), S_OK);
    TLIBATTR libraryAttributes{};
    typeLibrary->GetLibAttr(&libraryAttributes);
    EXPECT_EQ(libraryAttributes.guid, LIBID_QuilloCDManager);
    EXPECT_EQ(libraryAttributes.wMajorVerNum, 3);
    EXPECT_EQ(libraryAttributes.wMinorVerNum, 1);
    EXPECT_EQ(libraryAttributes.lcid, 1033u);

    // The enumeration, each constant with its own name as help text.
    ComPtr<ITypeInfo> enumeration;
    ASSERT_EQ(typeLibrary->GetTypeInfoOfGuid(GUID_CCDType, enumeration.put()), S_OK);
    enumeration->GetTypeAttr(&attributes);
    EXPECT_EQ(attributes.typekind, TKIND_ENUM);
    ASSERT_EQ(attributes.cVars, 4);
    const char* constants[] = {"cdMusic", "cdDaisy", "cdUnknown", "cdNone"};
    for (std::uint32_t i = 0; i < 4; ++i) {
        VARDESC constant{};
        enumeration->GetVarDesc(i, &constant);
        // Each value equals its position: cdMusic 0, cdDaisy 1, cdUnknown 2, cdNone 3. Clients
        // have these numbers compiled in, so a new constant can only go after the last.
        EXPECT_EQ(constant.value, static_cast<std::int32_t>(i));
        EXPECT_EQ(help(enumeration.get(), constant.memid),
                  std::string(constants[i]) + "|" + constants[i]);
    }

    // The hidden alias of the earlier interface, and the class with its source interface.
    ComPtr<ITypeInfo> alias, coclass, item;
    ASSERT_EQ(typeLibrary->GetTypeInfoOfGuid(IID__CQuilloCDHandler_v0, alias.put()), S_OK);
    alias->GetTypeAttr(&attributes);
    EXPECT_EQ(attributes.typekind, TKIND_ALIAS);
    EXPECT_EQ(attributes.aliasOf, IID__CQuilloCDHandler);
    EXPECT_TRUE(attributes.wTypeFlags & TYPEFLAG_FHIDDEN);
    // DISPID_UNKNOWN in place of a member identifier asks for the documentation of the type
    // itself.
    EXPECT_EQ(help(alias.get(), DISPID_UNKNOWN), "CQuilloCDHandler___v0|");
    ASSERT_EQ(typeLibrary->GetTypeInfoOfGuid(CLSID_CQuilloCDHandler, coclass.put()), S_OK);
    IID source{};
    std::uint16_t flags = 0;
    // Position 1 in the class is the event interface and position 2, checked at the end of this
    // test, the location interface. An interface inserted before them would move both.
    ASSERT_EQ(coclass->GetImplType(1, &source, &flags), S_OK);
    EXPECT_EQ(source, DIID___CQuilloCDHandler);
    EXPECT_TRUE(flags & IMPLTYPEFLAG_FSOURCE);

    ASSERT_EQ(typeLibrary->GetTypeInfoOfGuid(IID__CDaisyItem, item.put()), S_OK);
    EXPECT_EQ(help(item.get(), 0x68030004),
              "audioFilename|The path to the audio file corresponding to this Daisy entry (e.g. "
              "E:\\db1.mp3)");
    // The nine described types keep their places; the timeline's two interfaces follow, then
    // the structure's, the book's, the location's, the format's, and the skippable structures'
    // of a clip and of a book, the CD's names, and how an entry is read.
    EXPECT_EQ(typeLibrary->GetTypeInfoCount(), 19u);
    ComPtr<ITypeInfo> location;
    ASSERT_EQ(typeLibrary->GetTypeInfoOfGuid(IID__CQuilloCDLocation, location.put()), S_OK);
    EXPECT_EQ(help(location.get(), DISPID_CQuilloCDLocation_locationProblem),
              "locationProblem|Why the location last examined gives nothing to play, in words; "
              "empty otherwise.");
    ASSERT_EQ(coclass->GetImplType(2, &source, &flags), S_OK);
    EXPECT_EQ(source, IID__CQuilloCDLocation);
}

// The expectations come from the type information itself, so a property added to a listed
// interface is tested without touching this code. A new interface has to be added to the table of
// objects below.
TEST(Boundary, EveryPropertyEveryInterfaceDescribesIsReadByNameThroughInvoke) {
    // Each object, with every interface it answers to: each property the type information lists
    // is found by its name and read through IDispatch with the type it is described with, and
    // refuses arguments.
    Manager manager(book());
    ComPtr<ITypeInfo> info;
    ComPtr<ITypeLib> typeLibrary;
    std::uint32_t index = 0;
    ASSERT_EQ(manager.object->GetTypeInfo(0, 1033, info.put()), S_OK);
    ASSERT_EQ(info->GetContainingTypeLib(typeLibrary.put(), &index), S_OK);
    ComPtr<_CDaisyDocument> document;
    ASSERT_EQ(manager.object->get_daisyDocument(document.put()), S_OK);
    ComPtr<_Collection> list;
    ASSERT_EQ(manager.object->get_daisyList(list.put()), S_OK);
    Variant position, first;
    Variant::setInt(&position, 1);
    ASSERT_EQ(list->Item(&position, &first), S_OK);
    ComPtr<IDispatch> item(first.pdispVal);
    ComPtr<_CDaisyItemTimeline> timeline = item.as<_CDaisyItemTimeline>(IID__CDaisyItemTimeline);
    ComPtr<_Collection> clips;
    ASSERT_EQ(timeline->get_clips(clips.put()), S_OK);
    Variant firstClip;
    ASSERT_EQ(clips->Item(&position, &firstClip), S_OK);

    // The object pointers are borrowed from the smart pointers and variants above, which have to
    // stay alive through the loop. Each object is given by one IDispatch pointer, and the members
    // of its other interfaces must be reachable through that same pointer.
    const struct {
        IDispatch* object;
        std::vector<IID> interfaces;
    } objects[] = {
        {manager.object.get(), {IID__CQuilloCDHandler, IID__CQuilloCDLocation, IID__CQuilloCDText}},
        {document.get(),
         {IID__CDaisyDocument, IID__CDaisyBookInfo, IID__CDaisyBookFormat,
          IID__CDaisyBookSkippable}},
        {item.get(),
         {IID__CDaisyItem, IID__CDaisyItemTimeline, IID__CDaisyItemNavigation,
          IID__CDaisyItemReading}},
        {firstClip.pdispVal, {IID__CDaisyClip, IID__CDaisyClipStructure}},
    };
    int read = 0;
    for (const auto& [object, interfaces] : objects) {
        for (const IID& iid : interfaces) {
            ComPtr<ITypeInfo> described;
            ASSERT_EQ(typeLibrary->GetTypeInfoOfGuid(iid, described.put()), S_OK);
            TYPEATTR attributes{};
            described->GetTypeAttr(&attributes);
            for (std::uint32_t i = 0; i < attributes.cFuncs; ++i) {
                FUNCDESC function{};
                ASSERT_EQ(described->GetFuncDesc(i, &function), S_OK);
                // Skips the writing half of a property such as Title, which is described by two
                // functions, one to read and one to write.
                if (function.invkind != INVOKE_PROPERTYGET) continue;
                BStr name, text;
                described->GetDocumentation(function.memid, name.put(), text.put());
                const std::string what = bstrToUtf8(name.get());
                const char16_t* names[] = {name.get()};
                DISPID id = 0;
                EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, 1033, &id), S_OK) << what;
                EXPECT_EQ(id, function.memid) << what;
                Variant value;
                ASSERT_EQ(invokeGet(object, id, &value), S_OK) << what;
                // The type information describes an enumeration as VT_USERDEFINED, but its value
                // travels as a 32-bit integer. For other properties the described type and the
                // delivered type must be equal.
                EXPECT_EQ(value.vt, function.vtResult == VT_USERDEFINED ? VT_I4 : function.vtResult)
                    << what;
                Variant argument, ignored;
                // The same read with one argument too many has to be refused, not carried out with
                // the argument ignored.
                Variant::setInt(&argument, 1);
                DISPPARAMS one{&argument, nullptr, 1, 0};
                EXPECT_EQ(object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &one, &ignored,
                                         nullptr, nullptr),
                          DISP_E_BADPARAMCOUNT)
                    << what;
                ++read;
            }
        }
    }
    // Guards against passing for lack of work: if the type information listed no properties, the
    // loops would end without checking anything. It is a lower limit, so adding properties does
    // not break it.
    EXPECT_GE(read, 35);
}

TEST(Boundary, ALocationTakesDriveZerosPlace) {
    // A drive with nothing usable (a folder without a book): a book opened by its location is drive
    // 0's disc, announced with GotCD; a location that is not there changes nothing and says why;
    // empty gives the drive back.
    Manager manager(fs::temp_directory_path().string());
    ASSERT_EQ(manager.gotCD, 1);
    ComPtr<_CQuilloCDLocation> location =
        manager.object.as<_CQuilloCDLocation>(IID__CQuilloCDLocation);
    ASSERT_TRUE(location) << "the manager answers to the location's identity";
    // The count is 1 here. Opening the book is expected to bring it to 2, the refused location to
    // add nothing, and giving the drive back to bring it to 3.
    const int before = manager.gotCD;
    using Put = HRESULT (*)(_CQuilloCDLocation*, BSTR);
    // put_location takes a string by value and has no result, so it does not fit callSlot and is
    // called through the table by hand, at the slot after the reading half.
    void** table = *reinterpret_cast<void***>(location.get());
    BStr daisy3(
        (fs::path(QUILLO_SOURCE_DIR) / ".." / "shared" / "books" / "daisy3" / "dontworrybehappy")
            .string());
    ASSERT_EQ(reinterpret_cast<Put>(table[8])(location.get(), daisy3.get()), S_OK);  // put_location
    ASSERT_TRUE(runUntil([&] { return manager.gotCD == before + 1; }));
    // Starts as the value the empty drive would give, so that cdDaisy below can only come from the
    // call.
    CCDType type = cdNone;
    manager.object->get_cdType(&type);
    EXPECT_EQ(type, cdDaisy);
    BSTR shown = nullptr;
    ASSERT_EQ(callSlot(location.get(), 7, &shown), S_OK);
    // Only the last component is compared, because the path handed in contains ".." and may come
    // back spelled differently.
    EXPECT_EQ(fs::path(bstrToUtf8(shown)).filename(), "dontworrybehappy");
    SysFreeString(shown);

    // By name through IDispatch: a place that does not exist.
    const char16_t* name = u"Location";
    DISPID id = 0;
    // One name covers reading and writing; the flag passed to Invoke chooses between them.
    ASSERT_EQ(location->GetIDsOfNames(IID_NULL, &name, 1, 1033, &id), S_OK);
    Variant missing;
    missing.vt = VT_BSTR;
    missing.bstrVal = SysAllocString(u"/nonexistent/book");
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS put{&missing, &named, 1, 1};
    EXPECT_EQ(
        location->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr),
        E_INVALIDARG);
    Variant problem;
    ASSERT_EQ(invokeGet(location.get(), DISPID_CQuilloCDLocation_locationProblem, &problem), S_OK);
    // The refusal itself is just E_INVALIDARG. The reason is kept in a separate property that a
    // client reads afterwards, and the book that was open remains drive 0's disc.
    EXPECT_EQ(bstrToUtf8(problem.bstrVal), "It cannot be found.");
    manager.object->get_cdType(&type);
    EXPECT_EQ(type, cdDaisy) << "the book stays";

    BStr none{std::string()};
    ASSERT_EQ(location->put_location(none.get()), S_OK);
    ASSERT_TRUE(runUntil([&] { return manager.gotCD == before + 2; }));
    manager.object->get_cdType(&type);
    EXPECT_EQ(type, cdNone);
}

TEST(Boundary, FormatThroughItsOwnInterface) {
    // A real EPUB 3 with a media overlay, and a DAISY 2.02 book.
    const fs::path books = fs::path(QUILLO_SOURCE_DIR) / ".." / "shared" / "books";
    struct Case {
        fs::path book;
        const char* format;
        const char* creators;
    };
    const Case cases[] = {
        {books / "epub3" / "mol-navigation", "EPUB 3", "Marisa DeMeglio"},
        {books / "daisy202" / "1Brochure-DAISY-Consortium", "DAISY 2.02", "Varju T. Luceno"}};
    for (const Case& c : cases) {
        // Adds the book's path to any failure inside the loop, which otherwise would not show
        // which case it came from.
        SCOPED_TRACE(c.book.string());
        Manager manager(c.book.string());
        ComPtr<_CDaisyDocument> document;
        ASSERT_EQ(manager.object->get_daisyDocument(document.put()), S_OK);
        ComPtr<_CDaisyBookFormat> format = document.as<_CDaisyBookFormat>(IID__CDaisyBookFormat);
        ASSERT_TRUE(format) << "the document answers to the format's identity";
        BSTR name = nullptr;
        ASSERT_EQ(callSlot(format.get(), 7, &name), S_OK);
        EXPECT_EQ(bstrToUtf8(name), c.format);
        SysFreeString(name);
        Variant creators, problem, fixed;
        ASSERT_EQ(invokeGet(format.get(), DISPID_CDaisyBookFormat_creators, &creators), S_OK);
        EXPECT_EQ(bstrToUtf8(creators.bstrVal), c.creators);
        ASSERT_EQ(invokeGet(format.get(), DISPID_CDaisyBookFormat_readProblem, &problem), S_OK);
        EXPECT_EQ(bstrToUtf8(problem.bstrVal), "");
        ASSERT_EQ(invokeGet(format.get(), DISPID_CDaisyBookFormat_fixedLayout, &fixed), S_OK);
        EXPECT_EQ(fixed.lVal, 0);
    }
}

TEST(Boundary, SkippableStructuresThroughTheirOwnInterfaces) {
    const fs::path book =
        fs::path(QUILLO_SOURCE_DIR) / ".." / "shared" / "books" / "daisy202" / "Mountains_skip";
    Manager manager(book.string());
    ComPtr<_CDaisyDocument> document;
    ASSERT_EQ(manager.object->get_daisyDocument(document.put()), S_OK);
    const auto kinds = document.as<_CDaisyBookSkippable>(IID__CDaisyBookSkippable);
    ASSERT_TRUE(kinds) << "the document answers to the book's skippable structures";
    BSTR listed = nullptr;
    ASSERT_EQ(callSlot(kinds.get(), 7, &listed), S_OK);
    // One kind per line, its name followed by its state.
    EXPECT_EQ(bstrToUtf8(listed), "pagenumber on\nsidebar on\nprodnote on\nnote on");
    SysFreeString(listed);
    // By name, as a script asks.
    const char16_t* name = u"skippable";
    DISPID id = 0;
    // The name belongs to the skippable interface but is looked up on the document's main one,
    // since a script holds one object and cannot ask for another interface.
    ASSERT_EQ(document->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
    EXPECT_EQ(id, DISPID_CDaisyBookSkippable_skippable);

    // Chapter 2's note reference (an entry of its own), and the footnote that follows it.
    ComPtr<_Collection> items;
    manager.object->get_daisyList(items.put());
    std::int32_t count = 0;
    items->Count(&count);
    ComPtr<_Collection> clips;
    // Looks through the entries for the one whose link ends in "bagw_0016" and stops as soon as
    // its clips are found. If no entry matches, clips stays empty and the assertion after the loop
    // fails.
    for (std::int32_t i = 1; i <= count && !clips; ++i) {
        Variant position, value;
        Variant::setInt(&position, i);
        ASSERT_EQ(items->Item(&position, &value), S_OK);
        ComPtr<_CDaisyItem> item =
            ComPtr<IDispatch>(value.pdispVal).as<_CDaisyItem>(IID__CDaisyItem);
        BStr href;
        item->get_href(href.put());
        const std::string link = href.utf8();
        // The suffix is nine characters long. The size is tested first because a shorter link
        // would make the unsigned subtraction wrap round and substr throw.
        if (link.size() > 9 && link.substr(link.size() - 9) == "bagw_0016")
            item.as<_CDaisyItemTimeline>(IID__CDaisyItemTimeline)->get_clips(clips.put());
    }
    ASSERT_TRUE(clips);
    // Uses EXPECT because ASSERT returns without a value and cannot stand in a lambda that gives
    // one. A failed lookup therefore goes on with what the variant holds.
    const auto clipAt = [&](std::int32_t index) {
        Variant position, value;
        Variant::setInt(&position, index);
        EXPECT_EQ(clips->Item(&position, &value), S_OK);
        return ComPtr<IDispatch>(value.pdispVal).as<_CDaisyClipStructure>(IID__CDaisyClipStructure);
    };
    const auto reference = clipAt(1);
    ASSERT_TRUE(reference) << "a clip answers to the structure's identity";
    BSTR kind = nullptr;
    ASSERT_EQ(callSlot(reference.get(), 7, &kind), S_OK);
    EXPECT_EQ(bstrToUtf8(kind), "noteref");
    SysFreeString(kind);
    _Collection* rawNote = nullptr;
    // Slot 9 leads from the reference to the clips of the note it refers to, so a reader can play
    // the note without searching the book for it.
    ASSERT_EQ(callSlot(reference.get(), 9, &rawNote), S_OK);
    ComPtr<_Collection> note = ComPtr<_Collection>::adopt(rawNote);
    std::int32_t noteClips = 0;
    note->Count(&noteClips);
    EXPECT_EQ(noteClips, 2);
    Variant skippable, escapable;
    ASSERT_EQ(invokeGet(clipAt(2).get(), DISPID_CDaisyClipStructure_skippable, &skippable), S_OK);
    EXPECT_EQ(bstrToUtf8(skippable.bstrVal), "note");
    ASSERT_EQ(invokeGet(clipAt(2).get(), DISPID_CDaisyClipStructure_escapable, &escapable), S_OK);
    // rfind from position 0 can match only at the very start, so this is a test for the prefix
    // "note "; what follows it is left open.
    EXPECT_EQ(bstrToUtf8(escapable.bstrVal).rfind("note ", 0), 0u);
}

TEST(Boundary, SectionTimelineThroughItsOwnInterface) {
    // dontworrybehappy's first section: the par tcp1 of speechgen0001.smil, one clip from 0 to
    // 2.115 s of speechgen0001.mp3, up to where the second section starts.
    Manager manager(book());
    ComPtr<_Collection> list;
    manager.object->get_daisyList(list.put());
    Variant position, value;
    Variant::setInt(&position, 1);
    ASSERT_EQ(list->Item(&position, &value), S_OK);
    ComPtr<_CDaisyItemTimeline> timeline =
        ComPtr<IDispatch>(value.pdispVal).as<_CDaisyItemTimeline>(IID__CDaisyItemTimeline);
    ASSERT_TRUE(timeline) << "an item answers to the timeline's identity";
    // An interface reached from an item must lead back to it, as COM requires of interfaces on one
    // object.
    EXPECT_TRUE(timeline.as<_CDaisyItem>(IID__CDaisyItem)) << "and back";

    _Collection* rawClips = nullptr;
    ASSERT_EQ(callSlot(timeline.get(), 7, &rawClips), S_OK);  // clips
    ComPtr<_Collection> clips = ComPtr<_Collection>::adopt(rawClips);
    std::int32_t count = 0;
    clips->Count(&count);
    ASSERT_GE(count, 1);
    std::int32_t unreadable = -1;
    ASSERT_EQ(callSlot(timeline.get(), 8, &unreadable), S_OK);
    EXPECT_EQ(unreadable, 0);

    Variant first;
    Variant::setInt(&position, 1);
    ASSERT_EQ(clips->Item(&position, &first), S_OK);
    auto clip = ComPtr<IDispatch>(first.pdispVal).as<_CDaisyClip>(IID__CDaisyClip);
    ASSERT_TRUE(clip);
    BSTR audio = nullptr;
    // Preset to -2 because -1 is a real answer for clipEnd, meaning the end of the file. A value
    // that was not written can then be told from one that was.
    std::int32_t begin = -2, end = -2;
    ASSERT_EQ(callSlot(clip.get(), 7, &audio), S_OK);
    // Hands the raw string to a BStr, which frees it even if an assertion further down leaves the
    // test early.
    BStr owned;
    *owned.put() = audio;
    EXPECT_EQ(fs::path(owned.utf8()).filename(), "speechgen0001.mp3");
    ASSERT_EQ(callSlot(clip.get(), 8, &begin), S_OK);
    ASSERT_EQ(callSlot(clip.get(), 9, &end), S_OK);
    EXPECT_EQ(begin, 0);
    // Also rules out -1: this clip has a stated end and does not simply run to the end of its
    // file.
    EXPECT_GT(end, begin);

    // By name and by member identifier through the item's IDispatch, with type information.
    const char16_t* name = u"clips";
    DISPID id = 0;
    ASSERT_EQ(timeline->GetIDsOfNames(IID_NULL, &name, 1, 1033, &id), S_OK);
    EXPECT_EQ(id, DISPID_CDaisyItemTimeline_clips);
    Variant byId;
    ASSERT_EQ(invokeGet(timeline.get(), DISPID_CDaisyItemTimeline_clips, &byId), S_OK);
    EXPECT_EQ(byId.vt, VT_DISPATCH);
    Variant text;
    ASSERT_EQ(invokeGet(clip.get(), DISPID_CDaisyClip_text, &text), S_OK);
    EXPECT_NE(bstrToUtf8(text.bstrVal).find("#"), std::string::npos);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(clip->GetTypeInfo(0, 1033, info.put()), S_OK);
    EXPECT_EQ(help(info.get(), DISPID_CDaisyClip_clipEnd),
              "clipEnd|Where the clip ends in its audio file, in milliseconds; -1 when it runs to "
              "the end of the file.");
}

TEST(Boundary, StructureAndBookInfoThroughTheirOwnInterfaces) {
    // The brochure: h1 to h3 headings and page-normal pages; its meta elements name it.
    Manager manager((fs::path(QUILLO_SOURCE_DIR) / ".." / "shared" / "books" / "daisy202" /
                     "1Brochure-DAISY-Consortium")
                        .string());
    ComPtr<_CDaisyDocument> document;
    ASSERT_EQ(manager.object->get_daisyDocument(document.put()), S_OK);
    ComPtr<_CDaisyBookInfo> info = document.as<_CDaisyBookInfo>(IID__CDaisyBookInfo);
    ASSERT_TRUE(info) << "the document answers to the book's identity";
    BSTR identifier = nullptr;
    ASSERT_EQ(callSlot(info.get(), 7, &identifier), S_OK);
    EXPECT_EQ(bstrToUtf8(identifier), "AUTO-UID-5230414073153262592");
    SysFreeString(identifier);
    std::int32_t total = 0;
    ASSERT_EQ(callSlot(info.get(), 8, &total), S_OK);
    EXPECT_EQ(total, 1356564);
    Variant language;
    ASSERT_EQ(invokeGet(info.get(), DISPID_CDaisyBookInfo_language, &language), S_OK);
    EXPECT_EQ(bstrToUtf8(language.bstrVal), "en-US");

    ComPtr<_Collection> list;
    manager.object->get_daisyList(list.put());
    std::int32_t count = 0;
    list->Count(&count);
    // Counting the entries by level and page kind checks the whole list in one comparison, without
    // depending on its order. Pages have level 0, so they do not mix with headings. The expected
    // counts add up to 5 + 13 + 4 + 10 = 32 entries, and an unforeseen combination fails as well,
    // because it adds a key.
    std::map<std::pair<std::int32_t, std::int32_t>, int> kinds;  // (level, page kind) -> entries
    for (std::int32_t i = 1; i <= count; ++i) {
        Variant position, value;
        Variant::setInt(&position, i);
        ASSERT_EQ(list->Item(&position, &value), S_OK);
        auto navigation =
            ComPtr<IDispatch>(value.pdispVal).as<_CDaisyItemNavigation>(IID__CDaisyItemNavigation);
        ASSERT_TRUE(navigation);
        std::int32_t level = -1, kind = -1;
        ASSERT_EQ(callSlot(navigation.get(), 7, &level), S_OK);
        ASSERT_EQ(callSlot(navigation.get(), 8, &kind), S_OK);
        ++kinds[{level, kind}];
    }
    const std::map<std::pair<std::int32_t, std::int32_t>, int> expected = {
        {{1, pageNone}, 5}, {{2, pageNone}, 13}, {{3, pageNone}, 4}, {{0, pageNormal}, 10}};
    EXPECT_EQ(kinds, expected);

    const char16_t* name = u"pageKind";
    DISPID id = 0;
    Variant first, position;
    Variant::setInt(&position, 1);
    list->Item(&position, &first);
    // Asked of the item as the collection delivers it, without going to the navigation interface
    // first.
    ASSERT_EQ(first.pdispVal->GetIDsOfNames(IID_NULL, &name, 1, 1033, &id), S_OK);
    EXPECT_EQ(id, DISPID_CDaisyItemNavigation_pageKind);
}

TEST(Boundary, RegistrationIsWrittenAndRemoved) {
    // The record lives under XDG_DATA_HOME, so the test environment has to set that variable.
    const fs::path record =
        fs::path(std::getenv("XDG_DATA_HOME")) / "QuilloCDManager" / "registration";
    ASSERT_EQ(library().registerServer(), S_OK);
    ASSERT_EQ(library().registerServer(), S_OK) << "registering twice is harmless";
    std::ifstream in(record);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The record holds the resolved path, so the expected one is resolved in the same way before
    // comparing.
    EXPECT_NE(text.find("library=" + fs::canonical(QUILLO_LIBRARY_PATH).string()),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("class {628C7910-ACDD-44A6-AF17-C159AA526588} CQuilloCDHandler"),
              std::string::npos);

    // The creation helper finds the library through the record.
    ComPtr<_CQuilloCDHandler> viaHelper;
    // An empty drive list, as this part is about finding the library and needs no disc.
    setenv("QUILLO_CD_DRIVES", "", 1);
    EXPECT_EQ(createInstance(CLSID_CQuilloCDHandler, IID__CQuilloCDHandler,
                             reinterpret_cast<void**>(viaHelper.put())),
              S_OK);
    // The helper must have loaded the very file that was registered, not another copy that happens
    // to be installed.
    EXPECT_EQ(fs::canonical(loadedLibraryPath()), fs::canonical(QUILLO_LIBRARY_PATH));
    viaHelper.reset();

    EXPECT_EQ(library().unregisterServer(), S_OK);
    EXPECT_FALSE(fs::exists(record));
    // Removing a record that is already gone is a success too, so an uninstaller may run twice.
    EXPECT_EQ(library().unregisterServer(), S_OK);
}

TEST(Boundary, ManyManagersAndBooksLeaveNothingAlive) {
    // Under LeakSanitizer in the sanitizer build.
    for (int i = 0; i < 1000; ++i) {
        Manager manager(book());
        ASSERT_EQ(manager.gotCD, 1);
        ComPtr<_Collection> list;
        manager.object->get_daisyList(list.put());
        Variant position, item;
        // Walks through the nine entries in turn: i = 0 gives 1, i = 8 gives 9 and i = 9 gives 1
        // again.
        Variant::setInt(&position, 1 + i % 9);
        list->Item(&position, &item);
        auto section = ComPtr<IDispatch>(item.pdispVal).as<_CDaisyItem>(IID__CDaisyItem);
        BStr audio;
        section->get_audioFilename(audio.put());
        EXPECT_FALSE(audio.utf8().empty());
    }
    // The locals of each round are gone by now, so one object left over from a thousand rounds, or
    // from an earlier test, would turn this into S_FALSE.
    EXPECT_EQ(library().canUnloadNow(), S_OK);
}

TEST(Boundary, CanUnloadOnlyWhenNothingIsAlive) {
    // Starting from nothing alive makes the later answers meaningful; if this fails, look first
    // for a leak in a test that ran before.
    EXPECT_EQ(library().canUnloadNow(), S_OK);
    {
        Manager manager(book());
        ComPtr<_CDaisyDocument> document;
        manager.object->get_daisyDocument(document.put());
        // Gives up subscription, connection point and manager in turn, leaving the document as the
        // one object held. The library must stay loaded for it although the manager it came from
        // has been released.
        manager.point->Unadvise(manager.cookie);
        manager.point.reset();
        manager.object.reset();
        EXPECT_EQ(library().canUnloadNow(), S_FALSE) << "the document is still held";
    }
    EXPECT_EQ(library().canUnloadNow(), S_OK);
    ComPtr<IClassFactory> factory;
    library().getClassObject(CLSID_CDaisyItem, IID_IClassFactory,
                             reinterpret_cast<void**>(factory.put()));
    // A lock keeps the library loaded without any object: the factory is released next and the
    // answer is still S_FALSE. The lock belongs to the library, not to this class object, so
    // another one obtained later can undo it.
    factory->LockServer(1);
    factory.reset();
    EXPECT_EQ(library().canUnloadNow(), S_FALSE);
    library().getClassObject(CLSID_CDaisyItem, IID_IClassFactory,
                             reinterpret_cast<void**>(factory.put()));
    factory->LockServer(0);
    EXPECT_EQ(library().canUnloadNow(), S_FALSE) << "the class object itself is alive";
    // An unlock with no lock to match must not hide that object.
    EXPECT_EQ(factory->LockServer(0), E_FAIL);
    // If the surplus unlock had been counted, one live object and a lock count of minus one would
    // add up to zero and the library would wrongly offer to be unloaded.
    EXPECT_EQ(library().canUnloadNow(), S_FALSE);
    factory.reset();
    EXPECT_EQ(library().canUnloadNow(), S_OK);
}
