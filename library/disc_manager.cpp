#include "disc_manager.h"

#include "book_files.h"
#include "disc_paths.h"
#include "dispatch.h"
#include "epub_book.h"
#include "file_names.h"
#include "package_book.h"

#include <glib.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

namespace fs = std::filesystem;

namespace quillo {

// The source of GotCD. Holds its subscribers' sinks until they unsubscribe or the manager ends;
// its link back to the manager is not counted and is cut when the manager ends.
class CGotCDConnectionPoint final : public ComObject<CGotCDConnectionPoint, IConnectionPoint> {
  public:
    explicit CGotCDConnectionPoint(CQuilloCDHandler* container) : container_(container) {}

    // A subscriber can hold this object longer than the manager lives. With container_ null,
    // Advise and GetConnectionPointContainer then fail instead of reaching a destroyed manager.
    void disconnectAll() {
        container_ = nullptr;
        sinks_.clear();
    }

    void raise() {
        // A subscriber may unsubscribe, or release the manager, from inside its handler.
        std::vector<Sink> sinks = sinks_;
        // The copies hold their own references, so a sink removed by an earlier handler is still
        // called this once, and one added meanwhile waits for the next event. Results are ignored,
        // so a failing handler does not keep the rest from hearing.
        for (const Sink& sink : sinks) {
            DISPPARAMS none{nullptr, nullptr, 0, 0};
            sink.dispatch->Invoke(DISPID_GotCD, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr,
                                  nullptr, nullptr);
        }
    }

    HRESULT GetConnectionInterface(IID* iid) override {
        if (iid == nullptr) return E_POINTER;
        *iid = DIID___CQuilloCDHandler;
        return S_OK;
    }
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override {
        if (container == nullptr) return E_POINTER;
        *container = container_;
        if (container_ == nullptr) return E_FAIL;
        container_->AddRef();
        return S_OK;
    }
    HRESULT Advise(IUnknown* sink, std::uint32_t* cookie) override {
        if (sink == nullptr || cookie == nullptr) return E_POINTER;
        if (container_ == nullptr) return CONNECT_E_CANNOTCONNECT;
        // The sink must speak the event interface, current or earlier, or plain dispatch.
        ComPtr<IUnknown> unknown(sink);
        ComPtr<IDispatch> dispatch = unknown.as<IDispatch>(DIID___CQuilloCDHandler);
        if (!dispatch) dispatch = unknown.as<IDispatch>(DIID___CQuilloCDHandler_v0);
        if (!dispatch) dispatch = unknown.as<IDispatch>(IID_IDispatch);
        if (!dispatch) return CONNECT_E_CANNOTCONNECT;
        *cookie = ++lastCookie_;
        sinks_.push_back({*cookie, std::move(dispatch)});
        return S_OK;
    }
    HRESULT Unadvise(std::uint32_t cookie) override {
        for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
            if (it->cookie == cookie) {
                sinks_.erase(it);
                return S_OK;
            }
        }
        // Also the answer to a second Unadvise with the same cookie, since the first erased the
        // entry.
        return CONNECT_E_NOCONNECTION;
    }
    HRESULT EnumConnections(IUnknown** enumerator) override {
        if (enumerator != nullptr) *enumerator = nullptr;
        return E_NOTIMPL;
    }

  private:
    friend class RefCounted<CGotCDConnectionPoint>;
    ~CGotCDConnectionPoint() = default;

    struct Sink {
        std::uint32_t cookie;
        ComPtr<IDispatch> dispatch;
    };
    // A counted link would form a cycle with the manager's gotCD_, and neither object would ever
    // be destroyed.
    CQuilloCDHandler* container_;
    std::vector<Sink> sinks_;
    // Raised before use, so the first cookie is 1. Numbers are not given out again after Unadvise,
    // short of the counter wrapping: with 1, 2 and 3 in use and 2 removed, the next is 4.
    std::uint32_t lastCookie_ = 0;
};

// The order matters: checkFirstDrive at the end can already use host_, fill mDaisyDocument and ask
// for a GotCD, so these members must exist by then.
CQuilloCDHandler::CQuilloCDHandler(HostServices services) {
    gotCD_ = make<CGotCDConnectionPoint>(this);
    host_ = std::make_unique<CControlHost>(std::move(services));
    host_->OwnerObject = this;
    mDaisyDocument = make<CDaisyDocument>();
    // What an unpacking cut short left (a process killed mid-unpack once left 1.9 GB) goes, away
    // from the event loop.
    std::thread([cache = platform::bookCacheFolder()] {
        platform::clearUnfinishedUnpacks(cache);
    }).detach();
    checkFirstDrive();
}

CQuilloCDHandler::~CQuilloCDHandler() {
    host_.reset();
    mDaisyDocument.reset();
    gotCD_->disconnectAll();
}

HRESULT CQuilloCDHandler::CheckDrive(_CQuilloCDHandler* manager, const std::int32_t& index) {
    CQuilloCDHandler* own = ownObject<CQuilloCDHandler>(manager);
    if (own == nullptr) return E_ACCESSDENIED;
    // A new disc in drive 0 is what the reader wants to hear now, whatever location was shown.
    if (index == 0 && own->locationDrive_) {
        own->showInDriveZero(std::nullopt, {});
        return S_OK;
    }
    // For any other index a location shown stays in place; only drive 0 is replaced by one.
    own->checkDrive(index);
    return S_OK;
}

HRESULT CQuilloCDHandler::RemovableMediumChanged(_CQuilloCDHandler* manager,
                                                 const std::string& mountPoint, bool mounted) {
    CQuilloCDHandler* own = ownObject<CQuilloCDHandler>(manager);
    if (own == nullptr) return E_ACCESSDENIED;
    ComPtr<CQuilloCDHandler> alive(own);
    if (mounted) {
        // A stick or card whose root holds a book is announced like a disc put in a drive.
        const BookFiles files = bookFilesIn(mountPoint);
        if (!files.navigation.empty() || files.epub || findPackageBook(files)) {
            // An archive still unpacking for an earlier location would otherwise take this
            // medium's place when it finished.
            own->forgetUnpacking();
            own->location_ = mountPoint;
            own->showInDriveZero(platform::virtualDrive(mountPoint), {});
        }
    } else if (own->locationDrive_ && !own->locationDrive_->root.empty() &&
               isInsideLexically(mountPoint, own->locationDrive_->root)) {
        // The medium of the location shown has gone: drive 0's own disc again.
        own->showInDriveZero(std::nullopt, {});
    }
    return S_OK;
}

HRESULT CQuilloCDHandler::DocumentLoaded(_CQuilloCDHandler* manager,
                                         std::shared_ptr<HtmlDocument> document) {
    CQuilloCDHandler* own = ownObject<CQuilloCDHandler>(manager);
    if (own == nullptr) return E_ACCESSDENIED;
    ComPtr<CQuilloCDHandler> alive(own);  // the subscriber may release the manager
    // Loaded before the event is raised, since a handler may read the sections at once.
    CDaisyDocument::LoadFromNcc(own->mDaisyDocument.get(), std::move(document));
    own->raiseGotCD();
    return S_OK;
}

HRESULT CQuilloCDHandler::NotifyGotCD(_CQuilloCDHandler* manager) {
    CQuilloCDHandler* own = ownObject<CQuilloCDHandler>(manager);
    if (own == nullptr) return E_ACCESSDENIED;
    ComPtr<CQuilloCDHandler> alive(own);
    own->raiseGotCD();
    return S_OK;
}

void CQuilloCDHandler::raiseGotCD() {
    gotCD_->raise();
}

void CQuilloCDHandler::checkFirstDrive() {
    const std::int32_t first = 0;
    checkDrive(first);
}

// The book formats, in the order they are tried; what none of them reads may be an audio CD.
const CQuilloCDHandler::BookFormat CQuilloCDHandler::kBookFormats[] = {
    {"DAISY 2.02", &CQuilloCDHandler::openDaisy202},
    {"EPUB 3", &CQuilloCDHandler::openEpub},
    {"DAISY 3", &CQuilloCDHandler::openDaisy3},
};

void CQuilloCDHandler::checkDrive(std::int32_t index) {
    mCDType = cdNone;
    imageUnreadable_ = false;
    cdText_.reset();
    std::int32_t counter = 0;
    mDriveLetter.clear();
    std::string root;
    std::string archive;

    std::unique_ptr<platform::IDriveList> drives =
        index == 0 && locationDrive_ ? nullptr : host_->newDriveList();
    const auto list = drives ? drives->cdDrives() : std::nullopt;
    if (index == 0 && locationDrive_) {
        mDriveLetter = locationDrive_->id;
        root = locationDrive_->root;
    } else if (list) {
        for (const platform::CdDrive& drive : *list) {
            if (counter == index) {
                mDriveLetter = drive.id;
                root = drive.root;
                archive = drive.archive;
                break;
            }
            ++counter;
        }
    }
    if (mDriveLetter.empty()) {
        mCDType = cdNone;  // no drive at that index: no GotCD follows
        return;
    }
    if (!archive.empty()) {
        // Known by its path and state: a changed archive is unpacked again.
        struct stat info {};
        const std::string key = ::stat(archive.c_str(), &info) != 0
                                    ? archive
                                    : archive + '\n' + std::to_string(info.st_size) + '\n' +
                                          std::to_string(info.st_mtim.tv_sec) + '.' +
                                          std::to_string(info.st_mtim.tv_nsec) + '\n' +
                                          std::to_string(info.st_ctim.tv_sec) + '.' +
                                          std::to_string(info.st_ctim.tv_nsec);
        const auto unpacked = unpackedDrives_.find(key);
        if (unpacked == unpackedDrives_.end()) {
            unpackDrive(index, archive, key);  // GotCD follows once it is unpacked
            return;
        }
        root = unpacked->second;
    }

    // A book, unless no format reads it: the CD's type is known before its reading starts.
    const BookFiles files = bookFilesIn(root);
    mCDType = cdDaisy;
    for (const BookFormat& format : kBookFormats)
        if ((this->*format.open)(files, root)) return;

    const auto playlist = host_->wmp().playlist(mDriveLetter);
    // A drive that cannot be asked is taken for an audio CD; a CD image that cannot be read has
    // nothing to play.
    imageUnreadable_ = !playlist && isAudioImageName(fs::path(mDriveLetter).filename().string());
    mCDType = imageUnreadable_ ? cdNone : !playlist || !playlist->empty() ? cdMusic : cdNone;
    host_->enableGotCDTimer();
}

bool CQuilloCDHandler::openDaisy202(const BookFiles& files, const std::string& root) {
    // A disc that cannot be looked into is taken for a book: one may still be there.
    if (files.navigation.empty() && files.state != BookFiles::State::TestFailed) return false;
    // GotCD follows when the navigation file has loaded; none when the request fails.
    host_->navigate(files.navigation.empty() ? (fs::path(root) / "ncc.html").string()
                                             : files.navigation);
    return true;
}

bool CQuilloCDHandler::openEpub(const BookFiles& files, const std::string&) {
    // An EPUB is a book even when it cannot be read: the book says why. Its container, package
    // and navigation document are read here; GotCD follows from the event loop.
    if (!files.epub) return false;
    CDaisyDocument::LoadFromPackage(mDaisyDocument.get(), readEpubBook(files));
    host_->enableGotCDTimer();
    return true;
}

bool CQuilloCDHandler::openDaisy3(const BookFiles& files, const std::string&) {
    // Without a navigation file, a package file naming an NCX makes a DAISY 3 book. Its files
    // are read here; GotCD follows from the event loop.
    std::optional<PackageBook> book = findPackageBook(files);
    if (!book) return false;
    CDaisyDocument::LoadFromPackage(mDaisyDocument.get(), std::move(*book));
    host_->enableGotCDTimer();
    return true;
}

void CQuilloCDHandler::showInDriveZero(std::optional<platform::CdDrive> drive,
                                       std::string problem) {
    if (!drive) {
        location_.clear();
        forgetUnpacking();
    }
    locationDrive_ = std::move(drive);
    locationProblem_ = std::move(problem);
    checkDrive(0);
    // Without a drive 0 nothing else announces that nothing is there now.
    if (mDriveLetter.empty()) host_->enableGotCDTimer();
    if (locationDrive_ && locationProblem_.empty() && mCDType == cdNone)
        locationProblem_ = imageUnreadable_
                               ? "The audio of this CD image cannot be read: its data file is "
                                 "missing, or is not a file in the image's own folder."
                               : "There is no DAISY book or audio CD image here.";
}

HRESULT CQuilloCDHandler::get_location(BSTR* location) {
    return handOutString(location_, location);
}

// After a refused put_location this describes the refused path, while get_location still gives the
// location accepted before it.
HRESULT CQuilloCDHandler::get_locationProblem(BSTR* problem) {
    return handOutString(locationProblem_, problem);
}

HRESULT CQuilloCDHandler::put_location(BSTR value) {
    const std::string location = bstrToUtf8(value);
    if (location.empty()) {
        showInDriveZero(std::nullopt, {});
        return S_OK;
    }
    std::error_code error;
    // From here down to forgetUnpacking, a refusal changes nothing but locationProblem_: the
    // location shown, and an archive still unpacking, stay as they were.
    const fs::path path = fs::absolute(location, error).lexically_normal();
    struct stat info {};
    if (error || ::stat(path.c_str(), &info) != 0) {
        locationProblem_ = "It cannot be found.";
        return E_INVALIDARG;
    }
    const std::string name = path.filename().string();
    if (S_ISREG(info.st_mode) && !isBookArchiveName(name) && !isAudioImageName(name) &&
        !isBookFileName(name)) {
        locationProblem_ =
            "It is not a DAISY or EPUB book, a zip archive of one, or an audio CD image.";
        return E_INVALIDARG;
    }
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        locationProblem_ = "It is neither a folder nor a file.";
        return E_INVALIDARG;
    }
    // Only the latest request counts: an archive still being unpacked for an earlier one is
    // let go.
    forgetUnpacking();
    // Kept absolute and normalized: with /media as the working directory, books/../a.epub is
    // stored as /media/a.epub.
    location_ = path.string();
    if (!isBookArchiveName(name)) {
        showInDriveZero(platform::virtualDrive(path.string()), {});
        return S_OK;
    }
    // An archive is unpacked away from the event loop, which goes on meanwhile.
    static unsigned jobs = 0;
    // Numbers start at 1, as 0 in unpackJob_ means no job. If a.zip is job 1 and b.zip is asked
    // for before it ends, unpackJob_ becomes 2 and archiveUnpacked passes over the result of job
    // 1, even if that was already waiting in the event loop when the cancel flag was set.
    const unsigned job = ++jobs;
    unpackJob_ = job;
    unpackCancel_ = std::make_shared<std::atomic<bool>>(false);
    unpackAway(
        path.string(), unpackCancel_,
        [job, archive = path.string()](CQuilloCDHandler& manager, platform::UnpackedBook unpacked) {
            manager.archiveUnpacked(job, archive, std::move(unpacked));
        });
    // Success means only that unpacking has started; drive 0 shows what it did before until
    // archiveUnpacked runs.
    return S_OK;
}

namespace {

// Where the book lies in an unpacked archive (a folder inside it, maybe); empty when nowhere.
std::string bookIn(const platform::UnpackedBook& unpacked) {
    return unpacked.folder.empty() ? std::string() : platform::findBookFolder(unpacked.folder);
}

}  // namespace

void CQuilloCDHandler::unpackAway(
    const std::string& archive, std::shared_ptr<std::atomic<bool>> cancel,
    std::function<void(CQuilloCDHandler&, platform::UnpackedBook)> then) {
    // Carries the job from the thread to the event loop. The worker fills in unpacked and then
    // hands the whole over through g_idle_add; the callback there deletes it, so this reference to
    // the manager is given up on the event loop, not on the worker.
    struct Done {
        ComPtr<CQuilloCDHandler> manager;  // alive until it is done
        std::function<void(CQuilloCDHandler&, platform::UnpackedBook)> then;
        platform::UnpackedBook unpacked;
    };
    auto* done = new Done{ComPtr<CQuilloCDHandler>(this), std::move(then), {}};
    std::thread([done, archive, cancel = std::move(cancel), cache = platform::bookCacheFolder()] {
        // The thread shares ownership of the flag, so forgetUnpacking may drop its own pointer at
        // once. A null flag means the job cannot be cancelled.
        done->unpacked = platform::unpackBookArchive(archive, cache, {}, cancel.get());
        g_idle_add(
            [](gpointer data) -> gboolean {
                std::unique_ptr<Done> finished(static_cast<Done*>(data));
                finished->then(*finished->manager.get(), std::move(finished->unpacked));
                return G_SOURCE_REMOVE;
            },
            done);
    }).detach();
}

// The flag stops a job still running, and the zero makes archiveUnpacked drop one already
// finished. put_location makes a new flag for each job, so a later one is not affected.
void CQuilloCDHandler::forgetUnpacking() {
    unpackJob_ = 0;
    if (unpackCancel_) unpackCancel_->store(true);
    unpackCancel_.reset();
}

void CQuilloCDHandler::unpackDrive(std::int32_t index, const std::string& archive,
                                   const std::string& key) {
    // insert reports false when the key is already there, so a second look at the drive during
    // unpacking starts no second thread.
    if (!unpackingDrives_.insert(key).second) return;  // under way
    // Without a cancel flag, choosing a location does not stop this job; its result is kept in
    // unpackedDrives_ for a later look.
    unpackAway(archive, nullptr,
               [index, key](CQuilloCDHandler& manager, platform::UnpackedBook unpacked) {
                   manager.driveUnpacked(index, key, std::move(unpacked));
               });
}

void CQuilloCDHandler::driveUnpacked(std::int32_t index, const std::string& key,
                                     platform::UnpackedBook unpacked) {
    unpackingDrives_.erase(key);
    const std::string book = bookIn(unpacked);
    // Stored even when unpacking failed: without an entry, checkDrive would start on the same
    // archive again, without end. When no book was found inside, the whole folder becomes the
    // drive's root.
    unpackedDrives_[key] = book.empty() ? unpacked.folder : book;
    // Looked at again, unless another location took drive 0's place meanwhile.
    if (index == 0 && locationDrive_) return;
    checkDrive(index);
}

void CQuilloCDHandler::archiveUnpacked(unsigned job, const std::string& archive,
                                       platform::UnpackedBook unpacked) {
    if (job != unpackJob_) return;  // another location was asked for meanwhile
    unpackJob_ = 0;
    unpackCancel_.reset();
    if (!unpacked.problem.empty()) {
        // The root is left empty because there is nothing to look into; the problem passed along
        // keeps showInDriveZero from putting its general message in its place.
        showInDriveZero(platform::CdDrive{archive, {}}, std::move(unpacked.problem));
        return;
    }
    const std::string book = bookIn(unpacked);
    showInDriveZero(platform::CdDrive{archive, book.empty() ? unpacked.folder : book},
                    book.empty() ? "The archive holds no DAISY book." : std::string());
}

namespace {

constexpr const TypeDescription* kHandlerInterfaces[] = {
    &kCQuilloCDHandlerInfo, &kCQuilloCDLocationInfo, &kCQuilloCDTextInfo};

constexpr DispatchMember kHandlerMembers[] = {
    reads<&CQuilloCDHandler::get_daisyDocument>(DISPID_CQuilloCDHandler_daisyDocument),
    reads<&CQuilloCDHandler::get_daisyList>(DISPID_CQuilloCDHandler_daisyList),
    reads<&CQuilloCDHandler::get_cdType>(DISPID_CQuilloCDHandler_cdType),
    reads<&CQuilloCDHandler::get_audioList>(DISPID_CQuilloCDHandler_audioList),
    reads<&CQuilloCDHandler::get_location>(DISPID_CQuilloCDLocation_location),
    writes<&CQuilloCDHandler::put_location>(DISPID_CQuilloCDLocation_location),
    reads<&CQuilloCDHandler::get_locationProblem>(DISPID_CQuilloCDLocation_locationProblem),
    reads<&CQuilloCDHandler::get_discTitle>(DISPID_CQuilloCDText_discTitle),
    reads<&CQuilloCDHandler::get_discPerformer>(DISPID_CQuilloCDText_discPerformer),
    reads<&CQuilloCDHandler::get_trackTitles>(DISPID_CQuilloCDText_trackTitles),
    reads<&CQuilloCDHandler::get_trackPerformers>(DISPID_CQuilloCDText_trackPerformers),
};

}  // namespace

const DispatchTable& CQuilloCDHandler::dispatchTable() {
    static constexpr DispatchTable table{kHandlerInterfaces, kHandlerMembers};
    return table;
}

HRESULT CQuilloCDHandler::get_daisyDocument(_CDaisyDocument** document) {
    return handOut<_CDaisyDocument>(mDaisyDocument.get(), document);
}

HRESULT CQuilloCDHandler::get_daisyList(_Collection** items) {
    // The document keeps the last book's sections when an audio CD or an empty drive follows it,
    // so they are offered only while the type is cdDaisy.
    return handOut<_Collection>(mCDType == cdDaisy ? mDaisyDocument->items() : nullptr, items);
}

HRESULT CQuilloCDHandler::get_cdType(CCDType* type) {
    if (type == nullptr) return E_POINTER;
    *type = mCDType;
    return S_OK;
}

HRESULT CQuilloCDHandler::get_audioList(_Collection** tracks) {
    if (tracks == nullptr) return E_POINTER;
    *tracks = nullptr;
    // Anything but an audio CD is a success with a null list. A drive that could not be asked
    // counts as cdMusic, yet gives an empty list if it still does not answer.
    if (mCDType != cdMusic) return S_OK;
    ComPtr<CCollection> list = make<CCollection>();
    if (const auto entries = host_->wmp().playlist(mDriveLetter))
        for (const std::string& location : *entries) list->appendString(location);
    *tracks = list.detach();
    return S_OK;
}

// The result is cached until checkDrive resets it, after which a reference returned earlier must
// not be used. For anything but an audio CD, an empty CdText is cached without asking the drive.
const platform::CdText& CQuilloCDHandler::cdText() {
    if (!cdText_)
        cdText_ = mCDType == cdMusic ? host_->wmp().cdText(mDriveLetter) : platform::CdText{};
    return *cdText_;
}

namespace {
// One a line; empty when every one is.
std::string lines(const std::vector<std::string>& texts) {
    std::string joined;
    bool any = false;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) joined += '\n';
        joined += texts[i];
        any = any || !texts[i].empty();
    }
    return any ? joined : std::string();
}
}  // namespace

HRESULT CQuilloCDHandler::get_discTitle(BSTR* title) {
    return handOutString(cdText().title, title);
}

HRESULT CQuilloCDHandler::get_discPerformer(BSTR* performer) {
    return handOutString(cdText().performer, performer);
}

HRESULT CQuilloCDHandler::get_trackTitles(BSTR* titles) {
    return handOutString(lines(cdText().trackTitles), titles);
}

HRESULT CQuilloCDHandler::get_trackPerformers(BSTR* performers) {
    return handOutString(lines(cdText().trackPerformers), performers);
}

HRESULT CQuilloCDHandler::EnumConnectionPoints(IUnknown** enumerator) {
    if (enumerator != nullptr) *enumerator = nullptr;
    return E_NOTIMPL;
}

HRESULT CQuilloCDHandler::FindConnectionPoint(const IID& iid, IConnectionPoint** point) {
    if (point == nullptr) return E_POINTER;
    *point = nullptr;
    // The current and the earlier event id lead to the same connection point; Advise finds out
    // which of the two the sink speaks.
    if (iid != DIID___CQuilloCDHandler && iid != DIID___CQuilloCDHandler_v0)
        return CONNECT_E_NOCONNECTION;
    return handOut<IConnectionPoint>(gotCD_.get(), point);
}

}  // namespace quillo
