// CQuilloCDHandler, the disc manager: classifies the disc in a CD drive, offers a book's
// sections or an audio CD's tracks, and raises GotCD when the contents are known.
#pragma once

#include "collection.h"
#include "control_host.h"
#include "daisy_document.h"
#include "dispatch.h"

#include "book_archive.h"
#include "book_files.h"

#include <quillo/quillo_cd_manager.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace quillo {

class CGotCDConnectionPoint;

class CQuilloCDHandler final
    : public DispatchObject<CQuilloCDHandler, kCQuilloCDHandlerInfo, _CQuilloCDHandler,
                            IConnectionPointContainer, _CQuilloCDLocation, _CQuilloCDText> {
  public:
    // Loads its host, creates its book document and checks CD drive 0. GotCD is never raised
    // here: it follows from the event loop, once the creator has subscribed.
    explicit CQuilloCDHandler(HostServices services = systemHostServices());

    // Library only, called by the host. Each is refused (E_ACCESSDENIED) for an object that is
    // not the library's own.
    // Examines the CD drive with the given zero-based index among CD drives.
    static HRESULT CheckDrive(_CQuilloCDHandler* manager, const std::int32_t& index);
    // The navigation file has loaded: rebuild the book, then raise GotCD.
    static HRESULT DocumentLoaded(_CQuilloCDHandler* manager,
                                  std::shared_ptr<HtmlDocument> document);
    // Raises GotCD.
    static HRESULT NotifyGotCD(_CQuilloCDHandler* manager);
    // A removable medium was mounted at `mountPoint` (examined in place of drive 0's disc when
    // its root holds a book), or left it (a location on it ends).
    static HRESULT RemovableMediumChanged(_CQuilloCDHandler* manager, const std::string& mountPoint,
                                          bool mounted);

    // For the library's own code and its tests.
    CCDType cdType() const { return mCDType; }
    const std::string& driveIdentity() const { return mDriveLetter; }
    CDaisyDocument* document() const { return mDaisyDocument.get(); }
    CControlHost& host() { return *host_; }

    // The names and members IDispatch reaches; DispatchObject answers from them.
    static const DispatchTable& dispatchTable();
    // _CQuilloCDHandler
    HRESULT get_daisyDocument(_CDaisyDocument** document) override;
    HRESULT get_daisyList(_Collection** items) override;
    HRESULT get_cdType(CCDType* type) override;
    HRESULT get_audioList(_Collection** tracks) override;
    // IConnectionPointContainer
    HRESULT EnumConnectionPoints(IUnknown** enumerator) override;
    HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) override;
    // _CQuilloCDLocation
    HRESULT get_location(BSTR* location) override;
    HRESULT put_location(BSTR location) override;
    HRESULT get_locationProblem(BSTR* problem) override;
    // _CQuilloCDText
    HRESULT get_discTitle(BSTR* title) override;
    HRESULT get_discPerformer(BSTR* performer) override;
    HRESULT get_trackTitles(BSTR* titles) override;
    HRESULT get_trackPerformers(BSTR* performers) override;

  private:
    friend class RefCounted<CQuilloCDHandler>;
    // Unloads the host (closing its CD side), then releases the book document and every
    // subscriber.
    ~CQuilloCDHandler();

    void checkDrive(std::int32_t index);
    // One reader of the book formats each: true when `files` hold a book of its format, which
    // it then starts reading (GotCD follows).
    bool openDaisy202(const BookFiles& files, const std::string& root);
    bool openEpub(const BookFiles& files, const std::string& root);
    bool openDaisy3(const BookFiles& files, const std::string& root);
    struct BookFormat {
        const char* name;
        bool (CQuilloCDHandler::*open)(const BookFiles& files, const std::string& root);
    };
    static const BookFormat kBookFormats[];
    void checkFirstDrive();
    void raiseGotCD();
    // Drive 0 shows `drive` (a location) from now on, or its own disc again when none.
    void showInDriveZero(std::optional<platform::CdDrive> drive, std::string problem);
    void archiveUnpacked(unsigned job, const std::string& archive, platform::UnpackedBook unpacked);
    // Unpacks `archive` on a thread of its own (setting `cancel` stops it soon); `then` runs on
    // the event loop with what came of it.
    void unpackAway(const std::string& archive, std::shared_ptr<std::atomic<bool>> cancel,
                    std::function<void(CQuilloCDHandler&, platform::UnpackedBook)> then);
    // The archive being unpacked for a location is no longer wanted: it stops, and what comes of
    // it is passed over.
    void forgetUnpacking();
    // A zipped book among the drives (named on the command line) is unpacked away from the
    // event loop; its drive is looked at again once it is.
    void unpackDrive(std::int32_t index, const std::string& archive, const std::string& key);
    void driveUnpacked(std::int32_t index, const std::string& key, platform::UnpackedBook unpacked);

    // What the audio CD in the drive names, read when first asked for.
    const platform::CdText& cdText();
    std::optional<platform::CdText> cdText_;

    CCDType mCDType = cdNone;
    // The examined drive's identity (device node or virtual drive path); empty when none.
    std::string mDriveLetter;
    ComPtr<CDaisyDocument> mDaisyDocument;
    std::unique_ptr<CControlHost> host_;
    ComPtr<CGotCDConnectionPoint> gotCD_;
    std::string location_;  // as the caller named it
    std::optional<platform::CdDrive>
        locationDrive_;  // in drive 0's place while a location is shown
    std::string locationProblem_;
    // Drive 0 is a CD image whose audio cannot be read (its data file missing, or no file in
    // the image's own folder): it has nothing to play.
    bool imageUnreadable_ = false;
    unsigned unpackJob_ = 0;                           // the archive being unpacked, if any
    std::shared_ptr<std::atomic<bool>> unpackCancel_;  // set: that unpacking stops
    // The drives' zipped books, by archive as it is now (path and state): where each book lies
    // once unpacked (empty when it could not be), and those being unpacked.
    std::map<std::string, std::string> unpackedDrives_;
    std::set<std::string> unpackingDrives_;
};

}  // namespace quillo
